// Remote status between buses: the server's checks of forged calls, and
// calls over loopback RPC from this machine's remote channel to its own
// server, against a silent peer and with the manager's settings.
#include "toolbox/bus/interbus.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/rpc/rpc.h"
#include "platform/win32/rpc/service.h"
#include "platform/win32/thread/clock.h"
#include "support/lebytes.h"
#include "testing/snmp/snmpagent.h"
#include "testing/testmachine.h"
#include "toolbox/bus/bustest.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/bus/traplist.h"

namespace {

// The MDL value is what the shared-printer test passes, in lower case, as the name of the printer
// it connects.
constexpr char kDeviceId[] = "MFG:Kelvane;MDL:KV Corvid 4400;CLS:PRINTER;";

// Answers every status query: byte i of the record is the id's low byte
// plus i; the device status string is the printer's device id.
class AnyQueryMechanism final : public kvbustest::CTestStatusMechanism {
 public:
  using CTestStatusMechanism::CTestStatusMechanism;
  // The index is ignored and the call succeeds for every id, so a refused query must have been
  // turned down before it reached this mechanism.
  int Query(CQuery* query, uint16_t) override {
    if (query->Id() == 136) {
      // The text starts at byte 1 and goes in without its terminator; its length follows as a
      // 16-bit value at offset 258. The record therefore has to hold at least 260 bytes, and byte
      // 0 stays as the caller left it.
      std::memcpy(query->Buffer() + 1, kDeviceId, sizeof kDeviceId - 1);
      StoreU16(query->Buffer() + 258, sizeof kDeviceId - 1);
      return 1;
    }
    // The sum wraps at 256, so bytes at the far end of a record still have a known value: id 125
    // at byte 1,023 gives 1,148, stored as 124.
    for (uint32_t i = 0; i < query->Size(); ++i)
      query->Buffer()[i] = static_cast<uint8_t>(query->Id() + i);
    return 1;
  }
};

std::unique_ptr<CStatusMechanism> AnyQueryConnect(CContext& context, DiscoverInfo& info,
                                                  EnumConnectResult* failure) {
  // TestConnect is called for what it fills into info and failure; its return value is dropped and
  // the mechanism above takes its place.
  kvbustest::TestConnect(context, info, failure);
  return std::make_unique<AnyQueryMechanism>(&context);
}

// The result is exactly width bytes, zero-padded, and has a terminator only when the text is
// shorter than width. Callers pass one less than the field's size, so the field's last byte keeps
// the zero of the payload around it.
std::vector<uint8_t> Text(const char* text, size_t width) {
  std::vector<uint8_t> out(width, 0);
  std::memcpy(out.data(), text, std::min(std::strlen(text), width));
  return out;
}

// Overwrites in place and never grows the payload, so at plus the number of bytes must not pass
// its end.
void Put(std::vector<uint8_t>& payload, size_t at, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), payload.begin() + static_cast<long>(at));
}

std::vector<uint8_t> QueryPayload(uint32_t id, uint32_t size, const char* share) {
  std::vector<uint8_t> p(kRemoteQueryPayloadSize, 0);
  StoreU32(p.data(), id);
  StoreU32(p.data() + 4, size);
  Put(p, 8, Text(share, 127));
  return p;
}

// The word at offset 4 stays 0. The two 128-byte names start at 8 and 136, which puts the event at
// 264 and leaves 560 - 264 = 296 bytes for it.
std::vector<uint8_t> EventPayload(uint32_t sub, const char* share, const char* serving,
                                  uint32_t type) {
  std::vector<uint8_t> p(kRemoteEventPayloadSize, 0);
  StoreU32(p.data(), sub);
  Put(p, 8, Text(share, 127));
  Put(p, 136, Text(serving, 127));
  EventData e{};
  InitEventData(&e);
  e.fType = type;
  e.fPriority = 60;
  e.fKind = 1;
  EncodeEventData(e, p.data() + 264, kEventDataSize);
  return p;
}

// The mask is fixed at 1. The protocol field starts at 264 and takes 32 bytes, which ends the
// payload at 296.
std::vector<uint8_t> TrapPayload(uint32_t enable, const char* share, const char* machine,
                                 const char* protocol) {
  std::vector<uint8_t> p(kRemoteTrapPayloadSize, 0);
  StoreU32(p.data(), enable);
  StoreU32(p.data() + 4, 1);
  Put(p, 8, Text(share, 127));
  Put(p, 136, Text(machine, 127));
  Put(p, 264, Text(protocol, 31));
  return p;
}

