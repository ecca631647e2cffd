// Trap notifiers, registrations and the notification walk.
#include "toolbox/bus/traplist.h"

#include <cstring>

#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/thread/synchansi.h"
#include "platform/win32/window/winuser.h"
#include "support/lebytes.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/interbus.h"
#include "toolbox/bus/iochannel.h"

namespace {

// Keeps a list of trap registrations and passes a change on to those whose mask has its bit. A
// local registration is told through its notifier, which posts a window message or sets a named
// event; a remote one gets the change as a byte payload submitted on its own channel. Add, Remove,
// Count and the notification walk share the list under fMutex. Channels come from a replaceable
// factory, guarded by a separate mutex and asked once, when a registration naming a machine is
// built, so replacing it leaves existing registrations as they are.
CIOChannel* RpcChannel(const char* machine, const char* protocol) {
  return CreateRemoteChannel(eStatus_Remote, machine, protocol);
}

RemoteChannelFactory sRemoteChannelFactory = &RpcChannel;
std::mutex sFactoryMutex;

// Clearing first and copying at most size - 1 characters keeps the last byte 0, so the field is
// terminated even when the text is cut. A null text leaves it empty.
void CopyText(char* out, size_t size, const char* text) {
  std::memset(out, 0, size);
  if (text) std::strncpy(out, text, size - 1);
}

// An empty text counts as present; only null is absent.
bool Present(const char* text) { return text != nullptr; }

// Absent on both sides, or equal (with case).
bool SameOptional(bool had, const char* kept, const char* given) {
  if (!had || !given) return !had && !given;
  return std::strcmp(kept, given) == 0;
}

}  // namespace

void SetRemoteChannelFactory(RemoteChannelFactory factory) {
  std::lock_guard<std::mutex> lock(sFactoryMutex);
  // Null brings back the default, so the stored pointer is never null.
  sRemoteChannelFactory = factory ? factory : &RpcChannel;
}

CTrapNotifier::CTrapNotifier(HWND window, uint16_t message, const char* eventName)
    : fWindow(window), fMessage(message) {
  if (eventName && *eventName) {
    CopyText(fEventName, sizeof fEventName, eventName);
    fKind = kEvent;
    // Not inheritable: a program this process starts has no business
    // setting the toolbox's event.
    fEvent = CreateEventA(nullptr, FALSE, FALSE, fEventName);
    // CreateEventA also opens an event that already exists under the name, so a valid notifier may
    // share its event with another process.
    fValid = fEvent != nullptr;
  } else {
    fKind = kWindow;
    fValid = true;
  }
}

CTrapNotifier::~CTrapNotifier() {
  if (fEvent) CloseHandle(fEvent);
}

int CTrapNotifier::Notify(uint32_t bit) {
  switch (fKind) {
    case kWindow:
      // Posting does not wait for the window to handle the message, so a slow window does not hold
      // up the walk. The message carries the bit as its WPARAM; the event below carries nothing.
      return fWindow && PostMessageW(fWindow, fMessage, bit, 0) ? 1 : 0;
    case kEvent:
      if (fEvent) SetEvent(fEvent);
      return 1;
    default:
      return 0;
  }
}

bool CTrapNotifier::Matches(HWND window, uint16_t message, const char* eventName) const {
  // Window and message are compared for event notifiers as well, so a removal must repeat the
  // values given when adding.
  if (window != fWindow || message != fMessage) return false;
  if (fEventName[0] == 0) return !eventName || !*eventName;
  return eventName && std::strcmp(eventName, fEventName) == 0;
}

CTrapRegistration::CTrapRegistration(uint32_t ticket, HWND window, uint16_t message,
                                     const char* eventName, uint32_t mask, const char* machine,
                                     const char* protocol, const char* share)
    : fTicket(ticket), fMask(mask) {
  // Leaves before the notifier is made, which is why Matches tests fNotifier.
  if (ticket == 0 || !IsAcceptedTrapMask(mask)) return;
  // Taken from the pointers, because CopyText turns null into an empty text and the difference
  // would be lost to Matches.
  fHasMachine = Present(machine);
  fHasProtocol = Present(protocol);
  fHasShare = Present(share);
  if (machine) {
    CopyText(fMachine, sizeof fMachine, machine);
    CopyText(fProtocol, sizeof fProtocol, protocol);
    CopyText(fShare, sizeof fShare, share);
    RemoteChannelFactory factory;
    {
      // Only the pointer is copied under the lock. The factory runs after its release, so it may
      // take its time or even replace the factory without a deadlock.
      std::lock_guard<std::mutex> lock(sFactoryMutex);
      factory = sRemoteChannelFactory;
    }
    if (factory) fChannel.reset(factory(fMachine, fProtocol));
  }
  fNotifier = std::make_unique<CTrapNotifier>(window, message, eventName);
  // A missing channel does not make the registration invalid; it shows later, when ForwardToRemote
  // returns 0.
  fValid = fNotifier->IsValid();
}

CTrapRegistration::~CTrapRegistration() = default;

