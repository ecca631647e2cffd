// The agent provider: its capability, the window-message channel to a test
// agent window of class "kvnra", the time-out of a hung agent, its stored
// form and its registration.
#include "driverui/ext/nraprovider.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "driverui/server/uiregistry.h"
#include "framework/object/settings/attribute.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/process.h"
#include "platform/win32/thread/synch.h"
#include "testing/agenttest.h"
#include "testing/settingstest.h"
#include "testing/testmachine.h"

namespace {

using namespace settingstest;

struct AgentLog {
  std::vector<std::pair<WPARAM, LPARAM>> requests;
  LRESULT answer = 0;
  HANDLE release = nullptr;  // a hung agent waits for it
  HANDLE done = nullptr;
  std::atomic<int> running{0};
};
AgentLog* sLog = nullptr;
UINT sRequestMessage = 0;

LRESULT AgentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  AgentLog* log = sLog;
  if (message != sRequestMessage || !log) return DefWindowProcW(window, message, wParam, lParam);
  log->requests.emplace_back(wParam, lParam);
  const LRESULT answer = log->answer;
  if (log->release) {
    // A hung agent: once it signals, the test may end and free its log, so
    // nothing of the log is read after the signal.
    WaitForSingleObject(log->release, INFINITE);
    SetEvent(log->done);
  }
  return answer;
}

// A top-level window of class "kvnra", for the test's duration.
class AgentWindow {
 public:
  AgentWindow() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = AgentProc;
    wc.lpszClassName = u"kvnra";
    RegisterClassW(&wc);
    fWindow = CreateWindowExW(0, u"KVNRA", nullptr, 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  }
  ~AgentWindow() {
    DestroyWindow(fWindow);
    UnregisterClassW(u"kvnra", nullptr);
  }
  HWND Get() const { return fWindow; }

 private:
  HWND fWindow = nullptr;
};

class AgentProvider : public ::testing::Test {
 protected:
  void SetUp() override {
    agenttest::RegisterAgentProgram();
    sRequestMessage = RegisterWindowMessageW(u"kvnra_client_request");  // case-insensitive
    sLog = &log;
  }
  void TearDown() override { sLog = nullptr; }
  KvFreshMachine machine;
  AgentLog log;
  GNRAProvider provider;
};

TEST_F(AgentProvider, SupportsOnlyItsCapabilityAndOnlyWithTheAgentRunning) {
  EXPECT_EQ(provider.GetCapabilities(), 0x10000u);
  EXPECT_FALSE(provider.Supports(0x10000));  // no agent
  EXPECT_EQ(provider.GetRequestMessage(), sRequestMessage);
  EXPECT_GE(sRequestMessage, 0xC000u);
  EXPECT_EQ(provider.GetAgentWindow(), nullptr);
  EXPECT_FALSE(provider.SendRequest(6));
  EXPECT_TRUE(log.requests.empty());

  AgentWindow agent;
  EXPECT_FALSE(provider.Supports(0x10001));
  EXPECT_FALSE(provider.Supports(0x1));
  EXPECT_FALSE(provider.IsConnected());
  EXPECT_TRUE(provider.Supports(0x10000));
  EXPECT_EQ(provider.GetAgentWindow(), agent.Get());
  EXPECT_EQ(provider.Disconnect(), 1);
  EXPECT_FALSE(provider.IsConnected());
}

