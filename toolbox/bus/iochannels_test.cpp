// The channels' transactions and the status mechanisms: the local road's
// -9, the SNMP channel's conversions and refusals over a fake primitive,
// the factory's kinds, and the trap words.
#include "toolbox/bus/iochannels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "toolbox/bus/bustest.h"
#include "toolbox/bus/mechanisms.h"
#include "toolbox/bus/pmlrequest.h"
#include "toolbox/bus/snmpaccess.h"

namespace {

// --- A fake SNMP primitive ------------------------------------------------

struct FakeSnmp {
  // The two counters tell a refusal made before the primitive from a failure of the primitive
  // itself: in the first case they do not move.
  int fGets = 0, fSets = 0;
  std::string fSuffix;
  // It starts at -1, which no test expects, so a later 0 or 1 must have been written by FakeGet.
  int fRaw = -1;
  // While this stays kSnmpValueNone, FakeGet answers 0, so a test has to pick a kind before a get
  // can succeed.
  int fKind = kSnmpValueNone;
  std::vector<uint8_t> fValue;
  int32_t fInteger = 0;
  int fSetKind = 0;
  std::vector<uint8_t> fSetData;
  int32_t fSetInteger = 0;
};
// The primitives are plain functions with no object to carry state, so they share this global;
// SetUp replaces it to keep one test's values out of the next.
FakeSnmp gSnmp;

int FakeGet(const char*, const char*, EnumSNMPAddressType, const char* suffix, int raw,
            uint8_t* value, uint32_t capacity, uint32_t* length, int32_t* integer, int* kind) {
  // The call is recorded before the failure check below, so a get that fails is still counted and
  // its suffix can still be inspected.
  ++gSnmp.fGets;
  gSnmp.fSuffix = suffix;
  gSnmp.fRaw = raw;
  if (gSnmp.fKind == kSnmpValueNone || gSnmp.fValue.size() > capacity) return 0;
  std::memcpy(value, gSnmp.fValue.data(), gSnmp.fValue.size());
  *length = static_cast<uint32_t>(gSnmp.fValue.size());
  *integer = gSnmp.fInteger;
  *kind = gSnmp.fKind;
  return 1;
}

int FakeSet(const char*, const char*, EnumSNMPAddressType, const char* suffix, int,
            const uint8_t* data, uint32_t length, int32_t integer, int kind) {
  ++gSnmp.fSets;
  gSnmp.fSuffix = suffix;
  gSnmp.fSetKind = kind;
  // The bytes are copied, so a test can compare them after the call has returned.
  gSnmp.fSetData.assign(data, data + length);
  gSnmp.fSetInteger = integer;
  return 1;
}

// Builds the encoded form of a request: the fields are filled in first, then encoded into a buffer
// of exactly kPMLRequestRecordSize bytes. An empty `data` gives a record with length 0, as the
// gets use.
std::vector<uint8_t> Record(uint8_t command, std::vector<uint8_t> id, std::vector<uint8_t> data,
                            uint8_t type) {
  const PMLRequestRecord r =
      FillPMLRequestRecord(command, id.data(), static_cast<uint32_t>(id.size()), data.data(),
                           static_cast<uint32_t>(data.size()), type);
  std::vector<uint8_t> bytes(kPMLRequestRecordSize);
  EncodePMLRequestRecord(r, bytes.data(), bytes.size());
  return bytes;
}

// Decodes whatever the transaction left in the request's own buffer, so it must be called after
// Transact and while that request is alive.
PMLRequestRecord Answer(const CIORequest& request) {
  PMLRequestRecord r;
  EXPECT_TRUE(DecodePMLRequestRecord(request.Data(), request.Length(), &r));
  return r;
}

class SnmpChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSnmp = FakeSnmp{};
    fChannel.SetPrimitives(&FakeGet, &FakeSet);
  }
  // Returns the channel's answer and keeps the request in fRequest, where Answer can read the
  // reply. Each call replaces the previous request, so a reply has to be examined before the next
  // Run.
  int Run(const std::vector<uint8_t>& bytes) {
    int ok = 0;
    fRequest =
        std::make_unique<CIORequest>(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                     kPMLRequestRecordSize, &fChannel, nullptr, nullptr, &ok);
    EXPECT_EQ(1, ok);
    return fChannel.Transact(fRequest.get());
  }
  // Declared before fRequest because members are destroyed in reverse order: the request that
  // points at the channel goes first.
  CSNMPChannel fChannel{"IP_1", "public", "corvid", HOSTNAME};
  std::unique_ptr<CIORequest> fRequest;
};

