/*
 * Runs the file layers of the kernel runtime on real files in the test machine's directory: the
 * native KM files, the C-style stdio, mapped files, and the streams on top. The fixture starts the
 * runtime before each test, which the native calls depend on, and stops it before the engine is
 * reset. Tests write through one layer and then compare the bytes on disk through the standard
 * library, so a layer is not checked by its own reading code.
 */
#include "render/kernel/kmfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/ntnative.h"
#include "render/kernel/kmmapfile.h"
#include "render/kernel/kmruntime.h"
#include "render/kernel/kmstdio.h"
#include "render/kernel/kmstreams.h"
#include "testing/testmachine.h"

namespace {

class KernelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    kvddi::ResetEngine();
    // The engine is reset first, so the runtime starts on clean state; TearDown goes the other way
    // round.
    StartKernelRuntime();
  }
  void TearDown() override {
    StopKernelRuntime();
    kvddi::ResetEngine();
  }
  std::string Host(const std::string& name) const { return fMachine.Dir() + "/" + name; }
  // Widens byte by byte, which is right only for ASCII paths.
  std::u16string Wide(const std::string& name) const {
    std::string path = Host(name);
    return std::u16string(path.begin(), path.end());
  }
  // A file that cannot be opened reads as an empty string, so comparing with "" does not prove
  // that it exists.
  std::string Contents(const std::string& name) const {
    std::ifstream in(Host(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Make(const std::string& name, const std::string& bytes) const {
    std::ofstream(Host(name), std::ios::binary) << bytes;
  }
  KvFreshMachine fMachine;
};

TEST_F(KernelFiles, OpenModesParseAsTheLibraryDoes) {
  // The flags column is compared only for modes that open. Repeated or conflicting letters do not
  // fail the mode: "rbt" keeps binary and "r++" counts the plus once.
  struct Case {
    const char* mode;
    bool opens;
    int flags;
  } cases[] = {
      {"r", true, kOpenRead},
      {"rb+", true, kOpenReadWrite | kOpenBinary},
      {"w", true, kOpenWrite | kOpenCreate | kOpenTruncate},
      {"a+", true, kOpenReadWrite | kOpenAppend | kOpenCreate},
      {"wDT", true, kOpenWrite | kOpenCreate | kOpenTruncate | kOpenTemporary | kOpenShortLived},
      {"rRS", true, kOpenRead | kOpenRandom},  // a second of R and S ends the parsing
      {"rbt", true, kOpenRead | kOpenBinary},
      {"r++", true, kOpenReadWrite},
      {"rcn", true, kOpenRead},
      {"rxb", true, kOpenRead},  // an unknown character ends the parsing
      {"x", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    int flags = -1;
    EXPECT_EQ(c.opens, km::ParseOpenMode(c.mode, &flags)) << c.mode;
    if (c.opens) {
      EXPECT_EQ(c.flags, flags) << c.mode;
    }
  }
}

TEST_F(KernelFiles, OpenShareTranslatesFlagsIntoOneNativeCall) {
  // The expected numbers add up from the flags: temporary adds 0x10000 to the access, 0x100 to the
  // attributes and 0x1000 to the options, while sequential adds 4 and random 0x800 to the base
  // options 0x60.
  struct Case {
    int flags, share, permission;
    ULONG access, attributes, sharing, disposition, options;
  } cases[] = {
      {kOpenRead, kShareReadWrite, 0x80, 0x80100000, 0x80, 3, FILE_OPEN, 0x60},
      {kOpenWrite | kOpenCreate, kShareNone, 0x80, 0x40100000, 0x80, 0, FILE_OPEN_IF, 0x60},
      {kOpenReadWrite | kOpenCreate | kOpenTruncate, kShareRead, 0, 0xC0100000, 0x01, 1,
       FILE_OVERWRITE_IF, 0x60},
      {kOpenWrite | kOpenCreate | kOpenExclusive | kOpenTemporary, kShareWrite, 0x80, 0x40110000,
       0x180, 2, FILE_CREATE, 0x1060},
      {kOpenWrite | kOpenTruncate | kOpenSequential | kOpenRandom, kShareNone, 0x80, 0x40100000,
       0x80, 0, FILE_OVERWRITE, 0x64},
      {kOpenRead | kOpenRandom | kOpenShortLived, kShareNone, 0x80, 0x80100000, 0x180, 0, FILE_OPEN,
       0x860},
  };
  Make("x.bin", "x");
  std::u16string path = Wide("x.bin");
  for (const Case& c : cases) {
    KMFileHandle file = KMFileOpenShare(path.c_str(), c.flags, c.share, c.permission);
    kvddi::CreateFileCall call = kvddi::LastCreateFile();
    EXPECT_EQ(path, call.path);
    EXPECT_EQ(c.access, call.access) << c.flags;
    EXPECT_EQ(c.attributes, call.attributes) << c.flags;
    EXPECT_EQ(c.sharing, call.share) << c.flags;
    EXPECT_EQ(c.disposition, call.disposition) << c.flags;
    EXPECT_EQ(c.options, call.options) << c.flags;
    EXPECT_EQ(OBJ_CASE_INSENSITIVE, call.objectAttributes);
    // The exclusive row names a file that already exists, so its create is refused and there is no
    // handle to close.
    if (file) KMFileClose(file);
    // Truncating and temporary rows can empty or remove the file, so each row starts again from
    // one byte.
    Make("x.bin", "x");
  }
  // 20 is none of the four sharing codes, and 3 is none of the three access modes.
  EXPECT_EQ(nullptr, KMFileOpenShare(path.c_str(), kOpenRead, 20, 0x80));
  EXPECT_EQ(nullptr, KMFileOpenShare(path.c_str(), 3, kShareNone, 0x80));
}

TEST_F(KernelFiles, FilesReadWriteSeekAndDelete) {
  std::string name = Host("k.bin");
  KMFileHandle file = KMFileOpen(name.c_str(), kOpenReadWrite | kOpenCreate, 0x80);
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(5, KMFileWrite(file, "hello", 5));
  EXPECT_EQ(5, KMFileTell(file));
  // From position 5 back by 4, so the read below starts at the "e".
  EXPECT_EQ(1, KMFileSeek(file, -4, 1));
  char two[2];
  EXPECT_EQ(2, KMFileRead(file, two, 2));
  EXPECT_EQ('e', two[0]);
  EXPECT_EQ(5, KMFileLength(file));
  // Two before the end of 5 bytes.
  EXPECT_EQ(3, KMFileSeek(file, -2, 2));
  // The largest 32-bit value is itself out of range, since a position must stay below it.
  EXPECT_EQ(-1, KMFileSeek(file, 0x7FFFFFFF, 0));
  // The position is still 3 after the refused seek, and 3 - 10 is negative.
  EXPECT_EQ(-1, KMFileSeek(file, -10, 1));
  EXPECT_EQ(-1, KMFileSeek(file, 0, 3));
  EXPECT_EQ(0, KMFileClose(file));
  EXPECT_EQ(0, KMFileDelete(name.c_str()));
  EXPECT_FALSE(std::filesystem::exists(name));
  // The file is gone, and deleting must not create it.
  EXPECT_EQ(-1, KMFileDelete(name.c_str()));
}

TEST_F(KernelFiles, AMissingNativeCallDisablesEveryFile) {
  // This is the last name bound, so all the others have been found by then and must be given up
  // again.
  kvddi::HideNativeCall("RtlLargeIntegerSubtract");
  EXPECT_FALSE(BindNativeCalls());
  std::string name = Host("n.bin");
  EXPECT_EQ(nullptr, KMFileOpen(name.c_str(), kOpenWrite | kOpenCreate, 0x80));
  EXPECT_EQ(-1, KMFileWrite(nullptr, "x", 1));
  // Hides nothing any more, so binding again brings the layer back without a restart of the
  // runtime.
  kvddi::HideNativeCall("");
  EXPECT_TRUE(BindNativeCalls());
}

TEST_F(KernelFiles, StdioWriteGrowsAndCloseKeepsTheLogicalBytes) {
  std::string name = Host("out.bin");
  KMStdioFile* f = km::fopen(name.c_str(), "w");
  ASSERT_NE(nullptr, f);
  // A new file is mapped with room for 4096 bytes while its logical end is still 0.
  EXPECT_EQ(4096u, f->file->capacity);
  EXPECT_EQ(0u, f->file->end);
  EXPECT_EQ(10u, km::fwrite("0123456789", 1, 10, f));
  std::string big(5000, 'z');
  EXPECT_EQ(1u, km::fwrite(big.data(), big.size(), 1, f));
  // The first 10 bytes fit the initial room. The next 5000 do not, and the mapping grows to the
  // needed 5010 plus another 4096.
  EXPECT_EQ(10u + 5000 + 4096, f->file->capacity);
  EXPECT_EQ(0, km::fclose(f));
  // Closing must cut the spare room off, leaving 5010 bytes.
  EXPECT_EQ("0123456789" + big, Contents("out.bin"));

  f = km::fopen(name.c_str(), "w");
  km::fwrite("abc", 1, 3, f);
  km::fclose(f);
  EXPECT_EQ("abc", Contents("out.bin"));
  f = km::fopen(name.c_str(), "w");
  km::fclose(f);
  EXPECT_EQ("", Contents("out.bin"));
  // Appending to an empty file first, then to one with content, where the new bytes must land
  // after "de".
  f = km::fopen(name.c_str(), "a");
  km::fwrite("de", 1, 2, f);
  km::fclose(f);
  EXPECT_EQ("de", Contents("out.bin"));
  f = km::fopen(name.c_str(), "a");
  km::fwrite("fg", 1, 2, f);
  km::fclose(f);
  EXPECT_EQ("defg", Contents("out.bin"));
}

TEST_F(KernelFiles, StdioFlagsStickUntilCleared) {
  Make("in.bin", "xyz");
  std::string name = Host("in.bin");
  KMStdioFile* f = km::fopen(name.c_str(), "rb+");
  ASSERT_NE(nullptr, f);
  // There is nothing before position 0 to step back to.
  EXPECT_EQ(-1, km::ungetc('q', f));  // position 0
  char buffer[8];
  // The items are 2 bytes long, so the third byte of "xyz" makes no whole item, but reading it
  // reaches the end.
  EXPECT_EQ(1u, km::fread(buffer, 2, 2, f));  // 3 bytes: one whole item
  EXPECT_TRUE(km::feof(f));
  // At the end, a write succeeds and clears the end of file.
  EXPECT_EQ(1u, km::fwrite("!", 1, 1, f));
  EXPECT_FALSE(km::feof(f));
  EXPECT_EQ(0, km::fseek(f, 1, 0));
  EXPECT_EQ('y', km::fgetc(f));
  // Reading the "y" moved from 1 to 2, and pushing it back returns to 1.
  EXPECT_EQ('y', km::ungetc('y', f));
  EXPECT_EQ(1, km::ftell(f));
  // 1 - 5 is negative. The error this sets blocks reads, writes and even a valid seek until
  // clearerr.
  EXPECT_EQ(-1, km::fseek(f, -5, 1));
  EXPECT_TRUE(km::ferror(f));
  EXPECT_EQ(0u, km::fread(buffer, 1, 1, f));
  EXPECT_EQ(0u, km::fwrite("x", 1, 1, f));
  EXPECT_EQ(-1, km::fseek(f, 0, 0));
  km::clearerr(f);
  EXPECT_EQ(0, km::fseek(f, 0, 0));
  EXPECT_EQ(2u, km::fread(buffer, 1, 2, f));
  // 0x40000000 * 4 is 2^32, which does not fit 32 bits; the request must fail instead of shrinking
  // to a small read.
  EXPECT_EQ(0u, km::fread(buffer, 0x40000000, 4, f));  // 4 GB in all: refused whole
  EXPECT_TRUE(km::ferror(f));
  EXPECT_EQ(0, km::fclose(f));
  // The "!" was written at position 3, right after the original bytes.
  EXPECT_EQ("xyz!", Contents("in.bin"));
  EXPECT_EQ(nullptr, km::fopen(Host("none.bin").c_str(), "r"));
  EXPECT_EQ(nullptr, km::fopen(name.c_str(), "x"));
}

TEST_F(KernelFiles, AReadOnlyMappedFileRefusesWrites) {
  Make("ro.bin", "data");
  std::u16string path = Wide("ro.bin");
  KMMapFile file;
  // The test uses the mapped file directly, so it creates the lock before opening, and after
  // closing frees the name and deletes the lock itself.
  CreateKernelSemaphore(&file.lock);
  ASSERT_NE(nullptr, KMMapFileOpen(path.c_str(), kOpenRead, 0x80, &file));
  EXPECT_EQ(-1, KMMapFileWrite(&file, "X", 1));
  EXPECT_EQ(4, KMMapFileSeek(&file, 0, 2));
  // A read-only mapping may be positioned at its end, 4, but not beyond, because it cannot grow.
  EXPECT_EQ(-1, KMMapFileSeek(&file, 1, 2));
  EXPECT_EQ(0, KMMapFileClose(&file));
  km::free(file.name);
  DeleteKernelSemaphore(&file.lock);
  EXPECT_EQ("data", Contents("ro.bin"));
}

TEST_F(KernelFiles, SeekingPastTheMappingGrowsAWrittenFile) {
  std::u16string path = Wide("seek.bin");
  KMMapFile file;
  CreateKernelSemaphore(&file.lock);
  ASSERT_NE(nullptr,
            KMMapFileOpen(path.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate, 0x80, &file));
  EXPECT_EQ(6000, KMMapFileSeek(&file, 6000, 0));
  // Growth by seeking gives just the 6000 bytes asked for, with no spare room.
  EXPECT_EQ(6000u, file.capacity);
  EXPECT_EQ(1, KMMapFileWrite(&file, "E", 1));
  // The byte written at position 6000 makes the length 6001, and the file on disk must match after
  // closing.
  EXPECT_EQ(6001, KMMapFileLength(&file));
  EXPECT_EQ(-1, KMMapFileSeek(&file, -1, 0));
  EXPECT_EQ(-1, KMMapFileSeek(&file, 0x7FFFFFFF, 0));
  EXPECT_EQ(0, KMMapFileClose(&file));
  km::free(file.name);
  DeleteKernelSemaphore(&file.lock);
  EXPECT_EQ(6001u, std::filesystem::file_size(Host("seek.bin")));
}

TEST_F(KernelFiles, FileBufferOpensAsTheStreamLibrary) {
  // Output alone truncates, but output with input, or with no-replace, does not. Binary without a
  // direction is refused.
  struct Case {
    int mode;
    bool opens;
    int flags;
  } cases[] = {
      {kModeOut, true, kOpenText | kOpenCreate | kOpenWrite | kOpenTruncate},
      {kModeOut | kModeIn | kModeBinary, true, kOpenBinary | kOpenCreate | kOpenReadWrite},
      {kModeAppend, true, kOpenText | kOpenCreate | kOpenAppend | kOpenWrite},
      {kModeIn | kModeNoCreate, true, kOpenText},
      {kModeOut | kModeNoReplace, true, kOpenText | kOpenCreate | kOpenExclusive | kOpenWrite},
      {kModeBinary, false, 0},
  };
  for (const Case& c : cases) {
    int flags = -1;
    EXPECT_EQ(c.opens, KMFileBuf::FlagsOf(c.mode, &flags)) << c.mode;
    if (c.opens) {
      EXPECT_EQ(c.flags, flags) << c.mode;
    }
  }
  // The values show bit 0x800 switching the sharing codes on, with 0x200 adding read and 0x400
  // adding write. A plain permission such as 0644 lacks that bit and shares both.
  EXPECT_EQ(kShareNone, KMFileBuf::SharingOf(0x800));
  EXPECT_EQ(kShareRead, KMFileBuf::SharingOf(0xA00));
  EXPECT_EQ(kShareWrite, KMFileBuf::SharingOf(0xC00));
  EXPECT_EQ(kShareReadWrite, KMFileBuf::SharingOf(0644));
}

TEST_F(KernelFiles, StreamsReadMappedFilesAndWriteThroughKMFiles) {
  std::u16string path = Wide("stream.bin");
  {
    // The writer lives in its own block, so it is destroyed before the contents are read back.
    std::unique_ptr<GFileOutStream> out(OpenKernelFileWriter(path.c_str(), 1));
    ASSERT_TRUE(out && out->IsGood());
    std::string text(700, 'k');
    out->GetByteStream().write(text.data(), static_cast<std::streamsize>(text.size()));
    out->Flush();
    EXPECT_EQ(700u, out->GetPosition());
  }
  EXPECT_EQ(std::string(700, 'k'), Contents("stream.bin"));
  std::unique_ptr<GFileInStream> in(OpenKernelFileReader(path.c_str(), 1));
  ASSERT_TRUE(in && in->IsGood());
  char first[3] = {};
  in->GetByteStream().read(first, 2);
  EXPECT_EQ("kk", std::string(first));
  std::u16string missing = Wide("missing.bin");
  std::unique_ptr<GFileInStream> none(OpenKernelFileReader(missing.c_str(), 1));
  // A missing file still gives a stream object, and only IsGood tells that the open failed.
  ASSERT_NE(nullptr, none);
  EXPECT_FALSE(none->IsGood());
}

}  // namespace
