// The forwarded operations that the sheets, the printer-level entries and
// the job start will bring: until then each fails and changes nothing.
#include "oem/oemui/autoconfig.h"
#include "oem/oemui/oemoperations.h"
#include "platform/spool/winddiui.h"

namespace {

BOOL NotYet() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // namespace

BOOL OemUpgradePrinter(COemUI*, DWORD, BYTE*) { return NotYet(); }
// Until the printer event's other steps come, a new printer gets its tray
// and media tables and its automatic configuration.
BOOL OemPrinterEvent(COemUI*, LPWSTR printer, INT event, DWORD, LPARAM) {
  if (event != PRINTER_EVENT_INITIALIZE || !printer) return NotYet();
  const CUiHelper helper;
  helper.WriteTrayInfo(printer);
  helper.WriteMediaInfo(printer);
  RunInstallAutoConfiguration(printer);
  return TRUE;
}
void OemStartDocPost(COemUI*, HANDLE, HDC) {}
BOOL OemReadDriverFeature(COemUI*, const char*, char* text, DWORD capacity) {
  if (text && capacity) text[0] = 0;
  return NotYet();
}
void OemShowFontInstaller(COemUI*, HWND) {}