TEST_F(SnmpChannelTest, GetsConvertByTheRecordsType) {
  const std::vector<uint8_t> id = {1, 1, 2, 18};
  // An integer: a 4-byte host word.
  gSnmp.fKind = kSnmpValueInteger;
  // Four different bytes make the byte order visible: the low byte 0x04 must come first in fData
  // and the high byte 0x01 last.
  gSnmp.fInteger = 0x01020304;
  // The raw value is one byte long and disagrees with fInteger, so a result of 4 shows that the
  // reply was built from the integer and not from these bytes.
  gSnmp.fValue = {'1'};
  EXPECT_EQ(1, Run(Record(kPMLGet, id, {}, kPMLSignedInteger)));
  // The binary id {1, 1, 2, 18} goes out as dotted decimal text.
  EXPECT_EQ("1.1.2.18", gSnmp.fSuffix);
  EXPECT_EQ(0, gSnmp.fRaw);
  PMLRequestRecord r = Answer(*fRequest);
  EXPECT_EQ(4, r.fResult);
  EXPECT_EQ(0x04, r.fData[0]);
  EXPECT_EQ(0x01, r.fData[3]);
  // Text for a string object: behind the two-byte gap, length + 2.
  gSnmp.fKind = kSnmpValueText;
  gSnmp.fValue = {'R', 'e', 'a', 'd', 'y'};
  EXPECT_EQ(1, Run(Record(kPMLGet, id, {}, kPMLString)));
  r = Answer(*fRequest);
  // On success fResult carries the number of data bytes: five characters and the gap make 7.
  EXPECT_EQ(7, r.fResult);
  EXPECT_EQ(0, r.fData[0]);
  EXPECT_EQ(0, r.fData[1]);
  EXPECT_EQ(0, std::memcmp(r.fData + 2, "Ready", 5));
  // Text for a binary object is kept; for a collection refused.
  EXPECT_EQ(1, Run(Record(kPMLGet, id, {}, kPMLBinary)));
  // The same five characters without a gap, hence 5 where the string object gave 7.
  EXPECT_EQ(5, Answer(*fRequest).fResult);
  EXPECT_EQ(0, Run(Record(kPMLGet, id, {}, kPMLCollection)));
  // Octets: kept for binary, refused for a string.
  gSnmp.fKind = kSnmpValueBytes;
  gSnmp.fValue = {0xFF, 0x00, 0x7F};
  EXPECT_EQ(1, Run(Record(kPMLGet, id, {}, kPMLBinary)));
  EXPECT_EQ(3, Answer(*fRequest).fResult);
  EXPECT_EQ(0, Run(Record(kPMLGet, id, {}, kPMLString)));
  // A text that would not fit behind the gap.
  gSnmp.fKind = kSnmpValueText;
  // With the gap, 255 characters would need 257 bytes; the get is refused as a whole and not cut
  // short.
  gSnmp.fValue.assign(255, 'x');
  EXPECT_EQ(0, Run(Record(kPMLGet, id, {}, kPMLString)));
  // A failed get.
  gSnmp.fKind = kSnmpValueNone;
  EXPECT_EQ(0, Run(Record(kPMLGet, id, {}, kPMLSignedInteger)));
}