bool CTrapRegistration::Matches(uint32_t ticket, HWND window, uint16_t message,
                                const char* eventName, uint32_t mask, const char* machine,
                                const char* protocol, const char* share) const {
  return ticket == fTicket && fNotifier && fNotifier->Matches(window, message, eventName) &&
         mask == fMask && SameOptional(fHasMachine, fMachine, machine) &&
         SameOptional(fHasProtocol, fProtocol, protocol) && SameOptional(fHasShare, fShare, share);
}

// Byte grammar of the forwarded change (little-endian, 560 bytes):
//   0 operation u32 | 4 bit u32 | 8 share char[128] | 136 computer char[128]
//   | 264 event record (296 bytes, zeros for a clear)
std::array<uint8_t, kTrapForwardSize> BuildTrapForward(int operation, uint32_t bit,
                                                       const char* share, const char* computer,
                                                       const EventData* record) {
  // The zeroed array supplies the padding and the terminators: each name is copied to at most 127
  // of its 128 bytes.
  std::array<uint8_t, kTrapForwardSize> out{};
  StoreU32(out.data(), static_cast<uint32_t>(operation));
  StoreU32(out.data() + 4, bit);
  if (share) std::strncpy(reinterpret_cast<char*>(out.data() + 8), share, 127);
  if (computer) std::strncpy(reinterpret_cast<char*>(out.data() + 136), computer, 127);
  // A failed encoding is wiped, so that a partly written record is never sent.
  if (record && operation != kEventClear &&
      !EncodeEventData(*record, out.data() + 264, kEventDataSize))
    std::memset(out.data() + 264, 0, kEventDataSize);
  return out;
}

CTrapList::CTrapList(CContext* context) : fContext(context) {}

CTrapList::~CTrapList() = default;

int CTrapList::Add(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                   uint32_t mask, const char* machine, const char* protocol, const char* share) {
  // Built before the lock is taken, since the constructor may create an event and a channel. An
  // invalid registration is freed here and never reaches the list.
  auto registration = std::make_unique<CTrapRegistration>(ticket, window, message, eventName, mask,
                                                          machine, protocol, share);
  if (!registration->IsValid()) return 0;
  std::lock_guard<std::mutex> lock(fMutex);
  fRegistrations.push_back(std::move(registration));
  return 1;
}

int CTrapList::Remove(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                      uint32_t mask, const char* machine, const char* protocol, const char* share) {
  // Declared outside the locked block so that the matching registrations, with their events and
  // channels, are freed after the mutex is released. Duplicates all go, and their number is the
  // result.
  std::vector<std::unique_ptr<CTrapRegistration>> removed;
  {
    std::lock_guard<std::mutex> lock(fMutex);
    for (auto it = fRegistrations.begin(); it != fRegistrations.end();) {
      if ((*it)->Matches(ticket, window, message, eventName, mask, machine, protocol, share)) {
        removed.push_back(std::move(*it));
        it = fRegistrations.erase(it);
      } else {
        ++it;
      }
    }
  }
  return static_cast<int>(removed.size());
}

size_t CTrapList::Count() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fRegistrations.size();
}

int CTrapList::NotifyConditions(int operation, const EventData* record) {
  return Notify(kTrapConditions, operation, record);
}

int CTrapList::NotifyNotifications(int operation, const EventData* record) {
  return Notify(kTrapNotifications, operation, record);
}

int CTrapList::Notify(uint32_t bit, int operation, const EventData* record) {
  // Taken inside the event list's mutex, so that the walk never meets a
  // registration being freed.
  std::lock_guard<std::mutex> lock(fMutex);
  // Stays 1 when no registration has the bit, as with an empty list.
  int result = 1;
  for (const auto& registration : fRegistrations) {
    if ((registration->fMask & bit) == 0) continue;
    if (registration->IsRemote()) {
      result = ForwardToRemote(*registration, operation, bit, record);
      continue;
    }
    // Told before the notifier fires, so a listener woken by it cannot run ahead of this call.
    if (fContext) fContext->SetLastTrap(bit, 0);
    if (!registration->fNotifier->Notify(bit)) result = 0;
  }
  return result;
}

int CTrapList::ForwardToRemote(CTrapRegistration& registration, int operation, uint32_t bit,
                               const EventData* record) {
  if (!registration.fChannel) return 0;
  Bus* bus = Bus::Instance();
  // Without a bus the change still goes out, with an empty computer name.
  const char* computer = bus ? bus->GetMachineData()->fComputerName : "";
  const auto payload = BuildTrapForward(operation, bit, registration.fShare, computer, record);
  const auto packed = PackRemoteRequest(kRemoteOperationEvents, payload.data(), kTrapForwardSize);
  int ok = 0;
  CIORequest request(packed.data(), kRemoteRequestSize, 10240, registration.fChannel.get(), nullptr,
                     nullptr, &ok);
  request.SetFlags(static_cast<uint32_t>(operation));
  // The request reports its construction through ok, which is tested first so that a failed one is
  // never submitted.
  if (!ok || !registration.fChannel->Submit(&request)) return 0;
  const RemoteAnswer answer = ReadRemoteAnswer(request.Data(), request.Length());
  // Success needs both an answer that could be read and one that reports success.
  return answer.fValid && answer.fSuccess ? 1 : 0;
}
