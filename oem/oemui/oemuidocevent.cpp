// COemUI::DocumentEvent: nothing before the install-time pass has ended;
// the plug-in asks the spooler for the job start only.
#include <cstring>

#include "oem/oemui/oemoperations.h"
#include "oem/oemui/oemui.h"
#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"

namespace {

bool InstallationComplete(HANDLE printer) {
  std::u16string name = kOemInstallationComplete;
  DWORD type = 0, needed = 0, value = 1;
  BYTE data[4];
  if (GetPrinterDataW(printer, name.data(), &type, data, sizeof data, &needed) != ERROR_SUCCESS ||
      type != REG_DWORD || needed != 4)
    return false;
  std::memcpy(&value, data, 4);
  return value == 0;
}

bool XpOrLater() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return false;
  return (info.dwPlatformId == VER_PLATFORM_WIN32_NT &&
          (info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion >= 1))) ||
         info.dwPlatformId > VER_PLATFORM_WIN32_NT;
}

// Asks for DOCUMENTEVENT_STARTDOCPOST alone. The filter is written only
// when it has room for the one event; otherwise it learns how many are
// needed.
void AnswerQueryFilter(ULONG cbOut, void* pvOut, INT* piResult) {
  if (!pvOut || cbOut < kDocEventFilterHeader) return;
  auto* filter = static_cast<DOCEVENT_FILTER*>(pvOut);
  filter->cElementsNeeded = 1;
  if (cbOut >= kDocEventFilterHeader + sizeof(DWORD) && filter->cElementsAllocated >= 1) {
    filter->cElementsReturned = 1;
    filter->aDocEventCall[0] = DOCUMENTEVENT_STARTDOCPOST;
  }
  if (piResult) *piResult = DOCUMENTEVENT_SUCCESS;
}

}  // namespace

HRESULT COemUI::DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, void* pvIn,
                              ULONG cbOut, void* pvOut, INT* piResult) {
  if (!InstallationComplete(hPrinter)) return S_OK;
  const bool xp = XpOrLater();
  if (!xp && OemHelper().IsUniversalDriverDevmode(hPrinter)) {
    if (piResult) *piResult = DOCUMENTEVENT_UNSUPPORTED;
    return E_NOTIMPL;
  }
  if (iEsc == DOCUMENTEVENT_QUERYFILTER)
    AnswerQueryFilter(cbOut, pvOut, piResult);
  else if (iEsc == DOCUMENTEVENT_STARTDOCPOST)
    OemStartDocPost(this, hPrinter, hdc, cbIn, pvIn);
  return S_OK;
}
