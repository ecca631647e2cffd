// Message boxes of the stand-in layer: nothing is shown; each box is
// recorded and answered from a queue that a test (or another program on
// the same machine) fills beforehand. The queue and the records live with
// the simulated machine, so they cross program boundaries.
//
// A box with no queued answer answers IDOK when it is MB_OK, else IDCANCEL,
// unless a hook (the person at the screen) answers it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

struct HWND__;
using HWND = HWND__*;

// Buttons (the low four bits of the type).
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
inline constexpr UINT MB_YESNOCANCEL = 0x00000003;
inline constexpr UINT MB_YESNO = 0x00000004;
inline constexpr UINT MB_RETRYCANCEL = 0x00000005;
inline constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
inline constexpr UINT MB_ICONHAND = 0x00000010;
inline constexpr UINT MB_ICONERROR = MB_ICONHAND;
inline constexpr UINT MB_ICONSTOP = MB_ICONHAND;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x00000040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button and modality.
inline constexpr UINT MB_DEFBUTTON1 = 0x00000000;
inline constexpr UINT MB_DEFBUTTON2 = 0x00000100;
inline constexpr UINT MB_DEFBUTTON3 = 0x00000200;
inline constexpr UINT MB_APPLMODAL = 0x00000000;
inline constexpr UINT MB_SYSTEMMODAL = 0x00001000;
inline constexpr UINT MB_TASKMODAL = 0x00002000;
inline constexpr UINT MB_SETFOREGROUND = 0x00010000;
inline constexpr UINT MB_TOPMOST = 0x00040000;
inline constexpr UINT MB_RIGHT = 0x00080000;
inline constexpr UINT MB_RTLREADING = 0x00100000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
// The ANSI texts are read in the machine's ANSI code page (GetACP).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Recorded (kvwin::MessageBeeps); answers TRUE.
BOOL MessageBeep(UINT type);

namespace kvwin {

struct MessageBoxRecord {
  std::u16string text, caption;
  UINT type;
  int answer;
};

// Queues the answer of the next box that has none yet (first in, first out).
void QueueMessageBoxAnswer(int answer);
// Every box shown since the last reset, oldest first.
const std::vector<MessageBoxRecord>& MessageBoxRecords();
// Sees each box before it is recorded, with the answer it would get (the
// queued one when `queued`); answers the one taken. Null: no hook.
using MessageBoxHook = std::function<int(const MessageBoxRecord& box, bool queued)>;
void SetMessageBoxHook(MessageBoxHook hook);
// Empties the queue and the records.
void ResetMessageBoxes();
// The sound types of the MessageBeep calls of this process, oldest first;
// the reset empties them.
std::vector<UINT> MessageBeeps();
void ResetMessageBeeps();

}  // namespace kvwin
