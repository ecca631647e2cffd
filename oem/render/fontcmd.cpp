/*
 * Expands the height and width placeholders in a font-selection command and writes the result to
 * the spooler. SendFontCmd wraps the font's callback in a function that ExpandFontCommand calls
 * for each placeholder, so the expansion itself needs no device. The text is complete before
 * anything is written, so a failed expansion sends no partial command.
 */
#include "oem/render/fontcmd.h"

#include <strings.h>

#include <cctype>
#include <cstdio>

#include "oem/render/pclwriters.h"

namespace {

std::string TwoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Asks the font for one standard variable; no font, no callback or a refusal all give none.
std::optional<LONG> FontVariable(PUNIFONTOBJ font, DWORD id) {
  if (!font || !font->pfnGetInfo) return std::nullopt;
  GETINFO_STDVAR query{};
  query.dwSize = sizeof query;
  query.dwNumOfVariable = 1;
  query.StdVar[0].dwStdVarID = id;
  DWORD needed = 0;
  if (!font->pfnGetInfo(font, UFO_GETINFO_STDVARIABLE, &query, sizeof query, &needed))
    return std::nullopt;
  return query.StdVar[0].lStdVariable;
}

}  // namespace

std::optional<std::string> ExpandFontCommand(
    std::string_view command, const std::function<std::optional<LONG>(DWORD)>& variable) {
  std::string out;
  for (size_t i = 0; i < command.size(); ++i) {
    // "#HEIGHT" must be tested before "#H", or it would become a width followed by "EIGHT".
    if (command[i] != '#') {
      out += command[i];
    } else if (command.size() - i >= 7 && strncasecmp(command.data() + i, "#HEIGHT", 7) == 0) {
      auto height = variable(FNT_INFO_FONTHEIGHT);
      if (!height) return std::nullopt;
      // A height of 200 gives 12.00.
      out += TwoDecimals(*height * 0.06);
      // With the loop's own step this passes all seven characters.
      i += 6;
    } else if (i + 1 < command.size() && (command[i + 1] == 'V' || command[i + 1] == 'v')) {
      auto height = variable(FNT_INFO_FONTHEIGHT);
      if (!height) return std::nullopt;
      out += TwoDecimals(*height * 0.06);
      ++i;
    } else if (i + 1 < command.size() && (command[i + 1] == 'H' || command[i + 1] == 'h')) {
      auto width = variable(FNT_INFO_FONTWIDTH);
      if (!width) return std::nullopt;
      // The division is done in integers, so the decimals are 00: width 7 gives 8571.00.
      out += TwoDecimals(EngMulDiv(600, 100, *width));
      ++i;
    } else {
      return std::nullopt;
    }
    // The command is built in a buffer of fixed size: what does not fit is refused.
    if (out.size() > kFontCommandCapacity) return std::nullopt;
  }
  return out;
}

bool SendFontCmd(PDEVOBJ device, PUNIFONTOBJ font, const FINVOCATION* invocation) {
  if (!invocation || invocation->dwCount == 0 || !invocation->pubCommand) return true;
  std::string_view command(reinterpret_cast<const char*>(invocation->pubCommand),
                           invocation->dwCount);
  auto expanded = ExpandFontCommand(command, [&](DWORD id) { return FontVariable(font, id); });
  if (!expanded) return false;
  if (expanded->empty()) return true;
  // A short write counts as failure too.
  return WriteSpool(device, expanded->data(), DWORD(expanded->size())) == expanded->size();
}
