// A printer's trap registrations: who is told of a change of its pending
// events (a window by a posted message, a named event, or another machine's
// bus by a forwarded change), and the walk that tells them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/base/windef.h"
#include "toolbox/bus/eventlist.h"
#include "toolbox/bus/iochannel.h"

struct HWND__;
using HWND = HWND__*;
class CContext;
class CIOChannel;

// How one registration is told.
class CTrapNotifier {
 public:
  enum Kind : uint32_t { kNone = 1, kWindow = 2, kEvent = 4 };

  // With a non-empty name, a named auto-reset event (created
  // non-inheritable, initially clear); else the window and its message.
  CTrapNotifier(HWND window, uint16_t message, const char* eventName);
  ~CTrapNotifier();
  CTrapNotifier(const CTrapNotifier&) = delete;
  CTrapNotifier& operator=(const CTrapNotifier&) = delete;

  // Posts (bit, 0) to the window or sets the event; 1 when done (a named
  // event whose handle is missing counts as done, as kind 1 never does).
  int Notify(uint32_t bit);
  bool Matches(HWND window, uint16_t message, const char* eventName) const;
  bool IsValid() const { return fValid; }
  Kind GetKind() const { return fKind; }
  HANDLE EventHandle() const { return fEvent; }

 private:
  HWND fWindow;
  uint16_t fMessage;
  HANDLE fEvent = nullptr;
  char fEventName[128] = {};
  Kind fKind = kNone;
  bool fValid = false;
};

// Makes the channel to another machine's bus that a remote registration
// forwards through (kind 6); null when it cannot. The default (also after
// setting null) is the inter-bus manager's RPC channel.
using RemoteChannelFactory = CIOChannel* (*)(const char* machine, const char* protocol);
void SetRemoteChannelFactory(RemoteChannelFactory factory);

class CTrapRegistration {
 public:
  // The machine, protocol sequence and share name are null for a local
  // registration. Invalid for ticket 0, a mask without an accepted bit, or
  // a notifier that could not be made.
  CTrapRegistration(uint32_t ticket, HWND window, uint16_t message, const char* eventName,
                    uint32_t mask, const char* machine, const char* protocol, const char* share);
  ~CTrapRegistration();
  CTrapRegistration(const CTrapRegistration&) = delete;
  CTrapRegistration& operator=(const CTrapRegistration&) = delete;

  bool IsValid() const { return fValid; }
  bool IsRemote() const { return fChannel && fMachine[0] && fProtocol[0] && fShare[0]; }
  bool Matches(uint32_t ticket, HWND window, uint16_t message, const char* eventName, uint32_t mask,
               const char* machine, const char* protocol, const char* share) const;

  uint32_t fTicket;
  std::unique_ptr<CTrapNotifier> fNotifier;
  uint32_t fMask;
  bool fValid = false;
  char fMachine[128] = {};
  char fProtocol[32] = {};
  char fShare[128] = {};
  CIOChannelRef fChannel;

 private:
  bool fHasMachine = false, fHasProtocol = false, fHasShare = false;
  friend class CTrapList;
};

// The 560 bytes a change is forwarded to another machine with: the
// operation, the bit, the registration's share name (char[128]), this
// computer's name (char[128]) and the event record (296 bytes, zeros for a
// clear).
inline constexpr size_t kTrapForwardSize = 560;
std::array<uint8_t, kTrapForwardSize> BuildTrapForward(int operation, uint32_t bit,
                                                       const char* share, const char* computer,
                                                       const EventData* record);

class CTrapList : public CEventObserver {
 public:
  // The context keeps the last local trap; it is not owned.
  explicit CTrapList(CContext* context);
  ~CTrapList() override;

  // Appends a valid registration; 1, or 0 when it is invalid (nothing kept).
  int Add(uint32_t ticket, HWND window, uint16_t message, const char* eventName, uint32_t mask,
          const char* machine, const char* protocol, const char* share);
  // Frees every matching registration; the number removed.
  int Remove(uint32_t ticket, HWND window, uint16_t message, const char* eventName, uint32_t mask,
             const char* machine, const char* protocol, const char* share);
  size_t Count() const;

  int NotifyConditions(int operation, const EventData* record) override;
  int NotifyNotifications(int operation, const EventData* record) override;

  // Forwards the change to the registration's machine; 1 when its peer
  // answered success.
  int ForwardToRemote(CTrapRegistration& registration, int operation, uint32_t bit,
                      const EventData* record);

 private:
  int Notify(uint32_t bit, int operation, const EventData* record);

  CContext* fContext;
  std::vector<std::unique_ptr<CTrapRegistration>> fRegistrations;
  mutable std::mutex fMutex;
};
