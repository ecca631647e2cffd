// The toolbox's application object, as far as the usage report needs it:
// its main window, its resource module, the status object of its current
// printer, and the usage worker it starts.
#pragma once

#include <cstdint>

#include "platform/win32/base/windef.h"

struct HWND__;
using HWND = HWND__*;

class CPrinterStatus;

// The final action of a usage report.
enum UsageJob : uint32_t {
  kUsageJobReport = 1,       // the usage report form
  kUsageJobSupport = 2,      // the support form
  kUsageJobSupplyOrder = 3,  // the supplies order form
  kUsageJobAgent = 4,        // message 251 to the usage agent's window
};

class CToolboxApp {
 public:
  CToolboxApp() = default;
  virtual ~CToolboxApp() = default;
  CToolboxApp(const CToolboxApp&) = delete;
  CToolboxApp& operator=(const CToolboxApp&) = delete;

  // Starts a usage worker for the job: 1 when one was started, 0 when one
  // already runs (that run keeps its own job).
  int StartUsageWorker(uint32_t job);

  // Two-letter language and country codes (each buffer 3 bytes) by string
  // 1592 of the resource module; a listed first letter none of whose tests
  // match writes nothing.
  void GetLanguageAndCountry(char* language, char* country);

  HWND GetMainWindow() const { return fMainWindow; }
  void SetMainWindow(HWND window) { fMainWindow = window; }
  HINSTANCE GetResourceModule() const { return fResourceModule; }
  void SetResourceModule(HINSTANCE module) { fResourceModule = module; }

  // The status object of the current printer; null when there is none.
  CPrinterStatus* CurrentStatus() const { return fCurrentStatus; }
  void SetCurrentStatus(CPrinterStatus* status) { fCurrentStatus = status; }

  // Opens the web form of a usage job (1 to 3) once its document is
  // written; runs on the worker's thread.
  virtual void OpenUsageJobForm(uint32_t job);

 private:
  HWND fMainWindow = nullptr;
  HINSTANCE fResourceModule = nullptr;
  CPrinterStatus* fCurrentStatus = nullptr;  // owned by the status page
};
