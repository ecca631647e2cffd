// The printers of the supported models, one record a printer and port, as
// the toolbox lists them.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/spool/rawprint.h"
#include "platform/spool/winspool.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/portdiscovery.h"
#include "toolbox/services/captable.h"

namespace {

// Cut to the field and ended inside it.
void Copy(char* field, size_t size, const std::string& text) {
  std::strncpy(field, text.c_str(), size - 1);
  field[size - 1] = 0;
}

}  // namespace

int Bus::GetAllSupportedRealNames(CISStringList* names) {
  return names ? GetAllSupportedRealnames(names) : 0;
}

// Keeps the installed drivers that are also supported models. A name already in the list is not
// added twice, and the count returned includes whatever the caller had put in before.
int Bus::GetAllInstalledRealNames(CISStringList* names) {
  if (!names) return 0;
  CISStringList supported;
  GetAllSupportedRealNames(&supported);
  DWORD needed = 0, returned = 0;
  EnumPrinterDriversA(nullptr, nullptr, 3, nullptr, 0, &needed, &returned);
  std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
  auto* bytes = reinterpret_cast<LPBYTE>(buffer.data());
  if (needed > 0 && EnumPrinterDriversA(nullptr, nullptr, 3, bytes, needed, &needed, &returned)) {
    const auto* drivers = reinterpret_cast<const DRIVER_INFO_3A*>(bytes);
    for (DWORD i = 0; i < returned; ++i) {
      const char* name = drivers[i].pName;
      if (name && CSIsStringPresent(&supported, name) && !CSIsStringPresent(names, name))
        names->Add(name);
    }
  }
  return names->Count();
}

// Test the result for nonzero, not for 1: the registry way returns 1, the spooler way
// PRINTER_ATTRIBUTE_SHARED. With a usable buffer, `share` is an empty text when the result is 0.
int Bus::IsSharedPrinter(const char* printer, char* share, uint16_t size) {
  if (!share || size == 0) return 0;
  share[0] = 0;
  if (!printer) return 0;
  // Version 2 is answered from the registry and version 3 by the spooler; any other counts as not
  // shared.
  if (CSGetOSVersion() == 2) return IsSharedPrinter9x(printer, share, size);
  if (CSGetOSVersion() != 3) return 0;
  HANDLE handle = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer), &handle, nullptr)) return 0;
  DWORD needed = 0;
  GetPrinterA(handle, 2, nullptr, 0, &needed);
  // One element beyond the whole division covers the remainder: 20 bytes give 20 / 8 + 1 = 3
  // elements, or 24 bytes.
  std::vector<uint64_t> buffer(needed / 8 + 1);
  int result = 0;
  if (needed && GetPrinterA(handle, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    if ((info->Attributes & PRINTER_ATTRIBUTE_SHARED) && info->pShareName && *info->pShareName) {
      Copy(share, size, info->pShareName);
      result = PRINTER_ATTRIBUTE_SHARED;
    }
  }
  ClosePrinter(handle);
  return result;
}

