// Wide strings (UTF-16 code units). Stored forms:
//   virtual stream: count:u32 then count code units, each through the
//                   stream's put(char16_t) (binary kinds: u16 in the
//                   stream's byte order; portable: a decimal number)
//   file:           count:u32 then count UTF-16LE code units
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class RWvistream;
class RWvostream;
class RWFile;
class RWCString;

class RWWString {
 public:
  static constexpr size_t npos = std::u16string::npos;

  RWWString() = default;
  RWWString(const char16_t* s) : fStr(s ? s : u"") {}  // NOLINT
  RWWString(const char16_t* s, size_t n) : fStr(s ? std::u16string(s, n) : std::u16string()) {}
  RWWString(std::u16string s) : fStr(std::move(s)) {}  // NOLINT
  // Widens each byte (Latin-1); the framework's code-page conversion is elsewhere.
  static RWWString FromAscii(const char* s);

  const char16_t* data() const { return fStr.c_str(); }
  size_t length() const { return fStr.size(); }
  bool isNull() const { return fStr.empty(); }
  const std::u16string& str() const { return fStr; }
  std::u16string& str() { return fStr; }
  char16_t operator[](size_t i) const;  // checked: RWBoundsErr
  char16_t& operator[](size_t i);       // checked: RWBoundsErr

  RWWString& operator+=(const RWWString& s) {
    fStr += s.fStr;
    return *this;
  }
  RWWString& append(const char16_t* s, size_t n) {
    fStr.append(s, n);
    return *this;
  }
  RWWString subString(size_t start, size_t n = npos) const;
  size_t index(const char16_t* pattern, size_t start = 0) const;
  int compareTo(const RWWString& s) const;  // -1, 0, 1
  unsigned hash() const;
  // Bytes in the file form: 2 * count + 4.
  uint32_t binaryStoreSize() const { return static_cast<uint32_t>(fStr.size()) * 2 + 4; }

  friend bool operator==(const RWWString& a, const RWWString& b) { return a.fStr == b.fStr; }
  friend bool operator<(const RWWString& a, const RWWString& b) { return a.fStr < b.fStr; }
  friend RWWString operator+(const RWWString& a, const RWWString& b) {
    return RWWString(a.fStr + b.fStr);
  }

 private:
  std::u16string fStr;
};

RWvostream& operator<<(RWvostream& s, const RWWString& str);
RWvistream& operator>>(RWvistream& s, RWWString& str);  // fail state on a bad form
RWFile& operator<<(RWFile& f, const RWWString& str);
RWFile& operator>>(RWFile& f, RWWString& str);  // file error on a bad form
