// The print host end to end on a fresh machine: the kvprint program loads
// kvdrvgfx by name and prints the shipped sample; the stream is read back
// by the PCL XL disassembler of testing/.
#include "host/kvprint/printjob.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <set>

#include "host/kvprint/jobfile.h"
#include "host/kvprint/testprinterdata.h"
#include "platform/ddi/font/engfont.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "testing/corvidvariant.h"
#include "testing/jobstream.h"
#include "testing/rasterdecode.h"
#include "testing/sfntbuilder.h"
#include "testing/testmachine.h"
#include "testing/xlcanvas.h"
#include "testing/xldisasm.h"
#include "testing/xlfontdecode.h"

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
  EXPECT_NE(job.header.find("@PJL ENTER LANGUAGE=PCLXL\r\n"), std::string::npos);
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
  // The downloaded fonts are removed after the last page.
  EXPECT_NE(ops.find("EndPage RemoveFont"), std::string::npos) << ops;
  EXPECT_EQ(ops.size() - ops.rfind("RemoveFont CloseDataSource EndSession"),
            std::string("RemoveFont CloseDataSource EndSession").size());
  // Two hatches and the brick pattern as raster patterns, the 8-bit image
  // as a second image, and the two-rectangle region as a clip.
  EXPECT_EQ(Count(ops, "BeginRastPattern"), 3u) << ops;
  EXPECT_EQ(Count(ops, "BeginImage"), 2u);
  EXPECT_NE(ops.find("RectanglePath RectanglePath SetClipReplace"), std::string::npos) << ops;
  // The cosmetic dash (3, 1) at 12 dots a style unit; the wide one in pixels.
  const std::string text = XLDisassembleText(job.xl);
  EXPECT_NE(text.find("SetLineDash LineDashStyle=uint16[2](36,12) DashOffset=uint16(0)"),
            std::string::npos);
  EXPECT_NE(text.find("SetLineDash LineDashStyle=uint16[4](120,60,30,60)"), std::string::npos);
}

// kvprint plays the spooler's port: each job's spool file becomes its
// output, and nothing is left queued in the machine's folder.
TEST(KvprintTest, EachJobPrintsItsSpoolFileToTheOutputAndLeavesNothingQueued) {
  KvFreshMachine machine;
  const std::vector<uint8_t> first = RunKvprint(machine, "");
  const std::vector<uint8_t> second = RunKvprint(machine, "--rendering 3 --resolution 300");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_TRUE(KvSplitJob(second).ok);
  // An output it cannot write fails the job and keeps nothing either.
  const std::string unwritable = machine.Dir() + "/no/such/folder/out.pcl";
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT "' '" +
                              std::string(KV_SAMPLE_JOB) + "' '" + unwritable + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_FALSE(fs::exists(unwritable));
  const fs::path spool = fs::path(machine.Dir()) / "spool";
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(spool)) left.push_back(entry.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
}

// The shipped raster method (JPEG for a band whose picture passes the
// continuous-tone test, delta rows elsewhere) makes the anchor page in
// rendering 3 at 600 dpi no larger than the same bands all in delta rows,
// with a fifth to spare for JPEG's tables.
TEST(KvprintTest, ARenderedPageInTheShippedRasterMethodIsNoLargerThanInDeltaRows) {
  KvFreshMachine machine;
  // The same configuration with raster method 4, delta rows.
  bool changed = false;
  const std::string deltaRows = Corvid4400DataFileWith([&](GPrinter* printer) {
    if (auto* method = dynamic_cast<GValueAttribute*>(
            kvsettings::Find(printer->GetOwnConfiguration(), kvkeys::kRasterMethod)))
      changed = method->SetValue(4) == 4;
  });
  ASSERT_TRUE(changed);
  ASSERT_FALSE(deltaRows.empty());
  const fs::path file = fs::path(machine.Dir()) / "deltarows.kvd";
  std::ofstream(file, std::ios::binary) << deltaRows;
  auto modes = [](const std::vector<uint8_t>& bytes) {
    std::set<uint8_t> all;
    const KvJobStream job = KvSplitJob(bytes);
    EXPECT_TRUE(job.ok);
    const XLDisassembly d = XLDisassemble(job.xl);
    EXPECT_TRUE(d.ok) << d.error;
    for (const XLImage& image : d.images) all.insert(image.modes.begin(), image.modes.end());
    return all;
  };
  const std::vector<uint8_t> delta =
      RunKvprint(machine, "--rendering 3 --data '" + file.string() + "'", KV_ANCHOR_JOB);
  const std::vector<uint8_t> shipped = RunKvprint(machine, "--rendering 3", KV_ANCHOR_JOB);
  ASSERT_FALSE(delta.empty());
  ASSERT_FALSE(shipped.empty());
  EXPECT_EQ(modes(delta), std::set<uint8_t>{3}) << "delta rows only";
  EXPECT_TRUE(modes(shipped).count(2)) << "the photograph's bands go as JPEG";
  EXPECT_LE(shipped.size(), delta.size() * 6 / 5) << delta.size();
}

