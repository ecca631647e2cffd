// Job files and PPM images of the print host.
#include "host/kvprint/jobfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/utf8.h"
#include "support/wholefile.h"

namespace kvprint {

namespace {

// Coordinates beyond this many 1/100 inch (about 3 m) are refused.
constexpr int32_t kMaxCoordinate = 12000;
// Bounds both the points of a point list and the rectangles of a clip region.
constexpr int32_t kMaxPoints = 10000;
// At this limit on both sides the pixel data is 16384 * 16384 * 3 = 805,306,368 bytes, which still
// fits a 32-bit size.
constexpr int32_t kMaxImageSide = 16384;

// One row for each keyword. A count of 0 or more is checked exactly against the numbers gathered
// in Call; any negative value skips that check, and -1 also turns on the point-pair rules.
struct Syntax {
  const char* word;
  Op op;
  int fixed;  // numbers required; -1 for a point list
};
// The counts leave out colours, file names and text: "text" has 2 for x and y, "image" 4 after its
// file. The 4 of "font" are the numbers ParseFont stores. The -4 of "clip" and -2 of "dash" only
// mark a variable count, which ParseJobFile checks by operation.
constexpr Syntax kSyntax[] = {
    {"page", Op::kPage, 0},
    {"end", Op::kEnd, 0},
    {"pen", Op::kPen, 1},
    {"brush", Op::kBrush, 0},
    {"rectangle", Op::kRectangle, 4},
    {"ellipse", Op::kEllipse, 4},
    {"polygon", Op::kPolygon, -1},
    {"polyline", Op::kPolyline, -1},
    {"bezier", Op::kBezier, -1},
    {"image", Op::kImage, 4},
    {"image8", Op::kImage8, 4},
    {"clip", Op::kClip, -4},
    {"hatch", Op::kHatch, 1},
    {"pattern", Op::kPattern, 0},
    {"dash", Op::kDash, -2},
    {"font", Op::kFont, 4},
    {"text", Op::kText, 2},
};

// Calls that set the drawing state, allowed between pages too.
bool SetsState(Op op) {
  return op == Op::kPen || op == Op::kBrush || op == Op::kClip || op == Op::kHatch ||
         op == Op::kPattern || op == Op::kDash || op == Op::kFont;
}

// "#FF8000" gives 0xFF8000, red in the high byte. The end check refuses a word such as "#12G456",
// where the conversion stops early at the G.
bool ParseColour(const std::string& word, Call* call) {
  if (word == "none") {
    call->none = true;
    return true;
  }
  if (word.size() != 7 || word[0] != '#') return false;
  uint32_t value = 0;
  auto [end, ec] = std::from_chars(word.data() + 1, word.data() + 7, value, 16);
  if (ec != std::errc() || end != word.data() + 7) return false;
  call->colour = value;
  return true;
}

// The whole word must be consumed, so "1.5" and "+5" are refused. The value may already be written
// when the answer is false.
bool ParseNumber(const std::string& word, int32_t* value) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return ec == std::errc() && end == word.data() + word.size() && *value >= -kMaxCoordinate &&
         *value <= kMaxCoordinate;
}

std::string Fault(const std::string& name, int line, const std::string& reason) {
  return name + ":" + std::to_string(line) + ": " + reason;
}

// The rest of the line after `skip` words and the one blank that follows
// the last of them.
std::string RestAfterWords(const std::string& line, size_t skip) {
  // After each round the index stands on the blank behind a word, so only that one blank is
  // dropped at the end. With 4 words skipped, "text #FFFFFF 120 380  Ink" gives " Ink", its second
  // blank kept. A line that ends with or before the last skipped word gives an empty string.
  size_t at = 0;
  for (size_t i = 0; i < skip; ++i) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return {};
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return {};
  }
  std::string rest = line.substr(at + 1);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
  return rest;
}

