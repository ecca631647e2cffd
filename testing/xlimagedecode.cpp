// Image blocks as the published PCL XL format defines them:
//   CompressMode 0  rows padded to 4 bytes, back to back
//   CompressMode 1  run-length packets over those padded rows
//   CompressMode 2  one JPEG (JFIF) stream for the rows of the block
//   CompressMode 3  per row: byte count:u16 LE, then delta-row commands
//                   against the seed row (a count of 0 repeats the seed);
//                   rows are not padded
//   CompressMode 5  adaptive rows (method, length:u16 BE, payload)
// The seed row starts as zeros at BeginImage and lives across the blocks of
// one image. An indexed image takes the palette of the colour space last
// set: SetColorSpace's PaletteData (8-bit entries, PaletteDepth e8Bit) of
// one byte an entry in eGray and three in eRGB; a colour space set without
// one has no palette.
#include "testing/xlimagedecode.h"

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>

#include "testing/rasterdecode.h"

namespace {

// Published operator tags and attribute ids.
constexpr uint8_t kSetColorSpace = 0x6A, kSetCursor = 0x6B;
constexpr uint8_t kPoint = 0x4C, kDestinationSize = 0x67;
constexpr uint8_t kBeginImage = 0xB0, kReadImage = 0xB1, kEndImage = 0xB2;
constexpr uint8_t kBeginRastPattern = 0xB3, kReadRastPattern = 0xB4, kEndRastPattern = 0xB5;
constexpr uint8_t kColorSpace = 0x03, kPaletteData = 0x06, kColorDepth = 0x62, kBlockHeight = 0x63,
                  kColorMapping = 0x64, kCompressMode = 0x65, kSourceHeight = 0x6B,
                  kSourceWidth = 0x6C, kStartLine = 0x6D;

uint32_t Value(const XLImageDecoder::Values& v, uint8_t id, uint32_t otherwise = 0) {
  auto it = v.find(id);
  if (it == v.end() || it->second.empty()) return otherwise;
  double d = it->second[0];
  if (!(d >= 0)) return 0;
  return d >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(d);
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// The started image's rows, read apart from the jump point: none of the
// vectors' own working state lives in the frame a libjpeg error jumps to.
[[gnu::noinline]] void ReadRows(jpeg_decompress_struct& info, std::vector<uint8_t>& line,
                                std::vector<std::vector<uint8_t>>& decoded) {
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = line.data();
    jpeg_read_scanlines(&info, &row, 1);
    decoded.push_back(line);
  }
}

// Decompresses into `decoded`, each row in `line` first; false on a libjpeg
// error or an image of another size.
[[gnu::noinline]] bool Decompress(const uint8_t* data, size_t size, uint32_t width,
                                  uint32_t components, std::vector<uint8_t>& line,
                                  std::vector<std::vector<uint8_t>>& decoded) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = &JpegFail;
  // Nothing with a destructor lives in this frame, so a libjpeg error
  // that jumps back skips none.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<uint8_t*>(data), static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_start_decompress(&info);
  const bool ok =
      info.output_width == width && static_cast<uint32_t>(info.output_components) == components;
  if (ok) {
    ReadRows(info, line, decoded);
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return ok;
}

// Decodes one JPEG stream into rows of width x components bytes.
bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t width, uint32_t components,
                std::vector<std::vector<uint8_t>>& rows) {
  std::vector<std::vector<uint8_t>> decoded;
  std::vector<uint8_t> line(static_cast<size_t>(width) * components);
  if (!Decompress(data, size, width, components, line, decoded)) return false;
  rows.insert(rows.end(), decoded.begin(), decoded.end());
  return true;
}

}  // namespace

