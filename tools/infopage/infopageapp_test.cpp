/*
 * Runs the tool's application on a simulated machine and checks what reached the printer, the user
 * and the exit code. A test sets up an InfoPageMachine, changes its system, drivers, printers or
 * texts, and calls Start with a command line; the results are then read back from recorded drawing
 * calls, spooled jobs, message boxes and help calls. Machine changes meant for a run have to come
 * before Start, which does the whole run. A DialogUser must be installed by then too, because it
 * answers the dialog while Start is still waiting. The last test runs the built program as a
 * separate process instead.
 */
#include "tools/infopage/infopageapp.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/spool/spooljobs.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "testing/jobstream.h"
#include "testing/xldisasm.h"
#include "tools/infopage/infopagetest.h"

namespace {

using namespace infopagetest;
using infopage::kIdcMessage;

// One drawn text of a printer's recorded calls, with the state it was drawn in.
struct Drawn {
  int x = 0, y = 0;
  std::string text;
  unsigned align = 0;
  int fontHeight = 0;
  int fontWeight = 0;
};

// Replays the records in order: Align and Font lines only update the running state, and each Text
// line takes a copy of it. A text therefore carries the font and alignment last set before it was
// drawn.
std::vector<Drawn> TextsOf(const std::u16string& printer) {
  std::vector<Drawn> out;
  unsigned align = 0;
  int height = 0, weight = 0;
  for (const std::string& line : kvwin::PrinterCallRecords(printer)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "Align") {
      in >> align;
    } else if (word == "Font") {
      in >> height >> weight;
    } else if (word == "Text") {
      Drawn d;
      in >> d.x >> d.y;
      // The text runs from the first quote to the line's last character, which is the closing
      // quote. For Text 300 450 "Port:" the quote is at 13 and the line is 20 long, so 5
      // characters are taken. Quotes inside the text survive.
      const size_t quote = line.find('"');
      d.text = line.substr(quote + 1, line.size() - quote - 2);
      d.align = align;
      d.fontHeight = height;
      d.fontWeight = weight;
      out.push_back(d);
    }
  }
  return out;
}

// Compares whole texts, so a file name alone does not match a line that has a version after the
// name. Tests for files without a version rely on this.
bool Drew(const std::u16string& printer, const std::string& text) {
  for (const Drawn& d : TextsOf(printer))
    if (d.text == text) return true;
  return false;
}

// Plays the user of the result dialog: reads it, then clicks or escapes.
struct DialogUser {
  enum Action { kOk, kEscape, kClose } action = kOk;
  int shown = 0;
  std::u16string caption;
  std::u16string message;
  std::u16string className;

  void Install() {
    // The hook holds this object's address, so the DialogUser has to outlive the Start call that
    // shows the dialog.
    kvwin::SetDialogIdleHook([this](HWND dialog) {
      ++shown;
      // The texts are read before any button is pressed, since the press ends the dialog and its
      // windows go with it.
      caption = kvwin::WindowText(dialog);
      message = kvwin::WindowText(GetDlgItem(dialog, kIdcMessage));
      className = kvwin::WindowClass(GetDlgItem(dialog, kIdcMessage));
      if (action == kOk) kvwin::ClickButton(dialog, IDOK);
      if (action == kEscape) kvwin::PressEscape(dialog);
      if (action == kClose) kvwin::ClickButton(dialog, infopage::kIdcClose);
    });
  }
};

struct Outcome {
  // Starts at -1, which the application never sets, so an outcome that was not filled in cannot
  // pass for success or failure.
  int exitCode = -1;
  LANGID language = 0;
  int logoId = 0;
  std::string pagePrinter;
};

// Passing an app lets the test look at its page layout after the run; otherwise a local one is
// used and only the Outcome remains. ExitInstance is called directly because no message loop is
// run here.
Outcome Start(const std::string& commandLine, CInfoPageApp* app = nullptr) {
  CInfoPageApp local;
  CInfoPageApp& a = app ? *app : local;
  a.SetCommandLine(commandLine);
  EXPECT_TRUE(a.InitInstance());
  // The printer name is the one the page collected, not the one on the command line, so it shows
  // how the spooler spells it.
  return Outcome{a.ExitInstance(), a.fLanguage, a.fPage.fLogoId, a.fPage.fPrinterName.Str()};
}

// Jobs of other printers are passed over. A count other than one fails the test but does not stop
// it: with no job the bytes are empty, with several they are the last job read.
std::vector<uint8_t> OnlyJobOf(const std::u16string& printer) {
  std::vector<uint8_t> bytes;
  int n = 0;
  for (const kvspool::SpoolJob& job : kvspool::SpoolJobs())
    if (job.fPrinter == printer) {
      EXPECT_TRUE(kvspool::ReadSpoolJob(job.fId, &bytes));
      ++n;
    }
  EXPECT_EQ(n, 1);
  return bytes;
}

