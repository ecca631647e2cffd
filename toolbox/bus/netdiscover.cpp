// The registry steps of the discovery, tried in order under
// HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Print\Monitors:
//   1 "KV NetVane Port\Ports\<port>"               KVNetworkPrinterID, PortNumber 1-3
//   2 "KV Standard TCP/IP Port\Ports\<port>"       HostName | IPAddress, PortNumber 9100-9102
//   3 "KV Standard IPX/SPX Port\Ports\<port>"      HWAddress, NetNum, PortNumber 0x400C/1C/2C
//   4 "Standard TCP/IP Port\Ports\<port>"          as step 2
//   5 "Kelvane Network Port\Portnames" value <port> twelve hexadecimal characters (MAC)
//   6 "KV Internet Printer Connection Port\Ports\<port>" URL .../ipp/portN
//   7 "LPR Port\Ports\<port>"                       the port name host:RAWn
// A step whose key or first value is missing passes on; a later value that
// is missing ends the search.
#include "toolbox/bus/netdiscover.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "toolbox/bus/snmpaccess.h"

namespace {

// Turns a port name into an SNMP address, its kind and a community by asking one port monitor's
// registry entries after another. DiscoverNetworkAddress clears the outputs, sends NetWare-style
// names down their own path and otherwise runs the steps until one sets fStop. Each step opens a
// Key, reads what it needs and returns a Found: a default one passes on, Stop ends the search, and
// Yield ends it with a full answer. The Parse functions work on strings alone and touch no
// registry.
constexpr const char16_t* kMonitors = u"System\\CurrentControlSet\\Control\\Print\\Monitors\\";

// Holds one open registry handle for the length of a step. A failed open leaves fKey null, and
// Text and Dword then answer none, so a missing key looks the same as a missing value.
class Key {
 public:
  explicit Key(const std::u16string& path) {
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &fKey) != ERROR_SUCCESS)
      fKey = nullptr;
  }
  ~Key() {
    if (fKey) RegCloseKey(fKey);
  }
  // A copy would close the same handle a second time.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  bool Open() const { return fKey != nullptr; }

  // A text value of at most `bytes` - 1 characters; a longer, untyped or
  // missing value is none.
  std::optional<std::string> Text(const std::u16string& name, size_t bytes) const {
    if (!fKey) return std::nullopt;
    // Registry text may be stored without its terminator; the extra element, not counted in
    // `size`, stays zero and ends the string. With 128 the call offers 256 bytes: 127 characters
    // and a terminator fit, 128 and a terminator do not.
    std::u16string buffer(bytes + 1, u'\0');
    DWORD type = 0, size = static_cast<DWORD>(bytes * sizeof(WCHAR));
    if (RegQueryValueExW(fKey, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      return std::nullopt;
    const std::string text = KvToUtf8(KvWide(buffer.c_str()));
    // Counts UTF-8 bytes, so non-ASCII text reaches the limit sooner; it also refuses `bytes`
    // characters stored without a terminator.
    if (text.size() >= bytes) return std::nullopt;
    return text;
  }

  std::optional<uint32_t> Dword(const std::u16string& name) const {
    if (!fKey) return std::nullopt;
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExW(fKey, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value),
                         &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
      return std::nullopt;
    return value;
  }

 private:
  HKEY fKey = nullptr;
};

std::u16string PortKey(const char16_t* monitor, const std::string& port) {
  return std::u16string(kMonitors) + monitor + u"\\Ports\\" + KvFromUtf8(port);
}

bool IEquals(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  // The casts to unsigned char are needed because toupper is undefined for negative char values
  // other than EOF.
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Which of three selector values a port number is: 1-3, else 0.
int Selector(uint32_t value, uint32_t first, uint32_t second, uint32_t third) {
  // With 9100, 9101 and 9102, a value of 9101 gives 2, while 515 gives 0 and so the community of
  // no particular port.
  return value == first ? 1 : value == second ? 2 : value == third ? 3 : 0;
}

struct Found {
  EnumSNMPAddressType fKind = UNKNOWN;
  std::string fAddress;
  std::string fCommunity;
  bool fStop = false;  // the search ends here with fKind
};

// Sets no community, so a kind kept through here comes back with an empty one.
Found Stop(EnumSNMPAddressType kind = UNKNOWN, std::string address = "") {
  Found f;
  f.fKind = kind;
  f.fAddress = std::move(address);
  f.fStop = true;
  return f;
}

Found Yield(EnumSNMPAddressType kind, std::string address, int port, bool withCommunity = true) {
  Found f;
  f.fKind = kind;
  f.fAddress = std::move(address);
  if (withCommunity) f.fCommunity = SnmpPortCommunity(port);
  f.fStop = true;
  return f;
}

Found NetVaneStep(const std::string& port) {
  const Key key(PortKey(u"KV NetVane Port", port));
  const auto id = key.Text(u"KVNetworkPrinterID", 64);
  if (!id) return {};
  std::string address;
  const EnumSNMPAddressType kind = ParseNetVaneIdentifier(*id, &address);
  if (kind == UNKNOWN) return {};
  const auto number = key.Dword(u"PortNumber");
  // The identifier was good, so this monitor owns the port; without a port number the search ends
  // instead of trying the other monitors.
  if (!number) return Stop();
  return Yield(kind, address, Selector(*number, 1, 2, 3));
}

// Steps 2 and 4; only the maker's monitor keeps its kind when the port
// number is missing.
Found TcpIpStep(const char16_t* monitor, const std::string& port, bool kindWithoutPort) {
  const Key key(PortKey(monitor, port));
  const auto hostName = key.Text(u"HostName", 128);
  // A missing HostName passes on even when an IPAddress exists; only a HostName that is present
  // but empty leads to the address.
  if (!hostName) return {};
  EnumSNMPAddressType kind = HOSTNAME;
  std::string address = *hostName;
  if (address.empty()) {
    const auto ip = key.Text(u"IPAddress", 128);
    if (!ip || ip->empty()) return Stop();
    kind = TCP_IP;
    address = *ip;
  }
  const auto number = key.Dword(u"PortNumber");
  if (!number) return kindWithoutPort ? Stop(kind, address) : Stop();
  return Yield(kind, address, Selector(*number, 9100, 9101, 9102));
}

Found IpxStep(const std::string& port) {
  const Key key(PortKey(u"KV Standard IPX/SPX Port", port));
  const auto hw = key.Text(u"HWAddress", 64);
  if (!hw) return {};
  if (hw->empty()) return Stop();
  const auto net = key.Text(u"NetNum", 10);
  if (!net || net->empty()) return Stop();
  const auto number = key.Dword(u"PortNumber");
  if (!number) return Stop();
  // Network and node are joined by a dot, as in 0000ABCD.00A0C9112233.
  return Yield(IPX, *net + "." + *hw, Selector(*number, 0x400C, 0x401C, 0x402C));
}

Found MacStep(const std::string& port) {
  const Key key(std::u16string(kMonitors) + u"Kelvane Network Port\\Portnames");
  // This monitor keeps one key for its ports, with the port name as the value name, so PortKey
  // does not apply.
  const auto hex = key.Text(KvFromUtf8(port), 64);
  std::string address;
  if (!hex || !FormatMacAddress(*hex, &address)) return {};
  return Yield(MAC, address, 0, false);
}

Found IppStep(const std::string& port) {
  const Key key(PortKey(u"KV Internet Printer Connection Port", port));
  const auto url = key.Text(u"URL", 64);
  std::string host;
  int selector = 0;
  if (!url || !ParseIppUrl(*url, &host, &selector)) return {};
  return Yield(TCP_IP, host, selector);
}

Found LprStep(const std::string& port) {
  const Key key(PortKey(u"LPR Port", port));
  // No value is read: the key's existence claims the port, and host and selector come from the
  // port name itself.
  if (!key.Open()) return {};
  std::string host;
  int selector = 0;
  if (!ParseLprPortName(port, &host, &selector)) return Stop();
  return Yield(TCP_IP, host, selector);
}

void CopyOut(char* out, size_t field, const std::string& text) {
  if (!out) return;
  // Keeps one byte for the terminator: 300 characters into a 256-byte field give 255 and a zero.
  // `field` must be at least 1.
  const size_t n = text.size() < field ? text.size() : field - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

}  // namespace

EnumSNMPAddressType ParseNetVaneIdentifier(const std::string& identifier, std::string* address) {
  const size_t comma = identifier.find(',');
  if (comma == std::string::npos) return UNKNOWN;
  EnumSNMPAddressType kind = UNKNOWN;
  if (identifier.find("TCPIP") != std::string::npos)
    kind = TCP_IP;
  else if (identifier.find("IPX") != std::string::npos)
    kind = IPX;
  if (kind == UNKNOWN) return UNKNOWN;
  std::string rest = identifier.substr(comma + 1);
  const size_t next = rest.find(',');
  if (next != std::string::npos) rest.resize(next);
  if (rest.empty()) return UNKNOWN;
  *address = rest;
  return kind;
}

bool ParseIppUrl(const std::string& url, std::string* host, int* port) {
  std::string rest = url;
  const size_t slashes = rest.find("//");
  if (slashes != std::string::npos) rest = rest.substr(slashes + 2);
  std::string pieces[3];
  size_t at = 0;
  for (std::string& piece : pieces) {
    // After the last piece `at` is one past the length, where substr would throw, so the loop
    // ends. After a trailing slash it equals the length, which substr accepts, and the piece is
    // empty.
    if (at > rest.size()) break;
    const size_t slash = rest.find('/', at);
    piece = rest.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    at = slash == std::string::npos ? rest.size() + 1 : slash + 1;
  }
  if (pieces[0].empty()) return false;
  *host = pieces[0];
  *port = 0;
  // corvid.office/ipp/port3 splits into corvid.office, ipp and port3 and gives 3; a path of
  // another form keeps 0 and still counts as found.
  if (IEquals(pieces[1], "ipp")) {
    if (IEquals(pieces[2], "port1"))
      *port = 1;
    else if (IEquals(pieces[2], "port2"))
      *port = 2;
    else if (IEquals(pieces[2], "port3"))
      *port = 3;
  }
  return true;
}

bool ParseLprPortName(const std::string& name, std::string* host, int* port) {
  // Without a colon find gives npos, and substr then takes the whole name as host.
  const size_t colon = name.find(':');
  *host = name.substr(0, colon);
  if (host->empty()) return false;
  const std::string queue = colon == std::string::npos ? "" : name.substr(colon + 1);
  *port = IEquals(queue, "RAW1") ? 1 : IEquals(queue, "RAW2") ? 2 : IEquals(queue, "RAW3") ? 3 : 0;
  return true;
}

bool FormatMacAddress(const std::string& hex, std::string* address) {
  if (hex.size() != 12) return false;
  std::string out;
  for (size_t i = 0; i < 12; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(hex[i]))) return false;
    // A colon goes before characters 2, 4, 6, 8 and 10, so 00a0c9112233 becomes 00:a0:c9:11:22:33;
    // letters keep their case.
    if (i && i % 2 == 0) out += ':';
    out += hex[i];
  }
  *address = out;
  return true;
}

