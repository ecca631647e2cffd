// Every sample job through each of the three printer languages by the
// kvprint program on a fresh machine: each stream read back by its own
// reader (the PCL XL and PCL 5 disassemblers, Ghostscript with the DSC
// checker), and the three streams of one job agreeing page for page.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "framework/pdl/pclxl/xlenums.h"
#include "host/kvprint/jobfile.h"
#include "platform/ddi/font/engfont.h"
#include "testing/corvidvariant.h"
#include "testing/jobstream.h"
#include "testing/pcl5disasm.h"
#include "testing/postscript/dscparser.h"
#include "testing/postscript/gsrunner.h"
#include "testing/rasterdecode.h"
#include "testing/sfntbuilder.h"
#include "testing/testmachine.h"
#include "testing/xldisasm.h"
#include "testing/xlfontdecode.h"

namespace {

namespace fs = std::filesystem;

// A page as a stream describes it: its paper, its orientation and the
// number of images on it (which tells the sample's pages apart).
struct PageSummary {
  std::string paper;
  bool landscape = false;
  int images = 0;
  bool operator==(const PageSummary&) const = default;
};

std::string Describe(const std::vector<PageSummary>& pages) {
  std::string s;
  for (const PageSummary& p : pages)
    s += "[" + p.paper + (p.landscape ? " landscape " : " portrait ") + std::to_string(p.images) +
         "]";
  return s;
}

struct KvprintRun {
  int status = -1;  // the exit code, -1 when kvprint did not exit
  std::vector<uint8_t> bytes;
  bool outputExists = false;
  std::string printed, messages;  // what kvprint wrote on stdout and on stderr
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

KvprintRun RunKvprint(const KvFreshMachine& machine, const std::string& language,
                      const std::string& options, const std::string& job,
                      const std::string& name = "job.out") {
  const fs::path out = fs::path(machine.Dir()) / name;
  const fs::path printed = fs::path(machine.Dir()) / "stdout.txt",
                 messages = fs::path(machine.Dir()) / "stderr.txt";
  std::error_code ec;
  fs::remove(out, ec);
  // Without a job, kvprint is given the options alone.
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT "' " +
                              (language.empty() ? "" : "--language " + language + " ") + options +
                              (job.empty() ? "" : " '" + job + "' '" + out.string() + "'") + " >'" +
                              printed.string() + "' 2>'" + messages.string() + "'";
  KvprintRun run;
  const int status = std::system(command.c_str());
  if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  run.outputExists = fs::exists(out);
  std::ifstream in(out, std::ios::binary);
  run.bytes.assign(std::istreambuf_iterator<char>(in), {});
  run.printed = ReadText(printed);
  run.messages = ReadText(messages);
  return run;
}

kvprint::PpmImage Sample() {
  kvprint::PpmImage ppm;
  EXPECT_EQ(kvprint::ReadPpm(KV_SAMPLE_PPM, &ppm), "");
  return ppm;
}

// The sample as an 8-bit palette image prints it (the job file's image8):
// an image of more than 256 colours is reduced to 3 bits of red and green
// and 2 of blue, each level spread evenly over 0 to 255.
kvprint::PpmImage PaletteSample() {
  kvprint::PpmImage ppm = Sample();
  std::set<std::vector<uint8_t>> colours;
  for (size_t i = 0; i + 2 < ppm.rgb.size(); i += 3)
    colours.insert({ppm.rgb[i], ppm.rgb[i + 1], ppm.rgb[i + 2]});
  if (colours.size() <= 256) return ppm;
  for (size_t i = 0; i < ppm.rgb.size(); ++i) {
    const int bits = i % 3 == 2 ? 2 : 3, top = (1 << bits) - 1;
    ppm.rgb[i] = static_cast<uint8_t>((ppm.rgb[i] >> (8 - bits)) * 255 / top);
  }
  return ppm;
}

// Rows of the image equal to the sample's pixels (red, green, blue).
// Exact, or for a JPEG image (which loses detail) within a small mean and
// a bounded largest difference of the samples.
bool RowsAreTheSample(const std::vector<std::vector<uint8_t>>& rows, const kvprint::PpmImage& s,
                      bool jpeg = false) {
  const size_t row = size_t(s.width) * 3;
  if (rows.size() != size_t(s.height)) return false;
  uint64_t total = 0;
  for (int32_t y = 0; y < s.height; ++y) {
    if (rows[size_t(y)].size() < row) return false;
    for (size_t i = 0; i < row; ++i) {
      const int d = std::abs(int(s.rgb[size_t(y) * row + i]) - int(rows[size_t(y)][i]));
      if (d != 0 && (!jpeg || d > 96)) return false;
      total += uint64_t(d);
    }
  }
  return total <= uint64_t(row) * uint64_t(s.height) * 8;
}

// The images of a stream that decode to the sample: 24-bit ones and 8-bit
// palette ones.
struct ImagesDecoded {
  int direct = 0, palette = 0;
};

// ---- PCL XL ----

std::vector<PageSummary> ReadPclXl(const KvJobStream& job, ImagesDecoded* decoded,
                                   std::string* problem) {
  std::vector<PageSummary> pages;
  XLDisassembly d = XLDisassemble(job.xl);
  if (!d.ok) {
    *problem = "PCL XL: " + d.error;
    return pages;
  }
  const std::regex media("MediaSize=ubyte\\[\\d+\\]\"([A-Z0-9]+)\""),
      orientation("Orientation=ubyte\\((\\d)\\)");
  for (const std::string& line : d.lines) {
    std::smatch m;
    if (line.rfind("BeginPage", 0) == 0) {
      PageSummary page;
      if (std::regex_search(line, m, media)) page.paper = m[1];
      if (std::regex_search(line, m, orientation)) page.landscape = m[1] == "1";
      if (page.paper.empty()) *problem = "PCL XL: a page without a media size: " + line;
      pages.push_back(page);
    } else if (line.rfind("BeginImage", 0) == 0 && !pages.empty()) {
      ++pages.back().images;
    }
  }
  // Every image is the sample's: 24-bit ones its pixels, 8-bit indexed
  // ones through their palette the pixels of its palette reduction.
  const kvprint::PpmImage sample = Sample(), reduced = PaletteSample();
  int n = 0;
  for (const XLImage& image : d.images) {
    if (image.pattern) continue;
    ++n;
    const bool size = image.width == uint32_t(sample.width) &&
                      image.height == uint32_t(sample.height) && image.bitsPerComponent == 8;
    const bool jpeg = std::find(image.modes.begin(), image.modes.end(),
                                uint8_t{kXLJPEGCompression}) != image.modes.end();
    if (size && image.components == 3 && RowsAreTheSample(image.rows, sample, jpeg)) {
      ++decoded->direct;
      continue;
    }
    auto pixels = image.indexed ? kvtest::ExpandIndices(image.rows, image.width, image.palette,
                                                        image.paletteComponents)
                                : std::nullopt;
    if (size && pixels && image.paletteComponents == 3 && RowsAreTheSample(*pixels, reduced))
      ++decoded->palette;
    else
      *problem = "PCL XL: image " + std::to_string(n) + " is not the sample's pixels";
  }
  for (PageSummary& p : pages) {
    if (p.paper == "LETTER") p.paper = "Letter";
    if (p.paper == "LEGAL") p.paper = "Legal";
  }
  return pages;
}

// ---- PCL 5 ----

std::vector<PageSummary> ReadPcl5(const KvJobStream& job, ImagesDecoded* decoded,
                                  std::string* problem) {
  std::vector<PageSummary> pages;
  const std::string bytes(job.xl.begin(), job.xl.end());
  PclDisassembly d = PclDisassemble(bytes);
  if (!d.ok) {
    *problem = "PCL 5: " + d.error;
    return pages;
  }
  // The printer's page-size codes; a size holds until the next one.
  const std::map<std::string, std::string> sizes = {{"2", "Letter"}, {"3", "Legal"}, {"26", "A4"}};
  const std::regex size("ESC&l(\\d+)A"), orientation("ESC&l(\\d)O");
  PageSummary page;
  bool oriented = false;
  for (const std::string& line : d.lines) {
    std::smatch m;
    if (std::regex_match(line, m, size)) {
      auto found = sizes.find(m[1]);
      page.paper = found == sizes.end() ? "code " + std::string(m[1]) : found->second;
    } else if (std::regex_match(line, m, orientation)) {
      page.landscape = m[1] == "1";
      oriented = true;
    } else if (line.rfind("ESC*r", 0) == 0 && line.back() == 'A') {
      ++page.images;
    } else if (line == "FF") {
      if (!oriented || page.paper.empty())
        *problem =
            "PCL 5: page " + std::to_string(pages.size() + 1) + " lacks its size or orientation";
      pages.push_back(page);
      page.images = 0;
      oriented = false;
    }
  }
  // Every raster image is the sample's: those of a direct palette its
  // pixels, those of an 8-bit indexed one through the palette's entries the
  // pixels of its palette reduction.
  const kvprint::PpmImage sample = Sample(), reduced = PaletteSample();
  int n = 0;
  for (const PclRasterImage& image : PclRasterImages(bytes)) {
    ++n;
    const size_t width = size_t(sample.width);
    const bool size = image.width == sample.width && image.height == sample.height;
    if (size && image.pixelEncoding == 3) {
      auto rows = PclDecodeRaster(image, width * 3);
      if (rows && RowsAreTheSample(*rows, sample)) {
        ++decoded->direct;
        continue;
      }
    } else if (size && image.pixelEncoding == 1 && image.bitsPerIndex == 8) {
      auto rows = PclDecodeRaster(image, width);
      auto pixels = rows ? kvtest::ExpandIndices(*rows, width, image.palette, 3) : std::nullopt;
      if (pixels && RowsAreTheSample(*pixels, reduced)) {
        ++decoded->palette;
        continue;
      }
    }
    *problem = "PCL 5: raster image " + std::to_string(n) + " is not the sample's pixels";
  }
  return pages;
}

// ---- PostScript ----

struct PsPages {
  std::vector<PageSummary> pages;
  std::vector<GsBox> inkBoxes;
  std::vector<double> heights;  // each page's height in points
};

PsPages ReadPostScript(const KvJobStream& job, std::string* problem) {
  PsPages out;
  const std::string ps(job.xl.begin(), job.xl.end());
  DscDocument dsc = ParseDsc(ps);
  if (!dsc.ok()) *problem = "DSC: " + dsc.Report();
  // The page size each page is printed on: the last page-device size
  // before the page's end.
  const std::regex size("/PageSize \\[(\\d+) (\\d+)\\]");
  size_t from = 0;
  int width = 0, height = 0;
  for (int page = 1; page <= dsc.pages; ++page) {
    size_t end = ps.find("%%PageTrailer", from);
    if (end == std::string::npos) break;
    const std::string part = ps.substr(from, end - from);
    for (std::sregex_iterator it(part.begin(), part.end(), size), last; it != last; ++it) {
      width = std::stoi((*it)[1]);
      height = std::stoi((*it)[2]);
    }
    PageSummary p;
    const int shortSide = std::min(width, height), longSide = std::max(width, height);
    p.paper = shortSide == 612 && longSide == 792    ? "Letter"
              : shortSide == 612 && longSide == 1008 ? "Legal"
              : shortSide == 595 && longSide == 842
                  ? "A4"
                  : std::to_string(width) + "x" + std::to_string(height);
    p.landscape = width > height;
    out.pages.push_back(p);
    out.heights.push_back(height);
    from = end + 1;
  }
  if (!GhostscriptAvailable()) return out;
  GsRun run = RunGhostscript(ps, "bbox");
  for (const std::string& p : GsProblems(run, dsc.pages, "bbox")) *problem += "gs: " + p + "\n";
  out.inkBoxes = HiResBoxes(run);
  return out;
}

struct Case {
  const char* job;
  const char* options;
  std::vector<PageSummary> pages;  // what the job's pages must be
  std::vector<std::string> pjl;    // lines of the PJL header besides PAPER
  int fonts;                       // the job's downloaded fonts (its font lines)
  ImagesDecoded images;            // its image and image8 lines
};

// The fonts a stream downloads: PCL XL font headers, PCL 5 soft-font
// headers, the PostScript device's font names.
int DownloadedFonts(const std::string& language, const KvJobStream& job) {
  const std::string bytes(job.xl.begin(), job.xl.end());
  int n = 0;
  if (language == "pclxl") {
    for (const std::string& op : XLDisassemble(job.xl).operators) n += op == "BeginFontHeader";
  } else if (language == "pcl5") {
    for (const std::string& line : PclDisassemble(bytes).lines) n += line.rfind("ESC)s", 0) == 0;
  } else {
    std::set<std::string> names;
    const std::regex name("/F\\d{3}000\\b");
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), name), end; it != end; ++it)
      names.insert(it->str());
    n = static_cast<int>(names.size());
  }
  return n;
}

