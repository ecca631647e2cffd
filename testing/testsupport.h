// Test doubles of the driver core's tests: a per-printer object that only
// names its printer, and a machine with one installed printer.
#pragma once

#include <memory>

#include "driverui/os/osfactry.h"
#include "driverui/os/prtkey.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "testing/testmachine.h"

class FakePrinterObject : public GUISettingsStore {
 public:
  FakePrinterObject(const RWWString& printer, const RWWString& driver, void* handle = nullptr)
      : fHandle(handle) {
    fPrinterName = printer;
    fDriverName = driver;
    ++sLive;
  }
  ~FakePrinterObject() override { --sLive; }
  GPrinterKey* GetPrinterKey() override {
    return new GPrinterKey(fHandle, fPrinterName, fDriverName, fPortName, 0);
  }
  void InvalidateMediaCache(const GPrinterKey* key) override {
    GSettingsStore::InvalidateMediaCache(key);
    fPrinterName = key->GetPrinterName();
    ++fRebinds;
  }
  int32_t FreeMemory() override { return fCanFree; }

  void* fHandle;
  int fRebinds = 0;
  int32_t fCanFree = 0;
  static inline int sLive = 0;
};

// A fresh machine with the printer "Corvid" of the driver "Corvid 4400".
class PrinterMachine {
 public:
  PrinterMachine() {
    KvAddPrinterDriver({u"Corvid 4400", u"kvdrvgfx.dll", DataFile(), u"kvdrvui.dll"});
    KvAddPrinter({u"Corvid", u"USB001", u"Corvid 4400", u"", u"", u"", {}, 0});
  }
  std::u16string DataFile() const {
    std::string path = fMachine.Dir() + "/c4400.cfg";
    return std::u16string(path.begin(), path.end());
  }
  HANDLE OpenAdmin() {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    OpenPrinterW(const_cast<LPWSTR>(u"Corvid"), &h, &defaults);
    return h;
  }

 private:
  KvFreshMachine fMachine;
};
