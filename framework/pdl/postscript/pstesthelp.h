// Helpers of the PostScript library tests: run writes into a captured library.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/pdl/postscript/pslib.h"
#include "testing/postscript/pscapturesink.h"

// Writes through `body`, flushes, and answers every byte that reached the sink.
inline std::string PSCapture(const std::function<void(GPSLib&)>& body) {
  PSCaptureSink sink;
  GPSLib lib(&sink);
  body(lib);
  lib.Flush();
  return sink.fBytes;
}

// The lines of a text, without their CR LF.
inline std::vector<std::string> PSLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}