EnumSNMPAddressType NetWareAddressKind(const std::string& address) {
  size_t dots = 0;
  for (char c : address) dots += c == '.';
  // A dotted IP address has three dots, a network.node pair has one.
  return dots <= 2 ? IPX : TCP_IP;
}

EnumSNMPAddressType DiscoverNetworkAddress(const char* portName, char* address, char* community) {
  // Cleared first so that a null name or a fruitless registry search leaves empty strings; CopyOut
  // lets either pointer be null.
  CopyOut(address, kNetAddressField, "");
  CopyOut(community, kNetCommunityField, "");
  if (!portName || !*portName) return UNKNOWN;
  const std::string port = portName;
  std::string upper = port.substr(0, 3);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (port.rfind("\\\\", 0) == 0 || upper == "LPT")
    return DiscoverNetWareAddress(portName, address, community);

  Found found;
  // The unary plus turns each lambda into a plain function pointer, giving the braced list one
  // element type. The order decides which monitor wins when several know the port.
  for (auto step :
       {+[](const std::string& p) { return NetVaneStep(p); },
        +[](const std::string& p) { return TcpIpStep(u"KV Standard TCP/IP Port", p, true); },
        +[](const std::string& p) { return IpxStep(p); },
        +[](const std::string& p) { return TcpIpStep(u"Standard TCP/IP Port", p, false); },
        +[](const std::string& p) { return MacStep(p); },
        +[](const std::string& p) { return IppStep(p); },
        +[](const std::string& p) { return LprStep(p); }}) {
    // Each round replaces the result, so if the last step passes on too, `found` is a default one
    // and the answer is UNKNOWN.
    found = step(port);
    if (found.fStop) break;
  }
  if (found.fKind == UNKNOWN) return UNKNOWN;
  CopyOut(address, kNetAddressField, found.fAddress);
  CopyOut(community, kNetCommunityField, found.fCommunity);
  return found.fKind;
}
