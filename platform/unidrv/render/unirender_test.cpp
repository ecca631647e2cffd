// kvprint --universal on a fresh machine: the job goes through the
// universal driver's module and the rendering plug-in it loads by name; the
// stream is read back by the PCL 5 disassembler of testing/.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/pcl5disasm.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

// Runs kvprint on a job (the pages job unless named); the job stream, or
// empty.
std::string RunUniversal(const KvFreshMachine& machine, const std::string& options,
                         int* status = nullptr, const std::string& job = KV_PAGES_JOB) {
  const fs::path out = fs::path(machine.Dir()) / "out.prn";
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() +
                              "' '" KV_KVPRINT "' --universal " + options + " '" + job + "' '" +
                              out.string() + "' >/dev/null 2>&1";
  const int rc = std::system(command.c_str());
  if (status) *status = rc;
  std::ifstream in(out, std::ios::binary);
  return rc == 0 ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// A 24-bit row's bytes, padded to 4.
size_t RasterRowBytesOf(int width) { return (size_t(width) * 3 + 3) & ~size_t{3}; }

TEST(UniversalDriver, PagesJobIsAJobFileWithItsHeaderPageCommandsAndRaster) {
  KvFreshMachine machine;
  const std::string bytes = RunUniversal(
      machine, "--feature KVJobAccounting=KVJOBACCT_JOBACNT --feature KVPJLEncoding=UTF8");
  ASSERT_FALSE(bytes.empty());
  PclDisassembly listing = PclDisassemble(bytes);
  ASSERT_TRUE(listing.ok) << listing.error;
  ASSERT_GE(listing.lines.size(), 4u);
  EXPECT_EQ(listing.lines[0], "UEL");
  EXPECT_EQ(listing.lines[1], "@PJL SET STRINGCODESET=UTF8");
  EXPECT_EQ(listing.lines[2], "@PJL JOB NAME=\"pages.job\"") << PclDisassembleText(bytes);
  int formFeeds = 0;
  bool entered = false;
  for (size_t i = 0; i < listing.lines.size(); ++i) {
    if (listing.lines[i] == "@PJL ENTER LANGUAGE=PCL") entered = true;
    if (listing.lines[i] == "FF") {
      ++formFeeds;
      EXPECT_EQ(listing.lines[i - 1], "ESC*rC")
          << "each sheet ends with its raster and a form feed";
    }
  }
  EXPECT_TRUE(entered);
  EXPECT_EQ(formFeeds, 3);
  EXPECT_EQ(listing.lines.back(), "UEL");

  // The printer keeps its printed documents: the one spool file holds the
  // output's bytes.
  std::vector<fs::path> spooled;
  for (const auto& entry : fs::directory_iterator(fs::path(machine.Dir()) / "spool"))
    if (entry.path().filename().string().rfind("job", 0) == 0) spooled.push_back(entry.path());
  ASSERT_EQ(spooled.size(), 1u);
  std::ifstream kept(spooled[0], std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), bytes);

  // Three pages of 24-bit rows, the first page's black rectangle where the
  // job draws it: (100, 100) to (400, 500) hundredths of an inch from the
  // printable corner, at 600 dpi.
  auto images = PclRasterImages(bytes);
  ASSERT_EQ(images.size(), 3u);
  ASSERT_GT(images[0].width, 0);
  const size_t rowBytes = size_t(images[0].width) * 3;
  auto rows = PclDecodeRaster(images[0], rowBytes);
  ASSERT_TRUE(rows);
  ASSERT_GT(rows->size(), 1000u);
  auto pixel = [&](size_t x, size_t y) {
    const auto& row = (*rows)[y];
    return (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
  };
  EXPECT_EQ(pixel(610, 610), 0u) << "inside the black rectangle";
  EXPECT_EQ(pixel(590, 590), 0xFFFFFFu) << "outside it";
  EXPECT_EQ(pixel(1200, 1200), 0xF0E0A0u) << "the second rectangle's brush";
}

// In colour vector mode the plug-in draws the job's rectangles in KV-GL/2
// among the driver's raster: the stream parses, each KV-GL/2 stretch is
// entered and left, and every image still decodes. The pens carry the job's
// colours as the PC command means them: pen number, then red, green and
// blue. The first page's brush #F0E0A0 and pen #C02020 are asymmetric, so
// red and blue exchanged would show.
TEST(UniversalDriver, VectorModeCarriesKvGl2ThatParses) {
  KvFreshMachine machine;
  const std::string bytes = RunUniversal(machine, "--feature GraphicsMode=KVGL2MODE");
  ASSERT_FALSE(bytes.empty());
  PclDisassembly listing = PclDisassemble(bytes);
  ASSERT_TRUE(listing.ok) << listing.error;
  int entered = 0, left = 0, polygons = 0;
  std::vector<std::string> colours;  // each PC's red,green,blue
  for (const std::string& line : listing.lines) {
    if (line.rfind("GL PC", 0) == 0 && line.find(',') != std::string::npos)
      colours.push_back(line.substr(line.find(',') + 1));
    if (line.rfind("ESC%", 0) == 0 && line.back() == 'B') ++entered;
    if (line == "ESC%0A") ++left;
    if (line.rfind("GL PD", 0) == 0 || line.rfind("GL FP", 0) == 0) ++polygons;
  }
  EXPECT_GT(entered, 0);
  EXPECT_EQ(entered, left) << "every KV-GL/2 stretch returns to PCL";
  // A page the plug-in draws in vectors is held whole and ends at SendPage,
  // which under the print processor's playback ends each sheet.
  EXPECT_EQ(std::count(listing.lines.begin(), listing.lines.end(), "FF"), 3);
  EXPECT_GT(polygons, 0);
  auto has = [&](const std::string& rgb) {
    return std::find(colours.begin(), colours.end(), rgb) != colours.end();
  };
  EXPECT_TRUE(has("240,224,160")) << "the brush #F0E0A0\n" << PclDisassembleText(bytes);
  EXPECT_TRUE(has("192,32,32")) << "the pen #C02020";
  EXPECT_FALSE(has("160,224,240")) << "red and blue exchanged";
  EXPECT_FALSE(has("32,32,192")) << "red and blue exchanged";
  auto images = PclRasterImages(bytes);
  ASSERT_FALSE(images.empty());
  for (const PclRasterImage& image : images) {
    EXPECT_TRUE(image.ended);
    EXPECT_TRUE(PclDecodeRaster(image, size_t(image.width) * 3));
  }
}

// Hatched and patterned fills in colour vector mode are raster-fill
// patterns of pen numbers: the pattern's colours as pens, RF with the
// pattern's pixels (twice its size at 600 dpi), and fill type 11 with
// pattern 4 where the fill is drawn. An image of two colours programs its
// 8-bit palette with them, red first.
TEST(UniversalDriver, VectorModeFillsPatternsAsRasterFills) {
  KvFreshMachine machine;
  const fs::path dir = machine.Dir(), job = dir / "patterns.job";
  std::ofstream(dir / "two.ppm", std::ios::binary) << "P6\n2 1\n255\n\xC0\x20\x20\x20\x40\xC0";
  std::ofstream(job) << "page\npen none\nhatch #C02020 0\nrectangle 100 100 200 200\n"
                        "pattern #2040C0 #F0E0A0\nrectangle 250 100 350 200\n"
                        "image8 two.ppm 100 300 200 400\nimage two.ppm 250 300 350 400\nend\n";
  const std::string bytes =
      RunUniversal(machine, "--feature GraphicsMode=KVGL2MODE", nullptr, job.string());
  ASSERT_FALSE(bytes.empty());
  PclDisassembly listing = PclDisassemble(bytes);
  ASSERT_TRUE(listing.ok) << listing.error;
  std::string text;  // the fills' commands, for a failure's message
  for (const std::string& line : listing.lines)
    if (line.rfind("GL RF", 0) == 0 || line.rfind("GL FT", 0) == 0 || line.rfind("GL PC", 0) == 0)
      text += line.substr(0, 40) + "\n";
  auto has = [&](const std::string& command) {
    return std::any_of(listing.lines.begin(), listing.lines.end(), [&](const std::string& line) {
      return line.rfind("GL " + command, 0) == 0;
    });
  };
  // The horizontal hatch: its lines pen 0 in the hatch's colour, the
  // background pen 1 white; the bricks: brick then mortar.
  EXPECT_TRUE(has("PC0,192,32,32")) << text;
  EXPECT_TRUE(has("PC1,255,255,255")) << text;
  EXPECT_TRUE(has("PC0,32,64,192")) << "the bricks' #2040C0\n" << text;
  EXPECT_TRUE(has("PC1,240,224,160")) << "the mortar's #F0E0A0";
  EXPECT_TRUE(has("RF4,16,16,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,")) << text;
  EXPECT_TRUE(has("FT11,4")) << text;
  // The two images of two pixels each, the printer scaling them: the
  // 24-bit one's rows and the 8-bit one's palette give the pixels' colours,
  // red first.
  const std::vector<int> both{0xC0, 0x20, 0x20, 0x20, 0x40, 0xC0};
  int direct = 0, indexed = 0;
  for (const PclRasterImage& image : PclRasterImages(bytes)) {
    EXPECT_TRUE(image.ended);
    if (image.width != 2) continue;
    auto rows = PclDecodeRaster(image, RasterRowBytesOf(image.width));
    ASSERT_TRUE(rows && rows->size() == 1);
    const std::vector<uint8_t>& row = (*rows)[0];
    std::vector<int> colours;
    if (image.pixelEncoding == 3) {
      ++direct;
      colours.assign(row.begin(), row.begin() + 6);
    } else {
      ++indexed;
      for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 3 && size_t(3 * row[i] + k) < image.palette.size(); ++k)
          colours.push_back(image.palette[3 * row[i] + k]);
    }
    EXPECT_EQ(colours, both) << "encoding " << image.pixelEncoding;
  }
  // The page is one band: each drawing goes out once, where it lies.
  EXPECT_EQ(direct, 1);
  EXPECT_EQ(indexed, 1);
  std::vector<std::string> polygons;
  for (const std::string& line : listing.lines)
    if (line.rfind("GL PU", 0) == 0) polygons.push_back(line);
  EXPECT_EQ(polygons, (std::vector<std::string>{"GL PU600,600", "GL PU1500,600"}));
}

