// The application framework's narrow string (ANSI code page), as the
// information-page tool uses it.
#pragma once

#include <cstdarg>
#include <string>

#include "platform/win32/base/windef.h"

class CString {
 public:
  CString() = default;
  CString(LPCSTR text) : fText(text ? text : "") {}  // NOLINT: implicit as in the framework
  CString(LPCSTR text, int length)
      : fText(text ? std::string(text, static_cast<size_t>(length)) : "") {}
  CString(const std::string& text) : fText(text) {}  // NOLINT

  int GetLength() const { return static_cast<int>(fText.size()); }
  bool IsEmpty() const { return fText.empty(); }
  void Empty() { fText.clear(); }
  operator LPCSTR() const { return fText.c_str(); }  // NOLINT
  const std::string& Str() const { return fText; }

  CString& operator=(LPCSTR text) { return fText = text ? text : "", *this; }
  CString& operator+=(const CString& other) { return fText += other.fText, *this; }
  CString& operator+=(char c) { return fText += c, *this; }
  friend CString operator+(const CString& a, const CString& b) {
    return CString(a.fText + b.fText);
  }
  friend CString operator+(const CString& a, LPCSTR b) { return CString(a.fText + (b ? b : "")); }
  friend CString operator+(LPCSTR a, const CString& b) { return CString((a ? a : "") + b.fText); }
  friend bool operator==(const CString& a, const CString& b) { return a.fText == b.fText; }
  friend bool operator==(const CString& a, LPCSTR b) { return a.fText == (b ? b : ""); }
  char operator[](int i) const { return fText[static_cast<size_t>(i)]; }
  char GetAt(int i) const { return fText[static_cast<size_t>(i)]; }

  int Compare(LPCSTR other) const { return fText.compare(other ? other : ""); }
  // Byte-wise, ASCII letters folded.
  int CompareNoCase(LPCSTR other) const;
  // Positions in bytes; -1 when not found.
  int Find(char c, int start = 0) const;
  int ReverseFind(char c) const;
  CString Left(int count) const;
  CString Mid(int first) const;
  CString Mid(int first, int count) const;
  CString Right(int count) const;
  void Format(LPCSTR format, ...);

  // A writable buffer of at least `minimum` bytes and the NUL; ReleaseBuffer
  // takes the text up to its NUL (or `length` bytes).
  LPSTR GetBuffer(int minimum);
  void ReleaseBuffer(int length = -1);

 private:
  std::string fText;
};