TEST_F(SnmpChannelTest, SetsAndRefusals) {
  const std::vector<uint8_t> id = {1, 1, 1, 13};
  // The four data bytes are read as a little-endian word, so {7, 0, 0, 0} reaches the primitive as
  // the integer 7.
  EXPECT_EQ(1, Run(Record(kPMLSet, id, {7, 0, 0, 0}, kPMLEnumeration)));
  EXPECT_EQ(kSnmpValueInteger, gSnmp.fSetKind);
  EXPECT_EQ(7, gSnmp.fSetInteger);
  EXPECT_EQ(1, Run(Record(kPMLSet, id, {1, 2, 3}, kPMLCollection)));
  EXPECT_EQ(kSnmpValueBytes, gSnmp.fSetKind);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), gSnmp.fSetData);
  // Two sets have gone out by now. The count is kept so that the refusals below can be shown to
  // stop before the primitive.
  const int sets = gSnmp.fSets;
  // A string set never reaches the network; nor does a short integer.
  EXPECT_EQ(0, Run(Record(kPMLSet, id, {0, 0x15, 'a'}, kPMLString)));
  // The binary type can be read, as the gets above show, but a set of it is refused; of the byte
  // types tried here only the collection passes.
  EXPECT_EQ(0, Run(Record(kPMLSet, id, {1, 2}, kPMLBinary)));
  EXPECT_EQ(0, Run(Record(kPMLSet, id, {1, 2}, kPMLSignedInteger)));
  EXPECT_EQ(sets, gSnmp.fSets);
  // Notifications, a record whose command bytes disagree, a record of
  // another size, an id too long for 63 characters.
  EXPECT_EQ(0, Run(Record(kPMLEnableNotification, id, {}, 0)));
  std::vector<uint8_t> bad = Record(kPMLGet, id, {}, kPMLSignedInteger);
  // Changes one of the record's command bytes and leaves the rest saying kPMLGet.
  bad[337] = kPMLSet;
  EXPECT_EQ(0, Run(bad));
  std::vector<uint8_t> shortRecord = Record(kPMLGet, id, {}, kPMLSignedInteger);
  shortRecord.pop_back();
  EXPECT_EQ(0, Run(shortRecord));
  // Seventeen components of three digits need 17 * 3 + 16 dots = 67 characters, over the limit;
  // sixteen need 16 * 3 + 15 = 63 and just fit.
  EXPECT_EQ(0, Run(Record(kPMLGet, std::vector<uint8_t>(17, 200), {}, kPMLSignedInteger)));
  EXPECT_EQ(0, gSnmp.fGets);
  // This also returns 0, but for another reason: the fake has no value to give. Only the get count
  // shows that the id itself was accepted.
  EXPECT_EQ(0, Run(Record(kPMLGet, std::vector<uint8_t>(16, 200), {}, kPMLSignedInteger)));
  EXPECT_EQ(1, gSnmp.fGets);  // 63 characters go out
}

TEST_F(SnmpChannelTest, TheDeviceIdIsReadRaw) {
  gSnmp.fKind = kSnmpValueText;
  const std::string id = "MFG:Kelvane;MDL:KV Corvid 4400;";
  gSnmp.fValue.assign(id.begin(), id.end());
  char buffer[256];
  uint32_t length = 0;
  EXPECT_EQ(1, fChannel.ReadStatus(buffer, sizeof buffer, &length, ""));
  EXPECT_EQ(kSnmpDeviceIdObject, gSnmp.fSuffix);
  // The record gets above pass 0 here; the device id asks for the raw form.
  EXPECT_EQ(1, gSnmp.fRaw);
  // The string is built from the reported length, so a length that counted a terminator would fail
  // the comparison.
  EXPECT_EQ(id, std::string(buffer, length));
  // The id has 31 characters and cannot fit in 8 bytes. The read must fail and leave an empty
  // string, not a truncated id that could be taken for a real one.
  char small[8];
  EXPECT_EQ(0, fChannel.ReadStatus(small, sizeof small, &length, ""));
  EXPECT_EQ('\0', small[0]);
  EXPECT_EQ(0, fChannel.Reset());
  EXPECT_EQ(0, fChannel.HasQueuedJob());
  EXPECT_EQ(40000u, fChannel.GetTimeout());
}

