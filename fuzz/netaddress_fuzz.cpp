// Arbitrary registry values of the discovery's steps (identifiers, host
// names, hardware addresses, URLs, LPR port names) and the address forms
// built from them: whatever a port monitor left in the registry, the
// outputs stay inside their 256- and 64-byte fields and are terminated.
//
// Input: byte 0 picks the step and the address kind; the rest, split at
// the first 0x00, is the value and the community.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "toolbox/bus/netdiscover.h"
#include "toolbox/bus/snmpaccess.h"

namespace {

const std::u16string kMonitors =
    u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors\\";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 512) return 0;
  const uint8_t pick = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t split = rest.find('\0');
  const std::string value = rest.substr(0, split);
  const std::string community = split == std::string::npos ? "" : rest.substr(split + 1);

  std::string address, host;
  int port = 0;
  ParseNetVaneIdentifier(value, &address);
  ParseIppUrl(value, &host, &port);
  if (port < 0 || port > 3) std::abort();
  ParseLprPortName(value, &host, &port);
  if (port < 0 || port > 3) std::abort();
  FormatMacAddress(value, &address);
  NetWareAddressKind(value);
  std::string a = value, c = community;
  SnmpNormalise(static_cast<EnumSNMPAddressType>(pick % 6), &a, &c);
  SnmpGetObjectId(value, pick & 0x80);
  SnmpSetObjectId(value, pick & 0x80);

  // The same value as a port monitor's registry entry, through the search.
  KvMachine::Get().Reset();
  const std::u16string text = KvFromUtf8(value);
  switch ((pick >> 3) % 6) {
    case 0:
      KvMachineSetString(kMonitors + u"KV NetVane Port\\Ports\\NET1", u"KVNetworkPrinterID", text);
      KvMachineSetDword(kMonitors + u"KV NetVane Port\\Ports\\NET1", u"PortNumber", pick & 3);
      break;
    case 1:
      KvMachineSetString(kMonitors + u"KV Standard TCP/IP Port\\Ports\\NET1", u"HostName", text);
      break;
    case 2:
      KvMachineSetString(kMonitors + u"KV Standard IPX/SPX Port\\Ports\\NET1", u"HWAddress", text);
      KvMachineSetString(kMonitors + u"KV Standard IPX/SPX Port\\Ports\\NET1", u"NetNum",
                         KvFromUtf8(community));
      KvMachineSetDword(kMonitors + u"KV Standard IPX/SPX Port\\Ports\\NET1", u"PortNumber",
                        0x401C);
      break;
    case 3:
      KvMachineSetString(kMonitors + u"Kelvane Network Port\\Portnames", u"NET1", text);
      break;
    case 4:
      KvMachineSetString(kMonitors + u"KV Internet Printer Connection Port\\Ports\\NET1", u"URL",
                         text);
      break;
    default:
      KvMachineSetString(kMonitors + u"LPR Port\\Ports\\NET1", u"URL", text);
      break;
  }
  char out[kNetAddressField + 1];
  char outCommunity[kNetCommunityField + 1];
  out[kNetAddressField] = outCommunity[kNetCommunityField] = 0x5A;
  DiscoverNetworkAddress("NET1", out, outCommunity);
  if (out[kNetAddressField] != 0x5A || outCommunity[kNetCommunityField] != 0x5A) std::abort();
  if (!std::memchr(out, 0, kNetAddressField) || !std::memchr(outCommunity, 0, kNetCommunityField))
    std::abort();
  return 0;
}
