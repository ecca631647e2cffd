// The operations that COemUI forwards to: the option items, the sheets,
// the printer-level entries, the job start and the driver option access.
// Each answers TRUE when it did its work.
#pragma once

#include "platform/unidrv/prcomoem.h"

class COemUI;

BOOL OemCommonUIProp(COemUI* ui, DWORD mode, OEMCUIPPARAM* param);
BOOL OemDocumentPropertySheets(COemUI* ui, PROPSHEETUI_INFO* info, LPARAM lParam);
BOOL OemDevicePropertySheets(COemUI* ui, PROPSHEETUI_INFO* info, LPARAM lParam);
// Writes the capability's answer into *result (the driver's own, dwOld,
// when it has none of its own).
BOOL OemDeviceCapabilities(COemUI* ui, OEMUIOBJ* obj, HANDLE printer, LPWSTR device,
                           WORD capability, void* output, DEVMODEW* publicDM, void* oemDM,
                           DWORD dwOld, DWORD* result);
BOOL OemUpgradePrinter(COemUI* ui, DWORD level, BYTE* info);
BOOL OemPrinterEvent(COemUI* ui, LPWSTR printer, INT event, DWORD flags, LPARAM lParam);
// DOCUMENTEVENT_STARTDOCPOST: the job start; `in` holds the job id.
void OemStartDocPost(COemUI* ui, HANDLE printer, HDC dc, ULONG cbIn, void* in);
// The text of a driver feature through the sheet's current parameter
// record; FALSE when it cannot be read.
BOOL OemReadDriverFeature(COemUI* ui, const char* keyword, char* text, DWORD capacity);
// Runs the DIMM font installer owned by the window for the driver's
// font-installer parameter record.
void OemRunFontInstaller(COemUI* ui, HWND parent, OEMFONTINSTPARAM* param);
