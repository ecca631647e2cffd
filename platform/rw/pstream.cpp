// The portable (text) virtual stream kind (grammar in pstream.h).
#include "platform/rw/pstream.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {
// Writes values as text and reads them back: numbers as decimal tokens that end in a newline,
// characters as themselves or as escapes, strings as a length followed by quoted characters. On
// the writing side numbers go through PutNumber and characters through PutChar to PutText, which
// breaks long lines. On the reading side GetToken and GetChar skip raw newlines, so those breaks
// carry no data. The text does not name its types, so values must be read in the order and with
// the types they were written. Failures collect in the stream state, and later calls then read or
// write nothing.
constexpr size_t kMaxToken = 48;  // longer than any number the writer emits

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

RWpistream::RWpistream(std::istream& in) : fIn(in) {}
RWpistream::RWpistream(const void* data, size_t size) : fIn(data, size) {}
RWpistream::~RWpistream() = default;

// Answers the next decoded character, or -1 with the fail state set. Raw newlines are skipped
// since a newline that is data arrives as an escape.
int RWpistream::GetChar() {
  if (fail()) return -1;
  int c = fIn.GetByte();
  while (c == '\n') c = fIn.GetByte();
  if (c < 0) {
    setstate(eofbit | failbit);
    return -1;
  }
  if (c != '\\') return c;
  int e = fIn.GetByte();
  switch (e) {
    case 'b':
      return '\b';
    case 't':
      return '\t';
    case 'n':
      return '\n';
    case 'f':
      return '\f';
    case 'r':
      return '\r';
    case '"':
      return '"';
    case '\\':
      return '\\';
    // Braces travel as \[ and \], the counterpart of PutChar, so the written text contains no raw
    // brace.
    case '[':
      return '{';
    case ']':
      return '}';
    case 'x': {
      int hi = HexValue(fIn.GetByte());
      // The second digit is read only after a valid first: \x41 gives 4 * 16 + 1 = 65.
      int lo = hi < 0 ? -1 : HexValue(fIn.GetByte());
      if (lo >= 0) return hi * 16 + lo;
      break;
    }
    default:
      break;
  }
  setstate(e < 0 ? (eofbit | failbit) : failbit);
  return -1;
}

bool RWpistream::GetToken(std::string& token) {
  token.clear();
  if (fail()) return false;
  int c = fIn.GetByte();
  while (c == '\n') c = fIn.GetByte();
  // Consumes the newline that ends the token, so the next read starts on fresh data.
  while (c >= 0 && c != '\n') {
    // Stops data that is no number from being gathered without limit; a 49th character fails.
    if (token.size() >= kMaxToken) {
      setstate(failbit);
      return false;
    }
    token.push_back(static_cast<char>(c));
    c = fIn.GetByte();
  }
  // A last token that ends with the data instead of a newline is still accepted.
  if (c < 0) setstate(eofbit);
  if (token.empty()) {
    setstate(failbit);
    return false;
  }
  return true;
}

bool RWpistream::GetSigned(int64_t& v, int64_t lo, int64_t hi) {
  v = 0;
  std::string t;
  if (!GetToken(t)) return false;
  size_t i = t[0] == '-' ? 1 : 0;
  // A lone minus sign has no digits and fails.
  if (i == t.size()) {
    setstate(failbit);
    return false;
  }
  // Accumulate as a negative number so that the minimum fits.
  int64_t acc = 0;
  const int64_t min = std::numeric_limits<int64_t>::min();
  for (; i < t.size(); ++i) {
    int d = t[i] - '0';
    // The division tests for overflow before it can happen. With acc at -922337203685477580 a
    // further 8 is accepted and gives exactly the minimum, while a 9 is refused.
    if (d < 0 || d > 9 || acc < (min + d) / 10) {
      setstate(failbit);
      return false;
    }
    acc = acc * 10 - d;
  }
  if (t[0] != '-') {
    // The minimum has no positive counterpart, so negating it would overflow.
    if (acc == min) {
      setstate(failbit);
      return false;
    }
    acc = -acc;
  }
  // Applies the target type's range: 40000 read as int16_t fails and leaves v at 0.
  if (acc < lo || acc > hi) {
    setstate(failbit);
    return false;
  }
  v = acc;
  return true;
}

