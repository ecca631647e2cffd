// Printer font metrics and the UFM record built from them.
#include "oem/oemui/fonts/fontmetrics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/win32/system/codepage.h"

namespace kvfonts {

namespace {

constexpr char kEscape = 0x1B;
constexpr size_t kUfmHeader = 48;
constexpr size_t kDriverInfo = 48;
// The names follow the fixed part and the extra block, so they start at 184 + 24 = 208.
constexpr size_t kIfiSize = 184;
constexpr size_t kIfiExtra = 24;

// EXTTEXTMETRIC fields used, as offsets inside it.
enum : size_t {
  kEtmMinScale = 8,
  kEtmMaxScale = 10,
  kEtmMasterUnits = 12,
  kEtmCapHeight = 14,
  kEtmXHeight = 16,
  kEtmSlant = 22,
  kEtmSuperScript = 24,
  kEtmSubScript = 26,
  kEtmSuperScriptSize = 28,
  kEtmSubScriptSize = 30,
  kEtmUnderlineOffset = 32,
  kEtmUnderlineWidth = 34,
  kEtmStrikeOutOffset = 44,
  kEtmStrikeOutWidth = 46,
  kEtmKernPairs = 48
};

// The buffer only grows, and new bytes are zero. Writers can therefore address a block past the
// current end, and the alignment gaps before it come out as zeros.
void Grow(std::vector<BYTE>* out, size_t size) {
  if (out->size() < size) out->resize(size, 0);
}

void PutBytes(std::vector<BYTE>* out, size_t at, const void* bytes, size_t n) {
  Grow(out, at + n);
  if (n) std::memcpy(out->data() + at, bytes, n);
}

void PutWide(std::vector<BYTE>* out, size_t at, std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) PutU16(out, at + 2 * i, text[i]);
  PutU16(out, at + 2 * text.size(), 0);
}

}  // namespace

// The value is stored low byte first, whatever the alignment of the offset: 0x1234 becomes 34 12.
void PutU16(std::vector<BYTE>* out, size_t at, uint16_t value) {
  const BYTE b[2] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8)};
  PutBytes(out, at, b, 2);
}

void PutU32(std::vector<BYTE>* out, size_t at, uint32_t value) {
  PutU16(out, at, static_cast<uint16_t>(value));
  PutU16(out, at + 2, static_cast<uint16_t>(value >> 16));
}

// Each byte is converted on its own. One that does not give exactly one UTF-16 unit is entered as
// U+FFFD, the mark by which BuildIfiMetrics skips undefined characters.
AnsiTable AnsiTable::Current() {
  AnsiTable table{};
  const UINT codePage = GetACP();
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    WCHAR wide[4] = {};
    const int n = MultiByteToWideChar(codePage, 0, &byte, 1, wide, 4);
    table.ch[c] = n == 1 ? wide[0] : char16_t{0xFFFD};
  }
  return table;
}

std::u16string AnsiTable::Convert(std::string_view text) const {
  std::u16string out;
  out.reserve(text.size());
  // The cast to BYTE keeps characters from 0x80 up from becoming negative indexes where char is
  // signed.
  for (char c : text) out.push_back(ch[static_cast<BYTE>(c)]);
  return out;
}

// The limit starts as the full buffer size so that the declared size at offset 2 can be read at
// all, then drops to the smaller of the two. With fewer than 6 bytes it becomes 0 and every read
// yields zero.
PfmReader::PfmReader(const BYTE* data, size_t size) : fData(data), fLimit(size) {
  const uint32_t declared = size >= 6 ? U32(2) : 0;
  fLimit = std::min<size_t>(size, declared);
}

// Reads past the limit give 0 instead of failing. U16 and U32 are built on this, so a truncated
// file looks like one with zero fields.
uint8_t PfmReader::U8(size_t at) const { return at < fLimit ? fData[at] : 0; }

uint16_t PfmReader::U16(size_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }

uint32_t PfmReader::U32(size_t at) const {
  return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16;
}

// Zero stands for "absent", whether the field is empty or points at or beyond the limit. Callers
// therefore test only for zero before following an offset.
size_t PfmReader::Offset(size_t at) const {
  const uint32_t value = U32(at);
  return value != 0 && value < fLimit ? value : 0;
}

