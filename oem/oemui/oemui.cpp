// The plug-in object: its life, its interfaces and the methods that answer
// at once or forward.
#include "oem/oemui/oemui.h"

#include <cstring>

#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemoperations.h"
#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/interlocked.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"

namespace {

// Answers the universal driver's calls on the plug-in as a reference-counted COM object. Most
// methods pass the object itself to an operation, which reaches the shared pages, rules and
// printer context through it, and turn the BOOL answer into S_OK or E_FAIL. PublishDriverInterface
// stores the driver's helper interface, held until the object dies. The font methods first read a
// driver feature and decline while it is off.
HRESULT Result(BOOL ok) { return ok ? S_OK : E_FAIL; }

// Each test stops at the first mismatch, so a shorter text is never read past its terminator. The
// last test refuses anything longer: "True" passes, "TRUE " does not.
bool IsTrue(const char* text) {
  return (text[0] == 'T' || text[0] == 't') && (text[1] == 'R' || text[1] == 'r') &&
         (text[2] == 'U' || text[2] == 'u') && (text[3] == 'E' || text[3] == 'e') && text[4] == 0;
}

// Whether the driver feature KVFontInstaller currently reads "TRUE".
bool FontInstallerOn(COemUI* ui) {
  char text[64] = {};
  return OemReadDriverFeature(ui, OemFeatureKeyword(OemFeature::kFontInstaller), text,
                              sizeof text) &&
         IsTrue(text);
}

}  // namespace

// The reference count starts at 1, so the creator owns a reference without calling AddRef and must
// release it.
COemUI::COemUI() { OemObjectCreated(); }

COemUI::~COemUI() {
  PrinterContext& c = fPrinterContext;
  // These lists must come from the local heap, as LocalFree ends them here; a list never filled is
  // null, which LocalFree accepts.
  for (void* list : {static_cast<void*>(c.fPaperNames), static_cast<void*>(c.fPaperIds),
                     static_cast<void*>(c.fPaperSizes), static_cast<void*>(c.fBinNames),
                     static_cast<void*>(c.fBinIds), static_cast<void*>(c.fMediaTypeNames),
                     static_cast<void*>(c.fMediaTypeIds)})
    LocalFree(list);
  if (fHelper) fHelper->Release();
  if (fStringLibrary) FreeLibrary(fStringLibrary);
  OemObjectDestroyed();
}

HRESULT COemUI::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // The three identifiers share one pointer, since IPrintOemUI2 extends the older interface and
  // COM wants the same IUnknown each time.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUI2) ||
      IsEqualIID(riid, IID_IPrintOemUI)) {
    *ppv = static_cast<IPrintOemUI2*>(this);
    // This reference belongs to the caller, who must release it.
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG COemUI::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&fRefs)); }

ULONG COemUI::Release() {
  // The count is kept in a local because the object, and fRefs with it, is gone after the delete.
  const LONG n = InterlockedDecrement(&fRefs);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT COemUI::GetInfo(DWORD dwMode, void* pBuffer, DWORD cbSize, DWORD* pcbNeeded) {
  return Result(OemHelper().OemGetInfo(dwMode, pBuffer, cbSize, pcbNeeded));
}

HRESULT COemUI::PublishDriverInterface(IUnknown* pIUnknown) {
  if (fHelper) return S_OK;  // the first helper stays
  void* helper = nullptr;
  // A successful query already carries a reference, so no AddRef follows; the destructor's Release
  // balances it.
  if (!pIUnknown || FAILED(pIUnknown->QueryInterface(IID_IPrintOemDriverUI, &helper)) || !helper) {
    fHelper = nullptr;
    return E_FAIL;
  }
  fHelper = static_cast<IPrintOemDriverUI*>(helper);
  return S_OK;
}

HRESULT COemUI::CommonUIProp(DWORD dwMode, OEMCUIPPARAM* pOemCUIPParam) {
  return Result(OemCommonUIProp(this, dwMode, pOemCUIPParam));
}

HRESULT COemUI::DocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) {
  return Result(OemDocumentPropertySheets(this, pPSUIInfo, lParam));
}

