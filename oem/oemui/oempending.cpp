// The forwarded operations that the sheets, the printer-level entries and
// the job start will bring: until then each fails and changes nothing.
#include "oem/oemui/oemoperations.h"

namespace {

BOOL NotYet() {
  SetLastError(ERROR_NOT_SUPPORTED);
  return FALSE;
}

}  // namespace

BOOL OemReadDriverFeature(COemUI*, const char*, char* text, DWORD capacity) {
  if (text && capacity) text[0] = 0;
  return NotYet();
}
void OemShowFontInstaller(COemUI*, HWND) {}