// The text ends at a zero byte, at the limit or after maxChars, whichever comes first, so an
// unterminated string is cut rather than overrun.
std::string PfmReader::Text(size_t at, size_t maxChars) const {
  std::string out;
  for (size_t i = at; i < fLimit && fData[i] && out.size() < maxChars; ++i)
    out.push_back(static_cast<char>(fData[i]));
  return out;
}

size_t PfmReader::Extension() const {
  // The width table of a proportional font sits between the header and
  // the extension.
  return Proportional() ? 121 + 2 * static_cast<size_t>(std::max(0, LastChar() - FirstChar()))
                        : kPfmHeaderSize;
}

// This takes two steps: the driver information holds, at its offset 8, the position of the
// selection string counted from the start of the metrics. Zero comes back if either is absent.
size_t PfmReader::Selection() const {
  const size_t info = DriverInfo();
  return info ? Offset(info + 8) : 0;
}

std::string PfmReader::Face() const {
  const size_t face = Offset(105);
  return face ? Text(face, kFaceNameChars) : std::string();
}

// One string can serve two printer languages, with a second command after kXlMarker. Language 1 is
// recognised by a leading escape and language 2 by a leading '!'; the start of the string is tried
// first, then the text after the marker. The part is a view into the selection, which must outlive
// it. If the match is at the start, the part still includes the marker and what follows.
bool SelectionPart(std::string_view selection, DWORD pdl, std::string_view* part) {
  char lead;
  if (pdl == 1)
    lead = kEscape;
  else if (pdl == 2)
    lead = '!';
  else
    return false;
  if (!selection.empty() && selection[0] == lead) {
    *part = selection;
    return true;
  }
  const size_t marker = selection.find(kXlMarker);
  if (marker == std::string_view::npos) return false;
  const std::string_view after = selection.substr(marker + 4);
  if (after.empty() || after[0] != lead) return false;
  *part = after;
  return true;
}

// Language 1 gets its text up to the marker, or all that follows the marker when the string starts
// with something else. For the other language the command is the field after the second '!', up to
// the next one or the end: "!a!b!c" gives "b". An empty result means that no command was found.
std::string SelectionCommand(std::string_view selection, DWORD pdl) {
  const size_t marker = selection.find(kXlMarker);
  if (pdl == 1) {
    if (!selection.empty() && selection[0] == kEscape)
      return std::string(selection.substr(0, marker));
    return marker == std::string_view::npos ? std::string()
                                            : std::string(selection.substr(marker + 4));
  }
  size_t from;
  if (!selection.empty() && selection[0] == '!')
    from = 1;
  else if (marker != std::string_view::npos)
    from = marker + 5;
  else
    return std::string();
  if (from > selection.size()) return std::string();
  const size_t bang = selection.find('!', from);
  if (bang == std::string_view::npos) return std::string();
  const size_t start = bang + 1;
  const size_t end = selection.find('!', start);
  return std::string(selection.substr(start, end == std::string_view::npos ? end : end - start));
}

