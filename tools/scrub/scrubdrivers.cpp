// The uninstaller's first removal steps: the printers and connections that
// use the script's drivers, the drivers, and the Plug and Play devices whose
// hardware ids the script names.
#include <vector>

#include "platform/win32/base/kernel.h"
#include "tools/scrub/scrub.h"
#include "tools/scrub/scrubnames.h"
#include "tools/scrub/scrubtraits.h"

namespace kvscrub {
namespace {

// The spooler's two-call protocol: the size first, then the records.
template <class Call>
std::vector<BYTE> Enumerate(Call call, DWORD* count) {
  std::vector<BYTE> buffer;
  DWORD needed = 0;
  *count = 0;
  if (call(nullptr, 0, &needed, count) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    *count = 0;
    return buffer;
  }
  buffer.assign(needed, 0);
  if (!call(buffer.data(), needed, &needed, count)) *count = 0;
  return buffer;
}

// The strings of a REG_MULTI_SZ property within the bytes read.
template <class C>
std::vector<std::basic_string<C>> MultiStrings(const std::vector<BYTE>& bytes) {
  std::basic_string<C> all;
  for (size_t i = 0; i + sizeof(C) <= bytes.size(); i += sizeof(C))
    all.push_back(sizeof(C) == 2 ? static_cast<C>(bytes[i] | bytes[i + 1] << 8)
                                 : static_cast<C>(bytes[i]));
  std::vector<std::basic_string<C>> out;
  for (auto& s : SplitAt<C>(all, C(0))) {
    if (s.empty()) break;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

template <class T>
void Scrubber<T>::RemoveDrivers(bool dMode) {
  if constexpr (!T::kWide) ReleasePendingDrivers();
  String value;
  if (!ReadMain(u"Driver", &value)) return;
  const DWORD flags = dMode ? PRINTER_ENUM_LOCAL : PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD printerCount = 0;
  std::vector<BYTE> printers =
      Enumerate([&](BYTE* b, DWORD size, DWORD* needed,
                    DWORD* count) { return T::EnumPrinters(flags, b, size, needed, count); },
                &printerCount);
  const auto* printer = reinterpret_cast<const typename T::PrinterInfo*>(printers.data());
  for (const String& driver : SplitNameList(value, false)) {
    bool failed = false;
    for (DWORD i = 0; i < printerCount; ++i) {
      const auto& p = printer[i];
      if (!SameNoCase<Char>(TextAt(p.pDriverName), driver)) continue;
      if (!(p.Attributes & PRINTER_ATTRIBUTE_LOCAL)) {
        // A connection already gone is no failure.
        if (!T::DeleteConnection(p.pPrinterName) && GetLastError() != ERROR_INVALID_PRINTER_NAME) {
          failed = true;
          Refuse();
        }
        continue;
      }
      const String port = TextAt(p.pPortName);
      if (dMode && !StartsNoCase<Char>(port, T::Text(u"DOT4")) &&
          !StartsNoCase<Char>(port, T::Text(u"USB")))
        continue;
      HANDLE h = nullptr;
      if (!T::OpenPrinter(p.pPrinterName, &h, PRINTER_ALL_ACCESS)) continue;
      if (!DeletePrinter(h)) {
        failed = true;
        Refuse();
      }
      ClosePrinter(h);
    }
    // A printer that stayed keeps its driver.
    if (failed || dMode) continue;
    DWORD driverCount = 0;
    std::vector<BYTE> drivers =
        Enumerate([&](BYTE* b, DWORD size, DWORD* needed,
                      DWORD* count) { return T::EnumDrivers(b, size, needed, count); },
                  &driverCount);
    const auto* record = reinterpret_cast<const typename T::DriverInfo*>(drivers.data());
    for (DWORD i = 0; i < driverCount; ++i)
      if (SameNoCase<Char>(TextAt(record[i].pName), driver) && !DeleteDriverPackage(record[i]))
        Refuse();
  }
}

template <class T>
bool Scrubber<T>::DeleteDriverPackage(const typename T::DriverInfo& driver) {
  if constexpr (T::kWide) {
    using DeleteEx = BOOL (*)(LPWSTR, LPWSTR, LPWSTR, DWORD, DWORD);
    HMODULE spooler = LoadLibraryW(u"winspool.drv");
    // Without the call the driver cannot go: that is a failure, not a success.
    if (!spooler) return false;
    auto call = reinterpret_cast<DeleteEx>(GetProcAddress(spooler, "DeletePrinterDriverExW"));
    if (!call) {
      FreeLibrary(spooler);
      return false;
    }
    BOOL done = call(nullptr, driver.pEnvironment, driver.pName, DPD_DELETE_UNUSED_FILES, 0);
    DWORD error = GetLastError();
    FreeLibrary(spooler);
    // Another record of the same environment may have taken this one along.
    return done || error == ERROR_UNKNOWN_PRINTER_DRIVER;
  } else {
    typename ScrubJournal<T>::Driver entry;
    entry.fEnvironment = TextAt(driver.pEnvironment);
    entry.fName = TextAt(driver.pName);
    for (const Char* p = driver.pDependentFiles; p && *p; p += String(p).size() + 1)
      if (AcceptFileName(p)) entry.fFiles.push_back(p);
    DWORD needed = 0;
    T::DriverDirectory(driver.pEnvironment, nullptr, 0, &needed);
    std::vector<BYTE> folder(needed + sizeof(Char), 0);
    if (needed && T::DriverDirectory(driver.pEnvironment, folder.data(), needed, &needed))
      entry.fFolder = String(reinterpret_cast<const Char*>(folder.data()));
    // The journal learns of the deletion first, so that a run stopped right
    // after it still releases the files next time.
    fJournal.NoteDriver(entry);
    if (!T::DeleteDriver(driver.pEnvironment, driver.pName) &&
        GetLastError() != ERROR_UNKNOWN_PRINTER_DRIVER) {
      fJournal.NoteReleased(entry.fEnvironment, entry.fName);
      return false;
    }
    if (!entry.fFolder.empty() && (fClass == kWindows95 || fClass == kWindows98))
      ReleaseSharedFiles(entry.fFiles, entry.fFolder, true);
    fJournal.NoteReleased(entry.fEnvironment, entry.fName);
    return true;
  }
}

template <class T>
void Scrubber<T>::ReleasePendingDrivers() {
  auto pending = fJournal.Pending();
  if (pending.empty()) return;
  DWORD count = 0;
  std::vector<BYTE> drivers =
      Enumerate([&](BYTE* b, DWORD size, DWORD* needed,
                    DWORD* n) { return T::EnumDrivers(b, size, needed, n); },
                &count);
  const auto* record = reinterpret_cast<const typename T::DriverInfo*>(drivers.data());
  for (const auto& d : pending) {
    bool installed = false;
    for (DWORD i = 0; i < count; ++i)
      installed = installed || (SameNoCase<Char>(TextAt(record[i].pName), d.fName) &&
                                SameNoCase<Char>(TextAt(record[i].pEnvironment), d.fEnvironment));
    // A driver still installed is deleted, and released, by this run's own step.
    if (installed) continue;
    NameList files;
    for (const auto& f : d.fFiles)
      if (AcceptFileName(f)) files.push_back(f);
    if (!d.fFolder.empty()) ReleaseSharedFiles(files, d.fFolder, true);
    fJournal.NoteReleased(d.fEnvironment, d.fName);
  }
}

template <class T>
bool Scrubber<T>::ReadIdList(std::u16string_view key, String* held) {
  DWORD n = ReadRaw(T::Text(u"Main"), key, held);
  if (*held == T::Text(u"NOT FOUND")) return false;
  if (n >= kValueChars - 1) {
    // A list that may have been cut names no id at all.
    Refuse();
    held->clear();
    return true;
  }
  auto ids = SplitAt<Char>(*held, Char(','));
  for (const auto& id : ids)
    if (!id.empty()) RemovePnPDevices(id);
  *held = ids.front();
  return true;
}

template <class T>
bool Scrubber<T>::IdMatches(String text) const {
  text = UpperCase(text);
  for (const String* held : {&fPnPId, &fUsbId}) {
    // An empty id, or "NOT FOUND", names nothing.
    if (held->empty() || *held == T::Text(u"NOT FOUND")) continue;
    if (text == UpperCase(*held)) return true;
  }
  return false;
}

template <class T>
void Scrubber<T>::RemovePnPDevices(String id) {
  id = UpperCase(id);
  if (id.empty()) return;
  HDEVINFO set = T::AllDevices();
  if (set == INVALID_HANDLE_VALUE) return;
  for (DWORD index = 0;; ++index) {
    SP_DEVINFO_DATA device{};
    device.cbSize = 28;
    if (!SetupDiEnumDeviceInfo(set, index, &device)) break;
    std::vector<BYTE> property;
    DWORD required = 0;
    bool pass = false, stop = false;
    while (!T::DeviceProperty(set, &device, property.empty() ? nullptr : property.data(),
                              static_cast<DWORD>(property.size()), &required)) {
      const DWORD error = GetLastError();
      if (error == ERROR_INVALID_DATA) {
        pass = true;  // no hardware id
        break;
      }
      if (error != ERROR_INSUFFICIENT_BUFFER || required <= property.size()) {
        // The wide build ends its search here; the ANSI build passes the device over.
        (T::kWide ? stop : pass) = true;
        break;
      }
      property.assign(required, 0);
    }
    if (stop) break;
    if (pass) continue;
    auto ids = MultiStrings<Char>(property);
    if constexpr (T::kWide) {
      // The device's first hardware id decides, and one id takes one device.
      if (ids.empty() || UpperCase(ids.front()) != id) continue;
      if (!SetupDiCallClassInstaller(DIF_REMOVE, set, &device) &&
          GetLastError() != ERROR_NO_SUCH_DEVINST)
        Refuse();
      break;
    } else {
      bool match = false;
      for (const auto& hardwareId : ids) match = match || UpperCase(hardwareId) == id;
      if (match && !SetupDiCallClassInstaller(DIF_REMOVE, set, &device) &&
          GetLastError() != ERROR_NO_SUCH_DEVINST)
        Refuse();
    }
  }
  SetupDiDestroyDeviceInfoList(set);
}

template class Scrubber<WideCalls>;
template class Scrubber<AnsiCalls>;

}  // namespace kvscrub