// The printer is on the system's own print processor, which plays the job
// back; a monochrome page is held whole and ends at SendPage, where each of
// the three pages ends its sheet with one form feed after its raster.
TEST(UniversalDriver, AMonochromePageEndsItsSheetWithOneFormFeed) {
  KvFreshMachine machine;
  const std::string bytes = RunUniversal(machine, "--feature KVColorMode=MONOCHROME_MODE");
  ASSERT_FALSE(bytes.empty());
  PclDisassembly listing = PclDisassemble(bytes);
  ASSERT_TRUE(listing.ok) << listing.error;
  int formFeeds = 0;
  for (size_t i = 1; i < listing.lines.size(); ++i)
    if (listing.lines[i] == "FF") {
      ++formFeeds;
      EXPECT_EQ(listing.lines[i - 1], "ESC*rC");
    }
  EXPECT_EQ(formFeeds, 3);
}

TEST(UniversalDriver, FeatureNeedsTheUniversalRoadAndAKeyedOption) {
  KvFreshMachine machine;
  for (const char* bad : {"--feature KVPJLEncoding", "--feature =UTF8"}) {
    int status = 0;
    RunUniversal(machine, bad, &status);
    EXPECT_NE(status, 0) << bad;
  }
}

// The universal printer's settings are its description's options and the
// device mode: what chooses the rendering driver's settings is a bad
// command line, refused before anything prints.
TEST(UniversalDriver, TheRenderingDriversOwnOptionsAreRefused) {
  KvFreshMachine machine;
  for (const char* bad :
       {"--tray 'Tray 1'", "--media PhotoGloss", "--watermark Draft", "--rendering 2", "--nup 2",
        "--booklet", "--manual-duplex", "--list", "--data " KV_PAGES_JOB}) {
    int status = 0;
    RunUniversal(machine, bad, &status);
    EXPECT_EQ(WEXITSTATUS(status), 2) << bad;
  }
  int status = 0;
  EXPECT_FALSE(RunUniversal(machine, "--paper legal --copies 2", &status).empty())
      << "the public fields are the universal printer's too";
}

