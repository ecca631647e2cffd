// The common property sheet's option items as the universal driver hands
// them to its plug-in (OPTITEM, OPTTYPE, OPTPARAM, OIEXT, with the fields
// the plug-in uses; in memory only, sized for this platform), and the
// CommonUIProp record with the driver's two callbacks.
#pragma once

#include "platform/win32/base/windef.h"
#include "platform/win32/base/wingdi.h"

inline constexpr DWORD OPTIF_HIDE = 0x00000002;
inline constexpr DWORD OPTIF_CALLBACK = 0x00000004;
inline constexpr DWORD OPTIF_CHANGED = 0x00000008;
inline constexpr DWORD OPTIF_DISABLED = 0x00000020;
inline constexpr DWORD OPTIF_EXT_DISABLED = 0x00000100;
inline constexpr DWORD OPTIF_HAS_POIEXT = 0x00010000;
inline constexpr DWORD OPTIF_EXT_IS_EXTPUSH = 0x00000400;
inline constexpr BYTE OPTPF_HIDE = 0x01;
// The warning overlay the driver puts on an option its constraints forbid.
inline constexpr BYTE OPTPF_OVERLAY_WARNING_ICON = 0x08;

inline constexpr DWORD OEMCUIP_DOCPROP = 1;
inline constexpr DWORD OEMCUIP_PRNPROP = 2;

// Public device-mode ids of the driver's items.
inline constexpr BYTE DMPUB_NONE = 0, DMPUB_ORIENTATION = 1, DMPUB_SCALE = 2,
                      DMPUB_COPIES_COLLATE = 3, DMPUB_DEFSOURCE = 4, DMPUB_PRINTQUALITY = 5,
                      DMPUB_COLOR = 6, DMPUB_DUPLEX = 7, DMPUB_TTOPTION = 8, DMPUB_FORMNAME = 9;
inline constexpr BYTE DMPUB_MEDIATYPE = 12;

// A name below 0x10000 is a resource id, not a text.
inline bool IsResourceName(const void* name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

struct OPTPARAM {
  WORD cbSize;
  BYTE Flags;
  BYTE Style;
  LPWSTR pData;  // the option's display name
  ULONG_PTR IconID;
  intptr_t lParam;
  DWORD dwReserved[2];
};

struct OPTTYPE {
  WORD cbSize;
  BYTE Type;
  BYTE Flags;
  WORD Count;
  WORD BegCtrlID;
  OPTPARAM* pOptParam;
  WORD Style;
  WORD wReserved[3];
  ULONG_PTR dwReserved[3];
};

struct OIEXT {
  WORD cbSize;
  WORD Flags;
  HINSTANCE hInstCaller;
  LPWSTR pHelpFile;
  ULONG_PTR dwReserved[4];
};

// The extended push button of an item (pExtPush, with OPTIF_EXT_IS_EXTPUSH).
struct EXTPUSH {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  void* DlgProc;
  ULONG_PTR IconID;
  void* DlgTemplate;
  ULONG_PTR dwReserved[3];
};

struct OPTITEM {
  WORD cbSize;
  BYTE Level;
  BYTE DlgPageIdx;
  DWORD Flags;
  ULONG_PTR UserData;  // a driver item: its record, the keyword pointer at byte 8
  LPWSTR pName;
  LONG Sel;
  void* pExtChkBox;
  OPTTYPE* pOptType;
  DWORD HelpIndex;
  BYTE DMPubID;
  BYTE UserItemID;
  WORD wReserved;
  OIEXT* pOIExt;
  ULONG_PTR dwReserved[3];
};

// The driver's record behind a driver item's UserData.
struct UNIDRV_ITEM_RECORD {
  DWORD dwReserved[2];
  const char* pKeyword;  // 8-bit, the ANSI code page
};
static_assert(offsetof(UNIDRV_ITEM_RECORD, pKeyword) == 8);

using DrvGetDriverSettingProc = BOOL (*)(void* pci, LPCSTR feature, void* output, DWORD size,
                                         DWORD* needed, DWORD* optionsReturned);
using DrvUpdateUISettingProc = BOOL (*)(void* pci, void* optItem, DWORD previousSelection,
                                        DWORD mode);

struct OEMUIPROCS {
  DrvGetDriverSettingProc DrvGetDriverSetting;
  DrvUpdateUISettingProc DrvUpdateUISetting;
};

struct OEMUIOBJ;
using OEMCUIPCALLBACK = LONG (*)(void* callbackParam, struct OEMCUIPPARAM* param);

struct OEMCUIPPARAM {
  DWORD cbSize;
  OEMUIOBJ* poemuiobj;
  HANDLE hPrinter;
  LPWSTR pPrinterName;
  HANDLE hModule;
  HANDLE hOEMHeap;
  DEVMODEW* pPublicDM;
  void* pOEMDM;
  DWORD dwFlags;
  OPTITEM* pDrvOptItems;
  DWORD cDrvOptItems;
  OPTITEM* pOEMOptItems;
  DWORD cOEMOptItems;
  void* pOEMUserData;
  OEMCUIPCALLBACK OEMCUIPCallback;
};

// The record of a plug-in's property-sheet call (DocumentPropertySheets,
// DevicePropertySheets): the printer, the plug-in's module, the driver's
// heap of the call, both device modes and the plug-in's user data.
struct OEMUIPSPARAM {
  DWORD cbSize;
  OEMUIOBJ* poemuiobj;
  HANDLE hPrinter;
  LPWSTR pPrinterName;
  HANDLE hModule;
  HANDLE hOEMHeap;
  DEVMODEW* pPublicDM;
  void* pOEMDM;
  void* pOEMUserData;
  DWORD dwFlags;
  void* pOemEntry;
};

// What the common property sheet tells an item callback.
inline constexpr WORD CPSUICB_REASON_SEL_CHANGED = 0, CPSUICB_REASON_EXTPUSH = 5,
                      CPSUICB_REASON_APPLYNOW = 6, CPSUICB_REASON_OPTITEM_SETFOCUS = 7,
                      CPSUICB_REASON_ITEMS_REVERTED = 8, CPSUICB_REASON_SETACTIVE = 10,
                      CPSUICB_REASON_KILLACTIVE = 11;
inline constexpr LONG CPSUICB_ACTION_NONE = 0, CPSUICB_ACTION_OPTIF_CHANGED = 1;

struct HWND__;
using HWND = HWND__*;

struct CPSUICBPARAM {
  WORD cbSize;
  WORD Reason;
  HWND hDlg;
  OPTITEM* pOptItem;
  WORD cOptItem;
  WORD Flags;
  OPTITEM* pCurItem;
  LONG OldSel;
  ULONG_PTR UserData;
  ULONG_PTR Result;
};
