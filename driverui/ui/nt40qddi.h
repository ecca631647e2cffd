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

// Keeps the library's file and the activity of its exports. (The thread
// that holds the library loaded between calls comes with the document
// events.)
class GLibraryKeeper {
 public:
  void MarkActivity();
  void Start(void* module);
  void SetDocumentOpen(bool open);
  int32_t Activity();
  const std::u16string& Path() const { return fPath; }

 private:
  std::mutex fMutex;
  std::u16string fPath;
  int32_t fActivity = 0;
  bool fDocumentOpen = false;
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
INT_PTR DlgProcHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, GUIData* data);
UINT PropPageCallback(HWND window, UINT message, PROPSHEETPAGEW* page);
LONG_PTR NonPropPageSheet(HANDLE sheet, UINT function, LPARAM first, LPARAM second);
}
