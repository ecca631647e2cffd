// A printer on the simulated machine whose driver's configuration file is
// the user-interface library at a module path, over the shipped data file,
// for the tests and fuzz targets that run the library on the printer.
#pragma once

#include <string>

#include "platform/spool/winspool.h"

namespace kvtest {

// Adds the driver (kvdrvgfx, the library, the data file) and a printer of
// the same name on FILE:.
inline void AddUiPrinter(const std::u16string& name, const std::u16string& module,
                         const std::string& dataFile) {
  KvDriverSetup driver;
  driver.fName = name;
  driver.fDriverPath = u"kvdrvgfx";
  driver.fConfigFile = module;
  driver.fDataFile.assign(dataFile.begin(), dataFile.end());
  KvAddPrinterDriver(driver);
  KvPrinterSetup printer;
  printer.fName = name;
  printer.fPort = u"FILE:";
  printer.fDriver = name;
  KvAddPrinter(printer);
}

}  // namespace kvtest
