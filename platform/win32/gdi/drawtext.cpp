// Lines of text measured and drawn with the context's font.
#include "platform/win32/gdi/drawtext.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/gdi/gdiobjects.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screendraw.h"

namespace {

// Takes "\r\n", a lone '\r' or a lone '\n' as one break: "a\r\nb\rc" gives a, b and c. There is at
// least one line, even for empty text, and a break at the end adds an empty one.
std::vector<std::string> Lines(const std::string& text, bool single) {
  if (single) return {text};
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r')
      lines.emplace_back();
    else
      lines.back().push_back(text[i]);
  }
  return lines;
}

// Breaks each line between words so that it fits `width` (a word longer
// than the width stands on a line of its own).
std::vector<std::string> Wrapped(HDC dc, const std::vector<std::string>& lines, LONG width) {
  std::vector<std::string> out;
  auto fits = [dc, width](const std::string& text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), static_cast<int>(text.size()), &size);
    return size.cx <= width;
  };
  for (const std::string& line : lines) {
    std::string current;
    size_t at = 0;
    // Tells the first word from an empty `current`, so that leading spaces are kept.
    bool any = false;
    // With <= an empty line still runs once and comes out as an empty line; the last word sets
    // `at` to size + 1, which ends the loop.
    while (at <= line.size()) {
      size_t end = line.find(' ', at);
      if (end == std::string::npos) end = line.size();
      const std::string word = line.substr(at, end - at);
      const std::string joined = current.empty() && !any ? word : current + " " + word;
      // The first word is never measured, so an overlong one puts no empty line before it. The
      // space at a break is dropped.
      if (any && !fits(joined)) {
        out.push_back(current);
        current = word;
      } else {
        current = joined;
      }
      any = true;
      at = end + 1;
    }
    out.push_back(current);
  }
  return out;
}

// Puts a backslash before quotes and backslashes, so the text's end in the record stays clear: a"b
// becomes "a\"b".
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format) {
  std::shared_ptr<kvwin::DcObject> object = kvwin::FindDc(dc);
  // A count of -1 means text up to its NUL; null text is allowed only with a count of 0.
  if (!object || !rect || (count != 0 && !text) || count < -1) return 0;
  const std::string all = count == -1 ? std::string(text) : std::string(text, text + count);
  std::vector<std::string> lines = Lines(all, (format & DT_SINGLELINE) != 0);
  if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
    lines = Wrapped(dc, lines, rect->right - rect->left);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  LONG width = 0;
  std::vector<LONG> widths;
  for (const std::string& line : lines) {
    SIZE size{};
    GetTextExtentPoint32A(dc, line.data(), static_cast<int>(line.size()), &size);
    widths.push_back(size.cx);
    if (size.cx > width) width = size.cx;
  }
  const LONG lineHeight = metrics.tmHeight;
  const int height = static_cast<int>(lineHeight * static_cast<LONG>(lines.size()));
  // Measures only: left and top stay, right and bottom are set to the widest line and the full
  // height, and nothing is recorded or drawn.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }
  char colour[8];
  const COLORREF c = GetTextColor(dc);
  // Red is the low byte of a COLORREF, so 0x0000FF prints as #FF0000; with the NUL that fills the
  // 8 bytes.
  std::snprintf(colour, sizeof colour, "#%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF,
                (c >> 16) & 0xFF);
  // Records the text as given, before line breaking, in one entry per call.
  kvwin::RecordWindowDraw(dc, "DrawText " + std::to_string(rect->left) + " " +
                                  std::to_string(rect->top) + " " + std::to_string(rect->right) +
                                  " " + std::to_string(rect->bottom) + " " +
                                  std::to_string(format) + " " + colour + " " + Quote(all));
  for (size_t i = 0; i < lines.size(); ++i) {
    const LONG x = (format & DT_RIGHT)    ? rect->right - widths[i]
                   : (format & DT_CENTER) ? rect->left + (rect->right - rect->left - widths[i]) / 2
                                          : rect->left;
    TextOutA(dc, static_cast<int>(x),
             static_cast<int>(rect->top + lineHeight * static_cast<LONG>(i)), lines[i].data(),
             static_cast<int>(lines[i].size()));
  }
  return height;
}
