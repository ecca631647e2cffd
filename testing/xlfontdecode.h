// Reads back the fonts a PCL XL job downloads, for tests: every font header
// (the 8-byte header and its segments, the global TrueType data with its
// offset table, directory and tables), every character block (TrueType
// classes 1 and 2, bitmap characters) and, in stream order, every download,
// character, RemoveFont and Text. Operator tags, attribute ids and every
// layout are those of the published PCL XL font format, written here as
// numbers on purpose: this reader must not share the device's constants.
//
// From a TrueType download it also rebuilds a TrueType file that FreeType
// loads, and two checks work over a whole job: that every character shown
// in a downloaded font went out once, before the text that shows it, and
// that the rebuilt glyphs render as the original font file's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace xlfont {

// One table of the global TrueType data, as its directory entry lists it.
struct Table {
  std::string tag;
  uint32_t checksum = 0;
  uint32_t offset = 0;  // from the start of the offset table
  uint32_t length = 0;
  std::vector<uint8_t> bytes;  // the length bytes at the offset
};

// One ReadChar block.
struct Character {
  uint16_t code = 0;           // CharCode; 0xFFFF for glyphs sent without a code
  uint8_t format = 0;          // 1 TrueType, 0 bitmap
  uint8_t characterClass = 0;  // 1 or 2 for TrueType, 0 for bitmap
  // TrueType characters.
  int16_t leftSideBearing = 0;
  uint16_t advanceWidth = 0;
  int16_t topSideBearing = 0;  // class 2 only
  uint16_t glyphId = 0;
  std::vector<uint8_t> glyphData;  // the glyph's 'glyf' bytes
  // Bitmap characters: the glyph box and its rows, each padded to a byte.
  int16_t left = 0, top = 0;
  uint16_t width = 0, height = 0;
  std::vector<uint8_t> bits;
};

struct GalleyRegion {
  uint16_t first = 0, last = 0, galley = 0;
};

// One downloaded font: a header and the characters sent for it until it
// was removed (a font sent again under the same name is a new Font).
struct Font {
  std::string name;         // FontName of BeginFontHeader
  uint32_t fontFormat = 0;  // FontFormat of BeginFontHeader

  // The 8-byte font header.
  uint8_t format = 0;
  uint8_t orientation = 0;
  uint16_t symbolSet = 0;
  uint8_t technology = 0;  // 1 TrueType, 254 bitmap
  uint8_t variety = 0;
  uint16_t characterCount = 0;

  std::vector<std::string> segments;  // identifiers in order ("GT", ..., "NULL")

  // Global TrueType data (GT): the offset table and the directory's tables.
  bool hasGlobalData = false;
  uint32_t sfntVersion = 0;
  uint16_t searchRange = 0, entrySelector = 0, rangeShift = 0;
  std::vector<Table> tables;  // in directory order

  // Galley character (GC).
  bool hasGalley = false;
  uint16_t galleyFormat = 0, defaultGalley = 0;
  std::vector<GalleyRegion> galleyRegions;

  // Vertical exclusion (VE): inclusive code ranges.
  bool hasExclusion = false;
  std::vector<std::pair<uint16_t, uint16_t>> exclusions;

  // Vertical rotation (VR).
  bool hasRotation = false;
  uint16_t rotationFormat = 0;
  int16_t descender = 0;

  // Bitmap resolution (BR).
  bool hasResolution = false;
  uint16_t xResolution = 0, yResolution = 0;

  std::vector<Character> characters;  // in stream order

  const Table* FindTable(const char* tag) const;
  // The first character sent under the code (0xFFFF never matches).
  const Character* FindCode(uint16_t code) const;
  // The first TrueType character carrying the glyph, under any code.
  const Character* FindGlyph(uint16_t glyphId) const;
  // The name without its leading "<number>TT" or "<number>BM".
  std::string FaceName() const;
};

struct Event {
  enum Kind { kDownload, kCharacter, kRemove, kText };
  Kind kind = kDownload;
  std::string fontName;  // the font downloaded, sent to, removed; for Text the one selected
  // Index into Job::fonts: the download, the character's font, the font
  // removed or the download the text's font name names at that point;
  // kNone when none is on the printer under that name.
  size_t font = kNone;
  size_t character = kNone;     // kCharacter: index into the font's characters
  std::vector<uint16_t> codes;  // kText: TextData
  double charSize = 0;          // kText: the CharSize of the last SetFont (0 before one)
  static constexpr size_t kNone = static_cast<size_t>(-1);
};

struct Job {
  bool ok = true;
  std::string error;  // "at <offset>: <reason>" for the stream, or the font's fault
  std::vector<Font> fonts;
  std::vector<Event> events;
};

// Reads a whole PCL XL stream (an optional header line, then operators), or
// a whole spooled job: the PCL XL stream between its PJL header and trailer.
Job Decode(const uint8_t* data, size_t size);
Job Decode(const std::vector<uint8_t>& bytes);

// The pieces on their own: the data of one font header (the concatenated
// ReadFontHeader blocks) and one ReadChar block of a font with the given
// scaling technology. Answer an error text, or empty.
std::string DecodeFontHeader(const uint8_t* data, size_t size, Font* font);
std::string DecodeCharacter(const uint8_t* data, size_t size, uint8_t technology,
                            Character* character);

// The glyph ids a composite glyph's component records name, walked within
// the data; empty for a simple glyph.
std::vector<uint16_t> ComponentGlyphs(const std::vector<uint8_t>& glyphData);

// A TrueType file of a TrueType download: the global data's tables (but
// 'gdir'), 'glyf' and 'loca' from the characters' glyph data, 'hhea' and
// 'hmtx' from their class 1 or 2 headers ('vhea' and 'vmtx' too when
// class 2), and a 'cmap' (3, 1) from their codes to their glyph ids.
// Answers an empty file and the reason when the download cannot make one.
std::string RebuildTrueType(const Font& font, std::string* error);

// Faults in the order of a job's downloads, each as a sentence: a character
// a Text shows in a downloaded font that was not sent to that download
// before the Text, a component glyph of such a character not sent before
// it, a code or a component glyph sent twice to one download, a glyph sent
// again under another code with other data or metrics, a header sent
// again under a name still on the printer, a text in a font already
// removed. Empty when there is none, or the decoding error.
std::vector<std::string> DownloadOrderFaults(const Job& job);
// The same as gtest failures; answers the number of Text operators checked.
size_t ExpectShownGlyphsDownloadedOnceBeforeUse(const std::vector<uint8_t>& stream);

// For every glyph a Text shows in a TrueType download: renders it with
// FreeType at each pixel size, and at the text's own CharSize in dots (up
// to 1,024), from the rebuilt file and from the original font file, and
// expects equal bitmaps (size, origin and every byte) and equal unscaled
// advances; in a Windows Latin 1 (19U) download each code below 256 but
// 0x7F-0x9F carries the glyph the original maps that character to.
// originals maps each download's name, or its face name (Font::FaceName),
// to its file (the name first: one family's styles come from several
// files, and each download is compared with its own file); a download
// found under neither is a failure. Answers the number of distinct glyphs
// compared.
size_t ExpectDownloadsRenderLikeOriginal(const std::vector<uint8_t>& stream,
                                         const std::map<std::string, std::string>& originals,
                                         const std::vector<uint32_t>& pixelSizes = {13, 50});

}  // namespace xlfont
