// The window table behind the stand-in windows (internal to the layer).
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"

namespace kvwin {

struct Window {
  std::u16string fClass;
  std::u16string fText;
  DWORD fStyle = 0;
  DWORD fExStyle = 0;
  int fId = 0;
  HWND fParent = nullptr;
  std::vector<HWND> fChildren;
  WNDPROC fProc = nullptr;
  DLGPROC fDialogProc = nullptr;
  WPARAM fCheck = BST_UNCHECKED;
  std::map<int, LONG_PTR> fLongs;  // user data and dialog words
  bool fEnded = false;             // EndDialog was called
  INT_PTR fResult = 0;
  DWORD fThreadId = 0;   // the thread that made it
  DWORD fProcessId = 0;  // its process (a test may name another)
};

struct WindowClassEntry {
  std::u16string fName;
  WNDPROC fProc;
  ATOM fAtom;
};

struct WindowTable {
  std::recursive_mutex fMutex;
  std::map<HWND, std::shared_ptr<Window>> fWindows;
  std::vector<HWND> fOrder;  // creation order
  std::deque<MSG> fQueue;
  std::map<HWND, size_t> fQueries;
  std::vector<WindowClassEntry> fClasses;
  uintptr_t fNext = 0x10000;
  ATOM fNextAtom = 0xC000;
  bool fQuit = false;
};

WindowTable& Windows();
std::shared_ptr<Window> FindWindowOf(HWND handle);

struct WindowSpec {
  std::u16string fClass;
  std::u16string fText;
  DWORD fStyle = 0;
  DWORD fExStyle = 0;
  int fId = 0;
  HWND fParent = nullptr;
  WNDPROC fProc = nullptr;
  DLGPROC fDialogProc = nullptr;
};
HWND CreateWindowFrom(const WindowSpec& spec);

LRESULT DefaultProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool ansi);
LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool ansi);
void Collect(WindowTable& t, HWND handle, std::vector<HWND>* out);
// Adds a ShowWindow line to the window calls (commctrl.h).
void RecordShowWindow(HWND window, int show);

}  // namespace kvwin
