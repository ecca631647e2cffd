// The shared OEM layer: the spooler's printer, driver and job records.
#include <cstring>

#include "oem/shared/oemhelper.h"
#include "platform/spool/jobinfo.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

// Fetches printer, driver and job records from the spooler and answers questions drawn from them.
// The record getters share one pattern: ask for the size, allocate, then fetch, handing the caller
// a block to release with LocalFree. The yes-or-no methods and the path builder call those
// getters, copy or test what they need, and free the record before returning. Printer and driver
// records can be read through a given handle or by printer name; job records need a handle.
constexpr DWORD kPrivSignature = 0x56495250;  // "PRIV"

// Changes ASCII letters only, so other characters must match exactly in comparisons built on it.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return text;
}

// The given handle, or the named printer opened for the call.
class PrinterFor {
 public:
  PrinterFor(HANDLE given, LPCWSTR name, DEVMODEW* devmode) : fHandle(given) {
    // A given handle wins over the name and stays the caller's; only a handle opened here is
    // closed by the destructor. The devmode matters only when opening by name.
    if (fHandle || !name) return;
    PRINTER_DEFAULTSW defaults{nullptr, devmode, PRINTER_ALL_ACCESS};
    // OpenPrinterW takes a non-const name, hence the local copy.
    std::u16string copy = KvWide(name);
    if (OpenPrinterW(copy.data(), &fHandle, &defaults)) fOpened = true;
  }
  ~PrinterFor() {
    if (fOpened) ClosePrinter(fHandle);
  }
  HANDLE Get() const { return fHandle; }

 private:
  HANDLE fHandle = nullptr;
  bool fOpened = false;
};

