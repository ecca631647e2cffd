// The NetWare path of the discovery over the client modules' stand-in:
// each kind of NetWare object a port can name, and a machine without the
// client or without its NDPS modules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/outside/netware.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"
#include "platform/win32/registry/machine.h"
#include "testing/testmachine.h"
#include "toolbox/bus/netdiscover.h"

namespace {

// Runs the discovery against a simulated NetWare client whose servers, objects and captures come
// from Table(). Each test installs the client it needs, with or without NDPS modules, and the
// fixture removes it afterwards. Discover() passes a port name through the public entry point and
// also checks that the client was left idle and unloaded. The last test binds and releases the
// client itself to reach the directory search directly.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

// The entries form chains. Queue CORVIDQ names server id 0x200, which is PS1; "*PS1" then finds
// NPI_PS1, whose last bytes 0x40 0x1C select port 2, hence "public.2". NOSERVER breaks off at the
// first step.
KvNetWareTable Table() {
  KvNetWareTable t;
  t.fServers = {{"FS1", 1}, {"FS2", 2}};
  t.fBindery = {
      {1, 0x100, "CORVIDQ", kNWObjectPrintQueue, {{"Q_SERVERS", Bytes({0, 0, 2, 0})}}},
      {1, 0x200, "PS1", kNWObjectPrintServer, {}},
      {1,
       0x300,
       "NPI_PS1",
       kNWObjectNetworkPrinter,
       {{"NET_ADDRESS",
         Bytes({0, 0, 0xAB, 0xCD, 0x00, 0xA0, 0xC9, 0x11, 0x22, 0x33, 0x40, 0x1C})}}},
      {2, 0x110, "ARTQ", kNWObjectPrintQueue, {{"Q_SERVERS", Bytes({0, 0, 2, 0x10})}}},
      {2, 0x210, "PS2", kNWObjectPrintServer, {}},
      {2,
       0x310,
       "XPS2",
       kNWObjectNetworkPrinter,
       {{"NET_ADDRESS", Bytes({0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0x07, 0x40, 0x0C})}}},
      {1, 0x120, "NOSERVER", kNWObjectPrintQueue, {}},
  };
  // The queue's Server value leads back to PS1 in the bindery, so DIRQ and CORVIDQ must give the
  // same address.
  t.fDirectory = {
      {0x500, "DIRQ.SALES.ACME", {{"Object Class", {"Queue"}}, {"Server", {"CN=PS1.SALES.ACME"}}}},
      {0x510, "NDPSP.SALES.ACME", {{"Object Class", {"NDPS Printer"}}}},
  };
  // LPT1 points to a bindery queue. LPT2 points to id 0x500, which exists only in the directory
  // and so forces the mapping from id to name.
  t.fCaptures = {{1, 1, 0x100}, {2, 1, 0x500}};
  // Between them the texts use all three separators, "=", "." and a space, a lower-case socket,
  // and address and port in one attribute or in two.
  t.fNdps = {{"NDPSP.SALES.ACME", {"net ADDRESS=10.1.2.3 PORT=9101"}},
             {"\\\\NDPS\\PUBP", {"name PUBP", "ADDRESS.192.168.7.9 x", "PORT 402c"}}};
  return t;
}

class NetWareTest : public testing::Test {
 protected:
  void SetUp() override {
    KvMachineSetString(u"HKEY_LOCAL_MACHINE\\KvMachine\\Names", u"SystemDirectory",
                       KvFromUtf8(fMachine.Dir() + "/system32"));
    // Without this entry PUBP would not count as an installed printer, and both of its port forms
    // would fail.
    KvMachineSetString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\NDPS\\Installed Printers\\PUBP", u"UNC",
                       u"\\\\NDPS\\PUBP");
  }
  void TearDown() override { KvRemoveNetWareClient(); }

  EnumSNMPAddressType Discover(const char* port) {
    // Filling the buffers first shows that a failed discovery really writes empty strings instead
    // of leaving them alone.
    std::memset(fAddress, 'x', sizeof fAddress);
    std::memset(fCommunity, 'x', sizeof fCommunity);
    const EnumSNMPAddressType kind = DiscoverNetworkAddress(port, fAddress, fCommunity);
    // Every discovery leaves the client as it found it.
    EXPECT_TRUE(KvNetWareClientIsIdle()) << port;
    // One client module and one NDPS module stand for both groups; a count above 0 would mean a
    // load without its matching free.
    EXPECT_EQ(0, KvModuleLoadCount(KvSystemDirectory() + u"\\CALWIN32.DLL")) << port;
    EXPECT_EQ(0, KvModuleLoadCount(KvSystemDirectory() + u"\\DPAWIN32.DLL")) << port;
    return kind;
  }

