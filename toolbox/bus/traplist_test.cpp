// Trap registrations: the forwarded change's bytes, remote registrations,
// and calls in flight while the last ticket is cleared.
#include "toolbox/bus/traplist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/lebytes.h"
#include "toolbox/bus/bustest.h"
#include "toolbox/bus/interbus.h"
#include "toolbox/bus/iochannel.h"

namespace {

using kvbustest::BusTest;

// Builds an event that is a standing condition: the tests that add it expect the change to go out
// under bit 1. Later checks compare whole records byte for byte, so the fields not given here must
// come out the same on each call.
EventData Condition(uint32_t type, uint32_t priority) {
  EventData e{};
  InitEventData(&e);
  e.fType = type;
  e.fPriority = priority;
  e.fKind = 1;
  e.fFlags = 1;
  return e;
}

TEST(TrapForward, BytesOfAForwardedChange) {
  EventData e = Condition(0x0102, 0x33);  // asymmetric: the type's bytes show their order
  e.fMessage = 0xA0B0C0D0;
  const auto bytes = BuildTrapForward(kEventAdd, 0x400, "corvid", "OFFICE7", &e);
  ASSERT_EQ(560u, bytes.size());
  // Operation 1 and bit 0x400 as little-endian words, so the bit lies as 00 04 00 00. The share
  // name starts right behind them, at offset 8.
  const uint8_t head[] = {1, 0, 0, 0, 0x00, 0x04, 0, 0, 'c', 'o', 'r', 'v', 'i', 'd', 0};
  EXPECT_EQ(0, std::memcmp(head, bytes.data(), sizeof head));
  // Offset 14 is the first byte after "corvid" and 136 the end of the 128-byte share field. The
  // unused tail has to be zeros, not leftover memory.
  for (size_t i = 8 + 6; i < 136; ++i) ASSERT_EQ(0, bytes[i]) << i;
  // The computer's name starts at 8 + 128 = 136. Comparing 8 bytes takes in its terminating zero.
  EXPECT_EQ(0, std::memcmp("OFFICE7\0", bytes.data() + 136, 8));
  // The record starts at 136 + 128 = 264: a lead byte, then type, priority, kind, message and
  // flags as little-endian words. Type 0x0102 therefore reads 02 01.
  const uint8_t record[] = {'a', 0, 0, 0, 0x02, 0x01, 0,    0,    0x33, 0, 0, 0,
                            1,   0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0, 1,    0, 0, 0};
  EXPECT_EQ(0, std::memcmp(record, bytes.data() + 264, sizeof record));
  // The record's 296 bytes end at 560, so its offset 294 is the last byte but one of the whole
  // forward and 559 the last.
  EXPECT_EQ('b', bytes[264 + 294]);
  EXPECT_EQ(0, bytes[559]);
  // A clear carries no record.
  const auto clear = BuildTrapForward(kEventClear, 1, "corvid", "OFFICE7", &e);
  // The event is passed in here too, and the operation alone decides that its bytes stay out.
  for (size_t i = 264; i < 560; ++i) ASSERT_EQ(0, clear[i]) << i;
  EXPECT_EQ(3, clear[0]);
}

// A channel to another machine's bus that keeps what it was asked to send.
class PeerChannel : public CIOChannel {
 public:
  PeerChannel() : CIOChannel("SERVER") {}
  // Keeps the forward the request carries and answers with the peer's
  // success.
  int Submit(CIORequest* request) override {
    // The request is read with the same unpacking as an answer. Its payload is copied into sSent,
    // so the test can look at it after the call has returned.
    const RemoteAnswer packed = ReadRemoteAnswer(request->Data(), request->Length());
    EXPECT_TRUE(packed.fValid);
    EXPECT_EQ(uint32_t{kRemoteOperationEvents}, LoadU32(request->Data()));
    sSent.emplace_back(packed.fData, packed.fData + packed.fLength);
    sCapacities.push_back(request->Capacity());
    // The answer goes back in two places, the word at offset 8 of the request's own buffer and the
    // return value, so setting sAnswer to 0 makes both report failure.
    StoreU32(request->Data() + 8, static_cast<uint32_t>(sAnswer));
    return sAnswer;
  }
  int Transact(CIORequest*) override { return 0; }
  int ReadStatus(char*, uint32_t, uint32_t*, const char*) override { return 0; }

