// Narrow strings. Stored forms:
//   virtual stream: length:u32 then the stream's string form (binary kinds:
//                   length:u32 again and the bytes; portable: the decimal
//                   length and the quoted characters)
//   file:           length:u32 then the bytes, no terminator
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class RWvistream;
class RWvostream;
class RWFile;

class RWCString {
 public:
  enum caseCompare { exact = 0, ignoreCase = 1 };
  static constexpr size_t npos = std::string::npos;

  RWCString() = default;
  RWCString(const char* s) : fStr(s ? s : "") {}  // NOLINT: implicit, as the framework uses it
  RWCString(const char* s, size_t n) : fStr(s ? std::string(s, n) : std::string()) {}
  RWCString(std::string s) : fStr(std::move(s)) {}  // NOLINT
  RWCString(char c, size_t n) : fStr(n, c) {}

  const char* data() const { return fStr.c_str(); }
  size_t length() const { return fStr.size(); }
  bool isNull() const { return fStr.empty(); }
  const std::string& str() const { return fStr; }
  std::string& str() { return fStr; }
  char operator[](size_t i) const;  // checked: RWBoundsErr
  char& operator[](size_t i);       // checked: RWBoundsErr

  RWCString& operator+=(const RWCString& s) {
    fStr += s.fStr;
    return *this;
  }
  RWCString& operator+=(const char* s) {
    if (s) fStr += s;
    return *this;
  }
  RWCString& append(const char* s, size_t n) {
    fStr.append(s, n);
    return *this;
  }
  RWCString& prepend(const RWCString& s) {
    fStr.insert(0, s.fStr);
    return *this;
  }
  // Substring of at most n characters from start (clipped to the string).
  RWCString subString(size_t start, size_t n = npos) const;
  size_t index(const char* pattern, size_t start = 0, caseCompare cmp = exact) const;
  bool contains(const char* pattern, caseCompare cmp = exact) const {
    return index(pattern, 0, cmp) != npos;
  }
  size_t first(char c) const { return fStr.find(c); }
  size_t last(char c) const { return fStr.rfind(c); }
  int compareTo(const RWCString& s, caseCompare cmp = exact) const;  // -1, 0, 1
  void toLower();
  void toUpper();
  unsigned hash() const;
  // Bytes in the file form: length + 4.
  uint32_t binaryStoreSize() const { return static_cast<uint32_t>(fStr.size()) + 4; }

  friend bool operator==(const RWCString& a, const RWCString& b) { return a.fStr == b.fStr; }
  friend bool operator==(const RWCString& a, const char* b) { return a.fStr == (b ? b : ""); }
  friend bool operator<(const RWCString& a, const RWCString& b) { return a.fStr < b.fStr; }
  friend RWCString operator+(const RWCString& a, const RWCString& b) {
    return RWCString(a.fStr + b.fStr);
  }

 private:
  std::string fStr;
};

RWvostream& operator<<(RWvostream& s, const RWCString& str);
RWvistream& operator>>(RWvistream& s, RWCString& str);  // fail state on a bad form
RWFile& operator<<(RWFile& f, const RWCString& str);
RWFile& operator>>(RWFile& f, RWCString& str);  // file error on a bad form
