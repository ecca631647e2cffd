// The values of one key of a printer's data, listed in one buffer.
#include <cstring>

#include "platform/spool/printhandle.h"
#include "platform/spool/spoolstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

// Copies all values of one key in a printer's data into the caller's buffer, as an array of
// records followed by the names and data they point to. The key's path is built from the printer's
// handle and the key name, and the values are copied out under the machine's read access, so
// sizing and filling work on one snapshot. Subkeys are not listed. A call with a short buffer sets
// the size needed and leaves the count at 0.
DWORD EnumPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPBYTE buffer, DWORD capacity,
                         LPDWORD needed, LPDWORD returned) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!needed || !returned) return ERROR_INVALID_PARAMETER;
  *needed = 0;
  *returned = 0;
  KvRegPath path = KvSplitKeyPath(kvspool::kPrinters);
  path.push_back(h->fPrinter);
  path.push_back(u"PrinterDriverData");
  const std::u16string key = keyName ? KvWide(keyName) : std::u16string();
  // A lone backslash, an empty name and a null name all list PrinterDriverData itself. "Cfx\Items"
  // adds two parts; a doubled or closing backslash leaves an empty part and is refused.
  if (key != u"\\") {
    size_t start = 0;
    while (start <= key.size() && !key.empty()) {
      const size_t cut = key.find(u'\\', start);
      const std::u16string part = key.substr(start, cut - start);
      if (part.empty()) return ERROR_INVALID_PARAMETER;
      path.push_back(part);
      if (cut == std::u16string::npos) break;
      start = cut + 1;
    }
  }
  std::vector<KvRegValue> values;
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    const KvRegKey* k = KvMachine::Find(root, path);
    if (!k) return;
    found = true;
    values = k->fValues;
  });
  if (!found) return ERROR_FILE_NOT_FOUND;
  // Each name and each value's data starts on an 8-byte boundary, so that
  // numbers are read in place.
  const auto aligned = [](size_t n) { return (n + 7) & ~size_t{7}; };
  // This sum must match the steps of the filling loop below. A name of 11 letters takes (11 + 1) *
  // 2 = 24 bytes, and 20 bytes of data are rounded up to 24.
  size_t size = values.size() * sizeof(PRINTER_ENUM_VALUESW);
  for (const KvRegValue& v : values)
    size += aligned((v.fName.size() + 1) * sizeof(WCHAR)) + aligned(v.fData.size());
  if (size > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
  *needed = static_cast<DWORD>(size);
  if (!buffer || capacity < size) return ERROR_MORE_DATA;
  auto* records = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buffer);
  LPBYTE at = buffer + values.size() * sizeof(PRINTER_ENUM_VALUESW);
  for (size_t i = 0; i < values.size(); ++i) {
    const KvRegValue& v = values[i];
    PRINTER_ENUM_VALUESW& r = records[i];
    r.pValueName = reinterpret_cast<LPWSTR>(at);
    r.cbValueName = static_cast<DWORD>((v.fName.size() + 1) * sizeof(WCHAR));
    std::memcpy(at, v.fName.data(), v.fName.size() * sizeof(WCHAR));
    std::memset(at + v.fName.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
    at += aligned(r.cbValueName);
    r.dwType = v.fType;
    r.cbData = static_cast<DWORD>(v.fData.size());
    r.pData = at;
    if (!v.fData.empty()) std::memcpy(at, v.fData.data(), v.fData.size());
    at += aligned(v.fData.size());
  }
  *returned = static_cast<DWORD>(values.size());
  return ERROR_SUCCESS;
}