// Works in two passes: the first appends a record for each printer and port, the second fills in
// the remote names for LPT ports mapped to a network printer. The iterator must belong to `list`,
// as it is used both to append and to index.
int Bus::EnumPrinterPortList(CSList* list, CSListIterator* iterator) {
  if (!list || !iterator) return 0;
  CISStringList realNames;
  GetAllInstalledRealNames(&realNames);
  CPortDiscovery discovery;
  for (unsigned char r = 1; r <= realNames.Count(); ++r) {
    const char* realName = realNames.Find(r);
    CISStringList printers, portTexts;
    // A driver whose two lists differ is skipped.
    if (discovery.ListPrintersOfDriver(realName, &printers, &portTexts) != kPrinterHelperOk ||
        printers.Count() != portTexts.Count())
      continue;
    for (unsigned char p = 1; p <= printers.Count(); ++p) {
      const char* printer = printers.Find(p);
      const char* ports = portTexts.Find(p);
      char share[128] = {};
      const int shared = IsSharedPrinter(printer, share, sizeof share);
      // A pooled printer has several ports in one text. With two of them it gives two records that
      // differ in the port and in what is derived from it.
      const int count = NumOfPooledPorts(ports);
      for (int i = 1; i <= count; ++i) {
        auto record = std::unique_ptr<PrinterPortInfo>(new (std::nothrow) PrinterPortInfo{});
        if (!record) continue;
        // The two guards mark the record as the bus's own; the second pass tests both before it
        // reads or changes an entry.
        record->fOpenGuard = kPortInfoOpenGuard;
        record->fCloseGuard = kPortInfoCloseGuard;
        Copy(record->fPrinterName, sizeof record->fPrinterName, printer);
        Copy(record->fRealName, sizeof record->fRealName, realName);
        Copy(record->fShareName, sizeof record->fShareName, share);
        record->fShared = static_cast<uint16_t>(shared);
        GetOnePort(record->fPortName, sizeof record->fPortName, ports, static_cast<uint16_t>(i));
        // A port that is itself a \\server\share path gives the remote names at once, without a
        // mapping.
        if (std::strncmp(record->fPortName, "\\\\", 2) == 0)
          SplitUNCPath(record->fPortName, record->fRemoteHostName, record->fRemoteShareName);
        iterator->Tail();
        // Tail moves to the end first, so records keep the order in which they were found.
        // release() hands the record over to the list; the smart pointer no longer deletes it.
        list->Append(*iterator, record.release());
      }
    }
  }
  if (list->Count() == 0) return 0;
  // A mapped LPT port reaches another machine's printer.
  CISStringList path;
  path.Add("Network");
  path.Add("Persistent");
  int error = 1;
  CISReg persistent(&error, "HKEY_CURRENT_USER", &path);
  CISStringList devices;
  if (error == 0) persistent.Retrieve(&devices);
  // The mappings are keys named after their device. If the parent key did not open, the list is
  // empty and the loop does not run.
  for (unsigned char d = 1; d <= devices.Count(); ++d) {
    const char* device = devices.Find(d);
    // The length is tested first, which makes device[3] a valid character. LPT0 to LPT9 pass;
    // mapped drive letters do not.
    if (std::strlen(device) != 4 || CSiStrncmpi(device, "LPT", 3) != 0 || device[3] < '0' ||
        device[3] > '9')
      continue;
    // Starts from a fresh copy of the parent path, so that one device's key is not added below
    // another's.
    CISStringList key = path;
    key.Add(device);
    CISReg mapping(&error, "HKEY_CURRENT_USER", &key);
    char remote[192] = {};
    if (error != 0 || mapping.Retrieve("RemotePath", remote, sizeof remote, "") != 0) continue;
    if (std::strlen(remote) <= 2 || std::strncmp(remote, "\\\\", 2) != 0) continue;
    for (size_t i = 0; i < list->Count(); ++i) {
      auto* record = static_cast<PrinterPortInfo*>((*iterator)[i]);
      // Only the bus's own records: a caller's other entries stay as they are.
      if (!record || record->fOpenGuard != kPortInfoOpenGuard ||
          record->fCloseGuard != kPortInfoCloseGuard)
        continue;
      char port[5] = {};
      std::strncpy(port, record->fPortName, 4);
      // With device LPT2, the ports "LPT2" and "LPT2:" match but "LPT21:" does not, because the
      // colon must be the fifth and last character.
      const bool colon = record->fPortName[4] == ':' && record->fPortName[5] == 0;
      if (CSiStrcmpi(record->fPortName, device) == 0 || (colon && CSiStrcmpi(port, device) == 0))
        SplitUNCPath(remote, record->fRemoteHostName, record->fRemoteShareName);
    }
  }
  // Counts the whole list, including entries the caller had in it before.
  return static_cast<int>(list->Count());
}
