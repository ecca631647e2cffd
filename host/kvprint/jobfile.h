// The print host's job files: one drawing call a line, played on a printer
// context. The format (documented in the README):
//
//   # comment                  blank lines and comments are skipped
//   page                       starts a page; "end" ends it
//   pen <colour> <width>       colour #RRGGBB or "none"; width in 1/100 inch
//   brush <colour>             #RRGGBB or "none"
//   rectangle <l> <t> <r> <b>
//   ellipse <l> <t> <r> <b>
//   polygon <x> <y> <x> <y> ...      at least 3 points, closed and filled
//   polyline <x> <y> <x> <y> ...     at least 2 points, stroked
//   bezier <x> <y> then 3 points a segment, stroked
//   image <file.ppm> <l> <t> <r> <b> a binary (P6) PPM, stretched
//
// Coordinates are 1/100 inch from the top-left corner of the printable
// area; numbers are whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvprint {

enum class Op {
  kPage,
  kEnd,
  kPen,
  kBrush,
  kRectangle,
  kEllipse,
  kPolygon,
  kPolyline,
  kBezier,
  kImage
};

struct Call {
  Op op = Op::kPage;
  int line = 0;
  bool none = false;             // pen or brush "none"
  uint32_t colour = 0;           // 0x00RRGGBB
  std::vector<int32_t> numbers;  // width, or coordinates in 1/100 inch
  std::string file;              // image
};

struct JobFile {
  std::vector<Call> calls;
  std::string error;  // "<name>:<line>: <reason>" when the file is bad
  bool ok() const { return error.empty(); }
};

// Parses a job file's text; `name` labels the errors.
JobFile ParseJobFile(const std::string& text, const std::string& name);
// Reads and parses a file.
JobFile ReadJobFile(const std::string& path);

// A binary PPM (P6, maxval 255) as rows of red, green, blue bytes.
struct PpmImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;
};
// Empty error on success.
std::string ReadPpm(const std::string& path, PpmImage* image);
std::string ParsePpm(const std::string& bytes, PpmImage* image);

}  // namespace kvprint
