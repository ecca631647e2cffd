// Printer data in keys of the stand-in spooler: values below the printer's
// PrinterDriverData key, in the subkey path that the caller names.
#include <cstring>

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
  KvRegPath path;
  if (!KeyPath(h->fPrinter, keyName, &path)) return ERROR_INVALID_PARAMETER;
  const size_t printerDepth = KvSplitKeyPath(kvspool::kPrinters).size() + 1;
  DWORD status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    if (!KvMachine::Find(root, KvRegPath(path.begin(), path.begin() + printerDepth))) {
      status = ERROR_INVALID_PRINTER_NAME;
      return false;
    }
    KvMachine::Create(root, path)->SetValue(valueName ? KvWide(valueName) : u"", type, data, size);
    return true;
  });
  return status;
}
