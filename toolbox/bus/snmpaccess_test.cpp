// The SNMP primitives against a real snmpd on loopback serving the
// simulated printer, with snmpget and snmpset as the reference client; and
// the object ids, address forms and communities they build.
#include "toolbox/bus/snmpaccess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/outside/kvsnmp.h"
#include "testing/programrun.h"
#include "testing/simprinter/kvsimprinter.h"
#include "testing/snmp/snmpagent.h"
#include "testing/testmachine.h"
#include "toolbox/bus/pmlcodec.h"

namespace {

constexpr const char* kHost = "corvid-net";
constexpr const char16_t* kSettings = u"SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\SNMP";

// Each row gives a suffix and the id a get builds from it, covering the Printer MIB, Host
// Resources, PML and raw forms.
TEST(SnmpIds, SuffixesMapOntoTheirTrees) {
  struct Case {
    const char* suffix;
    bool raw;
    const char* oid;
  } cases[] = {
      {"2.11.1.1.9.1.1", false, ".1.3.6.1.2.1.43.11.1.1.9.1.1"},
      {"2.8.2.1.11.1.2", false, ".1.3.6.1.2.1.43.8.2.1.11.1.2"},
      {"2.13.4.1.1", false, ".1.3.6.1.2.1.43.13.4.1.1"},
      {"3.3.6.1.2.1", false, ".1.3.6.1.2.1.25.3.6.1.2.1"},
      {"3.2.2", false, ".1.3.6.1.2.1.25.2.2.0"},
      {"1.4.1.2.1", false, ".1.3.6.1.4.1.64721.2.3.9.4.2.1.4.1.2.1.0"},
      {"2.12.1", false, ".1.3.6.1.4.1.64721.2.3.9.4.2.2.12.1.0"},  // not a Printer MIB table
      {"1.3.6.1.2.1.1.3.0", true, ".1.3.6.1.2.1.1.3.0"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.oid, SnmpGetObjectId(c.suffix, c.raw)) << c.suffix;
  // A set does not map suffixes onto the MIB trees: the suffix a get sends to the Printer MIB goes
  // under the PML prefix here, with ".0" behind it.
  EXPECT_EQ(".1.3.6.1.4.1.64721.2.3.9.4.2.2.11.1.1.9.1.1.0",
            SnmpSetObjectId("2.11.1.1.9.1.1", false));
  // 64 characters is the longest suffix accepted; with the leading dot the id has 65. One more
  // character gives an empty id.
  EXPECT_EQ(std::string(64, '1').size() + 1, SnmpGetObjectId(std::string(64, '1'), true).size());
  EXPECT_EQ("", SnmpGetObjectId(std::string(65, '1'), true));
  EXPECT_EQ("", SnmpSetObjectId(std::string(65, '1'), false));
}

TEST(SnmpIds, AddressFormsAndCommunities) {
  KvFreshMachine machine;
  // The second MAC row has 20 characters, over the limit of 17, and must come back with its
  // colons. The two IPX rows differ in the port number: ".1" is dropped and ".2" kept.
  struct Case {
    EnumSNMPAddressType kind;
    const char* address;
    const char* community;
    const char* wantAddress;
    const char* wantCommunity;
  } cases[] = {
      {IPX, "0000ABCD:00A0C9112233", "public.1", "0000ABCD.00A0C9112233", "public"},
      {IPX, "0000ABCD:00A0C9112233", "public.2", "0000ABCD.00A0C9112233", "public.2"},
      {MAC, "00:a0:c9:11:22:33", "", "00000001.00a0c9112233", "public"},
      {MAC, "00:a0:c9:11:22:33:44", "x", "00:a0:c9:11:22:33:44", "x"},
      {GENERAL, "00A0C9112233", "c", "00000001.00A0C9112233", "c"},
      {GENERAL, "printer-7", "c", "printer-7", "c"},
      {TCP_IP, "10.0.0.5", "public.3", "10.0.0.5", "public.3"},
      {HOSTNAME, "corvid", "", "corvid", ""},
  };
  for (const Case& c : cases) {
    std::string address = c.address, community = c.community;
    ASSERT_TRUE(SnmpNormalise(c.kind, &address, &community)) << c.address;
    EXPECT_EQ(c.wantAddress, address);
    EXPECT_EQ(c.wantCommunity, community);
  }
  std::string a = "10.0.0.5", k;
  EXPECT_FALSE(SnmpNormalise(UNKNOWN, &a, &k));

  // The fresh machine has no settings yet, so these four checks see the defaults and must come
  // before the first KvSetMachineText.
  EXPECT_EQ("public", SnmpReadCommunity());
  EXPECT_EQ("private", SnmpWriteCommunity());
  EXPECT_EQ("public.2", SnmpPortCommunity(2));
  EXPECT_EQ("public", SnmpPortCommunity(4));
  ASSERT_TRUE(KvSetMachineText(kSettings, u"ReadCommunity", u"office"));
  // One character over the 63 that a community may have.
  ASSERT_TRUE(KvSetMachineText(kSettings, u"WriteCommunity", std::u16string(64, u'w')));
  EXPECT_EQ("office.1", SnmpPortCommunity(1));
  EXPECT_EQ("private", SnmpWriteCommunity());  // overlong: the default
}

// Starts an agent on a prepared printer state for each test. The values set here are the ones the
// tests expect to read back.
class SnmpAgentTest : public testing::Test {
 protected:
  void SetUp() override {
    fState = KvSimPrinter::StatePath("corvid");
    KvSimPrinterState& s = fPrinter.State();
    // Together 0x80004000, which the status object must deliver as the bytes 80 00 40 00.
    s.fStatusBits = 0x4000 | 0x80000000u;
    // Index 1 here is read through the object ending in .2, as supplies are numbered from 1 in the
    // MIB.
    s.fSupplies[1].fLevel = 41;
    s.fPjlCounters[120] = 0x01020304;
    // The agent is given the path of this file, so the state has to be saved before it starts.
    ASSERT_TRUE(fPrinter.Save(fState));
    ASSERT_TRUE(fAgent.Start(fMachine.Dir() + "/snmpd", fState, kHost)) << KvReadText(fAgent.Log());
  }

  // snmpget's answer, one line, for a dotted id.
  std::string ReferenceGet(const std::string& oid) {
    // One attempt of two seconds, with timeout as an outer limit so that a hanging client can't
    // stall the test. Ids and enumerations are printed as numbers, which keeps the output
    // independent of installed MIB files.
    const KvProgramRun run = KvRunProgram("timeout 10 snmpget -v1 -c public -On -Oe -r0 -t2 " +
                                          fAgent.Peer() + " " + oid);
    EXPECT_EQ(0, run.fExit) << run.fErr;
    return run.fOut;
  }

  struct Got {
    int ok;
    std::vector<uint8_t> value;
    int32_t integer;
    int kind;
  };
  Got Get(const char* suffix, int raw = 0, uint32_t capacity = 512) {
    // The outputs start with values no successful get here returns, so an output left unwritten
    // shows up in the checks. The buffer has eight bytes more than the call is told about.
    Got g{0, std::vector<uint8_t>(capacity + 8, 0xEE), -1, -1};
    uint32_t length = 0;
    g.ok = SnmpGetPmlValue(kHost, "public", HOSTNAME, suffix, raw, g.value.data(), capacity,
                           &length, &g.integer, &g.kind);
    // Cut to the reported length, so a failed get yields an empty vector.
    g.value.resize(length);
    return g;
  }

  KvFreshMachine fMachine;
  KvSimPrinter fPrinter;
  std::string fState;
  KvSnmpAgent fAgent;
};

TEST_F(SnmpAgentTest, GetsEveryKindOfValue) {
  // An integer arrives twice: as the number and as its decimal text, here 1 and the character '1'.
  const Got kind = Get("1.4.1.5.4.1.2");
  ASSERT_EQ(1, kind.ok);
  EXPECT_EQ(kSnmpValueInteger, kind.kind);
  EXPECT_EQ(1, kind.integer);
  EXPECT_EQ((std::vector<uint8_t>{'1'}), kind.value);

  // The text is compared without the character-set code, which the get has removed.
  const Got model = Get("1.1.3.2");
  ASSERT_EQ(1, model.ok);
  EXPECT_EQ(kSnmpValueText, model.kind);
  EXPECT_EQ("KV Corvid 4400", std::string(model.value.begin(), model.value.end()));

  // A block without the code in front is reported as bytes. Bytes 28 to 31 hold the counter
  // 0x01020304 set in SetUp, high byte first.
  const Got block = Get("1.4.1.2.31");
  ASSERT_EQ(1, block.ok);
  EXPECT_EQ(kSnmpValueBytes, block.kind);
  ASSERT_EQ(256u, block.value.size());
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4}),
            std::vector<uint8_t>(block.value.begin() + 28, block.value.begin() + 32));

  // A collection arrives in its PML bytes; the SNMP codec decodes it.
  const Got status = Get("1.4.1.2.1");
  ASSERT_EQ(1, status.ok);
  EXPECT_EQ(kSnmpValueBytes, status.kind);
  EXPECT_EQ((std::vector<uint8_t>{0x80, 0x00, 0x40, 0x00}), status.value);
  uint8_t host[4];
  int32_t hostLength = 0;
  ASSERT_EQ(
      4, CSNMPPMLCodec().DecodeValue(status.value.data(), 4, kPMLCollection, 4, host, &hostLength));
  // The codec leaves the number in host order, so copying its four bytes gives the status bits set
  // in SetUp.
  uint32_t bits;
  std::memcpy(&bits, host, 4);
  EXPECT_EQ(0x80004000u, bits);

  const Got level = Get("2.11.1.1.9.1.2");
  ASSERT_EQ(1, level.ok);
  EXPECT_EQ(kSnmpValueInteger, level.kind);
  EXPECT_EQ(41, level.integer);

  // A raw suffix is the whole id without its leading dot, instance included. Its octets are
  // reported as text although no code was removed.
  const Got id = Get("1.3.6.1.4.1.64721.2.3.9.1.1.7.0", 1);
  ASSERT_EQ(1, id.ok);
  EXPECT_EQ(kSnmpValueText, id.kind);
  EXPECT_EQ(fPrinter.DeviceId(), std::string(id.value.begin(), id.value.end()));

  const Got missing = Get("1.4.1.99");
  EXPECT_EQ(0, missing.ok);
  EXPECT_TRUE(missing.value.empty());
}

