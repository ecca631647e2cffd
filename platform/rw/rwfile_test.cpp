// The file class on memory and on disk.
#include "platform/rw/rwfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

namespace {

// Checks the file class through one shared sample, first as exact bytes in memory, then by
// reopening and seeking on disk. The other tests cover sticky errors, a string length larger than
// the data, and writing past the end. The sample takes 2 + 4 + 8 bytes for the numbers, so the
// strings start at offset 14 and end at 26.
void WriteSample(RWFile& f) {
  f.Write(uint16_t{0x8888});
  f.Write(int32_t{-2});
  f.Write(2.0);
  f << RWCString("hi") << RWWString(u"A");
}

TEST(RWFile, TypedValuesAreLittleEndian) {
  RWFile f;
  WriteSample(f);
  // The explicit length is needed because the bytes contain zeros, at which a plain literal would
  // end.
  const std::string expected("\x88\x88\xfe\xff\xff\xff\0\0\0\0\0\0\0\x40\x02\0\0\0hi\x01\0\0\0A\0",
                             26);
  EXPECT_EQ(f.MemoryContents(), expected);
}

TEST(RWFile, DiskFileRoundTripAndSeek) {
  std::string name =
      (std::filesystem::temp_directory_path() / ("kvrw_file_" + std::to_string(getpid()))).string();
  {
    // The inner scope closes the file, which flushes it before it is opened again by name.
    RWFile f(name.c_str(), "wb+");
    ASSERT_TRUE(f.IsValid());
    WriteSample(f);
    EXPECT_EQ(f.CurOffset(), 26);
    EXPECT_EQ(f.Size(), 26);
  }
  ASSERT_TRUE(RWFile::Exists(name.c_str()));
  {
    RWFile f(name.c_str());  // read and write, existing
    ASSERT_TRUE(f.SeekTo(2));
    int32_t v = 0;
    EXPECT_TRUE(f.Read(v));
    EXPECT_EQ(v, -2);
    ASSERT_TRUE(f.SeekTo(14));
    RWCString s;
    RWWString w;
    f >> s >> w;
    EXPECT_FALSE(f.Error());
    EXPECT_EQ(s, "hi");
    EXPECT_EQ(w, RWWString(u"A"));
    EXPECT_TRUE(f.Eof());
    ASSERT_TRUE(f.SeekToBegin());
    EXPECT_TRUE(f.Write(uint16_t{0x1234}));
    ASSERT_TRUE(f.SeekToBegin());
    uint16_t h = 0;
    EXPECT_TRUE(f.Read(h));
    EXPECT_EQ(h, 0x1234);
  }
  std::remove(name.c_str());
  // "rb" does not create a missing file, whereas leaving the mode out would.
  RWFile missing(name.c_str(), "rb");
  EXPECT_FALSE(missing.IsValid());
  uint8_t b;
  EXPECT_FALSE(missing.Read(b));
}

TEST(RWFile, ShortReadIsStickyUntilCleared) {
  RWFile f("\x01\x02\x03", 3);
  uint32_t v = 5;
  EXPECT_FALSE(f.Read(v));
  EXPECT_TRUE(f.Error());
  // Seeking back does not lift the error, so the next read fails although its byte is there.
  f.SeekTo(0);
  uint8_t b = 0;
  EXPECT_FALSE(f.Read(b));
  f.ClearErr();
  EXPECT_TRUE(f.Read(b));
  EXPECT_EQ(b, 1);
}

TEST(RWFile, CorruptStringLengthFails) {
  // The literal is split because "ab" would otherwise be taken as more hex digits of the last
  // escape.
  RWFile f(
      "\xff\xff\xff\xff"
      "ab",
      6);
  RWCString s("x");
  f >> s;
  EXPECT_TRUE(f.Error());
  EXPECT_TRUE(s.isNull());
}

TEST(RWFile, WritingPastTheEndOfAMemoryFileFillsWithZeros) {
  RWFile f;
  f.SeekTo(3);
  f.Write('x');
  EXPECT_EQ(f.MemoryContents(), std::string("\0\0\0x", 4));
}

}  // namespace
