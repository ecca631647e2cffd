// A decoder of PCL soft fonts for tests, written from the published
// formats: font headers 20 (resolution-specified bitmap), 16 (universal,
// 32-bit segment sizes) and 15 (TrueType, 16-bit segment sizes) with their
// segment walk, checksum and "GT" table directory, and characters 4
// (bitmap, with continuation blocks) and 15 (TrueType glyph, checksum).
// The disassembler runs every ESC)s#W and ESC(s#W through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PclFontSegment {
  std::string id;  // two characters; "\xFF\xFF" for the null segment
  std::string data;
};

struct PclFontHeader {
  int descriptorSize = 0;
  int format = 0;
  int fontType = 0;
  int styleMsb = 0;
  int baseline = 0, cellWidth = 0, cellHeight = 0;
  int orientation = 0, spacing = 0;
  int symbolSet = 0, pitch = 0, height = 0, xHeight = 0;
  int widthType = 0, styleLsb = 0;
  int strokeWeight = 0;  // signed
  int typefaceLsb = 0, typefaceMsb = 0;
  int serifStyle = 0, quality = 0, placement = 0;
  int underlinePosition = 0, underlineThickness = 0;
  int firstCode = 0, lastCode = 0;
  int capHeight = 0;
  std::string fontName;                  // 16 bytes, trailing zeros removed
  int xResolution = 0, yResolution = 0;  // format 20
  int scaleFactor = 0;                   // formats 15 and 16
  int scalingTechnology = 0;
  std::vector<PclFontSegment> segments;  // formats 15 and 16, the null one last
};

// The tables of a "GT" segment by tag, each checked: ascending tags,
// searchRange, entrySelector and rangeShift of the table count, data inside
// the segment and each checksum over the data padded to four bytes.
struct PclTrueTypeTables {
  int numTables = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
  std::vector<std::string> tags;              // in directory order
  std::map<std::string, std::string> tables;  // without padding; "gdir" empty
};

struct PclFontCharacter {
  int format = 0;  // 4 or 15
  int charClass = 0;
  // Format 4.
  int leftOffset = 0, topOffset = 0, width = 0, height = 0, deltaX = 0;
  std::string bitmap;  // every block's data joined
  int blocks = 0;
  // Format 15.
  int glyphId = 0;
  std::string glyph;
};

// False, with the reason, when the bytes are not a sound header of the three
// formats (a segment past the end, no null segment, a wrong checksum).
bool PclDecodeFontHeader(const uint8_t* data, size_t size, PclFontHeader* out, std::string* error);
// How a "GT" directory is read: kStrict as a directory of its own is
// written; kCopied for a segment that copies its font file's search values
// as they stand and lists "gdir" first, then the tables in the file's
// order. With kCopied "gdir" must come first, the tags need not ascend and
// the "head" table's checksum is the font file's, taken with its checksum
// adjustment (bytes 8 to 11) as 0.
enum class PclDirectoryCheck { kStrict, kCopied };
bool PclDecodeTrueTypeSegment(const std::string& gt, PclTrueTypeTables* out, std::string* error,
                              PclDirectoryCheck check = PclDirectoryCheck::kStrict);

// Characters arrive in blocks; the decoder keeps the open bitmap character.
class PclCharacterDecoder {
 public:
  // One ESC(s#W block; false with the reason when it is not sound (a
  // continuation without a character, a size field that disagrees, a
  // checksum, more data than the bitmap's rows).
  bool Block(const uint8_t* data, size_t size, std::string* error);
  // False when a bitmap character still lacks data.
  bool Finish(std::string* error);
  const std::vector<PclFontCharacter>& Characters() const { return fDone; }

 private:
  std::vector<PclFontCharacter> fDone;
  PclFontCharacter fOpen;
  size_t fMissing = 0;
  bool fHasOpen = false;
};

// Every header and character of a stream, read from its W commands.
struct PclFontDownloads {
  std::vector<PclFontHeader> headers;
  std::vector<PclFontCharacter> characters;
  bool ok = true;
  std::string error;
};
PclFontDownloads PclReadFontDownloads(const std::string& bytes);