// The decoded images of a driver job, as "width x height".
std::vector<XLImage> ImagesOf(const std::vector<uint8_t>& job) {
  // The job wraps its XL stream in other data, so it has to be split before the disassembler can
  // read the stream.
  KvJobStream stream = KvSplitJob(job);
  EXPECT_TRUE(stream.ok);
  XLDisassembly d = XLDisassemble(stream.xl);
  EXPECT_TRUE(d.ok) << d.error;
  return d.images;
}

// Looks only at images with three 8-bit components, stepping through each row in threes. The bound
// i + 2 keeps an incomplete last pixel from being read: a row of 7 bytes is checked at 0 and 3
// only.
bool HasRgbPixel(const std::vector<XLImage>& images, uint8_t r, uint8_t g, uint8_t b) {
  for (const XLImage& image : images) {
    if (image.components != 3 || image.bitsPerComponent != 8) continue;
    for (const auto& row : image.rows)
      for (size_t i = 0; i + 2 < row.size(); i += 3)
        if (row[i] == r && row[i + 1] == g && row[i + 2] == b) return true;
  }
  return false;
}

TEST(InfoPageStartupTest, WithoutOptionsPrintsOnTheDefaultPrinterInEnglishWithTheColourLogo) {
  InfoPageMachine m;
  ASSERT_EQ(m.error, "");
  // The system's language has no texts in the program: English instead.
  KvMachineSetDefaultLanguages(1031, 1031);
  DialogUser user;
  user.Install();
  const Outcome run = Start("");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.language, 1033);
  EXPECT_EQ(run.logoId, infopage::kLogoColour);
  // The driver's own job: PJL around PCL XL, with the logo's cyan in it.
  const std::vector<uint8_t> job = OnlyJobOf(kCorvid);
  const std::vector<XLImage> images = ImagesOf(job);
  EXPECT_TRUE(HasRgbPixel(images, 0x00, 0xA0, 0xE0));
  // This grey is found in the plain logo and the cyan above in the colour one. Checking that one
  // is present and the other absent shows which bitmap was really printed, not just which id was
  // chosen.
  EXPECT_FALSE(HasRgbPixel(images, 0x80, 0x80, 0x80));
  // Its texts reach the driver's text call and go in a downloaded font.
  const std::string ops = XLOperatorSequence(KvSplitJob(job).xl);
  EXPECT_NE(ops.find("BeginFontHeader"), std::string::npos);
  EXPECT_NE(ops.find(" Text "), std::string::npos);
  EXPECT_NE(std::string(job.begin(), job.end()).find("Information Page"), std::string::npos)
      << "the document name reaches the job header";
  EXPECT_EQ(user.shown, 1);
  EXPECT_EQ(user.caption, kCorvid);
  EXPECT_EQ(user.message, u"The information page was sent to the printer.");
  EXPECT_EQ(user.className, u"Static");
}

TEST(InfoPageStartupTest, TakesTheSystemLanguageWhenTheProgramHasItsTexts) {
  InfoPageMachine m;
  // The page's strings are converted to the ANSI code page, so the Arabic texts need 1256 to come
  // through.
  KvMachineSetAnsiCodePage(1256);
  // The two defaults differ on purpose: the run has to follow the first, 1025, and not the second.
  KvMachineSetDefaultLanguages(1025, 1033);
  DialogUser user;
  user.Install();
  EXPECT_EQ(Start("").language, 1025);
  EXPECT_EQ(user.message, u"تم إرسال صفحة المعلومات إلى الطابعة.");
}

TEST(InfoPageStartupTest, LogoChoiceZeroPrintsThePlainLogo) {
  InfoPageMachine m;
  DialogUser user;
  user.Install();
  const Outcome run = Start("/logo 0");
  EXPECT_EQ(run.logoId, infopage::kLogoPlain);
  const std::vector<XLImage> images = ImagesOf(OnlyJobOf(kCorvid));
  EXPECT_TRUE(HasRgbPixel(images, 0x80, 0x80, 0x80));
  EXPECT_FALSE(HasRgbPixel(images, 0x00, 0xA0, 0xE0));
}

TEST(InfoPageStartupTest, OptionNamesAreCaseSensitive) {
  InfoPageMachine m;
  DialogUser user;
  user.Install();
  // "/Printer" and "-LOGO" are not the tool's options: default printer, logo 231.
  const Outcome run = Start("/Printer \"Office Plain\" -LOGO 0 -lang 1033");
  EXPECT_EQ(run.logoId, infopage::kLogoColour);
  EXPECT_EQ(run.pagePrinter, "Kelvane Corvid 4400");
  // Has to be checked before the last start below, which does print on this printer.
  EXPECT_TRUE(kvwin::PrinterCallRecords(kPlain).empty());
  // An empty name, or a flag without a value, is the default printer.
  EXPECT_EQ(Start("/printer \"\" /logo").pagePrinter, "Kelvane Corvid 4400");
  // The right spelling reaches the named printer.
  EXPECT_EQ(Start("-printer \"Office Plain\" /logo 0").logoId, infopage::kLogoPlain);
  EXPECT_FALSE(kvwin::PrinterCallRecords(kPlain).empty());
}

