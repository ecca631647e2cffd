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
//   image8 <file.ppm> <l> <t> <r> <b>  the same as an image of 8 bits a pixel
//                              with a palette (at most 256 colours, else
//                              reduced to 3-3-2 bits of red, green, blue)
//   clip <l> <t> <r> <b> ...   later calls are clipped to these rectangles;
//                              "clip none" clips to the page again
//   hatch <colour> <style>     a hatched brush over white: style 0 horizontal,
//                              1 vertical, 2 and 3 diagonal, 4 cross,
//                              5 diagonal cross
//   pattern <colour> <colour>  an 8 x 8 brick pattern brush of two colours
//   dash <colour> <width> <n> ...  a dashed pen; the dash and gap lengths in
//                              style units for widths under 2 pixels, in
//                              1/100 inch otherwise
//   font <size> <style> <escapement> <face>
//                              the font of later texts: size in points (1 to
//                              500), style regular, bold, italic or
//                              bolditalic, escapement in tenths of a degree
//                              counter-clockwise, the face name the rest of
//                              the line (an installed family, e.g. DejaVu Sans)
//   text <colour> <x> <y> <text>   the text (UTF-8, the rest of the line after
//                              one blank) in the font, its baseline starting
//                              at (x, y)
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
  kImage,
  kImage8,
  kClip,
  kHatch,
  kPattern,
  kDash,
  kFont,
  kText
};

struct Call {
  Op op = Op::kPage;
  int line = 0;
  bool none = false;             // pen or brush "none"
  uint32_t colour = 0;           // 0x00RRGGBB
  uint32_t colour2 = 0;          // the second colour of a pattern
  std::vector<int32_t> numbers;  // width, or coordinates in 1/100 inch
  std::string file;              // image
  // font: size in points, escapement in tenths of a degree, bold, italic
  // (numbers), face name (text); text: x, y (numbers), UTF-8 text.
  std::string text;
};

struct JobFile {
  std::vector<Call> calls;
  std::string error;  // "<name>:<line>: <reason>" when the file is bad
  bool ok() const { return error.empty(); }
};

// UTF-8 to 16-bit text; false for a malformed sequence, an overlong form,
// a surrogate or a value past U+10FFFF.
bool Utf8ToUtf16(const std::string& in, std::u16string* out);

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
