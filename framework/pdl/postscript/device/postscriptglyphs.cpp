// The PostScript device's glyph download for outline fonts sent as Type 1
// fonts (charstrings built from the glyph outlines, encrypted) and bitmap
// fonts sent as Type 3 fonts (hex images).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pdl/postscript/device/psfontdata.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textstring.h"

namespace {
// Sends the glyphs a text needs and the printer lacks, as Type 1 charstrings or Type 3 hex images.
// Both paths pair two texts by index: one names the glyph in the font, the other the code the
// printer will use, whose high byte picks the sub-font and low byte the glyph in it. A sub-font is
// defined before its first glyph, and the record notes each code so that it goes out once. Type 1
// entries are gathered into encrypted sections of limited size, while Type 3 images are written
// directly.
constexpr int32_t kType1Procset = 3;  // per-document flags
constexpr int32_t kType3Procset = 1;
constexpr size_t kSectionFlush = 31500;
constexpr size_t kSectionCapacity = 32000;
constexpr size_t kHexLine = 64;

std::string Format(const char* format, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0,
                   long f = 0, long g = 0, long h = 0) {
  char text[200];
  int n = std::snprintf(text, sizeof text, format, a, b, c, d, e, f, g, h);
  // The same cut as for a full buffer elsewhere: at most 199 characters come back, and none if
  // formatting fails.
  return std::string(text, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof text - 1) : 0);
}

// The encrypted text in lines of 64 digits, then the 512 zeros and
// cleartomark that end an eexec part.
void WriteEncryptedLines(GPSLib& lib, const std::string& hex) {
  for (size_t at = 0; at < hex.size(); at += kHexLine) {
    lib.WriteText(std::string_view(hex).substr(at, kHexLine));
    lib.WriteText("\r\n");
  }
  const std::string zeros(kHexLine, '0');
  // Eight lines of 64 make up the 512 zeros. The cleartomark then drops what lies above the mark
  // that the encrypted text pushed just before closing the file.
  for (int i = 0; i < 8; ++i) {
    lib.WriteText(zeros);
    lib.WriteText("\r\n");
  }
  lib.WriteText("cleartomark\r\n");
}

std::string Encrypt(const std::string& plain, uint16_t key) {
  return psfont::EncryptType1(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), key);
}

// The .notdef charstring: no bearing, no advance, nothing drawn.
const std::string& NotdefCharstring() {
  // Built on first use and kept, as it is the same for each font. In a charstring the byte 139
  // stands for the number 0, since one-byte numbers are stored with 139 added.
  static const std::string encrypted = [] {
    std::string plain(psfont::kLeadBytes, sizeof psfont::kLeadBytes);
    plain += {static_cast<char>(139), static_cast<char>(139), 13, 14};  // 0 0 hsbw endchar
    return Encrypt(plain, psfont::kCharstringKey);
  }();
  return encrypted;
}

// Completes the font with a Private dictionary and a CharStrings dictionary that holds just
// .notdef; real glyphs are added by later sections. It expects the font dictionary on top of the
// stack, which "2 index" and the two puts work on, so it must follow DefineNewType1Font directly.
std::string BuildPrivateSection() {
  // Decryption throws away the first bytes, so these fill that place; without them the start of
  // the real text would be lost.
  std::string t(psfont::kLeadBytes, sizeof psfont::kLeadBytes);
  t += "dup/Private 8 dict dup begin/RD{string currentfile exch readstring pop}def/ND{";
  t += "\r\n";
  t += "def}def/NP{put}def/BlueValues[-250 0 2200 2200]def/MinFeature{16 16}def";
  t += "\r\n";
  t += "/password 5839 def/Subrs 43 array def 2 index/CharStrings 256 dict dup begin";
  t += "\r\n";
  t += "/.notdef 8 RD ";
  t += NotdefCharstring();
  t += " ND end end put put dup/FontName get exch definefont pop mark currentfile";
  t += "\r\n";
  t += "closefile ";
  return Encrypt(t, psfont::kEexecKey);
}

// Opens a defined font again to add glyphs. It begins two dictionaries, Private and CharStrings,
// which the "end end" of WriteEexecSection closes.
std::string SectionStart(int32_t slot, int32_t subFont) {
  std::string s(psfont::kLeadBytes, sizeof psfont::kLeadBytes);
  s.reserve(kSectionCapacity);
  s += Format("/DDL%03ld%03ld ", slot, subFont);
  s += "findfont dup /Private get begin /CharStrings get begin";
  return s;
}
}  // namespace

// With text encoding 1 the code is the glyph number already; other codes are looked up in the
// font.
uint16_t GPostScript::GlyphOf(GFont& font, uint16_t code, int32_t textEncoding) {
  if (textEncoding == 1) return code;
  return font.GetGlyphId(code, textEncoding);
}

void GPostScript::WriteEexecSection(std::string text) {
  text += "end end mark currentfile closefile ";
  fLib->WriteText("currentfile eexec\r\n");
  WriteEncryptedLines(*fLib, Encrypt(text, psfont::kEexecKey));
}

