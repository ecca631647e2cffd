/*
 * Exercises kernel objects, exclusive file creation, modules, system information, environment
 * variables and private heaps through their public calls. Many checks run in sequence on one
 * object, so a step often relies on the count, handle or last error left by the one before.
 * Modules, the program path and environment variables are shared by the whole process, so the
 * tests that set them also undo them. Buffer checks follow two conventions: a short buffer either
 * reports the size needed with the NUL or receives truncated text.
 */
#include "platform/win32/base/kernel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/process.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "testing/testmachine.h"

namespace {

// The count starts at 1. The first wait takes it to 0, the second times out, one release brings it
// back to 1, and another would pass the maximum.
TEST(Kernel, SemaphoreCountsAndLimits) {
  HANDLE s = CreateSemaphoreW(nullptr, 1, 1, nullptr);
  ASSERT_NE(nullptr, s);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(s, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(s, 10));
  EXPECT_TRUE(ReleaseSemaphore(s, 1, nullptr));
  EXPECT_FALSE(ReleaseSemaphore(s, 1, nullptr));  // past the maximum
  EXPECT_EQ(ERROR_TOO_MANY_POSTS, GetLastError());
  EXPECT_TRUE(CloseHandle(s));
  // Closing removed the handle from the table, so both the wait and a second close find nothing.
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(s, 0));
  EXPECT_FALSE(CloseHandle(s));
}

TEST(Kernel, ExclusiveCreateRefusesAnExistingFile) {
  auto dir = std::filesystem::temp_directory_path() / ("kvfile-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::u16string path = KvFromUtf8((dir / "a.tmp").string());
  // Clears a leftover from an earlier run under the same process id, which would make CREATE_NEW
  // fail.
  DeleteFileW(path.c_str());
  HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, f);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(f, "abc", 3, &written, nullptr));
  EXPECT_EQ(3u, GetFileSize(f, nullptr));
  CloseHandle(f);
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
  EXPECT_TRUE(DeleteFileW(path.c_str()));
  // OPEN_EXISTING does not create, so the deleted file is reported as not found.
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            CreateFileW(path.c_str(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  std::filesystem::remove_all(dir);
}

int FakeEntry() { return 42; }

TEST(Kernel, RegisteredModulesLoadByName) {
  KvRegisterModule(u"C:\\drivers\\kvfake.DLL", {{"Entry", reinterpret_cast<FARPROC>(&FakeEntry)}});
  // The name lacks folder and extension and differs in case from the registered one; the next load
  // uses slashes and capitals. Both must reach the same module and raise its load count to 2.
  HMODULE m = LoadLibraryW(u"kvfake");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(m, LoadLibraryW(u"C:/drivers/KVFAKE.dll"));
  EXPECT_EQ(2, KvModuleLoadCount(u"kvfake.dll"));
  auto entry = reinterpret_cast<int (*)()>(GetProcAddress(m, "Entry"));
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(42, entry());
  EXPECT_EQ(nullptr, GetProcAddress(m, "Other"));
  EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
  // A name below 0x10000 is an ordinal, never read as text.
  KvRegisterModule(u"C:\\drivers\\kvfake.DLL", {{"#97", reinterpret_cast<FARPROC>(&FakeEntry)}});
  // The pointer value 97 is looked up as the entry "#97". The module was registered again under
  // the same path, and the handle from the first load still serves.
  EXPECT_EQ(reinterpret_cast<FARPROC>(&FakeEntry),
            GetProcAddress(m, reinterpret_cast<LPCSTR>(uintptr_t{97})));
  // Clears the code left by the earlier failed lookup, so the check below proves that this call
  // set it.
  SetLastError(0);
  EXPECT_EQ(nullptr, GetProcAddress(m, reinterpret_cast<LPCSTR>(uintptr_t{98})));
  EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
  WCHAR path[8];
  // Eight characters hold seven of the path plus the NUL, and the result is the full capacity
  // rather than the path's length.
  EXPECT_EQ(8u, GetModuleFileNameW(m, path, 8));  // truncated, NUL-terminated
  EXPECT_EQ(u"C:\\driv", std::u16string(path));
  // Two loads need two frees before the count is back at 0.
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_TRUE(FreeLibrary(m));
  EXPECT_EQ(0, KvModuleLoadCount(u"kvfake.dll"));
  EXPECT_EQ(nullptr, LoadLibraryW(u"kvmissing.dll"));
  EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());
  KvUnregisterModule(u"C:\\drivers\\kvfake.DLL");
}

