// DSC 3.0 checking, from the conventions' own rules.
#include "testing/postscript/dscparser.h"

#include <cstdlib>
#include <utility>

namespace {

// Length is counted without the line end, so a line of exactly 255 bytes still passes. Binary
// documents are exempt.
constexpr size_t kMaxLine = 255;

// Begin comments and the End comments that close them.
const std::pair<std::string_view, std::string_view> kPairs[] = {
    {"%%BeginProlog", "%%EndProlog"},       {"%%BeginSetup", "%%EndSetup"},
    {"%%BeginPageSetup", "%%EndPageSetup"}, {"%%BeginResource:", "%%EndResource"},
    {"%%BeginFont:", "%%EndFont"},          {"%%BeginProcSet:", "%%EndProcSet"},
    {"%%BeginDocument:", "%%EndDocument"},  {"%%BeginData:", "%%EndData"},
    {"%%BeginBinary:", "%%EndBinary"},      {"%%BeginFeature:", "%%EndFeature"},
    {"%%BeginDefaults", "%%EndDefaults"},   {"%%BeginObject:", "%%EndObject"},
    {"%%BeginPageSetup:", "%%EndPageSetup"}};

// The substr clips to what is there, so a line shorter than the prefix compares unequal instead of
// throwing.
bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string Trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// "%%Key: value" -> key "%%Key:", value.
bool SplitComment(std::string_view line, std::string& key, std::string& value) {
  // A "%%+" line has no key of its own, so it is refused here and the caller has to deal with it.
  if (!StartsWith(line, "%%") || StartsWith(line, "%%+")) return false;
  size_t colon = line.find(':');
  // With a colon the key keeps it, without one the whole trimmed line is the key. So "%%Page: 1 1"
  // gives "%%Page:" and "1 1", and "%%EOF" stays "%%EOF"; the comparisons in ParseDsc rely on this
  // difference.
  if (colon == std::string_view::npos) {
    key = Trim(line);
    value.clear();
  } else {
    key = std::string(line.substr(0, colon + 1));
    value = Trim(line.substr(colon + 1));
  }
  return true;
}

// The result points into `text`, which must outlive it. CR, LF and CR LF each end one line, so
// "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end still counts, while a line end at the very end adds no empty
  // line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// strtol moves `p` past one number at a time, and only spaces may be left over. With a count of 4,
// "0 0 612 792" passes, but "0 0 612.5 792" fails because the fourth read starts at ".5".
bool IsIntegerList(const std::string& value, int count) {
  const char* p = value.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    std::strtol(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  while (*p == ' ') ++p;
  return *p == '\0';
}

}  // namespace

std::string DscDocument::Report() const {
  std::string out;
  for (const std::string& e : errors) out += e + "\n";
  return out;
}

DscDocument ParseDsc(std::string_view text) {
  DscDocument doc;
  auto fail = [&doc](size_t line, const std::string& what) {
    doc.errors.push_back("line " + std::to_string(line + 1) + ": " + what);
  };
  if (!text.empty() && text.front() == '\x04') text.remove_prefix(1);
  if (StartsWith(text, "\x01M")) text.remove_prefix(2);
  // Line ends and 0x04 are stripped in any mix, so a 0x04 after the last line end does not count
  // as text after %%EOF.
  while (!text.empty() && (text.back() == '\x04' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);

  std::vector<std::string_view> lines = SplitLines(text);
  // Only the prefix is compared, so more may follow the version on that line. Without it no other
  // rule is checked and this is the single error.
  if (lines.empty() || !StartsWith(lines[0], "%!PS-Adobe-3.0")) {
    doc.errors.push_back("the document does not start with %!PS-Adobe-3.0");
    return doc;
  }
  // Header: up to %%EndComments, or the first line that is not a comment.
  size_t i = 1;
  bool endComments = false;
  std::string lastKey;
  for (; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line == "%%EndComments") {
      endComments = true;
      ++i;
      break;
    }
    // When the header ends this way, `i` stays on the line that ended it, so the body loop below
    // still sees a %%Begin comment here.
    if (!StartsWith(line, "%") || StartsWith(line, "%%Begin")) break;
    std::string key, value;
    // The text of a continuation is not added to the value; it only needs some keyed comment
    // before it.
    if (StartsWith(line, "%%+")) {
      if (lastKey.empty()) fail(i, "continuation without a comment");
      continue;
    }
    if (!SplitComment(line, key, value)) continue;
    if (doc.header.count(key) != 0 && key != "%%Copyright:")
      fail(i, "header comment given twice: " + key);
    doc.header[key] = value;
    lastKey = key;
  }
  if (!endComments) doc.errors.push_back("no %%EndComments");
  doc.binary = doc.header["%%DocumentData:"] == "Binary";

  // A stack of the End comments still due, innermost last, each with the line of its Begin for the
  // error message.
  std::vector<std::pair<std::string_view, size_t>> open;  // expected End, line
  bool inTrailer = false;
  size_t eofLine = std::string_view::npos;
  int lastOrdinal = 0;
  // Starts again at the first line so that the length rule covers the header too; the structure
  // rules apply only from `i` on.
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string_view line = lines[n];
    if (line.size() > kMaxLine && !doc.binary)
      fail(n, "line of " + std::to_string(line.size()) + " bytes");
    if (n < i || !StartsWith(line, "%%")) continue;
    if (eofLine != std::string_view::npos) fail(n, "comment after %%EOF");
    bool matched = false;
    for (const auto& [begin, end] : kPairs) {
      if (StartsWith(line, begin) &&
          (line.size() == begin.size() || begin.back() == ':' || line[begin.size()] == ':')) {
        open.emplace_back(end, n);
        matched = true;
        break;
      }
      if (line == end || StartsWith(line, std::string(end) + ":")) {
        // Only the innermost pair may close, and a wrong End leaves the stack alone. If
        // %%EndProlog comes while %%EndResource is due, it is reported, %%EndResource then closes
        // normally, and the prolog is reported as never closed after the loop.
        if (open.empty() || open.back().first != end)
          fail(n, std::string(end) + " without its Begin");
        else
          open.pop_back();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    std::string key, value;
    if (!SplitComment(line, key, value)) continue;
    if (key == "%%Page:") {
      if (inTrailer) fail(n, "%%Page: in the trailer");
      if (!open.empty()) fail(n, "%%Page: inside " + std::string(open.back().first) + " pair");
      // The ordinal follows the last space, so a label may hold spaces itself: "iv 4" gives label
      // "iv" and ordinal 4. A value without a space counts as ordinal 0.
      size_t space = value.rfind(' ');
      int ordinal = space == std::string::npos ? 0 : std::atoi(value.c_str() + space + 1);
      if (ordinal != lastOrdinal + 1)
        fail(n,
             "page ordinal " + std::to_string(ordinal) + " after " + std::to_string(lastOrdinal));
      // Continuing from the ordinal found keeps one gap to one error: 1, 3, 4 reports only the 3.
      lastOrdinal = ordinal;
      doc.pageLabels.push_back(space == std::string::npos ? value : value.substr(0, space));
      ++doc.pages;
    } else if (key == "%%Trailer") {
      if (inTrailer) fail(n, "second %%Trailer");
      inTrailer = true;
    } else if (key == "%%EOF") {
      eofLine = n;
    } else if (inTrailer) {
      doc.trailer[key] = value;
    }
  }
  for (const auto& [end, line] : open)
    fail(line, "Begin comment never closed by " + std::string(end));
  if (eofLine == std::string_view::npos) {
    doc.errors.push_back("no %%EOF");
  } else {
    for (size_t n = eofLine + 1; n < lines.size(); ++n)
      if (!Trim(lines[n]).empty()) fail(n, "text after %%EOF");
  }
  // Every (atend) of the header is answered in the trailer, and nothing else
  // is given twice.
  for (const auto& [key, value] : doc.header) {
    if (value != "(atend)") continue;
    auto answer = doc.trailer.find(key);
    // An answer that is itself "(atend)" counts as no answer.
    if (answer == doc.trailer.end() || answer->second == "(atend)")
      doc.errors.push_back("(atend) of " + key + " not answered in the trailer");
  }
  auto pages = doc.header["%%Pages:"] == "(atend)" ? doc.trailer.find("%%Pages:")
                                                   : doc.header.find("%%Pages:");
  if (pages == doc.header.end() || pages == doc.trailer.end()) {
    doc.errors.push_back("no %%Pages:");
  } else if (std::atoi(pages->second.c_str()) != doc.pages || !IsIntegerList(pages->second, 1)) {
    doc.errors.push_back("%%Pages: " + pages->second + " for " + std::to_string(doc.pages) +
                         " pages");
  }
  // A deferred box is skipped because the (atend) check above has already dealt with it.
  for (const auto* comments : {&doc.header, &doc.trailer}) {
    auto box = comments->find("%%BoundingBox:");
    if (box != comments->end() && box->second != "(atend)" && !IsIntegerList(box->second, 4))
      doc.errors.push_back("%%BoundingBox: is not four integers: " + box->second);
  }
  return doc;
}
