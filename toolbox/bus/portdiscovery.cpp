// Port and model discovery, the port type of a port name, the Windows 9x
// share test, and the discovery steps of Connect.
#include "toolbox/bus/portdiscovery.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/spool/portsa.h"
#include "platform/spool/rawprint.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/interbus.h"
#include "toolbox/bus/iochannels.h"
#include "toolbox/bus/mechanisms.h"
#include "toolbox/bus/netdiscover.h"
#include "toolbox/services/captable.h"

namespace {

// DiscoverModel sleeps this long between opening an LPT or USB channel and reading the device id;
// Dot4 and network channels are read without the wait, and 0 skips it. It is atomic because the
// setter may run on another thread than the discovery.
std::atomic<uint32_t> sSettleTime{100};

// Zeroing the whole field first means that a copy of at most size - 1 characters ends inside the
// field, and that a null text leaves it empty. The size must be at least 1, since size - 1 would
// wrap at 0.
void CopyText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  if (text) std::strncpy(field, text, size - 1);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return CSiStrncmpi(text, prefix, std::strlen(prefix)) == 0;
}

// A registry text of at most `size` bytes under HKEY_LOCAL_MACHINE (or
// the root given); empty when the key or value is missing or too long.
std::string RegistryText(const char* root, std::vector<std::string> path, const char* value,
                         size_t size) {
  // One list entry is one key level, from the root downwards, so the order of `path` matters.
  CISStringList keys;
  for (const std::string& p : path) keys.Add(p.c_str());
  int error = 1;
  CISReg reg(&error, root, &keys);
  if (error != 0) return "";
  // The extra zero byte and the bounded strnlen keep the text ended even when the value fills all
  // `size` bytes.
  std::vector<char> text(size + 1, 0);
  if (reg.Retrieve(value, text.data(), static_cast<int>(size), "") != 0) return "";
  return std::string(text.data(), strnlen(text.data(), size));
}

// Holds copies because the pointers in PRINTER_INFO_2A lead into the spooler buffer, which is gone
// once ReadPrinter returns. fRead tells a failed read from a printer whose fields are empty.
struct PrinterInfo {
  std::string fDriver, fPorts, fServer, fShare;
  bool fRead = false;
};

PrinterInfo ReadPrinter(const char* name) {
  PrinterInfo info;
  HANDLE printer = nullptr;
  if (!name || !*name || !OpenPrinterA(const_cast<LPSTR>(name), &printer, nullptr)) return info;
  DWORD needed = 0;
  // The first call passes no buffer and is expected to fail; it is made for the byte count in
  // `needed`.
  GetPrinterA(printer, 2, nullptr, 0, &needed);
  // Elements of 64 bits give the alignment the structure's pointers need. The size is rounded up
  // with one element to spare: 20 bytes needed give 27 / 8 + 1 = 4 elements, or 32 bytes.
  std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
  if (needed && GetPrinterA(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) {
    const auto* p = reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data());
    // The spooler may leave a field null, and a std::string must not be built from a null pointer.
    auto text = [](const char* t) { return std::string(t ? t : ""); };
    info.fDriver = text(p->pDriverName);
    info.fPorts = text(p->pPortName);
    info.fServer = text(p->pServerName);
    info.fShare = text(p->pShareName);
    info.fRead = true;
  }
  ClosePrinter(printer);
  return info;
}

}  // namespace

void SetLocalChannelSettleTime(uint32_t milliseconds) { sSettleTime = milliseconds; }

// --- Port types ---------------------------------------------------------

EnumPortType Bus::GetPrinterPortType(const char* port) { return GetPortType(port); }