TEST_F(SnmpAgentTest, AValueLongerThanTheBufferIsRefused) {
  std::vector<uint8_t> buffer(300, 0xEE);
  // Sevens stand in the outputs beforehand, so the zeros checked below must come from the call.
  uint32_t length = 7;
  int32_t integer = 7;
  int kind = 7;
  // The block has 256 bytes and the capacity is one less. Byte 0 is cleared by the refusal; byte 1
  // keeping its fill shows that no part of the value was copied.
  EXPECT_EQ(0, SnmpGetPmlValue(kHost, "public", HOSTNAME, "1.4.1.2.31", 0, buffer.data(), 255,
                               &length, &integer, &kind));
  EXPECT_EQ(0u, length);
  EXPECT_EQ(kSnmpValueNone, kind);
  EXPECT_EQ(0, buffer[0]);
  EXPECT_EQ(0xEE, buffer[1]);
  EXPECT_EQ(0xEE, buffer[255]);
  // Exactly enough room: the value is accepted and no NUL is written behind it, so byte 256 keeps
  // its fill.
  EXPECT_EQ(1, SnmpGetPmlValue(kHost, "public", HOSTNAME, "1.4.1.2.31", 0, buffer.data(), 256,
                               &length, &integer, &kind));
  EXPECT_EQ(256u, length);
  EXPECT_EQ(0xEE, buffer[256]);
}

