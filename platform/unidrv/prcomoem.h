// The universal driver's user-interface plug-in interfaces, with their ids
// and their methods in the published slot order: IPrintOemUI,
// IPrintOemUI2 and the driver's helper IPrintOemDriverUI; and the records
// their calls pass.
#pragma once

#include "platform/com/objbase.h"
#include "platform/spool/winddiui.h"
#include "platform/unidrv/optitem.h"
#include "platform/unidrv/printoem.h"

using FLONG = ULONG;

// {C6A7A9D0-774C-11D1-947F-00A0C90640B8}
inline constexpr IID IID_IPrintOemUI = {
    0xC6A7A9D0, 0x774C, 0x11D1, {0x94, 0x7F, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};
// {292515F9-B54B-489B-9275-BAB56821395E}
inline constexpr IID IID_IPrintOemUI2 = {
    0x292515F9, 0xB54B, 0x489B, {0x92, 0x75, 0xBA, 0xB5, 0x68, 0x21, 0x39, 0x5E}};
// {92B05D50-78BC-11D1-9480-00A0C90640B8}
inline constexpr IID IID_IPrintOemDriverUI = {
    0x92B05D50, 0x78BC, 0x11D1, {0x94, 0x80, 0x00, 0xA0, 0xC9, 0x06, 0x40, 0xB8}};

struct OEMUIPROCS;
// Completes the type that optitem.h only forward-declares, so a plug-in can go from the poemuiobj
// of its call record through pOemUIProcs to the driver's callbacks.
struct OEMUIOBJ {
  DWORD cbSize;
  OEMUIPROCS* pOemUIProcs;
};

inline constexpr DWORD FG_CANCHANGE = 0x00000080;

struct OEMFONTINSTPARAM {
  DWORD cbSize;
  HANDLE hPrinter;
  HANDLE hModule;
  HANDLE hHeap;
  DWORD dwFlags;
  LPWSTR pFontInstallerName;
};

// Arrives as iEsc of DocumentEvent, with pvOut pointing at a DOCEVENT_FILTER for the driver to
// fill.
inline constexpr int DOCUMENTEVENT_QUERYFILTER = 14;

// The spooler's filter of document events: the events the driver asks for.
struct DOCEVENT_FILTER {
  UINT cbSize;
  UINT cElementsAllocated;
  UINT cElementsNeeded;
  UINT cElementsReturned;
  // Declared with one element but used as a variable-length tail: a filter with room for 3 events
  // takes 16 + 3 * 4 = 28 bytes.
  DWORD aDocEventCall[1];
};
// The size without the array; sizeof would already count one event and give 20.
inline constexpr size_t kDocEventFilterHeader = 16;
static_assert(offsetof(DOCEVENT_FILTER, aDocEventCall) == kDocEventFilterHeader);

// Callers reach these methods by vtable slot: after the three of IUnknown, GetInfo is slot 3 and
// UpdateExternalFonts slot 16. Inserting, removing or reordering one breaks binary plug-ins.
struct IPrintOemUI : IUnknown {
  virtual HRESULT GetInfo(DWORD dwMode, void* pBuffer, DWORD cbSize, DWORD* pcbNeeded) = 0;
  // OEMDM_SIZE comes first and reports the private block's size in cbBufSize, so that the caller
  // can allocate it before asking for OEMDM_DEFAULT.
  virtual HRESULT DevMode(DWORD dwMode, OEMDMPARAM* pOemDMParam) = 0;
  virtual HRESULT PublishDriverInterface(IUnknown* pIUnknown) = 0;
  // Called twice: with pOEMOptItems null the plug-in only reports cOEMOptItems, then it fills the
  // array the driver allocated for that count.
  virtual HRESULT CommonUIProp(DWORD dwMode, OEMCUIPPARAM* pOemCUIPParam) = 0;
  virtual HRESULT DocumentPropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) = 0;
  virtual HRESULT DevicePropertySheets(PROPSHEETUI_INFO* pPSUIInfo, LPARAM lParam) = 0;
  virtual HRESULT DevQueryPrintEx(OEMUIOBJ* poemuiobj, DEVQUERYPRINT_INFO* pDQPInfo,
                                  DEVMODEW* pPublicDM, void* pOEMDM) = 0;
  virtual HRESULT DeviceCapabilities(OEMUIOBJ* poemuiobj, HANDLE hPrinter, LPWSTR pDeviceName,
                                     WORD wCapability, void* pOutput, DEVMODEW* pPublicDM,
                                     void* pOEMDM, DWORD dwOld, DWORD* dwResult) = 0;
  virtual HRESULT UpgradePrinter(DWORD dwLevel, BYTE* pDriverUpgradeInfo) = 0;
  virtual HRESULT PrinterEvent(LPWSTR pPrinterName, INT iDriverEvent, DWORD dwFlags,
                               LPARAM lParam) = 0;
  virtual HRESULT DriverEvent(DWORD dwDriverEvent, DWORD dwLevel, BYTE* pDriverInfo,
                              LPARAM lParam) = 0;
  virtual HRESULT QueryColorProfile(HANDLE hPrinter, OEMUIOBJ* poemuiobj, DEVMODEW* pPublicDM,
                                    void* pOEMDM, ULONG ulQueryMode, void* pvProfileData,
                                    ULONG* pcbProfileData, FLONG* pflProfileData) = 0;
  virtual HRESULT FontInstallerDlgProc(HWND hWnd, UINT usMsg, WPARAM wParam, LPARAM lParam) = 0;
  virtual HRESULT UpdateExternalFonts(HANDLE hPrinter, HANDLE hHeap, LPWSTR pwstrCartridges) = 0;

 protected:
  // Protected, so nobody can delete through the interface, since lifetime belongs to Release; not
  // virtual, since that would add slots and shift those of IPrintOemUI2.
  ~IPrintOemUI() = default;
};

// Its methods follow the inherited ones, from slot 17 on, so the same pointer also serves callers
// of IPrintOemUI.
struct IPrintOemUI2 : IPrintOemUI {
  virtual HRESULT QueryJobAttributes(HANDLE hPrinter, DEVMODEW* pDevmode, DWORD dwLevel,
                                     BYTE* lpAttributeInfo) = 0;
  virtual HRESULT HideStandardUI(DWORD dwMode) = 0;
  virtual HRESULT DocumentEvent(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, void* pvIn,
                                ULONG cbOut, void* pvOut, INT* piResult) = 0;

 protected:
  ~IPrintOemUI2() = default;
};

// DrvGetDriverSetting and DrvUpdateUISetting take the same arguments as the OEMUIPROCS callbacks
// but return HRESULT, where S_OK is 0; test with SUCCEEDED, not as a BOOL.
struct IPrintOemDriverUI : IUnknown {
  virtual HRESULT DrvGetDriverSetting(void* pci, LPCSTR Feature, void* pOutput, DWORD cbSize,
                                      DWORD* pcbNeeded, DWORD* pdwOptionsReturned) = 0;
  virtual HRESULT DrvUpgradeRegistrySetting(HANDLE hPrinter, LPCSTR pFeature, LPCSTR pOption) = 0;
  virtual HRESULT DrvUpdateUISetting(void* pci, void* pOptItem, DWORD dwPreviousSelection,
                                     DWORD dwMode) = 0;

 protected:
  ~IPrintOemDriverUI() = default;
};