TEST(LocalChannel, EveryTransactionEndsInNoAnswer) {
  CLocalChannel channel("USB001", "Corvid");
  CLocalPMLCodec codec;
  const std::vector<uint8_t> bytes = Record(kPMLGet, {1, 1, 2, 18}, {}, kPMLSignedInteger);
  int ok = 0;
  CIORequest request(bytes.data(), static_cast<uint32_t>(bytes.size()), kPMLRequestRecordSize,
                     &channel, &codec, nullptr, &ok);
  ASSERT_EQ(1, ok);
  // The return value alone says only that the transaction failed; the reason is in the record, so
  // both are checked.
  EXPECT_EQ(0, channel.Transact(&request));
  EXPECT_EQ(kPMLNoAnswer, Answer(request).fResult);
  // Without a codec nothing is tried.
  CIORequest bare(bytes.data(), static_cast<uint32_t>(bytes.size()), kPMLRequestRecordSize,
                  &channel, nullptr, nullptr, &ok);
  EXPECT_EQ(0, channel.Transact(&bare));
  // The result stays 0 here, so kPMLNoAnswer in the first request depends on the codec having been
  // given.
  EXPECT_EQ(static_cast<int32_t>(0), Answer(bare).fResult);
  EXPECT_EQ(1, channel.Reset());
  EXPECT_EQ(uint32_t{eBidi_Level_Unknown}, channel.GetBidiLevel());
}

TEST(IOChannelFactory, KindsAndTheirChannels) {
  DiscoverInfo info{};
  std::strcpy(info.fFriendlyName, "Corvid");
  // The range runs past the kinds that have a channel here, so that the others are shown to yield
  // neither of the two classes.
  for (uint32_t kind = 0; kind < 10; ++kind) {
    CIOChannelRef c = CreateIOChannel(kind, "P1", "public", "corvid", HOSTNAME, &info);
    const bool local = kind == 3 || kind == 7, snmp = kind == 4 || kind == 5;
    EXPECT_EQ(local, dynamic_cast<CLocalChannel*>(c.get()) != nullptr) << kind;
    EXPECT_EQ(snmp, dynamic_cast<CSNMPChannel*>(c.get()) != nullptr) << kind;
    if (local) {
      EXPECT_STREQ("Corvid", static_cast<CLocalChannel*>(c.get())->PrinterName());
    }
    // Some kinds may give no channel at all; the name is checked only where there is one.
    if (c) {
      EXPECT_STREQ("P1", c->Name());
    }
  }
}

struct CountedChannel : CIOChannel {
  // Static, because the count has to be read after the channel itself is gone.
  static inline int sDeleted = 0;
  CountedChannel() : CIOChannel("C") {}
  ~CountedChannel() override { ++sDeleted; }
  int Transact(CIORequest*) override { return 1; }
  int ReadStatus(char*, uint32_t, uint32_t*, const char*) override { return 0; }
};

TEST(IOChannelReferences, TheLastQueuedCopyFreesAChannelItsOwnerLetGo) {
  CountedChannel::sDeleted = 0;
  CIOChannelRef owner(new CountedChannel);
  int ok = 0;
  auto request = std::make_unique<CIORequest>(nullptr, 0, 16, owner.get(), nullptr, nullptr, &ok);
  // The copy holds its own reference to the channel, so neither the original request nor the owner
  // can free it while the copy exists.
  auto copy = std::make_unique<CIORequest>(*request, &ok);  // as the queue holds it
  ASSERT_EQ(1, ok);
  request.reset();
  owner.reset();  // the owner lets go while the copy still waits
  EXPECT_EQ(0, CountedChannel::sDeleted);
  EXPECT_EQ(1, copy->Channel()->Transact(copy.get()));
  copy.reset();
  EXPECT_EQ(1, CountedChannel::sDeleted);
  // Without a queued copy the owner's release frees it at once.
  CIOChannelRef alone(new CountedChannel);
  alone.reset();
  EXPECT_EQ(2, CountedChannel::sDeleted);
}

