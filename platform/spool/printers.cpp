// Printers, drivers and printer data of the stand-in spooler. Everything is
// kept in the simulated machine's registry:
//   HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>
//     "Name", "Port", "Printer Driver", "Description", "Location",
//     "Share Name" (REG_SZ), "Attributes" (REG_DWORD),
//     "Default DevMode" (REG_BINARY), and the key PrinterDriverData
//   HKCU\Printers\DevModePerUser: each user's own default device mode, a
//     REG_BINARY value named after the printer
//   and the drivers as spoolstore.h lays them out.
#include <cstring>
#include <memory>

#include "platform/spool/packer.h"
#include "platform/spool/printhandle.h"
#include "platform/spool/spoolstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

using kvspool::DwordOf;
using kvspool::kPrinters;
using kvspool::PutDword;
using kvspool::PutText;
using kvspool::TextOf;

// Keeps printers, their drivers, device modes and data as registry keys, and serves the
// wide-character printer calls from them. The setup calls write the keys; OpenPrinterW then checks
// the name and the rights asked for and gives a handle that holds just the printer's stored name
// and its access. Later calls look the key up again by that name, so a printer deleted meanwhile
// is noticed at the next call. The getters copy what they need within one Read and pack it
// afterwards, while the setters check and change within one Write. Most failures go through
// SetLastError, but the printer data calls return their error code.
const char16_t kDrivers[] =
    u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT "
    u"x86\\Drivers\\"
    u"Version-3";
const char16_t kEnvironment[] = u"Windows NT x86";

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// The values here are named after the printer and not tied to its key, so deleting a printer has
// to remove them separately.
const char16_t kPerUser[] = u"HKEY_CURRENT_USER\\Printers\\DevModePerUser";

// A device mode handed in: its dmSize + dmDriverExtra bytes; empty when
// there is none, false when its sizes are not a device mode's.
bool TakeDevMode(const DEVMODEW* given, std::vector<uint8_t>* out) {
  // No device mode is a valid answer with an empty result, and the callers read it differently:
  // SetUserDevMode removes the user's default, SetPrinterW leaves the printer's as it is.
  out->clear();
  const auto* dm = reinterpret_cast<const uint8_t*>(given);
  if (!dm) return true;
  // In a DEVMODEW, dmSize lies at byte 68 and dmDriverExtra at byte 70, so the first 72 bytes must
  // be readable before the size is known. A dmSize of 220 with 100 extra bytes copies 320; the
  // caller's memory must hold them all.
  const size_t size = size_t(LoadU16(dm + 68)) + LoadU16(dm + 70);
  // A total below 72 would not even cover the two size fields.
  if (size < 72) return false;
  out->assign(dm, dm + size);
  return true;
}

// Empty when the user has no such key, no value for this printer or an empty one; callers need not
// tell these apart.
std::vector<uint8_t> UserDevMode(const KvRegKey& root, const std::u16string& printer) {
  KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(kPerUser));
  KvRegValue* value = key ? key->FindValue(printer) : nullptr;
  return value ? value->fData : std::vector<uint8_t>();
}

// Levels 8 and 9: one device mode.
BOOL GetOneDevMode(const std::vector<uint8_t>& devMode, LPBYTE buffer, DWORD capacity,
                   LPDWORD needed) {
  // The level 8 record serves level 9 too, as both consist of a single device mode pointer.
  KvPacker packer(sizeof(PRINTER_INFO_8W));
  // With no device mode the offset 0 is not used: the call succeeds and the record's pointer is
  // null.
  const size_t at = devMode.empty() ? 0 : packer.AddBlock(devMode);
  *needed = static_cast<DWORD>(packer.Size());
  if (!buffer || capacity < packer.Size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memset(buffer, 0, packer.Size());
  packer.Fill(buffer);
  reinterpret_cast<PRINTER_INFO_8W*>(buffer)->pDevMode =
      devMode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(buffer + at);
  return TRUE;
}

// Level 9: the user's own default, kept or removed.
BOOL SetUserDevMode(const std::u16string& printer, const PRINTER_INFO_9W& info) {
  std::vector<uint8_t> devMode;
  // Checked before the registry is opened for writing, so a malformed device mode changes nothing.
  if (!TakeDevMode(info.pDevMode, &devMode)) return Fail(ERROR_INVALID_PARAMETER);
  bool found = false;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kPrinters);
    path.push_back(printer);
    // The printer must exist, or a default would be stored for a name that belongs to none.
    found = KvMachine::Find(root, path) != nullptr;
    if (!found) return false;
    if (devMode.empty()) {
      KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(kPerUser));
      // The result of the removal does not reach the caller: found alone decides, so removing a
      // default that was never set succeeds.
      return key && key->RemoveValue(printer);
    }
    KvMachine::Create(root, KvSplitKeyPath(kPerUser))
        ->SetValue(printer, REG_BINARY, devMode.data(), devMode.size());
    return true;
  });
  return found ? TRUE : Fail(ERROR_INVALID_PRINTER_NAME);
}

