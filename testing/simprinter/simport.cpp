// The simulated printer's lower port monitor.
#include "testing/simprinter/simport.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/win32/base/kernel.h"
#include "testing/pml/pmljob.h"
#include "testing/port/porttable.h"

// The monitor's entry points as static functions, from which KvFillLowerPortTable fills the table
// handed out by Table(). Being nested, they reach the owner's private members. Monitor and Port
// are the objects behind the two kinds of handle.
struct KvSimPrinterPort::Access {
  class Monitor : public KvObject {
   public:
    explicit Monitor(KvSimPrinterPort* owner) : fOwner(owner) {}
    // A plain pointer, copied into each opened port, so the KvSimPrinterPort must outlive its
    // ports: its destructor removes just the monitor handle.
    KvSimPrinterPort* fOwner;
  };
  class Port : public KvObject {
   public:
    KvSimPrinterPort* fOwner = nullptr;
    std::vector<uint8_t> fDocument;
    bool fInDocument = false;
  };

  // The name is checked for null only; whichever name is given, the port leads to the monitor's
  // one printer.
  static BOOL OpenPort(HANDLE monitor, LPWSTR name, HANDLE* port) {
    auto owner = KvFindHandleOf<Monitor>(monitor);
    if (!owner || !name || !port) return KvPortFail(ERROR_INVALID_PARAMETER);
    auto object = std::make_shared<Port>();
    object->fOwner = owner->fOwner;
    {
      std::lock_guard<std::mutex> lock(object->fOwner->fMutex);
      ++object->fOwner->fOpen;
    }
    *port = KvAddHandle(object);
    return TRUE;
  }
  static std::shared_ptr<Port> Find(HANDLE port) { return KvFindHandleOf<Port>(port); }

  static BOOL StartDocPort(HANDLE port, LPWSTR, DWORD, DWORD, LPBYTE) {
    auto p = Find(port);
    if (!p) return KvPortFail(ERROR_INVALID_HANDLE);
    p->fDocument.clear();
    p->fInDocument = true;
    return TRUE;
  }
  static BOOL WritePort(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD written) {
    auto p = Find(port);
    if (!p) return KvPortFail(ERROR_INVALID_HANDLE);
    if (count && !buffer) return KvPortFail(ERROR_INVALID_PARAMETER);
    if (count) p->fDocument.insert(p->fDocument.end(), buffer, buffer + count);
    if (written) *written = count;
    return TRUE;
  }
  static BOOL ReadPort(HANDLE port, LPBYTE, DWORD, LPDWORD read) {
    if (!Find(port)) return KvPortFail(ERROR_INVALID_HANDLE);
    if (read) *read = 0;
    return TRUE;
  }
  // Delivers only after a StartDocPort, so a second EndDocPort adds no job, while a document
  // without bytes still counts as one. Received takes fMutex itself, so it must not be held here.
  static BOOL EndDocPort(HANDLE port) {
    auto p = Find(port);
    if (!p) return KvPortFail(ERROR_INVALID_HANDLE);
    if (p->fInDocument) p->fOwner->Received(p->fDocument);
    p->fDocument.clear();
    p->fInDocument = false;
    return TRUE;
  }
  static BOOL ClosePort(HANDLE port) {
    auto p = Find(port);
    if (!p) return KvPortFail(ERROR_INVALID_HANDLE);
    {
      std::lock_guard<std::mutex> lock(p->fOwner->fMutex);
      --p->fOwner->fOpen;
    }
    KvRemoveHandle(port);
    return TRUE;
  }
  // The device id with its two-byte length field (big-endian, counting
  // itself), cut to the output.
  static BOOL GetPrinterDataFromPort(HANDLE port, DWORD, LPWSTR, LPWSTR, DWORD, LPWSTR output,
                                     DWORD outputSize, LPDWORD returned) {
    auto p = Find(port);
    if (!p) return KvPortFail(ERROR_INVALID_HANDLE);
    const std::string id = p->fOwner->DeviceId();
    {
      // DeviceId() has released fMutex by now; calling it inside this block would lock a
      // non-recursive mutex twice.
      std::lock_guard<std::mutex> lock(p->fOwner->fMutex);
      ++p->fOwner->fReads;
    }
    std::vector<uint8_t> bytes(2 + id.size());
    // An id of 300 bytes makes 302 in all, 0x012E, stored as 01 2E.
    bytes[0] = static_cast<uint8_t>(bytes.size() >> 8);
    bytes[1] = static_cast<uint8_t>(bytes.size());
    std::memcpy(bytes.data() + 2, id.data(), id.size());
    // When the output is too small, the length field still tells the full length, while `returned`
    // gives the bytes copied.
    const size_t n = bytes.size() < outputSize ? bytes.size() : outputSize;
    if (n && !output) return KvPortFail(ERROR_INVALID_PARAMETER);
    if (n) std::memcpy(output, bytes.data(), n);
    if (returned) *returned = static_cast<DWORD>(n);
    return TRUE;
  }
};

KvSimPrinterPort::KvSimPrinterPort() {
  fHandle = KvAddHandle(std::make_shared<Access::Monitor>(this));
  KvFillLowerPortTable<Access>(&fTable);
}

KvSimPrinterPort::~KvSimPrinterPort() { KvRemoveHandle(fHandle); }

std::string KvSimPrinterPort::DeviceId() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fPrinter.DeviceId() + fCounter;
}

std::vector<std::vector<uint8_t>> KvSimPrinterPort::Jobs() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fJobs;
}

int KvSimPrinterPort::ConfigurationPages() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fConfigPages;
}

int KvSimPrinterPort::DeviceIdReads() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fReads;
}

bool KvSimPrinterPort::IsOpen() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fOpen > 0;
}

// Holds fMutex for the whole job, so it asks fPrinter directly and not through DeviceId(). Items
// act in job order: a set is applied before a later counter request is answered.
void KvSimPrinterPort::Received(const std::vector<uint8_t>& job) {
  std::lock_guard<std::mutex> lock(fMutex);
  fJobs.push_back(job);
  for (const kvtest::JobItem& item : kvtest::DecodeJob(job)) {
    if (item.fKind == kvtest::JobItem::kPjl) {
      int counter = 0;
      if (std::sscanf(item.fText.c_str(), "@PJL SET COUNTER=%d", &counter) == 1 && counter >= 0 &&
          counter <= 999) {
        char number[8];
        std::snprintf(number, sizeof number, "%03d", counter);
        // Replaces the previous answer, so the device id carries one counter at a time. COUNTER=1
        // with the service date 20031120 gives "CTR:001,11/20/03;".
        fCounter = "CTR:" + std::string(number) + "," + fPrinter.CounterText(counter) + ";";
      } else if (item.fText.rfind("@PJL SET INTERNALPAGE=CONFIG", 0) == 0) {
        ++fConfigPages;
      }
    } else if (item.fKind == kvtest::JobItem::kPml && item.fOperation == 4) {
      // The item header's type is in its upper six bits: 1 enumeration,
      // 2 signed integer.
      const int type = item.fType >> 2;
      // A type byte of 0x08 gives 8 >> 2 = 2, a number; other types are passed on as octets.
      const bool number = type == 1 || type == 2;
      // The objects are served under instance .0, hence the suffix. A refusal by ApplySet is
      // dropped; the job stays in fJobs either way.
      fPrinter.ApplySet(kKvSimPmlPrefix + item.fId + ".0",
                        KvSimValue{number, static_cast<int32_t>(item.Number()), item.fValue});
    }
  }
}
