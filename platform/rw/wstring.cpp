// Wide strings and their stored forms (grammar in wstring.h).
#include "platform/rw/wstring.h"

#include <algorithm>
#include <functional>

#include "platform/rw/defs.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Implements checked access, search and comparison of UTF-16 strings, and stores them as a u32
// count followed by that many code units. Both readers collect the units in a local string and
// assign the target once at the end, so a failed read leaves it empty, not half filled. No space
// is reserved from the count that was read, so a corrupt count cannot ask for a huge block.
RWWString RWWString::FromAscii(const char* s) {
  RWWString out;
  // The cast through unsigned char prevents sign extension: byte 0xE9 becomes U+00E9, not 0xFFE9.
  // A null s gives an empty string.
  if (s)
    for (; *s; ++s) out.fStr.push_back(static_cast<char16_t>(static_cast<unsigned char>(*s)));
  return out;
}

char16_t RWWString::operator[](size_t i) const {
  if (i >= fStr.size()) RWThrowIndexError(i, fStr.size());
  return fStr[i];
}

char16_t& RWWString::operator[](size_t i) {
  if (i >= fStr.size()) RWThrowIndexError(i, fStr.size());
  return fStr[i];
}

RWWString RWWString::subString(size_t start, size_t n) const {
  // Without this test substr would throw for a start past the end. An n that reaches too far is
  // cut to what is left.
  if (start >= fStr.size()) return RWWString();
  return RWWString(fStr.substr(start, n));
}

size_t RWWString::index(const char16_t* pattern, size_t start) const {
  return pattern ? fStr.find(pattern, start) : npos;
}

int RWWString::compareTo(const RWWString& s) const {
  int c = fStr.compare(s.fStr);
  // compare() promises only the sign of its result, so it is reduced to -1, 0 or 1.
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

unsigned RWWString::hash() const {
  return static_cast<unsigned>(std::hash<std::u16string>()(fStr));
}

RWvostream& operator<<(RWvostream& s, const RWWString& str) {
  s.put(static_cast<uint32_t>(str.length()));
  for (char16_t c : str.str()) s.put(c);
  return s;
}

RWvistream& operator>>(RWvistream& s, RWWString& str) {
  uint32_t n = 0;
  s.get(n);
  std::u16string text;
  // Each unit costs at least one input byte: a corrupt count ends at the end.
  for (uint32_t i = 0; i < n && !s.fail(); ++i) {
    char16_t c = 0;
    s.get(c);
    if (!s.fail()) text.push_back(c);
  }
  str = s.fail() ? RWWString() : RWWString(std::move(text));
  return s;
}

RWFile& operator<<(RWFile& f, const RWWString& str) {
  f.Write(static_cast<uint32_t>(str.length()));
  for (char16_t c : str.str()) f.Write(c);
  return f;
}

RWFile& operator>>(RWFile& f, RWWString& str) {
  std::u16string text;
  uint32_t n = 0;
  if (f.Read(n)) {
    for (uint32_t i = 0; i < n; ++i) {
      char16_t c = 0;
      // A short read only ends the loop; the Error() test below decides whether the text is kept.
      if (!f.Read(c)) break;
      text.push_back(c);
    }
  }
  str = f.Error() ? RWWString() : RWWString(std::move(text));
  return f;
}