// A whole call of the operation; the data length may be set apart from the
// payload's own.
std::vector<uint8_t> Call(uint32_t operation, const std::vector<uint8_t>& payload,
                          int64_t dataLength = -1) {
  // The call starts as zeros, so the 3,984 bytes behind the request are already right. The request
  // begins at offset 8, which moves its own offsets by 8: success is at 16 and the data length at
  // 8 + 6,012 = 6,020 in the whole call.
  std::vector<uint8_t> call(kRemoteCallSize, 0);
  StoreU32(call.data(), kRemoteCallKind);
  StoreU32(call.data() + 4, kRemoteRequestSize);
  const auto inner =
      PackRemoteRequest(operation, payload.data(), static_cast<uint32_t>(payload.size()));
  std::copy(inner.begin(), inner.end(), call.begin() + 8);
  // A negative value keeps the length that PackRemoteRequest wrote; zero or more replaces it
  // without touching the data, as with 135 for a 136-byte query.
  if (dataLength >= 0)
    StoreU32(call.data() + 8 + kRemoteDataLengthOffset, static_cast<uint32_t>(dataLength));
  return call;
}

// What a test needs of an answer: the bytes returned, then the success and data length read from
// inside the buffer, both 0 when no whole buffer came back.
struct Answered {
  uint32_t fLength;
  uint32_t fSuccess;
  uint32_t fDataLength;
};

Answered Dispatch(const char* caller, const std::vector<uint8_t>& call) {
  // The fill makes a field the server did not write read as 0xEEEEEEEE, so a 0 found in the answer
  // was really put there.
  std::vector<uint8_t> answer(kRemoteCallSize + 16, 0xEE);
  const uint32_t n =
      DispatchRemoteCall(caller, kProtocolIpTcp, call.data(), static_cast<uint32_t>(call.size()),
                         answer.data(), static_cast<uint32_t>(answer.size()));
  if (n != kRemoteCallSize) return {n, 0, 0};
  return {n, LoadU32(answer.data() + 16), LoadU32(answer.data() + 8 + kRemoteDataLengthOffset)};
}

class InterBusTest : public kvbustest::BusTest {
 protected:
  // A fatal failure in here keeps the test body from running, so each test may count on a
  // connected printer behind fTicket.
  void SetUp() override {
    BusTest::SetUp();
    ::setenv("KV_RPC_DIR", (fMachine.Dir() + "/rpc").c_str(), 1);
    // OFFICE7 resolves to loopback, so a channel opened to that name ends at the server in this
    // same process.
    KvAddNetworkHost("OFFICE7", "127.0.0.1", 161);
    // The connector has to be in place before the Connect below, since that is where the printer
    // gets the mechanism that answers the remote queries.
    CContext::SetConnector(&AnyQueryConnect);
    const PrinterPortInfo info = kvbustest::PortInfo("Corvid", "USB001", "corvid");
    fTicket = fBus->GetTicket(&info);
    DiscoverInfo found{};
    ASSERT_EQ(uint32_t{CONNECT_OK},
              fBus->Connect(fTicket, &found, "Corvid", "USB001", kvbustest::kRealName));
  }
  void TearDown() override {
    // Some tests cut the RPC time-out to 300 ms. It is set back here rather than in those tests,
    // so it is restored even when an assertion ends one early.
    KvRpcSetIoTimeout(5000);
    BusTest::TearDown();
    ::unsetenv("KV_RPC_DIR");
  }
  uint32_t PendingType() {
    // Zeroed first, so a query that writes nothing reads as type 0, which the caller takes as no
    // event.
    EventData e{};
    fBus->QueryPrinter(fTicket, kQueryPendingEvent, 0, &e, sizeof e);
    return e.fType;
  }

  KvFreshMachine fMachine;
  uint32_t fTicket = 0;
};

