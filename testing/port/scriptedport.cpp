// The scripted lower port monitor.
#include "testing/port/scriptedport.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "testing/port/porttable.h"

// Plays a lower port monitor in memory, so that a test can script a printer's answers and look at
// what was sent to it. Each port name has one Printer record holding the scripted replies and
// errors beside the received bytes and counters. Calls through the monitor table land in
// KvScriptedPortAccess, which finds the object behind the handle, takes the owner's lock and works
// on the record. The test's own setters and getters reach the same record by name under the same
// lock. A record appears at the first mention of its port, so replies can be set before anything
// opens it.
struct KvScriptedPortMonitor::Printer {
  Reply fReply = Empty();
  std::deque<Reply> fQueue;
  DWORD fOpenError = 0;
  DWORD fStartDocError = 0;
  std::string fReceived;
  int fReads = 0;
  std::vector<DWORD> fControlIds;
  int fOpens = 0;
  int fOpenHandles = 0;
  int fDocuments = 0;
};

// The monitor handle's object and the port handles' objects.
struct KvScriptedPortAccess {
  using Printer = KvScriptedPortMonitor::Printer;
  using Reply = KvScriptedPortMonitor::Reply;
  // Holds a plain pointer to its owner, as Port does, so neither handle may be used once the
  // KvScriptedPortMonitor is destroyed.
  class Monitor : public KvObject {
   public:
    explicit Monitor(KvScriptedPortMonitor* owner) : fOwner(owner) {}
    KvScriptedPortMonitor* fOwner;
  };
  class Port : public KvObject {
   public:
    KvScriptedPortMonitor* fOwner = nullptr;
    std::u16string fName;
  };

  static BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
  }

  static BOOL OpenPort(HANDLE monitor, LPWSTR name, HANDLE* port) {
    auto m = KvFindHandleOf<Monitor>(monitor);
    if (!m || !name || !port) return Fail(ERROR_INVALID_PARAMETER);
    KvScriptedPortMonitor* owner = m->fOwner;
    std::lock_guard<std::mutex> lock(owner->fMutex);
    Printer& p = owner->PrinterOf(name);
    // A scripted failure leaves before the counters, so Opens counts successful opens only.
    if (p.fOpenError) return Fail(p.fOpenError);
    auto object = std::make_shared<Port>();
    object->fOwner = owner;
    object->fName = name;
    ++p.fOpens;
    ++p.fOpenHandles;
    *port = KvAddHandle(object);
    return TRUE;
  }

  // The printer behind a port handle, with the monitor's lock held.
  template <class F>
  static BOOL With(HANDLE port, F f) {
    // The callback runs under the lock and must not call the monitor's public methods, which would
    // lock the same mutex again.
    auto object = KvFindHandleOf<Port>(port);
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(object->fOwner->fMutex);
    return f(object->fOwner->PrinterOf(object->fName));
  }

  static BOOL StartDocPort(HANDLE port, LPWSTR, DWORD, DWORD, LPBYTE) {
    return With(port, [](Printer& p) { return p.fStartDocError ? Fail(p.fStartDocError) : TRUE; });
  }
  // Accepts the whole count each time and appends it to what earlier writes to this port left,
  // across handles and documents. A null buffer is accepted only with a count of 0.
  static BOOL WritePort(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD written) {
    return With(port, [&](Printer& p) {
      if (count && !buffer) return Fail(ERROR_INVALID_PARAMETER);
      if (count) p.fReceived.append(reinterpret_cast<const char*>(buffer), count);
      if (written) *written = count;
      return TRUE;
    });
  }
  // Succeeds with zero bytes and is not counted in fReads; scripted replies are given out by
  // GetPrinterDataFromPort alone.
  static BOOL ReadPort(HANDLE port, LPBYTE, DWORD, LPDWORD read) {
    return With(port, [&](Printer&) {
      if (read) *read = 0;
      return TRUE;
    });
  }
  static BOOL EndDocPort(HANDLE port) {
    return With(port, [](Printer& p) {
      // Counted at the end of a document, whether or not StartDocPort was called before.
      ++p.fDocuments;
      return TRUE;
    });
  }
  static BOOL ClosePort(HANDLE port) {
    BOOL ok = With(port, [](Printer& p) {
      --p.fOpenHandles;
      return TRUE;
    });
    // Removed only after With has used the handle to find the port and lower its count.
    if (ok) KvRemoveHandle(port);
    return ok;
  }
  static BOOL GetPrinterDataFromPort(HANDLE port, DWORD controlId, LPWSTR, LPWSTR, DWORD,
                                     LPWSTR output, DWORD outputSize, LPDWORD returned) {
    return With(port, [&](Printer& p) {
      // Recorded before the reply is chosen, so requests that are answered with an error count as
      // well.
      ++p.fReads;
      p.fControlIds.push_back(controlId);
      Reply reply = p.fReply;
      // Queued replies go first, one a call, then the standing reply repeats: with A queued and B
      // standing, three calls get A, B, B.
      if (!p.fQueue.empty()) {
        reply = p.fQueue.front();
        p.fQueue.pop_front();
      }
      if (reply.fError) return Fail(reply.fError);
      // Writes what fits; the claimed count may say otherwise.
      const size_t n = std::min<size_t>(reply.fBytes.size(), outputSize);
      if (n) std::memcpy(output, reply.fBytes.data(), n);
      // Without a scripted claim this is the full reply size, even if less was copied: a 10-byte
      // reply into a 4-byte buffer copies 4 and returns 10.
      if (returned) *returned = reply.fClaimed.value_or(static_cast<DWORD>(reply.fBytes.size()));
      return TRUE;
    });
  }
};