TEST(InfoPageStartupTest, AConnectionGivenAsServerAndShareIsPrintedOn) {
  InfoPageMachine m;
  DialogUser user;
  user.Install();
  // Once the C++ escapes are resolved the name is \\prtsrv\Corvid Hall. The inner quotes keep it
  // one parameter in spite of the blank.
  const Outcome run = Start("/printer \"\\\\prtsrv\\Corvid Hall\"");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.pagePrinter, "\\\\prtsrv\\Corvid Hall");
  const std::vector<Drawn> texts = TextsOf(kConnection);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, "\\\\prtsrv\\Corvid Hall") << "the title";
  EXPECT_EQ(user.caption, kConnection);
}

TEST(InfoPageStartupTest, ThePrinterNameIsFoundWithoutCaseAndShownAsTheSpoolerSpellsIt) {
  InfoPageMachine m;
  DialogUser user;
  user.Install();
  const Outcome run = Start("/printer \"KELVANE corvid 4400\"");
  EXPECT_EQ(run.exitCode, 0);
  // The page takes its name from the collected printer data, while the application goes on using
  // the name as it was typed.
  EXPECT_EQ(run.pagePrinter, "Kelvane Corvid 4400");
  ASSERT_FALSE(TextsOf(kCorvid).empty());
  EXPECT_EQ(TextsOf(kCorvid)[0].text, "Kelvane Corvid 4400");
}

// Walks the body in drawing order and checks text, column and line position of each pair. The
// expected line height is measured separately, so a wrong advance shows up at the first line it
// moves.
TEST(InfoPageStartupTest, BodyLinesComeInOrderWithTheMachinesValues) {
  InfoPageMachine m;
  DialogUser user;
  user.Install();
  CInfoPageApp app;
  Start("", &app);
  const CInfoPage& page = app.fPage;
  const std::vector<Drawn> texts = TextsOf(kCorvid);
  // Title, heading, then label and value pairs.
  ASSERT_GE(texts.size(), 2u + 34u);
  EXPECT_EQ(texts[1].text, "Printer information page");
  // The data file's name is taken from the page itself, so that pair checks only its place and
  // that the folder was cut off.
  const std::string data = CInfoPage::FileNamePart(page.fDataFile).Str();
  const std::pair<std::string, std::string> expected[] = {
      {"Computer name:", "DESK-7"},
      {"Date:", "3/17/2026"},
      {"Time:", "2:05:09 PM"},
      {"Printer name:", "Kelvane Corvid 4400"},
      {"Driver name:", "Kelvane Corvid 4400"},
      {"Language monitor:", "Kelvane Language Monitor"},
      {"Environment:", "Windows NT x86"},
      {"Port:", "FILE:"},
      {"Share name:", ""},
      {"Location:", ""},
      {"Comment:", ""},
      {"Default data type:", "RAW"},
      {"Driver file:", "kvdrvgfx"},
      {"Data file:", data},
      {"Configuration file:", "kvdrvui.dll"},
      {"Help file:", "kvdrv.hlp"},
      {"Driver version:", "4.2.0.0"},
  };
  TEXTMETRICA body{};
  {
    HDC dc = CreateDCA(nullptr, "Kelvane Corvid 4400", nullptr, nullptr);
    LOGFONTA lf{};
    // Ten points at the device's resolution in whole pixels: at 600 dots per inch 10 * 600 / 72
    // gives 83.
    lf.lfHeight = 10 * page.fDpiY / 72;
    lf.lfWeight = FW_NORMAL;
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
    GetTextMetricsA(dc, &body);
    // The context goes first because the font is still selected into it, and GDI does not delete a
    // selected font.
    DeleteDC(dc);
    DeleteObject(font);
  }
  const int advance = body.tmHeight + body.tmExternalLeading;
  int y = static_cast<int>(page.fFirstLine);
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Title and heading take indexes 0 and 1, so pair i is at 2 + 2i and 3 + 2i. The time, i = 2,
    // is at 6 and 7.
    const Drawn& label = texts[2 + 2 * i];
    const Drawn& value = texts[3 + 2 * i];
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(label.text, expected[i].first);
    EXPECT_EQ(value.text, expected[i].second);
    // The layout is kept in floats but drawn at whole pixels, so the expected values are truncated
    // in the same way.
    EXPECT_EQ(label.x, static_cast<int>(page.fLeft));
    EXPECT_EQ(value.x, static_cast<int>(page.fLogo)) << "the value column is B";
    EXPECT_EQ(label.y, y);
    EXPECT_EQ(value.y, y);
    EXPECT_EQ(label.align, TA_LEFT | TA_TOP);
    // One empty line after the time.
    y += i == 2 ? 2 * advance : advance;
  }
}

