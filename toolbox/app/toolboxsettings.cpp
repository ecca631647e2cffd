// The application's settings in the per-user store and its trap table.
#include <cstring>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/window/controls.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/bus/busrecords.h"

namespace {

constexpr uint32_t kDefaultTimeOut = 60000;
constexpr uint16_t kDefaultBidi = 1;
constexpr uint32_t kDefaultPosition = 100;
constexpr DWORD kMinimized = 0x20000000u;  // WS_MINIMIZE

// The printer's position in the list; 0 when it is not there.
int IndexOf(CSList* list, const char* printer) {
  if (!list || !printer || !*printer) return 0;
  CSListIterator it(*list);
  int index = 0;
  for (it.Head(); it.IsValid(); it.GetNext(), ++index) {
    const auto* r = static_cast<const PrinterPortInfo*>(list->Peek(it));
    // The comparison stops at the field's size, so a name that fills it without a terminator is
    // not read past its end.
    if (r && strncmp(r->fPrinterName, printer, sizeof r->fPrinterName) == 0) return index;
  }
  return 0;
}

}  // namespace

void CToolboxApp::LoadSettings() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char fallback[10];
  DefaultUsagetrailDate(now.wYear, now.wMonth, now.wDay, fallback);
  // Set before the store is opened, so there is a usable date even when the store cannot be
  // opened.
  std::memcpy(fNextUsageDate, fallback, sizeof fNextUsageDate);
  int error = 1;
  PerToolbox store(&error);
  if (error != 0) return;
  // Each of these calls writes the default when the value is absent, so the first start fills the
  // store.
  fTimeOut = store.RetrieveOrStoreDWord("Time Out", kDefaultTimeOut);
  fEnableBidi = store.RetrieveOrStoreWord("Enable Bi-di", kDefaultBidi);
  store.RetrieveOrStoreStr("Auto Usagetrail", fNextUsageDate, sizeof fNextUsageDate, fallback);
}

void CToolboxApp::LoadCurrentPrinter(const CommandLineOptions& options) {
  int error = 1;
  PerToolbox store(&error);
  if (error == 0) {
    fX = static_cast<int>(store.RetrieveOrStoreDWord("x", kDefaultPosition));
    fY = static_cast<int>(store.RetrieveOrStoreDWord("y", kDefaultPosition));
  }
  char stored[256] = {};
  const char* printer = options.fSecondName;
  // fDefault selects the stored name; otherwise the name from the command line is used. If the
  // store fails, the name stays empty and position 0 is chosen.
  if (options.fDefault) {
    if (error == 0) store.RetrieveStr("Current Printer", stored, sizeof stored);
    printer = stored;
  }
  fCurrentPrinter = IndexOf(fPrinterList, printer);
}

void CToolboxApp::SaveSettings() {
  int error = 1;
  PerToolbox store(&error);
  if (error != 0) return;
  if (fPrinterList) {
    CSListIterator it(*fPrinterList);
    if (const auto* r =
            static_cast<const PrinterPortInfo*>(it[static_cast<size_t>(fCurrentPrinter)])) {
      // One byte longer than the field and zeroed, so the copy ends properly even if the field is
      // full.
      char name[sizeof r->fPrinterName + 1] = {};
      std::memcpy(name, r->fPrinterName, sizeof r->fPrinterName);
      store.StoreStr("Current Printer", name);
    }
  }
  RECT frame{};
  // A minimised window's frame is not its normal place, so the position saved earlier is kept.
  if (fSheetWindow && !(GetWindowLongPtrW(fSheetWindow, GWL_STYLE) & kMinimized) &&
      GetWindowRect(fSheetWindow, &frame)) {
    store.StoreDWord("x", static_cast<uint32_t>(frame.left));
    store.StoreDWord("y", static_cast<uint32_t>(frame.top));
  }
}

// The size given here is the table's capacity; SetTrapState never grows it.
void CToolboxApp::ResetTrapTable(size_t entries) { fTraps.assign(entries, TrapEntry{0, 0}); }

// Looks for the ticket first and for a free entry only afterwards, so a ticket never takes two
// entries. Ticket 0 marks a free entry. When the table is full, a new ticket is dropped silently.
void CToolboxApp::SetTrapState(uint32_t ticket, int result) {
  for (TrapEntry& e : fTraps)
    if (e.fTicket == ticket) {
      e.fResult = result;
      return;
    }
  for (TrapEntry& e : fTraps)
    if (e.fTicket == 0) {
      e = {ticket, result};
      return;
    }
}

// An unknown ticket gives 0, which cannot be told from a stored result of 0.
int CToolboxApp::GetTrapState(uint32_t ticket) const {
  int result = 0;
  for (const TrapEntry& e : fTraps)
    if (e.fTicket == ticket) result = e.fResult;
  return result;
}
