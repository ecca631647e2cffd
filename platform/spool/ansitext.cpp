// Code page 1252 conversions of the spooler's ANSI calls.
#include "platform/spool/ansitext.h"

#include <iconv.h>

#include <vector>

namespace kvspool {
namespace {

// Converts with iconv, replacing what does not convert by `bad` (one unit of
// the target) and going on with the next source unit of `unit` bytes.
std::string Convert(const char* to, const char* from, const char* data, size_t size, size_t unit,
                    std::string_view bad) {
  std::string out;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return out;
  std::vector<char> buffer(4 * size + 8);
  char* src = const_cast<char*>(data);
  size_t left = size;
  while (left > 0) {
    char* dst = buffer.data();
    size_t room = buffer.size();
    size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buffer.data(), buffer.size() - room);
    if (r == static_cast<size_t>(-1)) {
      out.append(bad);
      size_t skip = left < unit ? left : unit;
      src += skip;
      left -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string ToAnsi(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return Convert("WINDOWS-1252", "UTF-16LE", bytes.data(), bytes.size(), 2, "?");
}

std::u16string FromAnsi(std::string_view text) {
  std::string bytes =
      Convert("UTF-16LE", "WINDOWS-1252", text.data(), text.size(), 1, std::string("\xFD\xFF", 2));
  std::u16string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                        static_cast<unsigned char>(bytes[i + 1]) << 8));
  return out;
}

}  // namespace kvspool
