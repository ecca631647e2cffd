// The network registry agent provider: the session provider of capability
// 0x10000 that asks the agent program, through its window's registered
// message, to refresh the printer's data from the device.
//
// Stored part, after the provider's: version:u32 (1) first-composite
// second-composite. Another version reads nothing more.
#pragma once

#include <cstdint>

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/provider.h"
#include "platform/win32/window/winuser.h"

class GNRAProvider : public GProvider {
  KV_DECLARE_PERSISTENT(GNRAProvider)

 public:
  static constexpr uint32_t kCapability = 0x10000;
  static constexpr uint32_t kRequestRefresh = 6;
  static constexpr uint32_t kRequestFinish = 1;
  static constexpr UINT kDefaultTimeoutMs = 30000;
  // Where the machine's set-up registers the agent program (a full path):
  // only a window of a process running it is taken for the agent.
  static constexpr const char16_t* kAgentKey = u"Software\\Kelvane\\KVNRA";
  static constexpr const char16_t* kAgentProgramValue = u"Program";

  GNRAProvider();
  GNRAProvider(const GNRAProvider& other);
  ~GNRAProvider() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 957, 952, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // A new printer configuration from the agent's data (null when out of
  // memory); the mask is not used.
  GProviderSession* CreateSession(GSettingsStore* owner, const char* registeredName, uint32_t mask,
                                  const char16_t* sessionName) override;
  uint32_t GetCapabilities() const override { return kCapability; }
  // Only exactly 0x10000, and only while the agent can be reached.
  bool Supports(uint32_t mask) override;

  bool IsConnected() const { return fWindow && fMessage; }
  // Registers the request message and finds the agent's window (of a
  // process running the registered agent program): true when both are set.
  bool Connect();
  int Disconnect();
  // Sends the request to the agent (connecting first when needed); true
  // when the agent answered 0 within the time-out.
  bool SendRequest(uint32_t code);
  bool SendRefreshRequest() { return SendRequest(kRequestRefresh); }
  bool SendFinishRequest() { return SendRequest(kRequestFinish); }

  void SetRequestTimeout(UINT ms) { fTimeoutMs = ms; }
  HWND GetAgentWindow() const { return fWindow; }
  UINT GetRequestMessage() const { return fMessage; }
  GAttributeComposite& GetFirstComposite() { return fFirst; }
  GAttributeComposite& GetSecondComposite() { return fSecond; }

 private:
  HWND fWindow = nullptr;
  UINT fMessage = 0;
  GAttributeComposite fFirst;
  GAttributeComposite fSecond;
  UINT fTimeoutMs = kDefaultTimeoutMs;
};

// The process's one agent provider, registered as "KVNRA 1.0" at attach
// and unregistered and destroyed at detach.
inline constexpr char kAgentProviderName[] = "KVNRA 1.0";
bool RegisterAgentProvider();
void UnregisterAgentProvider();
