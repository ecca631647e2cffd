// The screen drawing of the headless window model: a dialog as its frames
// and texts stand (title bar, labels, buttons, check and radio boxes, edits,
// lists, group frames) or a message box (caption, icon, lines, buttons),
// painted with cairo into a PNG file. Programs run from the shell hand it
// to the console (console.h) for KV_SCREENSHOTS.
#pragma once

#include <string>

#include "platform/win32/window/winuser.h"

namespace kvwin {

// Paints the dialog, or with a box that message box, into `path`; false
// when the file could not be written.
bool PaintWindowPng(HWND dialog, const MessageBoxRecord* box, const std::string& path);

}  // namespace kvwin