TEST(Kernel, AProgramPathSetByATestStandsForTheOwnFile) {
  WCHAR real[4096];
  // The real path and its length are kept to compare with the answer after the reset at the end.
  const DWORD n = GetModuleFileNameW(nullptr, real, 4096);
  ASSERT_GT(n, 0u);
  KvSetProgramPath(u"C:\\WINDOWS\\EXPLORER.EXE");
  WCHAR path[64];
  EXPECT_EQ(23u, GetModuleFileNameW(nullptr, path, 64));
  EXPECT_EQ(u"C:\\WINDOWS\\EXPLORER.EXE", std::u16string(path));
  // The process's own image answers the same.
  HANDLE self = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, GetCurrentProcessId());
  ASSERT_NE(nullptr, self);
  // Goes in as the capacity and comes back as the length, which then bounds the string compared
  // below.
  DWORD size = 64;
  EXPECT_TRUE(QueryFullProcessImageNameW(self, 0, path, &size));
  EXPECT_EQ(u"C:\\WINDOWS\\EXPLORER.EXE", std::u16string(path, size));
  CloseHandle(self);
  KvSetProgramPath(u"");
  WCHAR again[4096];
  EXPECT_EQ(n, GetModuleFileNameW(nullptr, again, 4096));
  EXPECT_EQ(std::u16string(real), std::u16string(again));
}

TEST(SysInfo, VersionSizesNamesAndClock) {
  KvFreshMachine machine;
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 5, 0, 2195);
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(5u, info.dwMajorVersion);
  EXPECT_EQ(2195u, info.dwBuildNumber);
  // With 552 as the only accepted size, the structure is refused. GetVersion takes no structure
  // and still answers.
  KvMachineSetVersionInfoSizes({552});
  EXPECT_FALSE(GetVersionExW(&info));
  // The build sits in the high word and the major version in the lowest byte: 2195 is 0x0893, and
  // version 5.0 gives 0x0005.
  EXPECT_EQ(0x08930005u, GetVersion());

  KvMachineSetUserName(u"alice");
  WCHAR name[6];
  // Five characters hold "alice" but not its NUL. The failed call stores 6, and the second call
  // passes that on as its capacity.
  DWORD chars = 5;
  EXPECT_FALSE(GetUserNameW(name, &chars));
  EXPECT_EQ(6u, chars);
  EXPECT_TRUE(GetUserNameW(name, &chars));
  EXPECT_EQ(u"alice", std::u16string(name));

  // The third field is the day of the week, so this is Sunday, 29 February 2004, 23:00 local time.
  SYSTEMTIME fixed{2004, 2, 0, 29, 23, 0, 0, 0};
  KvMachineSetLocalTime(&fixed);
  // The bias is in minutes: 23:00 local minus 90 minutes is 21:30 UTC.
  KvMachineSetTimeZoneBias(-90);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(29, now.wDay);
  GetSystemTime(&now);  // UTC = local + bias
  EXPECT_EQ(21, now.wHour);
  EXPECT_EQ(30, now.wMinute);
}

TEST(SysInfo, EnvironmentAndTempPath) {
  ASSERT_TRUE(SetEnvironmentVariableW(u"KV_TEST_VAR", u"value"));
  WCHAR buf[3];
  // A short buffer returns the size with the NUL, 6 for "value"; a large enough one returns the
  // length without it, 5.
  EXPECT_EQ(6u, GetEnvironmentVariableW(u"KV_TEST_VAR", buf, 3));
  WCHAR big[16];
  EXPECT_EQ(5u, GetEnvironmentVariableW(u"KV_TEST_VAR", big, 16));
  // A null value removes the variable, so the next read returns 0 with ERROR_ENVVAR_NOT_FOUND.
  ASSERT_TRUE(SetEnvironmentVariableW(u"KV_TEST_VAR", nullptr));
  EXPECT_EQ(0u, GetEnvironmentVariableW(u"KV_TEST_VAR", big, 16));
  EXPECT_EQ(ERROR_ENVVAR_NOT_FOUND, GetLastError());
}

// A private heap counts its blocks, refuses what it does not hold, and
// takes what is left with it.
TEST(Kernel, PrivateHeapsCountTheirBlocks) {
  HANDLE heap = HeapCreate(0, 0, 0);
  HANDLE other = HeapCreate(0, 0, 0);
  auto* a = static_cast<BYTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 16));
  // A request for 0 bytes still yields a block of its own that counts.
  void* b = HeapAlloc(heap, 0, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a[15], 0);
  EXPECT_EQ(KvHeapBlockCount(heap), 2u);
  // The other heap does not hold this block, so it must refuse it and leave it for its own heap to
  // free next.
  EXPECT_FALSE(HeapFree(other, 0, a));
  EXPECT_TRUE(HeapFree(heap, 0, a));
  EXPECT_FALSE(HeapFree(heap, 0, a)) << "freed twice";
  EXPECT_EQ(KvHeapBlockCount(heap), 1u);
  // Block b is still allocated here; destroying the heap must succeed all the same, after which
  // its handle is invalid.
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_EQ(HeapAlloc(heap, 0, 4), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(HeapDestroy(heap));
  EXPECT_TRUE(HeapDestroy(other));
}

}  // namespace
