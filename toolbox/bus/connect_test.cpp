// Port and model discovery and Connect on machine fixtures: the port
// type of each kind of port, the model of a device id, the mechanism of
// each port, and Connect over the local channel's "KVSTSSTR".
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "langmon/lmentry.h"
#include "langmon/lmport.h"
#include "platform/outside/kvcommon.h"
#include "platform/spool/portpath.h"
#include "platform/spool/portsa.h"
#include "platform/spool/rawprint.h"
#include "platform/spool/router.h"
#include "platform/spool/spooljobs.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/thread/clock.h"
#include "testing/programrun.h"
#include "testing/simprinter/kvsimprinter.h"
#include "testing/simprinter/simport.h"
#include "testing/snmp/snmpagent.h"
#include "testing/testmachine.h"
#include "toolbox/bus/bustest.h"
#include "toolbox/bus/iochannels.h"
#include "toolbox/bus/mechanisms.h"
#include "toolbox/bus/portdiscovery.h"

namespace {

// The same driver name that AddPrinter enters in UTF-16; the two spellings must stay equal.
constexpr char kModelRealName[] = "kv corvid 4400";
const std::u16string kPrinterKeys =
    u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

// Enters the driver again with each printer. The port text is passed on as it stands and may be a
// comma-separated list.
void AddPrinter(const char16_t* name, const char16_t* port) {
  KvAddPrinterDriver({u"kv corvid 4400", u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg",
                      u"C:\\drv\\kvdrvui.dll"});
  KvPrinterSetup p;
  p.fName = name;
  p.fPort = port;
  p.fDriver = u"kv corvid 4400";
  KvAddPrinter(p);
}

// What the language monitor stores for the printer.
void StoreStatus(const char16_t* printer, const std::string& text) {
  // Writes the registry value directly and without a NUL, as the size is that of the characters
  // alone. A reader has to end the text itself.
  KvMachineSetBinary(kPrinterKeys + printer + u"\\PrinterDriverData", u"KVSTSSTR", text.data(),
                     text.size());
}

// Asks only for the size of the value, with no buffer, so that looking does not consume it as a
// read through CLocalChannel can. ERROR_MORE_DATA means that a value is there.
bool HasStatus(const char* printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer), &h, nullptr)) return false;
  DWORD needed = 0, type = 0;
  const DWORD status =
      GetPrinterDataW(h, const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(u"KVSTSSTR")), &type,
                      nullptr, 0, &needed);
  ClosePrinter(h);
  return status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && needed > 0);
}

class ConnectTest : public kvbustest::BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    // Must follow BusTest::SetUp, which installs TestConnect; otherwise these tests would never
    // reach the real discovery.
    CContext::SetConnector(nullptr);  // the bus's own discovery
    SetLocalChannelSettleTime(0);
  }
  void TearDown() override {
    // The settle time is set through a free function and not held by the fixture, so it is put
    // back for the tests that follow.
    SetLocalChannelSettleTime(100);
    BusTest::TearDown();
  }
  // Asks for a ticket on every call. Repeated calls with the same printer and port reach the same
  // context, which is what lets a test see a stored result or a fresh attempt after a failure.
  uint32_t Connect(const char* printer, const char* port, const char* realName, DiscoverInfo* out) {
    const PrinterPortInfo info = kvbustest::PortInfo(printer, port);
    const uint32_t ticket = fBus->GetTicket(&info);
    EXPECT_NE(0u, ticket);
    return fBus->Connect(ticket, out, printer, port, realName);
  }
};

TEST_F(ConnectTest, PortTypesByTableNameAndRegistry) {
  // Registered with a colon but also asked for without one below, so the lookup has to accept both
  // forms.
  KvAddPort("LPT1:", "Local Port", PORT_TYPE_WRITE | PORT_TYPE_READ, "Local Monitor");
  KvAddPort("LPT3:", "Local Port", PORT_TYPE_WRITE | PORT_TYPE_REDIRECTED, "Local Monitor");
  KvAddPort("IP_10.0.0.5", "KV Standard TCP/IP Port", PORT_TYPE_WRITE, "KV Standard TCP/IP Port");
  // Neither the description nor the monitor name of NE01: points to a network. Only the PortNames
  // value written below makes it ePort_SNMP.
  KvAddPort("NE01:", "Local Port", PORT_TYPE_WRITE, "Local Monitor");
  KvAddPort("LPRQ", "Something Else", PORT_TYPE_WRITE, "LPR Port");
  KvAddPort("FILE:", "Local Port", PORT_TYPE_WRITE, "Local Monitor");
  KvMachineSetString(
      u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Kelvane Network "
      u"Port\\PortNames",
      u"NE01:", u"corvid");
  // The description of LPRQ says nothing useful either; the Server Name value under the port's own
  // key marks it as a network port.
  KvMachineSetString(
      u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\LPR "
      u"Port\\Ports\\LPRQ",
      u"Server Name", u"unixhost");
  // The value is stored without a colon while the port is asked for as "COM4:". COM1: has no such
  // value and stays an ordinary serial port.
  KvMachineSetString(u"HKEY_LOCAL_MACHINE\\Enum\\INFRARED\\VirtualPorts", u"VirtualComPortName",
                     u"COM4");
  const struct {
    const char* port;
    // A plain integer rather than EnumPortType, because the infrared port's 6 has no enumerator.
    uint32_t type;
  } cases[] = {
      {"LPT1:", ePort_LocalLPT},               // a plain local port
      {"LPT1", ePort_LocalLPT},                // listed with its colon
      {"lpt3:", ePort_LShared},                // redirected
      {"IP_10.0.0.5", ePort_SNMP},             // by its description
      {"NE01:", ePort_SNMP},                   // the maker's network monitor
      {"LPRQ", ePort_SNMP},                    // an LPR port with its server
      {"\\\\server\\printer", ePort_LShared},  // not listed at all
      {"DOT4_001", ePort_Dot4},
      {"USB001", ePort_LocalUSB},
      {"COM1:", ePort_LocalCOM},
      {"COM4:", 6u},  // the infrared virtual port
      {"FILE:", ePort_FILE},
      {"", ePort_LShared},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.type, uint32_t{fBus->GetPrinterPortType(c.port)}) << c.port;
}

