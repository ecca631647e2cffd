// One job printed by kvprint in the three languages puts its ink on the same
// place of the paper: each stream read back by a reader of its own language
// (the PCL XL and PCL 5 page models of testing/inkbox.h, Ghostscript's bbox
// device for PostScript), within a device pixel at 300 dpi.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "testing/inkbox.h"
#include "testing/jobstream.h"
#include "testing/postscript/gsrunner.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Print(const KvFreshMachine& machine, const std::string& language,
                           const std::string& options, const fs::path& job) {
  const fs::path out = fs::path(machine.Dir()) / ("ink." + language);
  std::error_code ec;
  fs::remove(out, ec);
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT
                              "' --language " + language + " --resolution 300 " + options + " '" +
                              job.string() + "' '" + out.string() + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  std::ifstream in(out, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Ghostscript's ink boxes of a PostScript job, turned into inches from the
// top-left corner of each page as its page device sizes it.
InkReading PostScriptInkPages(const std::vector<uint8_t>& job) {
  InkReading out;
  const std::string ps(job.begin(), job.end());
  std::vector<double> heights;
  const std::regex size("/PageSize \\[(\\d+) (\\d+)\\]");
  double height = 792;
  for (size_t from = 0, end; (end = ps.find("%%PageTrailer", from)) != std::string::npos;
       from = end + 1) {
    const std::string part = ps.substr(from, end - from);
    for (std::sregex_iterator it(part.begin(), part.end(), size), last; it != last; ++it)
      height = std::stod((*it)[2]);
    heights.push_back(height);
  }
  const std::vector<GsBox> boxes = HiResBoxes(RunGhostscript(ps, "bbox"));
  if (boxes.size() != heights.size()) {
    out.error = "PostScript: " + std::to_string(boxes.size()) + " ink boxes for " +
                std::to_string(heights.size()) + " pages";
    return out;
  }
  for (size_t i = 0; i < boxes.size(); ++i) {
    InkPage page;
    page.ink.Add(boxes[i].llx / 72, (heights[i] - boxes[i].ury) / 72, boxes[i].urx / 72,
                 (heights[i] - boxes[i].lly) / 72);
    out.pages.push_back(page);
  }
  return out;
}

InkReading Read(const std::string& language, const std::vector<uint8_t>& bytes) {
  KvJobStream stream = KvSplitJob(bytes);
  if (!stream.ok) return InkReading{{}, language + ": no PJL wrapper"};
  if (language == "pclxl") return XLInkPages(stream.xl);
  if (language == "pcl5") return PclInkPages(std::string(stream.xl.begin(), stream.xl.end()));
  return PostScriptInkPages(stream.xl);
}

// A filled rectangle above an image, and a text on the image (so that its
// glyphs stay inside the box): the ink spans (100, 200) to (300, 400) in
// 1/100 inch from the printable area's corner; the text starts at (120,
// 380). Before, PCL 5 put everything 1/12 inch to the right on Letter
// portrait and 0.3 inch on A4 landscape: its logical page began a quarter
// (a fifth) inch from the paper's edge, not at the printable area.
TEST(InkPlacementTest, EveryLanguageInksTheSamePlaceOfThePaper) {
  const bool ghostscript = GhostscriptAvailable();
  KvFreshMachine machine;
  const fs::path job = fs::path(machine.Dir()) / "ink.job";
  fs::copy_file(KV_SAMPLE_PPM, fs::path(machine.Dir()) / "sample.ppm");
  std::ofstream(job) << "pen none\nbrush #000000\nfont 12 regular 0 DejaVu Sans\npage\n"
                        "rectangle 100 200 300 250\nimage sample.ppm 100 300 300 400\n"
                        "text #FFFFFF 120 380 Ink\nend\n";
  const struct {
    const char* options;
    double x, y;  // the printable area's corner, inches from the paper's top left
  } cases[] = {
      {"--paper letter", 1.0 / 6, 1.0 / 6},
      {"--paper letter --landscape", 0.5, 1.0 / 6},
      {"--paper a4", 1.0 / 6, 1.0 / 6},
      {"--paper a4 --landscape", 0.5, 1.0 / 6},
  };
  const double pixel = 1.0 / 300;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const InkBox want{false, c.x + 1.00, c.y + 2.00, c.x + 3.00, c.y + 4.00};
    std::vector<InkPoint> texts;
    for (const char* language : {"pclxl", "pcl5", "ps"}) {
      SCOPED_TRACE(language);
      if (std::string(language) == "ps" && !ghostscript) continue;
      const InkReading read = Read(language, Print(machine, language, c.options, job));
      EXPECT_EQ(read.error, "");
      ASSERT_EQ(read.pages.size(), 1u);
      const InkBox& got = read.pages[0].ink;
      ASSERT_FALSE(got.empty);
      EXPECT_NEAR(got.left, want.left, pixel);
      EXPECT_NEAR(got.top, want.top, pixel);
      EXPECT_NEAR(got.right, want.right, pixel);
      EXPECT_NEAR(got.bottom, want.bottom, pixel);
      if (std::string(language) == "ps") continue;
      // The text's start point: the job's, and the same in both languages.
      ASSERT_EQ(read.pages[0].texts.size(), 1u);
      texts.push_back(read.pages[0].texts[0]);
      EXPECT_NEAR(texts.back().x, c.x + 1.20, pixel);
      EXPECT_NEAR(texts.back().y, c.y + 3.80, pixel);
    }
  }
}

}  // namespace