// A font line: <size> <style> <escapement> <face ...>.
std::string ParseFont(const std::vector<std::string>& w, const std::string& line, Call* call) {
  int32_t size = 0, escapement = 0;
  if (w.size() < 5) return "expected a size, a style, an escapement and a face";
  auto number = [](const std::string& s, int32_t* v) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
    return ec == std::errc() && end == s.data() + s.size();
  };
  if (!number(w[1], &size) || size < 1 || size > 500) return "a font size is 1 to 500 points";
  int32_t bold = 0, italic = 0;
  if (w[2] == "bold")
    bold = 1;
  else if (w[2] == "italic")
    italic = 1;
  else if (w[2] == "bolditalic")
    bold = italic = 1;
  else if (w[2] != "regular")
    return "a font style is regular, bold, italic or bolditalic";
  if (!number(w[3], &escapement) || escapement < -3600 || escapement > 3600)
    return "an escapement is -3600 to 3600 tenths of a degree";
  // This order of size, escapement, bold and italic is what a reader of the call's numbers gets;
  // the four entries also satisfy the count in kSyntax.
  call->numbers = {size, escapement, bold, italic};
  // Taken from the raw line, not from the split words, so that blanks inside a face name survive.
  std::string face = RestAfterWords(line, 4);
  face.erase(0, face.find_first_not_of(" \t"));
  while (!face.empty() && (face.back() == ' ' || face.back() == '\t')) face.pop_back();
  if (face.empty() || face.size() > 63) return "a face name is 1 to 63 characters";
  if (std::u16string wide; !Utf8ToUtf16(face, &wide)) return "a face name is UTF-8";
  call->text = face;
  return {};
}

}  // namespace

// The output is filled even when the answer is false.
bool Utf8ToUtf16(const std::string& in, std::u16string* out) {
  // The codec puts U+FFFD for every malformed, overlong, surrogate or
  // out-of-range sequence, so only well-formed text comes back unchanged.
  *out = kvutf8::Utf8ToUtf16(in);
  return kvutf8::Utf16ToUtf8(*out) == in;
}

