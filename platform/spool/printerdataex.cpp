// Printer data in keys of the stand-in spooler: values below the printer's
// PrinterDriverData key, in the subkey path that the caller names.
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/spool/printhandle.h"
#include "platform/spool/spoolstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

namespace {

// Null when the key name is empty or has an empty part.
bool KeyPath(const std::u16string& printer, LPCWSTR keyName, KvRegPath* path) {
  *path = KvSplitKeyPath(kvspool::kPrinters);
  path->push_back(printer);
  path->push_back(u"PrinterDriverData");
  const std::u16string key = keyName ? KvWide(keyName) : std::u16string();
  if (key.empty()) return false;
  size_t start = 0;
  // "Cfx\Items" adds "Cfx", then "Items". At the last part cut is npos and substr takes the rest;
  // after a closing backslash that rest is empty, so the name is refused.
  for (;;) {
    const size_t cut = key.find(u'\\', start);
    const std::u16string part = key.substr(start, cut - start);
    if (part.empty()) return false;
    path->push_back(part);
    if (cut == std::u16string::npos) return true;
    start = cut + 1;
  }
}

}  // namespace

DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                        LPBYTE data, DWORD capacity, LPDWORD needed) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!needed) return ERROR_INVALID_PARAMETER;
  KvRegPath path;
  if (!KeyPath(h->fPrinter, keyName, &path)) return ERROR_INVALID_PARAMETER;
  return kvspool::ReadDataValue(path, valueName ? KvWide(valueName) : u"", type, data, capacity,
                                needed);
}

DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                        const BYTE* data, DWORD size) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!(h->fAccess & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  if (!data && size) return ERROR_INVALID_PARAMETER;
  // Asked before the key name is checked, so a call with a malformed name also uses up one of the
  // writes still allowed.
  if (!KvSpoolDataWriteAllowed()) return ERROR_WRITE_FAULT;
  KvRegPath path;
  if (!KeyPath(h->fPrinter, keyName, &path)) return ERROR_INVALID_PARAMETER;
  // The depth of the printer's own key: the parts of kPrinters and the printer's name.
  const size_t printerDepth = KvSplitKeyPath(kvspool::kPrinters).size() + 1;
  DWORD status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    // Create makes the keys missing on the path, so without this test a write through a handle to
    // a deleted printer would bring back a bare key for it.
    if (!KvMachine::Find(root, KvRegPath(path.begin(), path.begin() + printerDepth))) {
      status = ERROR_INVALID_PRINTER_NAME;
      return false;
    }
    KvMachine::Create(root, path)->SetValue(valueName ? KvWide(valueName) : u"", type, data, size);
    return true;
  });
  return status;
}

// Enumeration and deletion by key, and the failing-write hook.
namespace {

// Below 0 no write fails, at 0 each one fails, and above 0 it is the number of writes that still
// succeed.
std::atomic<int> gWritesBeforeFault{-1};

}  // namespace

void KvSpoolFailDataWritesAfter(int writes) { gWritesBeforeFault = writes; }

bool KvSpoolDataWriteAllowed() {
  int left = gWritesBeforeFault.load();
  // A failed exchange loads the current count into left and tries again, so two threads cannot use
  // up the same write. On success left keeps the count from before the decrement: set to 2, the
  // calls see 2, 1 and 0, and the third is refused.
  while (left > 0 && !gWritesBeforeFault.compare_exchange_weak(left, left - 1)) {
  }
  return left != 0;
}

namespace {

// Removes something at the key's path in the printer's data: `remove` gets
// the root and the path and answers whether it found what to remove.
DWORD RemoveAtKey(HANDLE printer, LPCWSTR keyName,
                  const std::function<bool(KvRegKey&, const KvRegPath&)>& remove) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!(h->fAccess & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  KvRegPath path;
  if (!KeyPath(h->fPrinter, keyName, &path)) return ERROR_INVALID_PARAMETER;
  DWORD status = ERROR_SUCCESS;
  // The status is set inside the callback, so a missing key and a missing value both come back as
  // ERROR_FILE_NOT_FOUND.
  KvMachine::Get().Write([&](KvRegKey& root) {
    if (remove(root, path)) return true;
    status = ERROR_FILE_NOT_FOUND;
    return false;
  });
  return status;
}

}  // namespace

DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName) {
  const std::u16string name = valueName ? KvWide(valueName) : u"";
  return RemoveAtKey(printer, keyName, [&](KvRegKey& root, const KvRegPath& path) {
    KvRegKey* key = KvMachine::Find(root, path);
    // Removing the last value leaves the key itself in place.
    return key && key->RemoveValue(name);
  });
}

DWORD DeletePrinterKeyW(HANDLE printer, LPCWSTR keyName) {
  return RemoveAtKey(printer, keyName, [](KvRegKey& root, const KvRegPath& path) {
    // KeyPath lets no empty name through, so the last part is one the caller named and the parent
    // is PrinterDriverData or a key below it. PrinterDriverData itself cannot be removed this way.
    KvRegKey* parent = KvMachine::Find(root, KvRegPath(path.begin(), path.end() - 1));
    return parent && parent->RemoveSubkey(path.back());
  });
}