template <class Read>
BYTE* ReadRecord(Read read) {
  DWORD needed = 0;
  // This call is expected to fail for want of a buffer, so its result is ignored and the size it
  // reports decides.
  read(nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  auto* buffer = static_cast<BYTE*>(LocalAlloc(LPTR, needed));
  if (!buffer) return nullptr;
  // If the record grew since the size was asked, this call fails and the result is null rather
  // than a partial record.
  if (!read(buffer, needed, &needed)) {
    LocalFree(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace

// When no printer can be opened, *out is left untouched, so callers must go by the return value or
// start with a null pointer.
BOOL OemHelper::GetPrinterInfo2(HANDLE hPrinter, LPCWSTR printerName, DEVMODEW* devmode,
                                PRINTER_INFO_2W** out) const {
  if (!out) return FALSE;
  PrinterFor printer(hPrinter, printerName, devmode);
  if (!printer.Get()) return FALSE;
  *out = reinterpret_cast<PRINTER_INFO_2W*>(ReadRecord([&](BYTE* b, DWORD n, DWORD* needed) {
    return GetPrinterW(printer.Get(), 2, b, n, needed);
  }));
  return *out != nullptr;
}

BOOL OemHelper::GetPrinterDriverInfo3(HANDLE hPrinter, LPCWSTR printerName, DEVMODEW* devmode,
                                      DRIVER_INFO_3W** out) const {
  if (!out) return FALSE;
  PrinterFor printer(hPrinter, printerName, devmode);
  if (!printer.Get()) return FALSE;
  *out = reinterpret_cast<DRIVER_INFO_3W*>(ReadRecord([&](BYTE* b, DWORD n, DWORD* needed) {
    return GetPrinterDriverW(printer.Get(), nullptr, 3, b, n, needed);
  }));
  return *out != nullptr;
}

BOOL OemHelper::DriverDirectoryFile(HANDLE hPrinter, LPWSTR* out, LPCWSTR fileName) const {
  if (!out) return FALSE;
  *out = nullptr;
  DRIVER_INFO_3W* info = nullptr;
  if (!GetPrinterDriverInfo3(hPrinter, nullptr, nullptr, &info)) return FALSE;
  // The string lives inside the record's block, so it is copied before the block is freed.
  const std::u16string driver = info->pDriverPath ? KvWide(info->pDriverPath) : u"";
  LocalFree(info);
  const size_t cut = driver.find_last_of(u'\\');
  if (cut == std::u16string::npos) return FALSE;
  // The cut drops the backslash too: "C:\drv\a.dll" with "b.ini" gives "C:\drv\b.ini", and with a
  // null file name gives "C:\drv".
  std::u16string path = driver.substr(0, cut);
  if (fileName) path += u"\\" + KvWide(fileName);
  auto* buffer = static_cast<LPWSTR>(LocalAlloc(LPTR, (path.size() + 1) * sizeof(WCHAR)));
  if (!buffer) return FALSE;
  std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  *out = buffer;
  return TRUE;
}

BOOL OemHelper::DriverHasDependentFile(HANDLE hPrinter, LPCWSTR name) const {
  if (!name) return FALSE;
  DRIVER_INFO_3W* info = nullptr;
  if (!GetPrinterDriverInfo3(hPrinter, nullptr, nullptr, &info)) return FALSE;
  const std::u16string wanted = Upper(KvWide(name));
  BOOL found = FALSE;
  // The list is a run of zero-terminated names ended by an empty one; size() + 1 steps over each
  // name and its zero. A match anywhere in an entry counts, so "core" finds "MYCORE.DLL", and an
  // empty name matches the first entry.
  for (const WCHAR* p = info->pDependentFiles; p && *p && !found; p += KvWide(p).size() + 1)
    found = Upper(KvWide(p)).find(wanted) != std::u16string::npos;
  LocalFree(info);
  return found;
}

BOOL OemHelper::IsUniversalDriverDevmode(HANDLE hPrinter) const {
  PRINTER_INFO_2W* info = nullptr;
  if (!GetPrinterInfo2(hPrinter, nullptr, nullptr, &info)) return FALSE;
  BOOL universal = FALSE;
  // The private part must hold the whole word.
  if (const DEVMODEW* dm = info->pDevMode; dm && dm->dmDriverExtra >= 4) {
    DWORD word = 0;
    // Private data begins dmSize bytes into the devmode. Copying the word out avoids relying on
    // its alignment.
    std::memcpy(&word, reinterpret_cast<const BYTE*>(dm) + dm->dmSize, 4);
    universal = word == kPrivSignature;
  }
  LocalFree(info);
  return universal;
}

BOOL OemHelper::GetJobInfo2(HANDLE hPrinter, DWORD jobId, JOB_INFO_2W** out) const {
  if (!out || !hPrinter) return FALSE;
  *out = reinterpret_cast<JOB_INFO_2W*>(ReadRecord(
      [&](BYTE* b, DWORD n, DWORD* needed) { return GetJobW(hPrinter, jobId, 2, b, n, needed); }));
  return *out != nullptr;
}

BOOL OemHelper::IsRawDatatypeJob(HANDLE hPrinter, DWORD jobId) const {
  JOB_INFO_2W* job = nullptr;
  if (!GetJobInfo2(hPrinter, jobId, &job)) return FALSE;
  const std::u16string type = job->pDatatype ? KvWide(job->pDatatype) : u"";
  LocalFree(job);
  // "RAW" may stand anywhere in the datatype, so variants such as "RAW [FF appended]" count as
  // well.
  return type.find(u"RAW") != std::u16string::npos || KvNameEquals(type, u"TEXT");
}

BOOL OemHelper::ReadUserDefinedMedia(HANDLE hPrinter, LPWSTR* out, DWORD* count) const {
  if (!out || !count) return FALSE;
  *out = nullptr;
  *count = 0;
  std::u16string name = u"UserDefinedMedia";
  DWORD type = 0, needed = 0;
  // With no buffer, ERROR_MORE_DATA is the answer that means the value exists and has a size; any
  // other result ends the read.
  if (GetPrinterDataW(hPrinter, name.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA ||
      needed == 0)
    return FALSE;
  // The room beyond the reported size lets the value grow somewhat between the calls, and the
  // zeroed allocation ends the list even if the stored value does not.
  const DWORD capacity = needed * 2 + 2;
  auto* buffer = static_cast<LPWSTR>(LocalAlloc(LPTR, capacity));
  if (!buffer) return FALSE;
  if (GetPrinterDataW(hPrinter, name.data(), &type, reinterpret_cast<BYTE*>(buffer), capacity,
                      &needed) != ERROR_SUCCESS) {
    LocalFree(buffer);
    return FALSE;
  }
  // The buffer holds at least two zero units past the value.
  const size_t units = capacity / sizeof(WCHAR);
  DWORD n = 0;
  // Counts names up to the first empty one: "A4", zero, "B5", zero, zero gives 2. The caller gets
  // the whole list as one block to release with LocalFree.
  for (size_t at = 0; at < units && buffer[at];) {
    ++n;
    while (at < units && buffer[at]) ++at;
    ++at;
  }
  *out = buffer;
  *count = n;
  return TRUE;
}
