// One job printed by kvprint in the three languages gives the same sheets:
// its ink on the same place of the paper, within a device pixel at 300 dpi,
// and as many printed pages as copies were asked. Each stream is read back
// by a reader of its own language (the PCL XL and PCL 5 page models of
// testing/inkbox.h, Ghostscript for PostScript), with the copies its PJL
// header asks for (QTY) on top.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "testing/corvidvariant.h"
#include "testing/inkbox.h"
#include "testing/jobstream.h"
#include "testing/postscript/gsrunner.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Print(const KvFreshMachine& machine, const std::string& language,
                           const std::string& options, const fs::path& job) {
  if (language == "ps" && !GhostscriptAvailable()) return {};
  const fs::path out = fs::path(machine.Dir()) / ("ink." + language);
  std::error_code ec;
  fs::remove(out, ec);
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() +
                              "' '" KV_KVPRINT "' --language " + language + " --resolution 300 " +
                              options + " '" + job.string() + "' '" + out.string() +
                              "' >/dev/null 2>&1";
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
TEST(CrossLanguageTest, EveryLanguageInksTheSamePlaceOfThePaper) {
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

// The copies the PJL header asks the printer for (QTY, 1 when absent).
int HeaderCopies(const KvJobStream& stream) {
  const std::regex qty("@PJL SET QTY=(\\d+)\r\n");
  std::smatch m;
  return std::regex_search(stream.header, m, qty) ? std::stoi(m[1]) : 1;
}

// The pages Ghostscript prints of a PostScript job (one file a page, each
// copy of its page device's /NumCopies too).
int GhostscriptPages(const KvFreshMachine& machine, const std::vector<uint8_t>& job) {
  const fs::path folder = fs::path(machine.Dir()) / "gs-pages";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder);
  const fs::path input = folder / "job.ps";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char*>(job.data()), static_cast<std::streamsize>(job.size()));
  const std::string command =
      "gs -q -dSAFER -dNOPAUSE -dBATCH -dFIXEDRESOLUTION -r10 -sDEVICE=pgmraw '-sOutputFile=" +
      (folder / "page%d.pgm").string() + "' '" + input.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  int pages = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    pages += e.path().extension() == ".pgm";
  return pages;
}

// The printed pages of a two-page job, as each language's reader counts
// them with the header's QTY: copies 1, 2 and 5, collated (the shipped
// printers, whose device repeats documents) and not (the same printer told
// to take the collation choice, which is off). Before, a collated
// PostScript job asked for its copies twice, in QTY and in /NumCopies.
TEST(CrossLanguageTest, EveryLanguagePrintsTheCopiesAskedOnce) {
  KvFreshMachine machine;
  const fs::path job = fs::path(machine.Dir()) / "two.job";
  std::ofstream(job) << "pen none\nbrush #000000\npage\nrectangle 100 100 200 200\nend\n"
                        "page\nrectangle 100 100 300 200\nend\n";
  const struct {
    const char* language;
    Corvid4400Language model;
  } languages[] = {{"pclxl", Corvid4400Language::kPclXl},
                   {"pcl5", Corvid4400Language::kPcl5},
                   {"ps", Corvid4400Language::kPostScript}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    if (std::string(l.language) == "ps" && !GhostscriptAvailable()) continue;
    // The printer's defaults with the collation choice taken (451 = 0):
    // without collation its copies are each page's.
    const fs::path uncollated = fs::path(machine.Dir()) / (std::string(l.language) + ".kvd");
    std::ofstream(uncollated, std::ios::binary) << Corvid4400DataFileWith(
        [](GPrinter* printer) {
          MPersistentObject* defaults = kvsettings::Find(printer->GetOwnConfiguration(), 359);
          kvsettings::SetValue(kvsettings::Find(defaults, 365), 451, 0);
        },
        l.model);
    for (bool collated : {true, false}) {
      for (int copies : {1, 2, 5}) {
        SCOPED_TRACE(std::to_string(copies) + (collated ? " collated" : " uncollated"));
        const std::string options = "--copies " + std::to_string(copies) +
                                    (collated ? "" : " --data '" + uncollated.string() + "'");
        const std::vector<uint8_t> bytes = Print(machine, l.language, options, job);
        const KvJobStream stream = KvSplitJob(bytes);
        ASSERT_TRUE(stream.ok);
        int pages = 0;
        if (std::string(l.language) == "ps") {
          pages = GhostscriptPages(machine, stream.xl);
        } else {
          const InkReading read = Read(l.language, bytes);
          EXPECT_EQ(read.error, "");
          EXPECT_EQ(read.pages.size(), 2u);
          for (const InkPage& page : read.pages) pages += page.copies;
        }
        EXPECT_EQ(pages * HeaderCopies(stream), 2 * copies) << stream.header;
        // Collated copies are the whole job again; the others each page's.
        EXPECT_EQ(HeaderCopies(stream) > 1,
                  collated && copies > 1 && std::string(l.language) != "ps");
      }
    }
  }
}

// The paper edge a two-sided job binds, as each language asks for it: the
// PJL header's BINDING (every language), PCL 5's ESC&l..S (1 long, 2 short)
// when the stream sends one, PostScript's /Tumble in the page device, read
// as the printer family does, about the sheet as it is fed (false: the
// long edge; a printer that reads it about the landscape page answers
// FieryXJdict, and its branch is not ours). Long and short, portrait and
// landscape: before, kvprint asked a landscape job for the flip about the
// page's vertical axis, which is the paper's short edge.
TEST(CrossLanguageTest, ATwoSidedJobBindsTheSameEdgeInEveryLanguage) {
  KvFreshMachine machine;
  const fs::path job = fs::path(machine.Dir()) / "two.job";
  std::ofstream(job) << "pen none\nbrush #000000\npage\nrectangle 100 100 200 200\nend\n"
                        "page\nrectangle 100 100 300 200\nend\n";
  const std::regex binding("@PJL SET BINDING=(LONGEDGE|SHORTEDGE)\r\n"), pcl("\x1B&l([012])S"),
      fiery("FieryXJdict known \\{/Duplex true /Tumble \\w+\\}\\{/Duplex true /Tumble (\\w+)\\}"),
      tumble("/Duplex true /Tumble (\\w+)");
  for (const char* orientation : {"", " --landscape"}) {
    for (const std::string edge : {"long", "short"}) {
      SCOPED_TRACE(edge + orientation);
      const std::string want = edge == "long" ? "LONGEDGE" : "SHORTEDGE";
      for (const char* language : {"pclxl", "pcl5", "ps"}) {
        SCOPED_TRACE(language);
        const KvJobStream stream =
            KvSplitJob(Print(machine, language, "--duplex " + edge + orientation, job));
        if (std::string(language) == "ps" && !GhostscriptAvailable()) continue;
        ASSERT_TRUE(stream.ok);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(stream.header, m, binding)) << stream.header;
        EXPECT_EQ(m[1], want);
        const std::string body(stream.xl.begin(), stream.xl.end());
        if (std::string(language) == "pcl5") {
          for (std::sregex_iterator it(body.begin(), body.end(), pcl), end; it != end; ++it)
            EXPECT_EQ((*it)[1], edge == "long" ? "1" : "2");
        } else if (std::string(language) == "ps") {
          ASSERT_TRUE(std::regex_search(body, m, fiery) || std::regex_search(body, m, tumble));
          EXPECT_EQ(m[1], edge == "long" ? "false" : "true");
        }
      }
    }
  }
}

}  // namespace
