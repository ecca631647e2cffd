// The spooler's calls into a printer driver's configuration file.
#include <cstring>
#include <vector>

#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"

namespace {

// The driver's configuration file, loaded for one call.
class ConfigFile {
 public:
  // Asks for the size, fetches the driver record, then loads the library it names. Any failure
  // leaves fModule null, which Entry turns into a null entry point, so callers have one condition
  // to test.
  explicit ConfigFile(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
    // No size means that the query failed for some reason other than a short buffer, and there is
    // nothing to fetch.
    if (needed == 0) return;
    std::vector<uint8_t> buffer(needed);
    if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return;
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    // The query itself succeeded here, so the reason for the failure has to be set by hand.
    if (!info->pConfigFile || !*info->pConfigFile) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return;
    }
    // The path points into the local buffer, so the library must be loaded before the constructor
    // returns.
    fModule = LoadLibraryW(info->pConfigFile);
  }
  // Pointers obtained from Entry are valid only while this object lives, so callers make their
  // call before it leaves scope.
  ~ConfigFile() {
    if (fModule) FreeLibrary(fModule);
  }
  // A copy would free the same module a second time.
  ConfigFile(const ConfigFile&) = delete;
  ConfigFile& operator=(const ConfigFile&) = delete;

  // The cast is unchecked: Proc must match the signature of the entry that name selects.
  template <typename Proc>
  Proc Entry(const char* name) const {
    return fModule ? reinterpret_cast<Proc>(GetProcAddress(fModule, name)) : nullptr;
  }
  bool Loaded() const { return fModule != nullptr; }

 private:
  HMODULE fModule = nullptr;
};

struct OpenedPrinter {
  HANDLE handle = nullptr;
  // The name is taken by value because OpenPrinterW wants writable text. After a failure the
  // handle is null, so the destructor closes only what was opened.
  explicit OpenedPrinter(std::u16string name) {
    if (!OpenPrinterW(name.data(), &handle, nullptr)) handle = nullptr;
  }
  ~OpenedPrinter() {
    if (handle) ClosePrinter(handle);
  }
};

}  // namespace

// Wraps the arguments in a header and passes its address as the LPARAM; the null first argument
// tells the driver that no property sheet interface is supplied. A missing library or entry gives
// -1.
LONG DocumentPropertiesW(HWND, HANDLE printer, LPWSTR device, DEVMODEW* output, DEVMODEW* input,
                         DWORD mode) {
  ConfigFile file(printer);
  auto sheets = file.Entry<DrvPropertySheetsProc>("DrvDocumentPropertySheets");
  if (!sheets) return -1;
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = kDocumentPropertyHeaderSize;
  header.hPrinter = printer;
  header.pszPrinterName = device;
  header.pdmIn = input;
  header.pdmOut = output;
  header.fMode = mode;
  return sheets(nullptr, reinterpret_cast<LPARAM>(&header));
}

// Failure is 0 here, unlike the -1 of DocumentPropertiesW.
LONG AdvancedDocumentPropertiesW(HWND window, HANDLE printer, LPWSTR device, DEVMODEW* output,
                                 DEVMODEW* input) {
  ConfigFile file(printer);
  auto advanced = file.Entry<DrvAdvancedDocumentPropertiesProc>("DrvAdvancedDocumentProperties");
  return advanced ? advanced(window, printer, device, output, input) : 0;
}

int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR, WORD index, LPWSTR output,
                        const DEVMODEW* devMode) {
  // Declared before the library, so it is destroyed after it: the printer stays open until the
  // library has been released.
  OpenedPrinter printer(KvWide(device));
  if (!printer.handle) return -1;
  ConfigFile file(printer.handle);
  auto capabilities = file.Entry<DrvDeviceCapabilitiesProc>("DrvDeviceCapabilities");
  if (!capabilities) return -1;
  std::u16string name = KvWide(device);
  return static_cast<int>(
      capabilities(printer.handle, name.data(), index, output, const_cast<DEVMODEW*>(devMode)));
}