const Case kCases[] = {
    {KV_SAMPLE_JOB, "", {{"Letter", false, 2}}, {"@PJL SET DUPLEX=OFF"}, 5, {1, 1}},
    {KV_SAMPLE_JOB,
     "--paper legal --landscape --copies 2",
     {{"Legal", true, 2}},
     {"@PJL SET QTY=2"},
     5,
     {1, 1}},
    {KV_PAGES_JOB,
     "",
     {{"Letter", false, 0}, {"Letter", false, 1}, {"Letter", false, 2}},
     {"@PJL SET DUPLEX=OFF"},
     1,
     {2, 1}},
    {KV_PAGES_JOB,
     "--paper a4 --landscape --duplex long",
     {{"A4", true, 0}, {"A4", true, 1}, {"A4", true, 2}},
     {"@PJL SET DUPLEX=ON"},
     1,
     {2, 1}},
};

// One job, three languages: each stream reads back, and the page count,
// each page's paper and orientation and the order of the pages are the
// job's in all three.
TEST(KvprintLanguagesTest, EverySampleGivesTheSamePagesInEveryLanguage) {
  KvFreshMachine machine;
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(fs::path(c.job).filename()) + " " + c.options);
    std::vector<PageSummary> xl, pcl5;
    PsPages ps;
    for (const char* language : {"pclxl", "pcl5", "ps"}) {
      SCOPED_TRACE(language);
      KvprintRun run = RunKvprint(machine, language, c.options, c.job);
      ASSERT_EQ(run.status, 0);
      KvJobStream job = KvSplitJob(run.bytes);
      ASSERT_TRUE(job.ok);
      std::string problem;
      ImagesDecoded images;
      const std::string language_line = job.header.substr(job.header.rfind("@PJL ENTER"));
      if (std::string(language) == "pclxl") {
        EXPECT_EQ(language_line, "@PJL ENTER LANGUAGE=PCLXL\r\n");
        xl = ReadPclXl(job, &images, &problem);
        // Read by the font reader of the format: every glyph shown was
        // downloaded once before its text.
        EXPECT_GT(xlfont::ExpectShownGlyphsDownloadedOnceBeforeUse(run.bytes), 0u);
      } else if (std::string(language) == "pcl5") {
        EXPECT_EQ(language_line, "@PJL ENTER LANGUAGE=PCL\r\n");
        pcl5 = ReadPcl5(job, &images, &problem);
      } else {
        EXPECT_EQ(language_line, "@PJL ENTER LANGUAGE=POSTSCRIPT\r\n");
        ps = ReadPostScript(job, &problem);
      }
      EXPECT_EQ(problem, "");
      if (std::string(language) != "ps") {
        EXPECT_EQ(images.direct, c.images.direct);
        EXPECT_EQ(images.palette, c.images.palette);
      }
      EXPECT_EQ(DownloadedFonts(language, job), c.fonts);
      std::string paper = c.pages[0].paper;
      for (char& ch : paper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_NE(job.header.find("@PJL SET PAPER=" + paper + "\r\n"), std::string::npos)
          << job.header;
      for (const std::string& line : c.pjl) {
        // A PostScript job asks for its copies in its page device alone.
        if (std::string(language) == "ps" && line.rfind("@PJL SET QTY=", 0) == 0) {
          EXPECT_EQ(job.header.find("QTY"), std::string::npos) << job.header;
          const std::string ps(job.xl.begin(), job.xl.end());
          EXPECT_NE(ps.find("/NumCopies " + line.substr(13)), std::string::npos);
          continue;
        }
        EXPECT_NE(job.header.find(line + "\r\n"), std::string::npos) << job.header;
      }
    }
    EXPECT_EQ(Describe(xl), Describe(c.pages));
    EXPECT_EQ(Describe(pcl5), Describe(c.pages));
    // The PostScript pages' images are told apart by their ink below.
    std::vector<PageSummary> expected = c.pages;
    for (PageSummary& p : expected) p.images = 0;
    EXPECT_EQ(Describe(ps.pages), Describe(expected));
  }
}