// The sample's five fonts (DejaVu Sans bold and italic, Liberation Serif
// regular, italic and bold) go as TrueType downloads on the shipped
// configuration: each header once, its glyphs before the first text that
// shows them, and the rotated line's angle in its character state.
TEST(KvprintTest, SampleTextGoesInDownloadedTrueTypeFonts) {
  KvFreshMachine machine;
  KvJobStream job = KvSplitJob(RunKvprint(machine, ""));
  ASSERT_TRUE(job.ok);
  XLDisassembly d = XLDisassemble(job.xl);
  ASSERT_TRUE(d.ok) << d.error;
  std::vector<std::string> headers, selected;
  std::string firstText;
  for (size_t i = 0; i < d.lines.size(); ++i) {
    const std::string& line = d.lines[i];
    std::smatch m;
    static const std::regex kName("FontName=ubyte\\[\\d+\\]\"([^\"]*)\"");
    if (line.rfind("BeginFontHeader ", 0) == 0 && std::regex_search(line, m, kName))
      headers.push_back(m[1]);
    if (line.rfind("SetFont ", 0) == 0 && std::regex_search(line, m, kName)) {
      selected.push_back(m[1]);
      EXPECT_NE(std::find(headers.begin(), headers.end(), m[1].str()), headers.end())
          << m[1] << " selected before its header";
    }
  }
  const std::vector<std::string> expected = {"0TTDejaVu Sans", "1TTLiberation Serif",
                                             "2TTLiberation Serif", "3TTDejaVu Sans",
                                             "4TTLiberation Serif"};
  EXPECT_EQ(headers, expected);
  EXPECT_EQ(selected, expected);
  // The first text: its font's header, its glyphs, then selection and text.
  const std::string ops = XLOperatorSequence(job.xl);
  const std::regex kFirst(
      "NewPath (SetPaintTxMode SetSourceTxMode )?BeginFontHeader (ReadFontHeader )+EndFontHeader "
      "(BeginChar (ReadChar )+EndChar )+SetFont SetCursor Text ");
  EXPECT_TRUE(std::regex_search(ops, kFirst)) << ops;
  EXPECT_EQ(Count(ops, " Text "), 5u);
  const std::string text = XLDisassembleText(job.xl);
  EXPECT_NE(text.find("SetCharAngle CharAngle=real32(30)"), std::string::npos);
  EXPECT_FALSE(std::regex_search(text, std::regex("ubyte\\[\\d+\\]\"\\d+BM")))
      << "a font went as bitmaps";
}

// The printer's memory holds every font of a page: nine faces, one line
// each in turn, are each downloaded once and freed only at the document's
// end (with the memory account's default of 1 MiB the Type 42 fonts
// evicted one another at every change of face and were sent again).
TEST(KvprintTest, APageOfNineFacesDownloadsEachFontOnceInPostScript) {
  KvFreshMachine machine;
  const std::vector<uint8_t> bytes = RunKvprint(machine, "--language ps", KV_TEXT42_JOB);
  ASSERT_FALSE(bytes.empty());
  const std::string ps(bytes.begin(), bytes.end());
  const size_t trailer = ps.find("%%Trailer");
  ASSERT_NE(trailer, std::string::npos);
  const std::string page = ps.substr(0, trailer);
  static const std::regex kDefine("\\n\\d+ 0 initFont\\r\\n");
  const auto defined = std::distance(std::sregex_iterator(page.begin(), page.end(), kDefine),
                                     std::sregex_iterator());
  EXPECT_EQ(defined, 9);
  const size_t pageEnd = page.rfind("%%PageTrailer");
  ASSERT_NE(pageEnd, std::string::npos);
  EXPECT_EQ(page.find("%Font Delete"), page.find("%Font Delete", pageEnd))
      << "a font was freed while the page still used it";
  EXPECT_EQ(Count(page, "%Font Delete"), 9u);
}