// The size is the number directly before the first 'v', or before the first 'V' if there is no
// 'v'. It is rounded to whole points: "(s0p8.5v" walks back to "8.5", and 8.5 + 0.5 gives " 9pt".
void AppendPointSize(std::string* name, std::string_view selection) {
  size_t v = selection.find('v');
  if (v == std::string_view::npos) v = selection.find('V');
  if (v == std::string_view::npos) return;
  size_t start = v;
  while (start > 0 && ((selection[start - 1] >= '0' && selection[start - 1] <= '9') ||
                       selection[start - 1] == '.'))
    --start;
  // A scale of 0 means that digits still belong to the whole part. After the point it is the place
  // value of the last digit: for "8.5" it goes from 1 to 0.1, which adds 0.5.
  double value = 0, scale = 0;
  for (size_t i = start; i < v; ++i) {
    const char c = selection[i];
    if (c == '.') {
      if (scale != 0) break;  // a second point ends the number
      scale = 1;
      continue;
    }
    if (scale != 0) {
      scale /= 10;
      value += (c - '0') * scale;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  // This covers both a 'v' with no digits before it and a size of zero; the name then stays
  // without a suffix.
  if (value == 0) return;
  const long points = static_cast<long>(value + 0.5);
  *name += " " + std::to_string(points) + "pt";
}

// The result doubles as the test of whether a font suits the printer: it is false without a
// selection string for this language, and the name is then left untouched.
bool PfmDisplayName(const PfmReader& pfm, DWORD pdl, std::string* name) {
  const size_t at = pfm.Selection();
  if (!at) return false;
  const std::string selection = pfm.Text(at);
  std::string_view part;
  if (!SelectionPart(selection, pdl, &part)) return false;
  *name = pfm.Face();
  // A size is added only for language 1, and only if the string holds no #HEIGHT placeholder in
  // place of a fixed height.
  if (pdl == 1 && part.find("#HEIGHT") == std::string_view::npos) AppendPointSize(name, part);
  return true;
}

// Members lie back to back, each with its own length at offset 2, so the position of the next is
// found by adding that length. A bad member ends the walk but keeps those before it, and the
// result stays true; false means only a wrong magic number.
bool ReadPcm(const BYTE* data, size_t size, std::string* title, std::vector<PcmMember>* members) {
  auto u16 = [&](size_t at) { return at + 2 <= size ? uint16_t(data[at] | data[at + 1] << 8) : 0; };
  auto u32 = [&](size_t at) {
    return at + 4 <= size ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16 : 0u;
  };
  if (u16(0) != kPcmMagic) return false;
  // The declared end may exceed the real file, so the smaller value bounds the walk.
  const size_t end = std::min<size_t>(u32(4), size);
  title->clear();
  const size_t titleAt = u32(8);
  for (size_t i = titleAt; titleAt && i < size && data[i]; ++i)
    title->push_back(static_cast<char>(data[i]));
  members->clear();
  size_t at = u32(12);
  while (at != 0 && at < end) {
    const size_t length = end - at >= 6 ? u32(at + 2) : 0;
    // The lower bound also guarantees progress, as a length of zero would loop forever. The upper
    // one keeps the member inside the container: with 100 bytes left, a length of 150 stops the
    // walk.
    if (length < kPfmHeaderSize || length > end - at) break;
    members->push_back({at, length});
    at += length;
  }
  return true;
}

std::vector<BYTE> BuildIfiMetrics(const PfmReader& pfm, const AnsiTable& ansi,
                                  std::u16string_view displayName) {
  const size_t etm = pfm.Etm();
  // Without an EXTTEXTMETRIC every field taken from it reads as 0, so the code below needs no
  // separate case.
  auto etmS16 = [&](size_t field) -> int16_t { return etm ? pfm.S16(etm + field) : 0; };
  const uint8_t charSet = pfm.U8(85);
  const uint8_t pitchAndFamily = pfm.U8(90);
  const uint16_t weight = pfm.U16(83);
  const uint16_t pixWidth = pfm.U16(86);
  const int16_t ascent = pfm.S16(74);
  const int16_t internalLeading = pfm.S16(76);
  const int16_t externalLeading = pfm.S16(78);
  const uint8_t first = pfm.FirstChar(), last = pfm.LastChar();

  const uint8_t winPitch = pitchAndFamily != 0 ? 1 : 2;
  // A weight outside 1 to 1000 is replaced by 400, the normal weight.
  const uint16_t winWeight = (weight == 0 || weight > 1000) ? 400 : weight;
  uint32_t info = 0x82822;
  if (pixWidth != 0 || winPitch == 1) info |= 0x401000;
  if (winPitch == 2 || etmS16(kEtmMinScale) != etmS16(kEtmMaxScale)) info |= 0x1000000;
  uint16_t selection = 0;
  if (pfm.U8(80)) selection |= 0x1;
  if (pfm.U8(81)) selection |= 0x2;
  if (pfm.U8(82)) selection |= 0x10;
  if (weight >= 400) selection |= 0x20;
  int16_t unitsPerEm;
  if (etm) {
    unitsPerEm = etmS16(kEtmMasterUnits);
  } else {
    // Without master units the em is the pixel height less the internal leading, for example 50 -
    // 8 = 42. A zero result is raised to 1.
    unitsPerEm = static_cast<int16_t>(pfm.S16(88) - internalLeading);
    if (unitsPerEm == 0) unitsPerEm = 1;
  }
  const int16_t descender = static_cast<int16_t>(std::abs(ascent + internalLeading - unitsPerEm));
  const int16_t lineGap = externalLeading < 0 ? 0 : externalLeading;
  const int16_t average = pfm.S16(91);
  // The maximum increment is kept from falling below the average width, even if the file says so.
  const int16_t maxInc = std::max<int16_t>(pfm.S16(93), average);
  const int32_t italicAngle = etmS16(kEtmSlant);

  // The characters of the font's range in UTF-16; bytes the code page
  // leaves undefined are no characters.
  char16_t low = 0xFFFF, high = 0;
  // The counter is an int because a byte could not pass 255 and the loop would not end for a font
  // that reaches it. Lowest and highest are sought over the whole range since code page order is
  // not UTF-16 order: in 1252 byte 0x99 is U+2122, above the value for 0xFF.
  for (int c = first; c <= last; ++c) {
    if (ansi.ch[c] == 0xFFFD) continue;
    low = std::min(low, ansi.ch[c]);
    high = std::max(high, ansi.ch[c]);
  }
  // Here no character of the range was defined, and the first one's entry stands for both ends.
  if (low > high) low = high = ansi.ch[first];
  // The file stores the default and break characters relative to the first one: first 32 and
  // offset 0 give 32.
  const uint8_t defaultChar = static_cast<uint8_t>(first + pfm.U8(97));
  const uint8_t breakChar = static_cast<uint8_t>(first + pfm.U8(98));

  const size_t nameBytes = 2 * (displayName.size() + 1);
  const size_t faceAt = kIfiSize + kIfiExtra;
  // The name is stored twice, as face and as family. For five letters each copy takes 12 bytes:
  // the face is at 208, the family at 220, and the total is 232. Allocating it all now lets the
  // single bytes below be set by index.
  std::vector<BYTE> ifi(faceAt + 2 * nameBytes, 0);
  auto s16 = [&](size_t at, int16_t v) { PutU16(&ifi, at, static_cast<uint16_t>(v)); };
  auto u32 = [&](size_t at, uint32_t v) { PutU32(&ifi, at, v); };
  u32(0, static_cast<uint32_t>(ifi.size()));          // cjThis
  u32(4, kIfiExtra);                                  // cjIfiExtra
  u32(8, static_cast<uint32_t>(faceAt + nameBytes));  // dpwszFamilyName
  u32(16, static_cast<uint32_t>(faceAt));             // dpwszFaceName
  u32(32, static_cast<uint32_t>(italicAngle));        // lItalicAngle
  ifi[44] = (charSet & 0xCA) ? 0 : charSet;           // jWinCharSet
  ifi[45] = winPitch;                                 // jWinPitchAndFamily
  PutU16(&ifi, 46, winWeight);                        // usWinWeight
  u32(48, info);                                      // flInfo
  PutU16(&ifi, 52, selection);                        // fsSelection
  PutU16(&ifi, 54, 2);                                // fsType
  s16(56, unitsPerEm);
  s16(58, etmS16(kEtmMinScale));  // fwdLowestPPEm
  s16(60, ascent);                // fwdWinAscender
  s16(62, descender);             // fwdWinDescender
  s16(64, ascent);                // fwdMacAscender
  s16(66, descender);             // fwdMacDescender
  s16(68, lineGap);               // fwdMacLineGap
  s16(70, ascent);                // fwdTypoAscender
  s16(72, descender);             // fwdTypoDescender
  s16(74, lineGap);               // fwdTypoLineGap
  s16(76, average);               // fwdAveCharWidth
  s16(78, maxInc);                // fwdMaxCharInc
  s16(80, etmS16(kEtmCapHeight));
  s16(82, etmS16(kEtmXHeight));
  // The horizontal script sizes and offsets are derived from the average width, while the vertical
  // ones come from the EXTTEXTMETRIC. An average of 50 gives a size of 12 and an offset of 37, as
  // integer division drops the fraction.
  s16(84, static_cast<int16_t>(average / 4));      // fwdSubscriptXSize
  s16(86, etmS16(kEtmSubScriptSize));              // fwdSubscriptYSize
  s16(88, static_cast<int16_t>(3 * average / 4));  // fwdSubscriptXOffset
  s16(90, etmS16(kEtmSubScript));                  // fwdSubscriptYOffset
  s16(92, static_cast<int16_t>(average / 4));      // fwdSuperscriptXSize
  s16(94, etmS16(kEtmSuperScriptSize));            // fwdSuperscriptYSize
  s16(96, static_cast<int16_t>(3 * average / 4));  // fwdSuperscriptXOffset
  s16(98, etmS16(kEtmSuperScript));                // fwdSuperscriptYOffset
  s16(100, etmS16(kEtmUnderlineWidth));            // fwdUnderscoreSize
  // The underline offset changes sign here, as it does in the copy that BuildUfm makes.
  s16(102, static_cast<int16_t>(-etmS16(kEtmUnderlineOffset)));
  s16(104, etmS16(kEtmStrikeOutWidth));
  s16(106, etmS16(kEtmStrikeOutOffset));
  ifi[108] = first;
  ifi[109] = last;
  ifi[110] = defaultChar;
  ifi[111] = breakChar;
  PutU16(&ifi, 112, low);
  PutU16(&ifi, 114, high);
  PutU16(&ifi, 116, ansi.ch[defaultChar]);
  PutU16(&ifi, 118, ansi.ch[breakChar]);
  u32(120, 1);  // ptlBaseline
  u32(124, 0);
  u32(128, pfm.U16(72));  // ptlAspect
  u32(132, pfm.U16(70));
  // Any slant gets the same fixed caret slope of 3153 to 10000, and an upright font a vertical
  // one. The actual angle is kept only in lItalicAngle.
  u32(136, italicAngle ? 3153 : 0);  // ptlCaret
  u32(140, italicAngle ? 10000 : 1);
  u32(144, 0);  // rclFontBox
  u32(148, static_cast<uint32_t>(int32_t{ascent}));
  u32(152, static_cast<uint32_t>(int32_t{maxInc}));
  // The descender is held as a positive distance, so it is negated to put the bottom of the box
  // below the baseline. Going through int32_t extends the sign to all 32 bits.
  u32(156, static_cast<uint32_t>(-int32_t{descender}));
  std::memcpy(ifi.data() + 160, "Unkn", 4);
  // The pair count is reported only if there is a kerning table to go with it.
  u32(164, pfm.KernTable() ? static_cast<uint16_t>(etmS16(kEtmKernPairs)) : 0);
  // Weight 400 gives 5 and 700 gives 8.
  ifi[174] = static_cast<BYTE>(winWeight / 100 + 1);  // panose bWeight
  ifi[175] = winPitch == 1 ? 9 : 0;                   // panose bProportion
  // The extra block: only the glyph count.
  u32(kIfiSize + 8, static_cast<uint32_t>(last - first));
  PutWide(&ifi, faceAt, displayName);
  PutWide(&ifi, faceAt + nameBytes, displayName);
  return ifi;
}

// Blocks are appended one after another, each aligned through RoundUp8, and the header receives
// the position of each once it is known. A font without an EXTTEXTMETRIC or kerning table keeps 0
// in that header field. Metrics without driver information give an empty vector.
std::vector<BYTE> BuildUfm(const PfmReader& pfm, DWORD pdl, const AnsiTable& ansi,
                           std::u16string_view displayName) {
  const size_t info = pfm.DriverInfo();
  if (!info) return {};
  std::vector<BYTE> out(kUfmHeader, 0);
  PutU32(&out, 4, 0x10000);
  PutU32(&out, 8, 1252);
  PutU32(&out, 16, kUfmHeader);

  // The driver information and the selection command.
  const size_t selectionAt = pfm.Selection();
  const std::string command =
      selectionAt ? SelectionCommand(pfm.Text(selectionAt), pdl) : std::string();
  const size_t d = kUfmHeader;
  Grow(&out, d + kDriverInfo);
  // The block size counts the command's terminator, but the length at d + 24 does not. Ten
  // characters give a size of 48 + 11 = 59 and a length of 10.
  PutU32(&out, d, static_cast<uint32_t>(kDriverInfo + (selectionAt ? command.size() + 1 : 0)));
  PutU32(&out, d + 4, pfm.U16(86) == 0 ? 6 : 2);
  PutU16(&out, d + 8, 1);
  PutU16(&out, d + 12, pfm.U16(72));
  PutU16(&out, d + 14, pfm.U16(70));
  if (selectionAt) {
    PutU32(&out, d + 24, static_cast<uint32_t>(command.size()));
    // This offset is relative to the driver information, not to the file, so the command lies at
    // 48 + 48 = 96 in the output.
    PutU32(&out, d + 28, kDriverInfo);
    PutBytes(&out, d + kDriverInfo, command.data(), command.size());
    Grow(&out, d + kDriverInfo + command.size() + 1);
  }

  const size_t ifiAt = RoundUp8(out.size());
  const std::vector<BYTE> ifi = BuildIfiMetrics(pfm, ansi, displayName);
  PutBytes(&out, ifiAt, ifi.data(), ifi.size());
  PutU32(&out, 20, static_cast<uint32_t>(ifiAt));

  if (const size_t etm = pfm.Etm()) {
    const size_t at = RoundUp8(out.size());
    Grow(&out, at + kEtmSize);
    // Copying through U8 fills the tail with zeros if the metrics end inside the structure.
    for (size_t i = 0; i < kEtmSize; ++i) out[at + i] = pfm.U8(etm + i);
    PutU16(&out, at + kEtmUnderlineOffset,
           static_cast<uint16_t>(-pfm.S16(etm + kEtmUnderlineOffset)));
    PutU32(&out, 24, static_cast<uint32_t>(at));
  }

  // The width table: one run from glyph 1, with the PFM's widths for a
  // proportional font.
  const size_t widthsAt = RoundUp8(out.size());
  // A fixed-pitch font has no width list, yet the table and its single run are still written, with
  // a count of 0.
  const int glyphs = pfm.Proportional() ? pfm.WidthCount() : 0;
  PutU32(&out, widthsAt, 16);
  PutU32(&out, widthsAt + 4, 1);
  PutU16(&out, widthsAt + 8, 1);
  PutU16(&out, widthsAt + 10, static_cast<uint16_t>(glyphs));
  PutU32(&out, widthsAt + 12, 16);
  Grow(&out, widthsAt + 16);
  if (glyphs > 0) {
    for (int i = 0; i < glyphs; ++i)
      PutU16(&out, widthsAt + 16 + 2 * i, pfm.U16(kPfmHeaderSize + 2 * i));
    // A zero entry closes the list. With three glyphs the widths are at 16, 18 and 20 from the
    // table's start and the zero is at 22.
    PutU16(&out, widthsAt + 16 + 2 * glyphs, 0);
  }
  PutU32(&out, 28, static_cast<uint32_t>(widthsAt));

  if (const size_t kern = pfm.KernTable()) {
    struct Pair {
      char16_t first, second;
      int16_t amount;
    };
    std::vector<Pair> pairs;
    // Each pair takes four bytes: two characters and a signed amount. A zero in either character
    // ends the table, and so does the limit if no such entry comes.
    for (size_t at = kern; at + 4 <= pfm.Limit(); at += 4) {
      const uint8_t a = pfm.U8(at), b = pfm.U8(at + 1);
      if (a == 0 || b == 0) break;
      pairs.push_back({ansi.ch[a], ansi.ch[b], pfm.S16(at + 2)});
    }
    // The order is by second character, then by first, compared as UTF-16 after conversion: A-V,
    // L-V, T-o. The stable sort leaves repeated pairs in file order.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& x, const Pair& y) {
      return x.second != y.second ? x.second < y.second : x.first < y.first;
    });
    const size_t at = RoundUp8(out.size());
    // The size is made up of 8 bytes of header, 6 for each pair and 8 closing zero bytes. Two
    // pairs give 28, with entries at 8 and 14 and the zeros from 20.
    PutU32(&out, at, static_cast<uint32_t>(6 * pairs.size() + 16));
    PutU32(&out, at + 4, static_cast<uint32_t>(pairs.size()));
    for (size_t i = 0; i < pairs.size(); ++i) {
      PutU16(&out, at + 8 + 6 * i, pairs[i].first);
      PutU16(&out, at + 10 + 6 * i, pairs[i].second);
      PutU16(&out, at + 12 + 6 * i, static_cast<uint16_t>(pairs[i].amount));
    }
    Grow(&out, at + 8 + 6 * pairs.size() + 8);
    PutU32(&out, 32, static_cast<uint32_t>(at));
  }

  // The padding comes before the total is stored, so the size in the header includes it.
  out.resize(RoundUp8(out.size()), 0);
  PutU32(&out, 0, static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace kvfonts
