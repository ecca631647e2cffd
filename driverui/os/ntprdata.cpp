// The OS factory's printer-data and registry operations. Reads never fail
// loudly: a value that is missing or of the wrong type or size answers the
// caller's default; a failed write answers 0.
#include <memory>
#include <vector>

#include "driverui/os/osfactry.h"
#include "driverui/os/prtkey.h"
#include "driverui/server/prtbase.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

// Ends in a backslash so that a printer name can be appended directly: printer "Corvid" with
// sub-key "Sub" gives the path ...\Print\Printers\Corvid\Sub.
const char16_t kPrinters[] = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// The size reported by a query is clamped to the bytes held, so a value that grew between the size
// query and the read cannot lead past the buffer.
RWWString TextOf(const std::vector<BYTE>& data, DWORD size) {
  return RWWString(LoadUtf16Text(data.data(), std::min<size_t>(size, data.size())));
}

// A null text gives no characters, so with withNul set the result is just the two zero bytes of a
// UTF-16 terminator.
std::vector<BYTE> BytesOf(const char16_t* text, bool withNul) {
  std::vector<BYTE> data;
  if (text) AppendUtf16(data, text);
  if (withNul) data.insert(data.end(), {0, 0});
  return data;
}

// Asks twice, first for type and size with no buffer and then for the bytes. The result starts as
// the fallback and is replaced only after both queries succeed, so the key is closed on one common
// path. Only REG_SZ is taken; a REG_EXPAND_SZ value answers the fallback.
RWWString ReadString(HKEY root, const char16_t* keyPath, const char16_t* name,
                     const RWWString& fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  DWORD type = 0, size = 0;
  RWWString result = fallback;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    std::vector<BYTE> data(size);
    if (RegQueryValueExW(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
      result = TextOf(data, size);
  }
  RegCloseKey(key);
  return result;
}

uint32_t ReadDword(HKEY root, const char16_t* keyPath, const char16_t* name, uint32_t fallback) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return fallback;
  BYTE data[4];
  // The size goes in as the buffer's capacity and comes back as the value's length. A longer value
  // fails the query and a shorter one fails the size test, so LoadU32 sees exactly four filled
  // bytes.
  DWORD type = 0, size = 4;
  uint32_t result = fallback;
  if (RegQueryValueExW(key, name, nullptr, &type, data, &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == 4)
    result = LoadU32(data);
  RegCloseKey(key);
  return result;
}

// Existence is judged by opening for reading, so a key this process may not read counts as absent.
int32_t KeyExists(HKEY root, const char16_t* keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  RegCloseKey(key);
  return 1;
}

}  // namespace

void* GNTServices::GetPrinterHandle(GSettingsStore* store) {
  if (!store) return nullptr;
  // A printer object answers the handle it uses (its own one while that is
  // in use), others the handle of their key.
  if (auto* printer = dynamic_cast<GPrinterBase*>(store)) return printer->GetPrinterHandle();
  // The key object is taken over here and deleted on return.
  std::unique_ptr<GPrinterKey> key(store->GetPrinterKey());
  return key ? key->GetHandle() : nullptr;
}

// Callers must close the handle when *opened is set and must leave it alone otherwise, since it
// then belongs to the store. With openByName false, a store that has no handle yields null and the
// operation fails or answers its default. A null store yields null in either case.
void* GNTServices::PrinterFor(GSettingsStore* store, bool openByName, bool* opened) {
  *opened = false;
  void* handle = GetPrinterHandle(store);
  if (handle || !openByName || !store) return handle;
  // Full access is requested because the same opened handle serves reading and writing; a user
  // without that right gets null here, and so the fallback even for a read.
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(store->GetPrinterName().data()), &h, &defaults))
    return nullptr;
  *opened = true;
  return h;
}

