/*
 * Checks how a command line is parsed, which messages a second start posts for it, and the default
 * usage date. The switch table runs through Check, which parses each line into a record already
 * filled by another line, so a field that Parse fails to reset shows up. The message tests run
 * through PostedFor, which parses a line, posts to a window it creates and drains the queue into a
 * list that can be compared. Windows and global atoms are state shared between tests, so the code
 * that depends on them resets them first.
 */
#include "toolbox/app/commandline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/window/atoms.h"

namespace {

// The defaults match a freshly parsed empty line, so a table row names only what its switches
// change. Designated initializers must follow the declaration order, so moving a field here can
// break rows.
struct Expected {
  std::string port{}, printer{}, model{};
  bool keepAlive = false, handOver = false, hidden = false, isDefault = true;
  bool help = false;
  uint32_t helpContext = 0;
  bool usage = false;
  uint32_t usageNumber = 0;
  bool kill = false, newInstance = false;
  bool noStatus = false, debugHelp = false, noSupplies = false;
};

void Check(const char* line, const Expected& e) {
  // All rows fail at the same statements below, so the trace is what tells which line was being
  // parsed.
  SCOPED_TRACE(line ? line : "(null)");
  CommandLineOptions o;
  // Every field is written again, from a record that had them all set.
  o.Parse("\"-J\" \"-H 3\" \"-M 4\" \"-C\" \"-D model? x\" \"-I\" -ns -dh -nr");
  o.Parse(line);
  EXPECT_EQ(o.fFirstName, e.port);
  EXPECT_EQ(o.fSecondName, e.printer);
  EXPECT_EQ(o.fModel, e.model);
  EXPECT_EQ(o.fKeepAlive, e.keepAlive);
  EXPECT_EQ(o.fHandOver, e.handOver);
  EXPECT_EQ(o.fHidden, e.hidden);
  EXPECT_EQ(o.fDefault, e.isDefault);
  EXPECT_EQ(o.fHelp, e.help);
  EXPECT_EQ(o.fHelpContext, e.helpContext);
  EXPECT_EQ(o.fUsage, e.usage);
  EXPECT_EQ(o.fUsageNumber, e.usageNumber);
  EXPECT_EQ(o.fKill, e.kill);
  EXPECT_EQ(o.fNewInstance, e.newInstance);
  EXPECT_EQ(o.fNoStatus, e.noStatus);
  EXPECT_EQ(o.fDebugHelpIds, e.debugHelp);
  EXPECT_EQ(o.fNoSuppliesHelp, e.noSupplies);
}

TEST(CommandLine, Switches) {
  struct Case {
    const char* line;
    Expected e;
  };
  // The 80 characters exceed the 63 that fit in the printer field, while the whole line is only 90
  // long, so the field's limit is tested and not the line's.
  const std::string longPrinter(80, 'p');
  // Must outlive the table, whose last row holds only a pointer to its characters.
  const std::string longLine = "\"-D IP_1," + longPrinter + "\"";
  // The near misses matter most here. "Killall " fails because the whole line must match, "-H abc"
  // still asks for help but with context 0, and "-H 12ab" stops at the first non-digit with 12.
  // The "--" row reaches the switch statement with a dash as its letter and changes nothing.
  const Case cases[] = {
      {nullptr, {}},
      {"", {}},
      {"Killall", {.kill = true}},
      {"kILLALL", {.kill = true}},
      {"Killall ", {}},
      {"\"-C\"", {.newInstance = true}},
      {"\"-c\"", {.newInstance = true}},
      {"\"-D LPT1:,Corvid 4400\"", {.port = "LPT1", .printer = "Corvid 4400", .isDefault = false}},
      {"\"-D \\\\host\\share:,Corvid\"",
       {.port = "\\\\host\\share:", .printer = "Corvid", .isDefault = false}},
      {"\"-D IP_10.0.0.7\"", {.port = "IP_10.0.0.7", .isDefault = false}},
      {"\"-D\"", {.isDefault = false}},
      {"\"-D model? Corvid 4400 Series\"",
       {.printer = "Corvid 4400 Series", .model = "Corvid 4400 Series", .isDefault = false}},
      {"\"-D model?\"", {.isDefault = false}},
      {"\"-H 4711\"", {.help = true, .helpContext = 4711}},
      {"\"-h\"", {.help = true}},
      {"\"-H abc\"", {.help = true}},
      {"\"-H 12ab\"", {.help = true, .helpContext = 12}},
      {"\"-I\"", {.hidden = true, .isDefault = false}},
      {"\"-J\"", {.keepAlive = true, .handOver = true, .isDefault = false}},
      {"\"-K\"", {.keepAlive = true, .isDefault = false}},
      {"\"-M 2\"", {.usage = true, .usageNumber = 2}},
      {"\"-Q\"", {}},
      {"\"--\"", {}},
      {"\"-\"", {}},
      {"\"\"", {}},
      {"\"-I\" \"-M 1\" \"-H 9\"",
       {.hidden = true,
        .isDefault = false,
        .help = true,
        .helpContext = 9,
        .usage = true,
        .usageNumber = 1}},
      // Text before the dash and between switches is passed over.
      {"x \"xx-K\" junk \"-C\"", {.keepAlive = true, .isDefault = false, .newInstance = true}},
      // An unclosed quote runs to the end of the line.
      {"\"-D COM2:,Desk", {.port = "COM2", .printer = "Desk", .isDefault = false}},
      {"\"-M 7", {.usage = true, .usageNumber = 7}},
      {"-ns -dh -nr", {.noStatus = true, .debugHelp = true, .noSupplies = true}},
      {"\"-K\" -NS", {.keepAlive = true, .isDefault = false}},
      // Names are cut to their fields.
      {longLine.c_str(),
       {.port = "IP_1", .printer = longPrinter.substr(0, 63), .isDefault = false}},
  };
  // The null row also passes through here, so Check has to accept a null line.
  for (const Case& c : cases) Check(c.line, c.e);
}

TEST(CommandLine, OnlyTheFirst255CharactersCount) {
  // The C of the last switch stands at index 254, then 255 (cut off).
  for (size_t pad : {size_t{245}, size_t{246}}) {
    // The C is 9 characters into the switches: 245 + 9 = 254 is the last index kept. With 246 the
    // kept line ends at the dash, and Parse skips a dash with nothing after it. In both cases the
    // closing quote is lost, which by itself does not invalidate a switch.
    std::string line(pad, ' ');
    line += "\"-M 5\" \"-C\"";
    CommandLineOptions o;
    o.Parse(line.c_str());
    EXPECT_TRUE(o.fUsage) << pad;
    EXPECT_EQ(o.fNewInstance, pad == 245) << pad;
  }
  // The quote stands at 248 and the digits start at 252, so 5, 6 and 7 fill indexes 252 to 254 and
  // the rest is cut.
  std::string line(248, ' ');
  line += "\"-M 56789\"";
  CommandLineOptions o;
  o.Parse(line.c_str());
  EXPECT_EQ(o.fUsageNumber, 567u);
}

TEST(CommandLine, AtomsNameThePortAndPrinterAndAreDeleted) {
  // Starts from no atoms, so the count of 0 after parsing proves that both were deleted.
  kvwin::ResetGlobalAtoms();
  // The trailing colon is deliberate input: names read from atoms lose it just as names given as
  // text do.
  const ATOM port = GlobalAddAtomA("IP_10.1.1.4:");
  const ATOM printer = GlobalAddAtomA("Corvid Front Desk");
  const std::string line = "\"-Da " + std::to_string(port) + "," + std::to_string(printer) + "\"";
  CommandLineOptions o;
  o.Parse(line.c_str());
  EXPECT_TRUE(o.fAtoms);
  EXPECT_STREQ(o.fFirstName, "IP_10.1.1.4");
  EXPECT_STREQ(o.fSecondName, "Corvid Front Desk");
  EXPECT_FALSE(o.fDefault);
  EXPECT_EQ(kvwin::GlobalAtomCount(), 0u);
  // Numbers that are no atoms give empty names.
  o.Parse("\"-DA x,49999\"");
  // The flag records the form of the switch, not whether the lookups worked. "x" has no digits and
  // gives atom 0, and no atom 49999 was added after the reset.
  EXPECT_TRUE(o.fAtoms);
  EXPECT_STREQ(o.fFirstName, "");
  EXPECT_STREQ(o.fSecondName, "");
}

TEST(CommandLine, TheDefaultUsageDateIsTheNext28th) {
  struct Case {
    int year, month, day;
    const char* date;
  };
  // The rows sit on both sides of the 28th, with and without a change of year. 2099-12-28 rolls
  // into 2100, whose two digits are "00".
  const Case cases[] = {
      {2026, 11, 27, "26/11/28"}, {2026, 11, 28, "26/12/28"}, {2026, 11, 30, "26/12/28"},
      {2026, 12, 27, "26/12/28"}, {2026, 12, 28, "27/01/28"}, {2026, 12, 31, "27/01/28"},
      {2026, 1, 1, "26/01/28"},   {2099, 12, 28, "00/01/28"},
  };
  for (const Case& c : cases) {
    char out[10];
    // The fill contains no NUL, so the comparison below also relies on the function ending the
    // text itself.
    std::memset(out, 0x7F, sizeof out);
    DefaultUsagetrailDate(c.year, c.month, c.day, out);
    EXPECT_STREQ(out, c.date) << c.year << "-" << c.month << "-" << c.day;
  }
}

// The defaulted comparison lets whole message lists be compared, so order and count are checked
// along with the values.
struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Posted&) const = default;
};