TEST(InfoPageStartupTest, TheDriverLineShowsTheProductVersionAndTheFileLinesTheFileVersions) {
  InfoPageMachine m;
  // The driver file is also one of its dependent files.
  KvDriverExtra extra;
  extra.fDependentFiles = {u"kvdrvgfx", u"kvdep0.dll", u"noversion.dll"};
  m.AddCorvidDriver(extra);
  DialogUser user;
  user.Install();
  Start("");
  EXPECT_TRUE(Drew(kCorvid, "4.2.0.0"));
  EXPECT_TRUE(Drew(kCorvid, "kvdrvgfx  (4.2.17.301)"));
  EXPECT_TRUE(Drew(kCorvid, "kvdep0.dll  (1.0.5.9)"));
  EXPECT_TRUE(Drew(kCorvid, "noversion.dll"))
      << "a file without a version block is listed by its name";
}

TEST(InfoPageStartupTest, ALongPrinterNameShrinksInFourPointSteps) {
  InfoPageMachine m;
  const std::u16string longName =
      u"Kelvane Corvid 4400 in the second floor copy room beside the west stairs";
  KvPrinterSetup p;
  p.fName = longName;
  p.fPort = u"LPT2:";
  p.fDriver = kCorvid;
  KvAddPrinter(p);
  DialogUser user;
  user.Install();
  CInfoPageApp app;
  Start("/printer \"" + KvToUtf8(longName) + "\"", &app);
  const CInfoPage& page = app.fPage;
  // The title fonts tried, largest first, each 4 points below the last.
  std::vector<int> heights;
  for (const std::string& line : kvwin::PrinterCallRecords(longName)) {
    std::istringstream in(line);
    std::string word;
    int height = 0, weight = 0, family = 0;
    in >> word >> height >> weight >> family;
    // Bold together with FF_SWISS picks out the title's fonts; the heading is bold too, but in
    // FF_MODERN. Records of other kinds are dropped by their first word, whatever the numbers read
    // from them.
    if (word == "Font" && weight == FW_BOLD && family == FF_SWISS) heights.push_back(height);
  }
  // At least two sizes are needed, because the last but one is read further down and must exist.
  ASSERT_GE(heights.size(), 2u);
  // The sizes run 32, 28, 24 points and so on. At 600 dots per inch that makes 266, 233 and 200
  // pixels, each computed from the points and not from the size before.
  for (size_t i = 0; i < heights.size(); ++i)
    EXPECT_EQ(heights[i], (32 - 4 * static_cast<int>(i)) * page.fDpiY / 72);
  const std::vector<Drawn> texts = TextsOf(longName);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0].text, KvToUtf8(longName));
  EXPECT_EQ(texts[0].fontHeight, heights.back());
  // The drawn size fits the title width; the one before did not.
  HDC dc = CreateCompatibleDC(nullptr);
  // Measures the name in a font of the title's weight and family, so that only the height differs
  // between the calls.
  auto width = [&](int height) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_BOLD;
    lf.lfPitchAndFamily = FF_SWISS;
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
    SIZE size{};
    const std::string text = KvToUtf8(longName);
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, CreateFontIndirectA(&lf));
    DeleteObject(font);
    return size.cx;
  };
  // The limit is strict: a name exactly as wide as the title area counts as too wide and goes down
  // another step.
  EXPECT_LT(width(heights.back()), page.fTitleWidth);
  EXPECT_GE(width(heights[heights.size() - 2]), page.fTitleWidth);
  DeleteDC(dc);
}

// A language of the test's own, with the texts given.
void AddLanguage(WORD language, const std::map<UINT, std::u16string>& strings) {
  KvSetModuleStrings(u"", language, strings);
}