// --- Mechanisms -------------------------------------------------------------

struct FakeSession : CPMLStatusSession {
  // Static, because the mechanism creates and owns the session and the test has no pointer to it.
  // The fixed answers 5, 9 and 3 below differ so that each forwarded call can be recognised.
  static inline int sStartAnswer = 1, sStarts = 0, sStops = 0, sStopAnswer = 1;
  int Query(CQuery*, uint16_t) override { return 5; }
  int SetValue(uint16_t, const void*, uint32_t) override { return 1; }
  int StartTraps() override {
    ++sStarts;
    return sStartAnswer;
  }
  int StopTraps() override {
    ++sStops;
    return sStopAnswer;
  }
  int PollForTraps() override { return 9; }
  int ResetIO() override { return 3; }
};
CPMLStatusSession* MakeSession(CContext*, CPMLStatusMechanism*, int* built) {
  *built = 1;
  // Ownership passes to the mechanism, which keeps the session only because `built` was set to a
  // nonzero value.
  return new FakeSession;
}

using MechanismTest = kvbustest::BusTest;

TEST_F(MechanismTest, TheFactoryByKind) {
  const PrinterPortInfo port = kvbustest::PortInfo("Corvid", "USB001");
  CContext own(1, port);
  CContext* context = &own;
  // Pairs the kind asked for with the kind reported. They differ only for 9, an unknown kind,
  // which falls back to the null mechanism and reports 0.
  const struct {
    uint32_t kind, answer;
    bool pml, remote;
  } cases[] = {{0, 0, false, false}, {1, 1, false, false}, {2, 2, false, false},
               {3, 3, true, false},  {4, 4, true, false},  {5, 5, true, false},
               {6, 6, false, true},  {7, 7, true, false},  {9, 0, false, false}};
  for (const auto& c : cases) {
    DiscoverInfo info{};
    info.fStatusMechanism = c.kind;
    std::unique_ptr<CStatusMechanism> m = CreateStatusMechanism(context, &info);
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(c.answer, uint32_t{m->GetKind()}) << c.kind;
    EXPECT_EQ(c.pml, dynamic_cast<CPMLStatusMechanism*>(m.get()) != nullptr);
    EXPECT_EQ(c.remote, dynamic_cast<CRemoteStatusMechanism*>(m.get()) != nullptr);
    EXPECT_EQ(context, m->GetContext());
    // Only the null mechanism has fixed answers; those of the other two depend on a session or a
    // channel, so they are left out here.
    if (!c.pml && !c.remote) {
      EXPECT_EQ(0, m->Query(nullptr, 0));
      EXPECT_EQ(0, m->SetValue(1, "x", 1));
      EXPECT_EQ(0, m->StartTraps());
      EXPECT_EQ(0, m->StopTraps());
      EXPECT_EQ(0, m->PollForTraps());
      EXPECT_EQ(0, m->ResetIO());
    }
  }
  DiscoverInfo info{};
  EXPECT_EQ(nullptr, CreateStatusMechanism(nullptr, &info));
  EXPECT_EQ(nullptr, CreateStatusMechanism(context, nullptr));
}

TEST(PMLStatusMechanism, WithoutASessionItAnswersAsBuilt) {
  CPMLStatusMechanism m(eStatus_LocalPML, nullptr);
  EXPECT_FALSE(m.HasSession());
  EXPECT_EQ(0, m.Query(nullptr, 0));
  EXPECT_EQ(0, m.SetValue(1, "x", 1));
  EXPECT_EQ(0, m.StartTraps());
  // Stopping is the one call that succeeds without a session: with no traps running there is
  // nothing left to stop.
  EXPECT_EQ(1, m.StopTraps());
  EXPECT_EQ(0, m.PollForTraps());
  EXPECT_EQ(0, m.ResetIO());
}

