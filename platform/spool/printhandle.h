// The object behind a printer handle of the stand-in spooler.
#pragma once

#include <atomic>
#include <string>

#include "platform/win32/base/kernel.h"

class KvPrinterHandle : public KvObject {
 public:
  KvPrinterHandle() { ++Counter(); }
  ~KvPrinterHandle() override { --Counter(); }
  static size_t Count() { return Counter().load(); }

  std::u16string fPrinter;  // the printer's name as installed
  DWORD fAccess = 0;

 private:
  static std::atomic<size_t>& Counter() {
    static std::atomic<size_t> count{0};
    return count;
  }
};
