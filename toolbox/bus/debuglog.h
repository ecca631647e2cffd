// The debug window's log: a read-only multi-line edit in the ANSI fixed
// font that text is appended to at the caret.
#pragma once

#include <cstdint>

#include "platform/win32/base/windef.h"

struct HWND__;
using HWND = HWND__*;

class CDebugLog {
 public:
  CDebugLog() = default;
  CDebugLog(const CDebugLog&) = delete;
  CDebugLog& operator=(const CDebugLog&) = delete;
  ~CDebugLog() { Destroy(); }

  // Makes the control as a child of the window; 1 when it exists.
  int Create(HWND parent, HINSTANCE instance);
  void Destroy();
  // The control fills the parent's client area.
  void Fit(HWND parent);
  // Empties the log.
  void Clear();
  HWND Handle() const { return fEdit; }

  CDebugLog& Text(const char* text);
  CDebugLog& Unsigned(uint32_t value);  // "%lu"
  CDebugLog& Signed(int32_t value);     // "%ld"
  CDebugLog& Line() { return Text("\r\n"); }

 private:
  bool fDisabled = false;
  HWND fEdit = nullptr;
  bool fCreated = false;
  void* fFont = nullptr;
};