// Can work without a handle in the store, as PrinterFor may open the printer by name for the
// length of the call.
int32_t GNTServices::WritePrinterDword(GSettingsStore* store, const char16_t* name,
                                       uint32_t value) {
  bool opened;
  void* printer = PrinterFor(store, true, &opened);
  if (!printer) return 0;
  BYTE data[4];
  StoreU32(data, value);
  DWORD rc = SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, data, 4);
  // Only the handle opened for this call is closed; the store's own one stays usable.
  if (opened) ClosePrinter(printer);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

int32_t GNTServices::WritePrinterString(GSettingsStore* store, const char16_t* name,
                                        const char16_t* text) {
  bool opened;
  // Opening by name is turned off, so nothing has to be closed below, and a store without a handle
  // answers 0.
  void* printer = PrinterFor(store, false, &opened);
  if (!printer) return 0;
  std::vector<BYTE> data = BytesOf(text, false);  // no terminating NUL
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_SZ, data.data(),
                         static_cast<DWORD>(data.size())) == ERROR_SUCCESS
             ? 1
             : 0;
}

uint32_t GNTServices::ReadPrinterDword(GSettingsStore* store, const char16_t* name,
                                       uint32_t fallback) {
  bool opened;
  void* printer = PrinterFor(store, true, &opened);
  if (!printer) return fallback;
  BYTE data[4];
  DWORD type = 0, needed = 0;
  // With room for four bytes, a longer value makes the call fail. A success may still be another
  // type or a shorter value, which is why type and length are both checked before the bytes are
  // used.
  DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data, 4, &needed);
  if (opened) ClosePrinter(printer);
  if (rc != ERROR_SUCCESS || type != REG_DWORD || needed != 4) return fallback;
  return LoadU32(data);
}

RWWString GNTServices::ReadPrinterString(GSettingsStore* store, const char16_t* name,
                                         const RWWString& fallback) {
  bool opened;
  void* printer = PrinterFor(store, false, &opened);
  if (!printer) return fallback;
  DWORD type = 0, needed = 0;
  // The call with no buffer is expected to fail with ERROR_MORE_DATA and report the length. Any
  // other outcome, including success on an empty value, answers the fallback.
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed) !=
          ERROR_MORE_DATA ||
      type != REG_SZ || needed == 0)
    return fallback;
  std::vector<BYTE> data(needed);
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data.data(), needed, &needed) !=
      ERROR_SUCCESS)
    return fallback;
  RWWString text = TextOf(data, needed);
  return text.isNull() ? fallback : text;
}