TEST_F(ConnectTest, TheModelOfADeviceId) {
  const struct {
    const char* id;
    int ok;
    const char* model;
  } cases[] = {
      {"MFG:Kelvane;MDL:KV Corvid 4400;CMD:PCL;", 1, "KV Corvid 4400"},
      {"MFG:Kelvane;MODEL:Corvid X;", 1, "Corvid X"},
      {"MODEL:Second;MDL:First;", 1, "First"},  // MDL wins wherever it stands
      {"MFG:Kelvane;MDL:Open", 0, ""},          // no closing ';'
      {"MFG:Kelvane;CMD:PCL;", 0, ""},
      {"mdl:lower;", 0, ""},  // the keys have their case
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    // Filled beforehand so that a success which writes nothing fails the comparison. After a
    // refusal the content is not checked.
    char out[64] = "unchanged";
    EXPECT_EQ(c.ok, CPortDiscovery::ParseModel(out, sizeof out, c.id)) << c.id;
    if (c.ok) {
      EXPECT_STREQ(c.model, out) << c.id;
    }
  }
  // A value that does not fit the field, and one past the 256-byte buffer.
  char small[4];
  // "Long" needs five bytes with its NUL and the field has four, so the value is refused and not
  // cut.
  EXPECT_EQ(0, CPortDiscovery::ParseModel(small, sizeof small, "MDL:Long;"));
  std::string late(250, 'x');
  late += ";MDL:Late;";
  char out[64];
  // The key starts at index 251 and its value at 255, so the closing ';' at index 259 lies outside
  // the first 256 bytes and the model counts as unfinished.
  EXPECT_EQ(0, CPortDiscovery::ParseModel(out, sizeof out, late.c_str()));
  EXPECT_EQ(0, CPortDiscovery::ParseModel(out, sizeof out, nullptr));
}

TEST_F(ConnectTest, TheMechanismOfEachPort) {
  const struct {
    // On LPT and USB the levels Unknown and Full lead to PML, Minimal and Moderate to the status
    // string. A network port is decided by its print server, and a Dot4 port gets its mechanism at
    // level Full but not at Unknown.
    uint32_t port, bidi, server, mechanism;
  } cases[] = {
      {ePort_LocalLPT, eBidi_Level_Unknown, 0, eStatus_LocalPML},
      {ePort_LocalUSB, eBidi_Level_Full, 0, eStatus_LocalPML},
      {ePort_LocalUSB, eBidi_Level_Minimal, 0, eStatus_VString},
      {ePort_LocalLPT, eBidi_Level_Moderate, 0, eStatus_VString},
      {ePort_LocalCOM, eBidi_Level_Full, 0, eStatus_None},
      {ePort_SNMP, eBidi_Level_Full, ePServer_KVNetVane, eStatus_NetworkPML},
      {ePort_SNMP, eBidi_Level_Full, ePServer_Standard, eStatus_RawSNMP},
      {ePort_SNMP, eBidi_Level_Full, ePServer_None, eStatus_None},
      {ePort_Dot4, eBidi_Level_Full, 0, eStatus_Dot4PML},
      {ePort_Dot4, eBidi_Level_Unknown, 0, eStatus_None},
      {ePort_LShared, eBidi_Level_Unknown, 0, eStatus_Remote},
      {ePort_FILE, eBidi_Level_Full, 0, eStatus_None},
      {6, eBidi_Level_Full, 0, eStatus_None},
  };
  CPortDiscovery discovery;
  for (const auto& c : cases) {
    DiscoverInfo info{};
    // The names are filled in because the call refuses a record that lacks them, as the last case
    // of this test shows.
    std::strcpy(info.fFriendlyName, "Corvid");
    std::strcpy(info.fPortName, "P");
    std::strcpy(info.fRealName, kModelRealName);
    std::strcpy(info.fDetectedRealName, kModelRealName);
    std::strcpy(info.fDetectedModel, "KV Corvid 4400");
    info.fPortType = c.port;
    info.fIOBidiLevel = c.bidi;
    info.fPrintServer = c.server;
    // 99 is not a mechanism, so the rows that expect eStatus_None prove that the field was really
    // written.
    info.fStatusMechanism = 99;
    // The result is 1 even where the mechanism is eStatus_None: it says that a choice was made,
    // not that the port can report status.
    EXPECT_EQ(1, discovery.ChooseStatusMechanism(&info));
    EXPECT_EQ(c.mechanism, info.fStatusMechanism) << c.port << " " << c.bidi;
  }
  DiscoverInfo missing{};
  std::strcpy(missing.fFriendlyName, "Corvid");
  EXPECT_EQ(0, discovery.ChooseStatusMechanism(&missing));
}

