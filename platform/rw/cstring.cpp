// Narrow strings and their stored forms (grammar in cstring.h).
#include "platform/rw/cstring.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "platform/rw/defs.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {
// Implements checked indexing, searching, comparing and case mapping over one std::string, and
// moves it to and from streams and files. Where a search or comparison ignores case, both sides
// are folded with tolower one character at a time, so the stored text stays as it is. Both readers
// collect into a local string and assign the target only at the end, so a failed read leaves it
// empty, not half filled.
bool EqualNoCase(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}
}  // namespace

char RWCString::operator[](size_t i) const {
  if (i >= fStr.size()) RWThrowIndexError(i, fStr.size());
  return fStr[i];
}

char& RWCString::operator[](size_t i) {
  if (i >= fStr.size()) RWThrowIndexError(i, fStr.size());
  return fStr[i];
}

RWCString RWCString::subString(size_t start, size_t n) const {
  if (start >= fStr.size()) return RWCString();
  return RWCString(fStr.substr(start, n));
}

size_t RWCString::index(const char* pattern, size_t start, caseCompare cmp) const {
  if (!pattern) return npos;
  if (cmp == exact) return fStr.find(pattern, start);
  std::string_view p(pattern);
  // std::search needs a valid range, so a start past the end is answered here; find above copes
  // with that case itself.
  if (start > fStr.size()) return npos;
  auto it = std::search(fStr.begin() + static_cast<std::ptrdiff_t>(start), fStr.end(), p.begin(),
                        p.end(), EqualNoCase);
  // An empty pattern matches at start, which may itself be the end: on "abc" from 3 the answer is
  // 3, as find gives, not npos.
  return it == fStr.end() && !p.empty() ? npos : static_cast<size_t>(it - fStr.begin());
}

int RWCString::compareTo(const RWCString& s, caseCompare cmp) const {
  if (cmp == exact) {
    int c = fStr.compare(s.fStr);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  size_t n = std::min(fStr.size(), s.fStr.size());
  for (size_t i = 0; i < n; ++i) {
    int a = std::tolower(static_cast<unsigned char>(fStr[i]));
    int b = std::tolower(static_cast<unsigned char>(s.fStr[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  // Equal up to the shorter length, so the shorter string sorts first: "ab" against "ABC" gives
  // -1.
  return fStr.size() == s.fStr.size() ? 0 : (fStr.size() < s.fStr.size() ? -1 : 1);
}

void RWCString::toLower() {
  // tolower is undefined for negative values other than EOF, hence the step through unsigned char.
  for (char& c : fStr) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

void RWCString::toUpper() {
  for (char& c : fStr) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

unsigned RWCString::hash() const { return static_cast<unsigned>(std::hash<std::string>()(fStr)); }

RWvostream& operator<<(RWvostream& s, const RWCString& str) {
  s.put(static_cast<uint32_t>(str.length()));
  return s.putString(str.data(), str.length());
}

RWvistream& operator>>(RWvistream& s, RWCString& str) {
  uint32_t n = 0;
  s.get(n);
  std::string text;
  s.getString(text);
  // The string form carries its own length, so the two counts must agree or the stream fails.
  if (!s.fail() && text.size() != n) s.setstate(RWvios::failbit);
  str = s.fail() ? RWCString() : RWCString(std::move(text));
  return s;
}

RWFile& operator<<(RWFile& f, const RWCString& str) {
  f.Write(static_cast<uint32_t>(str.length()));
  f.Write(str.data(), str.length());
  return f;
}

RWFile& operator>>(RWFile& f, RWCString& str) {
  std::string text;
  uint32_t n = 0;
  if (f.Read(n)) {
    // Chunked, so that a corrupt length cannot allocate beyond the data.
    char chunk[4096];
    while (n > 0) {
      size_t take = std::min<size_t>(n, sizeof chunk);
      if (!f.Read(chunk, take)) break;
      text.append(chunk, take);
      n -= static_cast<uint32_t>(take);
    }
  }
  str = f.Error() ? RWCString() : RWCString(std::move(text));
  return f;
}