// Defines an empty sub-font the first time it is needed and returns at once afterwards. The /DDL
// name set up here is the one SectionStart looks for.
void GPostScript::DefineType1Font(GFont& font, GDownloadedFontRef& record, int32_t subFont) {
  if (fDocumentFlags[kType1Procset] == 0) {
    WriteType1Procset(*fLib);
    fDocumentFlags[kType1Procset] = 1;
  }
  const int32_t slot = PSParseFontNumber(*record.GetName());
  if (IsBlockDefined(slot, subFont)) return;
  MarkBlockDefined(slot, subFont);
  const std::string hex = BuildPrivateSection();
  // The 768 covers the plain text, zeros and line breaks around the encrypted part.
  const uint32_t needed = static_cast<uint32_t>(hex.size()) + 768;
  FreeFontMemory(needed, record.GetRecord());
  // The outlines' unit; a font without one is taken as 1000 units an em.
  const int16_t unitsPerEm = font.GetUnitsPerEm() > 0 ? font.GetUnitsPerEm() : 1000;
  fLib->WriteText("\r\n\r\n");
  // Slot 5, sub-font 1 and 1000 units give "1000 1 5 DefineNewType1Font"; the slot comes last
  // here, unlike in the Type 3 line.
  fLib->WriteText(Format("%ld %ld %ld DefineNewType1Font\r\n", unitsPerEm, subFont, slot));
  WriteEncryptedLines(*fLib, hex);
  fLib->WriteText(Format("/F%03ld%03ld /DDL%03ld%03ld t1mF \r\n", slot, subFont, slot, subFont));
  record.AddBytes(needed);
  StampUse(record);
}

void GPostScript::DownloadType1Glyphs(GFont& font, GDownloadedFontRef& record,
                                      const GTextString& text, const GTextString& codes) {
  struct Missing {
    uint16_t code;
    uint16_t glyph;
  };
  // The missing glyphs, marked as sent, grouped by sub-font in the order
  // each group first appears.
  std::vector<Missing> missing;
  // A code without a partner in the other text is ignored.
  const uint32_t n = std::min(text.GetLength(), codes.GetLength());
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t code = codes.CharAt(i);
    if (record.HasGlyph(code)) continue;
    // Marking at once keeps a code that occurs twice in the text from being queued twice.
    record.AddGlyph(code);
    missing.push_back({code, GlyphOf(font, text.CharAt(i), text.GetEncoding())});
  }
  if (missing.empty()) return;
  std::stable_sort(missing.begin(), missing.end(), [&](const Missing& a, const Missing& b) {
    auto firstOf = [&](uint8_t high) {
      for (size_t i = 0; i < missing.size(); ++i)
        if ((missing[i].code >> 8) == high) return i;
      return missing.size();
    };
    return firstOf(a.code >> 8) < firstOf(b.code >> 8);
  });
  const int32_t slot = PSParseFontNumber(*record.GetName());
  std::string section;
  int32_t subFont = -1;
  std::string plain;
  for (size_t i = 0; i < missing.size(); ++i) {
    const int32_t high = missing[i].code >> 8;
    if (high != subFont) {
      // The open section belongs to the previous sub-font and must be written before
      // DefineType1Font puts out text of its own.
      if (!section.empty()) WriteEexecSection(std::move(section));
      subFont = high;
      DefineType1Font(font, record, subFont);
      section = SectionStart(slot, subFont);
    }
    std::unique_ptr<GTableData> outline = font.GetGlyphOutline(missing[i].glyph);
    // A glyph without an outline is not sent: the printer shows .notdef.
    if (!outline || outline->GetLength() == 0 ||
        !psfont::OutlineToCharstring(outline->GetData(), outline->GetLength(), &plain))
      continue;
    // The length in the entry must be that of the encrypted charstring, because RD reads exactly
    // that many characters.
    const std::string charstring = Encrypt(plain, psfont::kCharstringKey);
    // Code 0x0141 is named /G41; its high byte is already in the font's name.
    std::string entry =
        Format("/G%02lX %ld RD ", missing[i].code & 0xFF, static_cast<long>(charstring.size()));
    entry += charstring;
    entry += " ND ";
    // An entry too big for the rest of a section goes in a section of its own.
    if (section.size() + entry.size() > kSectionCapacity && section.size() > 100) {
      // The test for 100 tells a section with entries from one that has just its opening, 65
      // characters and the lead bytes. So an oversized entry does not push out an empty section
      // first.
      WriteEexecSection(std::move(section));
      section = SectionStart(slot, subFont);
    }
    section += entry;
    if (section.size() > kSectionFlush) {
      WriteEexecSection(std::move(section));
      section = SectionStart(slot, subFont);
    }
  }
  // The last section is still open here, since a non-empty list opens one on its first pass.
  WriteEexecSection(std::move(section));
}