// Ghostscript's ink box of each PostScript page is the job's outermost
// drawing, within a device pixel; boxes in 1/100 inch from the printable
// area's corner. The three-page sample: its rectangle (100, 100) to
// (300 + 100 x page, 500). The sample page: the banner's left and top
// edges (50, 30), the right edges of the hatched rectangle and the images
// (770), and the 10-unit pen of the last line, round-joined 5 below its
// lowest point (1025).
TEST(KvprintLanguagesTest, PostScriptInkMatchesTheJobWithinADevicePixel) {
  if (!GhostscriptAvailable()) GTEST_SKIP() << "no gs";
  struct Box {
    double left, top, right, bottom;
  };
  struct Ink {
    const char* job;
    const char* options;
    double x, y;             // the printable area's corner, inches from the top left
    std::vector<Box> boxes;  // each page's
  };
  const std::vector<Box> pages = {{100, 100, 400, 500}, {100, 100, 500, 500}, {100, 100, 600, 500}};
  const Box sample = {50, 30, 770, 1030};
  const Ink inks[] = {
      {KV_PAGES_JOB, "", 1.0 / 6, 1.0 / 6, pages},
      {KV_PAGES_JOB, "--paper a4 --landscape", 0.5, 1.0 / 6, pages},
      {KV_SAMPLE_JOB, "", 1.0 / 6, 1.0 / 6, {sample}},
      {KV_SAMPLE_JOB, "--paper a4", 1.0 / 6, 1.0 / 6, {sample}},
  };
  KvFreshMachine machine;
  const double pixel = 72.0 / 600;
  for (const Ink& o : inks) {
    SCOPED_TRACE(std::string(fs::path(o.job).filename()) + " " + o.options);
    KvprintRun run = RunKvprint(machine, "ps", o.options, o.job);
    ASSERT_EQ(run.status, 0);
    KvJobStream job = KvSplitJob(run.bytes);
    ASSERT_TRUE(job.ok);
    std::string problem;
    PsPages ps = ReadPostScript(job, &problem);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(ps.inkBoxes.size(), o.boxes.size());
    ASSERT_EQ(ps.heights.size(), o.boxes.size());
    for (size_t i = 0; i < o.boxes.size(); ++i) {
      const double h = ps.heights[i];
      const Box& b = o.boxes[i];
      const GsBox want{(b.left / 100 + o.x) * 72, h - (b.bottom / 100 + o.y) * 72,
                       (b.right / 100 + o.x) * 72, h - (b.top / 100 + o.y) * 72};
      const GsBox& got = ps.inkBoxes[i];
      EXPECT_NEAR(got.llx, want.llx, pixel) << "page " << i + 1;
      EXPECT_NEAR(got.lly, want.lly, pixel) << "page " << i + 1;
      EXPECT_NEAR(got.urx, want.urx, pixel) << "page " << i + 1;
      EXPECT_NEAR(got.ury, want.ury, pixel) << "page " << i + 1;
    }
  }
}