TEST_F(ConnectTest, ThePrintersOfADriver) {
  // The empty entry between the commas must survive: the port text is listed as one string,
  // neither split nor tidied.
  AddPrinter(u"Corvid", u"LPT1:,,LPT2:");
  AddPrinter(u"Desk", u"USB001");
  CPortDiscovery discovery;
  CISStringList printers, ports;
  // Success is 0 here, while GetPortText below answers 1. The two lists run in parallel and are
  // counted from 1, so entry 2 of ports belongs to entry 2 of printers.
  EXPECT_EQ(0, discovery.ListPrintersOfDriver(kModelRealName, &printers, &ports));
  ASSERT_EQ(2, printers.Count());
  EXPECT_STREQ("Corvid", printers.Find(1));
  EXPECT_STREQ("LPT1:,,LPT2:", ports.Find(1));
  EXPECT_STREQ("USB001", ports.Find(2));
  // Lists that are not empty, no name; the driver's name has its case.
  EXPECT_EQ(kPrinterHelperBadArgument,
            discovery.ListPrintersOfDriver(kModelRealName, &printers, &ports));
  EXPECT_EQ(kPrinterHelperBadArgument, discovery.ListPrintersOfDriver(nullptr, &printers, &ports));
  CISStringList none, noPorts;
  // A name that matches no driver is not an error; the call succeeds and leaves the lists empty.
  EXPECT_EQ(0, discovery.ListPrintersOfDriver("KV CORVID 4400", &none, &noPorts));
  EXPECT_EQ(0, none.Count());
  char text[8];
  // Eight bytes hold seven characters and the NUL, hence "LPT1:,," from the longer text.
  EXPECT_EQ(1, discovery.GetPortText("Corvid", text, sizeof text));
  EXPECT_STREQ("LPT1:,,", text);  // cut to the buffer
  EXPECT_EQ(0, discovery.GetPortText("Nobody", text, sizeof text));
}

TEST_F(ConnectTest, AUsbPrinterConnectsThroughItsDeviceStatus) {
  AddPrinter(u"Corvid", u"USB001");
  StoreStatus(u"Corvid", "MFG:Kelvane;MDL:KV Corvid 4400;S:0300000000000000;");
  DiscoverInfo found{};
  // The expected name is in capitals and the result is still CONNECT_OK, so the models are
  // compared without regard to case. The detected name comes back in the spelling the services
  // use.
  EXPECT_EQ(uint32_t{CONNECT_OK}, Connect("Corvid", "USB001", "KV CORVID 4400", &found));
  EXPECT_STREQ("KV Corvid 4400", found.fDetectedModel);
  EXPECT_STREQ(kModelRealName, found.fDetectedRealName);
  EXPECT_EQ(uint32_t{ePort_LocalUSB}, found.fPortType);
  // Follows from the two values beside it: a USB port at level Unknown gets eStatus_LocalPML.
  EXPECT_EQ(uint32_t{eStatus_LocalPML}, found.fStatusMechanism);
  EXPECT_EQ(uint32_t{eBidi_Level_Unknown}, found.fIOBidiLevel);
  EXPECT_EQ(uint32_t{ePServer_None}, found.fPrintServer);
  // The status was read once: with an empty queue it is gone.
  EXPECT_FALSE(HasStatus("Corvid"));
  // A connected context answers from what it stored, without the port.
  DiscoverInfo again{};
  // The stored status was consumed by the first call, so a second discovery would fail here; the
  // result has to come from the context.
  EXPECT_EQ(uint32_t{CONNECT_OK}, Connect("Corvid", "USB001", "KV CORVID 4400", &again));
  EXPECT_EQ(0, std::memcmp(&found, &again, sizeof found));
}

TEST_F(ConnectTest, ModelFailuresAndADifferentModel) {
  AddPrinter(u"Corvid", u"LPT1:");
  DiscoverInfo found{};
  // Nothing to read: the printer is silent.
  EXPECT_EQ(uint32_t{CONNECT_FAIL_DISCOVER_MODEL},
            Connect("Corvid", "LPT1:", kModelRealName, &found));
  // The names passed in are filled in even when the connect fails; the detected fields stay empty.
  EXPECT_STREQ("Corvid", found.fFriendlyName);
  EXPECT_STREQ("", found.fDetectedModel);
  // A model the services do not know.
  StoreStatus(u"Corvid", "MFG:Other;MDL:Other 9;");
  // The same ticket is tried again after a failure and discovers afresh, so a failed connect is
  // not remembered.
  EXPECT_EQ(uint32_t{CONNECT_FAIL_UNSUPPORTED_MODEL},
            Connect("Corvid", "LPT1:", kModelRealName, &found));
  // The model was read, so it is reported; the driver name stays empty because no known model
  // matches it.
  EXPECT_STREQ("Other 9", found.fDetectedModel);
  EXPECT_STREQ("", found.fDetectedRealName);
  // A supported model other than the one expected; an overlong model is
  // cut to its field and so is not known.
  StoreStatus(u"Corvid", "MFG:Kelvane;MDL:KV Corvid 4400;");
  // The printer is known but its name is not the expected one with "PCL6". This still counts as
  // connected, and the mechanism is chosen as for CONNECT_OK.
  EXPECT_EQ(uint32_t{CONNECT_OK_DIFFERENT_MODEL},
            Connect("Corvid", "LPT1:", "kv corvid 4400 PCL6", &found));
  EXPECT_EQ(uint32_t{eStatus_LocalPML}, found.fStatusMechanism);
}