// Goes from the most specific evidence to the weakest: a Novell queue, an infrared port, the
// spooler's own port list, and last the prefix of the name. A null port is handled as an empty
// name, which no prefix matches.
EnumPortType Bus::GetPortType(const char* port) {
  if (!port) port = "";
  CSNovellLib novell;
  if (novell.InitNovell() && novell.IsNovellQueue(port)) return ePort_SNMP;
  // Must come before the port list and the prefixes, because an infrared port carries a COM or LPT
  // name and would otherwise pass for a cable port.
  if (IsIRPort(port)) return static_cast<EnumPortType>(6);
  DWORD needed = 0, returned = 0;
  EnumPortsA(nullptr, 2, nullptr, 0, &needed, &returned);
  std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
  if (needed &&
      EnumPortsA(nullptr, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed, &returned)) {
    const auto* ports = reinterpret_cast<const PORT_INFO_2A*>(buffer.data());
    const size_t length = std::strlen(port);
    const bool colon = length > 0 && port[length - 1] == ':';
    for (DWORD i = 0; i < returned; ++i) {
      std::string listed = ports[i].pPortName ? ports[i].pPortName : "";
      // The listed colon is dropped only when the caller's name has none: "LPT1" then matches a
      // listed "LPT1:", while a caller's "LPT1:" is compared with the colon in place.
      if (!colon && !listed.empty() && listed.back() == ':') listed.pop_back();
      if (CSiStrcmpi(listed.c_str(), port) != 0) continue;
      const char* d = ports[i].pDescription ? ports[i].pDescription : "";
      EnumPortType type;
      // The description names the kind of port, so these network ports are recognised without a
      // look at the registry. The comparison is case-sensitive.
      if (!std::strcmp(d, "Standard TCP/IP Port") || !std::strcmp(d, "KV NetVane Port") ||
          !std::strcmp(d, "KV Standard TCP/IP Port") || !std::strcmp(d, "KV IPP Port") ||
          !std::strcmp(d, "KV Standard IPX/SPX Port"))
        type = ePort_SNMP;
      else if (!std::strcmp(d, "Local Port") &&
               (ports[i].fPortType & (PORT_TYPE_REDIRECTED | PORT_TYPE_NET_ATTACHED)))
        type = ePort_LShared;
      else
        type = GetPortTypeFromRegistry(port);
      // ePort_FILE from the registry means that no network entry was found there, not that the
      // port writes to a file. The search then stops and the prefix decides, so a plain "LPT1:"
      // ends as ePort_LocalLPT.
      if (type != ePort_FILE) return type;
      break;
    }
  }
  if (StartsWithNoCase(port, "LPT")) return ePort_LocalLPT;
  if (StartsWithNoCase(port, "USB")) return ePort_LocalUSB;
  if (StartsWithNoCase(port, "COM")) return ePort_LocalCOM;
  if (StartsWithNoCase(port, "FILE")) return ePort_FILE;
  if (StartsWithNoCase(port, "DOT4_")) return ePort_Dot4;
  // What has no known prefix, such as a \\server\share name, counts as a printer shared by another
  // machine.
  return ePort_LShared;
}

// Only names beginning with COM or LPT can be infrared ports, and those beginning with LPT1 are
// turned away, all before the registry is read.
int Bus::IsIRPort(const char* port) {
  if (!port || StartsWithNoCase(port, "LPT1")) return 0;
  if (!StartsWithNoCase(port, "COM") && !StartsWithNoCase(port, "LPT")) return 0;
  std::string name(port);
  const size_t colon = name.find(':');
  // The registry name is compared with the part before the colon, so "COM4:" is looked up as
  // "COM4".
  if (colon != std::string::npos) name.resize(colon);
  for (const char* value : {"VirtualLptPortName", "VirtualComPortName"}) {
    const std::string ir =
        RegistryText("HKEY_LOCAL_MACHINE", {"Enum", "INFRARED", "VirtualPorts"}, value, 64);
    if (!ir.empty() && CSiStrcmpi(ir.c_str(), name.c_str()) == 0) return 1;
  }
  return 0;
}

// Knows a network port by a non-empty registry value and does not use the value itself. ePort_FILE
// is the answer for "not found", and GetPortType relies on that to go on to the prefixes.
EnumPortType Bus::GetPortTypeFromRegistry(const char* port) {
  if (!port || !*port) return ePort_FILE;
  const std::vector<std::string> monitors = {"SYSTEM", "CurrentControlSet", "Control", "Print",
                                             "Monitors"};
  std::vector<std::string> network = monitors;
  // Here the port is the name of a value under PortNames; for the LPR monitor below it is a key of
  // its own that holds "Server Name".
  network.insert(network.end(), {"Kelvane Network Port", "PortNames"});
  if (!RegistryText("HKEY_LOCAL_MACHINE", network, port, 512).empty()) return ePort_SNMP;
  std::vector<std::string> lpr = monitors;
  lpr.insert(lpr.end(), {"LPR Port", "Ports", port});
  if (!RegistryText("HKEY_LOCAL_MACHINE", lpr, "Server Name", 80).empty()) return ePort_SNMP;
  return ePort_FILE;
}

