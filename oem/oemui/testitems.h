// What the plug-in's tests build the universal driver's world from: a
// feature of the driver's items, and the printer "Office" on the universal
// driver.
#pragma once

#include <string>
#include <vector>

#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/wstr.h"

// A feature whose option names are its keywords; a public item ("") is
// named "Public".
inline KvUniFeature Feature(const char* keyword, BYTE pubId, std::vector<std::string> options,
                            LONG selection = 0) {
  KvUniFeature f;
  f.fKeyword = keyword;
  f.fName = KvFromUtf8(keyword[0] ? keyword : "Public");
  f.fPubId = pubId;
  for (const std::string& o : options) f.fOptions.push_back({o, KvFromUtf8(o), 0});
  f.fSelection = selection;
  return f;
}

// Installs "Office" on LPT1: with the universal driver and opens it with
// every right; null when it cannot be opened.
inline HANDLE OpenOfficePrinter(const KvDriverExtra& extra = {}) {
  KvDriverSetup driver;
  driver.fName = u"Universal";
  driver.fDriverPath = u"C:\\drivers\\3\\unidrv.dll";
  driver.fConfigFile = u"C:\\drivers\\3\\unidrvui.dll";
  KvAddPrinterDriver(driver, extra);
  KvPrinterSetup printer;
  printer.fName = u"Office";
  printer.fPort = u"LPT1:";
  printer.fDriver = u"Universal";
  KvAddPrinter(printer);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = u"Office";
  HANDLE handle = nullptr;
  return OpenPrinterW(name.data(), &handle, &all) ? handle : nullptr;
}