std::string XLImageDecoder::Operator(uint8_t tag, const Values& a) {
  fBlockPending = false;
  if (tag == kSetColorSpace) {
    fColorSpace = Value(a, kColorSpace, fColorSpace);
    fPalette.clear();
    if (auto data = a.find(kPaletteData); data != a.end())
      for (double entry : data->second) fPalette.push_back(static_cast<uint8_t>(entry));
    return "";
  }
  if (tag == kSetCursor) {
    auto point = a.find(kPoint);
    if (point != a.end() && point->second.size() == 2) {
      fCursorX = point->second[0];
      fCursorY = point->second[1];
    }
    return "";
  }
  if (tag == kBeginImage || tag == kBeginRastPattern) {
    XLImage image;
    image.pattern = tag == kBeginRastPattern;
    image.width = Value(a, kSourceWidth);
    image.height = Value(a, kSourceHeight);
    bool indexed = Value(a, kColorMapping) == 1;
    image.components = !indexed && fColorSpace == 2 ? 3 : 1;
    image.indexed = indexed;
    if (indexed) {
      image.palette = fPalette;
      image.paletteComponents = fColorSpace == 2 ? 3 : 1;
    }
    static const uint32_t kDepthBits[3] = {1, 4, 8};
    uint32_t depth = Value(a, kColorDepth);
    if (depth > 2) return "image of unknown ColorDepth " + std::to_string(depth);
    image.bitsPerComponent = kDepthBits[depth];
    image.x = fCursorX;
    image.y = fCursorY;
    auto size = a.find(kDestinationSize);
    if (size != a.end() && size->second.size() == 2) {
      image.destWidth = static_cast<uint32_t>(std::max(size->second[0], 0.0));
      image.destHeight = static_cast<uint32_t>(std::max(size->second[1], 0.0));
    }
    images.push_back(image);
    fSeed.assign(images.back().RowBytes(), 0);
    return "";
  }
  if (tag == kReadImage || tag == kReadRastPattern) {
    // Image operators written on their own (as the writer's tests do) have
    // no image to decode into.
    if (images.empty() || images.back().ended || images.back().pattern != (tag == kReadRastPattern))
      return "";
    XLImage& image = images.back();
    if (Value(a, kStartLine) != image.rows.size())
      return "StartLine " + std::to_string(Value(a, kStartLine)) + " after " +
             std::to_string(image.rows.size()) + " rows";
    fBlockRows = Value(a, kBlockHeight);
    fBlockMode = static_cast<uint8_t>(Value(a, kCompressMode));
    image.modes.push_back(fBlockMode);
    fBlockPending = true;
    return "";
  }
  if (tag == kEndImage || tag == kEndRastPattern) {
    if (images.empty() || images.back().ended) return "";
    XLImage& image = images.back();
    image.ended = true;
    if (image.rows.size() != image.height)
      return "image of " + std::to_string(image.height) + " rows ends after " +
             std::to_string(image.rows.size());
  }
  return "";
}

std::string XLImageDecoder::Data(const uint8_t* data, size_t size) {
  if (!fBlockPending) return "";
  fBlockPending = false;
  std::string error = Block(data, size);
  if (error.empty() && images.back().rows.size() > images.back().height)
    return "more rows than SourceHeight";
  return error;
}

std::string XLImageDecoder::Block(const uint8_t* data, size_t size) {
  XLImage& image = images.back();
  const size_t rowBytes = image.RowBytes();
  const size_t padded = (rowBytes + 3) & ~size_t{3};
  auto padded_rows = [&](const uint8_t* p, size_t n) -> std::string {
    if (n != padded * fBlockRows)
      return std::to_string(n) + " bytes for " + std::to_string(fBlockRows) + " rows of " +
             std::to_string(padded);
    for (uint32_t r = 0; r < fBlockRows; ++r)
      image.rows.emplace_back(p + r * padded, p + r * padded + rowBytes);
    return "";
  };
  switch (fBlockMode) {
    case 0:
      return padded_rows(data, size);
    case 1: {
      auto expanded = kvtest::UnpackBits(data, size);
      if (!expanded) return "run-length packet past the block";
      return padded_rows(expanded->data(), expanded->size());
    }
    case 2: {
      size_t before = image.rows.size();
      if (!DecodeJpeg(data, size, image.width, image.components, image.rows))
        return "JPEG block does not decode";
      if (image.rows.size() - before != fBlockRows) return "JPEG block of another height";
      return "";
    }
    case 3: {
      size_t i = 0;
      for (uint32_t r = 0; r < fBlockRows; ++r) {
        if (size - i < 2) return "delta row " + std::to_string(r) + " without its byte count";
        size_t count = data[i] | (size_t{data[i + 1]} << 8);
        i += 2;
        if (size - i < count) return "delta row " + std::to_string(r) + " past the block";
        if (!kvtest::ApplyDeltaRow(data + i, count, fSeed))
          return "delta row " + std::to_string(r) + " writes past the row";
        i += count;
        image.rows.push_back(fSeed);
      }
      if (i != size) return std::to_string(size - i) + " bytes after the delta rows";
      return "";
    }
    case 5: {
      auto rows = kvtest::DecodeAdaptive(data, size, rowBytes, fSeed);
      if (!rows) return "malformed adaptive block";
      if (rows->size() != fBlockRows) return "adaptive block of another height";
      image.rows.insert(image.rows.end(), rows->begin(), rows->end());
      return "";
    }
    default:
      return "unknown CompressMode " + std::to_string(fBlockMode);
  }
}