// A face named beyond ASCII (a renamed copy of an installed face in the
// machine's fonts folder) is found by its name as the job spells it in
// UTF-8, and a face no file has fails the job naming it.
TEST(KvprintTest, AFaceIsFoundByItsNameBeyondAscii) {
  KvFreshMachine machine;
  ASSERT_TRUE(ttftest::InstallRenamedFont(machine.Dir(), KV_MONO_FONT, u"Mon\u00F6 Caf\u00E9",
                                          "renamed.ttf"));
  const fs::path job = fs::path(machine.Dir()) / "face.job";
  std::ofstream(job) << "font 12 regular 0 Mon\xC3\xB6 Caf\xC3\xA9\npage\n"
                        "text #000000 100 100 Renamed\nend\n";
  KvJobStream stream = KvSplitJob(RunKvprint(machine, "", job.string()));
  ASSERT_TRUE(stream.ok);
  const std::string text = XLDisassembleText(stream.xl);
  // Downloaded as "0TTMon\u00F6 Caf\u00E9" (the name's bytes in Latin 1).
  EXPECT_EQ(Count(text,
                  "BeginFontHeader FontName=ubyte[12](48,84,84,77,111,110,246,32,67,97,102,"
                  "233)"),
            1u)
      << text;
  EXPECT_NE(text.find("Text TextData=uint16[7](82,101,110,97,109,101,100)"), std::string::npos)
      << text;

  // A face no file has prints in the nearest installed face, the mapper's
  // default, under that face's own name (before, the job failed).
  std::ofstream(job) << "font 12 regular 0 Caf\xC3\xA9 Missing\npage\n"
                        "text #000000 100 100 Lost\nend\n";
  KvJobStream fallback = KvSplitJob(RunKvprint(machine, "", job.string()));
  ASSERT_TRUE(fallback.ok);
  const std::string shown = XLDisassembleText(fallback.xl);
  EXPECT_EQ(Count(shown, "BeginFontHeader FontName=ubyte[14]\"0TTDejaVu Sans\""), 1u) << shown;
  EXPECT_NE(shown.find("Text TextData=uint16[4](76,111,115,116)"), std::string::npos) << shown;
}

