/*
 * Checks the support service against a fake module whose folder, exported entries and served
 * printers each test chooses. The program path set before each test decides which folder the
 * loader looks in, and the fake's call list shows which entries were reached and for which
 * printer.
 */
#include "toolbox/app/supportservice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/outside/kvquickaid.h"
#include "platform/win32/base/module.h"
#include "testing/testmachine.h"

namespace {

using Calls = std::vector<std::string>;

class SupportServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { KvSetProgramPath(u"C:\\Program Files\\KV\\kvtoolbox.exe"); }
  void TearDown() override {
    KvRemoveQuickaid();
    KvSetProgramPath(u"");
  }
  KvFreshMachine fMachine;
};

TEST_F(SupportServiceTest, TheServiceAnswersForThePrintersItServes) {
  KvInstallQuickaid(u"C:\\Program Files\\KV");
  KvQuickaidServe("Corvid Lobby");
  EXPECT_EQ(IsSupportAvailable("Corvid Lobby"), 1);
  EXPECT_EQ(IsSupportAvailable("Corvid Office"), 0);  // "ResolverA" answers non-zero
  LaunchSupport("Corvid Lobby");
  EXPECT_EQ(KvQuickaidCalls(),
            (Calls{"ResolverA Corvid Lobby", "ResolverA Corvid Office", "Launcher Corvid Lobby"}));
  EXPECT_EQ(KvModuleLoadCount(u"C:\\Program Files\\KV\\kvquickaid.dll"), 0) << "freed each time";
}

TEST_F(SupportServiceTest, AMissingModuleOrEntryDoesNothing) {
  // Elsewhere on the search path it is not taken.
  KvInstallQuickaid(u"C:\\WINDOWS\\system32");
  KvQuickaidServe("Corvid");
  EXPECT_EQ(IsSupportAvailable("Corvid"), 0);
  LaunchSupport("Corvid");
  EXPECT_TRUE(KvQuickaidCalls().empty());

  // Each row exports one entry: with "Launcher" the query gives 0 without a call and the launch
  // makes the single recorded call; with "ResolverA" the query makes it and the launch does
  // nothing.
  const std::pair<const char*, int> rows[] = {{"Launcher", 0}, {"ResolverA", 1}};
  for (auto [only, available] : rows) {
    KvInstallQuickaid(u"C:\\Program Files\\KV", {only});
    EXPECT_EQ(IsSupportAvailable("Corvid"), available) << only;
    LaunchSupport("Corvid");
    EXPECT_EQ(KvQuickaidCalls().size(), 1u) << only;
  }
}

}  // namespace