TEST(PMLStatusMechanism, OnlyAPositiveStartCounts) {
  // The factory is process-wide, so it has to be put back at the end, or mechanisms built by later
  // tests would get a FakeSession too.
  SetPMLSessionFactory(&MakeSession);
  FakeSession::sStarts = FakeSession::sStops = 0;
  FakeSession::sStartAnswer = -9;
  FakeSession::sStopAnswer = 1;
  {
    CPMLStatusMechanism m(eStatus_NetworkPML, nullptr);
    ASSERT_TRUE(m.HasSession());
    EXPECT_EQ(1, m.StopTraps());  // never started: the session is not asked
    EXPECT_EQ(0, FakeSession::sStops);
    // The fake would answer 9, so 0 proves that polling is held back until traps are started.
    EXPECT_EQ(0, m.PollForTraps());
    EXPECT_EQ(0, m.StartTraps());  // a negative answer is no start
    EXPECT_EQ(0, m.TrapsStarted());
    FakeSession::sStartAnswer = 1;
    EXPECT_EQ(1, m.StartTraps());  // and the next call tries again
    EXPECT_EQ(2, FakeSession::sStarts);
    EXPECT_EQ(1, m.StartTraps());  // started: not asked again
    EXPECT_EQ(2, FakeSession::sStarts);
    EXPECT_EQ(9, m.PollForTraps());
    FakeSession::sStopAnswer = 0;
    // A refused stop leaves the traps marked as started, so the next StopTraps asks the session
    // again.
    EXPECT_EQ(0, m.StopTraps());
    EXPECT_EQ(1, m.TrapsStarted());
    FakeSession::sStopAnswer = 1;
    EXPECT_EQ(1, m.StopTraps());
    EXPECT_EQ(0, m.TrapsStarted());
    EXPECT_EQ(5, m.Query(nullptr, 0));
    EXPECT_EQ(3, m.ResetIO());
  }
  SetPMLSessionFactory(nullptr);
}

TEST(RemoteStatusMechanism, AnswersWithoutTheRemoteMachine) {
  CRemoteStatusMechanism m(eStatus_Remote, nullptr);
  // The null context is what leaves the mechanism without a channel: its constructor calls the
  // factory only when there is a context to take the host name from.
  EXPECT_EQ(nullptr, m.Channel());
  EXPECT_EQ(1, m.PollForTraps());
  EXPECT_EQ(0, m.SetValue(1, "x", 1));
  EXPECT_EQ(0, m.ResetIO());
  EXPECT_EQ(0, m.Query(nullptr, 0));
  EXPECT_EQ(0, m.StartTraps());  // no channel: nothing registered
  EXPECT_EQ(1, m.StopTraps());
}

TEST(RemoteStatusMechanism, TheTrapPayload) {
  uint8_t payload[kRemoteTrapPayloadSize];
  BuildRemoteTrapPayload(1, "corvid", "OFFICE7", "ncacn_ip_tcp", payload);
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 1, 0, 0, 0}),
            std::vector<uint8_t>(payload, payload + 8));
  EXPECT_STREQ("corvid", reinterpret_cast<const char*>(payload + 8));
  EXPECT_STREQ("OFFICE7", reinterpret_cast<const char*>(payload + 136));
  EXPECT_STREQ("ncacn_ip_tcp", reinterpret_cast<const char*>(payload + 264));
  // Byte 295 is the last of the protocol field, 264 + 32 - 1, and must stay zero to terminate the
  // text.
  EXPECT_EQ(0, payload[295]);
  // The buffer still holds the first payload, so this also checks that the builder clears it. Of
  // the 200 characters 127 are kept, at field offsets 0 to 126.
  BuildRemoteTrapPayload(0, std::string(200, 's').c_str(), "", "", payload);
  EXPECT_EQ(0, payload[0]);
  EXPECT_EQ(0, payload[8 + 127]);  // cut inside its field
  EXPECT_EQ('s', payload[8 + 126]);
}

}  // namespace