  KvFreshMachine fMachine;
  char fAddress[kNetAddressField];
  char fCommunity[kNetCommunityField];
};

TEST_F(NetWareTest, EveryKindOfObject) {
  KvInstallNetWareClient(Table(), true);
  struct Case {
    const char* port;
    EnumSNMPAddressType kind;
    const char* address;
    const char* community;
  } cases[] = {
      {"LPT1", IPX, "0000ABCD:00A0C9112233", "public.2"},           // captured bindery queue
      {"\\\\FS2\\ARTQ", IPX, "00000022:000000000007", "public.1"},  // on the named server
      {"LPT2", IPX, "0000ABCD:00A0C9112233", "public.2"},           // captured directory queue
      {"\\\\ACME_TREE\\DIRQ", IPX, "0000ABCD:00A0C9112233", "public.2"},  // context searched
      {"\\\\ACME_TREE\\DIRQ.SALES.ACME", IPX, "0000ABCD:00A0C9112233", "public.2"},
      {"\\\\ACME_TREE\\NDPSP", TCP_IP, "10.1.2.3", "public.2"},   // NDPS printer
      {"\\\\[PUBLIC]\\PUBP", TCP_IP, "192.168.7.9", "public.3"},  // public access
      {"\\\\NDPS\\PUBP", TCP_IP, "192.168.7.9", "public.3"},      // installed by path
      {"\\\\FS1\\NOSERVER", UNKNOWN, "", ""},                     // no Q_SERVERS
      {"\\\\FS1\\NOSUCH", UNKNOWN, "", ""},
      {"LPT3", UNKNOWN, "", ""},  // not captured
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.kind, Discover(c.port)) << c.port;
    EXPECT_STREQ(c.address, fAddress) << c.port;
    EXPECT_STREQ(c.community, fCommunity) << c.port;
  }
  CSNovellLib novell;
  EXPECT_EQ(1, novell.InitNovell());
  EXPECT_EQ(1, novell.IsNovellQueue("LPT1"));
  EXPECT_TRUE(KvNetWareIsQueue("\\\\FS2\\ARTQ"));
  EXPECT_TRUE(KvNetWareIsQueue("\\\\ACME_TREE\\DIRQ"));
  // LPT2 is expected to be no queue here, although the discovery above finds an address through
  // it.
  EXPECT_FALSE(KvNetWareIsQueue("LPT2"));
  EXPECT_FALSE(KvNetWareIsQueue("\\\\ACME_TREE\\NDPSP"));
}

TEST_F(NetWareTest, WithoutTheClientOrItsNdpsModules) {
  // No client is installed yet, so the discovery ends at the file check.
  EXPECT_EQ(UNKNOWN, Discover("LPT1"));
  EXPECT_STREQ("", fAddress);
  EXPECT_FALSE(KvNetWareIsQueue("LPT1"));
  EXPECT_EQ(0, CSNovellLib().InitNovell());
  // Now the client is there without NDPS modules: the bindery queue must still resolve, while both
  // NDPS printers are recognised but give no address.
  KvInstallNetWareClient(Table(), false);
  EXPECT_EQ(IPX, Discover("LPT1"));
  EXPECT_EQ(UNKNOWN, Discover("\\\\ACME_TREE\\NDPSP"));
  EXPECT_EQ(UNKNOWN, Discover("\\\\[PUBLIC]\\PUBP"));
}

TEST_F(NetWareTest, SearchReportsTheFailingCall) {
  KvInstallNetWareClient(Table(), true);
  ASSERT_TRUE(FindNetWareClientLibraries());
  // Bound by hand, because the search needs the context in gClient; the release below must pair
  // with it.
  ASSERT_TRUE(BindNetWareClient());
  std::string context, error;
  EXPECT_EQ(0, SearchDirectoryObjects("NDPSP", &context, &error));
  EXPECT_EQ("SALES.ACME", context);
  // -1 means that the search itself worked but matched nothing.
  EXPECT_EQ(-1, SearchDirectoryObjects("NOBODY", &context, &error));
  ReleaseNetWareClient();
  EXPECT_TRUE(KvNetWareClientIsIdle());
  EXPECT_EQ("ABC.DEF", UpperCaseCopy("abc.Def"));
}

}  // namespace