// Read back by a reader of the format's own, each download rebuilt into a
// TrueType file renders every glyph the page shows as the file the engine
// realised the font on; and every glyph goes before its first text, once.
TEST(KvprintTest, SampleDownloadsRenderLikeTheFontFilesTheyCameFrom) {
  KvFreshMachine machine;
  const std::vector<uint8_t> bytes = RunKvprint(machine, "");
  ASSERT_FALSE(bytes.empty());
  // The sample's fonts in the order its texts first use them.
  struct Use {
    const char* download;
    const char16_t* face;
    LONG weight;
    BOOL italic;
  };
  const Use uses[] = {{"0TTDejaVu Sans", u"DejaVu Sans", 700, FALSE},
                      {"1TTLiberation Serif", u"Liberation Serif", 400, FALSE},
                      {"2TTLiberation Serif", u"Liberation Serif", 400, TRUE},
                      {"3TTDejaVu Sans", u"DejaVu Sans", 400, TRUE},
                      {"4TTLiberation Serif", u"Liberation Serif", 700, FALSE}};
  std::map<std::string, std::string> originals;
  for (const Use& use : uses) {
    kvddi::LogicalFont logical;
    logical.face = use.face;
    logical.height = 100;
    logical.weight = use.weight;
    logical.italic = use.italic;
    FONTOBJ* font = kvddi::RealizeFont(logical);
    ASSERT_NE(nullptr, font) << use.download;
    originals[use.download] = kvddi::FontFilePath(font);
    kvddi::DeleteFont(font);
  }
  EXPECT_GT(xlfont::ExpectDownloadsRenderLikeOriginal(bytes, originals), 40u);
  EXPECT_EQ(5u, xlfont::ExpectShownGlyphsDownloadedOnceBeforeUse(bytes));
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

// The printer kvprint adds is set up by its driver when it is added, once:
// its identity and its date are there after the first run and the second
// run leaves them.
TEST(KvprintTest, TheFirstRunSetsThePrinterUpAndTheSecondDoesNotAgain) {
  KvFreshMachine machine;
  ASSERT_FALSE(RunKvprint(machine, "").empty());
  const std::u16string uuid = PrinterText(kvprint::kPrinterName, u"PrinterUUID");
  EXPECT_EQ(36u, uuid.size()) << std::string(uuid.begin(), uuid.end());
  const std::u16string date = PrinterText(kvprint::kPrinterName, u"LastUpdated");
  EXPECT_EQ(12u, date.size()) << std::string(date.begin(), date.end());  // "MM/ DD/ YYYY"
  ASSERT_FALSE(RunKvprint(machine, "").empty());
  EXPECT_EQ(uuid, PrinterText(kvprint::kPrinterName, u"PrinterUUID"));
}

std::vector<std::u16string> sInitialised;
BOOL HearInitialisation(LPWSTR printer, int event, DWORD flags, LPARAM param) {
  if (event == PRINTER_EVENT_INITIALIZE && flags == PRINTER_EVENT_FLAG_NO_UI && param == 0)
    sInitialised.push_back(printer);
  else
    sInitialised.push_back(u"(other event)");
  return TRUE;
}

// The initialisation is raised once for the printer added, with its name;
// a configuration file that does not serve it still gets its printer.
TEST(KvprintTest, AddingAPrinterRaisesItsInitialisationOnceWhoeverServesIt) {
  KvFreshMachine machine;
  const std::u16string ui = KvFromUtf8(KV_DRVUI);
  HMODULE real = LoadLibraryW(ui.c_str());
  ASSERT_NE(nullptr, real);
  // Both stand-ins take the device mode from the real library.
  const FARPROC convert = GetProcAddress(real, "DrvConvertDevMode");
  KvRegisterModule(u"listening-ui",
                   {{"DrvConvertDevMode", convert},
                    {"DrvPrinterEvent", reinterpret_cast<FARPROC>(&HearInitialisation)}});
  KvRegisterModule(u"deaf-ui", {{"DrvConvertDevMode", convert}});
  sInitialised.clear();
  EXPECT_EQ("", kvprint::InstallPrinter(u"Listening", KV_SHIPPED_DATA_FILE, u"listening-ui"));
  EXPECT_EQ(std::vector<std::u16string>{u"Listening"}, sInitialised);
  EXPECT_EQ("", kvprint::InstallPrinter(u"Listening", KV_SHIPPED_DATA_FILE, u"listening-ui"));
  EXPECT_EQ(1u, sInitialised.size());  // the printer was there already
  EXPECT_EQ("", kvprint::InstallPrinter(u"Deaf", KV_SHIPPED_DATA_FILE, u"deaf-ui"));
  EXPECT_EQ(u"(none)", PrinterText(u"Deaf", u"PrinterUUID"));
  EXPECT_EQ(0u, KvOpenPrinterCount());
  KvUnregisterModule(u"listening-ui");
  KvUnregisterModule(u"deaf-ui");
  FreeLibrary(real);
}

// A data file whose object the class library refuses installs nothing and
// says so.
TEST(KvprintTest, ADamagedDataFileIsAnError) {
  KvFreshMachine machine;
  const fs::path damaged = fs::path(machine.Dir()) / "damaged.kvd";
  std::ofstream(damaged, std::ios::binary) << std::string(":\x60\xEA{", 4);
  EXPECT_EQ(kvprint::InstallPrinter(u"Damaged", damaged.string(), u"no-such-ui"),
            "the printer's configuration could not be read from " + damaged.string());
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

// The shipped PCL XL model sends a photograph as JPEG: the first image
// decodes (by the test reader's libjpeg) to the sample within JPEG's loss.
TEST(KvprintTest, TheImageDecodesToTheSamplesPixels) {
  KvFreshMachine machine;
  KvJobStream job = KvSplitJob(RunKvprint(machine, ""));
  ASSERT_TRUE(job.ok);
  kvprint::PpmImage sample;
  ASSERT_EQ(kvprint::ReadPpm(KV_SAMPLE_PPM, &sample), "");
  XLDisassembly d = XLDisassemble(job.xl);
  ASSERT_TRUE(d.ok) << d.error;
  auto image = std::find_if(d.images.begin(), d.images.end(),
                            [](const XLImage& i) { return !i.pattern && i.components == 3; });
  ASSERT_NE(image, d.images.end());
  EXPECT_EQ(image->modes, std::vector<uint8_t>{2});  // JPEG
  ASSERT_EQ(image->rows.size(), size_t(sample.height));
  const size_t row = size_t(sample.width) * 3;
  uint64_t total = 0;
  for (int32_t y = 0; y < sample.height; ++y) {
    ASSERT_GE(image->rows[size_t(y)].size(), row);
    for (size_t i = 0; i < row; ++i)
      total +=
          uint64_t(std::abs(int(sample.rgb[size_t(y) * row + i]) - int(image->rows[size_t(y)][i])));
  }
  EXPECT_LE(total / (row * size_t(sample.height)), 8u);
}

// Each option's effect on the PJL header and the page.
TEST(KvprintTest, OptionsReachTheHeaderAndThePage) {
  struct Case {
    const char* options;
    std::vector<std::string> headerLines;  // each must be in the header
    const char* pageLine;                  // the BeginPage line starts with it
    const char* colourSpace;               // the first SetColorSpace
  };
  const Case cases[] = {
      {"",
       {"@PJL SET DUPLEX=OFF", "@PJL SET RESOLUTION=600"},
       "BeginPage Orientation=ubyte(0) MediaSource=ubyte(1) MediaType=ubyte[5]\"Plain\" "
       "MediaSize=ubyte[6]\"LETTER\"",
       "ColorSpace=ubyte(2)"},
      {"--paper a4",
       {},
       "BeginPage Orientation=ubyte(0) MediaSource=ubyte(1) MediaType=ubyte[5]\"Plain\" "
       "MediaSize=ubyte[2]\"A4\"",
       "ColorSpace=ubyte(2)"},
      {"--paper legal --landscape",
       {},
       "BeginPage Orientation=ubyte(1) MediaSource=ubyte(1) MediaType=ubyte[5]\"Plain\" "
       "MediaSize=ubyte[5]\"LEGAL\"",
       "ColorSpace=ubyte(2)"},
      {"--copies 4", {"@PJL SET QTY=4"}, "BeginPage", "ColorSpace=ubyte(2)"},
      {"--duplex long",
       {"@PJL SET DUPLEX=ON", "@PJL SET BINDING=LONGEDGE"},
       "BeginPage",
       "ColorSpace=ubyte(2)"},
      {"--duplex short",
       {"@PJL SET DUPLEX=ON", "@PJL SET BINDING=SHORTEDGE"},
       "BeginPage",
       "ColorSpace=ubyte(2)"},
      {"--mono", {}, "BeginPage", "ColorSpace=ubyte(1)"},
      {"--resolution 300", {"@PJL SET RESOLUTION=300"}, "BeginPage", "ColorSpace=ubyte(2)"},
  };
  KvFreshMachine machine;
  for (const Case& c : cases) {
    KvJobStream job = KvSplitJob(RunKvprint(machine, c.options));
    ASSERT_TRUE(job.ok) << c.options;
    for (const std::string& line : c.headerLines)
      EXPECT_NE(job.header.find(line + "\r\n"), std::string::npos) << c.options << "\n"
                                                                   << job.header;
    XLDisassembly d = XLDisassemble(job.xl);
    ASSERT_TRUE(d.ok) << d.error;
    std::string page, space;
    for (const std::string& line : d.lines) {
      if (page.empty() && line.rfind("BeginPage", 0) == 0) page = line;
      if (space.empty() && line.rfind("SetColorSpace ", 0) == 0) space = line;
    }
    EXPECT_EQ(page.rfind(c.pageLine, 0), 0u) << c.options << ": " << page;
    EXPECT_NE(space.find(c.colourSpace), std::string::npos) << c.options << ": " << space;
    const bool copies = std::string(c.options).find("--copies") != std::string::npos;
    EXPECT_EQ(job.header.find("QTY=") != std::string::npos, copies) << c.options;
  }
}

// The data file of the model without its duplex unit, written into the
// machine's folder; empty when it cannot be made.
fs::path WriteSimplexData(const KvFreshMachine& machine) {
  const std::string bytes = Corvid4400DataFileWith(RemoveDuplexUnit);
  if (bytes.empty()) return {};
  const fs::path data = fs::path(machine.Dir()) / "simplex.kvd";
  std::ofstream(data, std::ios::binary) << bytes;
  return data;
}

// kvprint checks its options against the printer's capabilities, as an
// application asks them of the driver: on a printer whose duplex unit is not
// installed two-sided printing is refused, naming what the printer offers,
// and nothing is written.
TEST(KvprintTest, AnOptionThePrinterLacksIsRefusedNamingWhatItOffers) {
  KvFreshMachine machine;
  const fs::path data = WriteSimplexData(machine);
  ASSERT_FALSE(data.empty());
  const fs::path out = fs::path(machine.Dir()) / "job.pcl";
  const fs::path messages = fs::path(machine.Dir()) / "stderr.txt";
  for (const char* option : {"--duplex long", "--duplex short"}) {
    const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT "' --data '" +
                                data.string() + "' " + option + " '" KV_SAMPLE_JOB "' '" +
                                out.string() + "' 2>'" + messages.string() + "' >/dev/null";
    EXPECT_NE(std::system(command.c_str()), 0) << option;
    std::ifstream in(messages);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("no duplex unit"), std::string::npos) << text;
    EXPECT_NE(text.find("offers one-sided printing"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(out)) << option;
  }
}

// A printer installed with other data is installed anew with the data the
// run names, and again with the shipped data when a later run names none:
// on the model without its duplex unit a two-sided job is refused between
// two that print.
TEST(KvprintTest, ADataFileOtherThanTheInstalledOnesReplacesIt) {
  KvFreshMachine machine;
  const fs::path data = WriteSimplexData(machine);
  ASSERT_FALSE(data.empty());
  const fs::path out = fs::path(machine.Dir()) / "job.pcl";
  const struct {
    std::string data;
    bool prints;
  } runs[] = {{"", true}, {data.string(), false}, {data.string(), false}, {"", true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.data);
    std::error_code ec;
    fs::remove(out, ec);
    const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT "' " +
                                (run.data.empty() ? "" : "--data '" + run.data + "' ") +
                                "--duplex long '" KV_SAMPLE_JOB "' '" + out.string() +
                                "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()) == 0, run.prints);
    EXPECT_EQ(fs::exists(out), run.prints);
  }
}

TEST(KvprintTest, EveryPageCarriesItsMediaSize) {
  KvFreshMachine machine;
  const fs::path two = fs::path(machine.Dir()) / "two.job";
  std::ofstream(two) << "page\nrectangle 10 10 100 100\nend\npage\nellipse 10 10 300 200\nend\n";
  KvJobStream job = KvSplitJob(RunKvprint(machine, "--paper a4", two.string()));
  ASSERT_TRUE(job.ok);
  XLDisassembly d = XLDisassemble(job.xl);
  size_t pages = 0;
  for (const std::string& line : d.lines)
    if (line.rfind("BeginPage", 0) == 0) {
      ++pages;
      EXPECT_NE(line.find("MediaSize=ubyte[2]\"A4\""), std::string::npos) << line;
    }
  EXPECT_EQ(pages, 2u);
}

// The dark pixels of the page inside the box (left, top, right, bottom),
// and in *outside those beyond it.
size_t Ink(const Canvas& page, const std::array<uint32_t, 4>& box, size_t* outside) {
  size_t inside = 0;
  *outside = 0;
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) {
      const uint8_t* p = page.bytes.data() + (size_t(y) * page.width + x) * page.components;
      if (p[0] > 128) continue;
      ++(x >= box[0] && x < box[2] && y >= box[1] && y < box[3] ? inside : *outside);
    }
  return inside;
}

// Modes 2 and 3 rasterise the sample's graphics: as one band, and banded
// by the engine band by band; the bands put together are the whole page.
// Mode 2 records text while mode 3 rasterises it, so the sample goes
// without its text here.
TEST(KvprintTest, ABandedPageEqualsThePageRenderedAsOneBand) {
  KvFreshMachine machine;
  const fs::path graphics = fs::path(machine.Dir()) / "graphics.job";
  {
    std::ifstream in(KV_SAMPLE_JOB);
    std::ofstream out(graphics);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("text ", 0) != 0 && line.rfind("font ", 0) != 0) out << line << "\n";
  }
  fs::copy_file(fs::path(KV_SAMPLE_JOB).parent_path() / "sample.ppm",
                fs::path(machine.Dir()) / "sample.ppm", fs::copy_options::overwrite_existing);
  KvJobStream whole = KvSplitJob(RunKvprint(machine, "--rendering 2", graphics.string()));
  KvJobStream banded = KvSplitJob(RunKvprint(machine, "--rendering 3", graphics.string()));
  ASSERT_TRUE(whole.ok && banded.ok);
  XLDisassembly one = XLDisassemble(whole.xl), bands = XLDisassemble(banded.xl);
  ASSERT_TRUE(one.ok) << one.error;
  ASSERT_TRUE(bands.ok) << bands.error;
  // Letter at 600 dpi is 4,900 x 6,200 pixels of the printable area: one
  // image, against bands of a third of the page rounded down to 16 rows.
  ASSERT_EQ(one.images.size(), 1u);
  EXPECT_EQ(one.images[0].height, 6200u);
  ASSERT_EQ(bands.images.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(bands.images[i].height, 2064u) << i;
  EXPECT_EQ(bands.images[3].height, 6200u - 3 * 2064u);
  const Canvas a = Compose(one), b = Compose(bands);
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  EXPECT_TRUE(a.bytes == b.bytes);
  // Something was drawn: the page is not white.
  EXPECT_NE(std::count(a.bytes.begin(), a.bytes.end(), 0xFF), std::ptrdiff_t(a.bytes.size()));
}

}  // namespace