bool RWpistream::GetUnsignedNumber(uint64_t& v, uint64_t hi) {
  v = 0;
  std::string t;
  if (!GetToken(t)) return false;
  uint64_t acc = 0;
  for (char ch : t) {
    int d = ch - '0';
    // A minus sign fails here too, as it is no digit. The d < 0 test must come first, because d
    // then enters unsigned arithmetic.
    if (d < 0 || d > 9 || acc > (std::numeric_limits<uint64_t>::max() - d) / 10) {
      setstate(failbit);
      return false;
    }
    acc = acc * 10 + d;
  }
  if (acc > hi) {
    setstate(failbit);
    return false;
  }
  v = acc;
  return true;
}

bool RWpistream::GetReal(double& v) {
  v = 0;
  std::string t;
  if (!GetToken(t)) return false;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(t.c_str(), &end);
  // strtod has to use up the whole token, so "1.5x" fails. It also accepts inf and nan in the form
  // snprintf prints them.
  if (end != t.c_str() + t.size()) {
    setstate(failbit);
    return false;
  }
  v = d;
  return true;
}

int RWpistream::get() { return GetChar(); }

RWvistream& RWpistream::get(char& c) {
  int v = GetChar();
  c = static_cast<char>(v < 0 ? 0 : v);
  return *this;
}

RWvistream& RWpistream::get(signed char& c) {
  int v = GetChar();
  c = static_cast<signed char>(v < 0 ? 0 : v);
  return *this;
}

RWvistream& RWpistream::get(unsigned char& c) {
  int v = GetChar();
  c = static_cast<unsigned char>(v < 0 ? 0 : v);
  return *this;
}

RWvistream& RWpistream::get(bool& b) {
  uint64_t v = 0;
  // The upper limit of 1 makes any number but 0 and 1 a failure, which reads as false.
  GetUnsignedNumber(v, 1);
  b = v != 0;
  return *this;
}

// The range of T goes into the parser, so the cast back never loses digits; after a failure x is
// still 0 and so is the result.
#define KV_PORT_SIGNED(T)                                                       \
  RWvistream& RWpistream::get(T& v) {                                           \
    int64_t x = 0;                                                              \
    GetSigned(x, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()); \
    v = static_cast<T>(x);                                                      \
    return *this;                                                               \
  }
#define KV_PORT_UNSIGNED(T)                              \
  RWvistream& RWpistream::get(T& v) {                    \
    uint64_t x = 0;                                      \
    GetUnsignedNumber(x, std::numeric_limits<T>::max()); \
    v = static_cast<T>(x);                               \
    return *this;                                        \
  }
KV_PORT_SIGNED(int16_t)
KV_PORT_SIGNED(int32_t)
KV_PORT_SIGNED(int64_t)
KV_PORT_UNSIGNED(uint16_t)
KV_PORT_UNSIGNED(uint32_t)
KV_PORT_UNSIGNED(uint64_t)
KV_PORT_UNSIGNED(char16_t)
#undef KV_PORT_SIGNED
#undef KV_PORT_UNSIGNED

RWvistream& RWpistream::get(float& v) {
  double d = 0;
  GetReal(d);
  v = static_cast<float>(d);
  return *this;
}

RWvistream& RWpistream::get(double& v) {
  GetReal(v);
  return *this;
}

RWvistream& RWpistream::get(char* block, size_t n) {
  // Runs to n even after a failure, filling the rest with zeros so that the whole block is
  // defined.
  for (size_t i = 0; i < n; ++i) {
    int c = GetChar();
    block[i] = static_cast<char>(c < 0 ? 0 : c);
  }
  return *this;
}

RWvistream& RWpistream::getString(std::string& out) {
  out.clear();
  // "ab" is stored as 2, a newline, then the two characters in quotes. The length counts decoded
  // characters, so an escape such as \x20 counts once.
  uint32_t n = 0;
  get(n);
  if (!fail() && GetChar() != '"') setstate(failbit);
  // Each character costs at least one input byte, so a corrupt length ends
  // at the end of the data.
  for (uint32_t i = 0; i < n && !fail(); ++i) {
    int c = GetChar();
    if (c >= 0) out.push_back(static_cast<char>(c));
  }
  if (!fail() && GetChar() != '"') setstate(failbit);
  // A string that broke off is not handed out in part.
  if (fail()) out.clear();
  return *this;
}

