// The printer services under the printer object base, chosen at run time:
// the spooler's in the user-interface DLL, the engine's in the renderer
// (which also switches on the renderer's own behaviour of the base).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One spooler form (FORM_INFO_1): flags, name and size in micrometres.
struct GSpoolerForm {
  uint32_t fFlags;
  std::u16string fName;
  int32_t fWidth;
  int32_t fLength;
};

class GPrinterServices {
 public:
  virtual ~GPrinterServices();
  // True in the renderer: nothing is stored by name, no custom form is
  // registered, no application-flags setting is read.
  virtual bool IsRenderer() const = 0;
  // 1 when the printer's level-2 information names a server.
  virtual int32_t IsRemote(void* printer) = 0;
  // The forms list (level 1), in the spooler's order; empty on failure.
  virtual std::vector<GSpoolerForm> EnumForms(void* printer) = 0;
  // dots * 25400 / resolution: micrometres of a device length.
  virtual int32_t DotsToMicrons(int32_t dots, uint16_t resolution) = 0;
};

// The process's services: the spooler's unless a renderer set its own.
GPrinterServices& PrinterServices();
// Installs the renderer's services (null puts the spooler's back).
void SetPrinterServices(GPrinterServices* services);