TEST(InfoPageStartupTest, AHeadingWiderThanThePageBreaksAtTheLastBlankThatFits) {
  InfoPageMachine m;
  std::u16string heading;
  // Forty words of 12 characters each with their blank, plus the last word, make 483 characters,
  // too wide for one line but with many places to break.
  for (int i = 0; i < 40; ++i) heading += u"information ";
  heading += u"end";
  // Only the heading and the dialog's message are given, as the test needs no body labels.
  AddLanguage(2057, {{infopage::kIdsHeading, heading}, {infopage::kIdsSentDialog, u"Sent."}});
  DialogUser user;
  user.Install();
  CInfoPageApp app;
  Start("/lang 2057", &app);
  const CInfoPage& page = app.fPage;
  const std::vector<Drawn> texts = TextsOf(kCorvid);
  ASSERT_GE(texts.size(), 3u);
  const Drawn& first = texts[1];
  const Drawn& second = texts[2];
  EXPECT_EQ(first.x, static_cast<int>(page.fLeft));
  EXPECT_EQ(second.x, static_cast<int>(page.fLeft));
  EXPECT_EQ(first.align, TA_LEFT | TA_TOP);
  EXPECT_GT(second.y, first.y);
  // Joining both lines with one blank has to give back the heading, so the break uses up exactly
  // one blank and the second line holds all the rest.
  EXPECT_EQ(KvFromUtf8(first.text + " " + second.text), heading);
  // The first line ends at a blank and one more word would not fit.
  EXPECT_EQ(first.text.back(), 'n');
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTA lf{};
  lf.lfHeight = first.fontHeight;
  lf.lfWeight = FW_BOLD;
  // Height, weight and family have to match the heading's font, or the widths measured here say
  // nothing about its break.
  lf.lfPitchAndFamily = FF_MODERN;
  HFONT font = CreateFontIndirectA(&lf);
  SelectObject(dc, font);
  SIZE fits{}, longer{};
  const std::string more = first.text + " information";
  GetTextExtentPoint32A(dc, first.text.c_str(), static_cast<int>(first.text.size()), &fits);
  GetTextExtentPoint32A(dc, more.c_str(), static_cast<int>(more.size()), &longer);
  // The line may reach up to half an inch before the right edge, which is 300 pixels at 600 dots
  // per inch. A width equal to the limit no longer fits.
  const int limit = page.fWidth - page.fDpiX / 2;
  EXPECT_LT(fits.cx, limit);
  EXPECT_GE(longer.cx, limit);
  DeleteDC(dc);
  DeleteObject(font);
}

TEST(InfoPageStartupTest, AHeadingWithoutBlanksLeavesItsFirstLineEmpty) {
  InfoPageMachine m;
  const std::u16string heading(400, u'W');
  AddLanguage(2057, {{infopage::kIdsHeading, heading}});
  DialogUser user;
  user.Install();
  Start("/lang 2057");
  const std::vector<Drawn> texts = TextsOf(kCorvid);
  ASSERT_GE(texts.size(), 3u);
  // An empty text is still drawn for the first line, so the whole heading is found at index 2,
  // unbroken and one line lower.
  EXPECT_EQ(texts[1].text, "");
  EXPECT_EQ(texts[2].text, KvToUtf8(heading));
  EXPECT_GT(texts[2].y, texts[1].y);
}

// The height of the font the dependent files are drawn in.
int DependentFontHeight(size_t files) {
  InfoPageMachine m(files);
  DialogUser user;
  user.Install();
  Start("");
  const std::vector<Drawn> texts = TextsOf(kCorvid);
  for (const Drawn& d : texts)
    if (d.text == "kvdep0.dll  (1.0.5.9)") return d.fontHeight;
  // Records the failure without ending the test. The 0 returned next matches neither expected
  // height.
  ADD_FAILURE() << "no dependent file drawn";
  return 0;
}

TEST(InfoPageStartupTest, ThirtyOneDependentFilesAreListedInEightPointsAndThirtyInTen) {
  const int dpi = 600;
  // In whole pixels the two sizes are 83 and 66. Testing 30 and 31 pins the switch to the exact
  // count at which it happens.
  EXPECT_EQ(DependentFontHeight(30), 10 * dpi / 72);
  EXPECT_EQ(DependentFontHeight(31), 8 * dpi / 72);
}

TEST(InfoPageStartupTest, ADriverWithoutDependentFilesPrintsThePageWithoutNames) {
  InfoPageMachine m(0);
  DialogUser user;
  user.Install();
  EXPECT_EQ(Start("").exitCode, 0);
  for (const Drawn& d : TextsOf(kCorvid)) EXPECT_EQ(d.text.find("kvdep"), std::string::npos);
  // This label comes after the other body labels, so finding it shows that the body was not cut
  // short when there were no names to list.
  EXPECT_TRUE(Drew(kCorvid, "Driver version:"));
}