// Looks in two places: the printer's own key for its share name, then the LanMan shares for one
// whose Path is this printer. IsSharedPrinter checks the pointers and the size and empties `share`
// first, since nothing is written here when neither place has an answer.
int Bus::IsSharedPrinter9x(const char* printer, char* share, uint16_t size) {
  int result = 0;
  const std::string shareName = RegistryText(
      "HKEY_LOCAL_MACHINE",
      {"SYSTEM", "CurrentControlSet", "Control", "Print", "Printers", printer}, "Share Name", size);
  if (!shareName.empty()) {
    CopyText(share, size, shareName.c_str());
    result = 1;
  }
  const std::vector<std::string> lanman = {"SOFTWARE",       "Microsoft", "Windows",
                                           "CurrentVersion", "Network",   "LanMan"};
  CISStringList keys;
  for (const std::string& p : lanman) keys.Add(p.c_str());
  int error = 1;
  CISReg reg(&error, "HKEY_LOCAL_MACHINE", &keys);
  CISStringList shares;
  if (error == 0) reg.Retrieve(&shares);
  for (unsigned char i = 1; i <= shares.Count(); ++i) {
    // The first LanMan share is examined even when the printer's key gave a name, and a match
    // there replaces that name. From the second on, the loop ends as soon as there is a result.
    if (i > 1 && result != 0) break;
    const char* name = shares.Find(i);
    if (std::strlen(name) > 126) continue;
    std::vector<std::string> path = lanman;
    path.push_back(name);
    const std::string target = RegistryText("HKEY_LOCAL_MACHINE", path, "Path", 256);
    if (!target.empty() && CSiStrcmpi(target.c_str(), printer) == 0) {
      CopyText(share, size, name);
      result = 1;
    }
  }
  return result;
}

// --- Discovery ----------------------------------------------------------

int CPortDiscovery::ParseModel(char* out, size_t capacity, const char* deviceId) {
  if (!deviceId) return 0;
  // The id is searched in a zeroed copy, so the string functions below stop inside it however long
  // the id is.
  char copy[kDeviceIdCapacity] = {};
  std::strncpy(copy, deviceId, sizeof copy - 1);
  const char* item = std::strstr(copy, "MDL:");
  if (!item) item = std::strstr(copy, "MODEL:");
  if (!item) return 0;
  // Both keys contain a colon, so strchr finds one. In "MFG:A;MDL:X100;" the value starts at the X
  // and its length is 4.
  const char* value = std::strchr(item, ':') + 1;
  const char* end = std::strchr(value, ';');
  // Without a closing ';' the value may have been cut off at the end of the copy, so it is refused
  // rather than returned in part.
  if (!end) return 0;
  const size_t length = static_cast<size_t>(end - value);
  // The ending zero needs a byte too: a model of 4 characters takes a capacity of 5. On failure
  // `out` is left untouched.
  if (!out || length >= capacity) return 0;
  std::memcpy(out, value, length);
  out[length] = 0;
  return 1;
}

// Has to run before DiscoverModel, which picks its channel by the port type and hands the address
// fields set here to it.
int CPortDiscovery::DiscoverPort(DiscoverInfo* info) {
  if (!info) return 0;
  Bus* bus = Bus::Instance();
  info->fPortType = bus ? static_cast<uint32_t>(bus->GetPrinterPortType(info->fPortName)) : 0u;
  // Cleared for every port type, so that a record used again for a local port does not keep the
  // address of an earlier network port.
  std::memset(info->fSNMPCommunityName, 0, sizeof info->fSNMPCommunityName);
  std::memset(info->fSNMPPortName, 0, sizeof info->fSNMPPortName);
  info->fSNMPAddressType = UNKNOWN;
  if (info->fPortType == ePort_SNMP)
    info->fSNMPAddressType =
        DiscoverNetworkAddress(info->fPortName, info->fSNMPPortName, info->fSNMPCommunityName);
  // Ends both texts inside their fields, whatever the network discovery wrote there.
  info->fSNMPPortName[sizeof info->fSNMPPortName - 1] = 0;
  info->fSNMPCommunityName[sizeof info->fSNMPCommunityName - 1] = 0;
  return 1;
}