namespace {

// Rasterised, a page of text is ink in the band images where the text
// stands and nowhere else; recorded, it is text.
TEST(KvprintTest, TextIsDrawnIntoTheBandsWhenThePageIsRasterised) {
  KvFreshMachine machine;
  const fs::path job = fs::path(machine.Dir()) / "text.job";
  std::ofstream(job) << "font 36 bold 0 DejaVu Sans\npage\ntext #000000 100 200 Banded text\nend\n";
  KvJobStream raster = KvSplitJob(RunKvprint(machine, "--rendering 3", job.string()));
  ASSERT_TRUE(raster.ok);
  XLDisassembly d = XLDisassemble(raster.xl);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(Count(XLOperatorSequence(raster.xl), " Text "), 0u);
  const Canvas page = Compose(d);
  ASSERT_GT(page.width, 0u);
  // 600 dpi: the baseline at y = 1200, the text from x = 600, 36 points
  // (300 pixels) high.
  size_t outside = 0;
  const size_t inside = Ink(page, {600, 1200 - 320, 600 + 3000, 1200 + 100}, &outside);
  EXPECT_GT(inside, 10000u);
  EXPECT_EQ(outside, 0u);
  KvJobStream recorded = KvSplitJob(RunKvprint(machine, "", job.string()));
  ASSERT_TRUE(recorded.ok);
  EXPECT_EQ(Count(XLOperatorSequence(recorded.xl), " Text "), 1u);
}

}  // namespace