TEST_F(InterBusTest, TheServerAnswersOnlyWhatItCanCheck) {
  // The calls that work: a query in its own size, an event of the serving
  // machine and a trap of the requesting one.
  Answered a = Dispatch("OFFICE7", Call(0, QueryPayload(125, 1024, "corvid")));
  EXPECT_EQ((std::vector<uint32_t>{kRemoteCallSize, 1, 1024}),
            (std::vector<uint32_t>{a.fLength, a.fSuccess, a.fDataLength}));

  // The expected length separates two kinds of refusal. A wrong total size or kind gets 0 bytes; a
  // fault inside a well-framed call gets the whole buffer back with success 0 and no data. The
  // query rows are built on id 110 with its size of 240, so the altered part is what gets them
  // refused.
  const struct {
    const char* fName;
    std::vector<uint8_t> fCall;
    uint32_t fLength;  // of the answer: 0 or the whole buffer
  } forged[] = {
      {"short call", std::vector<uint8_t>(kRemoteCallSize - 1, 0), 0},
      {"kind 3",
       [] {
         auto c = Call(0, QueryPayload(110, 240, "corvid"));
         StoreU32(c.data(), 3);
         return c;
       }(),
       0},
      {"inner size",
       [] {
         auto c = Call(0, QueryPayload(110, 240, "corvid"));
         // The size announced in the outer header is one short, while the request behind it is
         // still the full 6,016 bytes.
         StoreU32(c.data() + 4, kRemoteRequestSize - 1);
         return c;
       }(),
       kRemoteCallSize},
      {"query data length", Call(0, QueryPayload(110, 240, "corvid"), 135), kRemoteCallSize},
      {"data length past the data", Call(0, QueryPayload(110, 240, "corvid"), 7000),
       kRemoteCallSize},
      {"user name query", Call(0, QueryPayload(202, 250, "corvid")), kRemoteCallSize},
      {"pending event query", Call(0, QueryPayload(204, 296, "corvid")), kRemoteCallSize},
      {"size not the table's", Call(0, QueryPayload(110, 6000, "corvid")), kRemoteCallSize},
      {"unknown share", Call(0, QueryPayload(110, 240, "desk")), kRemoteCallSize},
      {"event of 559 bytes", Call(1, EventPayload(1, "corvid", "OFFICE7", EVENT_DOOR_OPEN), 559),
       kRemoteCallSize},
      {"event of another machine", Call(1, EventPayload(1, "corvid", "OFFICE9", EVENT_DOOR_OPEN)),
       kRemoteCallSize},
      {"trap for another machine", Call(7, TrapPayload(1, "corvid", "OFFICE9", "ncacn_ip_tcp")),
       kRemoteCallSize},
      {"trap over a sequence not allowed",
       Call(7, TrapPayload(1, "corvid", "OFFICE7", "ncacn_nb_tcp")), kRemoteCallSize},
      {"unknown operation claiming success",
       [] {
         auto c = Call(5, QueryPayload(110, 240, "corvid"));
         // Offset 16 is the request's own success field. Setting it to 1 shows that the server
         // writes its result there and does not hand back the caller's value.
         StoreU32(c.data() + 16, 1);
         return c;
       }(),
       kRemoteCallSize},
  };
  for (const auto& f : forged) {
    // The caller is OFFICE7 in every row, which is what makes OFFICE9 in a payload another
    // machine.
    const Answered got = Dispatch("OFFICE7", f.fCall);
    EXPECT_EQ(f.fLength, got.fLength) << f.fName;
    EXPECT_EQ(0u, got.fSuccess) << f.fName;
    EXPECT_EQ(0u, got.fDataLength) << f.fName;
  }
  // Nothing changed at the server: no event, no registration.
  EXPECT_EQ(0u, PendingType());
  // Checked once after all rows: a single trap registration accepted on the way would have raised
  // this count.
  EXPECT_EQ(0, kvbustest::Log().fStarts);
  // A share name that fills its field without a terminator is no share.
  auto unterminated = QueryPayload(110, 240, "");
  // Fills bytes 8 to 135, the whole 128-byte share field, so no zero is left in the payload after
  // the size.
  std::fill(unterminated.begin() + 8, unterminated.end(), 'c');
  EXPECT_EQ(0u, Dispatch("OFFICE7", Call(0, unterminated)).fSuccess);
}