  // Notes the machine and protocol of each channel asked for, which shows when a registration
  // makes its channel.
  static CIOChannel* Make(const char* machine, const char* protocol) {
    sMade.push_back(std::string(machine) + "/" + protocol);
    return new PeerChannel();
  }
  // Static, because the channel is made inside the bus and the test never holds a pointer to it.
  // The values outlive each test, hence the clearing in SetUp.
  static inline std::vector<std::vector<uint8_t>> sSent;
  static inline std::vector<uint32_t> sCapacities;
  static inline std::vector<std::string> sMade;
  static inline int sAnswer = 1;
};

class RemoteTrapTest : public BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    PeerChannel::sSent.clear();
    PeerChannel::sCapacities.clear();
    PeerChannel::sMade.clear();
    PeerChannel::sAnswer = 1;
    // Has to be in place before EnableTrap, since the channel is made while the registration is
    // being built.
    SetRemoteChannelFactory(&PeerChannel::Make);
  }
  void TearDown() override {
    // Null brings back the default RPC channel, so that later tests do not get this peer.
    SetRemoteChannelFactory(nullptr);
    BusTest::TearDown();
  }
};

TEST_F(RemoteTrapTest, ARemoteRegistrationForwardsEveryChange) {
  const uint32_t t = Connected();
  ASSERT_EQ(1, fBus->EnableTrap(t, nullptr, 0, nullptr, 1, "SERVER", "ncacn_ip_tcp", "corvid"));
  EXPECT_EQ(std::vector<std::string>{"SERVER/ncacn_ip_tcp"}, PeerChannel::sMade);
  const EventData e = Condition(EVENT_MEDIA_JAM, 60);
  EXPECT_EQ(1, fBus->AddEvent(t, 0, &e, kEventDataSize));
  ASSERT_EQ(1u, PeerChannel::sSent.size());
  EXPECT_EQ(kTrapForwardSize, PeerChannel::sSent[0].size());
  // The request offers 10240 bytes of room although the forward itself takes only 560.
  EXPECT_EQ(10240u, PeerChannel::sCapacities[0]);
  const auto expected = BuildTrapForward(kEventAdd, 1, "corvid", "OFFICE7", &e);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), PeerChannel::sSent[0].begin()));
  // Preset to 9, so that the 0 read below is known to have been written by GetLastTrap.
  uint32_t w1 = 9, w2 = 9;
  fBus->GetLastTrap(t, &w1, &w2);
  EXPECT_EQ(0u, w1);  // only local notifications leave a last trap
  // A peer that does not answer fails the add's notification, not the add.
  PeerChannel::sAnswer = 0;
  EXPECT_EQ(1, fBus->DeleteEvent(t, EVENT_MEDIA_JAM));
  EXPECT_EQ(2u, PeerChannel::sSent.size());
  // Byte 0 is the low byte of the operation: 2 for this delete, against 1 for the add and 3 for a
  // clear.
  EXPECT_EQ(2, PeerChannel::sSent[1][0]);
  // Removed only with its machine, protocol and share as registered.
  EXPECT_EQ(1, fBus->DisableTrap(t, nullptr, 0, nullptr, 1, "SERVER", "ncacn_nb_nb", "corvid"));
  // DisableTrap answered 1 although the protocol did not match, so its result cannot tell whether
  // anything was removed. The channel's stop count can: it is still 0 here and becomes 1 after the
  // matching call.
  EXPECT_EQ(0, kvbustest::Log().fStops);
  EXPECT_EQ(1, fBus->DisableTrap(t, nullptr, 0, nullptr, 1, "SERVER", "ncacn_ip_tcp", "corvid"));
  EXPECT_EQ(1, kvbustest::Log().fStops);
}

