// The plug-in's pages on the driver's two property sheets: which tabs
// exist and in which order, their page records, the start tab, the
// Services tab of the services library, and what a sheet frees when it
// closes.
#pragma once

#include <string>

#include "oem/oemui/pagebase.h"
#include "platform/unidrv/prcomoem.h"

class COemUI;

enum : DWORD { kSheetDocument = 1, kSheetDevice = 2 };

// Kept as the OEMUIPSPARAM's user data while a sheet lives (in the
// driver's heap of the call): the common-UI callback and its sheet, the
// handles of the pages added, in order, and the sheet's kind.
struct SheetRecord {
  PFNCOMPROPSHEET callback;
  HANDLE sheet;
  HANDLE pages[6];
  DWORD kind;
};

// A page that the sheet assembly may add: the page object, which of its
// tabs, the templates by reading direction and the tab code of its
// position (0 for the device sheet's About page).
struct SheetPageRow {
  CPageBase* page;
  int entry;
  WORD leftToRight;
  WORD rightToLeft;
  int tabCode;
};

class CModuleLoader;
using ServicesDeInitEntry = void (*)(LPARAM lParam);

// The Services tab while the device sheet lives: the sheet, the services
// library's loader, its ServicesDeInit and the page's lParam it handed out.
struct ServicesTab {
  HANDLE sheet = nullptr;
  CModuleLoader* loader = nullptr;
  ServicesDeInitEntry deInit = nullptr;
  LPARAM lParam = 0;
};

// The base name of the services library when the driver setting names a
// plain file among the driver's dependent files ("kvpsalign" for
// "kvpsalign.dll" or "kvpsalign"), else empty.
std::string ServicesLibraryBase(HANDLE printer, const char* setting);

// The pages of the sheet of `kind` for the private device mode `dm`, in
// tab order (the Services tab is not among them); at most 6.
int SheetPageRows(COemUI* ui, DWORD kind, const OemPrivateDevmode& dm, SheetPageRow* rows);

// Answers the sheet's call by its reason, and stores the answer in
// info->Result: INIT the number of pages added (-1 when none could be),
// GET_INFO_HEADER and DESTROY 1, SET_RESULT the result handed in, any
// other reason 0; a null `info` answers -1.
LONG_PTR SheetHandler(COemUI* ui, PROPSHEETUI_INFO* info, LPARAM lParam, DWORD kind);