BOOL PrinterProperties(HWND window, HANDLE printer) {
  ConfigFile file(printer);
  auto properties = file.Entry<PrinterPropertiesProc>("PrinterProperties");
  return properties ? properties(window, printer) : FALSE;
}

// Gets the default device mode from the driver in two calls, one for the size and one for the
// data, then stores it in the printer's record. Each failing step returns false before anything is
// written.
bool KvTakeDriverDefaultDevMode(std::u16string_view name) {
  OpenedPrinter printer{std::u16string(name)};
  if (!printer.handle) return false;
  std::vector<uint8_t> dm;
  {
    // The inner scope releases the library before the printer is opened again for writing; dm is
    // declared outside so that the data outlives it.
    ConfigFile file(printer.handle);
    auto convert = file.Entry<DrvConvertDevModeProc>("DrvConvertDevMode");
    if (!convert) return false;
    std::u16string printerName(name);
    LONG size = 0;
    // The result is ignored because a driver may report the size and still fail, as a call without
    // an output buffer invites.
    convert(printerName.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT);
    // The size comes from the driver, so zero, negative values and anything above 65536 bytes are
    // refused before memory is reserved.
    if (size <= 0 || size > 0x10000) return false;
    dm.resize(static_cast<size_t>(size));
    if (!convert(printerName.data(), nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), &size,
                 CDM_DRIVER_DEFAULT))
      return false;
  }
  // The first handle was opened without defaults and carries only the right to use the printer,
  // which SetPrinterW refuses; writing takes a second one with full access.
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string printerName(name);
  if (!OpenPrinterW(printerName.data(), &admin, &defaults)) return false;
  PRINTER_INFO_2W info{};
  info.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  // The result is kept so that the handle is closed on success and on failure alike.
  const BOOL set = SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&info), 0);
  ClosePrinter(admin);
  return set != FALSE;
}

// A driver without the entry answers DOCUMENTEVENT_UNSUPPORTED, which a caller can tell apart from
// a handler's failure.
int DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, void* in, ULONG outSize,
                  void* out) {
  ConfigFile file(printer);
  auto handler = file.Entry<DrvDocumentEventProc>("DrvDocumentEvent");
  return handler ? handler(printer, dc, event, inSize, in, outSize, out)
                 : DOCUMENTEVENT_UNSUPPORTED;
}

namespace {

// The named printer's configuration file and the entry in it, for one call;
// FALSE with the reason when there is none.
template <typename Proc, typename Call>
BOOL CallPrinterEntry(std::u16string_view name, const char* entry, Call call) {
  OpenedPrinter printer{std::u16string(name)};
  if (!printer.handle) return FALSE;  // OpenPrinterW set the reason
  ConfigFile file(printer.handle);
  // This replaces whatever the failed load left as last error, so each way of lacking the library
  // is reported with the same code.
  if (!file.Loaded()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  auto proc = file.Entry<Proc>(entry);
  if (!proc) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  // The call must run here, while the library is loaded and the printer open; both are released on
  // return.
  return call(proc);
}

}  // namespace

BOOL KvPrinterEvent(std::u16string_view printer, int event, DWORD flags, LPARAM param) {
  return CallPrinterEntry<DrvPrinterEventProc>(printer, "DrvPrinterEvent",
                                               [&](DrvPrinterEventProc proc) {
                                                 // A view need not end in a NUL and is read-only, so
                                                 // the driver gets a writable copy of its own.
                                                 std::u16string name(printer);
                                                 return proc(name.data(), event, flags, param);
                                               });
}

// The printer's name serves only to find the library; level and info go to the driver untouched.
BOOL KvUpgradePrinter(std::u16string_view printer, DWORD level, LPBYTE info) {
  return CallPrinterEntry<DrvUpgradePrinterProc>(
      printer, "DrvUpgradePrinter", [&](DrvUpgradePrinterProc proc) { return proc(level, info); });
}