TEST_F(InterBusTest, RemoteCallsReachThisMachinesOwnServer) {
  ASSERT_EQ(1, fBus->StartInterBusMan());
  EXPECT_EQ(kProtocolIpTcp, CInterBusManager::Current()->ProtocolMask());
  std::unique_ptr<CRemoteChannel, CIOChannelRelease> channel(
      CreateRemoteChannel(eStatus_Remote, "OFFICE7", "ncacn_ip_tcp"));
  ASSERT_NE(nullptr, channel);
  EXPECT_EQ(nullptr, CreateRemoteChannel(eStatus_NetworkPML, "OFFICE7", "ncacn_ip_tcp"));

  // A record of 1,024 bytes comes back in one call.
  CQuery big(*FindQueryRow(125));
  ASSERT_EQ(1024u, big.Size());
  ASSERT_EQ(1, channel->RemoteQuery(&big, 0, "corvid"));
  EXPECT_EQ(125, big.Buffer()[0]);
  // The last byte, (125 + 1,023) mod 256 = 124, shows that the record arrived whole and not just
  // its start.
  EXPECT_EQ(static_cast<uint8_t>(125 + 1023), big.Buffer()[1023]);
  CQuery unknown(*FindQueryRow(110));
  EXPECT_EQ(0, channel->RemoteQuery(&unknown, 0, "desk"));

  // A trap registration counts only for the machine the call came from.
  const auto submit = [&](const std::vector<uint8_t>& payload) {
    const auto packed = PackRemoteRequest(kRemoteOperationTrap, payload.data(),
                                          static_cast<uint32_t>(payload.size()));
    int ok = 0;
    CIORequest request(packed.data(), kRemoteRequestSize, kRemoteRequestBuffer, channel.get(),
                       nullptr, nullptr, &ok);
    return channel->Submit(&request);
  };
  // The payload names OFFICE9 but the call arrives from OFFICE7, so the server refuses it and no
  // trap is started.
  EXPECT_EQ(0, submit(TrapPayload(1, "corvid", "OFFICE9", "ncacn_ip_tcp")));
  EXPECT_EQ(0, kvbustest::Log().fStarts);
  EXPECT_EQ(1, submit(TrapPayload(1, "corvid", "OFFICE7", "ncacn_ip_tcp")));
  EXPECT_EQ(1, kvbustest::Log().fStarts);
  EXPECT_EQ(1, submit(TrapPayload(0, "corvid", "OFFICE7", "ncacn_ip_tcp")));
  EXPECT_EQ(1, kvbustest::Log().fStops);
  EXPECT_EQ(1, fBus->StopInterBusMan());
  EXPECT_EQ(nullptr, CInterBusManager::Current());
  // The channel outlives the manager; once that is stopped, a query through it fails with 0.
  EXPECT_EQ(0, channel->RemoteQuery(&big, 0, "corvid"));
}

// A printer shared by a machine is found through that machine's bus: its
// model from the served printer's status string, then its queries remote.
TEST_F(InterBusTest, ASharedPrinterIsReachedThroughItsServersBus) {
  ASSERT_EQ(1, fBus->StartInterBusMan());
  // With the test connector gone, the new connection has to find its own way to the printer. The
  // one made in SetUp keeps its mechanism and answers at the serving end.
  CContext::SetConnector(nullptr);
  const PrinterPortInfo info =
      kvbustest::PortInfo("\\\\OFFICE7\\corvid", "\\\\OFFICE7\\corvid", "", "corvid", "OFFICE7");
  const uint32_t ticket = fBus->GetTicket(&info);
  DiscoverInfo found{};
  ASSERT_EQ(uint32_t{CONNECT_OK}, fBus->Connect(ticket, &found, "\\\\OFFICE7\\corvid",
                                                "\\\\OFFICE7\\corvid", "kv corvid 4400"))
      << found.fDetectedModel;
  EXPECT_EQ(uint32_t{ePort_LShared}, found.fPortType);
  EXPECT_EQ(uint32_t{eStatus_Remote}, found.fStatusMechanism);
  EXPECT_STREQ("ncacn_ip_tcp", found.fDetectedProtocol);
  EXPECT_EQ(uint32_t{eBidi_Level_Full}, found.fIOBidiLevel);
  uint8_t record[240] = {};
  ASSERT_EQ(1, fBus->QueryPrinter(ticket, 110, 0, record, sizeof record));
  EXPECT_EQ(110, record[0]);
  // 110 + 239 = 349, stored as 93.
  EXPECT_EQ(static_cast<uint8_t>(110 + 239), record[239]);
}

