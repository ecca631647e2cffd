// Status mechanisms and their factory.
#include "toolbox/bus/mechanisms.h"

#include <atomic>
#include <cstring>
#include <new>

#include "support/lebytes.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/interbus.h"
#include "toolbox/bus/iochannels.h"
#include "toolbox/bus/pmlsession.h"

namespace {

// Atomic, so that the factory can be replaced while another thread builds a mechanism. A change
// affects only mechanisms built afterwards.
std::atomic<PMLSessionFactory> sSessionFactory{&CreatePMLSession};
// Fixes the kind argument, so that CreateRemoteChannel fits the two-argument factory type.
CRemoteChannel* RpcChannel(const char* machine, const char* protocol) {
  return CreateRemoteChannel(eStatus_Remote, machine, protocol);
}

std::atomic<RemoteMechanismChannelFactory> sRemoteFactory{&RpcChannel};

void PutText(uint8_t* field, size_t size, const char* text) {
  // Writes at most size - 1 bytes and never the last one, so the terminator of a long text depends
  // on the caller having zeroed the field. A null text leaves the field as it was.
  if (text) std::strncpy(reinterpret_cast<char*>(field), text, size - 1);
}

}  // namespace

void SetPMLSessionFactory(PMLSessionFactory factory) {
  // Null restores the default factory and is never stored.
  sSessionFactory = factory ? factory : &CreatePMLSession;
}
void SetRemoteMechanismChannelFactory(RemoteMechanismChannelFactory factory) {
  sRemoteFactory = factory ? factory : &RpcChannel;
}

// Keeps only the two kinds named here; anything else is reported as eStatus_None, so an unknown 9
// reads back as 0.
CNullStatusMechanism::CNullStatusMechanism(EnumStatusMechanism kind, CContext* context)
    : CStatusMechanism(kind == eStatus_VString || kind == eStatus_IRString ? kind : eStatus_None,
                       context) {}

// --- PML mechanism ------------------------------------------------------

CPMLStatusMechanism::CPMLStatusMechanism(EnumStatusMechanism kind, CContext* context)
    : CStatusMechanism(kind, context) {
  if (PMLSessionFactory factory = sSessionFactory.load()) {
    int built = 0;
    // The unique_ptr takes the session at once, so one that comes back with `built` still 0 is
    // deleted here. The factory receives `this` during construction, before fSession is set.
    std::unique_ptr<CPMLStatusSession> session(factory(context, this, &built));
    if (built) fSession = std::move(session);
  }
}

CPMLStatusMechanism::~CPMLStatusMechanism() = default;

int CPMLStatusMechanism::Query(CQuery* query, uint16_t index) {
  return fSession ? fSession->Query(query, index) : 0;
}

int CPMLStatusMechanism::SetValue(uint16_t id, const void* data, uint32_t length) {
  return fSession ? fSession->SetValue(id, data, length) : 0;
}

int CPMLStatusMechanism::PollForTraps() {
  // Polls only between a successful start and a successful stop; otherwise the session is not
  // asked.
  return fTrapsStarted && fSession ? fSession->PollForTraps() : 0;
}

int CPMLStatusMechanism::StartTraps() {
  // A negative answer is a failure: the word stays 0 so that a later call
  // tries again.
  if (!fTrapsStarted && fSession) {
    const int answer = fSession->StartTraps();
    fTrapsStarted = answer > 0 ? answer : 0;
  }
  return fTrapsStarted;
}

int CPMLStatusMechanism::StopTraps() {
  if (!fTrapsStarted || !fSession) return 1;
  // Only 0 counts as a refusal. The traps then stay marked as started, so polling goes on and the
  // stop can be repeated.
  if (fSession->StopTraps() == 0) return 0;
  fTrapsStarted = 0;
  return 1;
}

int CPMLStatusMechanism::ResetIO() { return fSession ? fSession->ResetIO() : 0; }

// --- Remote mechanism ---------------------------------------------------

void BuildRemoteTrapPayload(int enable, const char* share, const char* computer,
                            const char* protocol, uint8_t out[kRemoteTrapPayloadSize]) {
  // Must come first: PutText relies on the zeroes for its terminators and for fields whose text is
  // null.
  std::memset(out, 0, kRemoteTrapPayloadSize);
  GLEWriter w(out, kRemoteTrapPayloadSize);
  w.U32(enable ? 1 : 0);
  w.U32(1);  // the event mask
  // The two words fill bytes 0 to 7. The fields follow without gaps: 8 + 128 = 136, 136 + 128 =
  // 264, and 264 + 32 = 296 is the end of the protocol field.
  PutText(out + 8, 128, share);
  PutText(out + 136, 128, computer);
  PutText(out + 264, 32, protocol);
}