// SetPrinterDataW cuts the last part off this path to get the printer's key, so PrinterDriverData
// must stay the last one.
KvRegPath DataPath(const std::u16string& printer) {
  KvRegPath path = KvSplitKeyPath(kPrinters);
  path.push_back(printer);
  path.push_back(u"PrinterDriverData");
  return path;
}

}  // namespace

// The path has no root in it, so it suits calls that take HKEY_LOCAL_MACHINE as a separate
// argument.
std::u16string KvPrinterKeyPath(std::u16string_view printer) {
  return std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") +
         std::u16string(printer);
}

void KvAddPrinterDriver(const KvDriverSetup& driver) { KvAddPrinterDriver(driver, {}); }

void KvAddPrinterDriver(const KvDriverSetup& driver, const KvDriverExtra& extra) {
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kvspool::kEnvironments);
    path.push_back(extra.fEnvironment);
    path.push_back(u"Drivers");
    // Version 3 gives "Version-3", the one version key that GetPrinterDriverW searches.
    path.push_back(u"Version-" + KvFromUtf8(std::to_string(driver.fVersion)));
    path.push_back(driver.fName);
    KvRegKey* key = KvMachine::Create(root, path);
    PutText(key, u"Driver", driver.fDriverPath);
    PutText(key, u"Data File", driver.fDataFile);
    PutText(key, u"Configuration File", driver.fConfigFile);
    PutDword(key, u"Version", driver.fVersion);
    // The optional values are written just when given. Adding a driver again under the same
    // environment, version and name therefore keeps those stored before.
    if (!extra.fHelpFile.empty()) PutText(key, u"Help File", extra.fHelpFile);
    if (!extra.fMonitor.empty()) PutText(key, u"Monitor", extra.fMonitor);
    if (!extra.fDefaultDataType.empty()) PutText(key, u"Datatype", extra.fDefaultDataType);
    if (!extra.fDependentFiles.empty())
      kvspool::PutList(key, u"Dependent Files", extra.fDependentFiles);
    return true;
  });
}

void KvAddPrinter(const KvPrinterSetup& printer) {
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kPrinters);
    path.push_back(printer.fName);
    KvRegKey* key = KvMachine::Create(root, path);
    PutText(key, u"Name", printer.fName);
    PutText(key, u"Port", printer.fPort);
    PutText(key, u"Printer Driver", printer.fDriver);
    PutText(key, u"Description", printer.fComment);
    PutText(key, u"Location", printer.fLocation);
    PutText(key, u"Share Name", printer.fShareName);
    PutDword(key, u"Attributes", printer.fAttributes);
    PutText(key, u"Print Processor", printer.fPrintProcessor);
    // Written even when there is no device mode. GetPrinterW treats the empty value as none and
    // returns a null pointer for it.
    key->SetValue(u"Default DevMode", REG_BINARY, printer.fDevMode.data(), printer.fDevMode.size());
    KvRegKey* data = key->AddSubkey(u"PrinterDriverData");
    // The directory service's copy of the printer's description.
    KvRegKey* published = data->AddSubkey(u"DsSpooler");
    PutText(published, u"driverName", printer.fDriver);
    PutText(published, u"printerName", printer.fName);
    return true;
  });
  // As at AddPrinter: without a device mode of its own, the printer takes
  // its driver's default.
  if (printer.fDevMode.empty()) KvTakeDriverDefaultDevMode(printer.fName);
}