TEST_F(ConnectTest, AnOverlongDeviceIdAndModelStayInsideTheirFields) {
  AddPrinter(u"Corvid", u"USB001");
  // The text has 505 characters, more than a 256-byte buffer holds. The ';' after the model stands
  // at index 104, inside that buffer, so it is the 100-character model, too long for its 64-byte
  // field, that makes the parse fail.
  StoreStatus(u"Corvid", "MDL:" + std::string(100, 'M') + ";" + std::string(400, 'x'));
  DiscoverInfo found{};
  EXPECT_EQ(uint32_t{CONNECT_FAIL_DISCOVER_MODEL},
            Connect("Corvid", "USB001", kModelRealName, &found));
  EXPECT_STREQ("", found.fDetectedModel);
}

TEST_F(ConnectTest, TheStatusStaysWhileAJobIsQueued) {
  AddPrinter(u"Corvid", u"USB001");
  StoreStatus(u"Corvid", "MFG:Kelvane;MDL:KV Corvid 4400;");
  int key = 0;
  // The address of key identifies the job and is what cancels it below.
  ASSERT_TRUE(kvspool::StartSpoolJob(&key, 41, u"Corvid", u"queued"));
  CLocalChannel channel("USB001", "Corvid");
  EXPECT_EQ(1, channel.HasQueuedJob());
  char id[256];
  uint32_t length = 0;
  // A queued job keeps the read from deleting the value, which HasStatus confirms afterwards.
  EXPECT_EQ(1, channel.ReadStatus(id, sizeof id, &length, ""));
  EXPECT_STREQ("MFG:Kelvane;MDL:KV Corvid 4400;", id);
  // The length counts the characters without the NUL, also when the text is cut: eight bytes give
  // seven characters.
  EXPECT_EQ(std::strlen(id), length);
  EXPECT_TRUE(HasStatus("Corvid"));
  kvspool::CancelSpoolJob(&key);
  EXPECT_EQ(0, channel.HasQueuedJob());
  // A short buffer gets the status cut to it.
  char small[8];
  EXPECT_EQ(1, channel.ReadStatus(small, sizeof small, &length, ""));
  EXPECT_STREQ("MFG:Kel", small);
  EXPECT_EQ(7u, length);
}

TEST_F(ConnectTest, AStandardUserReadsTheStatus) {
  KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\KvMachine\\Spooler", u"StandardUser", 1);
  // The channel is made before the printer's driver data exists: the
  // status that follows cannot be deleted, and the read still stands.
  CLocalChannel early("USB001", "Corvid");
  AddPrinter(u"Corvid", u"USB001");
  StoreStatus(u"Corvid", "MFG:Kelvane;MDL:KV Corvid 4400;");
  HANDLE all = nullptr;
  // Opening the printer with full access has to fail; this confirms that the standard-user setting
  // is in force before the reads are judged.
  PRINTER_DEFAULTSA defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  EXPECT_FALSE(OpenPrinterA(const_cast<LPSTR>("Corvid"), &all, &defaults));
  char id[256];
  uint32_t length = 0;
  // The read succeeds although the value cannot be deleted; failing to delete is not a failure to
  // read.
  EXPECT_EQ(1, early.ReadStatus(id, sizeof id, &length, ""));
  EXPECT_STREQ("MFG:Kelvane;MDL:KV Corvid 4400;", id);
  EXPECT_TRUE(HasStatus("Corvid"));
  // With the key open the value goes, also for a standard user.
  KvClock::SetManual(true);
  // This channel is made after the driver data exists, unlike the first one, and so it can delete
  // the value it reads.
  CLocalChannel later("USB001", "Corvid");
  EXPECT_EQ(1, later.ReadStatus(id, sizeof id, &length, ""));
  EXPECT_FALSE(HasStatus("Corvid"));
  // Until the monitor's next poll, 5 s on, the status read answers again;
  // after it, with nothing stored, nothing is left to read.
  std::memset(id, 0, sizeof id);
  // The value is already gone from the registry, and id was cleared just before, so the text can
  // only come from the status that was read earlier.
  EXPECT_EQ(1, later.ReadStatus(id, sizeof id, &length, ""));
  EXPECT_STREQ("MFG:Kelvane;MDL:KV Corvid 4400;", id);
  // 4999 ms is the last moment at which the earlier status still answers; the one further
  // millisecond completes the 5 s and the next read fails.
  ASSERT_TRUE(KvClock::Advance(4999));
  EXPECT_EQ(1, later.ReadStatus(id, sizeof id, &length, ""));
  ASSERT_TRUE(KvClock::Advance(1));
  EXPECT_EQ(0, later.ReadStatus(id, sizeof id, &length, ""));
  KvClock::SetManual(false);
}