// Each port type only tries to fill `id`, and the parsing after the switch decides. A channel that
// cannot be opened, or a port type without a case, leaves `id` empty, and the method returns 0
// there.
int CPortDiscovery::DiscoverModel(DiscoverInfo* info, int* modelRead) {
  if (modelRead) *modelRead = 0;
  if (!info) return 0;
  std::memset(info->fDetectedModel, 0, sizeof info->fDetectedModel);
  std::memset(info->fDetectedRealName, 0, sizeof info->fDetectedRealName);
  std::memset(info->fDetectedProtocol, 0, sizeof info->fDetectedProtocol);
  info->fPrintServer = ePServer_None;
  info->fIOBidiLevel = eBidi_Level_Unknown;
  char id[kDeviceIdCapacity] = {};
  uint32_t length = 0;
  const auto addressKind = static_cast<EnumSNMPAddressType>(info->fSNMPAddressType);
  switch (info->fPortType) {
    case ePort_LocalLPT:
    case ePort_LocalUSB:
    case ePort_Dot4: {
      const uint32_t kind = info->fPortType == ePort_Dot4 ? eStatus_Dot4PML : eStatus_LocalPML;
      CIOChannelRef channel = CreateIOChannel(kind, info->fPortName, info->fSNMPCommunityName,
                                              info->fSNMPPortName, addressKind, info);
      if (!channel) break;
      if (info->fPortType != ePort_Dot4 && sSettleTime.load()) Sleep(sSettleTime.load());
      // The result is not tested, since an id that was not read fails in ParseModel below.
      channel->ReadStatus(id, sizeof id, &length, "");
      if (info->fPortType != ePort_Dot4) info->fIOBidiLevel = channel->GetBidiLevel();
      break;
    }
    case ePort_SNMP: {
      CIOChannelRef channel =
          CreateIOChannel(eStatus_NetworkPML, info->fPortName, info->fSNMPCommunityName,
                          info->fSNMPPortName, addressKind, info);
      // An answer over this channel is what marks the print server as ePServer_KVNetVane, from
      // which ChooseStatusMechanism picks eStatus_NetworkPML.
      if (channel && channel->ReadStatus(id, sizeof id, &length, "")) {
        info->fIOBidiLevel = eBidi_Level_Full;
        info->fPrintServer = ePServer_KVNetVane;
      }
      break;
    }
    case ePort_LShared:
      // The serving machine's bus is asked over each sequence in turn, only
      // while no other remote call waits.
      for (const char* protocol : {"ncacn_ip_tcp", "ncacn_nb_nb"}) {
        // Fetched again for each protocol, so a call that was queued during the first attempt
        // stops the second.
        CInterBusManager* manager = CInterBusManager::Current();
        if (!manager || manager->QueueCount() != 0) break;
        CIOChannelRef channel(CreateRemoteChannel(eStatus_Remote, info->fRemoteHostName, protocol));
        // Clears what the previous protocol left, so that an old answer is not taken for the new
        // one.
        std::memset(id, 0, sizeof id);
        length = 0;
        // This parse only tells whether the protocol gave a usable id and the loop can end; the
        // model that is kept is parsed from `id` after the switch.
        char model[sizeof info->fDetectedModel] = {};
        if (channel && channel->ReadStatus(id, sizeof id, &length, info->fRemoteSharedName) &&
            length && ParseModel(model, sizeof model, id) && *model) {
          info->fIOBidiLevel = eBidi_Level_Full;
          CopyText(info->fDetectedProtocol, sizeof info->fDetectedProtocol, protocol);
          break;
        }
      }
      break;
    default:
      break;
  }
  id[sizeof id - 1] = 0;
  char model[sizeof info->fDetectedModel] = {};
  // An id with an empty value, such as "MDL:;", parses but names no model, so it is refused as
  // well.
  if (!ParseModel(model, sizeof model, id) || !*model) return 0;
  CSChar2iChar(info->fDetectedModel, model);
  info->fDetectedModel[sizeof info->fDetectedModel - 1] = 0;
  // Set before the RealName is looked up: a return of 0 with this at 1 means a printer that
  // answered but whose model is not known, which Connect reports differently from silence.
  if (modelRead) *modelRead = 1;
  // The services copy the whole name: it lands in a buffer of their size
  // and is cut to the field.
  char realName[256] = {};
  if (GetRealnameFromModel(realName, info->fDetectedModel)) {
    realName[sizeof realName - 1] = 0;
    CopyText(info->fDetectedRealName, sizeof info->fDetectedRealName, realName);
  }
  return *info->fDetectedModel && *info->fDetectedRealName ? 1 : 0;
}

// Needs the results of DiscoverPort and DiscoverModel. A return of 1 says only that the names are
// present; the mechanism written may still be eStatus_None. On 0 fStatusMechanism keeps its old
// value.
int CPortDiscovery::ChooseStatusMechanism(DiscoverInfo* info) {
  if (!info || !*info->fFriendlyName || !*info->fPortName || !*info->fRealName ||
      !*info->fDetectedRealName || !*info->fDetectedModel)
    return 0;
  EnumStatusMechanism mechanism = eStatus_None;
  switch (info->fPortType) {
    case ePort_LocalLPT:
    case ePort_LocalUSB:
      // Only the minimal and moderate levels lead to eStatus_VString; an unknown level goes to
      // eStatus_LocalPML like a full one.
      mechanism =
          info->fIOBidiLevel == eBidi_Level_Minimal || info->fIOBidiLevel == eBidi_Level_Moderate
              ? eStatus_VString
              : eStatus_LocalPML;
      break;
    case ePort_SNMP:
      mechanism = info->fPrintServer == ePServer_KVNetVane  ? eStatus_NetworkPML
                  : info->fPrintServer == ePServer_Standard ? eStatus_RawSNMP
                                                            : eStatus_None;
      break;
    case ePort_Dot4:
      mechanism = info->fIOBidiLevel == eBidi_Level_Full ? eStatus_Dot4PML : eStatus_None;
      break;
    case ePort_LShared:
      mechanism = eStatus_Remote;
      break;
    default:
      break;
  }
  info->fStatusMechanism = mechanism;
  return 1;
}