// Goes to the registry directly, so no printer handle is needed. Null or empty text is refused
// before the key is created, so such a call leaves no empty sub-key behind.
int32_t GNTServices::WritePrinterKeyString(GSettingsStore* store, const char16_t* subKey,
                                           const char16_t* name, const char16_t* text) {
  if (!store || !text || !*text) return 0;
  RWWString path =
      RWWString(kPrinters) + store->GetPrinterName() + RWWString(u"\\") + RWWString(subKey);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.data(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  // Unlike the printer-data string, this one is stored with its terminating NUL, and the byte
  // count includes it.
  std::vector<BYTE> data = BytesOf(text, true);
  LSTATUS rc = RegSetValueExW(key, name, 0, REG_SZ, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

RWWString GNTServices::ReadPrinterKeyString(GSettingsStore* store, const char16_t* subKey,
                                            const char16_t* name, const RWWString& fallback) {
  if (!store) return fallback;
  RWWString path =
      RWWString(kPrinters) + store->GetPrinterName() + RWWString(u"\\") + RWWString(subKey);
  return ReadString(HKEY_LOCAL_MACHINE, path.data(), name, fallback);
}

// Works on the registry key that holds the printer's data, not through a printer handle. Deleting
// a name that is not there answers 0, so a second delete of the same value fails.
int32_t GNTServices::DeletePrinterDataValue(GSettingsStore* store, const char16_t* name) {
  if (!store) return 0;
  RWWString path =
      RWWString(kPrinters) + store->GetPrinterName() + RWWString(u"\\PrinterDriverData");
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.data(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return 0;
  LSTATUS rc = RegDeleteValueW(key, name);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 1 : 0;
}

RWWString GNTServices::ReadMachineString(const char16_t* keyPath, const char16_t* name,
                                         const RWWString& fallback) {
  return ReadString(HKEY_LOCAL_MACHINE, keyPath, name, fallback);
}

uint32_t GNTServices::ReadMachineDword(const char16_t* keyPath, const char16_t* name,
                                       uint32_t fallback) {
  return ReadDword(HKEY_LOCAL_MACHINE, keyPath, name, fallback);
}

// Answers a Win32 status, so 0 means success here, unlike the 1 or 0 of the other writers. The key
// is opened and not created: a missing key is returned as an error.
int32_t GNTServices::SetMachineDwordIfAbsent(const char16_t* keyPath, const char16_t* name,
                                             uint32_t value) {
  HKEY key = nullptr;
  LSTATUS rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return rc;
  DWORD size = 0;
  // No type or data is asked for, so an existing value of any type counts as present and is left
  // as it is.
  if (RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
    BYTE data[4];
    StoreU32(data, value);
    RegSetValueExW(key, name, 0, REG_DWORD, data, 4);
  }
  return RegCloseKey(key);
}

int32_t GNTServices::MachineKeyExists(const char16_t* keyPath) {
  return KeyExists(HKEY_LOCAL_MACHINE, keyPath);
}

RWWString GNTServices::ReadUserString(const char16_t* keyPath, const char16_t* name,
                                      const RWWString& fallback) {
  return ReadString(HKEY_CURRENT_USER, keyPath, name, fallback);
}

uint32_t GNTServices::ReadUserDword(const char16_t* keyPath, const char16_t* name,
                                    uint32_t fallback) {
  return ReadDword(HKEY_CURRENT_USER, keyPath, name, fallback);
}

int32_t GNTServices::UserKeyExists(const char16_t* keyPath) {
  return KeyExists(HKEY_CURRENT_USER, keyPath);
}

int32_t GNTServices::IsRegistryValuePath(const char16_t* name) {
  // The tests stop at the first mismatch, so a string shorter than three characters is not read
  // past its NUL.
  return name && name[0] == u'?' && name[1] == u'?' && name[2] == u'?' ? 1 : 0;
}

int32_t GNTServices::OpenRegistryValuePath(const char16_t* path, void** keyOut,
                                           RWWString* valueName) {
  if (keyOut) *keyOut = nullptr;
  std::u16string text = path ? path : u"";
  size_t first = text.find(u'\\');
  if (first == std::u16string::npos) return 0;
  size_t second = text.find(u'\\', first + 1);
  if (second == std::u16string::npos) return 0;
  // The root is decimal, wrapping at 32 bits: 2147483649 is the current user.
  uint32_t root = 0;
  for (size_t i = first + 1; i < second; ++i) {
    char16_t c = text[i];
    if (c < u'0' || c > u'9') return 0;
    // Unsigned arithmetic makes the wrap well defined: 6442450945 is 2147483649 plus 2 to the
    // 32nd, and ends as 2147483649.
    root = root * 10u + static_cast<uint32_t>(c - u'0');
  }
  std::u16string rest = text.substr(second + 1);
  size_t last = rest.rfind(u'\\');
  // With no further backslash the key path is empty and the whole rest is the value name.
  std::u16string keyPath = last == std::u16string::npos ? std::u16string() : rest.substr(0, last);
  if (valueName)
    *valueName = RWWString(last == std::u16string::npos ? rest : rest.substr(last + 1));
  HKEY key = nullptr;
  WCHAR noClass[1] = {0};
  if (RegCreateKeyExW(reinterpret_cast<HKEY>(static_cast<uintptr_t>(root)), keyPath.c_str(), 0,
                      noClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 0;
  // The caller takes over the open key and must close it. Without a place to put it the key is
  // closed at once, and the call has only made sure that it exists.
  if (keyOut)
    *keyOut = key;
  else
    RegCloseKey(key);
  return 1;
}
