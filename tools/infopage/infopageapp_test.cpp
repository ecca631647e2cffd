#include "tools/infopage/infopageapp.h"

#include <gtest/gtest.h>

#include "testing/jobstream.h"
#include "testing/xldisasm.h"
#include "tools/infopage/infopagetest.h"

namespace {

using namespace infopagetest;

TEST(InfoPageAppTest, Smoke) {
  InfoPageMachine m;
  ASSERT_EQ(m.error, "");
  HWND seen = nullptr;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    seen = dialog;
    kvwin::ClickButton(dialog, IDOK);
  });
  CInfoPageApp app;
  app.SetCommandLine("");
  EXPECT_TRUE(app.InitInstance());
  EXPECT_EQ(app.ExitInstance(), 0);
  ASSERT_EQ(kvwin::SpooledJobs().size(), 1u);
  const auto& job = kvwin::SpooledJobs()[0];
  KvJobStream stream = KvSplitJob(job.bytes);
  ASSERT_TRUE(stream.ok);
  XLDisassembly d = XLDisassemble(stream.xl);
  EXPECT_TRUE(d.ok) << d.error;
  std::cout << XLOperatorSequence(stream.xl).substr(0, 400) << "\n" << job.bytes.size() << "\n";
}

}  // namespace
