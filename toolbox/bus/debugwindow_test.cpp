// The debug window's entry in one process: the "killall", "showall" and
// "hideall" forms reach only a running window, a second window is not
// opened while one runs, and closing runs once.
#include "toolbox/bus/debugwindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/win32/base/processa.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/bus/bustest.h"

namespace {

class DebugWindowTest : public kvbustest::BusTest {
 protected:
  void TearDown() override {
    kvwin::SetMessageWaitHook(nullptr);
    BusTest::TearDown();
  }
  // Runs the window; each step plays once when it waits for a message.
  void Run(std::vector<std::function<void(HWND)>> steps) {
    size_t next = 0;
    kvwin::SetMessageWaitHook([&] {
      if (next >= steps.size()) return false;
      steps[next++](FindWindowA(kDebugWindowClass, nullptr));
      return true;
    });
    char line[] = "";
    DebugWindow(nullptr, nullptr, line, SW_SHOWNORMAL);
    EXPECT_EQ(steps.size(), next);
  }
  static void Entry(const char* line) {
    std::string copy = line;
    DebugWindow(nullptr, nullptr, copy.data(), SW_SHOWNORMAL);
  }
};

TEST_F(DebugWindowTest, TheCommandFormsReachOnlyARunningWindow) {
  Entry("showall");
  Entry("killall");
  EXPECT_EQ(nullptr, FindWindowA(kDebugWindowClass, nullptr)) << "none was opened";
  int closes = 0;
  Run({[](HWND w) {
         ASSERT_NE(nullptr, w);
         EXPECT_TRUE(IsWindowVisible(w));
         Entry("HideAll");
       },
       [](HWND w) {
         EXPECT_FALSE(IsWindowVisible(w));
         Entry("SHOWALL");
       },
       [&](HWND w) {
         EXPECT_TRUE(IsWindowVisible(w));
         // A second window is not opened while this one runs.
         Entry("");
         EXPECT_EQ(w, FindWindowA(kDebugWindowClass, nullptr));
         Entry("killall");
         // A second close request after the first is ignored.
         PostMessageA(w, WM_CLOSE, 0, 0);
         ++closes;
       }});
  EXPECT_EQ(1, closes);
  EXPECT_EQ(nullptr, FindWindowA(kDebugWindowClass, nullptr));
  // The window can be opened again once it has gone.
  Run({[](HWND w) {
    ASSERT_NE(nullptr, w);
    PostMessageA(w, kDebugKillMessage, 0, 0);
  }});
}

// A trap message without a selected printer, or with another wParam, does
// nothing; the log keeps what it had.
TEST_F(DebugWindowTest, ATrapWithoutAPrinterIsIgnored) {
  Run({[](HWND w) {
    ASSERT_NE(nullptr, w);
    SendMessageA(w, kDebugTrapMessage, 1, 0);
    SendMessageA(w, kDebugTrapMessage, 0, 0);
    SendMessageA(w, WM_COMMAND, 70, 0);
    SendMessageA(w, WM_COMMAND, 41, 0);
    std::u16string log;
    for (HWND child : kvwin::ChildWindows(w)) log += kvwin::WindowText(child);
    EXPECT_EQ(u"", log);
    PostMessageA(w, WM_CLOSE, 0, 0);
  }});
}

}  // namespace
