// The key of every driver-server request: a printer's handle, its printer,
// driver and port names, and a flag word.
#pragma once

#include <cstdint>

#include "platform/rw/wstring.h"

class GPrinterKey {
 public:
  GPrinterKey() = default;
  GPrinterKey(void* handle, const RWWString& printer, const RWWString& driver,
              const RWWString& port, uint32_t flags);
  // From a handle or a name: the driver and port names (and the printer's
  // own name) come from the spooler. A key built from a name keeps no handle.
  GPrinterKey(void* handle, const RWWString& printer, uint32_t flags = 0);
  virtual ~GPrinterKey();

  virtual bool Equals(const GPrinterKey& other) const;
  virtual bool SameDriver(const GPrinterKey& other) const;  // driver names equal, exactly

  void* GetHandle() const { return fHandle; }
  const RWWString& GetPrinterName() const { return fPrinter; }
  const RWWString& GetDriverName() const { return fDriver; }
  const RWWString& GetPortName() const { return fPort; }
  uint32_t GetFlags() const { return fFlags; }

 private:
  void* fHandle = nullptr;
  RWWString fPrinter;
  RWWString fDriver;
  RWWString fPort;
  uint32_t fFlags = 0;
};