RWpostream::RWpostream(std::ostream& out) : fOut(out) {}
RWpostream::RWpostream() = default;
RWpostream::~RWpostream() = default;

void RWpostream::PutText(const char* text, size_t n) {
  if (fail()) return;
  // Breaks the line before the text, never inside it: GetChar skips newlines only ahead of a
  // character, so a break within an escape would make the read fail.
  if (fColumn + static_cast<int>(n) > kMaxColumns) {
    if (!fOut.Write("\n", 1)) {
      setstate(badbit);
      return;
    }
    fColumn = 0;
  }
  if (!fOut.Write(text, n)) {
    setstate(badbit);
    return;
  }
  fColumn += static_cast<int>(n);
}

void RWpostream::PutChar(unsigned char c) {
  char esc[5] = {'\\', 0, 0, 0, 0};
  switch (c) {
    case '\b':
      esc[1] = 'b';
      break;
    case '\t':
      esc[1] = 't';
      break;
    case '\n':
      esc[1] = 'n';
      break;
    case '\f':
      esc[1] = 'f';
      break;
    case '\r':
      esc[1] = 'r';
      break;
    case '"':
      esc[1] = '"';
      break;
    case '\\':
      esc[1] = '\\';
      break;
    case '{':
      esc[1] = '[';
      break;
    case '}':
      esc[1] = ']';
      break;
    default:
      // The space is excluded and goes out as \x20, like control characters and bytes from 0x7F
      // up.
      if (c > 0x20 && c < 0x7F) {
        char one = static_cast<char>(c);
        PutText(&one, 1);
        return;
      }
      // Fills the five bytes exactly: backslash, x, two digits and the terminating zero.
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      PutText(esc, 4);
      return;
  }
  PutText(esc, 2);
}

void RWpostream::PutNumber(const char* digits) {
  if (fail()) return;
  std::string s(digits);
  s.push_back('\n');
  if (!fOut.Write(s.data(), s.size())) {
    setstate(badbit);
    return;
  }
  // The number's own newline has ended the line.
  fColumn = 0;
}

RWvostream& RWpostream::put(char c) {
  PutChar(static_cast<unsigned char>(c));
  return *this;
}
RWvostream& RWpostream::put(signed char c) {
  PutChar(static_cast<unsigned char>(c));
  return *this;
}
RWvostream& RWpostream::put(unsigned char c) {
  PutChar(c);
  return *this;
}
RWvostream& RWpostream::put(bool b) {
  PutNumber(b ? "1" : "0");
  return *this;
}

// 40 bytes are ample: the longest integer has 20 characters and the longest %.17g result 24. Nine
// significant digits restore a float exactly, and 17 a double.
#define KV_PORT_PUT(T, FMT, CAST)                              \
  RWvostream& RWpostream::put(T v) {                           \
    char buf[40];                                              \
    std::snprintf(buf, sizeof buf, FMT, static_cast<CAST>(v)); \
    PutNumber(buf);                                            \
    return *this;                                              \
  }
KV_PORT_PUT(int16_t, "%lld", long long)
KV_PORT_PUT(int32_t, "%lld", long long)
KV_PORT_PUT(int64_t, "%lld", long long)
KV_PORT_PUT(uint16_t, "%llu", unsigned long long)
KV_PORT_PUT(uint32_t, "%llu", unsigned long long)
KV_PORT_PUT(uint64_t, "%llu", unsigned long long)
KV_PORT_PUT(char16_t, "%llu", unsigned long long)
KV_PORT_PUT(float, "%.9g", double)
KV_PORT_PUT(double, "%.17g", double)
#undef KV_PORT_PUT

RWvostream& RWpostream::put(const char* block, size_t n) {
  // Neither length nor quotes are written, so the reader has to ask for the same n.
  for (size_t i = 0; i < n; ++i) PutChar(static_cast<unsigned char>(block[i]));
  return *this;
}

RWvostream& RWpostream::putString(const char* s, size_t n) {
  // The length, not a terminator, tells the reader where the string ends, so zero bytes survive as
  // \x00.
  put(static_cast<uint32_t>(n));
  PutText("\"", 1);
  for (size_t i = 0; i < n; ++i) PutChar(static_cast<unsigned char>(s[i]));
  PutText("\"", 1);
  return *this;
}

RWvostream& RWpostream::flush() {
  if (!fail() && !fOut.Flush()) setstate(badbit);
  return *this;
}
