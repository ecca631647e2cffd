// The user-interface library's entry point and exports, as the spooler and
// applications reach them (by name, through the library's export table);
// in-process callers and tests may call them directly.
//
// The exports: DllMain; DrvDeviceCapabilities, DrvDocumentProperties,
// DrvAdvancedDocumentProperties, PrinterProperties,
// DrvDocumentPropertySheets, DrvDevicePropertySheets, DrvConvertDevMode,
// DevQueryPrintEx, DrvUpgradePrinter, DrvPrinterEvent, DrvDocumentEvent,
// KVDrv_RegisterExtension; DlgProcHook, PropPageCallback, NonPropPageSheet.
// Each answers its failure value when no per-printer object can be had.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/spool/winddiui.h"
#include "platform/win32/window/compstui.h"

struct GUIData;
struct PageExtensionRecord;

// Holds one extra reference to the library while its exports are in use:
// a keeper thread wakes every interval and gives the reference back once an
// interval passed with no export call and no device context open, or once
// the thread that took the reference has ended while no context is open.
class GLibraryKeeper {
 public:
  static constexpr DWORD kInterval = 500;

  void MarkActivity();
  // Takes the reference on the library's own file (when none is held).
  void Start(void* module);
  void StartPath(const std::u16string& path);
  // While a document is open the reference stays; opening one takes it
  // again when the keeper had let go.
  void SetDocumentOpen(bool open);
  int32_t Activity();
  bool Holding();
  const std::u16string& Path() const { return fPath; }
  // Makes a running keeper thread give its reference back now, and waits
  // for it to end.
  void Stop();

 private:
  bool AcquireLocked();
  void TakeAgain();
  static DWORD Run(void* keeper);

  std::mutex fMutex;
  std::u16string fPath;
  int32_t fActivity = 0;
  bool fDocumentOpen = false;
  HMODULE fHeld = nullptr;
  HANDLE fThread = nullptr;  // kept only to wait for the thread in Stop
  HANDLE fStop = nullptr;
  HANDLE fOwner = nullptr;  // the thread that took the reference
};

GLibraryKeeper& UiLibraryKeeper();
// For tests: the attach step (1 factory, 2 reserve, 4 server) that fails.
void KvFailAttachStepForTest(int step);

extern "C" {
BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR device, WORD index, void* output,
                            DEVMODEW* devMode);
LONG DrvDocumentProperties(HWND window, HANDLE printer, LPWSTR device, DEVMODEW* output,
                           DEVMODEW* input, DWORD mode);
LONG DrvAdvancedDocumentProperties(HWND window, HANDLE printer, LPWSTR device, DEVMODEW* output,
                                   DEVMODEW* input);
// Exported as "PrinterProperties" (the spooler's call of that name is
// another function).
BOOL UiPrinterProperties(HWND window, HANDLE printer) __asm__("PrinterProperties");
LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
BOOL DrvConvertDevMode(LPWSTR printer, DEVMODEW* input, DEVMODEW* output, LONG* size, DWORD mode);
BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
BOOL DrvUpgradePrinter(DWORD level, LPBYTE info);
BOOL DrvPrinterEvent(LPWSTR printer, int event, DWORD flags, LPARAM param);
int DrvDocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, void* in, ULONG outSize,
                     void* out);
uint32_t KVDrv_RegisterExtension(const char* printer, const char* extension, int32_t flag);
INT_PTR DlgProcHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                    PageExtensionRecord* record);
UINT PropPageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);
LONG_PTR NonPropPageSheet(HANDLE sheet, UINT function, LPARAM first, LPARAM second);
// The driver's own property pages, served as a page extension.
uint16_t UI_INTERFACEVERSION();
uint16_t UI_INITIALIZE(PageExtensionRecord* record, uint32_t mode);
uint16_t UI_DESTROY(PageExtensionRecord* record);
uint16_t UI_CONFIGTOSETTINGS(PageExtensionRecord* record);
uint16_t UI_SETTINGSTOCONFIG(PageExtensionRecord* record);
}
