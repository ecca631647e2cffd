// The outside services library that the driver setting "PSAlignmentFile"
// names: its ServicesInit hands the plug-in one property page (an
// in-memory dialog template, its procedure and lParam) and its
// ServicesDeInit ends the page's life. Beside it lies "kvsvcaux.DLL", which
// the plug-in maps and never calls. Both are there only once a test or a
// host installs them into a driver directory; their calls are recorded.
#pragma once

#include <string>

#include "platform/unidrv/optitem.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/win32/window/winuser.h"

inline constexpr char kServicesLibraryName[] = "kvpsalign.dll";

// The entries' types, found by name.
using ServicesInitProc = BOOL (*)(void* loader, OEMUIPSPARAM* sheet, OEMCUIPPARAM* items,
                                  IPrintOemDriverUI* helper, HINSTANCE* instance, DLGPROC* proc,
                                  LPARAM* lParam, const DLGTEMPLATE** dialogTemplate);
using ServicesDeInitProc = void (*)(LPARAM lParam);

struct KvServicesCalls {
  int fInits = 0;
  int fDeInits = 0;
  int fCompanionAttaches = 0;  // the companion's entry point: never run
  int fPagesMade = 0;          // WM_INITDIALOG of the services page
  std::u16string fPrinter;     // of the last ServicesInit
};

// Registers "<directory>\kvpsalign.dll" (with `refuse`, ServicesInit
// answers FALSE) and "<directory>\kvsvcaux.DLL"; the full paths go with
// KvRemoveServicesLibrary.
void KvInstallServicesLibrary(const std::u16string& driverDirectory, bool refuse = false);
void KvRemoveServicesLibrary(const std::u16string& driverDirectory);
KvServicesCalls KvServicesLibraryCalls();
