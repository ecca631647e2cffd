// What other programs ask the toolbox's main window, and the debug
// help-id list: the parts of the main window's interface that read outside
// input.
//
// WM_COPYDATA: dwData the kind (100 to 110 accepted, 101 and 102
// answered), lpData a port name with its NUL within cbData bytes.
//   101: query 113 (240 bytes); with bit 3 of byte 4, (u32 at 168 >> 20) + 1
//   102: query 146 (16 bytes); (bit 0 of byte 8) + 1
// Err.ini's [HELPIDS] section: "name=number" entries, each ended by a NUL,
// the section by a second NUL.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/window/winuser.h"

struct PrinterPortInfo;
class CPrinterStatus;

inline constexpr UINT WM_COPYDATA = 0x004A;
struct COPYDATASTRUCT {
  ULONG_PTR dwData;
  DWORD cbData;
  void* lpData;
};

inline constexpr ULONG_PTR kCopyDataFirstKind = 100;
inline constexpr ULONG_PTR kCopyDataLastKind = 110;
inline constexpr ULONG_PTR kCopyDataInkLevel = 101;
inline constexpr ULONG_PTR kCopyDataDuplexer = 102;

// The port name of a query: the kind when it is accepted and the name ends
// within cbData (and fits `size`), else 0 with an empty name.
ULONG_PTR ReadCopyDataPort(const COPYDATASTRUCT* data, char* port, size_t size);

// The answer of an accepted kind about the printer's status object; 0 when
// the kind is not answered or the query fails.
LRESULT AnswerCopyData(ULONG_PTR kind, CPrinterStatus& status);

// The whole query against the status objects (each with its printer
// record): the first whose port name equals the query's answers.
using StatusOfPort = std::pair<const PrinterPortInfo*, CPrinterStatus*>;
LRESULT OnCopyData(const COPYDATASTRUCT* data, const std::vector<StatusOfPort>& statuses);

// The usage agent's class: message 252 is answered to its windows only.
inline constexpr char kUsageAgentClass[] = "USAGETRAIL - KVCB";
inline constexpr UINT kMsgAgentAsks = 252;
inline constexpr UINT kMsgAgentAnswer = 253;
// Posts 253 (wParam 1 once status runs, else 0) to a window of the agent's
// class; 0 when the window is none of its.
int AnswerUsageAgent(HWND from, bool statusStarted);

// The entries of a [HELPIDS] section of `size` bytes: an entry without "="
// is passed over, and a section without its closing NULs ends at `size`.
struct HelpIdEntry {
  std::string fName;
  uint32_t fId;
};
std::vector<HelpIdEntry> ParseHelpIdSection(const char* section, size_t size);