KvScriptedPortMonitor::KvScriptedPortMonitor() {
  using A = KvScriptedPortAccess;
  fHandle = KvAddHandle(std::make_shared<A::Monitor>(this));
  // Entries the template doesn't name stay null, as it clears the table first.
  KvFillLowerPortTable<A>(&fTable);
}

KvScriptedPortMonitor::~KvScriptedPortMonitor() { KvRemoveHandle(fHandle); }

// With the length field, "MFG" becomes 00 05 4D 46 47: three characters plus the two length bytes.
// Without it, the reply is the bare text.
KvScriptedPortMonitor::Reply KvScriptedPortMonitor::DeviceId(std::string_view text,
                                                             bool lengthField) {
  Reply r;
  const size_t head = lengthField ? 2 : 0;
  r.fBytes.resize(head + text.size());
  if (lengthField) {
    // Big-endian, counting itself, as IEEE 1284 has it.
    const size_t total = text.size() + 2;
    r.fBytes[0] = static_cast<uint8_t>(total >> 8);
    r.fBytes[1] = static_cast<uint8_t>(total);
  }
  std::copy(text.begin(), text.end(), r.fBytes.begin() + static_cast<ptrdiff_t>(head));
  return r;
}

KvScriptedPortMonitor::Reply KvScriptedPortMonitor::Failure(DWORD error) {
  Reply r;
  r.fError = error;
  return r;
}

KvScriptedPortMonitor::Reply KvScriptedPortMonitor::Empty() { return Reply{}; }

// Call with fMutex held; it takes no lock itself. Only a to z are folded, so "lpt1:" and "LPT1:"
// share a record. An unknown port gets a new one, which is why the getters return zero or empty
// for it instead of failing.
KvScriptedPortMonitor::Printer& KvScriptedPortMonitor::PrinterOf(std::u16string_view port) {
  std::u16string key(port);
  for (auto& c : key)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  auto& slot = fPrinters[key];
  if (!slot) slot = std::make_unique<Printer>();
  return *slot;
}

// Replaces the standing reply and leaves queued ones in place, to be used up first.
void KvScriptedPortMonitor::SetReply(std::u16string_view port, Reply reply) {
  std::lock_guard<std::mutex> lock(fMutex);
  PrinterOf(port).fReply = std::move(reply);
}

void KvScriptedPortMonitor::QueueReply(std::u16string_view port, Reply reply) {
  std::lock_guard<std::mutex> lock(fMutex);
  PrinterOf(port).fQueue.push_back(std::move(reply));
}

// Affects later opens only; handles already open go on working. An error of 0 lets opens succeed
// again.
void KvScriptedPortMonitor::FailOpen(std::u16string_view port, DWORD error) {
  std::lock_guard<std::mutex> lock(fMutex);
  PrinterOf(port).fOpenError = error;
}

// The port still opens; only StartDocPort fails, until the error is set back to 0.
void KvScriptedPortMonitor::FailStartDoc(std::u16string_view port, DWORD error) {
  std::lock_guard<std::mutex> lock(fMutex);
  PrinterOf(port).fStartDocError = error;
}

std::string KvScriptedPortMonitor::Received(std::u16string_view port) {
  std::lock_guard<std::mutex> lock(fMutex);
  return PrinterOf(port).fReceived;
}

int KvScriptedPortMonitor::Reads(std::u16string_view port) {
  std::lock_guard<std::mutex> lock(fMutex);
  return PrinterOf(port).fReads;
}

// In call order, one for each request that Reads counts.
std::vector<DWORD> KvScriptedPortMonitor::ControlIds(std::u16string_view port) {
  std::lock_guard<std::mutex> lock(fMutex);
  return PrinterOf(port).fControlIds;
}

int KvScriptedPortMonitor::Opens(std::u16string_view port) {
  std::lock_guard<std::mutex> lock(fMutex);
  return PrinterOf(port).fOpens;
}

// Stays true until every handle opened on the port is closed.
bool KvScriptedPortMonitor::IsOpen(std::u16string_view port) {
  std::lock_guard<std::mutex> lock(fMutex);
  return PrinterOf(port).fOpenHandles > 0;
}

int KvScriptedPortMonitor::Documents(std::u16string_view port) {
  std::lock_guard<std::mutex> lock(fMutex);
  return PrinterOf(port).fDocuments;
}
