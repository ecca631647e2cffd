/*
 * Builds printer command text from a small printf-like format and a list of arguments. FormatPcl
 * walks the format and sends each character through Output, which alone guards the buffer's end.
 * An overflow is only noted on the way and reported at the finish, so the formatting code needs no
 * checks of its own.
 */
#include "oem/render/formatpcl.h"

#include <cstdio>
#include <cstring>

namespace {

class Output {
 public:
  Output(char* buffer, size_t capacity) : fBuffer(buffer), fCapacity(capacity) {}
  void Put(char c) {
    // One byte stays free for the terminator.
    if (fLength + 1 >= fCapacity) {
      fOverflow = true;
      return;
    }
    fBuffer[fLength++] = c;
  }
  void Put(const char* text) {
    while (*text) Put(*text++);
  }
  // Returns the length without the terminator, or -1. After an overflow the buffer holds an empty
  // string, so a cut command cannot be sent by mistake.
  int Finish() {
    if (fCapacity == 0) return -1;
    if (fOverflow) {
      fBuffer[0] = 0;
      return -1;
    }
    fBuffer[fLength] = 0;
    return int(fLength);
  }

 private:
  char* fBuffer;
  size_t fCapacity;
  size_t fLength = 0;
  bool fOverflow = false;
};

void PutUnsigned(Output& out, uint64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
  out.Put(digits);
}

// Millionths: sign, integer part, and the fraction's digits without trailing zeros.
void PutMillionths(Output& out, int32_t value) {
  // Widened first, because negating the lowest 32-bit value would overflow.
  int64_t v = value;
  if (v < 0) {
    out.Put('-');
    v = -v;
  }
  PutUnsigned(out, uint64_t(v / 1000000));
  int64_t fraction = v % 1000000;
  if (fraction == 0) return;
  char digits[8];
  // Padded to six digits to keep leading zeros: 1050000 gives "050000", trimmed to "05", so 1.05.
  std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(fraction));
  size_t length = std::strlen(digits);
  while (length > 0 && digits[length - 1] == '0') digits[--length] = 0;
  out.Put('.');
  out.Put(digits);
}

}  // namespace

int FormatPcl(char* buffer, size_t capacity, const char* format,
              std::initializer_list<PclArg> args) {
  Output out(buffer, capacity);
  const PclArg* next = args.begin();
  auto take = [&]() -> PclArg {
    // A directive without an argument left takes 0.
    if (next == args.end()) return PclArg(int32_t(0));
    return *next++;
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      out.Put(*p);
      continue;
    }
    char directive = *++p;
    // A lone "%" at the end is dropped; reading on would pass the terminator.
    if (directive == 0) break;
    switch (directive) {
      case 'd':
      case 'l': {
        int64_t v = take().word;
        if (v < 0) {
          out.Put('-');
          v = -v;
        }
        PutUnsigned(out, uint64_t(v));
        break;
      }
      case 'u':
        PutUnsigned(out, uint32_t(take().word));
        break;
      case 'x':
      case 'X': {
        char digits[12];
        // At least two digits: 10 gives "0A", 4660 gives "1234".
        std::snprintf(digits, sizeof digits, "%02X", unsigned(uint32_t(take().word)));
        out.Put(digits);
        break;
      }
      case 'f':
        PutMillionths(out, take().word);
        break;
      case 'b':
        out.Put(take().word ? "true" : "false");
        break;
      case 'c':
        out.Put(char(uint8_t(take().word)));
        break;
      case 's': {
        const char* text = take().text;
        if (text) out.Put(text);
        break;
      }
      default:
        // An unknown directive stands for itself and takes no argument, so "%%" writes "%".
        out.Put(directive);
        break;
    }
  }
  return out.Finish();
}