TEST_F(ConnectTest, Windows9xRoadsAndShares) {
  // Platform id 1 is the Windows 9x family, for which CSGetOSVersion answers 2. It is set before
  // the channels are made, so that they take the Windows 9x path.
  KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\KvMachine\\Version", u"PlatformId", 1);
  ASSERT_EQ(2, CSGetOSVersion());
  AddPrinter(u"Corvid", u"LPT1:");
  AddPrinter(u"Desk", u"USB001");
  // LPT1 asks the parallel port and stores its model.
  KvSetPortDeviceId("LPT1", "MFG:Kelvane;MDL:KV Corvid 4400;CLS:PRINTER;");
  // A decoy: if the LPT channel read the stored status and not the port's device id, this text
  // would come back.
  StoreStatus(u"Corvid", "MDL:Not This One;");
  CLocalChannel lpt("LPT1:", "Corvid");
  // The port name keeps its colon behind the device prefix. The second channel, named without a
  // colon, is the one that reads the port.
  EXPECT_STREQ("\\\\.\\LPT1:", lpt.DevicePath());
  CLocalChannel lptPlain("LPT1", "Corvid");
  char id[256];
  uint32_t length = 0;
  EXPECT_EQ(1, lptPlain.ReadStatus(id, sizeof id, &length, ""));
  EXPECT_STREQ("MFG:Kelvane;MDL:KV Corvid 4400;CLS:PRINTER;", id);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("Corvid"), &h, nullptr));
  // Zero-filled so that the text is terminated for the comparison, whatever the call stores.
  char16_t mdl[64] = {};
  DWORD type = 0, needed = 0;
  EXPECT_EQ(ERROR_SUCCESS,
            GetPrinterDataW(h, const_cast<LPWSTR>(reinterpret_cast<const WCHAR*>(u"MDL")), &type,
                            reinterpret_cast<LPBYTE>(mdl), sizeof mdl, &needed));
  ClosePrinter(h);
  // The model is stored with its key and closing ';', not as the bare name.
  EXPECT_EQ(std::u16string(u"MDL:KV Corvid 4400;"), std::u16string(mdl));
  // A USB port on Windows 9x reads "KVSTSSTR".
  StoreStatus(u"Desk", "MDL:From Status;");
  CLocalChannel usb("USB001", "Desk");
  // With no device id set for this port, the stored status is the source, unlike on LPT1.
  EXPECT_EQ(1, usb.ReadStatus(id, sizeof id, &length, ""));
  EXPECT_STREQ("MDL:From Status;", id);
  // No device on the port: the read fails.
  KvSetPortDeviceId("LPT1", "");
  // The stored status is still there for this printer, but an LPT port does not fall back to it
  // when the port is silent.
  EXPECT_EQ(0, lptPlain.ReadStatus(id, sizeof id, &length, ""));
  // A share found through the LanMan key.
  KvMachineSetString(
      u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Network\\LanMan\\CORV",
      u"Path", u"corvid");
  char share[128];
  // The name of the registry key is the share, and its Path value names the printer, matched here
  // although the case differs. The answer is therefore "CORV".
  EXPECT_EQ(1, fBus->IsSharedPrinter("Corvid", share, sizeof share));
  EXPECT_STREQ("CORV", share);
  EXPECT_EQ(0, fBus->IsSharedPrinter("Desk", share, sizeof share));
  // The buffer still held "CORV" from the call before; a printer without a share must empty it.
  EXPECT_STREQ("", share);
}

}  // namespace

namespace {

// The agent is started under this name, and the port's HostName value below repeats it in UTF-16.
// The two must agree or the port leads nowhere.
constexpr char kNetHost[] = "corvid-net";

// A network printer: the simulated printer's agent behind snmpd on
// loopback, reached through a port of the maker's TCP/IP monitor.
class NetworkConnectTest : public kvbustest::BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    CContext::SetConnector(nullptr);
    fState = KvSimPrinter::StatePath("corvid");
    // The state file has to exist before the agent starts, because the agent is given its path and
    // answers from it.
    ASSERT_TRUE(fPrinter.Save(fState));
    ASSERT_TRUE(fAgent.Start(fMachine.Dir() + "/snmpd", fState, kNetHost))
        << KvReadText(fAgent.Log());
    KvAddPort("IP_corvid", "KV Standard TCP/IP Port", PORT_TYPE_WRITE | PORT_TYPE_READ,
              "KV Standard TCP/IP Port");
    // This value leads from the port name to the host. Without it, the port name alone says
    // nothing about where the printer is.
    KvMachineSetString(
        u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors\\KV Standard "
        u"TCP/IP Port\\Ports\\IP_corvid",
        u"HostName", u"corvid-net");
    AddPrinter(u"Corvid", u"IP_corvid");
  }
  void TearDown() override {
    // The agent is stopped before the base fixture takes down the bus and the services.
    fAgent.Stop();
    BusTest::TearDown();
  }
  uint32_t ConnectCorvid(DiscoverInfo* found) {
    const PrinterPortInfo port = kvbustest::PortInfo("Corvid", "IP_corvid");
    return fBus->Connect(fBus->GetTicket(&port), found, "Corvid", "IP_corvid", kModelRealName);
  }

  // Declared first, so it outlives the other members; the agent is given a path inside its
  // directory.
  KvFreshMachine fMachine;
  KvSimPrinter fPrinter;
  std::string fState;
  KvSnmpAgent fAgent;
};

TEST_F(NetworkConnectTest, ANetworkPrinterConnectsOverSnmp) {
  DiscoverInfo found{};
  EXPECT_EQ(uint32_t{CONNECT_OK}, ConnectCorvid(&found));
  EXPECT_EQ(uint32_t{ePort_SNMP}, found.fPortType);
  // The port's HostName value is a name and not a numeric address, hence HOSTNAME and not TCP_IP.
  EXPECT_EQ(uint32_t{HOSTNAME}, found.fSNMPAddressType);
  EXPECT_STREQ("corvid-net", found.fSNMPPortName);
  EXPECT_STREQ("KV Corvid 4400", found.fDetectedModel);
  // A network port with this print server gets PML over the network; ePServer_Standard would have
  // led to eStatus_RawSNMP.
  EXPECT_EQ(uint32_t{eStatus_NetworkPML}, found.fStatusMechanism);
  EXPECT_EQ(uint32_t{ePServer_KVNetVane}, found.fPrintServer);
  EXPECT_EQ(uint32_t{eBidi_Level_Full}, found.fIOBidiLevel);
}

