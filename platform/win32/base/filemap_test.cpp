// File mappings: an empty file cannot be mapped, a writable mapping grows
// its file, a view shows and keeps the file's bytes; the current folder
// must exist; a file's times are its modification time.
#include "platform/win32/base/filemap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"

namespace {

TEST(FileMapping, ViewsReadAndGrowTheFile) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kvmap-" + std::to_string(::getpid()));
  std::ofstream(path).close();
  const std::u16string name = KvFromUtf8(path.string());
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 10, nullptr);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(GetFileSize(file, nullptr), 10u);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 11), nullptr);
  auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  std::memcpy(view, "UFF1", 4);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  CloseHandle(mapping);
  // A read-only mapping cannot grow the file or be written.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 20, nullptr), nullptr);
  mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  const auto* read = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::string(read, 4), "UFF1");
  UnmapViewOfFile(read);
  CloseHandle(mapping);
  // The end of the file at its position.
  SetFilePointer(file, 4, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 4u);
  // 100-nanosecond steps since 1601 of the modification time.
  FILETIME written{};
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  const uint64_t ticks = uint64_t{written.dwHighDateTime} << 32 | written.dwLowDateTime;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(ticks / 10000000 - 11644473600ull, static_cast<uint64_t>(st.st_mtime));
  CloseHandle(file);
  std::filesystem::remove(path);
}

TEST(CurrentDirectory, OnlyAnExistingFolderBecomesCurrent) {
  const std::u16string folder = KvFromUtf8(std::filesystem::temp_directory_path().string());
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  WCHAR text[MAX_PATH] = {};
  EXPECT_EQ(GetCurrentDirectoryW(MAX_PATH, text), folder.size());
  EXPECT_EQ(KvWide(text), folder);
  EXPECT_EQ(GetCurrentDirectoryW(2, text), folder.size() + 1);
  EXPECT_FALSE(SetCurrentDirectoryW((folder + u"/no-such-folder").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
