// kvunihost's commands of the capability answers and the automatic
// configuration: the form-to-tray table, DeviceCapabilities as an
// application asks it, the configuration servers among the driver's
// files, a real snmpd answering fixed objects, and the printer event that
// configures a new printer.
#include "host/unidrv/uniautocfg.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/com/objbase.h"
#include "platform/outside/kvautoapi.h"
#include "platform/spool/spoolstore.h"
#include "platform/spool/tcpipport.h"
#include "platform/spool/trayform.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "testing/snmp/overrideagent.h"
#include "testing/snmp/snmpagent.h"

namespace {

// Names the agent, the address of the TCP/IP port and the host entry put back after a stop, so the
// three have to agree.
constexpr char kAgentHost[] = "corvid";

// Empty while no agent is held. The reference lets AgentCommand replace or drop the agent in
// place.
std::unique_ptr<KvOverrideAgent>& Agent() {
  static std::unique_ptr<KvOverrideAgent> agent;
  return agent;
}

// entryBytes is the size of one array element in the wide-character answer: 2 for a WORD, 48 for
// 24 characters, 128 for 64 characters, 8 for two LONGs. A wrong size would misplace every entry
// after the first, and kind chooses how an entry is printed.
struct Capability {
  const char* name;
  WORD index;
  size_t entryBytes;
  enum { kIds, kNames24, kNames64, kPairs } kind;
};
constexpr Capability kCapabilities[] = {
    {"bins", DC_BINS, 2, Capability::kIds},
    {"binnames", DC_BINNAMES, 48, Capability::kNames24},
    {"papernames", DC_PAPERNAMES, 128, Capability::kNames64},
    {"mediatypenames", DC_MEDIATYPENAMES, 128, Capability::kNames64},
    {"resolutions", DC_ENUMRESOLUTIONS, 8, Capability::kPairs},
};

// Asks twice, first without a buffer for the count and then for the entries. False means an
// unknown capability name; a zero or negative count is printed and still counts as done.
bool Caps(const std::u16string& printer, const std::string& which) {
  const Capability* cap = nullptr;
  for (const auto& c : kCapabilities)
    if (which == c.name) cap = &c;
  if (!cap) return false;
  const int count = DeviceCapabilitiesW(printer.c_str(), nullptr, cap->index, nullptr, nullptr);
  std::cout << "  " << which << ": " << count << "\n";
  if (count <= 0) return true;
  // Three bin names, for example, take 3 * 48 = 144 bytes.
  std::vector<BYTE> out(static_cast<size_t>(count) * cap->entryBytes, 0);
  const int got = DeviceCapabilitiesW(printer.c_str(), nullptr, cap->index,
                                      reinterpret_cast<LPWSTR>(out.data()), nullptr);
  // The smaller count keeps the loop inside the buffer if the second answer is larger, and a
  // negative answer prints no entries.
  for (int i = 0; i < std::min(got, count); ++i) {
    const BYTE* e = out.data() + static_cast<size_t>(i) * cap->entryBytes;
    std::cout << "    " << i << ": ";
    if (cap->kind == Capability::kIds) {
      // The low byte comes first: bytes 07 01 print as 263.
      std::cout << (e[0] | e[1] << 8);
    } else if (cap->kind == Capability::kPairs) {
      LONG pair[2];
      std::memcpy(pair, e, 8);
      std::cout << pair[0] << " " << pair[1];
    } else {
      const size_t chars = cap->entryBytes / 2;
      std::u16string name;
      // A name that fills its whole field has no terminating null, so the loop also ends at the
      // field's length.
      for (size_t k = 0; k < chars && (e[2 * k] | e[2 * k + 1]); ++k)
        name.push_back(char16_t(e[2 * k] | e[2 * k + 1] << 8));
      std::cout << "\"" << KvToUtf8(name) << "\"";
    }
    std::cout << "\n";
  }
  return true;
}

HANDLE Open(const std::u16string& name) {
  // OpenPrinterW takes a pointer to non-const text, hence the copy. The caller closes the handle;
  // null means the printer did not open.
  std::u16string n = name;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  return OpenPrinterW(n.data(), &h, &all) ? h : nullptr;
}

// The driver's files gain the configuration servers and the mini
// installer; the servers are entered in the driver's directory.
bool AddServers(const std::u16string& printerName, const std::u16string& directory) {
  HANDLE printer = Open(printerName);
  if (!printer) return false;
  DWORD needed = 0;
  // This call is expected to fail and just reports the size. If it reports nothing, needed stays 0
  // and the size check below stops before the structure is read.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  bool ok = needed >= sizeof(DRIVER_INFO_3W) &&
            GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed);
  ClosePrinter(printer);
  if (!ok) return false;
  // The structure's strings lie in the same buffer, so it must live until they are copied.
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  KvDriverSetup driver;
  driver.fName = KvWide(info->pName);
  driver.fDriverPath = KvWide(info->pDriverPath);
  driver.fDataFile = KvWide(info->pDataFile);
  driver.fConfigFile = KvWide(info->pConfigFile);
  KvDriverExtra extra;
  // The list is null-separated and ends with an empty string. For "a.dll", "b.dll" the pointer
  // moves 6 characters twice and then stands on the final null. The driver may also have no list
  // at all.
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += KvWide(p).size() + 1)
    extra.fDependentFiles.push_back(KvWide(p));
  for (const char16_t* file : kAutoConfigServerFiles) extra.fDependentFiles.push_back(file);
  extra.fDependentFiles.push_back(u"kvminisetup.dll");
  // The driver is entered again under its own name and with its own files; just the dependent
  // files have grown.
  KvAddPrinterDriver(driver, extra);
  KvInstallAutoConfigServers(directory + u"\\");
  std::cout << "  the driver lists the configuration servers and the mini installer\n";
  return true;
}