// Each failure says why, with the exit code of its kind (2 for the command
// line, 1 for the job), and leaves no output file, partial or whole: an
// unknown language, a job that fails in a device's road, a job asking the
// model for what it lacks (two-sided printing without the duplex unit, in
// each language), an output that cannot be written.
TEST(KvprintLanguagesTest, FailuresLeaveNoOutputBehind) {
  KvFreshMachine machine;
  const fs::path missing = fs::path(machine.Dir()) / "missing.job";
  std::ofstream(missing) << "page\nimage nothere.ppm 10 10 100 100\nend\n";
  struct Failure {
    const char* language;
    std::string job;
    std::string options;
    int status;
    std::string message;
  };
  std::vector<Failure> failures = {
      {"pcl6", KV_SAMPLE_JOB, "", 2, "unknown --language pcl6 (one of pclxl|pcl5|ps)\nusage: "},
      {"", "", "--language", 2, "--language needs one of pclxl|pcl5|ps\nusage: "},
      // The job file taken for the language.
      {"", KV_SAMPLE_JOB, "--language", 2, "sample.job (one of pclxl|pcl5|ps)\nusage: "},
  };
  for (const Corvid4400Model& model : kCorvid4400Models)
    failures.push_back(
        {model.option, missing.string(), "", 1, "nothere.ppm: cannot open the image\n"});
  auto check = [](const KvFreshMachine& on, const Failure& f) {
    SCOPED_TRACE(std::string(f.language) + " " + f.job + " " + f.options);
    KvprintRun run = RunKvprint(on, f.language, f.options, f.job);
    EXPECT_EQ(run.status, f.status);
    EXPECT_NE(run.messages.find(f.message), std::string::npos) << run.messages;
    EXPECT_FALSE(run.outputExists);
  };
  for (const Failure& f : failures) check(machine, f);
  // Each model without its duplex unit, on a machine where its printer is
  // installed from that data file.
  KvFreshMachine simplex;
  for (const Corvid4400Model& model : kCorvid4400Models) {
    const std::string bytes = Corvid4400DataFileWith(RemoveDuplexUnit, model.language);
    ASSERT_FALSE(bytes.empty());
    const fs::path data = fs::path(simplex.Dir()) / (std::string("simplex-") + model.option);
    std::ofstream(data, std::ios::binary) << bytes;
    check(simplex,
          {model.option, KV_SAMPLE_JOB, "--duplex long --data '" + data.string() + "'", 1,
           "the printer has no duplex unit installed; it offers one-sided printing only\n"});
  }
  // An output folder that does not exist: nothing is written anywhere.
  for (const char* language : {"pclxl", "pcl5", "ps"}) {
    KvprintRun run = RunKvprint(machine, language, "", KV_SAMPLE_JOB, "no/such/folder/job.out");
    EXPECT_EQ(run.status, 1) << language;
    EXPECT_NE(run.messages.find("cannot write "), std::string::npos) << run.messages;
    EXPECT_FALSE(fs::exists(fs::path(machine.Dir()) / "no")) << language;
  }
}

// --help prints the usage with the languages on the standard output and
// succeeds, with no job or output file named.
TEST(KvprintLanguagesTest, HelpNamesEveryLanguage) {
  KvFreshMachine machine;
  for (const char* options : {"--help", "--paper a4 --help"}) {
    SCOPED_TRACE(options);
    KvprintRun run = RunKvprint(machine, "", options, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.messages, "");
    EXPECT_EQ(run.printed.rfind("usage: ", 0), 0u) << run.printed;
    for (const char* shown : {"[--language pclxl|pcl5|ps]", "pclxl (PCL XL, the default)",
                              "pcl5 (PCL 5", "ps (PostScript level 2)"})
      EXPECT_NE(run.printed.find(shown), std::string::npos) << shown << "\n" << run.printed;
  }
}