TEST_F(InterBusTest, ChannelsRefuseWithoutACall) {
  ASSERT_EQ(1, fBus->StartInterBusMan());
  CQuery query(*FindQueryRow(110));
  const char* fifteen = "OFFICE-SERVER15";
  KvAddNetworkHost(fifteen, "127.0.0.1", 161);
  // The server writes its endpoint file when it starts, so the copy must come after the start.
  // With it, the longer name leads to the same server.
  std::filesystem::copy_file(fMachine.Dir() + "/rpc/office7.ep",
                             fMachine.Dir() + "/rpc/office-server15.ep");
  // The fifteen-character name fails over both NetBIOS sequences and works over TCP. The working
  // row shows that the host entry and the endpoint copy are good, so they are not the cause of the
  // zeros above it.
  const struct {
    const char* fMachine;
    const char* fProtocol;
    int fAnswer;
  } cases[] = {{fifteen, "ncacn_nb_nb", 0},
               {fifteen, "ncacn_nb_tcp", 0},
               {fifteen, "ncacn_ip_tcp", 1},
               {"kv_network_printers", "ncacn_ip_tcp", 0},
               {"OFFICE7", "ncacn_spx", 0}};
  for (const auto& c : cases) {
    std::unique_ptr<CRemoteChannel, CIOChannelRelease> channel(
        CreateRemoteChannel(eStatus_Remote, c.fMachine, c.fProtocol));
    EXPECT_EQ(c.fAnswer, channel->RemoteQuery(&query, 0, "corvid"))
        << c.fMachine << " " << c.fProtocol;
  }
}

TEST_F(InterBusTest, ASilentPeerEndsTheCallAtItsTimeOutAndASecondCallFailsAtOnce) {
  // A peer that takes the connection and never answers.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  socklen_t size = sizeof a;
  // The port is still 0 here, so the system picks a free one; getsockname below reads it back for
  // the endpoint file.
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a));
  ASSERT_EQ(0, listen(listener, 4));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size));
  KvAddNetworkHost("SILENT", "127.0.0.1", 161);
  // No server is started in this test, so the directory for endpoint files has to be made by hand.
  std::filesystem::create_directories(fMachine.Dir() + "/rpc");
  std::ofstream(fMachine.Dir() + "/rpc/silent.ep") << ntohs(a.sin_port) << "\n";
  KvRpcSetIoTimeout(300);

  // Two channels to two different machines, so nothing kept per channel can be what links the two
  // calls.
  CRpcRemoteChannel slow("SILENT", "ncacn_ip_tcp");
  CRpcRemoteChannel other("OFFICE7", "ncacn_ip_tcp");
  const auto packed = PackRemoteRequest(0, QueryPayload(110, 240, "corvid").data(), 136);
  // The value -1 means that the call has not returned yet; its results are 0 and 1.
  std::atomic<int> first{-1};
  std::thread caller([&] {
    int ok = 0;
    CIORequest request(packed.data(), kRemoteRequestSize, kRemoteRequestBuffer, &slow, nullptr,
                       nullptr, &ok);
    first = slow.Transact(&request);
  });
  // Once the first call has connected, a second one fails at once.
  const int accepted = accept(listener, nullptr, nullptr);
  int ok = 0;
  CIORequest second(packed.data(), kRemoteRequestSize, kRemoteRequestBuffer, &other, nullptr,
                    nullptr, &ok);
  EXPECT_EQ(0, other.Transact(&second));
  // Still -1, so the second call came back without waiting out the first one's 300 ms.
  EXPECT_EQ(-1, first.load());
  caller.join();
  EXPECT_EQ(0, first.load());
  // Closed after the join, so the first call ends by its time-out and not because the peer hung
  // up.
  close(accepted);
  close(listener);
}

