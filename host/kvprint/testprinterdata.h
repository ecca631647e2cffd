// The kvprint tests' look at a printer's data.
#pragma once

#include <string>

#include "platform/spool/winspool.h"

// A text the printer's data hold, "(none)" without one, "(no printer)"
// when there is no such printer.
inline std::u16string PrinterText(const std::u16string& printer, const char16_t* name) {
  HANDLE handle = nullptr;
  std::u16string wanted = printer;
  if (!OpenPrinterW(wanted.data(), &handle, nullptr)) return u"(no printer)";
  char16_t text[128] = {};
  DWORD type = 0, needed = 0;
  const DWORD status = GetPrinterDataW(handle, const_cast<LPWSTR>(name), &type,
                                       reinterpret_cast<LPBYTE>(text), sizeof text - 2, &needed);
  ClosePrinter(handle);
  return status == ERROR_SUCCESS ? std::u16string(text) : u"(none)";
}
