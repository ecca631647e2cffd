// Raw documents of the stand-in spooler and their job store.
#include "platform/spool/rawprint.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/spool/packer.h"
#include "platform/spool/printhandle.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"

namespace {

inline constexpr DWORD kErrorInvalidPrinterState = 1906;

// The FALSE returned here also serves StartDocPrinterA, where 0 means that no job was started.
BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// A document open on one printer handle. The handle's object is held weakly,
// so a closed handle whose value comes back is not taken for the old one.
struct OpenDocument {
  std::weak_ptr<KvPrinterHandle> fHandle;
  kvspool::RawJob fJob;
  bool fInPage = false;
};

// Shared state of all document calls; fMutex must be held for any access to the other fields.
struct Store {
  std::mutex fMutex;
  std::map<HANDLE, OpenDocument> fOpen;
  std::vector<kvspool::RawJob> fDone;
  kvspool::WriteFaults fFaults;
  // Counts the WritePrinter calls that pass the argument checks, and is what failAt and shortFrom
  // are compared with.
  int fWrites = 0;
  // Starts at 1 so that an id is not mistaken for the failure value 0. ResetRawJobs leaves it
  // alone, so ids keep rising across resets.
  DWORD fNextJob = 1;
};

Store& TheStore() {
  static Store store;
  return store;
}

// The open document of a live handle, or null.
OpenDocument* DocumentOf(Store& s, HANDLE printer) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  auto it = s.fOpen.find(printer);
  if (!h || it == s.fOpen.end()) return nullptr;
  // A different object under the same handle value means the first handle was closed with its
  // document still open. That document is dropped without reaching fDone, and the new handle
  // starts clean. The caller must hold fMutex, and the pointer returned below lasts only until the
  // entry is erased.
  if (it->second.fHandle.lock() != h) {
    s.fOpen.erase(it);
    return nullptr;
  }
  return &it->second;
}

std::string Ansi(const std::u16string& text) { return KvToCodePage(GetACP(), text); }

}  // namespace

// Builds both ANSI levels from one level 2 answer of GetPrinterW, converting its strings and
// packing them behind the fixed record.
BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
  if (level != 2 && level != 5) return Fail(ERROR_INVALID_LEVEL);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  DWORD size = 0;
  // This call is expected to fail and only fetches the size, so its result is ignored.
  GetPrinterW(printer, 2, nullptr, 0, &size);
  if (size == 0) return FALSE;  // the last error is GetPrinterW's
  std::vector<uint8_t> wide(size);
  if (!GetPrinterW(printer, 2, wide.data(), size, &size)) return FALSE;
  const auto* w = reinterpret_cast<const PRINTER_INFO_2W*>(wide.data());
  auto text = [](LPWSTR p) { return p ? Ansi(KvWide(p)) : std::string(); };
  if (level == 5) {
    const std::string name = text(w->pPrinterName), port = text(w->pPortName);
    KvPacker packer(sizeof(PRINTER_INFO_5A));
    // AddAnsi gives offsets, not pointers, because the strings can be sized before there is a
    // usable buffer. The offsets become addresses only after the capacity check.
    const size_t at0 = packer.AddAnsi(name), at1 = packer.AddAnsi(port);
    *needed = static_cast<DWORD>(packer.Size());
    if (!buffer || capacity < packer.Size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
    std::memset(buffer, 0, packer.Size());
    packer.Fill(buffer);
    auto* info = reinterpret_cast<PRINTER_INFO_5A*>(buffer);
    info->pPrinterName = reinterpret_cast<LPSTR>(buffer + at0);
    info->pPortName = reinterpret_cast<LPSTR>(buffer + at1);
    info->Attributes = w->Attributes;
    info->DeviceNotSelectedTimeout = 15000;
    info->TransmissionRetryTimeout = 45000;
    return TRUE;
  }
  // The order here must match the put(0) to put(5) calls below, since the index is the only link
  // between a text and its field.
  const std::string texts[6] = {text(w->pPrinterName), text(w->pShareName), text(w->pPortName),
                                text(w->pDriverName),  text(w->pComment),   text(w->pLocation)};
  KvPacker packer(sizeof(PRINTER_INFO_2A));
  size_t at[6];
  for (int i = 0; i < 6; ++i) at[i] = packer.AddAnsi(texts[i]);
  *needed = static_cast<DWORD>(packer.Size());
  if (!buffer || capacity < packer.Size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  // Clears the fields that are not filled in below, so the caller reads zeros there.
  std::memset(buffer, 0, packer.Size());
  packer.Fill(buffer);
  auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buffer);
  auto put = [&](int i) { return reinterpret_cast<LPSTR>(buffer + at[i]); };
  info->pPrinterName = put(0);
  info->pShareName = put(1);
  info->pPortName = put(2);
  info->pDriverName = put(3);
  info->pComment = put(4);
  info->pLocation = put(5);
  info->Attributes = w->Attributes;
  return TRUE;
}