// A stop while a peer's call is in flight waits for the server to end it:
// the call ends at its time-out and the manager goes after it.
TEST_F(InterBusTest, StopWaitsForACallInFlight) {
  // Set before the start so that the half-sent call below holds up the stop for about 300 ms
  // instead of seconds.
  KvRpcSetIoTimeout(300);
  ASSERT_EQ(1, fBus->StartInterBusMan());
  std::ifstream endpoint(fMachine.Dir() + "/rpc/office7.ep");
  int port = 0;
  ASSERT_TRUE(endpoint >> port);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  ASSERT_EQ(0, connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to));
  // The length comes first in little-endian order, 0x2718 = 10,008, followed by the kind. The
  // server is left waiting for the other 10,004 bytes.
  const uint8_t partial[] = {0x18, 0x27, 0, 0, 2, 0, 0, 0};  // 10,008 announced, 4 sent
  ASSERT_EQ(static_cast<ssize_t>(sizeof partial), send(fd, partial, sizeof partial, 0));
  EXPECT_EQ(1, fBus->StopInterBusMan());
  EXPECT_EQ(nullptr, CInterBusManager::Current());
  uint8_t byte = 0;
  // Either an orderly close (0) or a reset (-1) passes. The socket blocks, so a connection left
  // open by the server would hang the test here.
  EXPECT_GE(0, recv(fd, &byte, 1, 0));
  close(fd);
}

TEST_F(InterBusTest, TheManagersSettings) {
  // Both sequences off: nothing is registered and the start answers 0.
  fBus->INIWriteInt("itb_ip_tcp", 0);
  fBus->INIWriteInt("itb_nb_nb", 0);
  fBus->INIWriteInt("itb_preferred", 7);
  fBus->INIWriteInt("itb_timeout", 12);
  EXPECT_EQ(0, fBus->StartInterBusMan());
  // The start wrote 0 over the 7 and the 12. Reading with a default of 9 tells a stored 0 from a
  // key that is not there.
  EXPECT_EQ(0, fBus->INIReadInt("itb_preferred", 9));
  EXPECT_EQ(0, fBus->INIReadInt("itb_timeout", 9));
  // NetBIOS alone is not offered by this runtime.
  fBus->INIWriteInt("itb_nb_nb", 1);
  EXPECT_EQ(0, fBus->StartInterBusMan());
}

// The listening server waits as the layer's threads wait: a manual clock
// settles while it runs.
TEST_F(InterBusTest, AListeningServerLetsTheManualClockSettle) {
  // Switched before the start, so the manager's threads run under the manual clock from their
  // first wait.
  KvClock::SetManual(true);
  ASSERT_EQ(1, fBus->StartInterBusMan());
  EXPECT_TRUE(KvClock::Advance(5000));
  EXPECT_EQ(1, fBus->StopInterBusMan());
  KvClock::SetManual(false);
}

TEST_F(InterBusTest, AStoppedRpcServiceCostsSixtyTries) {
  KvMachineSetServiceRunning("RpcSs", false);
  KvClock::SetManual(true);
  // The manager is used directly and not through the bus, because its count of tries is read after
  // the failed start. The test therefore has to delete it itself.
  CInterBusManager* manager = CInterBusManager::Instance();
  std::atomic<int> started{-1};
  // Start waits on the clock between tries, so it needs its own thread while this one moves the
  // time on, a second at a time, until a result replaces the -1.
  std::thread starter([&] { started = manager->Start(); });
  while (started.load() < 0) KvClock::Advance(1000);
  starter.join();
  EXPECT_EQ(0, started.load());
  EXPECT_EQ(60, manager->ServiceTries());
  CInterBusManager::DeleteInstance();
  KvClock::SetManual(false);
}

}  // namespace

