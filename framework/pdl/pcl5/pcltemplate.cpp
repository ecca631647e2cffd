// The PCL command-template expander and its template check (grammar in
// pcltemplate.h).
#include "framework/pdl/pcl5/pcltemplate.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "framework/pdl/pclxl/xlstream.h"

namespace {

constexpr char kEsc = 0x1B;
// Seven digits reach 9999999, below 2^24, so a literal's digits are held exactly in the float that
// gathers them.
constexpr uint32_t kMaxLiteralDigits = 7;
// Room for a minus sign and ten digits, as in -2147483648.
constexpr uint32_t kMaxConstantLength = 11;

bool IsArgument(char c) { return c >= 'A' && c <= 'H'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The widths a format letter takes; 's' takes none.
bool WidthFits(char letter, char width) {
  if (!IsDigit(width)) return false;
  switch (letter) {
    case 'A':
      return width <= '7';
    case 'F':
    case 'G':
      return true;
    default:  // I and the least-significant-first letters
      return width <= '4';
  }
}

// Letters a checked template may use: the four named ones and H for
// least significant byte first.
bool KnownLetter(char letter) {
  return letter == 'A' || letter == 'F' || letter == 'G' || letter == 'I' || letter == 'H';
}

}  // namespace

// Cuts toward zero and saturates, since casting a double outside the int32_t range is undefined:
// -2.9 gives -2, 3e9 gives 2147483647 and NaN gives 0.
int32_t PclTruncate(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Clears the template, the arguments and the stack. The output stream, length and fFailed are left
// as they are.
void GPclTemplateExpander::Reset() {
  templateText = nullptr;
  A = B = C = D = E = F = G = H = 0;
  stackDepth = 0;
}

uint32_t GPclTemplateExpander::ExpandToStream() {
  toOutputBuffer = 1;
  Expand();
  return length;
}

// Answers the full length of the expansion even when it does not fit: 10 bytes into a capacity of
// 4 store 4, set fFailed and return 10. A null destination counts as capacity 0.
uint32_t GPclTemplateExpander::ExpandToBuffer(uint8_t* destination, uint32_t capacity) {
  fDestination = destination;
  fCapacity = destination ? capacity : 0;
  toOutputBuffer = 0;
  Expand();
  fDestination = nullptr;
  fCapacity = 0;
  return length;
}

void GPclTemplateExpander::PutByte(uint8_t byte) {
  if (toOutputBuffer) {
    // Straight into the buffer while it has room; the stream's own writer
    // drains it and keeps its failures.
    if (XLStream* s = output; s && s->fStatus == kXLNoError && s->fFree > 0) {
      *s->fPosition++ = byte;
      --s->fFree;
      ++s->fCount;
    } else if (s) {
      XLWriteRawByte(*s, byte);
    }
  } else if (length < fCapacity) {
    fDestination[length] = byte;
  } else {
    fFailed = true;
  }
  // Counted whether or not the byte was stored, which is what lets a caller learn the size needed.
  ++length;
}

void GPclTemplateExpander::PutText(const char* text, size_t n) {
  if (toOutputBuffer) {
    // The stream takes the text in one call; the buffer goes byte by byte so that PutByte tests
    // the capacity for each one.
    if (output) XLWriteRawBytes(*output, reinterpret_cast<const uint8_t*>(text), n);
    length += static_cast<uint32_t>(n);
    return;
  }
  for (size_t i = 0; i < n; ++i) PutByte(static_cast<uint8_t>(text[i]));
}

uint8_t GPclTemplateExpander::HexDigit(char c) {
  if (IsDigit(c)) return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
  return 0;
}

void GPclTemplateExpander::Push(float v) {
  // A full stack keeps what it holds: the template is at fault.
  if (stackDepth >= kStackSize) {
    fFailed = true;
    return;
  }
  valueStack[stackDepth++] = v;
}

// An empty stack answers 0, so an operator short of operands still gives a result.
float GPclTemplateExpander::Pop() { return stackDepth > 0 ? valueStack[--stackDepth] : 0.0f; }

int32_t GPclTemplateExpander::Argument(char letter) const {
  switch (letter) {
    case 'A':
      return A;
    case 'B':
      return B;
    case 'C':
      return C;
    case 'D':
      return D;
    case 'E':
      return E;
    case 'F':
      return F;
    case 'G':
      return G;
    default:
      return H;
  }
}

void GPclTemplateExpander::Expand() {
  length = 0;
  stackDepth = 0;
  const char* p = templateText;
  // The helpers answer null when the text breaks off inside an item, and that ends the expansion
  // with the bytes already written. The stack is cleared once above, so a value left by one
  // expression can be used by a later one.
  while (p && *p) {
    char c = *p++;
    if (c == '#') {
      // An unfinished pair ends the template.
      if (!p[0] || !p[1]) break;
      // Two hex digits make one byte: "#1B" writes ESC. A character that is not a hex digit counts
      // as 0.
      PutByte(static_cast<uint8_t>(HexDigit(p[0]) << 4 | HexDigit(p[1])));
      p += 2;
      continue;
    }
    if (c != '%') {
      PutByte(static_cast<uint8_t>(c));
      continue;
    }
    char d = *p;
    if (!d) break;
    int32_t test = 0;
    switch (d) {
      case '%':
        PutByte('%');
        ++p;
        break;
      case '0':
        PutByte(0);
        ++p;
        break;
      case 'f':
        p = EvaluateExpression(p + 1, &test);
        break;
      case 'i':
        p = EvaluateExpression(p + 1, &test);
        // A zero test jumps behind the matching %e, and the text there is expanded in place of the
        // first branch.
        if (p && test == 0) p = SkipTo(p, 'e');
        break;
      case 'e':
        // Meeting %e in the normal run means the first branch has just been written, so the other
        // one is skipped up to its %E.
        p = SkipTo(p + 1, 'E');
        break;
      case 'E':
        ++p;
        break;
      default:
        // The character is already part of the operand, so p is passed on without moving past it.
        p = WriteDirectValue(p);
        break;
    }
  }
}

// Evaluates postfix text up to the next '%', then formats the top of the stack. With A = 5,
// "%fA2*1+%A0" pushes 5 and 2, makes 10, adds 1 and writes "11". Characters it does not know are
// ignored, so a space can part two numbers. Answers the place after the format, or null when the
// text ends first.
const char* GPclTemplateExpander::EvaluateExpression(const char* p, int32_t* test) {
  for (; *p && *p != '%'; ++p) {
    char c = *p;
    if (IsArgument(c)) {
      Push(static_cast<float>(Argument(c)));
    } else if (IsDigit(c)) {
      float integer = 0.0f;
      uint32_t decimals = 0;
      bool point = false;
      for (; IsDigit(*p) || *p == '.'; ++p) {
        if (*p == '.') {
          point = true;
          decimals = 0;
        } else {
          integer = integer * 10.0f + static_cast<float>(*p - '0');
          if (point) ++decimals;
        }
      }
      // The inner loop stopped one past the number; stepping back lets the outer loop's increment
      // land on the next character.
      --p;
      // The digits are gathered as one integer and divided afterwards: "12.5" is 125 / 10.
      Push(point ? integer / std::pow(10.0f, static_cast<float>(decimals)) : integer);
    } else if (c == '+' || c == '-' || c == '*' || c == '/' || c == '<' || c == '=' || c == '>') {
      // The right operand is on top, so "AB-" is A - B.
      float b = Pop();
      float a = Pop();
      float r = 0.0f;
      switch (c) {
        case '+':
          r = a + b;
          break;
        case '-':
          r = a - b;
          break;
        case '*':
          r = a * b;
          break;
        case '/':
          // IEEE quotients, spelled out so that no division by zero is made.
          if (b != 0.0f)
            r = a / b;
          else if (a == 0.0f || std::isnan(a))
            r = std::numeric_limits<float>::quiet_NaN();
          else
            r = std::signbit(a) != std::signbit(b) ? -std::numeric_limits<float>::infinity()
                                                   : std::numeric_limits<float>::infinity();
          break;
        case '<':
          r = a < b ? 1.0f : 0.0f;
          break;
        case '=':
          r = a == b ? 1.0f : 0.0f;
          break;
        default:
          r = a > b ? 1.0f : 0.0f;
          break;
      }
      Push(r);
    } else if (c == '!') {
      Push(Pop() == 0.0f ? 1.0f : 0.0f);
    } else if (c == 'i') {
      // Cuts toward zero: "7 2/i" leaves 3.
      Push(std::trunc(Pop()));
    }
  }
  if (!*p) return nullptr;  // no closing '%': the template ends here
  float result = Pop();
  // The test is the truncated value, so 0.5 counts as zero for %i.
  int32_t integer = PclTruncate(result);
  *test = integer;
  char letter = p[1];
  if (!letter) return nullptr;
  // 's' has no width and writes nothing; the value serves as the test alone.
  if (letter == 's') return p + 2;
  char width = p[2];
  if (!width) return nullptr;
  FormatValue(letter, width, result, integer);
  return p + 3;
}

// Takes the operand up to the next '%', one argument letter or a decimal constant, then a letter
// and a width. The stack is not used.
const char* GPclTemplateExpander::WriteDirectValue(const char* p) {
  const char* end = std::strchr(p, '%');
  if (!end) return nullptr;
  int32_t value = 0;
  if (end - p == 1 && IsArgument(*p)) {
    value = Argument(*p);
  } else {
    // A decimal constant, read as far as it is one, saturating.
    const char* q = p;
    bool negative = *q == '-';
    if (negative) ++q;
    double v = 0.0;
    // Reading in double lets a long constant grow past the int32_t range without overflow;
    // PclTruncate then saturates it. The first character that is not a digit ends the number.
    for (; q < end && IsDigit(*q); ++q) v = v * 10.0 + (*q - '0');
    value = PclTruncate(negative ? -v : v);
  }
  char letter = end[1];
  if (!letter || !end[2]) return nullptr;
  char width = end[2];
  // Only A, F, G and I are letters of their own here; any other one (s too)
  // writes least significant byte first.
  if (letter != 'A' && letter != 'F' && letter != 'G' && letter != 'I') letter = 'H';
  FormatValue(letter, width, value, value);
  return end + 3;
}

void GPclTemplateExpander::FormatValue(char letter, char width, double value, int32_t integer) {
  char text[48];
  switch (letter) {
    case 'A': {
      if (width < '0' || width > '7') return;
      const int n = static_cast<int>(std::to_chars(text, text + sizeof text, integer).ptr - text);
      // Zeros fill up to the width, which is a minimum: 42 with width 5 gives "00042", and a
      // longer number goes out whole.
      for (int pad = width - '0' - n; pad > 0; --pad) PutByte('0');
      PutText(text, static_cast<size_t>(n));
      return;
    }
    case 'F': {
      if (!IsDigit(width)) return;
      // The fraction in double precision: a float product would round
      // 0.00005 up to half of one ten-thousandth.
      double fraction = std::fabs(value - std::trunc(value));
      int32_t digits = std::isnan(fraction) ? 0 : PclTruncate(fraction * 10000.0);
      // Rounding in the product could reach 10000, which would print five digits and upset the cut
      // below.
      if (digits > 9999) digits = 9999;
      // An integer part of 0 has no sign of its own, so -0.5 would lose its minus.
      const char* sign = (value < 0.0 && integer == 0) ? "-" : "";
      int n = std::snprintf(text, sizeof text, "%s%d.%04d", sign, integer, digits);
      int keep = width - '0' < 4 ? width - '0' : 4;
      // Four decimals are printed and then cut, not rounded: 3.14159 with width 2 prints "3.1415"
      // and keeps "3.14". Width 0 keeps the point, "3.".
      PutText(text, static_cast<size_t>(n - 4 + keep));
      return;
    }
    case 'G': {
      if (!IsDigit(width)) return;
      // The width is a number of fraction bits: 1.5 with width 1 is sent as 3.
      double scaled = width == '0' ? value : std::ldexp(value, width - '0');
      int64_t n = PclTruncate(scaled);
      // The sign moves into the lowest bit, so 5 becomes 10 and -5 becomes 11. The 64-bit type
      // lets the smallest int32_t be negated.
      uint64_t number = n >= 0 ? static_cast<uint64_t>(n) * 2 : static_cast<uint64_t>(-n) * 2 + 1;
      // Base 64, lowest digit first; the last digit has its own base, 191, which marks the end.
      // 100 becomes 200, written as 63 + 8 = 71 and then 191 + 3 = 194.
      while (number >= 64) {
        PutByte(static_cast<uint8_t>(63 + number % 64));
        number /= 64;
      }
      PutByte(static_cast<uint8_t>(191 + number));
      return;
    }
    case 's':
      return;
    default: {
      int count = 0;
      // Widths 0 and 4 both mean four bytes; widths above 4 write nothing.
      if (width == '0' || width == '4')
        count = 4;
      else if (width >= '1' && width <= '3')
        count = width - '0';
      auto bits = static_cast<uint32_t>(integer);
      for (int i = 0; i < count; ++i) {
        // 'I' puts the most significant byte first: 258 with width 2 gives 01 02, and with any
        // other letter here 02 01.
        int shift = letter == 'I' ? 8 * (count - 1 - i) : 8 * i;
        PutByte(static_cast<uint8_t>(bits >> shift));
      }
      return;
    }
  }
}

// Answers the place behind the wanted marker, or the end of the text when there is none. A nested
// %i raises the depth and its %E lowers it, so the markers of an inner conditional are not taken
// for the outer one's.
const char* GPclTemplateExpander::SkipTo(const char* p, char letter) {
  int depth = 0;
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    char d = p[1];
    if (!d) return p + 1;
    // Both characters go together; otherwise the second '%' of "%%E" would be read as the start of
    // %E.
    if (d == '%') {
      p += 2;
    } else if (d == 'i') {
      ++depth;
      p += 2;
    } else if (depth > 0 && d == 'E') {
      --depth;
      p += 2;
    } else if (depth == 0 && d == letter) {
      return p + 2;
    } else {
      ++p;
    }
  }
  return p;
}

// Walks the template once without values and answers false at the first fault. Both branches of a
// conditional are walked as plain text in sequence, so the stack count runs through them together.
bool GPclTemplateExpander::Check(const char* text) {
  if (!text) return false;
  uint32_t stack = 0;  // values left on the stack so far, along the text
  int conditionals = 0;
  // Output so far ends in ESC (1) or ESC '%' (2): what follows must be a
  // plain literal that does not turn it into ESC%-12345X.
  int escape = 0;
  auto literal = [&escape](char b) {
    // "#1B%%-" is refused at the minus: ESC sets 1, the percent sign 2, and the minus would then
    // complete the start of ESC%-12345X. Any other literal sets the state anew.
    if (escape == 2 && b == '-') return false;
    escape = b == kEsc ? 1 : (escape == 1 && b == '%') ? 2 : 0;
    return true;
  };
  auto format = [](const char*& p, bool expression) {
    char letter = *p;
    if (expression && letter == 's') {
      ++p;
      return true;
    }
    // An ending text gives letter 0, which is not a known letter, so the width behind it is not
    // read.
    if (!KnownLetter(letter) || !WidthFits(letter, p[1])) return false;
    p += 2;
    return true;
  };
  const char* p = text;
  while (*p) {
    char c = *p++;
    if (c == '#') {
      if (!IsHex(p[0]) || !IsHex(p[1])) return false;
      if (!literal(static_cast<char>(HexDigit(p[0]) << 4 | HexDigit(p[1])))) return false;
      p += 2;
      continue;
    }
    if (c != '%') {
      if (!literal(c)) return false;
      continue;
    }
    char d = *p++;
    switch (d) {
      case '%':
        if (!literal('%')) return false;
        break;
      case '0':
        if (!literal(0)) return false;
        break;
      case 'f':
      case 'i': {
        for (; *p && *p != '%'; ++p) {
          char e = *p;
          if (IsArgument(e)) {
            ++stack;
          } else if (IsDigit(e)) {
            uint32_t digits = 0;
            for (; IsDigit(*p) || *p == '.'; ++p) digits += IsDigit(*p) ? 1 : 0;
            --p;
            if (digits > kMaxLiteralDigits) return false;
            ++stack;
          } else if (std::strchr("+-*/<=>", e)) {
            if (stack < 2) return false;
            --stack;
          } else if (e == '!' || e == 'i') {
            if (stack < 1) return false;
          } else if (e != ' ') {
            return false;
          }
          // Tested after each token, so the depth along the text stays within what Push can hold.
          if (stack > kStackSize) return false;
        }
        // The result itself must be on the stack, and the count drops as Expand will pop it.
        if (*p != '%' || stack < 1) return false;
        --stack;
        ++p;
        const char* letter = p;
        if (!format(p, true)) return false;
        bool writes = *letter != 's';
        if (d == 'i') {
          ++conditionals;
          // What follows ESC would depend on the branch taken, so no conditional may start there.
          if (escape != 0) return false;
        } else if (writes && escape != 0) {
          // A written value cannot be known here and might begin with a minus, so it may not
          // follow ESC or ESC '%'. The 's' form writes nothing and leaves the state alone.
          return false;
        }
        if (writes) escape = 0;
        break;
      }
      case 'e':
      case 'E':
        if (conditionals == 0 || escape != 0) return false;
        // %e leaves the count as it is, since the conditional stays open until %E.
        if (d == 'E') --conditionals;
        break;
      default: {
        // A '%' at the very end gives d = 0 and has moved p past the terminator; answering false
        // here keeps p from being read again.
        const char* end = d ? std::strchr(p - 1, '%') : nullptr;
        if (!end) return false;
        const char* operand = p - 1;
        size_t n = static_cast<size_t>(end - operand);
        bool argument = n == 1 && IsArgument(*operand);
        if (!argument) {
          const char* q = operand;
          if (*q == '-') ++q;
          // A constant starts with 1 to 9, after an optional minus, because %0 already stands for
          // a zero byte. A minus alone is refused too.
          if (n == 0 || n > kMaxConstantLength || q == end || *q < '1' || *q > '9') return false;
          for (; q < end; ++q)
            if (!IsDigit(*q)) return false;
        }
        p = end + 1;
        if (!format(p, false) || escape != 0) return false;
        break;
      }
    }
  }
  // An %i still open at the end makes the template invalid.
  return conditionals == 0;
}