// Returns the messages in the order they were posted. With atomNames given, it also appends the
// port's and then the printer's name for a hand-over message.
std::vector<Posted> PostedFor(const char* line, std::vector<std::string>* atomNames = nullptr) {
  kvwin::ResetWindows();
  kvwin::ResetGlobalAtoms();
  HWND main = CreateWindowExW(0, u"kvtoolbox_WndClass", u"kvtoolbox", 0, 0, 0, 0, 0, nullptr, 0,
                              nullptr, nullptr);
  CommandLineOptions o;
  o.Parse(line);
  PostToRunningInstance(main, o);
  std::vector<Posted> out;
  MSG m;
  // The null window filter takes messages for any window of this thread, so one sent to the wrong
  // window is caught by the check on hwnd.
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(m.hwnd, main);
    out.push_back({m.message, m.wParam, m.lParam});
    // The names are looked up here because the message holds only atom numbers: the port's in
    // wParam, the printer's in lParam.
    if (atomNames && m.message == kMsgHandOver)
      for (WPARAM atom : {m.wParam, static_cast<WPARAM>(m.lParam)}) {
        char name[300];
        GlobalGetAtomNameA(static_cast<ATOM>(atom), name, sizeof name);
        atomNames->push_back(name);
      }
  }
  kvwin::ResetWindows();
  return out;
}