// Called for each character, and cheap once the procset and the sub-font are out: nothing is
// written, and the record is neither charged nor stamped.
void GPostScript::DefineType3Font(GFont& font, GDownloadedFontRef& record, int32_t subFont) {
  uint32_t written = 0;
  if (fDocumentFlags[kType3Procset] == 0) {
    written += WriteType3Procset(*fLib);
    fDocumentFlags[kType3Procset] = 1;
  }
  const int32_t slot = PSParseFontNumber(*record.GetName());
  if (!IsBlockDefined(slot, subFont)) {
    MarkBlockDefined(slot, subFont);
    const int16_t size = font.GetEmHeight();
    const std::string line =
        Format("%ld %ld %ld %ld DefineNewFont /F%03ld%03ld /DDL%03ld%03ld t3mF \r\n\r\n", slot,
               subFont, size, size, slot, subFont, slot, subFont);
    fLib->WriteText(line);
    written += static_cast<uint32_t>(line.size());
  }
  if (written) {
    record.AddBytes(2 * written);
    StampUse(record);
  }
}

// Writes one glyph as a bracketed list of metrics, the operator op and, if there is an image, its
// rows in hex. The number of bytes is added to *bytes, which the caller must have set.
void GPostScript::WriteGlyphImage(GFont& font, int32_t slot, uint16_t code, uint32_t glyph,
                                  int32_t encoding, int32_t subFont, const char* op,
                                  uint32_t* bytes) {
  int16_t box[4] = {0, 0, 0, 0};
  std::unique_ptr<GTableData> bits;
  const uint32_t size = font.GetGlyphBitmap(glyph, encoding, box, &bits);
  int16_t advance = 0;
  // Without a width from the font the width of the image serves as the advance.
  if (!font.GetCharWidthRange(code, code, &advance)) advance = box[2];
  const int32_t width = box[2], height = box[3];
  // Source rows are padded to 32 bits: a width of 33 pixels takes 8 bytes.
  const uint32_t stride = width > 0 ? ((static_cast<uint32_t>(width) + 31) / 32) * 4 : 0;
  // An image counts only if the data holds all its rows. Otherwise the size goes out as 0 by 0, so
  // the glyph still has its advance, as with a space.
  const bool image = size > 0 && bits && bits->GetData() && width > 0 && height > 0 &&
                     uint64_t{stride} * static_cast<uint32_t>(height) <= bits->GetLength();
  // Slot 5, code 0x0141, advance 10 and box {1, -12, 9, 12} in sub-font 1 give "[5 65 10 0 1 12 9
  // 12 1]".
  std::string line = Format("[%ld %ld %ld 0 %ld %ld %ld %ld %ld] ", slot, code & 0xFF, advance,
                            box[0], -box[1], image ? width : 0, image ? height : 0, subFont);
  line += op;
  if (!image) {
    line += " \r\n\r\n";
    fLib->WriteText(line);
    *bytes += static_cast<uint32_t>(line.size());
    return;
  }
  line += "\r\n";
  fLib->WriteText(line);
  *bytes += static_cast<uint32_t>(line.size());
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The row padding is not sent: 33 pixels need 5 of the 8 bytes.
  const uint32_t rowBytes = (static_cast<uint32_t>(width) + 7) / 8;
  std::string row;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = bits->GetData() + size_t{stride} * y;
    row.clear();
    for (uint32_t i = 0; i < rowBytes; ++i) {
      row += kHex[p[i] >> 4];
      row += kHex[p[i] & 15];
      if (i % 100 == 99 && i + 1 < rowBytes) row += "\r\n";  // lines stay short
    }
    row += "\r\n";
    fLib->WriteText(row);
    *bytes += rowBytes * 2 + 2;
  }
  fLib->WriteText("\r\n");
}

void GPostScript::DownloadType3Glyphs(GFont& font, GDownloadedFontRef& record,
                                      const GTextString& text, const GTextString& codes) {
  const uint32_t n = std::min(text.GetLength(), codes.GetLength());
  uint32_t count = 0;
  // A missing code that occurs twice counts twice, so this is an upper bound for the glyphs to
  // send.
  for (uint32_t i = 0; i < n; ++i) count += record.HasGlyph(codes.CharAt(i)) ? 0 : 1;
  if (count == 0) return;
  // The glyph limit, read unsigned: a new record (id -1) has room.
  if (static_cast<uint32_t>(static_cast<uint16_t>(record.GetGlyphCount())) + count >
      static_cast<uint16_t>(record.GetDeviceFontId()))
    record.Release();
  const uint32_t height = static_cast<uint32_t>(std::max<int16_t>(font.GetEmHeight(), 0));
  // Estimates each glyph as an em square at one bit a pixel: height 50 gives 50 * 6 = 300 bytes,
  // as 50 / 8 is cut to 6.
  FreeFontMemory(height * (height / 8) * count, record.GetRecord());
  const int32_t slot = PSParseFontNumber(*record.GetName());
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t code = codes.CharAt(i);
    DefineType3Font(font, record, code >> 8);
    // Also skips the second occurrence of a code that this loop has just sent.
    if (record.HasGlyph(code)) continue;
    record.AddGlyph(code);
    record.AddGlyphCount(1);
    WriteGlyphImage(font, slot, code, text.CharAt(i), text.GetEncoding(), code >> 8, "AddImg",
                    &bytes);
  }
  record.AddBytes(bytes);
}
