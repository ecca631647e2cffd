// What another machine's bus answers: whatever bytes come back to a remote
// query, a status read, a trap registration or an event forward, each
// answers 0 or 1, a query's record is filled only from an answer of its
// exact size, and nothing is read past the answer or written past the
// caller's record.
//
// Input: byte 0's low bit says whether the call went through; the rest is
// the answer the peer sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "toolbox/bus/bus.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/interbus.h"
#include "toolbox/bus/mechanisms.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/bus/traplist.h"

namespace {

std::vector<uint8_t> sReply;
int sWent = 0;

// A channel whose calls come back with the input as the peer's answer.
class ReplyChannel final : public CRpcRemoteChannel {
 public:
  ReplyChannel() : CRpcRemoteChannel("PEER", "ncacn_ip_tcp") {}
  int Submit(CIORequest* request) override {
    if (!sReply.empty() && sReply.size() <= request->Capacity())
      request->SetData(sReply.data(), static_cast<uint32_t>(sReply.size()));
    return sWent;
  }
};

CRemoteChannel* MakeReply(const char*, const char*) { return new ReplyChannel; }
CIOChannel* MakeForward(const char*, const char*) { return new ReplyChannel; }

void AnswersOneOrZero(int answer) {
  if (answer != 0 && answer != 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 11000) return 0;
  sWent = data[0] & 1;
  sReply.assign(data + 1, data + size);
  Bus::Instance();

  ReplyChannel channel;
  for (uint16_t id : {110, 125, 136, 154}) {
    CQuery query(*FindQueryRow(id));
    AnswersOneOrZero(channel.RemoteQuery(&query, 0, "corvid"));
  }
  // The status text into a buffer of exactly its capacity.
  std::unique_ptr<char[]> text(new char[40]);
  uint32_t length = 0;
  AnswersOneOrZero(channel.ReadStatus(text.get(), 40, &length, "corvid"));
  if (length >= 40) std::abort();

  SetRemoteMechanismChannelFactory(&MakeReply);
  PrinterPortInfo port{};
  port.fOpenGuard = kPortInfoOpenGuard;
  port.fCloseGuard = kPortInfoCloseGuard;
  std::strcpy(port.fPortName, "\\\\PEER\\corvid");
  CContext context(1, port);
  {
    CRemoteStatusMechanism remote(eStatus_Remote, &context);
    AnswersOneOrZero(remote.RegisterRemoteTrap(1));
  }
  SetRemoteMechanismChannelFactory(nullptr);

  SetRemoteChannelFactory(&MakeForward);
  {
    CTrapRegistration registration(5, nullptr, 0, nullptr, 1, "PEER", "ncacn_ip_tcp", "corvid");
    CTrapList list(nullptr);
    EventData record{};
    InitEventData(&record);
    record.fType = 9;
    AnswersOneOrZero(list.ForwardToRemote(registration, 1, 1, &record));
  }
  SetRemoteChannelFactory(nullptr);
  return 0;
}