// False means that the printer's key could not be deleted, and then the user's device mode is left
// alone as well.
bool KvDeletePrinter(std::u16string_view name) {
  if (!KvMachineDeleteKeyTree(std::u16string(kPrinters) + u"\\" + std::u16string(name)))
    return false;
  // A printer added again under the name starts from its own defaults.
  KvMachine::Get().Write([&](KvRegKey& root) {
    // The key lies under HKEY_CURRENT_USER, so this reaches the current user's default. Having
    // none is normal and does not change the result.
    KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(kPerUser));
    return key && key->RemoveValue(name);
  });
  return true;
}

BOOL OpenPrinterW(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
  if (!printer) return Fail(ERROR_INVALID_PARAMETER);
  *printer = nullptr;
  std::u16string wanted = KvWide(name);
  std::u16string canonical;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kPrinters));
    KvRegKey* key = (all && !wanted.empty()) ? all->FindSubkey(wanted) : nullptr;
    // The handle takes the spelling stored in the registry, not the caller's, so later lookups and
    // the per-user value use one name.
    if (key) canonical = key->fName;
  });
  if (canonical.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
  // No defaults, or a wish of 0, becomes PRINTER_ACCESS_USE below, so such a handle can read but
  // not administer.
  DWORD access = defaults ? defaults->DesiredAccess : 0;
  // A standard user (the machine's setting Spooler\StandardUser = 1, or a
  // standard user's session) may use a printer but not administer it.
  KvRegValue standard;
  // The setting counts when it is four bytes long with the value 1; a missing or differently sized
  // value leaves the user unrestricted here.
  const bool spoolerStandard =
      KvMachineGetValue(u"HKEY_LOCAL_MACHINE\\KvMachine\\Spooler", u"StandardUser", &standard) &&
      standard.fData.size() == 4 && LoadU32(standard.fData.data()) == 1;
  // Any right beyond use is enough for a refusal. PRINTER_ALL_ACCESS is 0xF000C; without the use
  // bit 0x8 it leaves 0xF0004, so a standard user is denied.
  if ((access & ~PRINTER_ACCESS_USE) && (spoolerStandard || KvMachineIsStandardUser()))
    return Fail(ERROR_ACCESS_DENIED);
  auto handle = std::make_shared<KvPrinterHandle>();
  handle->fPrinter = canonical;
  handle->fAccess = access ? access : PRINTER_ACCESS_USE;
  *printer = KvAddHandle(handle);
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  // The lookup by type keeps a handle of another kind from being closed here.
  if (!KvFindHandleOf<KvPrinterHandle>(printer)) return Fail(ERROR_INVALID_HANDLE);
  KvRemoveHandle(printer);
  return TRUE;
}

size_t KvOpenPrinterCount() { return KvPrinterHandle::Count(); }

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (level != 2 && level != 8 && level != 9) return Fail(ERROR_INVALID_LEVEL);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  std::u16string texts[7];
  std::vector<uint8_t> devMode, userDevMode;
  DWORD attributes = 0;
  bool found = false;
  // Everything is read in one go, so the record cannot mix the state before and after another
  // thread's change.
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kPrinters);
    path.push_back(h->fPrinter);
    KvRegKey* key = KvMachine::Find(root, path);
    if (!key) return;
    found = true;
    texts[0] = TextOf(key, u"Name");
    texts[1] = TextOf(key, u"Share Name");
    texts[2] = TextOf(key, u"Port");
    texts[3] = TextOf(key, u"Printer Driver");
    texts[4] = TextOf(key, u"Description");
    texts[5] = TextOf(key, u"Location");
    texts[6] = TextOf(key, u"Print Processor");
    // A printer stored without a print processor reports this one; the registry is not changed.
    if (texts[6].empty()) texts[6] = u"WinPrint";
    attributes = DwordOf(key, u"Attributes");
    if (KvRegValue* v = key->FindValue(u"Default DevMode")) devMode = v->fData;
    userDevMode = UserDevMode(root, h->fPrinter);
  });
  if (!found) return Fail(ERROR_INVALID_PRINTER_NAME);
  // Level 8 gives the printer's default and level 9 the user's own, which may be null. Level 2
  // gives the user's own if there is one and the printer's otherwise.
  if (level == 8) return GetOneDevMode(devMode, buffer, capacity, needed);
  if (level == 9) return GetOneDevMode(userDevMode, buffer, capacity, needed);
  if (!userDevMode.empty()) devMode = userDevMode;
  KvPacker packer(sizeof(PRINTER_INFO_2W));
  size_t at[7];
  // The order of texts fixes the meaning of each offset: the numbers passed to text() below must
  // follow the order in which the Read filled them.
  for (int i = 0; i < 7; ++i) at[i] = packer.AddText(texts[i]);
  size_t dm = devMode.empty() ? 0 : packer.AddBlock(devMode);
  *needed = static_cast<DWORD>(packer.Size());
  if (!buffer || capacity < packer.Size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memset(buffer, 0, packer.Size());
  packer.Fill(buffer);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer);
  auto text = [&](int i) { return reinterpret_cast<LPWSTR>(buffer + at[i]); };
  info->pPrinterName = text(0);
  info->pShareName = text(1);
  info->pPortName = text(2);
  info->pDriverName = text(3);
  info->pComment = text(4);
  info->pLocation = text(5);
  info->pPrintProcessor = text(6);
  info->pDevMode = devMode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(buffer + dm);
  info->Attributes = attributes;
  return TRUE;
}

BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  // Commands that act on the queue are refused, so the call can do nothing but change settings.
  if (command != 0) return Fail(ERROR_INVALID_PARAMETER);
  if (level != 2 && level != 8 && level != 9) return Fail(ERROR_INVALID_LEVEL);
  if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
  // Handled before the access check because a user's own default needs no administer right: a
  // handle opened for use is enough.
  if (level == 9)
    return SetUserDevMode(h->fPrinter, *reinterpret_cast<const PRINTER_INFO_9W*>(buffer));
  if (!(h->fAccess & PRINTER_ACCESS_ADMINISTER)) return Fail(ERROR_ACCESS_DENIED);
  // Level 8 goes the same way as level 2 with the other pointers left null, and a null pointer
  // means that the setting stays as it is.
  PRINTER_INFO_2W info{};
  if (level == 2)
    info = *reinterpret_cast<const PRINTER_INFO_2W*>(buffer);
  else
    info.pDevMode = reinterpret_cast<const PRINTER_INFO_8W*>(buffer)->pDevMode;
  std::vector<uint8_t> devMode;
  if (!TakeDevMode(info.pDevMode, &devMode)) return Fail(ERROR_INVALID_PARAMETER);
  bool found = false, unknownProcessor = false;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kPrinters);
    path.push_back(h->fPrinter);
    KvRegKey* key = KvMachine::Find(root, path);
    if (!key) return false;
    found = true;
    // Another print processor must be one the machine has.
    const std::u16string processor = info.pPrintProcessor ? KvWide(info.pPrintProcessor) : u"";
    // The printer's present processor is accepted without a lookup, so a record read by
    // GetPrinterW can be handed back with other fields changed. The test stands before the first
    // write, so a refused call leaves nothing half changed.
    if (!processor.empty() && !KvNameEquals(processor, TextOf(key, u"Print Processor")) &&
        !KvIsPrintProcessor(processor)) {
      unknownProcessor = true;
      return false;
    }
    // Comment, location, print processor and device mode are what a level 2 record can change; its
    // other members are not read. An empty comment or location clears the stored text, while an
    // empty processor name is ignored.
    if (info.pComment) PutText(key, u"Description", KvWide(info.pComment));
    if (info.pLocation) PutText(key, u"Location", KvWide(info.pLocation));
    if (!processor.empty()) PutText(key, u"Print Processor", processor);
    if (!devMode.empty())
      key->SetValue(u"Default DevMode", REG_BINARY, devMode.data(), devMode.size());
    return true;
  });
  // This must come first: found is already true when the processor was refused, and the call would
  // otherwise report success.
  if (unknownProcessor) return Fail(ERROR_UNKNOWN_PRINTPROCESSOR);
  return found ? TRUE : Fail(ERROR_INVALID_PRINTER_NAME);
}