// Any program can make a window of the agent's class: only one in a process
// of the registered agent program is taken.
TEST_F(AgentProvider, AWindowOfAnotherProgramIsNotTheAgent) {
  AgentWindow agent;
  KvSetProcessImage(4242, u"C:\\Temp\\impostor.exe");
  kvwin::SetWindowProcessId(agent.Get(), 4242);
  EXPECT_FALSE(provider.Supports(0x10000));
  EXPECT_FALSE(provider.SendRequest(6));
  KvSetProcessImage(4242, u"");
  EXPECT_FALSE(provider.Supports(0x10000));  // a process that is gone
  kvwin::SetWindowProcessId(agent.Get(), GetCurrentProcessId());
  agenttest::RegisterAgentProgram(u"C:\\Program Files\\Kelvane\\kvnra.exe");
  EXPECT_FALSE(provider.Supports(0x10000));
  agenttest::RegisterAgentProgram(u"");
  EXPECT_FALSE(provider.Supports(0x10000));
  agenttest::RegisterAgentProgram();
  EXPECT_TRUE(provider.Supports(0x10000));
  EXPECT_TRUE(log.requests.empty());
}

TEST_F(AgentProvider, RequestsGoToTheAgentWindowAndItsAnswerDecides) {
  AgentWindow agent;
  EXPECT_TRUE(provider.SendRefreshRequest());  // connects on the way
  EXPECT_TRUE(provider.SendFinishRequest());
  log.answer = 5;
  EXPECT_FALSE(provider.SendRequest(6));
  EXPECT_TRUE(provider.IsConnected());  // a failed request keeps the connection
  const std::vector<std::pair<WPARAM, LPARAM>> expected = {{3, 6}, {3, 1}, {3, 6}};
  EXPECT_EQ(log.requests, expected);
}

TEST_F(AgentProvider, AHungAgentTimesOut) {
  AgentWindow agent;
  log.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  log.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  provider.SetRequestTimeout(30);
  EXPECT_FALSE(provider.SendRequest(6));
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  SetEvent(log.release);  // the agent ends its call on its own thread
  EXPECT_EQ(WaitForSingleObject(log.done, 5000), WAIT_OBJECT_0);
  CloseHandle(log.release);
  CloseHandle(log.done);
  log.release = nullptr;
}

TEST(AgentProviderStore, RoundTripsAndAnotherVersionKeepsTheCompositesEmpty) {
  RegisterDriverUILibraryClasses();
  GNRAProvider empty;
  EXPECT_TRUE(empty.IsKindOf(957));
  EXPECT_TRUE(empty.IsKindOf(952));
  EXPECT_TRUE(empty.IsKindOf(751));
  EXPECT_FALSE(empty.IsKindOf(753));

  GNRAProvider filled;
  uint32_t key = 201;
  filled.GetFirstComposite().AddChild(new GValueAttribute(64, &key));
  EXPECT_FALSE(filled.IsEqualTo(&empty));
  EXPECT_TRUE(RoundTripsEqual(&filled));
  EXPECT_TRUE(RoundTripsEqual(&empty));

  // The provider's part, then its own version and two composites that only
  // version 1 reads.
  for (uint32_t version : {1u, 2u}) {
    RWbostream out;
    filled.MPersistentObject::SaveToStream(out);
    out << uint32_t{1} << version;
    filled.GetFirstComposite().SaveToStream(out);
    filled.GetSecondComposite().SaveToStream(out);
    const std::string bytes = out.Bytes();
    RWbistream in(bytes.data(), bytes.size());
    GNRAProvider back;
    back.RestoreFromStream(in);
    EXPECT_EQ(back.GetFirstComposite().FindByKey(&key) != nullptr, version == 1) << version;
  }
}

TEST(AgentProviderRegistration, RegisteredUnderItsNameOnce) {
  GProviderRegistry::Instance().Reset();
  ASSERT_TRUE(RegisterAgentProvider());
  ASSERT_TRUE(RegisterAgentProvider());  // one instance a process
  auto* found = dynamic_cast<GNRAProvider*>(GProviderRegistry::Instance().Find("KVNRA 1.0"));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(GProviderRegistry::Instance().CountProviders(0x10000), 0u);  // no agent running
  UnregisterAgentProvider();
  EXPECT_EQ(GProviderRegistry::Instance().Find("KVNRA 1.0"), nullptr);
}

}  // namespace