// A device mode file is the public part and the private part its size
// field gives: one cut short, with bytes past its end, or missing is
// refused before anything prints; a public part alone prints with the
// plug-in's defaults.
TEST(UniversalDriver, ADeviceModeFileIsReadWhole) {
  KvFreshMachine machine;
  const fs::path dir = machine.Dir();
  auto devMode = [](uint16_t size, uint16_t extra, size_t bytes) {
    std::string dm(bytes, '\0');
    dm[68] = char(size & 0xFF), dm[69] = char(size >> 8);
    dm[70] = char(extra & 0xFF), dm[71] = char(extra >> 8);
    if (bytes > 80) dm[76] = 1, dm[80] = 1;  // dmOrientation portrait, dmPaperSize Letter
    return dm;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool prints;
  };
  const Case cases[] = {
      {"ten bytes", std::string(10, '\0'), false},
      {"a private part past the file's end", devMode(220, 100, 260), false},
      {"bytes past the private part", devMode(220, 0, 230), false},
      {"a public part smaller than its fields", devMode(40, 32, 72), false},
      {"the public part alone", devMode(220, 0, 220), true},
  };
  for (const Case& c : cases) {
    const fs::path file = dir / "job.dm";
    std::ofstream(file, std::ios::binary) << c.bytes;
    int status = 0;
    const std::string bytes = RunUniversal(
        machine, "--feature KVSendPJLUsageCmd=KVUSAGE --devmode '" + file.string() + "'", &status);
    EXPECT_EQ(status == 0, c.prints) << c.what;
    if (c.prints) {
      EXPECT_NE(bytes.find("@PJL USAGE = KVUSAGE,"), std::string::npos) << c.what;
    }
  }
  int status = 0;
  RunUniversal(machine, "--devmode '" + (dir / "none.dm").string() + "'", &status);
  EXPECT_NE(status, 0) << "a missing file";
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() +
                              "' '" KV_KVPRINT "' --devmode x.dm '" KV_PAGES_JOB "' '" +
                              (dir / "o.prn").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << "--devmode needs --universal";
}

}  // namespace