// A text in a face the printer holds (Courier New, Courier) travels as character codes in the
// printer's font, selected by its device name, with no download for it;
// a face the printer lacks is still downloaded. Once the machine has a
// TrueType "Courier New" (a renamed copy of an installed monospaced face)
// in its own font folder, as an application's system would; once it has
// none, and the engine's mapper offers the printer's face all the same
// (before, the text failed: no installed font had the face).
void ExpectPrinterFontsSelected(bool installed) {
  KvFreshMachine machine;
  if (installed) {
    ASSERT_TRUE(
        ttftest::InstallRenamedFont(machine.Dir(), KV_MONO_FONT, u"Courier New", "CourierNew.ttf"));
  }
  const fs::path job = fs::path(machine.Dir()) / "resident.job";
  std::ofstream(job) << "font 12 regular 0 Courier New\npage\ntext #000000 100 100 Resident\n"
                        "font 12 regular 0 DejaVu Sans\ntext #000000 100 200 Download\n"
                        "font 12 bold 0 Courier\ntext #000000 100 300 Printer\nend\n";
  for (const char* language : {"pclxl", "pcl5", "ps"}) {
    SCOPED_TRACE(language);
    KvprintRun run = RunKvprint(machine, language, "", job.string());
    ASSERT_EQ(run.status, 0);
    KvJobStream stream = KvSplitJob(run.bytes);
    ASSERT_TRUE(stream.ok);
    EXPECT_EQ(DownloadedFonts(language, stream), 1);  // DejaVu Sans only
    const std::string bytes(stream.xl.begin(), stream.xl.end());
    if (std::string(language) == "pclxl") {
      const XLDisassembly d = XLDisassemble(stream.xl);
      ASSERT_TRUE(d.ok) << d.error;
      std::string all;
      for (const std::string& line : d.lines) all += line + "\n";
      // The printer's 16-character name in Windows Latin 1 (19U), then the
      // text in its codes.
      const size_t select = all.find(
          "SetFont FontName=ubyte[16]\"Courier         \" CharSize=real32(100) "
          "SymbolSet=uint16(629)");
      ASSERT_NE(select, std::string::npos) << all;
      const size_t text = all.find("Text TextData=ubyte[8]\"Resident\"", select);
      EXPECT_NE(text, std::string::npos) << all;
      EXPECT_EQ(all.find("BeginFontHeader"), all.rfind("BeginFontHeader")) << all;
      EXPECT_LT(text, all.find("BeginFontHeader")) << all;
      // "Courier" in bold is the printer's bold style.
      EXPECT_NE(all.find("SetFont FontName=ubyte[16]\"Courier       Bd\""), std::string::npos)
          << all;
    } else if (std::string(language) == "pcl5") {
      const PclDisassembly d = PclDisassemble(bytes);
      ASSERT_TRUE(d.ok) << d.error;
      std::string all;
      for (const std::string& line : d.lines) all += line + "\n";
      // Windows Latin 1, then Courier (typeface 4099) by pitch and height:
      // 12 points, 10 characters an inch.
      const size_t select =
          all.find("ESC(19U\nESC(s0P\nESC(s10.00H\nESC(s12.00V\nESC(s0S\nESC(s0B\nESC(s4099T\n");
      ASSERT_NE(select, std::string::npos) << all;
      EXPECT_NE(all.find("TEXT \"Resident\"", select), std::string::npos) << all;
    } else {
      // The standard font re-encoded for Windows Latin 1, then the codes.
      const std::regex shown("\\(Courier000\\) DF\\s*<5265736964656E74>");
      EXPECT_TRUE(std::regex_search(bytes, shown)) << bytes.substr(bytes.size() - 1500);
      if (GhostscriptAvailable()) {
        GsRun gs = RunGhostscript(bytes, "bbox");
        EXPECT_TRUE(GsProblems(gs, 1, "bbox").empty());
      }
    }
  }
}

TEST(KvprintLanguagesTest, PrinterFontsAreSelectedByNameAndNotDownloaded) {
  for (bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "Courier New installed" : "no Courier New file");
    ExpectPrinterFontsSelected(installed);
  }
}

// A line mixing characters of three 256-character ranges (Latin-1, Latin
// Extended-A and the euro sign) loses none of them. PostScript: Ghostscript
// gives the line the ink of the same characters printed as one text a
// range, and its ink starts at the line's first character. PCL XL: the
// format's own reader finds every character shown downloaded once before
// its text, rendering as the font file does.
TEST(KvprintLanguagesTest, TextMixingCharacterRangesLosesNoCharacter) {
  KvFreshMachine machine;
  const fs::path mixed = fs::path(machine.Dir()) / "mixed.job";
  const fs::path pieces = fs::path(machine.Dir()) / "pieces.job";
  std::ofstream(mixed) << "page\nfont 24 regular 0 DejaVu Sans\n"
                          "text #000000 100 100 Price: 5 \u20ac na\u00efve \u0100 \u0151\nend\n";
  std::ofstream(pieces) << "page\nfont 24 regular 0 DejaVu Sans\n"
                           "text #000000 100 100 Price: 5\ntext #000000 300 200 na\u00efve\n"
                           "text #000000 300 300 \u20ac\ntext #000000 300 400 \u0100\n"
                           "text #000000 300 500 \u0151\nend\n";
  // PostScript.
  if (GhostscriptAvailable()) {
    GsInk ink[2];
    for (int i = 0; i < 2; ++i) {
      KvprintRun run = RunKvprint(machine, "ps", "", (i ? pieces : mixed).string());
      ASSERT_EQ(run.status, 0);
      KvJobStream job = KvSplitJob(run.bytes);
      ASSERT_TRUE(job.ok);
      std::string problem;
      ReadPostScript(job, &problem);
      EXPECT_EQ(problem, "");
      std::vector<GsInk> pages = RenderInk(std::string(job.xl.begin(), job.xl.end()), &problem);
      EXPECT_EQ(problem, "");
      ASSERT_EQ(pages.size(), 1u);
      ink[i] = pages[0];
    }
    const GsInk& line = ink[0];
    const GsInk& reference = ink[1];
    ASSERT_GT(reference.darkness, 0u);
    EXPECT_NEAR(double(line.darkness), double(reference.darkness),
                0.002 * double(reference.darkness));
    // The line's ink starts with its "P", where the piece "Price: 5" starts
    // (the other pieces lie further right).
    EXPECT_NEAR(line.left, reference.left, 1);
  }
  // PCL XL.
  KvprintRun run = RunKvprint(machine, "pclxl", "", mixed.string());
  ASSERT_EQ(run.status, 0);
  kvddi::LogicalFont logical;
  logical.face = u"DejaVu Sans";
  logical.height = 100;
  logical.weight = 400;
  FONTOBJ* font = kvddi::RealizeFont(logical);
  ASSERT_NE(font, nullptr);
  const std::map<std::string, std::string> originals = {{"DejaVu Sans", kvddi::FontFilePath(font)}};
  kvddi::DeleteFont(font);
  EXPECT_EQ(xlfont::ExpectShownGlyphsDownloadedOnceBeforeUse(run.bytes), 1u);
  EXPECT_GE(xlfont::ExpectDownloadsRenderLikeOriginal(run.bytes, originals), 15u);
}