// Job numbers are used up only by successful starts; every failure returns before fNextJob moves.
DWORD StartDocPrinterA(HANDLE printer, DWORD level, LPBYTE docInfo) {
  Store& s = TheStore();
  std::lock_guard lock(s.fMutex);
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (!docInfo) return Fail(ERROR_INVALID_PARAMETER);
  // This check also clears out a document left by a closed handle of the same value, so such a
  // leftover does not block a new start.
  if (DocumentOf(s, printer)) return Fail(kErrorInvalidPrinterState);
  if (s.fFaults.startDocFails) return Fail(ERROR_WRITE_FAULT);
  const auto* info = reinterpret_cast<const DOC_INFO_1A*>(docInfo);
  OpenDocument doc;
  doc.fHandle = h;
  doc.fJob.fPrinter = h->fPrinter;
  if (info->pDocName) doc.fJob.fDocument = info->pDocName;
  if (info->pDatatype) doc.fJob.fDatatype = info->pDatatype;
  s.fOpen[printer] = std::move(doc);
  return s.fNextJob++;
}

BOOL StartPagePrinter(HANDLE printer) {
  Store& s = TheStore();
  std::lock_guard lock(s.fMutex);
  OpenDocument* doc = DocumentOf(s, printer);
  if (!doc) return Fail(ERROR_INVALID_HANDLE);
  doc->fInPage = true;
  // Counted at the start of a page, so a page that is never ended is still included in fPages.
  ++doc->fJob.fPages;
  return TRUE;
}

BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written) {
  Store& s = TheStore();
  std::lock_guard lock(s.fMutex);
  // Cleared before the checks, so a failed call reports no bytes taken.
  if (written) *written = 0;
  OpenDocument* doc = DocumentOf(s, printer);
  if (!doc) return Fail(ERROR_INVALID_HANDLE);
  if (!written || (!data && size)) return Fail(ERROR_INVALID_PARAMETER);
  const int call = ++s.fWrites;
  // Records the size asked for before any fault applies, so a failed or shortened call still shows
  // up in fWrites.
  doc->fJob.fWrites.push_back(size);
  if (s.fFaults.failAt == call) return Fail(ERROR_WRITE_FAULT);
  DWORD take = size;
  // With shortFrom = 3 and shortBy = 10, writes of 25 bytes take 25, 25, then 10 from the third
  // call on. A request of 10 or fewer is taken whole.
  if (s.fFaults.shortFrom && call >= s.fFaults.shortFrom && take > s.fFaults.shortBy)
    take = s.fFaults.shortBy;
  const auto* bytes = static_cast<const uint8_t*>(data);
  doc->fJob.fBytes.insert(doc->fJob.fBytes.end(), bytes, bytes + take);
  *written = take;
  return TRUE;
}

BOOL EndPagePrinter(HANDLE printer) {
  Store& s = TheStore();
  std::lock_guard lock(s.fMutex);
  OpenDocument* doc = DocumentOf(s, printer);
  // A page end without a started page gets the same error as a missing document.
  if (!doc || !doc->fInPage) return Fail(ERROR_INVALID_HANDLE);
  doc->fInPage = false;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE printer) {
  Store& s = TheStore();
  std::lock_guard lock(s.fMutex);
  OpenDocument* doc = DocumentOf(s, printer);
  if (!doc) return Fail(ERROR_INVALID_HANDLE);
  // The job is moved out before the erase destroys its entry. A page still open does not prevent
  // the document from being filed.
  s.fDone.push_back(std::move(doc->fJob));
  s.fOpen.erase(printer);
  return TRUE;
}

namespace kvspool {

std::vector<RawJob> RawJobs() {
  Store& s = TheStore();
  std::lock_guard lock(s.fMutex);
  return s.fDone;
}

void SetWriteFaults(const WriteFaults& faults) {
  Store& s = TheStore();
  std::lock_guard lock(s.fMutex);
  s.fFaults = faults;
  // Restarting the count makes the next accepted write call number 1 for the new faults.
  s.fWrites = 0;
}

void ResetRawJobs() {
  Store& s = TheStore();
  std::lock_guard lock(s.fMutex);
  s.fDone.clear();
  // Handles stay valid, but documents open on them are lost, so later page or write calls fail
  // until a new start.
  s.fOpen.clear();
  s.fFaults = {};
  s.fWrites = 0;
}

}  // namespace kvspool
