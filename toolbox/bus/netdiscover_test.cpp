// The discovery's registry steps as a table of port-monitor fixtures with
// the address, kind and community each must give.
#include "toolbox/bus/netdiscover.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/win32/registry/machine.h"
#include "testing/testmachine.h"

namespace {

// Writes port-monitor values into a simulated registry, runs the discovery and compares kind,
// address and community. Each row of the table carries a fixture with the values its case needs,
// and the loop gives each row a fresh machine first. Rows that fill two monitors show whether a
// step ends the search or passes on. The second test calls the string helpers directly, without a
// registry.
const std::u16string kMonitors =
    u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors\\";

// The default matches the port of the NET1 rows; the LPR rows pass their own name, since host and
// queue are read from it.
std::u16string Port(const char16_t* monitor, const char16_t* port = u"NET1") {
  return kMonitors + monitor + u"\\Ports\\" + port;
}

struct Case {
  const char* name;
  const char* port;
  std::function<void()> fixture;
  EnumSNMPAddressType kind;
  const char* address;
  const char* community;
};

TEST(NetDiscover, RegistrySteps) {
  const Case cases[] = {
      {"NetVane TCP/IP, port 2", "NET1",
       [] {
         KvMachineSetString(Port(u"KV NetVane Port"), u"KVNetworkPrinterID", u"TCPIP,10.1.2.3");
         KvMachineSetDword(Port(u"KV NetVane Port"), u"PortNumber", 2);
       },
       TCP_IP, "10.1.2.3", "public.2"},
      {"NetVane IPX, port 0 plain", "NET1",
       [] {
         // The identifier is cut at commas only, so the colon inside the address survives; port
         // number 0 matches no selector and gives the plain community.
         KvMachineSetString(Port(u"KV NetVane Port"), u"KVNetworkPrinterID",
                            u"IPX,0000ABCD:00A0C9112233");
         KvMachineSetDword(Port(u"KV NetVane Port"), u"PortNumber", 0);
       },
       IPX, "0000ABCD:00A0C9112233", "public"},
      {"NetVane without its port number ends the search", "NET1",
       [] {
         KvMachineSetString(Port(u"KV NetVane Port"), u"KVNetworkPrinterID", u"TCPIP,10.1.2.3");
         // This monitor is complete and would answer HOSTNAME if the first step passed on.
         KvMachineSetString(Port(u"KV Standard TCP/IP Port"), u"HostName", u"later");
         KvMachineSetDword(Port(u"KV Standard TCP/IP Port"), u"PortNumber", 9100);
       },
       UNKNOWN, "", ""},
      {"NetVane of another protocol passes on", "NET1",
       [] {
         // The comma is there but neither TCPIP nor IPX is, so the step passes on before it looks
         // for a PortNumber.
         KvMachineSetString(Port(u"KV NetVane Port"), u"KVNetworkPrinterID", u"APPLETALK,x");
         KvMachineSetString(Port(u"KV Standard TCP/IP Port"), u"HostName", u"later");
         KvMachineSetDword(Port(u"KV Standard TCP/IP Port"), u"PortNumber", 9100);
       },
       HOSTNAME, "later", "public.1"},
      {"maker's TCP/IP host name, 9101", "NET1",
       [] {
         KvMachineSetString(Port(u"KV Standard TCP/IP Port"), u"HostName", u"corvid.office");
         KvMachineSetDword(Port(u"KV Standard TCP/IP Port"), u"PortNumber", 9101);
       },
       HOSTNAME, "corvid.office", "public.2"},
      {"maker's TCP/IP without port number keeps its kind", "NET1",
       [] { KvMachineSetString(Port(u"KV Standard TCP/IP Port"), u"HostName", u"corvid"); },
       HOSTNAME, "corvid", ""},
      {"maker's TCP/IP: empty host name, no IP address", "NET1",
       [] { KvMachineSetString(Port(u"KV Standard TCP/IP Port"), u"HostName", u""); }, UNKNOWN, "",
       ""},
      {"standard TCP/IP with an IP address", "NET1",
       [] {
         // HostName must exist and be empty for IPAddress to be read.
         KvMachineSetString(Port(u"Standard TCP/IP Port"), u"HostName", u"");
         KvMachineSetString(Port(u"Standard TCP/IP Port"), u"IPAddress", u"10.0.0.5");
         KvMachineSetDword(Port(u"Standard TCP/IP Port"), u"PortNumber", 9100);
       },
       TCP_IP, "10.0.0.5", "public.1"},
      {"standard TCP/IP without port number", "NET1",
       [] { KvMachineSetString(Port(u"Standard TCP/IP Port"), u"HostName", u"corvid"); }, UNKNOWN,
       "", ""},
      {"an overlong host name counts as missing", "NET1",
       [] {
         // One character over the limit of 127, so the read fails and the later monitor answers,
         // with 9102 as the third selector.
         KvMachineSetString(Port(u"KV Standard TCP/IP Port"), u"HostName",
                            std::u16string(128, u'h'));
         KvMachineSetString(Port(u"Standard TCP/IP Port"), u"HostName", u"second");
         KvMachineSetDword(Port(u"Standard TCP/IP Port"), u"PortNumber", 9102);
       },
       HOSTNAME, "second", "public.3"},
      {"IPX/SPX port 0x401C", "NET1",
       [] {
         // 0x401C is the second of the three selector values, hence public.2.
         KvMachineSetString(Port(u"KV Standard IPX/SPX Port"), u"HWAddress", u"00A0C9112233");
         KvMachineSetString(Port(u"KV Standard IPX/SPX Port"), u"NetNum", u"0000ABCD");
         KvMachineSetDword(Port(u"KV Standard IPX/SPX Port"), u"PortNumber", 0x401C);
       },
       IPX, "0000ABCD.00A0C9112233", "public.2"},
      {"IPX/SPX with an empty network number", "NET1",
       [] {
         // No PortNumber is needed, because the empty NetNum stops the step before it would be
         // read.
         KvMachineSetString(Port(u"KV Standard IPX/SPX Port"), u"HWAddress", u"00A0C9112233");
         KvMachineSetString(Port(u"KV Standard IPX/SPX Port"), u"NetNum", u"");
       },
       UNKNOWN, "", ""},
      {"Kelvane network port by hardware address", "NET1",
       [] {
         // The twelve characters are a value named after the port, directly under Portnames; this
         // monitor gives no community.
         KvMachineSetString(kMonitors + u"Kelvane Network Port\\Portnames", u"NET1",
                            u"00a0c9112233");
       },
       MAC, "00:a0:c9:11:22:33", ""},
      {"a hardware address that is not hexadecimal passes on", "NET1",
       [] {
         KvMachineSetString(kMonitors + u"Kelvane Network Port\\Portnames", u"NET1",
                            u"00a0c91122zz");
       },
       UNKNOWN, "", ""},
      {"IPP port 3", "NET1",
       [] {
         KvMachineSetString(Port(u"KV Internet Printer Connection Port"), u"URL",
                            u"http://corvid.office/ipp/port3");
       },
       TCP_IP, "corvid.office", "public.3"},
      {"IPP without a port piece", "NET1",
       [] {
         // IPP matches in either case, and the absent third piece leaves the selector at 0.
         KvMachineSetString(Port(u"KV Internet Printer Connection Port"), u"URL",
                            u"http://corvid/IPP");
       },
       TCP_IP, "corvid", "public"},
      {"LPR host:RAW2", "corvid:raw2",
       [] { KvMachineSetString(Port(u"LPR Port", u"corvid:raw2"), u"Any", u""); }, TCP_IP, "corvid",
       "public.2"},
      {"LPR of another queue", "corvid:lp",
       [] { KvMachineSetString(Port(u"LPR Port", u"corvid:lp"), u"Any", u""); }, TCP_IP, "corvid",
       "public"},
      {"no monitor knows the port", "NET1", [] {}, UNKNOWN, "", ""},
  };
  for (const Case& c : cases) {
    // Built inside the loop, before the fixture runs, so that one row's values do not reach the
    // next.
    KvFreshMachine machine;
    c.fixture();
    char address[kNetAddressField];
    char community[kNetCommunityField];
    // Filling with x leaves no terminator, so the comparisons rely on the discovery writing both
    // fields, also when it answers UNKNOWN.
    std::memset(address, 'x', sizeof address);
    std::memset(community, 'x', sizeof community);
    EXPECT_EQ(c.kind, DiscoverNetworkAddress(c.port, address, community)) << c.name;
    EXPECT_STREQ(c.address, address) << c.name;
    EXPECT_STREQ(c.community, community) << c.name;
  }
}

TEST(NetDiscover, Pieces) {
  std::string host;
  int port = -1;
  EXPECT_TRUE(ParseIppUrl("corvid/ipp/port1", &host, &port));
  EXPECT_EQ("corvid", host);
  EXPECT_EQ(1, port);
  // Nothing stands between the double slash and the next one, so the host is empty and the URL is
  // refused.
  EXPECT_FALSE(ParseIppUrl("http:///ipp", &host, &port));
  EXPECT_TRUE(ParseLprPortName("printhost", &host, &port));
  // The port was still 1 from the first call, so 0 shows that a name without a queue sets it anew.
  EXPECT_EQ(0, port);
  EXPECT_FALSE(ParseLprPortName(":RAW1", &host, &port));
  std::string mac;
  // Eleven characters, one short of the twelve required.
  EXPECT_FALSE(FormatMacAddress("00a0c911223", &mac));
  EXPECT_EQ(IPX, NetWareAddressKind("0000ABCD:00A0C9112233"));
  // Two dots is the most that still counts as IPX; the address below has three.
  EXPECT_EQ(IPX, NetWareAddressKind("1.2.3"));
  EXPECT_EQ(TCP_IP, NetWareAddressKind("10.0.0.5"));
  // CopyOut skips the null outputs, and the null name returns before a string is made from it.
  EXPECT_EQ(UNKNOWN, DiscoverNetworkAddress(nullptr, nullptr, nullptr));
}

}  // namespace
