// The application framework's narrow string.
#include "platform/mfc/cstring.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Only ASCII a to z change, so 'a' (97) becomes 'A' (65); accented letters of the ANSI code page
// keep their own bytes and compare as different.
char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Every cut goes through here because substr throws when its start lies past the end. A negative
// value becomes 0 and a large one the size, so Left(99) of an 11-byte text takes 11.
size_t Clamp(int v, size_t size) { return v < 0 ? 0 : std::min(static_cast<size_t>(v), size); }

}  // namespace

int CString::CompareNoCase(LPCSTR other) const {
  const std::string b = other ? other : "";
  for (size_t i = 0; i < fText.size() && i < b.size(); ++i) {
    // Comparing as unsigned char makes bytes from 0x80 up sort after ASCII, whether or not plain
    // char is signed.
    const auto x = static_cast<unsigned char>(Fold(fText[i]));
    const auto y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return fText.size() == b.size() ? 0 : fText.size() < b.size() ? -1 : 1;
}

int CString::Find(char c, int start) const {
  const size_t at = fText.find(c, Clamp(start, fText.size()));
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char c) const {
  const size_t at = fText.rfind(c);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const {
  return CString(fText.substr(0, Clamp(count, fText.size())));
}

CString CString::Mid(int first) const { return CString(fText.substr(Clamp(first, fText.size()))); }

CString CString::Mid(int first, int count) const {
  const size_t at = Clamp(first, fText.size());
  return CString(fText.substr(at, Clamp(count, fText.size() - at)));
}

CString CString::Right(int count) const {
  const size_t n = Clamp(count, fText.size());
  return CString(fText.substr(fText.size() - n));
}

void CString::Format(LPCSTR format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass just measures, and it uses up the copy; args must stay unread for the second
  // pass.
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::vector<char> buffer(n > 0 ? static_cast<size_t>(n) + 1 : 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  // fText is untouched until here, so an argument may point into this string's own text. A
  // formatting failure (negative n) leaves it empty.
  fText.assign(buffer.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

LPSTR CString::GetBuffer(int minimum) {
  if (minimum > GetLength()) fText.resize(static_cast<size_t>(minimum));
  return fText.data();
}

void CString::ReleaseBuffer(int length) {
  // A negative length cuts at the first NUL: after GetBuffer(10) and writing "abc", 3 bytes remain
  // of the 10.
  const size_t n = length < 0 ? std::strlen(fText.c_str()) : Clamp(length, fText.size());
  fText.resize(n);
}