TEST(InfoPageStartupTest, AnArabicPageAnchorsItsLabelsAtTheRightMargin) {
  InfoPageMachine m;
  KvMachineSetAnsiCodePage(1256);
  DialogUser user;
  user.Install();
  CInfoPageApp app;
  Start("/lang 1025", &app);
  const CInfoPage& page = app.fPage;
  const std::vector<Drawn> texts = TextsOf(kCorvid);
  TEXTMETRICA body{};
  {
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTA lf{};
    // The font repeats the page's body font, including face and character set, because its average
    // character width is part of the anchor checked below.
    lf.lfHeight = 10 * page.fDpiY / 72;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = 178;
    std::strcpy(lf.lfFaceName, kScriptFace);
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
    GetTextMetricsA(dc, &body);
    DeleteDC(dc);
    DeleteObject(font);
  }
  // Half an inch in from the right edge and then one average character further. Labels end at this
  // point, as right-aligned text extends to the left of its x.
  const int anchor = page.fWidth - page.fDpiX / 2 - body.tmAveCharWidth;
  bool sawLabel = false, sawFile = false;
  for (const Drawn& d : texts) {
    if (d.text == "اسم الطابعة:") {
      sawLabel = true;
      EXPECT_EQ(d.x, anchor);
      EXPECT_EQ(d.align, TA_RIGHT | TA_RTLREADING);
    }
    // The title shows the same name, so only texts below the first body line are taken. Both the
    // printer name and the driver name match here.
    if (d.text == "Kelvane Corvid 4400" && d.y > page.fFirstLine) {
      EXPECT_EQ(d.x, page.fValueColumn);
      EXPECT_EQ(d.align, TA_RIGHT | TA_RTLREADING);
    }
    if (d.text.rfind("kvdep", 0) == 0) {
      sawFile = true;
      EXPECT_EQ(d.align, TA_RIGHT) << "file names right-aligned, read left to right";
      // Adding the character width back puts file names exactly on the right margin, without the
      // labels' extra indent.
      EXPECT_EQ(d.x, anchor + body.tmAveCharWidth);
    }
  }
  EXPECT_TRUE(sawLabel);
  EXPECT_TRUE(sawFile);
  // The column is 0.9 of top plus logo size, plus the logo size again, truncated. With a top of
  // 300 and a logo of 1005 that is 1174.5 + 1005, so 2179.
  EXPECT_EQ(
      page.fValueColumn,
      static_cast<int>((page.fTop + page.fLogo) * InfoPageLayout::kValueColumnFactor + page.fLogo));
}

struct OlderSystem {
  const char* name;
  DWORD platform, major, minor;
};

TEST(InfoPageStartupTest, OlderSystemsShowAMessageBoxTitledWithThePrinter) {
  for (const OlderSystem& s : {OlderSystem{"NT 4.0", VER_PLATFORM_WIN32_NT, 4, 0},
                               OlderSystem{"Windows 98", VER_PLATFORM_WIN32_WINDOWS, 4, 10}}) {
    SCOPED_TRACE(s.name);
    // Each system gets its own machine, so the one message box and the one job expected below
    // belong to this round.
    InfoPageMachine m;
    KvMachineSetVersion(s.platform, s.major, s.minor, 1998);
    DialogUser user;
    // Installed although no dialog should come: its count staying at 0 is the proof.
    user.Install();
    EXPECT_EQ(Start("").exitCode, 0);
    EXPECT_EQ(user.shown, 0) << "no dialog";
    const auto& boxes = kvwin::MessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kCorvid);
    EXPECT_EQ(boxes[0].text, u"The information page was sent to the printer.");
    EXPECT_EQ(boxes[0].type, MB_OK);
    // The job also shows that the default printer was found through the "device" profile entry,
    // the way taken before Windows 2000.
    EXPECT_EQ(OnlyJobOf(kCorvid).empty(), false);
  }
}

TEST(InfoPageStartupTest, OnWindows9xTheFilesAreListedInTheSystemFolder) {
  InfoPageMachine m;
  KvMachineSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222);
  KvMachineSetDirectories(u"C:\\WINDOWS", u"C:\\WINDOWS\\SYSTEM");
  KvDriverExtra extra;
  // The driver is registered under the environment name that the page is expected to show on this
  // system.
  extra.fEnvironment = u"Windows 4.0";
  extra.fDependentFiles = {u"kvdep0.dll", u"kvdep9.dll"};
  m.AddCorvidDriver(extra);
  EXPECT_EQ(Start("").exitCode, 0);
  EXPECT_TRUE(Drew(kCorvid, "Windows 4.0"));
  EXPECT_TRUE(Drew(kCorvid, "C:\\WINDOWS\\SYSTEM\\kvdep0.dll  (1.0.5.9)"))
      << "the version is asked of the bare name";
  // No version follows this name, so the folder is put in front whether or not a version was
  // found.
  EXPECT_TRUE(Drew(kCorvid, "C:\\WINDOWS\\SYSTEM\\kvdep9.dll"));
}

TEST(InfoPageStartupTest, TheMessageBoxSpeaksThePagesLanguage) {
  InfoPageMachine m;
  // On NT 4.0 the result comes in a message box, so no DialogUser is needed to answer a dialog.
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 4, 0, 1381);
  KvMachineSetAnsiCodePage(1256);
  EXPECT_EQ(Start("/lang 1025").exitCode, 0);
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
  EXPECT_EQ(kvwin::MessageBoxRecords()[0].text, u"تم إرسال صفحة المعلومات إلى الطابعة.");
}