namespace {

// Mode 2 rasterises the graphics but records the text: the text reaches
// the printer as text in the palette colour of its brush, over a band image
// that holds the graphics and no ink of the text.
TEST(KvprintTest, ModeTwoRecordsTheTextOverTheRasterisedGraphics) {
  KvFreshMachine machine;
  const fs::path job = fs::path(machine.Dir()) / "text.job";
  std::ofstream(job) << "font 36 bold 0 DejaVu Sans\npage\npen none\nbrush #000000\n"
                        "rectangle 100 300 200 350\ntext #2040C0 100 200 Recorded text\nend\n";
  KvJobStream stream = KvSplitJob(RunKvprint(machine, "--rendering 2", job.string()));
  ASSERT_TRUE(stream.ok);
  EXPECT_EQ(Count(XLOperatorSequence(stream.xl), " Text "), 1u);
  // The last brush before the text is its colour; no box goes with it.
  const std::string text = XLDisassembleText(stream.xl);
  const size_t at = text.find("\nText ");
  ASSERT_NE(at, std::string::npos) << text;
  const size_t brush = text.rfind("\nSetBrushSource ", at);
  ASSERT_NE(brush, std::string::npos);
  EXPECT_EQ(text.substr(brush + 1, text.find('\n', brush + 1) - brush - 1),
            "SetBrushSource RGBColor=ubyte[3](32,64,192)");
  EXPECT_EQ(Count(text, "\nRectangle "), 0u);
  // 600 dpi: the black rectangle at (600, 1800)-(1200, 2100) is the band's
  // only ink.
  XLDisassembly d = XLDisassemble(stream.xl);
  ASSERT_TRUE(d.ok) << d.error;
  const Canvas page = Compose(d);
  ASSERT_GT(page.width, 0u);
  size_t outside = 0;
  const size_t inside = Ink(page, {600, 1800, 1200, 2100}, &outside);
  EXPECT_GT(inside, 170000u);
  EXPECT_EQ(outside, 0u);
}

// The shipped printer's settings name the grayscale method and the extra dry
// time, so the header tells the printer both: grayscale off or by the colour
// inks after the print quality, and no extra dry time after the resolution.
TEST(KvprintTest, TheHeaderNamesTheGrayscaleMethodAndTheDryTime) {
  KvFreshMachine machine;
  const struct {
    const char* options;
    const char* quality;  // the print quality's line and the one after it
    const char* resolution;
  } cases[] = {
      {"", "@PJL SET PRINTQUALITY=NORMAL\r\n@PJL SET GRAYSCALE=OFF\r\n@PJL SET OUTBIN=",
       "@PJL SET RESOLUTION=600\r\n@PJL SET CVDEXTRADRYTIME=0\r\n@PJL ENTER LANGUAGE=PCLXL\r\n"},
      {"--grayscale",
       "@PJL SET PRINTQUALITY=NORMAL\r\n@PJL SET GRAYSCALE=COMPOSITE\r\n@PJL SET OUTBIN=",
       "@PJL SET RESOLUTION=600\r\n@PJL SET CVDEXTRADRYTIME=0\r\n@PJL ENTER LANGUAGE=PCLXL\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    KvJobStream job = KvSplitJob(RunKvprint(machine, c.options));
    ASSERT_TRUE(job.ok);
    EXPECT_NE(job.header.find(c.quality), std::string::npos) << job.header;
    EXPECT_NE(job.header.find(c.resolution), std::string::npos) << job.header;
    EXPECT_EQ(Count(job.header, "GRAYSCALE="), 1u);
    EXPECT_EQ(Count(job.header, "CVDEXTRADRYTIME="), 1u);
  }
}

// Escape 3888 as the print processor's stand-in sends it: the words at
// their offsets, little-endian, every other byte 0.
TEST(KvprintTest, ThePageWatermarkEscapeCarriesThePagesWords) {
  GDIINFO info{};
  info.ulHorzRes = 4900;
  info.ulVertRes = 6400;
  info.ptlPhysOffset = POINTL{100, 150};
  info.szlPhysSize = SIZEL{5100, 6600};
  const std::vector<uint8_t> w = kvprint::PageWatermarkEscape(info, 2, 3, 7);
  ASSERT_EQ(w.size(), 444u);
  auto word = [&](size_t at) {
    return uint32_t(w[at]) | uint32_t(w[at + 1]) << 8 | uint32_t(w[at + 2]) << 16 |
           uint32_t(w[at + 3]) << 24;
  };
  const uint32_t expected[] = {3, 100, 150, 5000, 6550, 5100, 6600, 5100, 6600};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(word(4 * i), expected[i]) << i;
  EXPECT_EQ(w[36] | w[37] << 8, 2);
  EXPECT_EQ(word(40), 7u);
  for (size_t i = 38; i < w.size(); ++i) {
    if (i < 40 || i >= 44) {
      EXPECT_EQ(w[i], 0) << i;
    }
  }
}

}  // namespace
