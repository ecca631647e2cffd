// Asks the printer through the spooler's bidirectional interface for its
// pen status, its duplex unit and its second input bin. Each answer keeps
// its last value while the printer cannot be asked.
#pragma once

#include "platform/win32/base/windef.h"

struct IBidiSpl;

class BidiStatusClient {
 public:
  BidiStatusClient() = default;
  ~BidiStatusClient();
  BidiStatusClient(const BidiStatusClient&) = delete;
  BidiStatusClient& operator=(const BidiStatusClient&) = delete;

  // COM for the thread, the spooler's object bound to the printer for the
  // user; FALSE with the failing HRESULT as the thread's last error.
  BOOL Open(LPCWSTR printerName);
  void Close();
  // Each asks once when bound: "/Printer/PenStatus" (cleared to 0 first),
  // "/Printer/Installableoption/Duplexunit", "/Printer/InputBin".
  int GetPenStatus();
  BOOL GetDuplexUnit();
  float GetInputBin();

 private:
  void Ask(const char16_t* schema);

  IBidiSpl* fSpooler = nullptr;
  BOOL fBound = FALSE;
  bool fComInitialized = false;
  int fPenStatus = 0;
  BOOL fDuplexUnit = FALSE;
  float fInputBin = 0.0f;
};
