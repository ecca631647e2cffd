// The key of every driver-server request.
#include "driverui/os/prtkey.h"

#include <vector>

#include "platform/spool/winspool.h"

// Builds and compares the keys that name a printer to the driver server. One constructor takes the
// fields as given; the other asks the spooler, and when the query fails it leaves the names as
// they were.
GPrinterKey::GPrinterKey(void* handle, const RWWString& printer, const RWWString& driver,
                         const RWWString& port, uint32_t flags)
    : fHandle(handle), fPrinter(printer), fDriver(driver), fPort(port), fFlags(flags) {}

GPrinterKey::GPrinterKey(void* handle, const RWWString& printer, uint32_t flags)
    : fHandle(handle), fPrinter(printer), fFlags(flags) {
  bool opened = false;
  if (!fHandle) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(fPrinter.data()), &h, nullptr)) return;
    fHandle = h;
    opened = true;
  }
  DWORD needed = 0;
  // Asking without a buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER and report the size
  // in needed. After another error the second call is skipped, so driver and port stay unset.
  bool sized =
      GetPrinterW(fHandle, 2, nullptr, 0, &needed) || GetLastError() == ERROR_INSUFFICIENT_BUFFER;
  std::vector<uint8_t> buffer(needed);
  if (sized && needed && GetPrinterW(fHandle, 2, buffer.data(), needed, &needed)) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    if (info->pPrinterName && (fPrinter.isNull() || !(fPrinter == RWWString(info->pPrinterName))))
      fPrinter = RWWString(info->pPrinterName);
    if (info->pDriverName) fDriver = RWWString(info->pDriverName);
    if (info->pPortName) fPort = RWWString(info->pPortName);
  }
  // Only a handle opened here is closed; one passed in by the caller stays open and stays in the
  // key.
  if (opened) {
    ClosePrinter(fHandle);
    fHandle = nullptr;
  }
}

GPrinterKey::~GPrinterKey() = default;

bool GPrinterKey::Equals(const GPrinterKey& other) const {
  return fHandle == other.fHandle && fPrinter == other.fPrinter && fFlags == other.fFlags &&
         fDriver == other.fDriver && fPort == other.fPort;
}

bool GPrinterKey::SameDriver(const GPrinterKey& other) const { return fDriver == other.fDriver; }