HRESULT COemUI::DevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) {
  return Result(OemDevicePropertySheets(this, pPSUIInfo, lParam));
}

HRESULT COemUI::DevQueryPrintEx(OEMUIOBJ*, DEVQUERYPRINT_INFO*, DEVMODEW*, void*) { return S_OK; }

HRESULT COemUI::DeviceCapabilities(OEMUIOBJ* poemuiobj, HANDLE hPrinter, LPWSTR pDeviceName,
                                   WORD wCapability, void* pOutput, DEVMODEW* pPublicDM,
                                   void* pOEMDM, DWORD dwOld, DWORD* dwResult) {
  // Starts as the driver's own answer, which therefore stands if the operation writes nothing. The
  // operation's BOOL is not used, and the driver gets S_OK either way.
  DWORD result = dwOld;
  OemDeviceCapabilities(this, poemuiobj, hPrinter, pDeviceName, wCapability, pOutput, pPublicDM,
                        pOEMDM, dwOld, &result);
  // The driver's own bins stay counted (unsigned, so -1 stays -1).
  if ((wCapability == DC_BINS || wCapability == DC_BINNAMES) && result < dwOld) result = dwOld;
  // With dwOld 4, a bin answer of 2 has been raised to 4 while 6 stands; other capabilities pass
  // unchanged.
  if (dwResult) *dwResult = result;
  return S_OK;
}

HRESULT COemUI::UpgradePrinter(DWORD dwLevel, BYTE* pDriverUpgradeInfo) {
  return Result(OemUpgradePrinter(this, dwLevel, pDriverUpgradeInfo));
}

HRESULT COemUI::PrinterEvent(LPWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags, LPARAM lParam) {
  return Result(OemPrinterEvent(this, pPrinterName, iDriverEvent, dwFlags, lParam));
}

HRESULT COemUI::DriverEvent(DWORD, DWORD, BYTE* pDriverInfo, LPARAM lParam) {
  // Missing arguments only set the last error; the answer is E_NOTIMPL in both cases.
  if (!pDriverInfo || !lParam) SetLastError(ERROR_INVALID_DATA);
  return E_NOTIMPL;
}

HRESULT COemUI::QueryColorProfile(HANDLE, OEMUIOBJ*, DEVMODEW*, void*, ULONG, void*, ULONG*,
                                  FLONG*) {
  return E_NOTIMPL;
}

HRESULT COemUI::FontInstallerDlgProc(HWND hWnd, UINT, WPARAM, LPARAM lParam) {
  // The feature is read again at each call, so a change takes effect without a new object.
  // E_NOTIMPL tells the driver that the plug-in does not handle the request.
  if (!FontInstallerOn(this)) return E_NOTIMPL;
  auto* param = reinterpret_cast<OEMFONTINSTPARAM*>(lParam);
  // The flags are compared as a whole, so a further bit beside FG_CANCHANGE keeps the installer
  // from running. S_OK is returned even then.
  if (param && param->dwFlags == FG_CANCHANGE && hWnd) OemRunFontInstaller(this, hWnd, param);
  return S_OK;
}

HRESULT COemUI::UpdateExternalFonts(HANDLE, HANDLE, LPWSTR) {
  // Updates nothing itself; it answers by the same feature as FontInstallerDlgProc, so the two
  // agree on who handles fonts.
  return FontInstallerOn(this) ? S_OK : E_NOTIMPL;
}

HRESULT COemUI::QueryJobAttributes(HANDLE, DEVMODEW*, DWORD, BYTE*) { return E_NOTIMPL; }

HRESULT COemUI::HideStandardUI(DWORD) { return E_NOTIMPL; }