// The printer's port becomes the agent's TCP/IP port.
bool UseAgentPort(const std::u16string& printerName) {
  // 161 is the standard SNMP port. The printer's Port value below must name the same port as this
  // call.
  KvAddTcpIpPort(u"IP_corvid", KvFromUtf8(kAgentHost), 161);
  KvMachineSetString(std::u16string(kvspool::kPrinters) + u"\\" + printerName, u"Port",
                     u"IP_corvid");
  return true;
}

// Object lines: OID TYPE VALUE [rw]; "#" starts a comment.
bool ReadObjects(const std::string& path, std::vector<KvAgentObject>* out) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    KvAgentObject o;
    std::string rw;
    // An object needs at least an OID and a type. A line without them, even one of blanks alone,
    // fails the whole file.
    if (!(words >> o.oid >> o.type)) return false;
    // The rest of the line is the value, so it may hold spaces. "front tray rw" becomes the value
    // "front tray", marked writable.
    std::getline(words >> std::ws, o.value);
    // A value that is just "rw" stays a value, because the mark needs a space and some text before
    // it.
    if (o.value.size() > 3 && o.value.compare(o.value.size() - 3, 3, " rw") == 0) {
      o.writable = true;
      o.value.resize(o.value.size() - 3);
    }
    out->push_back(o);
  }
  return true;
}

bool AgentCommand(const Words& w, const UniHostContext& c) {
  if (w.size() == 3 && w[1] == "start") {
    std::vector<KvAgentObject> objects;
    const std::string path = w[2][0] == '/' ? w[2] : c.scriptDir + "/" + w[2];
    if (!ReadObjects(path, &objects)) return false;
    const char* dir = std::getenv("KV_AGENT_DIR");
    // The assignment destroys an agent still held from an earlier start before the new one is
    // started.
    Agent() = std::make_unique<KvOverrideAgent>();
    if (!Agent()->Start(dir ? dir : "agent", kAgentHost, objects)) {
      std::cout << "  the agent did not start\n";
      return false;
    }
    // The printer is moved to the agent's port after the agent has started, so a failed start
    // leaves the printer's port as it was.
    if (!UseAgentPort(c.printerName)) return false;
    std::cout << "  an agent answers " << objects.size()
              << " objects at the printer's TCP/IP port\n";
    return true;
  }
  if (w.size() == 2 && w[1] == "stop") {
    Agent().reset();
    // The host stays on the network, at a port where nothing answers.
    KvAddNetworkHost(kAgentHost, "127.0.0.1", KvFreeUdpPort());
    std::cout << "  the agent stopped\n";
    return true;
  }
  return false;
}

