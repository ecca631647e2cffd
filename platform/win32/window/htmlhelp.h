// HTML Help of the stand-in layer: each call is recorded; a topic display
// opens a top-level help window (class "HH Parent", titled with the file)
// that stays until someone destroys it, as a user closing it would.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"

inline constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
inline constexpr UINT HH_HELP_CONTEXT = 0x000F;
inline constexpr UINT HH_CLOSE_ALL = 0x0012;

// HH_DISPLAY_TOPIC and HH_HELP_CONTEXT answer the help window (null when
// the viewer is not installed); HH_CLOSE_ALL
// destroys every help window and answers null.
HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data);

namespace kvwin {

struct HtmlHelpRecord {
  HWND caller;
  std::string file;
  UINT command;
  DWORD_PTR data;
  HWND window;  // the help window opened, or null
};
const std::vector<HtmlHelpRecord>& HtmlHelpRecords();
// Sees each help window as it opens (the person at the screen may close
// it). Null: no hook.
using HtmlHelpHook = std::function<void(HWND window, const std::string& file)>;
void SetHtmlHelpHook(HtmlHelpHook hook);
// Also puts the viewer back.
void ResetHtmlHelp();
// Without the viewer a topic display opens nothing and answers null (the
// call is still recorded).
void SetHtmlHelpViewerInstalled(bool installed);

}  // namespace kvwin
