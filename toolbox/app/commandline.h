// What the toolbox's command line asks for, and what a second start tells
// the running instance.
//
// The tail (its first 255 characters) is "Killall" (any case), or switches
// each in double quotes:  "<text>-<letter>[ <value>]"
//   C            a new, independent instance
//   D <port>,<printer>      the printer; Da <atom>,<atom> the same by
//                global atoms (read, then deleted); a value holding
//                "model?" names a model instead: the text after its blank
//   H <number>   help context      I   start hidden
//   J            keep alive and hand the names over
//   K            keep alive        M <number>  usage service
// and "-ns", "-dh", "-nr", "-ie" anywhere in the line.
#pragma once

#include <cstdint>

#include "platform/win32/window/winuser.h"

struct CommandLineOptions {
  char fSecondName[64] = {};  // the printer, or the model named by "model?"
  char fFirstName[256] = {};  // the port
  char fModel[64] = {};
  bool fKeepAlive = false;
  bool fHandOver = false;
  bool fHidden = false;
  bool fDefault = true;  // nothing named a printer or a start mode
  bool fHelp = false;
  uint32_t fHelpContext = 0;
  bool fUsage = false;
  uint32_t fUsageNumber = 0;
  bool fAtoms = false;
  bool fKill = false;
  bool fNewInstance = false;
  bool fNoStatus = false;         // "-ns"
  bool fDebugHelpIds = false;     // "-dh"
  bool fNoSuppliesHelp = false;   // "-nr"
  bool fCloseAfterOrder = false;  // "-ie": the ink order ends the program

  // Fills the record from the command-line tail; a null tail is empty.
  void Parse(const char* tail);
};

// The messages of the toolbox's own window.
inline constexpr UINT kMsgTrayIcon = 1053;
inline constexpr UINT kMsgHandOver = 1058;
inline constexpr UINT kMsgHelpContext = 1100;
inline constexpr UINT kMsgBringToFront = 1109;
inline constexpr UINT kMsgUsage = 1110;
inline constexpr LPARAM kTrayLeftClick = 513;  // WM_LBUTTONDOWN

// What a second start posts to the running instance's main window, in
// order; J's names go as new global atoms.
void PostToRunningInstance(HWND main, const CommandLineOptions& options);

// The default next automatic usage-report date "yy/mm/28": this month
// before the 28th, else the next (January of the next year after December).
void DefaultUsagetrailDate(int year, int month, int day, char out[10]);