// ---- The property sheet's options ----

// The stream's PCL XL as disassembly text, one operator a line.
std::string XlText(const KvJobStream& job) {
  std::string text;
  for (const std::string& line : XLDisassemble(job.xl).lines) text += line + "\n";
  return text;
}

// The three-page sample printed with the options, split.
KvJobStream PrintPages(const KvFreshMachine& machine, const std::string& language,
                       const std::string& options) {
  KvprintRun run = RunKvprint(machine, language, options, KV_PAGES_JOB);
  EXPECT_EQ(run.status, 0) << run.messages;
  return KvSplitJob(run.bytes);
}

// The sheets of a stream by the reader of its language.
std::vector<PageSummary> ReadSheets(const std::string& language, const KvJobStream& job,
                                    std::string* problem) {
  ImagesDecoded images;
  if (language == "pclxl") return ReadPclXl(job, &images, problem);
  if (language == "pcl5") return ReadPcl5(job, &images, problem);
  return ReadPostScript(job, problem).pages;
}

// Ghostscript's ink of each page of a PostScript stream.
std::vector<uint64_t> PageInk(const KvJobStream& job, std::string* problem) {
  std::vector<uint64_t> darkness;
  for (const GsInk& page : RenderInk(std::string(job.xl.begin(), job.xl.end()), problem))
    darkness.push_back(page.darkness);
  return darkness;
}

// A tray, a medium, a quality or collated copies chosen by name reaches
// the job in each language as that language's own code: the PCL XL page's
// media source and type, PCL 5's paper source and media type, PostScript's
// page device, and the PJL header; each stream reads back, and the
// PostScript runs in Ghostscript.
TEST(KvprintOptionsTest, NamedTraysMediaAndQualitiesReachEveryLanguage) {
  KvFreshMachine machine;
  const struct {
    const char* options;
    const char* xl;    // in a page's PCL XL
    const char* pcl5;  // in the PCL 5 bytes
    const char* ps;    // in the PostScript
    const char* pjl;   // a line of the PCL XL and PCL 5 jobs' PJL header
  } cases[] = {
      {"", "MediaSource=ubyte(1) MediaType=ubyte[5]\"Plain\"", "\x1b&l0M", "/MediaType (Plain)",
       "@PJL SET PRINTQUALITY=NORMAL"},
      {"--tray 'Tray 1'", "MediaSource=ubyte(4)", "\x1b&l1H", "/MediaPosition 0", ""},
      {"--tray 'manual feed'", "MediaSource=ubyte(2)", "\x1b&l2H", "/ManualFeed true", ""},
      {"--tray 'Envelope Feeder'", "MediaSource=ubyte(6)", "\x1b&l6H", "/MediaPosition 2", ""},
      {"--media PhotoGloss", "MediaType=ubyte[10]\"PhotoGloss\"", "\x1b&l3M",
       "/MediaType (PhotoGloss)", ""},
      {"--media aurijtrans", "MediaType=ubyte[10]\"AurIJTrans\"", "\x1b&l4M",
       "/MediaType (AurIJTrans)", ""},
      {"--quality draft", "BeginPage", "\x1b&l0M", "/HWResolution [300 300]",
       "@PJL SET RESOLUTION=300"},
      {"--quality best", "BeginPage", "\x1b&l0M", "/HWResolution [600 600]",
       "@PJL SET PRINTQUALITY=BEST"},
      {"--copies 3 --collate", "BeginPage", "\x1b&l0M", "/NumCopies 3\r\n/Collate true",
       "@PJL SET QTY=3"},
      {"--bin 'face-down bin'", "BeginPage", "\x1b&l0M", "/MediaType (Plain)", ""},
      {"--media labels", "MediaType=ubyte[6]\"Labels\"", "\x1b&l2M", "/MediaType (Labels)", ""},
      // Envelopes by the published names and sizes: PCL XL's media-size
      // names, PCL 5's page-size codes, the PostScript page size in points
      // (4 1/8 x 9 1/2 in, 3 7/8 x 7 1/2 in, 110 x 220 mm, 162 x 229 mm) and
      // PJL's paper names.
      {"--paper com10 --tray 'Envelope Feeder'", "MediaSize=ubyte[8]\"COM10ENV\"", "\x1b&l81A",
       "/PageSize [297 684]", "@PJL SET PAPER=COM10"},
      {"--paper monarch --tray 'Envelope Feeder'", "MediaSize=ubyte[10]\"MONARCHENV\"", "\x1b&l80A",
       "/PageSize [279 540]", "@PJL SET PAPER=MONARCH"},
      {"--paper dl --tray 'Envelope Feeder'", "MediaSize=ubyte[5]\"DLENV\"", "\x1b&l90A",
       "/PageSize [312 624]", "@PJL SET PAPER=DL"},
      {"--paper c5 --tray 'manual feed'", "MediaSize=ubyte[5]\"C5ENV\"", "\x1b&l91A",
       "/PageSize [459 649]", "@PJL SET PAPER=C5"},
  };
  // Three envelopes, each an address within the smallest envelope's
  // printable area (the sample pages' images would be cut).
  const fs::path envelopes = fs::path(machine.Dir()) / "envelopes.job";
  {
    std::ofstream out(envelopes);
    out << "font 12 regular 0 Liberation Sans\n";
    for (int i = 1; i <= 3; ++i)
      out << "page\npen #000000 1\nbrush none\nrectangle 20 20 300 150\n"
          << "text #000000 40 60 Envelope " << i << "\nend\n";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const bool envelope = std::string(c.options).rfind("--paper", 0) == 0;
    for (const char* language : {"pclxl", "pcl5", "ps"}) {
      SCOPED_TRACE(language);
      KvprintRun run =
          RunKvprint(machine, language, c.options, envelope ? envelopes.string() : KV_PAGES_JOB);
      ASSERT_EQ(run.status, 0) << run.messages;
      const KvJobStream job = KvSplitJob(run.bytes);
      ASSERT_TRUE(job.ok);
      if (*c.pjl && std::string(language) != "ps") {
        EXPECT_NE(job.header.find(std::string(c.pjl) + "\r\n"), std::string::npos) << job.header;
      }
      std::string problem;
      EXPECT_EQ(ReadSheets(language, job, &problem).size(), 3u);
      EXPECT_EQ(problem, "");
      const std::string text = std::string(language) == "pclxl"
                                   ? XlText(job)
                                   : std::string(job.xl.begin(), job.xl.end());
      const char* code = std::string(language) == "pclxl"  ? c.xl
                         : std::string(language) == "pcl5" ? c.pcl5
                                                           : c.ps;
      EXPECT_NE(text.find(code), std::string::npos);
    }
  }
}