TEST(InfoPageStartupTest, EscapeOpensHelpAndTheProgramEndsWhenTheHelpWindowCloses) {
  InfoPageMachine m;
  DialogUser user;
  user.action = DialogUser::kEscape;
  user.Install();
  // The user closes the help window a while after it opened.
  std::atomic<bool> closed{false};
  // Start stays in its polling loop until the help window is gone, so the window has to be closed
  // from another thread.
  std::thread closer([&] {
    HWND help = nullptr;
    // Waits for the window for at most 500 rounds of 5 ms, about 2.5 seconds, so the thread ends
    // even if the help never opens.
    for (int i = 0; i < 500 && !help; ++i) {
      for (HWND w : kvwin::TopLevelWindows())
        if (kvwin::WindowClass(w) == u"HH Parent") help = w;
      if (!help) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // With a poll every 100 ms, this pause leaves room for about four checks before the window
    // goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    // Set before the window is destroyed. The other way round, Start could return between the two
    // steps and find the flag still false.
    closed = true;
    if (help) DestroyWindow(help);
  });
  const Outcome run = Start("");
  // Has to come before the join: after it the thread has finished and the flag would be true
  // however early Start returned.
  EXPECT_TRUE(closed) << "the program ended while its help was open";
  closer.join();
  EXPECT_EQ(run.exitCode, 0);
  const auto& help = kvwin::HtmlHelpRecords();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].caller, nullptr);
  EXPECT_EQ(help[0].command, HH_DISPLAY_TOPIC);
  EXPECT_EQ(help[0].file, kHelpTopic);
  // It looked a few times, with a pause between: not thousands.
  const size_t queries = kvwin::IsWindowQueries(help[0].window);
  // About four checks are expected. The bounds leave room for a slow machine, while a loop without
  // its pause would go far beyond 20.
  EXPECT_GE(queries, 2u);
  EXPECT_LE(queries, 20u);
}

TEST(InfoPageStartupTest, OkAndCloseEndTheDialogWithoutHelp) {
  // The two buttons end the dialog with different values, 1 and 0. Neither is IDCANCEL, the one
  // value that opens the help.
  for (DialogUser::Action action : {DialogUser::kOk, DialogUser::kClose}) {
    InfoPageMachine m;
    DialogUser user;
    user.action = action;
    user.Install();
    Start("");
    EXPECT_EQ(user.shown, 1);
    EXPECT_TRUE(kvwin::HtmlHelpRecords().empty());
    EXPECT_TRUE(kvwin::TopLevelWindows().empty()) << "the dialog is gone";
  }
}

// Both cases reach PrintInfoPage with a name that opens no device context, so it answers 0 before
// a document is started. The dialog still appears and reports the failure.
TEST(InfoPageStartupTest, AnUnknownOrMissingPrinterPrintsNothingAndSaysSo) {
  struct Case {
    const char* name;
    const char* commandLine;
    bool noDefault;
  };
  for (const Case& c :
       {Case{"unknown", "/printer \"No Such Printer\"", false}, Case{"no default", "", true}}) {
    SCOPED_TRACE(c.name);
    InfoPageMachine m;
    if (c.noDefault) KvMachineSetDefaultPrinter(u"", u"");
    DialogUser user;
    user.Install();
    EXPECT_EQ(Start(c.commandLine).exitCode, 1);
    EXPECT_TRUE(kvspool::SpoolJobs().empty());
    EXPECT_EQ(user.message, u"The information page could not be printed.");
  }
}

TEST(InfoPageStartupTest, ADefaultPrinterNameLongerThanTheBufferIsRefusedNotOverrun) {
  InfoPageMachine m;
  // 300 characters against the 256 bytes of the default-printer buffer. The lookup fails, the name
  // stays empty and nothing is printed.
  const std::u16string name(300, u'n');
  KvPrinterSetup p;
  p.fName = name;
  p.fDriver = u"None";
  KvAddPrinter(p);
  KvMachineSetDefaultPrinter(name, u"LPT1:");
  DialogUser user;
  user.Install();
  EXPECT_EQ(Start("").exitCode, 1);
  EXPECT_EQ(user.message, u"The information page could not be printed.");
  // Named on the command line it is printed on: no buffer holds it there.
  EXPECT_EQ(Start("/printer " + std::string(300, 'n')).exitCode, 0);
  ASSERT_FALSE(TextsOf(name).empty());
  EXPECT_EQ(TextsOf(name)[0].text, std::string(300, 'n'));
}