BOOL GetPrinterDriverW(HANDLE printer, LPWSTR, DWORD level, LPBYTE buffer, DWORD capacity,
                       LPDWORD needed) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return Fail(ERROR_INVALID_HANDLE);
  if (level != 2 && level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (!needed) return Fail(ERROR_INVALID_PARAMETER);
  constexpr int kTexts = 9;  // level 3's texts; level 2 uses the first five
  std::u16string texts[kTexts];
  DWORD version = 0;
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kPrinters);
    path.push_back(h->fPrinter);
    std::u16string driver = TextOf(KvMachine::Find(root, path), u"Printer Driver");
    // The search covers the x86 environment's Version-3 key and nothing else, so a driver added
    // under another environment or version ends in ERROR_UNKNOWN_PRINTER_DRIVER.
    KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kDrivers));
    KvRegKey* key = (all && !driver.empty()) ? all->FindSubkey(driver) : nullptr;
    if (!key) return;
    found = true;
    // The driver's name is returned as its key spells it, which may differ in case from the
    // printer's value.
    texts[0] = key->fName;
    texts[1] = kEnvironment;
    texts[2] = TextOf(key, u"Driver");
    texts[3] = TextOf(key, u"Data File");
    texts[4] = TextOf(key, u"Configuration File");
    texts[5] = TextOf(key, u"Help File");
    // The dependent files as a list of NUL-ended names, ended by one more NUL.
    for (const auto& name : kvspool::ListOf(key, u"Dependent Files")) texts[6] += name + u'\0';
    // An empty list still needs two NULs, one from here and one from the end of the packed text,
    // for a reader that walks it to the double NUL.
    if (texts[6].empty()) texts[6] = std::u16string(1, u'\0');
    texts[7] = TextOf(key, u"Monitor");
    texts[8] = TextOf(key, u"Datatype");
    version = DwordOf(key, u"Version");
  });
  if (!found) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  // Level 2 packs the first five texts and so does not ask for room that its record cannot refer
  // to.
  const int count = level == 2 ? 5 : kTexts;
  KvPacker packer(level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
  size_t at[kTexts];
  for (int i = 0; i < count; ++i) at[i] = packer.AddText(texts[i]);
  *needed = static_cast<DWORD>(packer.Size());
  if (!buffer || capacity < packer.Size()) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memset(buffer, 0, packer.Size());
  packer.Fill(buffer);
  // DRIVER_INFO_2W is the first part of DRIVER_INFO_3W.
  auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buffer);
  // The pointers stand in the order of texts. At level 2 the addresses past pConfigFile are formed
  // but not written through, as the loop stops at five and the buffer may end soon after.
  LPWSTR* fields[kTexts] = {&info->pName,           &info->pEnvironment, &info->pDriverPath,
                            &info->pDataFile,       &info->pConfigFile,  &info->pHelpFile,
                            &info->pDependentFiles, &info->pMonitorName, &info->pDefaultDataType};
  for (int i = 0; i < count; ++i) *fields[i] = reinterpret_cast<LPWSTR>(buffer + at[i]);
  // cVersion is the first member of both records, so this holds at either level.
  info->cVersion = version;
  return TRUE;
}

DWORD GetPrinterDataW(HANDLE printer, LPWSTR name, LPDWORD type, LPBYTE data, DWORD capacity,
                      LPDWORD needed) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!needed) return ERROR_INVALID_PARAMETER;
  // The same reader serves GetPrinterDataExW; here the path stops at PrinterDriverData, so this
  // call sees the values at the top and none in subkeys.
  return kvspool::ReadDataValue(DataPath(h->fPrinter), KvWide(name), type, data, capacity, needed);
}

DWORD SetPrinterDataW(HANDLE printer, LPWSTR name, DWORD type, LPBYTE data, DWORD size) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!(h->fAccess & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  // Null data is accepted with a size of 0, which stores an empty value.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  DWORD status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = DataPath(h->fPrinter);
    KvRegPath printerPath(path.begin(), path.end() - 1);
    // Without the printer's key the write stops here, since Create below would otherwise build the
    // whole path for a deleted printer. PrinterDriverData may be missing and is then made.
    if (!KvMachine::Find(root, printerPath)) {
      status = ERROR_INVALID_PRINTER_NAME;
      return false;
    }
    KvMachine::Create(root, path)->SetValue(KvWide(name), type, data, size);
    return true;
  });
  return status;
}

DWORD DeletePrinterDataW(HANDLE printer, LPWSTR name) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) return ERROR_INVALID_HANDLE;
  if (!(h->fAccess & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  DWORD status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, DataPath(h->fPrinter));
    // A deleted printer, a missing data key and a missing value are not told apart: each gives
    // ERROR_FILE_NOT_FOUND.
    if (!key || !key->RemoveValue(KvWide(name))) {
      status = ERROR_FILE_NOT_FOUND;
      return false;
    }
    return true;
  });
  return status;
}
