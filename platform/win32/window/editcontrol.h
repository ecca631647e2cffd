// The edit control's text replacement and read-only switch, and the frame
// state a window's size handler asks for.
#pragma once

#include "platform/win32/window/winuser.h"

inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_MINIMIZE = 0x20000000u;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_NCDESTROY = 0x0082;

// True while the window is minimised (WS_MINIMIZE in its style).
BOOL IsIconic(HWND window);

namespace kvwin {

// An "Edit" window's EM_REPLACESEL (the text in lParam replaces the
// selection and the caret follows it; with `ansi` the text is in the ANSI
// code page) and EM_SETREADONLY (ES_READONLY set or cleared by wParam).
// The window layer's default procedure hands them here.
LRESULT EditControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ansi,
                        bool* handled);

}  // namespace kvwin