namespace {

// Two processes, two simulated machines: this one (ALPHA, 127.0.0.1) and
// the peer program's (BETA, 127.0.0.2), which serves its printer as
// "corvid". ALPHA connects the share, reads its status remotely and
// receives its events as traps.
class TwoMachineTest : public kvbustest::BusTest {
 protected:
  void SetUp() override {
    BusTest::SetUp();
    // The name is set before the bus is created anew, so the new bus comes up as ALPHA. Deleting
    // the old bus leaves fBus pointing at nothing, hence the second Instance call.
    KvMachineSetComputerName(u"ALPHA");
    Bus::DeleteInstance();
    fBus = Bus::Instance();
    // Both processes are given this one directory, so each finds the other's endpoint file in it.
    fShared = fMachine.Dir() + "/rpc";
    ::setenv("KV_RPC_DIR", fShared.c_str(), 1);
    KvAddNetworkHost("ALPHA", "127.0.0.1", 161);
    KvAddNetworkHost("BETA", "127.0.0.2", 161);
    CContext::SetConnector(nullptr);
    ASSERT_EQ(1, fBus->StartBusMan());
    ASSERT_EQ(1, fBus->StartInterBusMan());
  }
  void TearDown() override {
    // Closing the pipe ends the peer's input and then waits for the process to exit, so the peer
    // has to quit at end of input. This matters when a test stops before it sends quit.
    if (fPeer) pclose(fPeer);
    BusTest::TearDown();
    ::unsetenv("KV_RPC_DIR");
  }
  // Starts the peer and waits (at most 15 s) until it serves.
  bool StartPeer() {
    const std::string ready = fMachine.Dir() + "/peer.ready";
    const std::string beta = fMachine.Dir() + "/beta";
    std::filesystem::create_directories(beta);
    // The peer gets a machine directory of its own but shares the RPC directory. The quotes keep
    // paths with spaces in one piece; a path must not contain a single quote itself.
    const std::string command = "KV_MACHINE_DIR='" + beta + "' KV_RPC_DIR='" + fShared + "' '" +
                                KV_BUSPEER + "' '" + ready + "'";
    fPeer = popen(command.c_str(), "w");
    // 750 waits of 20 ms make up the 15 s. When popen fails, fPeer is null and the loop is
    // skipped, which gives false.
    for (int i = 0; fPeer && i < 750; ++i) {
      if (std::filesystem::exists(ready)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  void Tell(const char* command) {
    std::fputs(command, fPeer);
    // A pipe stream is buffered, so without the flush the command would stay in this process while
    // the test waits for its effect.
    std::fflush(fPeer);
  }

  KvFreshMachine fMachine;
  std::string fShared;
  FILE* fPeer = nullptr;
};

TEST_F(TwoMachineTest, ASharedPrintersStatusAndEventsComeFromItsServersBus) {
  ASSERT_TRUE(StartPeer());
  const char* path = "\\\\BETA\\corvid";
  const PrinterPortInfo info = kvbustest::PortInfo(path, path, "", "corvid", "BETA");
  const uint32_t ticket = fBus->GetTicket(&info);
  DiscoverInfo found{};
  ASSERT_EQ(uint32_t{CONNECT_OK}, fBus->Connect(ticket, &found, path, path, "kv corvid 4400"));
  EXPECT_EQ(uint32_t{eStatus_Remote}, found.fStatusMechanism);
  EXPECT_STREQ("ncacn_ip_tcp", found.fDetectedProtocol);
  uint8_t record[240] = {};
  ASSERT_EQ(1, fBus->QueryPrinter(ticket, 110, 0, record, sizeof record));
  EXPECT_EQ(110, record[0]);
  EXPECT_EQ(static_cast<uint8_t>(110 + 239), record[239]);

  // Traps: the registration travels to BETA, BETA's poll adds the media-out
  // condition there, and the change comes back as ALPHA's pending event.
  ASSERT_EQ(1,
            fBus->EnableTrap(ticket, nullptr, 0, "kv-remote-test", 1, nullptr, nullptr, nullptr));
  Tell("poll\n");
  uint32_t type = 0;
  // Waits at most 500 x 20 ms = 10 s. Other event types seen on the way do not end the loop, and
  // the event is zeroed on each pass so that no older type is read again.
  for (int i = 0; i < 500 && type != EVENT_MEDIA_OUT; ++i) {
    EventData event{};
    fBus->QueryPrinter(ticket, kQueryPendingEvent, 0, &event, sizeof event);
    type = event.fType;
    if (type != EVENT_MEDIA_OUT) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(uint32_t{EVENT_MEDIA_OUT}, type);
  // Uses the same arguments as the registration and comes before quit, because BETA must still be
  // running to take the trap back.
  EXPECT_EQ(1,
            fBus->DisableTrap(ticket, nullptr, 0, "kv-remote-test", 1, nullptr, nullptr, nullptr));
  Tell("quit\n");
  // A result of 0 means that the peer exited normally with status 0. Clearing the pointer
  // afterwards keeps TearDown from closing the same stream twice.
  EXPECT_EQ(0, pclose(fPeer));
  fPeer = nullptr;
}

}  // namespace
