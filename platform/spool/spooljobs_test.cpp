/*
 * Checks the spool queue against real files in a fresh machine folder. Jobs are started, written
 * in chosen chunk sizes and ended, then read back, printed or deleted, while the tests compare
 * both the records and the files on disk. The address of an int serves as the printer handle,
 * since the queue just compares keys. The last test runs without the fixture, to reach the
 * temporary folder used when the machine has none.
 */
#include "platform/spool/spooljobs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/spool/winspool.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty, so a missing output fails the comparison with the
// expected bytes.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// Asymmetric bytes: a shifted or repeated chunk shows.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // i * 7 alone would repeat every 256 bytes; i / 251 breaks that. Bytes 1 MiB apart differ by 81
  // or 82 modulo 256, so a buffer written twice or dropped is noticed.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// TearDown empties the queue, which outlives a test because it belongs to the process; otherwise
// jobs would leak into the next test's counts.
class SpoolJobs : public ::testing::Test {
 protected:
  void SetUp() override { AddPrinter(u"Corvid", 0); }
  void TearDown() override { kvspool::ResetSpoolJobs(); }
  void AddPrinter(const std::u16string& name, DWORD attributes) {
    KvPrinterSetup p;
    p.fName = name;
    p.fPort = u"FILE:";
    p.fDriver = u"Corvid 4400";
    p.fAttributes = attributes;
    KvAddPrinter(p);
  }
  // A job ended with the bytes written in chunks of the sizes given, cycled.
  DWORD Spool(DWORD id, const std::vector<uint8_t>& bytes, std::vector<size_t> chunks = {4096},
              const std::u16string& printer = u"Corvid") {
    EXPECT_TRUE(kvspool::StartSpoolJob(&fKey, id, printer, u"Report"));
    size_t at = 0;
    // The last chunk is cut to what is left. With bytes to write, chunks must hold a nonzero size
    // or the loop would not end; with none, the job is ended empty.
    for (size_t i = 0; at < bytes.size(); ++i) {
      const size_t n = std::min(chunks[i % chunks.size()], bytes.size() - at);
      EXPECT_EQ(kvspool::WriteSpoolJob(&fKey, bytes.data() + at, n), kvspool::SpoolWrite::kWritten);
      at += n;
    }
    EXPECT_TRUE(kvspool::EndSpoolJob(&fKey));
    return id;
  }
  // An unknown id gives a default record, so a forgotten job reads as neither ended nor printed.
  kvspool::SpoolJob Record(DWORD id) {
    for (const kvspool::SpoolJob& job : kvspool::SpoolJobs())
      if (job.fId == id) return job;
    return {};
  }

  KvFreshMachine fMachine;
  int fKey = 0;
};

TEST_F(SpoolJobs, WritesGoToTheSpoolFileAsTheyComeAndReadBackWhole) {
  // Chunks of one byte, of the buffer's size and larger, across its edge.
  const std::vector<uint8_t> bytes = Pattern((3u << 20) + 17);
  ASSERT_TRUE(kvspool::StartSpoolJob(&fKey, 5, u"Corvid", u"Report"));
  ASSERT_EQ(kvspool::SpoolJobs().size(), 1u);
  const std::string file = kvspool::SpoolJobs()[0].fFile;
  EXPECT_EQ(fs::path(file).parent_path(), fs::path(fMachine.Dir()) / "spool");
  EXPECT_TRUE(fs::exists(file)) << "the file is made when the job starts";
  EXPECT_FALSE(kvspool::StartSpoolJob(&fKey, 6, u"Corvid", u"Other")) << "one job a key";
  std::vector<uint8_t> none;
  EXPECT_FALSE(kvspool::ReadSpoolJob(5, &none)) << "an open job cannot be read";
  kvspool::CancelSpoolJob(&fKey);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(kvspool::SpoolJobs().empty());

  // The writes come to 1, 1048576 and 2097168 bytes, the third cut from 3 MiB to the rest. The
  // single byte first puts the following ones out of step with the 1 MiB buffer.
  Spool(7, bytes, {1, 1u << 20, 3u << 20, 5});
  const kvspool::SpoolJob job = Record(7);
  EXPECT_TRUE(job.fEnded);
  EXPECT_FALSE(job.fPrinted);
  EXPECT_EQ(job.fPrinter, u"Corvid");
  EXPECT_EQ(job.fDocument, u"Report");
  EXPECT_EQ(job.fSize, bytes.size());
  EXPECT_EQ(FileBytes(job.fFile), bytes);
  std::vector<uint8_t> read;
  ASSERT_TRUE(kvspool::ReadSpoolJob(7, &read));
  EXPECT_EQ(read, bytes);
  // Ending the job released the key, so a late write finds no open job.
  EXPECT_EQ(kvspool::WriteSpoolJob(&fKey, "x", 1), kvspool::SpoolWrite::kNoJob);
  // An empty job is a job too.
  Spool(8, {});
  ASSERT_TRUE(kvspool::ReadSpoolJob(8, &read));
  EXPECT_TRUE(read.empty());
}