// Reads one call a line and stops at the first fault, so the result can hold the calls before it
// together with an error; check the error before using the calls. Text without any calls gives an
// empty job and no error.
JobFile ParseJobFile(const std::string& text, const std::string& name) {
  JobFile job;
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  bool inPage = false;
  bool hasFont = false;
  while (std::getline(lines, raw)) {
    ++number;
    if (size_t hash = raw.find('#'); hash != std::string::npos) {
      // A colour's '#' follows a space and a keyword; a comment starts a line
      // or follows blanks only.
      size_t first = raw.find_first_not_of(" \t\r");
      if (first == hash) raw.clear();
    }
    std::istringstream words(raw);
    std::vector<std::string> w;
    // Extraction treats a carriage return as white space, so lines ending in CR LF split the same
    // way.
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    const Syntax* syntax = nullptr;
    for (const Syntax& s : kSyntax)
      if (w[0] == s.word) syntax = &s;
    if (!syntax) {
      job.error = Fault(name, number, "unknown call \"" + w[0] + "\"");
      return job;
    }
    Call call;
    call.op = syntax->op;
    call.line = number;
    // Index of the first word the number loop below reads; each branch moves it past the words it
    // has consumed itself.
    size_t next = 1;
    const bool coloured = syntax->op == Op::kPen || syntax->op == Op::kBrush ||
                          syntax->op == Op::kHatch || syntax->op == Op::kPattern ||
                          syntax->op == Op::kDash || syntax->op == Op::kText;
    if (coloured) {
      const bool noneAllowed = syntax->op == Op::kPen || syntax->op == Op::kBrush;
      if (w.size() < 2 || !ParseColour(w[1], &call) || (call.none && !noneAllowed)) {
        job.error =
            Fault(name, number,
                  noneAllowed ? "expected a colour #RRGGBB or none" : "expected a colour #RRGGBB");
        return job;
      }
      next = 2;
      if (syntax->op == Op::kText) {
        call.text = RestAfterWords(raw, 4);
        std::u16string wide;
        // The word count catches a line with only blanks after y, for which the text would be
        // those blanks and not empty.
        if (w.size() < 5 || call.text.empty()) {
          job.error = Fault(name, number, "expected a colour, x, y and the text");
          return job;
        }
        // The length limit counts UTF-16 units, so a character outside the basic plane counts as
        // two.
        if (!Utf8ToUtf16(call.text, &wide) || wide.size() > 65535) {
          job.error = Fault(name, number, "a text is UTF-8 of at most 65,535 characters");
          return job;
        }
        // Cuts the words of the text away, leaving keyword, colour, x and y; otherwise the number
        // loop would try to parse the text.
        w.resize(4);
      }
      if (syntax->op == Op::kPattern) {
        // A scratch call, so that parsing the second colour does not overwrite the first.
        Call second;
        if (w.size() < 3 || !ParseColour(w[2], &second) || second.none) {
          job.error = Fault(name, number, "expected a second colour #RRGGBB");
          return job;
        }
        call.colour2 = second.colour;
        next = 3;
      }
    } else if (syntax->op == Op::kFont) {
      if (std::string e = ParseFont(w, raw, &call); !e.empty()) {
        job.error = Fault(name, number, e);
        return job;
      }
      // ParseFont has stored the numbers already, so the number loop has nothing left to read.
      next = w.size();
    } else if (syntax->op == Op::kClip && w.size() == 2 && w[1] == "none") {
      call.none = true;
      next = 2;
    } else if (syntax->op == Op::kImage || syntax->op == Op::kImage8) {
      if (w.size() < 2) {
        job.error = Fault(name, number, "expected an image file");
        return job;
      }
      // The name is a single word and so cannot contain blanks. The file is not opened here.
      call.file = w[1];
      next = 2;
    }
    for (size_t i = next; i < w.size(); ++i) {
      int32_t v = 0;
      if (!ParseNumber(w[i], &v)) {
        job.error = Fault(
            name, number,
            "\"" + w[i] + "\" is not a whole number within ±" + std::to_string(kMaxCoordinate));
        return job;
      }
      call.numbers.push_back(v);
    }
    const size_t n = call.numbers.size();
    // The first rule that matches wins, and the order matters: the count checks come before the
    // rules that read the numbers, so the dash minimum never sees an empty list and a hatch has
    // its first number. For a bezier, 14 numbers are 7 points, a start and two segments of 3,
    // while 10 numbers are 5 points and are refused.
    std::string wrong;
    if (syntax->fixed >= 0 && n != static_cast<size_t>(syntax->fixed) &&
        !(syntax->op == Op::kPen && call.none && n == 0))
      wrong = "expected " + std::to_string(syntax->fixed) + " numbers, found " + std::to_string(n);
    else if (syntax->op == Op::kClip && !call.none && (n == 0 || n % 4 != 0))
      wrong = "expected rectangles of 4 numbers or none";
    else if (syntax->op == Op::kClip && n > 4 * kMaxPoints)
      wrong = "a clip region takes at most " + std::to_string(kMaxPoints) + " rectangles";
    else if (syntax->op == Op::kDash && (n < 2 || n > 17))
      wrong = "expected a width and 1 to 16 dash lengths";
    else if (syntax->op == Op::kDash &&
             *std::min_element(call.numbers.begin(), call.numbers.end()) < 0)
      wrong = "a dash pen takes no negative numbers";
    else if (syntax->op == Op::kHatch && (call.numbers[0] < 0 || call.numbers[0] > 5))
      wrong = "a hatch style is 0 to 5";
    else if (syntax->fixed == -1 && n % 2 != 0)
      wrong = "expected pairs of coordinates";
    else if (syntax->fixed == -1 && n > 2 * kMaxPoints)
      wrong = "a point list takes at most " + std::to_string(kMaxPoints) + " points";
    else if (syntax->op == Op::kPolygon && n < 6)
      wrong = "a polygon needs at least 3 points";
    else if (syntax->op == Op::kPolyline && n < 4)
      wrong = "a polyline needs at least 2 points";
    else if (syntax->op == Op::kBezier && (n < 8 || (n / 2 - 1) % 3 != 0))
      wrong = "a bezier needs a start point and 3 points a segment";
    else if (syntax->op == Op::kPen && n == 1 && call.numbers[0] < 0)
      wrong = "a pen width cannot be negative";
    else if (syntax->op == Op::kPage && inPage)
      wrong = "page inside a page (missing end)";
    else if (syntax->op == Op::kEnd && !inPage)
      wrong = "end without a page";
    else if (!inPage && syntax->op != Op::kPage && !SetsState(syntax->op))
      wrong = "drawing outside a page";
    if (!wrong.empty()) {
      job.error = Fault(name, number, wrong);
      return job;
    }
    // The font flag is not cleared at the end of a page, so one font line, inside or before a
    // page, serves all later texts.
    if (syntax->op == Op::kText && !hasFont) wrong = "text before any font line";
    if (!wrong.empty()) {
      job.error = Fault(name, number, wrong);
      return job;
    }
    if (syntax->op == Op::kFont) hasFont = true;
    if (syntax->op == Op::kPage) inPage = true;
    if (syntax->op == Op::kEnd) inPage = false;
    // Only a call that passed every check is stored, after the page state has been updated.
    job.calls.push_back(std::move(call));
  }
  // The fault carries the number of the last line read, not that of the open page call.
  if (inPage) job.error = Fault(name, number, "the last page has no end");
  return job;
}