TEST_F(SnmpAgentTest, SetsAreReadBackByTheReferenceClient) {
  const std::string pml = ".1.3.6.1.4.1.64721.2.3.9.4.2.";
  // An integer set may come without data, since the number travels in its own argument.
  ASSERT_EQ(1, SnmpSetPmlValue(kHost, "public", HOSTNAME, "1.1.2.6", 0, nullptr, 0, 3,
                               kSnmpValueInteger));
  EXPECT_EQ(pml + "1.1.2.6.0 = INTEGER: 3\n", ReferenceGet(pml + "1.1.2.6.0"));

  const std::string tag = "Front office";
  ASSERT_EQ(1, SnmpSetPmlValue(kHost, "public", HOSTNAME, "1.1.2.8", 0,
                               reinterpret_cast<const uint8_t*>(tag.data()),
                               static_cast<uint32_t>(tag.size()), 0, kSnmpValueText));
  // The two code bytes 01 15 are not printable, so the reference client shows the whole string in
  // hex; 46 72 6F 6E 74 is "Front".
  EXPECT_EQ(pml + "1.1.2.8.0 = Hex-STRING: 01 15 46 72 6F 6E 74 20 6F 66 66 69 63 65 \n",
            ReferenceGet(pml + "1.1.2.8.0"));
  // Loaded from the state file again to see what the agent stored: the tag without its code, and
  // both sets recorded.
  KvSimPrinter seen;
  ASSERT_TRUE(seen.Load(fState));
  EXPECT_EQ(tag, seen.State().fAssetTag);
  ASSERT_EQ(2u, seen.State().fSets.size());

  // 128 characters fit behind the character-set code; 129 are refused
  // without a packet.
  const std::string longest(128, 'x');
  EXPECT_EQ(
      1, SnmpSetPmlValue(kHost, "public", HOSTNAME, "1.1.2.8", 0,
                         reinterpret_cast<const uint8_t*>(longest.data()), 128, 0, kSnmpValueText));
  // Counted after the accepted set, so an unchanged count proves that the refusal of 129
  // characters came before any packet.
  const size_t sent = KvSnmpPacketsSent();
  const std::string over(129, 'x');
  EXPECT_EQ(0,
            SnmpSetPmlValue(kHost, "public", HOSTNAME, "1.1.2.8", 0,
                            reinterpret_cast<const uint8_t*>(over.data()), 129, 0, kSnmpValueText));
  EXPECT_EQ(sent, KvSnmpPacketsSent());
  // A read-only object is refused by the agent.
  EXPECT_EQ(0, SnmpSetPmlValue(kHost, "public", HOSTNAME, "1.1.3.2", 0,
                               reinterpret_cast<const uint8_t*>("x"), 1, 0, kSnmpValueText));
}

