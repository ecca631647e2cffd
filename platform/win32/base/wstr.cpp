// UTF-16 text helpers of the stand-in layer.
#include "platform/win32/base/wstr.h"

#include <cstring>

#include "support/utf8.h"

// Measures, converts, compares and copies UTF-16 text for the rest of the layer. Null pointers
// count as empty text in KvWideLength and KvWide, and name comparison folds ASCII letters alone.
size_t KvWideLength(const WCHAR* text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

std::u16string KvWide(const WCHAR* text) {
  return text ? std::u16string(text, KvWideLength(text)) : std::u16string();
}

std::string KvToUtf8(std::u16string_view text) { return kvutf8::Utf16ToUtf8(text); }

std::u16string KvFromUtf8(std::string_view text) { return kvutf8::Utf8ToUtf16(text); }

static char16_t Fold(char16_t c) { return (c >= u'a' && c <= u'z') ? c - 32 : c; }

bool KvNameEquals(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so names of different length cannot be equal.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::string KvHostPath(std::u16string_view path) {
  std::string out = KvToUtf8(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

bool KvCopyWide(std::u16string_view text, WCHAR* buffer, size_t capacity) {
  // The NUL needs room too: three characters need a capacity of 4, and empty text still needs 1.
  if (!buffer || capacity < text.size() + 1) return false;
  std::memcpy(buffer, text.data(), text.size() * sizeof(WCHAR));
  buffer[text.size()] = 0;
  return true;
}
