// The person at the screen of a program run from the shell. From the
// moment a program shows itself on the console, every modal dialog,
// message box and help window it opens is written as a short block of text
// (windowtext.h) and, with a screenshot folder and a painter, as a PNG;
// each dialog and box takes the next answer given on the command line when
// it has that button, else its default button, and says which it took. A
// box whose answer was queued on the machine (by a test) takes that one.
// Unattended (KV_UNATTENDED=1, as on a test's machine), nobody picks the
// default button: a box and a dialog get the model's own answer (a box OK
// or Cancel, a dialog Enter) unless the command line gave one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"

namespace kvwin {

// The options every program run from the shell takes besides its own.
struct ConsoleArguments {
  std::string fProgram;  // the program's file name, without its folder
  bool fHelp = false;
  std::vector<int> fAnswers;
  std::vector<std::string> fRest;  // the program's own words, in order
  std::string fError;              // why the command line is bad; empty when good
};
// Takes "--help" and "--answer ID" (or "--answer=ID") out of the words
// after the program's name.
ConsoleArguments TakeConsoleOptions(int argc, char** argv);
// Those options as --help lists them, one indented line each.
extern const char kConsoleOptionsHelp[];

// Paints a dialog (or, with a box, that message box) into a PNG file;
// false when it could not.
using ScreenshotPainter =
    std::function<bool(HWND dialog, const MessageBoxRecord* box, const std::string& path)>;
void SetScreenshotPainter(ScreenshotPainter painter);

struct ConsoleSettings {
  std::vector<int> fAnswers;  // in the order the dialogs and boxes come
  std::string fScreenshots;   // the folder of the PNGs; empty: none
  std::string fProgram;       // names the PNGs: <program>-01-dialog.png…
  bool fUnattended = false;
  // Where the blocks go: standard error when null.
  std::function<void(const std::string& text)> fWrite;
};
// Shows the program's dialogs, boxes and help windows from now on.
void ShowOnConsole(ConsoleSettings settings);
// The usual start of a program run from the shell: the answers of the
// command line, the folder of KV_SCREENSHOTS, and KV_UNATTENDED.
void ShowOnConsole(const ConsoleArguments& arguments);
void StopConsole();

}  // namespace kvwin