TEST(TrapRegistration, RefusedWithoutTicketOrAcceptedBit) {
  struct Case {
    uint32_t ticket;
    uint32_t mask;
    bool valid;
  };
  // Ticket 0 is refused even with an accepted bit. Of the masks tried, 0x1, 0x40, 0x100, 0x400 and
  // 0x1000 are accepted, while 0, 0x4 and 0x2000 are not.
  const Case cases[] = {{0, 1, false},      {5, 0, false},     {5, 0x4, false},
                        {5, 0x2000, false}, {5, 1, true},      {5, 0x40, true},
                        {5, 0x100, true},   {5, 0x1000, true}, {5, 0x400, true}};
  for (const Case& c : cases) {
    CTrapRegistration r(c.ticket, nullptr, 1030, nullptr, c.mask, nullptr, nullptr, nullptr);
    EXPECT_EQ(c.valid, r.IsValid()) << c.ticket << " " << c.mask;
    EXPECT_FALSE(r.IsRemote());
  }
  // A requesting machine without a channel to it is no remote registration.
  SetRemoteChannelFactory([](const char*, const char*) -> CIOChannel* { return nullptr; });
  CTrapRegistration r(5, nullptr, 1030, nullptr, 1, "SERVER", "ncacn_ip_tcp", "corvid");
  // The constructor has already asked the factory, so the default can return before the checks.
  SetRemoteChannelFactory(nullptr);
  EXPECT_TRUE(r.IsValid());
  EXPECT_FALSE(r.IsRemote());
}

TEST(TrapList, AWindowlessRegistrationFailsItsNotification) {
  CTrapList traps(nullptr);
  // Having neither window nor event name does not make a registration invalid; the lack shows only
  // when it is to be told.
  ASSERT_EQ(1, traps.Add(5, nullptr, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  const EventData e = Condition(EVENT_MEDIA_OUT, 50);
  EXPECT_EQ(0, traps.NotifyConditions(kEventAdd, &e));
  EXPECT_EQ(1, traps.NotifyNotifications(kEventAdd, &e));  // nobody asked for 0x400
  // Registered with a null event name and removed with an empty one: the two count as the same.
  EXPECT_EQ(1, traps.Remove(5, nullptr, 1030, "", 1, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, traps.Count());
}

// The toolbox's threads query and poll while the last ticket goes: the
// context stays until the calls in flight have returned.
TEST_F(BusTest, CallsInFlightKeepTheirContextThroughTheLastClearTicket) {
  for (int round = 0; round < 20; ++round) {
    const uint32_t t = Connected();
    const HWND w = Window(u"status");
    ASSERT_EQ(1, fBus->EnableTrap(t, w, 1030, nullptr, 1, nullptr, nullptr, nullptr));
    // Holds the three threads back until all have been created, so that their calls overlap with
    // ClearTicket.
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
      callers.emplace_back([&, i] {
        while (!go) std::this_thread::yield();
        uint8_t record[kEventDataSize];
        for (int n = 0; n < 50; ++n) {
          // The results in this loop are ignored, because the ticket may go between any two calls.
          // Each thread adds its own event type, EVENT_MEDIA_OUT plus 0, 1 or 2, but all of them
          // delete the first.
          fBus->QueryPrinter(t, kQueryPendingEvent, 0, record, sizeof record);
          const EventData e = Condition(EVENT_MEDIA_OUT + static_cast<uint32_t>(i), 50);
          fBus->AddEvent(t, 0, &e, kEventDataSize);
          fBus->PollForTraps(t);
          fBus->DeleteEvent(t, EVENT_MEDIA_OUT);
        }
      });
    go = true;
    std::this_thread::yield();
    EXPECT_EQ(1, fBus->ClearTicket(t));
    for (auto& c : callers) c.join();
    // With the callers joined, the ticket is surely gone, and clearing it again answers 0.
    EXPECT_EQ(0, fBus->ClearTicket(t));
    Posted(w);
  }
  // One deletion for each of the 20 rounds: a context kept alive for good would lower the count,
  // and one deleted twice would raise it.
  EXPECT_EQ(20, kvbustest::Log().fDeleted);
}

}  // namespace
