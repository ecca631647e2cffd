// Decodes the images and raster patterns of a PCL XL stream back to pixel
// rows, for tests. The operator, attribute and enumeration values are those
// of the published PCL XL format, written here as numbers on purpose: this
// decoder must not share the device's constants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One image (or raster pattern) as the stream describes it.
struct XLImage {
  bool pattern = false;
  uint32_t width = 0, height = 0;          // SourceWidth, SourceHeight
  uint32_t components = 1;                 // 3 for direct RGB, else 1 (gray or palette index)
  bool indexed = false;                    // ColorMapping eIndexedPixel
  std::vector<uint8_t> palette;            // an indexed image's PaletteData, entry after entry
  uint32_t paletteComponents = 1;          // bytes an entry: 3 in eRGB, 1 in eGray
  uint32_t bitsPerComponent = 8;           // from ColorDepth
  double x = 0, y = 0;                     // the cursor when the image began
  uint32_t destWidth = 0, destHeight = 0;  // DestinationSize
  std::vector<uint8_t> modes;              // the CompressMode of each block, in order
  std::vector<std::vector<uint8_t>> rows;  // decoded rows, padding cut off
  bool ended = false;

  uint32_t RowBytes() const { return (width * components * bitsPerComponent + 7) / 8; }
};

// Follows the operators of a stream and decodes every image block.
class XLImageDecoder {
 public:
  using Values = std::map<uint8_t, std::vector<double>>;

  // An operator with its attributes (attribute id -> numeric components).
  // Answers an error text, or empty.
  std::string Operator(uint8_t tag, const Values& attributes);
  // The embedded data of the last operator. Answers an error text, or empty.
  std::string Data(const uint8_t* data, size_t size);

  std::vector<XLImage> images;

 private:
  std::string Block(const uint8_t* data, size_t size);

  uint32_t fColorSpace = 1;
  std::vector<uint8_t> fPalette;  // the colour space's PaletteData
  double fCursorX = 0, fCursorY = 0;
  bool fBlockPending = false;
  uint32_t fBlockRows = 0;
  uint8_t fBlockMode = 0;
  std::vector<uint8_t> fSeed;  // the delta-row and adaptive seed row of the open image
};