TEST_F(SpoolJobs, PrintingMovesTheFileAndForgetsTheJobUnlessThePrinterKeepsPrintedDocuments) {
  AddPrinter(u"Keeper", PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS | PRINTER_ATTRIBUTE_LOCAL);
  const std::vector<uint8_t> bytes = Pattern(100000);
  const std::string out = fMachine.Dir() + "/out.prn";
  struct Case {
    const char* name;
    std::u16string printer;
    bool kept;
  };
  // Incremented before use, so the cases spool jobs 2 and 3, and after the loop id names the one
  // that was kept.
  DWORD id = 1;
  for (const Case& c : {Case{"plain", u"Corvid", false}, Case{"keeper", u"Keeper", true}}) {
    SCOPED_TRACE(c.name);
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the job is printed.
    std::ofstream(out) << "an older output is replaced";
    Spool(++id, bytes, {4096}, c.printer);
    const std::string file = Record(id).fFile;
    EXPECT_EQ(kvspool::PrintSpoolJob(id, out), "");
    EXPECT_EQ(FileBytes(out), bytes);
    EXPECT_EQ(fs::exists(file), c.kept);
    EXPECT_EQ(Record(id).fPrinted, c.kept);
    // The first job has left the queue before the second is spooled, so the kept job stands alone.
    EXPECT_EQ(kvspool::SpoolJobs().size(), c.kept ? 1u : 0u);
  }
  EXPECT_TRUE(kvspool::DeleteSpoolJob(id));
  EXPECT_FALSE(kvspool::DeleteSpoolJob(id));
  EXPECT_TRUE(fs::is_empty(fMachine.Dir() + "/spool")) << "no spool file stays behind";
}

TEST_F(SpoolJobs, AnOutputThatIsALinkIsWrittenThroughAndAFailedPrintKeepsTheJob) {
  const std::vector<uint8_t> bytes = Pattern(5000);
  const std::string target = fMachine.Dir() + "/target.prn", link = fMachine.Dir() + "/link.prn";
  std::ofstream(target) << "old";
  fs::create_symlink(target, link);
  Spool(3, bytes);
  // A link is not a plain output: the bytes are copied into its target, and the job is then erased
  // with its spool file.
  EXPECT_EQ(kvspool::PrintSpoolJob(3, link), "");
  EXPECT_TRUE(fs::is_symlink(link)) << "the link is not replaced by the spool file";
  EXPECT_EQ(FileBytes(target), bytes);
  EXPECT_TRUE(kvspool::SpoolJobs().empty());

  Spool(4, bytes);
  const std::string missing = fMachine.Dir() + "/no/such/folder/out.prn";
  // A missing path counts as plain, so the rename is tried; it fails for the missing folder, not
  // for crossing file systems, and no copy is started.
  EXPECT_EQ(kvspool::PrintSpoolJob(4, missing), "cannot write " + missing);
  EXPECT_FALSE(fs::exists(missing + ".partial"));
  std::vector<uint8_t> read;
  ASSERT_TRUE(kvspool::ReadSpoolJob(4, &read)) << "the job waits to be printed again";
  EXPECT_EQ(read, bytes);
  EXPECT_EQ(kvspool::PrintSpoolJob(99, target), "the job 99 is not queued");
}

TEST(SpoolJobsInMemory, AMachineWithoutAFolderSpoolsToATemporaryFolderOfTheProcess) {
  const char* saved = std::getenv("KV_MACHINE_DIR");
  // Copied before the variable is unset, because the text getenv points to may not survive that.
  const std::string keep = saved ? saved : "";
  ::unsetenv("KV_MACHINE_DIR");
  int key = 0;
  ASSERT_TRUE(kvspool::StartSpoolJob(&key, 1, u"Corvid", u"Report"));
  const std::string folder = kvspool::SpoolFolder();
  EXPECT_EQ(fs::path(folder).parent_path(), fs::temp_directory_path());
  EXPECT_EQ(fs::path(kvspool::SpoolJobs()[0].fFile).parent_path(), folder);
  kvspool::ResetSpoolJobs();
  // Resetting deletes the jobs' files but not the folder, which the queue remembers for later jobs
  // until the process ends.
  EXPECT_TRUE(fs::is_empty(folder));
  if (saved) ::setenv("KV_MACHINE_DIR", keep.c_str(), 1);
}

}  // namespace
