// A printer whose driver file lies at a given path, opened with all access,
// for the font installer's tests and fuzz targets.
#pragma once

#include <string>

#include "platform/spool/winspool.h"

namespace kvtest {

// Adds the driver and printer `name` (on LPT1:) and opens it; null when it
// cannot be opened.
inline HANDLE AddDriverPathPrinter(const std::u16string& name, const std::u16string& driverPath) {
  KvDriverSetup driver;
  driver.fName = name;
  driver.fDriverPath = driverPath;
  KvAddPrinterDriver(driver);
  KvPrinterSetup printer;
  printer.fName = name;
  printer.fPort = u"LPT1:";
  printer.fDriver = name;
  KvAddPrinter(printer);
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string text = name;
  return OpenPrinterW(text.data(), &handle, &all) ? handle : nullptr;
}

}  // namespace kvtest
