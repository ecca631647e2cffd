// Code page 1252 conversions of the stand-in layer.
#include "platform/win32/ansi/ansicodec.h"

#include <iconv.h>

#include <vector>

#include "support/utf8.h"

namespace {

// Converts with iconv, putting `bad` for what does not convert and going on
// with the next source unit of `unit` bytes.
// One converter per direction and thread: opening one reads the system's
// converter tables, far dearer than a conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : fCd(iconv_open(to, from)) {}
  ~Converter() {
    // A failed iconv_open leaves no descriptor to close.
    if (Ok()) iconv_close(fCd);
  }
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool Ok() const { return fCd != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const {
    // The converter is reused for call after call, so state left by an earlier text must not
    // affect the next.
    iconv(fCd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return fCd;
  }

 private:
  iconv_t fCd;
};

std::string Convert(const Converter& converter, const char* data, size_t size, size_t unit,
                    std::string_view bad) {
  std::string out;
  if (!converter.Ok()) return out;
  iconv_t cd = converter.Get();
  // Room for the whole result in either direction: ANSI to UTF-16 doubles the size and the reverse
  // halves it. This matters because the loop takes every iconv error for bad input, including a
  // full output buffer.
  std::vector<char> buffer(4 * size + 8);
  char* src = const_cast<char*>(data);
  size_t left = size;
  while (left > 0) {
    char* dst = buffer.data();
    size_t room = buffer.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    // On an error iconv has already advanced src and left past what it converted, so that output
    // is kept before the substitute is added.
    out.append(buffer.data(), buffer.size() - room);
    if (r == static_cast<size_t>(-1)) {
      out.append(bad);
      size_t skip = left < unit ? left : unit;
      src += skip;
      left -= skip;
    }
  }
  return out;
}

}  // namespace

std::string KvWideToAnsi(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    // Low byte first, whatever the host's byte order, to match the UTF-16LE source named below.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  // An iconv descriptor carries conversion state, so threads must not share one.
  static thread_local const Converter converter("WINDOWS-1252", "UTF-16LE");
  return Convert(converter, bytes.data(), bytes.size(), 2, "?");
}

std::u16string KvAnsiToWide(std::string_view text) {
  static thread_local const Converter converter("UTF-16LE", "WINDOWS-1252");
  // The substitute is U+FFFD as its two little-endian bytes, because Convert returns raw UTF-16LE
  // here.
  std::string bytes = Convert(converter, text.data(), text.size(), 1, std::string("\xFD\xFF", 2));
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out;
}

// Null and "" give the same result, so a caller that must tell them apart has to test the pointer
// itself.
std::u16string KvAnsiArg(const char* text) { return text ? KvAnsiToWide(text) : std::u16string(); }

std::u16string KvDecodeTextFile(const std::vector<uint8_t>& bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    std::u16string out;
    // Starts after the two-byte mark; an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return out;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return kvutf8::Utf8ToUtf16(
        std::string_view(reinterpret_cast<const char*>(bytes.data()) + 3, bytes.size() - 3));
  return KvAnsiToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::u16string KvTrimBlanks(std::u16string_view text) {
  // A line feed is not a blank here: "\tname \r" becomes "name", but a trailing "\n" stays and
  // shields the blanks before it.
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r'; };
  size_t a = 0, b = text.size();
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  return std::u16string(text.substr(a, b - a));
}
