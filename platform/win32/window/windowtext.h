// The headless window model as a person would read it: a dialog or a
// message box as a short block of text (UTF-8, one line a control), and
// the names of the answers a box or a dialog's buttons give.
//
//   dialog "<title>"                     message box "<caption>" (<icon>)
//     text "<static text>"                 <text, one line each>
//     button "<text>" (id N, default)      buttons: Yes (default), No, Cancel
//     check "<text>" [x]
//     radio "<text>" (o)
//     edit "<text>" (id N)
//     list "<selected>" (id N) of "<item>", "<item>"
//     group "<text>"
//
// Mnemonic marks ("&") are left out of button and label texts.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"

namespace kvwin {

// The dialog's title and controls as they stand now.
std::string DescribeDialog(HWND dialog);
std::string DescribeMessageBox(const MessageBoxRecord& box);

// The answers a box of that type offers, in their order on the screen, and
// the one its default-button bits pick.
std::vector<int> MessageBoxButtons(UINT type);
int MessageBoxDefault(UINT type);
// The button of a dialog that Enter presses: the default push button, else IDOK.
int DialogDefault(HWND dialog);
// The push buttons of a dialog, in the order of the template.
std::vector<int> DialogButtons(HWND dialog);

// The window's text in UTF-8 without its mnemonic marks.
std::string WindowLabel(HWND window);

// "OK", "Cancel", "Yes"… for the standard answers; "" for other ids.
std::string AnswerName(int answer);
// The answer a word names: a standard name (without regard to case, such
// as "yes" or "tryagain") or a decimal id from 1 to 65535; -1 otherwise.
int ParseAnswer(const std::string& word);
// What a dialog's answer is called there: its button's text, else the
// standard name, else "id N".
std::string DialogAnswerName(HWND dialog, int answer);

}  // namespace kvwin