CRemoteStatusMechanism::CRemoteStatusMechanism(EnumStatusMechanism kind, CContext* context)
    : CStatusMechanism(kind, context) {
  RemoteMechanismChannelFactory factory = sRemoteFactory.load();
  // Without a context there is no host to reach and fChannel stays null; the methods that use the
  // channel test for that.
  if (factory && context)
    fChannel =
        factory(context->Discovered().fRemoteHostName, context->Discovered().fDetectedProtocol);
}

// A request still queued on the channel holds its own reference: the last
// one to finish frees the channel.
CRemoteStatusMechanism::~CRemoteStatusMechanism() {
  if (fChannel) fChannel->Release();
}

int CRemoteStatusMechanism::Query(CQuery* query, uint16_t index) {
  if (!fChannel || !GetContext()) return 0;
  return fChannel->RemoteQuery(query, index, GetContext()->Discovered().fRemoteSharedName);
}

int CRemoteStatusMechanism::StartTraps() {
  // Registers once and then returns the remembered answer. A failed registration leaves 0, so the
  // next call tries again.
  if (!fTrapsRegistered) fTrapsRegistered = RegisterRemoteTrap(1);
  return fTrapsRegistered;
}

int CRemoteStatusMechanism::StopTraps() {
  if (!fTrapsRegistered) return 1;
  // The flag is cleared only after the remote side has confirmed; a failed attempt leaves it set,
  // so a later stop can try again.
  if (!RegisterRemoteTrap(0)) return 0;
  fTrapsRegistered = 0;
  return 1;
}

// Sends the same payload for both directions, with `enable` as its first word, and returns 1 only
// if every step succeeds. The answer is read from the same request that carried the payload, so it
// is available only after Submit has succeeded.
int CRemoteStatusMechanism::RegisterRemoteTrap(int enable) {
  Bus* bus = Bus::Instance();
  if (!bus || !fChannel || !GetContext()) return 0;
  int ok = 0;
  CIORequest request(nullptr, 0, kRemoteRequestBuffer, fChannel, nullptr, nullptr, &ok);
  if (!ok) return 0;
  uint8_t payload[kRemoteTrapPayloadSize];
  BuildRemoteTrapPayload(enable, GetContext()->Discovered().fRemoteSharedName,
                         bus->GetMachineData()->fComputerName, fChannel->Protocol(), payload);
  const auto packed = PackRemoteRequest(kRemoteOperationTrap, payload, sizeof payload);
  if (!request.SetData(packed.data(), kRemoteRequestSize)) return 0;
  if (!fChannel->Submit(&request)) return 0;
  const RemoteAnswer answer = ReadRemoteAnswer(request.Data(), request.Length());
  // An answer that could not be read as valid counts as a failure, whatever its success word says.
  return answer.fValid && answer.fSuccess ? 1 : 0;
}

// --- Factory ------------------------------------------------------------

std::unique_ptr<CStatusMechanism> CreateStatusMechanism(CContext* context,
                                                        const DiscoverInfo* info) {
  if (!context || !info) return nullptr;
  // The discovered number may match no enumerator; the default case takes such values and still
  // returns a working object that answers 0.
  const auto kind = static_cast<EnumStatusMechanism>(info->fStatusMechanism);
  switch (kind) {
    case eStatus_LocalPML:
    case eStatus_NetworkPML:
    case eStatus_RawSNMP:
    case eStatus_Dot4PML:
      // The nothrow form gives a null pointer when memory runs out, so callers have to check the
      // result even when both arguments are valid.
      return std::unique_ptr<CStatusMechanism>(new (std::nothrow)
                                                   CPMLStatusMechanism(kind, context));
    case eStatus_Remote:
      return std::unique_ptr<CStatusMechanism>(new (std::nothrow)
                                                   CRemoteStatusMechanism(kind, context));
    default:
      return std::unique_ptr<CStatusMechanism>(new (std::nothrow)
                                                   CNullStatusMechanism(kind, context));
  }
}