// The status session against the agent: events follow the printer's door
// and supplies through the poll, and the queries read its objects.
TEST_F(NetworkConnectTest, TheSessionFollowsThePrintersStateAndAnswersItsQueries) {
  // Started before the traps are enabled and stopped only after they are disabled at the end of
  // the test.
  ASSERT_EQ(1, fBus->StartBusMan());
  const PrinterPortInfo port = kvbustest::PortInfo("Corvid", "IP_corvid");
  const uint32_t ticket = fBus->GetTicket(&port);
  DiscoverInfo found{};
  ASSERT_EQ(uint32_t{CONNECT_OK},
            fBus->Connect(ticket, &found, "Corvid", "IP_corvid", kModelRealName));
  ASSERT_EQ(1,
            fBus->EnableTrap(ticket, nullptr, 0, "kv-status-test", 1, nullptr, nullptr, nullptr));
  // Returns the type of the next pending event, or 0 when there is none. Reading does not remove a
  // condition event, so the loop below deletes each one to reach the next.
  const auto pending = [&] {
    EventData event{};
    EXPECT_EQ(1, fBus->QueryPrinter(ticket, kQueryPendingEvent, 0, &event, sizeof event));
    return event.fType;
  };
  EXPECT_EQ(0u, pending());
  KvSimPrinterState& state = fPrinter.State();
  state.fDoorOpen = true;
  // Index 1 is the second supply, which the event numbers from 1: EVENT_AGENT_SUPPLY2_LOW.
  state.fSupplies[1].fState = KvSimSupplyState::kLow;
  state.fStatusBits = 0x1;
  // The agent sees only what has been saved. Without this call the changes stay in the test's own
  // memory and the poll finds nothing new.
  ASSERT_TRUE(fPrinter.Save(fState));
  EXPECT_EQ(1, fBus->PollForTraps(ticket));
  // A set, because the order in which the two events come up is not part of what is tested.
  std::set<uint32_t> seen;
  for (int i = 0; i < 2; ++i) {
    const uint32_t type = pending();
    seen.insert(type);
    fBus->DeleteEvent(ticket, type);
  }
  EXPECT_EQ((std::set<uint32_t>{EVENT_DOOR_OPEN, EVENT_AGENT_SUPPLY2_LOW}), seen);
  // The door is still open and the supply still low, so the next poll raises events again even
  // though both were deleted.
  EXPECT_EQ(1, fBus->PollForTraps(ticket));
  EXPECT_NE(0u, pending());
  state.fDoorOpen = false;
  state.fSupplies[1].fState = KvSimSupplyState::kOk;
  state.fStatusBits = 0;
  ASSERT_TRUE(fPrinter.Save(fState));
  EXPECT_EQ(1, fBus->PollForTraps(ticket));
  // No event was deleted since the last poll; the poll itself withdraws those whose condition has
  // ended.
  EXPECT_EQ(0u, pending());

  // Levels from the Printer MIB, kinds and part numbers from the objects.
  const int levels[] = {50, 65, 90, 100};
  for (int i = 0; i < 4; ++i) state.fSupplies[i].fLevel = levels[i];
  ASSERT_TRUE(fPrinter.Save(fState));
  uint8_t supplies[20] = {};
  ASSERT_EQ(1, fBus->QueryPrinter(ticket, 102, 0, supplies, sizeof supplies));
  // The answer has a leading zero byte, then the four levels in supply order, then the four kinds,
  // 1 to 4.
  EXPECT_EQ((std::vector<uint8_t>{0, 50, 65, 90, 100, 1, 2, 3, 4}),
            std::vector<uint8_t>(supplies, supplies + 9));
  uint8_t info[168] = {};
  ASSERT_EQ(1, fBus->QueryPrinter(ticket, 101, 0, info, sizeof info));
  // The part numbers start at byte 14 and are 32 bytes apart, so the fourth stands at 14 + 3 * 32
  // = 110.
  EXPECT_STREQ("K5129A", reinterpret_cast<const char*>(info + 14));
  EXPECT_STREQ("K5127A", reinterpret_cast<const char*>(info + 14 + 3 * 32));
  // Three little-endian words, read at 142, 150 and 158: 1, 1 and 0x07D4, which is 2004.
  EXPECT_EQ(
      (std::vector<uint8_t>{1, 0, 1, 0, 0xD4, 0x07}),
      (std::vector<uint8_t>{info[142], info[143], info[150], info[151], info[158], info[159]}));

  // A value write reaches the printer.
  const uint8_t bins = 3;
  EXPECT_EQ(1, fBus->SetValue(ticket, 609, &bins, 1));
  // Asks the agent directly and not through the bus, so the check does not depend on the code that
  // did the write. One try of two seconds and an outer limit of ten keep a silent agent from
  // hanging the test.
  const KvProgramRun run =
      KvRunProgram("timeout 10 snmpget -v1 -c public -On -Oe -r0 -t2 " + fAgent.Peer() +
                   " .1.3.6.1.4.1.64721.2.3.9.4.2.1.4.1.3.1.6.0");
  EXPECT_EQ(0, run.fExit) << run.fErr;
  EXPECT_NE(std::string::npos, run.fOut.find("Hex-STRING: 03")) << run.fOut;
  // Takes the same arguments as the EnableTrap call above, so that it ends that same registration.
  EXPECT_EQ(1,
            fBus->DisableTrap(ticket, nullptr, 0, "kv-status-test", 1, nullptr, nullptr, nullptr));
  fBus->StopBusMan();
}

