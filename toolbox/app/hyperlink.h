// Web links in the toolbox's dialogs: a static control becomes an
// underlined, owner-drawn text that lights up under the mouse, shows a hand
// cursor and opens its address in the browser. The link's state lives in
// window properties of the control and its dialog; one subclass procedure
// serves both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

struct HDC__;
using HDC = HDC__*;
using COLORREF = DWORD;

// Turns the dialog's static control into a link. A second call renews the
// font, text and size and keeps the first call's colours and address. No
// address: the link opens its own text.
void MakeHyperlink(HWND dialog, int control, uint16_t cursor, const char* text, uint8_t underline,
                   COLORREF normal, COLORREF highlight, const char* address);
// Sizes a static control to its text in its font; a right-aligned one keeps
// its right edge, any other its top-left corner.
void FitControlToText(HWND control);
// Opens a web address: through the shell, else the program that opens
// ".htm" files. Only http and https addresses are opened.
void OpenUrlInBrowser(HWND window, const char* address);
LRESULT HyperlinkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

void PaintLinkText(HWND control, HDC dc, COLORREF colour);
void DrawLinkItem(const DRAWITEMSTRUCT* item);
void HighlightLinksAt(HWND dialog, POINT position);
void FollowLink(HWND control);
BOOL SetLinkCursor(HWND window);

// An address that begins with "http://" or "https://" (either case).
bool IsWebAddress(std::string_view address);
// The program of an open command: its text up to and including the first
// ".exe" (lower case), without a leading quote; empty without ".exe".
std::string ProgramOfOpenCommand(std::string_view command);
// The address as one quoted parameter: its quotes are written %22.
std::string QuotedAddress(std::string_view address);