TEST(InfoPageStartupTest, AFailedPageEndAbortsTheDocumentAndReportsTheFailure) {
  struct Case {
    const char* failAt;
    const char* lastCall;
  };
  // A failed page start or end is followed by AbortDoc. A failed StartDoc leaves no calls at all,
  // and after a failed EndDoc the last record is still EndPage, with no abort after it.
  for (const Case& c : {Case{"EndPage", "AbortDoc"}, Case{"StartPage", "AbortDoc"},
                        Case{"StartDoc", ""}, Case{"EndDoc", "EndPage"}}) {
    SCOPED_TRACE(c.failAt);
    InfoPageMachine m;
    kvwin::PrinterCaps caps;
    caps.failAt = c.failAt;
    kvwin::SetRecordingPrinterCaps(kPlain, caps);
    DialogUser user;
    user.Install();
    EXPECT_EQ(Start("/printer \"Office Plain\"").exitCode, 1);
    EXPECT_TRUE(kvspool::SpoolJobs().empty()) << "no half job stays queued";
    EXPECT_EQ(user.message, u"The information page could not be printed.");
    const auto& calls = kvwin::PrinterCallRecords(kPlain);
    if (!*c.lastCall) {
      EXPECT_TRUE(calls.empty()) << "nothing is drawn without a document";
      continue;
    }
    ASSERT_FALSE(calls.empty());
    // Only the start of the record is compared, as a record may have more text after the call's
    // name.
    EXPECT_EQ(calls.back().substr(0, std::strlen(c.lastCall)), c.lastCall);
  }
  // Without failures the recording printer's job is its calls.
  InfoPageMachine m;
  DialogUser user;
  user.Install();
  EXPECT_EQ(Start("/printer \"Office Plain\"").exitCode, 0);
  const std::vector<uint8_t> job = OnlyJobOf(kPlain);
  const std::string text(job.begin(), job.end());
  // Searching backwards from position 0 can match only at the start, so this checks what the job
  // begins with.
  EXPECT_EQ(text.rfind("StartDoc \"Information Page\"\nStartPage\n", 0), 0u);
  EXPECT_NE(text.find("EndPage\nEndDoc\n"), std::string::npos);
}

TEST(InfoPageStartupTest, AVersionBlockLargerThanTwoKilobytesIsReadWhole) {
  InfoPageMachine m;
  // The file and product versions differ after the 7, so the line expected below can only come
  // from the file version.
  KvMachineSetFileVersion(u"kvdep1.dll", {7, 1, 2, 3}, {7, 0, 0, 0}, 3000);
  // A block cut inside its fixed part: the file is listed by its name alone.
  std::vector<uint8_t> cut = KvMakeVersionBlock({1, 1, 1, 1}, {1, 1, 1, 1});
  cut.resize(60);
  KvMachineSetFileVersionBlock(u"kvdep2.dll", cut);
  DialogUser user;
  user.Install();
  Start("");
  EXPECT_TRUE(Drew(kCorvid, "kvdep1.dll  (7.1.2.3)"));
  // A whole-text match, so any version put after the name would make this fail.
  EXPECT_TRUE(Drew(kCorvid, "kvdep2.dll"));
}

TEST(InfoPageStartupTest, WinIniEntryWithoutACommaIsTakenWhole) {
  InfoPageMachine m;
  KvMachineSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000);
  // With no comma in the entry there is nothing to cut, and the whole text is used as the
  // printer's name.
  KvMachineSetWinIniDevice(u"Office Plain");
  EXPECT_EQ(Start("").exitCode, 0);
  EXPECT_FALSE(kvwin::PrinterCallRecords(kPlain).empty());
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
  EXPECT_EQ(kvwin::MessageBoxRecords()[0].caption, kPlain);
}

TEST(InfoPageStartupTest, ALanguageWithoutALabelOrATemplateStillPrintsThePage) {
  InfoPageMachine m;
  // German texts without the port's label and without a dialog template.
  AddLanguage(1031, {{infopage::kIdsHeading, u"Druckerinformationen"},
                     {infopage::kIdsPrinterName, u"Druckername:"},
                     {infopage::kIdsComputerName, u"Computername:"},
                     {infopage::kIdsSentDialog, u"Gesendet."}});
  DialogUser user;
  user.Install();
  // The exit code depends on the printing alone, so a result dialog that cannot be shown does not
  // turn it into a failure.
  EXPECT_EQ(Start("/lang 1031").exitCode, 0);
  EXPECT_EQ(user.shown, 0) << "no template: no dialog";
  EXPECT_TRUE(Drew(kCorvid, "Druckername:"));
  EXPECT_FALSE(Drew(kCorvid, "Port:"));
  EXPECT_FALSE(Drew(kCorvid, "FILE:")) << "its value is left out too";
}

}  // namespace

namespace {

// Covers what the tests above cannot: the real program's start, its arguments passing through a
// shell, and its exit code as the caller sees it.
TEST(KvinfopageProgramTest, PrintsOnTheMachineOfItsFolderAndSaysSoInItsExitCode) {
  InfoPageMachine m;
  const std::string program = KV_INFOPAGE;
  EXPECT_EQ(std::system((program + " /logo 0").c_str()), 0);
  std::vector<std::string> jobs;
  // The program runs in its own process and its recorded calls stay there, so the job is read from
  // the machine's spool folder on disk.
  for (const auto& entry : std::filesystem::directory_iterator(m.machine.Dir() + "/spool"))
    jobs.push_back(entry.path().string());
  ASSERT_EQ(jobs.size(), 1u);
  std::ifstream in(jobs[0], std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const KvJobStream stream = KvSplitJob(bytes);
  ASSERT_TRUE(stream.ok);
  EXPECT_TRUE(XLDisassemble(stream.xl).ok);
  const int status = std::system((program + " /printer \"No Such Printer\"").c_str());
  // std::system answers a wait status, not the exit code, and WEXITSTATUS means something only
  // after a normal exit.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace
