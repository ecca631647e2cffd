// A scripted lower port monitor: the port monitor below the language
// monitor, with a printer behind each port whose device-id answers a test
// scripts (with or without the IEEE 1284 length field, a claimed count that
// differs from the bytes, failures, empty answers) and whose received job
// bytes it keeps.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/spool/monitor.h"

class KvScriptedPortMonitor {
 public:
  KvScriptedPortMonitor();
  ~KvScriptedPortMonitor();
  KvScriptedPortMonitor(const KvScriptedPortMonitor&) = delete;
  KvScriptedPortMonitor& operator=(const KvScriptedPortMonitor&) = delete;

  // The table the spooler hands the language monitor, and the monitor
  // handle that goes with it.
  MONITOR2* Table() { return &fTable; }
  HANDLE Handle() const { return fHandle; }

  // One device-id answer: the bytes the monitor writes and the count it
  // claims (the bytes' size when not given), or a failure.
  struct Reply {
    std::vector<uint8_t> fBytes;
    std::optional<DWORD> fClaimed;
    DWORD fError = 0;  // non-zero: the read fails with this error
  };
  static Reply DeviceId(std::string_view text, bool lengthField);
  static Reply Failure(DWORD error);
  static Reply Empty();

  // Every read of `port` answers `reply` (until changed); queued replies go
  // first, one a read.
  void SetReply(std::u16string_view port, Reply reply);
  void QueueReply(std::u16string_view port, Reply reply);
  // OpenPort or StartDocPort of the port fails with `error` (0: succeeds
  // again).
  void FailOpen(std::u16string_view port, DWORD error);
  void FailStartDoc(std::u16string_view port, DWORD error);

  // Observations.
  std::string Received(std::u16string_view port);  // bytes written, all documents
  int Reads(std::u16string_view port);
  std::vector<DWORD> ControlIds(std::u16string_view port);
  int Opens(std::u16string_view port);
  bool IsOpen(std::u16string_view port);
  int Documents(std::u16string_view port);  // completed EndDocPort calls

  struct Printer;

 private:
  Printer& PrinterOf(std::u16string_view port);

  MONITOR2 fTable{};
  HANDLE fHandle = nullptr;
  std::mutex fMutex;
  std::map<std::u16string, std::unique_ptr<Printer>> fPrinters;  // by upper-case name

  friend struct KvScriptedPortAccess;
};