TEST_F(NetworkConnectTest, ASilentPrinterCannotBeDiscovered) {
  // The port and its registry entries remain; only the answers are missing. The print server and
  // the level therefore stay at their None and Unknown values.
  fAgent.Stop();
  DiscoverInfo found{};
  EXPECT_EQ(uint32_t{CONNECT_FAIL_DISCOVER_MODEL}, ConnectCorvid(&found));
  EXPECT_EQ(uint32_t{ePServer_None}, found.fPrintServer);
  EXPECT_EQ(uint32_t{eBidi_Level_Unknown}, found.fIOBidiLevel);
}

}  // namespace

namespace {

// The Driver value in the registry must carry this same path, as it is how the monitor's name
// leads to the module.
constexpr char16_t kMonitorModule[] = u"C:\\Windows\\System32\\kvlangmon.dll";

// A USB printer behind the spooler's port path: the language monitor
// stacked on the simulated printer's port face, polling on the manual
// clock, so that the local channel reads what the monitor stores.
class PortPathTest : public kvbustest::BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    CContext::SetConnector(nullptr);
    SetLocalChannelSettleTime(0);
    KvRegisterSpoolerRouter();
    kvspool::ResetRawJobs();
    // Set before the port path is opened, so that the monitor's polls happen only when a test
    // advances the clock.
    KvClock::SetManual(true);
    // The monitor is found through these two entries by name; the functions are linked into the
    // test program itself.
    KvRegisterModule(kMonitorModule, {{"DllMain", reinterpret_cast<FARPROC>(&LmDllMain)},
                                      {"InitializePrintMonitor2",
                                       reinterpret_cast<FARPROC>(&LmInitializePrintMonitor2)}});
    KvMachineSetString(
        u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV Language "
        u"Monitor",
        u"Driver", kMonitorModule);
    KvDriverExtra extra;
    // Must equal the last part of the Monitors key above: the driver names its language monitor,
    // and that key names the module.
    extra.fMonitor = u"KV Language Monitor";
    KvAddPrinterDriver({u"kv corvid 4400", u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg",
                        u"C:\\drv\\kvdrvui.dll"},
                       extra);
    KvPrinterSetup p;
    p.fName = u"Corvid";
    p.fPort = u"USB001";
    p.fDriver = u"kv corvid 4400";
    KvAddPrinter(p);
    // The spooler is handed the table and handle of the fixture's own port object, so TearDown has
    // to detach them before fPort is destroyed.
    KvSetPortMonitor(u"USB001", fPort.Table(), fPort.Handle());
  }
  void TearDown() override {
    // The open paths are closed first, while the monitor module, the port face and the router they
    // run through are all still registered.
    KvClosePortPaths();
    KvSetPortMonitor(u"USB001", nullptr, nullptr);
    KvClock::SetManual(false);
    KvUnregisterModule(kMonitorModule);
    KvUnregisterSpoolerRouter();
    SetLocalChannelSettleTime(100);
    BusTest::TearDown();
  }
  // A raw document through the spooler, as the toolbox sends one.
  static bool SendRaw(const std::string& bytes) {
    // Only puts the document into the spooler. It reaches the printer when the test calls
    // KvSendRawJobs.
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>("Corvid"), &printer, nullptr)) return false;
    DOC_INFO_1A doc{const_cast<LPSTR>("Printer Services"), nullptr, const_cast<LPSTR>("RAW")};
    bool ok = StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&doc)) != 0;
    DWORD written = 0;
    // A short write counts as a failure too, since the byte count must equal the whole document.
    ok = ok &&
         WritePrinter(printer, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                      &written) &&
         written == bytes.size();
    // EndDocPrinter stands on the left of the && so that it is called even after a failed write,
    // and the printer is closed in either case.
    ok = EndDocPrinter(printer) && ok;
    ClosePrinter(printer);
    return ok;
  }
  // Reads through a new channel and, with no job queued, takes the stored value with it. An empty
  // result means that nothing could be read.
  std::string StoredStatus() {
    CLocalChannel channel("USB001", "Corvid");
    char id[256] = {};
    uint32_t length = 0;
    channel.ReadStatus(id, sizeof id, &length, "");
    return std::string(id, length);
  }

  KvSimPrinterPort fPort;
};

TEST_F(PortPathTest, AUsbPrinterConnectsThroughTheLanguageMonitor) {
  ASSERT_TRUE(KvOpenPortPath(u"Corvid")) << GetLastError();
  EXPECT_TRUE(fPort.IsOpen());
  // The monitor reads the status with the first document and then polls.
  ASSERT_TRUE(SendRaw("\x1b%-12345X@PJL INFO STATUS\n\x1b%-12345X"));
  // The result is the number of documents delivered, here the one just sent.
  EXPECT_EQ(1, KvSendRawJobs(u"Corvid"));
  // 5000 ms is one poll interval, so the monitor reads the device id once more and stores a status
  // for the connect to find.
  ASSERT_TRUE(KvClock::Advance(5000));
  EXPECT_GT(fPort.DeviceIdReads(), 1);
  const PrinterPortInfo info = kvbustest::PortInfo("Corvid", "USB001");
  DiscoverInfo found{};
  EXPECT_EQ(uint32_t{CONNECT_OK},
            fBus->Connect(fBus->GetTicket(&info), &found, "Corvid", "USB001", kModelRealName));
  EXPECT_STREQ("KV Corvid 4400", found.fDetectedModel);
  EXPECT_EQ(uint32_t{eStatus_LocalPML}, found.fStatusMechanism);
  // The level is Unknown, as for the USB printer with a hand-written status, and so the mechanism
  // is again eStatus_LocalPML.
  EXPECT_EQ(uint32_t{eBidi_Level_Unknown}, found.fIOBidiLevel);
}

// Over the port path the objects give nothing: the levels, the duplex unit
// and the second tray come from the printer's S value.
TEST_F(PortPathTest, StatusQueriesReadThePrintersSValue) {
  const int levels[] = {50, 65, 90, 100};
  // Set directly in the port's printer, with no file to save, and before the first poll so that
  // the first status string already carries them.
  for (int i = 0; i < 4; ++i) fPort.Printer().State().fSupplies[i].fLevel = levels[i];
  ASSERT_TRUE(KvOpenPortPath(u"Corvid")) << GetLastError();
  ASSERT_TRUE(SendRaw("\x1b%-12345X@PJL INFO STATUS\n\x1b%-12345X"));
  EXPECT_EQ(1, KvSendRawJobs(u"Corvid"));
  // Provides the string that the connect below will consume. Every later read in this test needs
  // an advance of its own, or it would find nothing.
  ASSERT_TRUE(KvClock::Advance(5000));
  ASSERT_EQ(1, fBus->StartBusMan());
  const PrinterPortInfo info = kvbustest::PortInfo("Corvid", "USB001");
  const uint32_t ticket = fBus->GetTicket(&info);
  DiscoverInfo found{};
  ASSERT_EQ(uint32_t{CONNECT_OK},
            fBus->Connect(ticket, &found, "Corvid", "USB001", kModelRealName));
  // A status string is read once: the connect took the first, the
  // monitor's next poll stores another.
  ASSERT_TRUE(KvClock::Advance(5000));
  uint8_t supplies[20] = {};
  ASSERT_EQ(1, fBus->QueryPrinter(ticket, 102, 0, supplies, sizeof supplies));
  // Only the four levels after the leading byte are compared.
  EXPECT_EQ((std::vector<uint8_t>{50, 65, 90, 100}),
            std::vector<uint8_t>(supplies + 1, supplies + 5));
  // Each query takes the string it reads; the monitor polls again.
  ASSERT_TRUE(KvClock::Advance(5000));
  uint8_t duplex[16] = {};
  ASSERT_EQ(1, fBus->QueryPrinter(ticket, 146, 0, duplex, sizeof duplex));
  // Byte 8 is the one checked in both this answer and the tray's; 1 means that the unit is there.
  EXPECT_EQ(1, duplex[8]);
  ASSERT_TRUE(KvClock::Advance(5000));
  uint8_t tray[16] = {};
  ASSERT_EQ(1, fBus->QueryPrinter(ticket, 147, 0, tray, sizeof tray));
  EXPECT_EQ(1, tray[8]);
  fBus->StopBusMan();
}

TEST_F(PortPathTest, RawJobsReachThePrinterByteForByte) {
  ASSERT_TRUE(KvOpenPortPath(u"Corvid")) << GetLastError();
  std::string job = "\x1b%-12345X@PJL SET INTERNALPAGE=CONFIG\n\x1b%-12345X";
  // The explicit length is needed because the data starts with a NUL, which would otherwise end
  // the string at once. The ten bytes are 00, FF, the five characters of the escape sequence and
  // its three data bytes.
  job += std::string("\0\xff\x1b*b3W\x01\x02\x03", 10);
  ASSERT_TRUE(SendRaw(job));
  EXPECT_EQ(1, KvSendRawJobs(u"Corvid"));
  ASSERT_EQ(1u, fPort.Jobs().size());
  // The port must have received the NUL, the FF and the escape bytes unchanged and as a single
  // job.
  EXPECT_EQ(std::vector<uint8_t>(job.begin(), job.end()), fPort.Jobs()[0]);
  EXPECT_EQ(1, fPort.ConfigurationPages());
  // A PML set in its frame changes the object.
  ASSERT_TRUE(SendRaw(std::string("\x1b&b14WPML \x04\x00\x04\x01\x01\x02\x06\x04\x01\x02", 20)));
  // The 14 in the frame counts what follows the W: four bytes of "PML " and ten of the request,
  // which with the six before them make the 20 given as the length. The bytes 01 01 02 06 name the
  // object and the last byte is its new value.
  EXPECT_EQ(1, KvSendRawJobs(u"Corvid"));
  const auto setting = fPort.Printer().Find(std::string(kKvSimPmlPrefix) + "1.1.2.6.0");
  ASSERT_TRUE(setting.has_value());
  // The object now holds the 2 that ended the request.
  EXPECT_EQ(2, setting->fNumber);
  EXPECT_EQ(0, KvSendRawJobs(u"Corvid"));    // each document goes once
  EXPECT_EQ(2u, kvspool::RawJobs().size());  // and the store keeps them

  // A counter job: the next device ids carry the counter.
  fPort.Printer().State().fPjlCounters[208] = 0x11;
  // The counter's value 0x11 appears in the device id as hexadecimal digits, so "208,11" and not
  // "208,17".
  ASSERT_TRUE(SendRaw("\x1b%-12345X@PJL SET COUNTER=208\n\x1b%-12345X"));
  EXPECT_EQ(1, KvSendRawJobs(u"Corvid"));
  EXPECT_NE(std::string::npos, fPort.DeviceId().find(";CTR:208,11;"));
  // The device id carries the counter as soon as the job is delivered, but the stored status
  // follows only with the monitor's next poll.
  ASSERT_TRUE(KvClock::Advance(5000));
  EXPECT_NE(std::string::npos, StoredStatus().find("CTR:208,11;")) << StoredStatus();
}

}  // namespace