int CPortDiscovery::GetPortText(const char* printer, char* out, size_t size) {
  if (!out || size == 0) return 0;
  // Callers with a larger buffer still get at most 255 characters and the ending zero.
  if (size > 256) size = 256;
  out[0] = 0;
  const PrinterInfo p = ReadPrinter(printer);
  if (!p.fRead) return 0;
  std::string text = p.fPorts;
  // The server name already begins with two backslashes, so \\HOST and the share Laser give
  // \\HOST\Laser. A port text that itself starts with two backslashes is kept as it is.
  if (!p.fServer.empty() && p.fPorts.rfind("\\\\", 0) != 0) text = p.fServer + "\\" + p.fShare;
  CopyText(out, size, text.c_str());
  return 1;
}

// The lists are filled in step: entry n of `ports` belongs to entry n of `printers`. They must
// start empty for that, and a failed enumeration gives kPrinterHelperOk with both still empty.
int CPortDiscovery::ListPrintersOfDriver(const char* realName, CISStringList* printers,
                                         CISStringList* ports) {
  if (!realName || !*realName || !printers || !ports || printers->Count() || ports->Count())
    return kPrinterHelperBadArgument;
  // Level 4 on the NT family, level 1 on Windows 9x: the printers' names.
  const bool nt = CSGetOSVersion() != 2;
  const DWORD level = nt ? 4 : 1;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, returned = 0;
  EnumPrintersA(flags, nullptr, level, nullptr, 0, &needed, &returned);
  if (needed == 0) return kPrinterHelperOk;
  std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
  if (!EnumPrintersA(flags, nullptr, level, reinterpret_cast<LPBYTE>(buffer.data()), needed,
                     &needed, &returned))
    return kPrinterHelperOk;
  for (DWORD i = 0; i < returned; ++i) {
    // The buffer is an array of the structure for the level asked for, so the cast must follow the
    // same `nt` choice as `level`.
    const char* name = nt ? reinterpret_cast<const PRINTER_INFO_4A*>(buffer.data())[i].pPrinterName
                          : reinterpret_cast<const PRINTER_INFO_1A*>(buffer.data())[i].pName;
    if (!name) continue;
    const PrinterInfo p = ReadPrinter(name);
    // The driver name is cut to 63 characters before it is compared, so a longer one is judged by
    // its beginning.
    char driver[64] = {};
    std::strncpy(driver, p.fDriver.c_str(), sizeof driver - 1);
    if (!p.fRead || std::strcmp(driver, realName) != 0) continue;
    char text[256];
    // Both texts must be in hand before either list grows; adding the name earlier would shift the
    // pairs when the port cannot be read.
    if (!GetPortText(name, text, sizeof text)) continue;
    printers->Add(name);
    ports->Add(text);
  }
  return kPrinterHelperOk;
}

// The three steps build on each other through `info` and must keep this order. The caller owns the
// mechanism returned, and `failure`, which may be null, is written only when the result is null.
std::unique_ptr<CStatusMechanism> DiscoverAndBuildMechanism(CContext& context, DiscoverInfo& info,
                                                            EnumConnectResult* failure) {
  CPortDiscovery discovery;
  discovery.DiscoverPort(&info);
  int modelRead = 0;
  if (!discovery.DiscoverModel(&info, &modelRead)) {
    if (failure)
      *failure = modelRead ? CONNECT_FAIL_UNSUPPORTED_MODEL : CONNECT_FAIL_DISCOVER_MODEL;
    return nullptr;
  }
  if (!discovery.ChooseStatusMechanism(&info)) {
    if (failure) *failure = CONNECT_FAIL_DISCOVER_STATUS_MECHANISM;
    return nullptr;
  }
  std::unique_ptr<CStatusMechanism> mechanism = CreateStatusMechanism(&context, &info);
  if (!mechanism && failure) *failure = CONNECT_FAIL;
  return mechanism;
}
