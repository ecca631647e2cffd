// The holder of the toolbox's modeless property sheet: its three pages,
// the resource module and the services library, and the sheet's window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/win32/window/winuser.h"

class CISStringList;
class CToolboxPage;

// Page numbers of the sheet.
inline constexpr int kStatusPage = 0;
inline constexpr int kInformationPage = 1;
inline constexpr int kServicesPage = 2;

class CToolboxSheet {
 public:
  // Takes both modules (either may be null); frees them, then the pages.
  CToolboxSheet(HINSTANCE resourceModule, HMODULE servicesModule);
  ~CToolboxSheet();
  CToolboxSheet(const CToolboxSheet&) = delete;
  CToolboxSheet& operator=(const CToolboxSheet&) = delete;

  // Builds the pages the capability record names (at most three) and opens
  // the sheet; without a printer on a non-local port, a model with word 0
  // bit 0x200 shows no status page. The sheet's window, null on failure.
  HWND Show(const uint32_t capability[20]);

  // String (id & 0xffff) + 768 of the resource module; 0 when absent.
  int LoadMessageString(uint32_t id, char* buffer, int size) const;

  CToolboxPage* GetPage(int number) const;
  HWND GetWindow() const { return fWindow; }
  HINSTANCE GetResourceModule() const { return fResourceModule; }
  HMODULE GetServicesModule() const { return fServicesModule; }

 private:
  std::unique_ptr<CToolboxPage> fPages[3];
  HINSTANCE fResourceModule;
  HMODULE fServicesModule;
  HWND fWindow = nullptr;
};

// The sheet's caption: the model series' name in format string 1574.
void FormatSheetTitle(HINSTANCE resourceModule, const char* series, char* out, size_t size);
// The series name of the first model the services library supports.
void GetSeriesName(char* out, int size);

// The tray tip that names the printer by its driver: the supported model
// name the driver name begins with (the shortest, followed by a space or
// the end), then " Toolbox"; a driver name of no model has its last seven
// characters replaced by "Toolbox" (a shorter name whole).
std::string DriverTrayTip(const std::string& driverName, const CISStringList& models);
// The same over the models the services support.
std::string DriverTrayTip(const std::string& driverName);

struct DLGTEMPLATE;
// Dialog template `id` of the module, loaded; null when absent.
const DLGTEMPLATE* LoadDialogTemplate(HINSTANCE module, uint32_t id);