// The page filters the options set: pages placed a few to a sheet, with
// or without borders, scaled, fitted to another paper, and a back cover
// from a tray of its own; the sheets the same in all three languages.
TEST(KvprintOptionsTest, PageLayoutsGiveTheSameSheetsInEveryLanguage) {
  KvFreshMachine machine;
  const struct {
    const char* options;
    std::vector<std::string> papers;  // each sheet's
  } cases[] = {
      {"--nup 2", {"Letter", "Letter"}},
      {"--nup 4 --nup-borders", {"Letter"}},
      {"--nup 16 --nup-order down-left", {"Letter"}},
      {"--scale 50", {"Letter", "Letter", "Letter"}},
      {"--paper legal --fit letter", {"Letter", "Letter", "Letter"}},
      {"--back-cover 'Tray 1'", {"Letter", "Letter", "Letter", "Letter"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    for (const char* language : {"pclxl", "pcl5", "ps"}) {
      SCOPED_TRACE(language);
      const KvJobStream job = PrintPages(machine, language, c.options);
      ASSERT_TRUE(job.ok);
      std::string problem;
      std::vector<std::string> papers;
      for (const PageSummary& sheet : ReadSheets(language, job, &problem))
        papers.push_back(sheet.paper);
      EXPECT_EQ(problem, "");
      EXPECT_EQ(papers, c.papers);
    }
  }
  // The back cover comes from its tray, the pages from the automatic one
  // (a page names its source when it changes).
  const KvJobStream cover = PrintPages(machine, "pclxl", "--back-cover 'Tray 1'");
  std::vector<std::string> sources;
  const std::regex source("MediaSource=ubyte\\((\\d+)\\)");
  for (const std::string& line : XLDisassemble(cover.xl).lines) {
    std::smatch m;
    if (line.rfind("BeginPage", 0) == 0 && std::regex_search(line, m, source))
      sources.push_back(m[1]);
  }
  EXPECT_EQ(sources, (std::vector<std::string>{"1", "4"}));
}

// Reverse order and booklets hold every page on disk and replay it: the
// pages come back whole, in the order asked, and their text keeps its font.
TEST(KvprintOptionsTest, ReversedAndBookletJobsReplayEveryPageWithItsText) {
  KvFreshMachine machine;
  auto texts = [](const KvJobStream& job) {
    const std::vector<std::string> ops = XLDisassemble(job.xl).operators;
    return std::count(ops.begin(), ops.end(), std::string("Text"));
  };
  for (const char* language : {"pclxl", "pcl5", "ps"}) {
    SCOPED_TRACE(language);
    std::string problem;
    const KvJobStream plain = PrintPages(machine, language, "");
    const KvJobStream reversed = PrintPages(machine, language, "--reverse");
    ASSERT_TRUE(plain.ok && reversed.ok);
    std::vector<PageSummary> pages = ReadSheets(language, plain, &problem);
    ASSERT_EQ(pages.size(), 3u);
    std::reverse(pages.begin(), pages.end());
    EXPECT_EQ(Describe(ReadSheets(language, reversed, &problem)), Describe(pages));
    EXPECT_EQ(DownloadedFonts(language, reversed), DownloadedFonts(language, plain));
    // Three pages and a blank one on one folded sheet: the blank last page
    // and the first on one side, the second and third on the other.
    const KvJobStream booklet = PrintPages(machine, language, "--booklet");
    ASSERT_TRUE(booklet.ok);
    const std::vector<PageSummary> sides = ReadSheets(language, booklet, &problem);
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_GE(DownloadedFonts(language, booklet), 1);
    EXPECT_EQ(problem, "");
    if (std::string(language) == "pclxl") {
      EXPECT_EQ(texts(reversed), texts(plain));
      EXPECT_EQ(texts(booklet), texts(plain));
    }
    if (std::string(language) != "ps") {
      // The pages have no, one and two images.
      EXPECT_EQ(sides[0].images, 0);
      EXPECT_EQ(sides[1].images, 3);
    } else if (GhostscriptAvailable()) {
      // Its reader counts no images: the pages' ink tells them apart (the
      // replayed text may go as bitmaps, which ink a little differently).
      auto ink = [&](const KvJobStream& job) { return PageInk(job, &problem); };
      std::vector<uint64_t> forward = ink(plain), backward = ink(reversed);
      ASSERT_EQ(forward.size(), 3u);
      ASSERT_EQ(backward.size(), 3u);
      for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(double(backward[i]), double(forward[2 - i]), 0.02 * double(forward[2 - i]))
            << i;
      EXPECT_EQ(ink(booklet).size(), 2u);
      EXPECT_EQ(problem, "");
    }
  }
}

// Two-sided by hand: the printer's duplex unit is left out (PJL DUPLEX=OFF,
// no duplex command in the page), a blank fourth page evens the sheets,
// the backs (the even pages, last first) print first and the fronts (the
// odd pages) after them, once the stack is turned over. The printer's
// stored device settings are its own again after the job: the next
// two-sided job goes through the duplex unit.
TEST(KvprintOptionsTest, ManualDuplexPrintsTheBacksFirstAndThenTheFronts) {
  KvFreshMachine machine;
  for (const char* language : {"pclxl", "pcl5", "ps"}) {
    SCOPED_TRACE(language);
    std::string problem;
    const KvJobStream plain = PrintPages(machine, language, "");
    const KvJobStream manual = PrintPages(machine, language, "--manual-duplex");
    ASSERT_TRUE(plain.ok && manual.ok);
    EXPECT_NE(manual.header.find("@PJL SET DUPLEX=OFF"), std::string::npos) << manual.header;
    const std::vector<PageSummary> pages = ReadSheets(language, plain, &problem);
    const std::vector<PageSummary> sides = ReadSheets(language, manual, &problem);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(pages.size(), 3u);
    ASSERT_EQ(sides.size(), 4u);
    if (std::string(language) == "pclxl") {
      const std::string text = XlText(manual);
      EXPECT_EQ(text.find("DuplexPageMode"), std::string::npos);
      // A back turns about the long edge: half a turn on the page (the
      // blank one keeps the orientation of the page it stands for).
      std::vector<int> orientations;
      static const std::regex kPage("BeginPage Orientation=ubyte\\((\\d)\\)");
      for (auto it = std::sregex_iterator(text.begin(), text.end(), kPage);
           it != std::sregex_iterator(); ++it)
        orientations.push_back(std::stoi((*it)[1]));
      EXPECT_EQ(orientations, (std::vector<int>{0, 2, 0, 0}));
    }
    if (std::string(language) == "pcl5") {
      const std::string pcl(manual.xl.begin(), manual.xl.end());
      EXPECT_EQ(pcl.find("\x1b&l1S"), std::string::npos);
      EXPECT_EQ(pcl.find("\x1b&l2S"), std::string::npos);
    }
    if (std::string(language) != "ps") {
      // The pages have no, one and two images; the blank page none.
      std::vector<int> images;
      for (const PageSummary& side : sides) images.push_back(side.images);
      EXPECT_EQ(images, (std::vector<int>{0, 1, 0, 2}));
    } else if (GhostscriptAvailable()) {
      const std::vector<uint64_t> forward = PageInk(plain, &problem);
      const std::vector<uint64_t> sheets = PageInk(manual, &problem);
      EXPECT_EQ(problem, "");
      ASSERT_EQ(forward.size(), 3u);
      ASSERT_EQ(sheets.size(), 4u);
      EXPECT_EQ(sheets[0], 0u);
      const size_t order[] = {1, 0, 2};
      for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(double(sheets[i + 1]), double(forward[order[i]]),
                    0.02 * double(forward[order[i]]))
            << i;
    }
    const KvJobStream after = PrintPages(machine, language, "--duplex long");
    ASSERT_TRUE(after.ok);
    EXPECT_NE(after.header.find("@PJL SET DUPLEX=ON"), std::string::npos) << after.header;
    EXPECT_EQ(ReadSheets(language, after, &problem).size(), 3u);
  }
}

// A watermark changes the ink of every page, or of the first page only;
// the other pages' ink stays the job's own. Read from the PostScript by Ghostscript.
TEST(KvprintOptionsTest, AWatermarkInksEveryPageOrTheFirstOnly) {
  if (!GhostscriptAvailable()) GTEST_SKIP() << "no gs";
  KvFreshMachine machine;
  auto ink = [&](const std::string& options) {
    const KvJobStream job = PrintPages(machine, "ps", options);
    std::string problem;
    std::vector<GsInk> pages = RenderInk(std::string(job.xl.begin(), job.xl.end()), &problem);
    EXPECT_EQ(problem, "");
    std::vector<uint64_t> darkness;
    for (const GsInk& page : pages) darkness.push_back(page.darkness);
    return darkness;
  };
  const std::vector<uint64_t> plain = ink(""), every = ink("--watermark confidential"),
                              first = ink("--watermark Confidential --watermark-first-page");
  ASSERT_EQ(plain.size(), 3u);
  ASSERT_EQ(every.size(), 3u);
  ASSERT_EQ(first.size(), 3u);
  for (size_t page = 0; page < 3; ++page) {
    SCOPED_TRACE(page + 1);
    EXPECT_NE(every[page], plain[page]);
    EXPECT_EQ(first[page], page == 0 ? every[page] : plain[page]);
  }
}

// Names the printer does not offer and options that contradict each other
// are usage errors that write nothing and name what is offered; --list
// says what the printer offers.
TEST(KvprintOptionsTest, UnknownNamesAreRefusedAndListed) {
  KvFreshMachine machine;
  const struct {
    const char* options;
    const char* message;  // in what kvprint says
  } cases[] = {
      {"--tray Nowhere", "Auto Select, Tray 1, Manual Feed, Envelope Feeder"},
      {"--media Cardboard", "Plain, AurIJPaper"},
      {"--bin Top", "Face-down bin"},
      {"--watermark Secret", "Confidential, SAMPLE, Draft"},
      {"--back-cover Nowhere", "Tray 1"},
      {"--quality fine", "draft"},
      {"--quality draft --resolution 600", "--quality"},
      {"--watermark-first-page", "--watermark"},
      {"--scale 10", "--scale"},
      {"--nup 3", "--nup"},
      {"--fit tabloid", "--fit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    KvprintRun run = RunKvprint(machine, "pcl5", c.options, KV_PAGES_JOB);
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(run.outputExists);
    EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
  }
  for (const char* language : {"pclxl", "pcl5", "ps"}) {
    KvprintRun run = RunKvprint(machine, language, "--list", "");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.printed.find("trays: Auto Select, Tray 1, Manual Feed, Envelope Feeder\n"),
              std::string::npos)
        << run.printed;
    EXPECT_NE(run.printed.find("qualities: draft, normal, best\n"), std::string::npos);
    EXPECT_NE(run.printed.find("watermarks: Confidential, SAMPLE, Draft\n"), std::string::npos);
  }
}

// Grey output sends no colour: every PCL XL colour space is grey where the
// same job in colour has RGB ones, and the grey PostScript runs.
TEST(KvprintOptionsTest, GreyOutputSendsNoColour) {
  KvFreshMachine machine;
  const std::string colour = XlText(PrintPages(machine, "pclxl", "")),
                    grey = XlText(PrintPages(machine, "pclxl", "--grayscale"));
  EXPECT_NE(colour.find("ColorSpace=ubyte(2)"), std::string::npos);
  EXPECT_NE(grey.find("ColorSpace=ubyte(1)"), std::string::npos);
  EXPECT_EQ(grey.find("ColorSpace=ubyte(2)"), std::string::npos);
  std::string problem;
  EXPECT_EQ(ReadSheets("ps", PrintPages(machine, "ps", "--grayscale"), &problem).size(), 3u);
  EXPECT_EQ(problem, "");
}

}  // namespace
