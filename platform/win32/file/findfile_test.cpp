#include "platform/win32/file/findfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"
#include "platform/win32/system/ansiinfo.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

class Files : public ::testing::Test {
 protected:
  // Joins without adding a separator, so a name brings its own leading slash; an empty name gives
  // the folder itself.
  std::u16string W(const std::string& name) const { return KvFromUtf8(fMachine.Dir() + name); }
  KvFreshMachine fMachine;
};

TEST_F(Files, SearchMatchesWithoutCaseInNameOrder) {
  // The order expected below is by character code, not by letter: 'P' (0x50) sorts before 'i'
  // (0x69), so oem2.PNF precedes oem2.inf although matching ignores case.
  for (const char* name : {"oem2.PNF", "OEM10.inf", "oem2.inf", "other.inf"})
    std::ofstream(fMachine.Dir() + "/" + name) << "x";
  fs::create_symlink("/etc/hostname", fMachine.Dir() + "/oemlink.inf");
  std::vector<std::u16string> names;
  std::vector<DWORD> attributes;
  WIN32_FIND_DATAW data{};
  HANDLE h = FindFirstFileW((W("") + u"\\oem*.*").c_str(), &data);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  do {
    names.push_back(KvWide(data.cFileName));
    attributes.push_back(data.dwFileAttributes);
  } while (FindNextFileW(h, &data));
  EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
  EXPECT_TRUE(FindClose(h));
  EXPECT_EQ((std::vector<std::u16string>{u"OEM10.inf", u"oem2.PNF", u"oem2.inf", u"oemlink.inf"}),
            names);
  // Equality, not a bit test: entry 3, oemlink.inf, must carry the link attribute alone.
  EXPECT_EQ(FILE_ATTRIBUTE_REPARSE_POINT, attributes[3]);
  WIN32_FIND_DATAA ansi{};
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA((fMachine.Dir() + "/x?z").c_str(), &ansi));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(Files, ReadOnlyFilesAndLinks) {
  const std::string file = fMachine.Dir() + "/ro.dll", link = fMachine.Dir() + "/link.dll";
  std::ofstream(file) << "x";
  ASSERT_TRUE(SetFileAttributesW(W("/ro.dll").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(W("/ro.dll").c_str()));
  // On a POSIX host removing a file asks for the folder's permission, not the file's, so the
  // refusal has to come from the call itself.
  EXPECT_FALSE(DeleteFileW(W("/ro.dll").c_str()));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  fs::create_symlink(file, link);
  // A link's target is never touched: its attributes stay, and it goes as a link.
  EXPECT_FALSE(SetFileAttributesW(W("/link.dll").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(W("/link.dll").c_str()));
  EXPECT_TRUE(fs::exists(file));
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileW(W("/ro.dll").c_str()));
}

TEST_F(Files, MovesAndFinalPaths) {
  std::ofstream(fMachine.Dir() + "/a") << "new";
  std::ofstream(fMachine.Dir() + "/b") << "old";
  // The refused move must leave /a in place, as the next one needs it.
  EXPECT_FALSE(MoveFileExW(W("/a").c_str(), W("/b").c_str(), 0));
  ASSERT_TRUE(MoveFileExW(W("/a").c_str(), W("/b").c_str(), MOVEFILE_REPLACE_EXISTING));
  std::ifstream in(fMachine.Dir() + "/b");
  std::string text;
  in >> text;
  EXPECT_EQ("new", text);
  fs::create_directory(fMachine.Dir() + "/real");
  fs::create_directory_symlink(fMachine.Dir() + "/real", fMachine.Dir() + "/alias");
  EXPECT_EQ(INVALID_HANDLE_VALUE, CreateFileW(W("/alias").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                              nullptr, OPEN_EXISTING, 0, nullptr));
  HANDLE h = CreateFileW(W("/alias").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  WCHAR path[512];
  DWORD n = GetFinalPathNameByHandleW(h, path, 512, 0);
  CloseHandle(h);
  // canonical() resolves links in the machine's own folder too, so both sides name the real path.
  std::u16string want = KvFromUtf8(fs::canonical(fMachine.Dir() + "/real").string());
  for (char16_t& c : want)
    if (c == u'/') c = u'\\';
  EXPECT_EQ(want, std::u16string(path, n));
}

TEST_F(Files, DriveFolders) {
  WCHAR buffer[64];
  EXPECT_EQ(10u, GetWindowsDirectoryW(buffer, 64));
  EXPECT_EQ(u"C:\\WINDOWS", KvWide(buffer));
  KvMachineSetDirectories(u"\\drive\\WINDOWS", u"\\drive\\WINDOWS\\SYSTEM");
  // The path has 6 + 8 + 7 = 21 characters: a buffer of 5 gets 21 + 1 = 22, a large enough one the
  // count without the NUL.
  EXPECT_EQ(22u, GetSystemDirectoryW(buffer, 5));  // short: the size with its NUL
  ASSERT_EQ(21u, GetSystemDirectoryW(buffer, 64));
  EXPECT_EQ(u"\\drive\\WINDOWS\\SYSTEM", KvWide(buffer));
  char ansi[64];
  ASSERT_EQ(21u, GetSystemDirectoryA(ansi, 64));
  EXPECT_STREQ("\\drive\\WINDOWS\\SYSTEM", ansi);
  EXPECT_EQ(14u, GetWindowsDirectoryA(ansi, 64));
  KvMachineSetDirectories(u"", u"x");
  EXPECT_EQ(0u, GetWindowsDirectoryW(buffer, 64));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

}  // namespace