JobFile ReadJobFile(const std::string& path) {
  std::string text;
  if (!kvsupport::ReadWholeFile(path, &text)) {
    JobFile job;
    job.error = path + ": cannot open the job file";
    return job;
  }
  // The path serves as the name, so faults read as path, line and reason.
  return ParseJobFile(text, path);
}

// An empty string means success. The image is written only after every check has passed, so a
// failure leaves it as it was.
std::string ParsePpm(const std::string& bytes, PpmImage* image) {
  size_t at = 0;
  // Skips white space and comments, then takes the bytes up to the next white space, on which the
  // index stays. The answer is false at the end of the data. A '#' inside a token does not start a
  // comment.
  auto token = [&](std::string* out) {
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
        ++at;
      } else {
        break;
      }
    }
    size_t start = at;
    while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    *out = bytes.substr(start, at - start);
    return !out->empty();
  };
  std::string magic, w, h, maxval;
  if (!token(&magic) || magic != "P6") return "not a binary PPM (P6)";
  int32_t width = 0, height = 0, max = 0;
  auto whole = [](const std::string& s, int32_t* v) {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *v);
    return ec == std::errc() && end == s.data() + s.size();
  };
  if (!token(&w) || !token(&h) || !token(&maxval) || !whole(w, &width) || !whole(h, &height) ||
      !whole(maxval, &max))
    return "bad PPM header";
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
    return "PPM size out of range";
  if (max != 255) return "only 8-bit PPM (maxval 255) is read";
  ++at;  // the single white-space byte after maxval
  // Widened before multiplying, so the product is not computed in 32-bit signed numbers.
  const size_t size = size_t(width) * size_t(height) * 3;
  // The index can be one past the end when the data stops right after maxval; testing that first
  // keeps the unsigned subtraction from wrapping. A 2 by 2 image needs 12 bytes, and bytes beyond
  // them are ignored.
  if (at > bytes.size() || bytes.size() - at < size) return "PPM pixel data truncated";
  image->width = width;
  image->height = height;
  image->rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
  return "";
}

std::string ReadPpm(const std::string& path, PpmImage* image) {
  std::string bytes;
  if (!kvsupport::ReadWholeFile(path, &bytes)) return path + ": cannot open the image";
  std::string error = ParsePpm(bytes, image);
  return error.empty() ? error : path + ": " + error;
}

}  // namespace kvprint