void ShowValue(HANDLE printer, const std::string& name) {
  std::u16string n = KvFromUtf8(name);
  DWORD type = 0, needed = 0;
  // Fetches the size first; a value that cannot be read on the second call is shown as "none".
  GetPrinterDataW(printer, n.data(), &type, nullptr, 0, &needed);
  std::vector<BYTE> b(needed);
  if (GetPrinterDataW(printer, n.data(), &type, b.data(), needed, &needed) != ERROR_SUCCESS) {
    std::cout << "  " << name << ": none\n";
    return;
  }
  std::cout << "  " << name << ": ";
  if (type == REG_DWORD && b.size() == 4) {
    // Joins the bytes low first: 90 01 00 00 in hex prints 400. The top byte is widened to DWORD
    // before the shift, which would overflow an int from 80 hex upward.
    std::cout << (b[0] | b[1] << 8 | b[2] << 16 | static_cast<DWORD>(b[3]) << 24) << "\n";
    return;
  }
  if (type == REG_SZ || type == REG_MULTI_SZ) {
    std::u16string text;
    for (size_t i = 0; i + 1 < b.size(); i += 2) text.push_back(char16_t(b[i] | b[i + 1] << 8));
    while (!text.empty() && text.back() == 0) text.pop_back();
    // The closing nulls are already gone, so just the separators inside a list turn into bars:
    // "a", "b" prints as a|b.
    std::replace(text.begin(), text.end(), u'\0', u'|');
    std::cout << "\"" << KvToUtf8(text) << "\"\n";
    return;
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (BYTE v : b) std::cout << kHex[v >> 4] << kHex[v & 15] << " ";
  std::cout << "\n";
}

}  // namespace

// A true or false result becomes 1 or 0. A command with the wrong number of words, or given
// without an open printer, mostly falls through to -1 like an unknown word; agent judges its own
// words and answers 0.
int UniHostAutoConfigCommand(const Words& w, const UniHostContext& c) {
  const std::string& cmd = w[0];
  if (cmd == "caps" && w.size() == 2 && c.printer) return Caps(c.printerName, w[1]);
  // An odd count means the command word plus whole form and tray pairs. The bare word passes too
  // and writes a table without rows.
  if (cmd == "trayform" && w.size() % 2 == 1 && c.printer) {
    std::vector<KvTrayFormRow> rows;
    for (size_t i = 1; i + 1 < w.size(); i += 2)
      rows.push_back({KvFromUtf8(w[i]), KvFromUtf8(w[i + 1])});
    return KvWriteTrayFormTable(c.printer, rows) == ERROR_SUCCESS;
  }
  if (cmd == "servers" && w.size() == 1 && c.printer) return AddServers(c.printerName, c.directory);
  if (cmd == "agent" && c.printer) return AgentCommand(w, c);
  if (cmd == "initialize" && w.size() == 1 && c.printer) {
    KvPrinterEvent(c.printerName, PRINTER_EVENT_INITIALIZE, 0, 0);
    return 1;
  }
  if (cmd == "values" && w.size() >= 2 && c.printer) {
    for (size_t i = 1; i < w.size(); ++i) ShowValue(c.printer, w[i]);
    return 1;
  }
  return -1;
}

void UniHostStartCom() {
  static bool started = false;
  // The flag is set on success alone, so a failed start is tried again at the next call.
  if (!started) started = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}
