// Font selection and text showing.
#include <cstdio>
#include <vector>

#include "framework/pdl/postscript/pslib.h"

namespace {
// Writes the PostScript tokens that select a font and show a run of text. WriteDF puts the matrix,
// the negated angle and the name before DF; ShowText puts the codes in a hex string, adds any
// advances and picks the operator to match.
constexpr double kSmallest = 0.01;
double Positive(double v) { return v > 0.0 ? v : kSmallest; }
}  // namespace

uint16_t GPSLib::WriteDF(std::string_view name, double size, double shear, double b, double scaleX,
                         double scaleY, double angle) {
  // Zero, negative and NaN factors become 0.01, and even 0.01 * 0.01 = 0.0001 survives the four
  // decimals that WriteRealSigned keeps.
  size = Positive(size);
  const double a = size * Positive(scaleX);
  const double d = size * Positive(scaleY);
  WriteText("[ ");
  WriteRealSigned(a);
  WriteRealSigned(b);
  WriteRealSigned(a * shear);
  WriteRealSigned(-d);
  WriteText(" 0 0 ] ");
  WriteRealSigned(-angle);
  WriteText(" ");
  WriteText(name);
  return WriteText(" DF ");
}

uint16_t GPSLib::ShowText(const uint16_t* codes, uint32_t count, const int16_t* xAdvances,
                          const int16_t* yAdvances, int32_t codeSize, uint16_t pseudoBold) {
  if (codeSize == 2) {
    WriteHexWords(codes, count);
  } else {
    std::vector<uint8_t> bytes(count);
    for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(codes[i]);
    WriteText("\r\n");
    WriteHexString(bytes.data(), count);
    WriteText(" ");
  }
  char amount[16];
  std::snprintf(amount, sizeof amount, "%u ", static_cast<unsigned>(pseudoBold));
  // A single code goes out with SH even when advances are given. With both arrays the numbers
  // alternate, x before y for each code.
  if ((xAdvances || yAdvances) && count > 1) {
    WriteText("[");
    for (uint32_t i = 0; i < count; ++i) {
      if (xAdvances) WriteShort(xAdvances[i]);
      if (yAdvances) WriteShort(yAdvances[i]);
    }
    WriteText("] ");
    WriteText(amount);
    WriteText(" ");
    return PutLine(xAdvances && yAdvances ? "XYS" : xAdvances ? "XS" : "YS");
  }
  WriteText(" ");
  WriteText(amount);
  WriteText(" ");
  return PutLine("SH");
}