TEST(CommandLine, ASecondStartTellsTheRunningInstance) {
  struct Case {
    const char* line;
    std::vector<Posted> posted;
  };
  const Case cases[] = {
      {"", {{kMsgBringToFront, 0, 0}, {kMsgTrayIcon, 0, kTrayLeftClick}}},
      {"Killall", {{kMsgBringToFront, 0, 0}, {WM_CLOSE, 0, 0}}},
      {"\"-M 2\"", {{kMsgUsage, 0, 2}}},
      {"\"-M 2\" \"-H 5\"", {{kMsgUsage, 0, 2}}},
      {"\"-H 5\"", {{kMsgBringToFront, 0, 0}, {kMsgHelpContext, 0, 5}}},
      {"\"-I\"", {}},
      {"\"-K\"", {{kMsgBringToFront, 0, 0}, {kMsgTrayIcon, 0, kTrayLeftClick}}},
  };
  for (const Case& c : cases) EXPECT_EQ(PostedFor(c.line), c.posted) << c.line;
}

TEST(CommandLine, HandOverSendsTheNamesAsNewAtoms) {
  std::vector<std::string> names;
  // J alone would hand over empty names; D supplies them, and the port arrives without its colon.
  const auto posted = PostedFor("\"-J\" \"-D LPT1:,Corvid\"", &names);
  // An ASSERT, because the lines below index both elements.
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].message, kMsgBringToFront);
  EXPECT_EQ(posted[1].message, kMsgHandOver);
  EXPECT_EQ(names, (std::vector<std::string>{"LPT1", "Corvid"}));
}

}  // namespace
