// The README's "Programs" examples, run as they stand there: each block of
// "$ " commands, in order, from the top of a tree whose build/release is this
// build, on a machine where the main job just ran; what they print must
// read as the block shows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/programrun.h"

namespace {

namespace fs = std::filesystem;

struct Example {
  std::string fCommands;  // one a line
  std::string fExpected;  // what they print, standard error and output together
};

// The section's indented blocks that start with a command.
std::vector<Example> Examples(const std::string& readme) {
  const size_t start = readme.find("\n## Programs\n");
  if (start == std::string::npos) return {};
  const size_t end = readme.find("\n## ", start + 1);
  std::vector<std::string> lines =
      kvprogramrun::Lines(readme.substr(start, end == std::string::npos ? end : end - start));
  lines.push_back("");
  std::vector<Example> out;
  std::vector<std::string> block;
  auto flush = [&] {
    while (!block.empty() && block.back().empty()) block.pop_back();
    if (!block.empty() && block[0].rfind("$ ", 0) == 0) {
      Example e;
      for (const std::string& line : block)
        (line.rfind("$ ", 0) == 0 ? e.fCommands : e.fExpected) +=
            (line.rfind("$ ", 0) == 0 ? line.substr(2) : line) + "\n";
      out.push_back(e);
    }
    block.clear();
  };
  for (const std::string& line : lines) {
    if (line.rfind("    ", 0) == 0)
      block.push_back(line.substr(4));
    else if (line.empty() && !block.empty())
      block.push_back("");
    else
      flush();
  }
  flush();
  return out;
}

TEST(ReadmeProgramsTest, EveryExampleWorksAsWrittenOnAFreshMachineAfterTheMainJob) {
  const std::vector<Example> examples = Examples(KvReadText(KV_README));
  ASSERT_GE(examples.size(), 4u) << "the README's Programs section lost its examples";
  std::string all;
  for (const Example& e : examples) all += e.fCommands;
  for (const char* program : {"kvinfopage", "kvscrub ", "kvscrub9x", "kvlmhost"})
    EXPECT_NE(all.find(program), std::string::npos) << program << " has no example";

  // A tree of links: this build as build/release, the sources beside it.
  char pattern[] = "/tmp/kvreadme-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  ASSERT_NE(made, nullptr);
  const fs::path root = made;
  fs::create_directories(root / "build");
  fs::create_directory_symlink(KV_BUILD_DIR, root / "build" / "release");
  for (const char* folder : {"data", "host", "tools"})
    fs::create_directory_symlink(fs::path(KV_SOURCE_DIR) / folder, root / folder);
  const KvProgramRun main = KvRunProgram(
      "KV_MACHINE_DIR=build/machine build/release/host/kvprint data/sample.job sample.pcl",
      root.string());
  ASSERT_EQ(main.fExit, 0) << main.fErr;

  for (const Example& e : examples) {
    const KvProgramRun run = KvRunProgram("exec 2>&1\n" + e.fCommands, root.string());
    EXPECT_TRUE(KvTextMatches(e.fExpected, run.fOut)) << "$ " << e.fCommands << "printed:\n"
                                                      << run.fOut << "\nwhere the README shows:\n"
                                                      << e.fExpected;
  }
  // The examples leave the main job's machine as they found it.
  EXPECT_TRUE(fs::is_regular_file(root / "build" / "machine" / "drivers" / "corvid4400.kvd"));
  const KvProgramRun again = KvRunProgram(
      "KV_MACHINE_DIR=build/machine build/release/host/kvprint data/sample.job sample.pcl",
      root.string());
  EXPECT_EQ(again.fExit, 0) << again.fErr;
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
