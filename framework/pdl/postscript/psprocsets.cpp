// The procset table and the line-end conversion of the constant texts.
#include "framework/pdl/postscript/psprocsets.h"

std::string PSWithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (char c : text) {
    // Expects bare LF line ends: a CR already standing before one would be doubled.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const GPSProcSetEntry& PSProcSet(int index) {
  // Built once, on the first call. The table's views point into these strings, so they must be
  // static and come before it.
  static const std::string standard = PSWithCrLf(kPSStandardProcText);
  static const std::string win35 = PSWithCrLf(kPSWin35ProcText);
  static const GPSProcSetEntry table[2] = {
      {"KV_Standard_Proc", "1.0", "0", standard},
      {"MS_Win35_Proc", "3", "1", win35},
  };
  // Any index but 1 gives the standard procset.
  return table[index == 1 ? 1 : 0];
}

std::string_view PSErrorHandlerText() {
  static const std::string text = PSWithCrLf(kPSErrorHandlerSource);
  return text;
}
