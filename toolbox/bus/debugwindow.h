// The bus's debug window: a diagnostic window on the calling process's bus
// that lists printers and ports, takes tickets, connects, runs traps and
// dumps status records into its log, each result with its duration.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/window/winuser.h"
#include "toolbox/bus/busrecords.h"
#include "toolbox/bus/debuglog.h"

struct HMENU__;
using HMENU = HMENU__*;
class Bus;

// The rundll entry: "killall", "showall" or "hideall" (any case) close,
// show or hide a running debug window; anything else opens one and runs
// its messages until it has gone.
extern "C" void DebugWindow(HWND window, HINSTANCE instance, LPSTR commandLine, int show);

// The window's messages and commands.
inline constexpr UINT kDebugKillMessage = 1025;
inline constexpr UINT kDebugTrapMessage = 1026;
inline constexpr UINT kDebugShowMessage = 1027;
inline constexpr UINT kDebugHideMessage = 1028;
inline constexpr WORD kDebugMenu = 10;
inline constexpr char kDebugWindowClass[] = "DBWindow_WndClass";

class CDebugWindow {
 public:
  CDebugWindow(HINSTANCE instance, const char* commandLine, int show, HWND caller);
  CDebugWindow(const CDebugWindow&) = delete;
  CDebugWindow& operator=(const CDebugWindow&) = delete;

  // Registers the class, makes and shows the window; false when it
  // cannot be made.
  bool Create();
  // The message loop, until the window has gone.
  void Run();
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Printer item state bits.
  static constexpr uint32_t kTicketHeld = 0x1;
  static constexpr uint32_t kConnected = 0x2;
  static constexpr uint32_t kTrapsEnabled = 0x4;

 private:
  struct PrinterItem {
    uint32_t fTicket = 0;
    uint32_t fState = 0;
    PrinterPortInfo fInfo{};
  };
  struct Popup {
    HMENU fMenu = nullptr;
    int fPosition = -1;
    int fCount = 0;
  };

  void OnCreate(HWND window);
  void Close();
  void OnCommand(WORD id);
  void OnTrap(WPARAM wParam);
  void FindPopups();
  void RebuildPrinterMenu();
  void EnumPrinters();
  void DestroyPrinters();
  // Clears the item's held ticket; false when it held none or the bus
  // kept it.
  bool ReleaseTicket(PrinterItem& item);
  void GetTickets();
  void ClearTickets();
  void TestCommand(WORD id, PrinterItem& item);
  void Connect(PrinterItem& item);
  void Traps(WORD id, PrinterItem& item);
  void PollForTraps(PrinterItem& item);
  void Query(WORD id, PrinterItem& item);
  // The selected printer; null when none is selected or its item has gone.
  PrinterItem* Selected();
  // "<heading><ms> millsecs" and the line end.
  void Timing(const char* heading, uint32_t start);

  HINSTANCE fInstance;
  char fCommandLine[256] = {};
  int16_t fShow;
  Bus* fBus;
  HWND fCaller;
  HWND fWindow = nullptr;
  HMENU fMenu = nullptr;
  Popup fGeneral, fPrinter, fData, fTest;
  CDebugLog fLog;
  std::vector<PrinterItem> fItems;
  int fPrinterEntries = 0;
  UINT fSelected = 0;
  UINT fCheckedTest = 0;
  bool fClosing = false;
};
