// Programs started in the ANSI form and windows found by ANSI names.
#include "platform/win32/base/processa.h"

#include <gtest/gtest.h>

#include "platform/win32/base/kernel.h"
#include "platform/win32/window/winuser.h"

namespace {

// Checks ANSI program starts against callbacks registered in place of real programs, and window
// lookup by ANSI class and title. The tests work on records that outlive a single test: the list
// of starts, the registered programs and the windows. They therefore clear the list or the windows
// first, and drop their own program or windows at the end.
TEST(ProcessA, StartsAreRecordedAndRegisteredProgramsRun) {
  KvClearProcessStarts();
  std::string seen;
  KvRegisterProgram("C:\\Tools\\helper.exe", [&](const std::string& line) {
    seen = line;
    return DWORD{3};
  });
  // A writable array, because the command line parameter is not const. Its case differs from the
  // registered path, so the callback runs only if the lookup ignores case.
  char line[] = "\"c:\\tools\\HELPER.exe\" -q";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = 5;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(
      CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
  EXPECT_EQ("\"c:\\tools\\HELPER.exe\" -q", seen);
  EXPECT_EQ(0u, WaitForInputIdle(info.hProcess, 1000));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 0));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
  EXPECT_EQ(3u, code);
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  char other[] = "C:\\Tools\\absent.exe";
  EXPECT_FALSE(
      CreateProcessA(nullptr, other, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // The failed start is recorded as well, hence two entries.
  const auto starts = KvProcessStarts();
  ASSERT_EQ(2u, starts.size());
  EXPECT_EQ("c:\\tools\\HELPER.exe", starts[0].program);
  EXPECT_EQ(5u, starts[0].show);
  EXPECT_EQ(10u, starts[1].show);  // no start-up record: the default
  // The callback holds a reference to the local `seen`, so it must not stay registered after this
  // test returns.
  KvRegisterProgram("C:\\Tools\\helper.exe", nullptr);
}

TEST(ProcessA, FindsAWindowByAnsiNames) {
  kvwin::ResetWindows();
  HWND w = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"KvHelperClass"),
                           reinterpret_cast<LPCWSTR>(u"Helper"), 0, 0, 0, 1, 1, nullptr, 0, nullptr,
                           nullptr);
  EXPECT_EQ(w, FindWindowA("kvhelperclass", nullptr));
  EXPECT_EQ(w, FindWindowA("KvHelperClass", "Helper"));
  EXPECT_EQ(nullptr, FindWindowA("KvHelperClass", "Other"));
  // A title alone finds nothing here, although the window has that title.
  EXPECT_EQ(nullptr, FindWindowA(nullptr, "Helper"));
  kvwin::ResetWindows();
}

}  // namespace
