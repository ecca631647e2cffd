// The print host end to end on a fresh machine: the kvprint program loads
// kvdrvgfx by name and prints the shipped sample; the stream is read back
// by the PCL XL disassembler of testing/.
#include "host/kvprint/printjob.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "testing/jobstream.h"
#include "testing/testmachine.h"
#include "testing/xldisasm.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Runs kvprint on a job with the options; the job stream, or empty.
std::vector<uint8_t> RunKvprint(const KvFreshMachine& machine, const std::string& options,
                                const std::string& job = KV_SAMPLE_JOB, int* status = nullptr) {
  const fs::path out = fs::path(machine.Dir()) / "job.pcl";
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT "' " + options +
                              " '" + job + "' '" + out.string() + "' >/dev/null 2>&1";
  int rc = std::system(command.c_str());
  if (status) *status = rc;
  return rc == 0 ? ReadBytes(out) : std::vector<uint8_t>();
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(KvprintTest, SamplePrintsOnAFreshMachineAsPjlAndPclXl) {
  KvFreshMachine machine;
  std::vector<uint8_t> bytes = RunKvprint(machine, "");
  ASSERT_FALSE(bytes.empty());
  KvJobStream job = KvSplitJob(bytes);
  ASSERT_TRUE(job.ok);
  EXPECT_NE(job.header.find("@PJL JOB NAME=\"sample.job\"\r\n"), std::string::npos) << job.header;
  EXPECT_NE(job.header.find("@PJL SET RESOLUTION=600\r\n"), std::string::npos) << job.header;
  EXPECT_NE(job.header.find("@PJL ENTER LANGUAGE=PCL XL"), std::string::npos);
  EXPECT_EQ(job.trailer.rfind("\x1b%-12345X@PJL EOJ NAME=\"sample.job\"\r\n", 0), 0u)
      << job.trailer;
  XLDisassembly d = XLDisassemble(job.xl);
  ASSERT_TRUE(d.ok) << d.error;
  const std::string ops = XLOperatorSequence(job.xl);
  EXPECT_EQ(ops.rfind("BeginSession OpenDataSource BeginPage", 0), 0u) << ops;
  EXPECT_EQ(Count(ops, "BeginPage"), 1u);
  EXPECT_NE(ops.find("RectanglePath"), std::string::npos);
  EXPECT_NE(ops.find("BezierRelPath"), std::string::npos) << ops;
  EXPECT_NE(ops.find("LineRelPath"), std::string::npos);
  EXPECT_NE(ops.find("BeginImage ReadImage"), std::string::npos) << ops;
  EXPECT_NE(ops.find("EndPage CloseDataSource EndSession"), std::string::npos);
}

TEST(KvprintTest, SecondRunReusesTheInstalledPrinter) {
  KvFreshMachine machine;
  std::vector<uint8_t> first = RunKvprint(machine, "");
  std::vector<uint8_t> second = RunKvprint(machine, "");
  ASSERT_FALSE(first.empty());
  KvJobStream a = KvSplitJob(first), b = KvSplitJob(second);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(a.xl, b.xl);
}

TEST(KvprintTest, BadInputFailsWithAMessageAndNoOutput) {
  KvFreshMachine machine;
  const fs::path bad = fs::path(machine.Dir()) / "bad.job";
  std::ofstream(bad) << "page\nrectangle 1 2 3\nend\n";
  int status = 0;
  EXPECT_TRUE(RunKvprint(machine, "", bad.string(), &status).empty());
  EXPECT_NE(status, 0);
  EXPECT_TRUE(RunKvprint(machine, "--paper tabloid", KV_SAMPLE_JOB, &status).empty());
  EXPECT_NE(status, 0);
}

}  // namespace