TEST_F(SnmpAgentTest, CommunitiesTravelOnlyInTheirOwnRequests) {
  // With the read community as the write setting the agent refuses the set.
  ASSERT_TRUE(KvSetMachineText(kSettings, u"WriteCommunity", u"public"));
  // The caller's "public" is the read community; the set goes out with the write setting, and the
  // unchanged state below shows that the agent did not carry it out.
  EXPECT_EQ(0, SnmpSetPmlValue(kHost, "public", HOSTNAME, "1.1.2.6", 0, nullptr, 0, 2,
                               kSnmpValueInteger));
  KvSimPrinter seen;
  ASSERT_TRUE(seen.Load(fState));
  EXPECT_TRUE(seen.State().fSets.empty());

  // A get never travels with the write community: a port without a
  // community reads with the read setting, which the agent does not know.
  ASSERT_TRUE(KvSetMachineText(kSettings, u"WriteCommunity", u"private"));
  ASSERT_TRUE(KvSetMachineText(kSettings, u"ReadCommunity", u"nobody"));
  uint8_t value[16];
  uint32_t length = 0;
  int32_t integer = 0;
  int kind = 0;
  // The empty community falls back to the setting "nobody", and the get fails. Had it used the
  // write community instead, the agent would have answered.
  EXPECT_EQ(0, SnmpGetPmlValue(kHost, "", HOSTNAME, "1.4.1.5.4.1.2", 0, value, 16, &length,
                               &integer, &kind));
  // A community given by the caller takes precedence over the setting, so the same object can be
  // read again.
  EXPECT_EQ(1, SnmpGetPmlValue(kHost, "public", HOSTNAME, "1.4.1.5.4.1.2", 0, value, 16, &length,
                               &integer, &kind));
}

TEST_F(SnmpAgentTest, UnknownHostsCostNoPacketAndAStoppedAgentTimesOut) {
  // The base for all packet counts in this test; the refusals must leave it unchanged up to the
  // moment the agent is stopped.
  const size_t sent = KvSnmpPacketsSent();
  uint8_t value[16];
  uint32_t length = 0;
  int32_t integer = 0;
  int kind = 0;
  for (auto [address, type] : {std::pair{"printer.elsewhere", HOSTNAME},
                               {"10.0.0.5", TCP_IP},
                               {"0000ABCD:00A0C9112233", IPX},
                               {"00:a0:c9:11:22:33", MAC}})
    EXPECT_EQ(0, SnmpGetPmlValue(address, "public", type, "1.1.3.2", 0, value, 16, &length,
                                 &integer, &kind))
        << address;
  EXPECT_EQ(sent, KvSnmpPacketsSent());
  // An entry of the table that leaves loopback is refused too.
  KvAddNetworkHost("outside", "192.0.2.1", fAgent.Port());
  EXPECT_EQ(0, SnmpGetPmlValue("outside", "public", HOSTNAME, "1.1.3.2", 0, value, 16, &length,
                               &integer, &kind));
  EXPECT_EQ(sent, KvSnmpPacketsSent());

  // A stopped agent: the request goes out, nothing answers, the get fails.
  fAgent.Stop();
  EXPECT_EQ(0, SnmpGetPmlValue(kHost, "public", HOSTNAME, "1.1.3.2", 0, value, 16, &length,
                               &integer, &kind));
  // The one extra packet tells a timeout from the refusals above, which return the same 0.
  EXPECT_EQ(sent + 1, KvSnmpPacketsSent());
  EXPECT_EQ(0u, length);
}

}  // namespace
