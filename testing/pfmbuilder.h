// Printer font metric files for tests, laid out field by field from the
// published PFM layout (its header, extension, EXTTEXTMETRIC, pair-kerning
// table and driver information) and the cartridge (PCM) layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Builds small font metric files in memory from the values in a PfmSpec. BuildPfm fills a fixed
// 117-byte header, adds the optional width table and a 30-byte extension, then appends the
// optional blocks and strings. As each part is appended, its start is written back into a fixed
// slot of the header, extension or driver block, so an offset that stays 0 means the part is
// absent. Put16 and Put32 write at a given place, while PutText appends and returns where the text
// began. BuildPcm joins finished images behind a 16-byte header.
struct PfmSpec {
  uint16_t vertRes = 300, horizRes = 300;
  uint16_t ascent = 40, internalLeading = 5;
  int16_t externalLeading = 2;
  uint8_t italic = 0, underline = 0, strikeOut = 0;
  uint16_t weight = 400;
  uint8_t charSet = 0;
  uint16_t pixWidth = 30, pixHeight = 50;
  uint8_t pitchAndFamily = 0;  // bit 0: proportional
  uint16_t avgWidth = 30, maxWidth = 30;
  uint8_t firstChar = 32, lastChar = 126, defaultChar = 31, breakChar = 0;
  std::string face = "Courier";
  bool driverInfo = true;
  bool selectionString = true;
  std::string selection;
  // Read only when bit 0 of pitchAndFamily is set. The default range 32 to 126 takes 96 entries;
  // missing ones are written as 0 and surplus ones are ignored.
  std::vector<uint16_t> widths;  // proportional fonts: lastChar - firstChar + 2
  bool etm = false;
  std::array<int16_t, 26> etmFields{};      // the 52 bytes as 16-bit words
  std::vector<std::array<int, 3>> kerning;  // first, second, amount
};

// Low byte first, so 0x0CAC is stored as AC 0C. The vector grows when the place lies past its end,
// which lets a call with at equal to the size append.
inline void Put16(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  if (b->size() < at + 2) b->resize(at + 2);
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}
inline size_t PutText(std::vector<uint8_t>* b, const std::string& text) {
  const size_t at = b->size();
  b->insert(b->end(), text.begin(), text.end());
  b->push_back(0);
  return at;
}

// With the default spec the header ends at 117, the extension at 147 and the driver block at 159.
// The empty selection string takes one byte and "Courier" eight, so dfSize is 168.
inline std::vector<uint8_t> BuildPfm(const PfmSpec& s) {
  std::vector<uint8_t> b(117, 0);
  Put16(&b, 0, 0x0100);  // dfVersion
  Put16(&b, 70, s.vertRes);
  Put16(&b, 72, s.horizRes);
  Put16(&b, 74, s.ascent);
  Put16(&b, 76, s.internalLeading);
  Put16(&b, 78, static_cast<uint16_t>(s.externalLeading));
  b[80] = s.italic;
  b[81] = s.underline;
  b[82] = s.strikeOut;
  Put16(&b, 83, s.weight);
  b[85] = s.charSet;
  Put16(&b, 86, s.pixWidth);
  Put16(&b, 88, s.pixHeight);
  b[90] = s.pitchAndFamily;
  Put16(&b, 91, s.avgWidth);
  Put16(&b, 93, s.maxWidth);
  b[95] = s.firstChar;
  b[96] = s.lastChar;
  b[97] = s.defaultChar;
  b[98] = s.breakChar;
  if (s.pitchAndFamily & 1)
    for (int i = 0; i < s.lastChar - s.firstChar + 2; ++i)
      Put16(&b, 117 + 2 * i, i < static_cast<int>(s.widths.size()) ? s.widths[i] : 0);
  const size_t extension = b.size();
  b.resize(extension + 30, 0);
  Put16(&b, extension, 30);  // dfSizeFields
  if (s.etm) {
    Put32(&b, extension + 2, static_cast<uint32_t>(b.size()));
    const size_t at = b.size();
    for (size_t i = 0; i < s.etmFields.size(); ++i)
      Put16(&b, at + 2 * i, static_cast<uint16_t>(s.etmFields[i]));
  }
  if (!s.kerning.empty()) {
    Put32(&b, extension + 14, static_cast<uint32_t>(b.size()));
    // Four bytes a pair: the two characters, then the amount in two's complement, so -1 becomes FF
    // FF.
    for (const auto& k : s.kerning) {
      b.push_back(static_cast<uint8_t>(k[0]));
      b.push_back(static_cast<uint8_t>(k[1]));
      Put16(&b, b.size(), static_cast<uint16_t>(k[2]));
    }
    b.resize(b.size() + 4, 0);  // the closing entry
  }
  if (s.driverInfo) {
    const size_t info = b.size();
    Put32(&b, extension + 22, static_cast<uint32_t>(info));
    b.resize(info + 12, 0);
    Put16(&b, info, 12);
    // An empty selection still gets an offset, to a lone zero byte; only selectionString = false
    // leaves the slot 0.
    if (s.selectionString) Put32(&b, info + 8, static_cast<uint32_t>(PutText(&b, s.selection)));
  }
  Put32(&b, 105, static_cast<uint32_t>(PutText(&b, s.face)));
  // Written last, because every append above changes the size.
  Put32(&b, 2, static_cast<uint32_t>(b.size()));  // dfSize
  return b;
}

// A cartridge of the PFMs, in order, with its title after them.
inline std::vector<uint8_t> BuildPcm(const std::string& title,
                                     const std::vector<std::vector<uint8_t>>& pfms) {
  std::vector<uint8_t> b(16, 0);
  Put16(&b, 0, 0x0CAC);
  Put32(&b, 12, 16);
  // Members are copied unchanged, so the offsets inside each still count from its own start, not
  // from the cartridge's.
  for (const auto& p : pfms) b.insert(b.end(), p.begin(), p.end());
  Put32(&b, 4, static_cast<uint32_t>(b.size()));  // the members end here
  // The title begins where the members end, so this slot and the one at 4 hold the same number:
  // 216 for a single 200-byte PFM.
  Put32(&b, 8, static_cast<uint32_t>(PutText(&b, title)));
  return b;
}

}  // namespace kvtest
