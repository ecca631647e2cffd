// The PJL wrapper: header and trailer goldens, the text helpers, and the
// checks that keep job-setting values inside their lines.
#include "framework/pipeline/printer/pjl.h"

#include <gtest/gtest.h>

#include "framework/object/os/osversion.h"
#include "framework/object/os/unicode.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/commands/command.h"
#include "testing/captureport.h"
#include "testing/chainjobstate.h"
#include "testing/testosfactory.h"

namespace {
// The exit sequence is spelled out rather than taken from kPjlUel, so a change to that constant
// fails the goldens. The hex escape ends at the percent sign, which is no hex digit.
const std::string kUel = "\x1b%-12345X";

// Each test fills the document group through Value and Text, calls Run, and compares the bytes
// that reached the capturing port. Settings are addressed by raw key number, and the wrapper reads
// them while it processes the document start, so they have to be in place before Run.
class PjlTest : public ::testing::Test {
 protected:
  PjlTest() { Reset(); }
  // Gives a table test a fresh wrapper and an empty port for each case. Settings added earlier go
  // away with the old wrapper, so Value and Text must be called again after it.
  void Reset() {
    wrapper = std::make_unique<GPJL>();
    capture = std::make_unique<CapturePort>();
    capture->Open(u"Report");  // the printer opens the port before the wrapper writes
    // The string under this key is what the header names after ENTER LANGUAGE=.
    uint32_t key = 373;
    Wrapper().GetCurrentState()->AddChild(new GStringAttribute("PCLXL", &key));
  }
  void Value(uint32_t key, int16_t value) { Group()->AddChild(new GValueAttribute(value, &key)); }
  void Text(uint32_t key, const char* text) { Group()->AddChild(new GStringAttribute(text, &key)); }
  // Looked up on each call, because Reset replaces the wrapper and a stored pointer would go
  // stale.
  GState* Group() { return Wrapper().FindAttributeGroup(GPeripheral::kDocumentGroupKey); }
  // Runs a document start and end through the wrapper; the port's bytes.
  std::string Run(const char16_t* name = u"Report", GJobState* job = nullptr) {
    GCountedPtr start(
        new GDocumentStart(name, RWCString("Payroll"), u"LPT1:", job, nullptr, nullptr));
    // The channel has to be attached before Process, since the header is written while the start
    // command is handled.
    static_cast<GDocumentStart*>(start.Get())->SetOutputChannel(&Port());
    GCountedPtr out = Wrapper().Process(start);
    // On success the wrapper hands back the very command it was given. A failed write yields a
    // different one, an error command, so comparing pointers also catches a header that was not
    // written.
    EXPECT_EQ(out.Get(), start.Get());
    GCountedPtr end(new GDocumentEnd());
    out = Wrapper().Process(end);
    EXPECT_EQ(out.Get(), end.Get());
    return Port().Bytes();
  }
  // The usual ending: an exit, the EOJ line, and a second exit that configuration key 1006 can
  // take away.
  std::string Trailer(const std::string& name = "Report") {
    return kUel + "@PJL EOJ NAME=\"" + name + "\"\r\n" + kUel;
  }

  std::unique_ptr<GPJL> wrapper;
  std::unique_ptr<CapturePort> capture;
  GPJL& Wrapper() { return *wrapper; }
  CapturePort& Port() { return *capture; }
};

// The smallest full header. A copy count of 1 under key 247 produces no QTY line, and without a
// resolution node the header falls back to 600.
TEST_F(PjlTest, PlainJobHeaderAndTrailer) {
  Text(956, "Corvid 4400");
  Text(1007, "OS text");
  Value(247, 1);
  EXPECT_EQ(Run(), kUel +
                       "@PJL JOB NAME=\"Report\"\r\n"
                       "@PJL COMMENT \"Corvid 4400\"\r\n"
                       "@PJL COMMENT \"OS text\"\r\n"
                       "@PJL SET RESOLUTION=600\r\n"
                       "@PJL ENTER LANGUAGE=PCLXL\r\n" +
                       Trailer());
  EXPECT_EQ(Port().Writes(), 2);  // one write each for header and trailer
}

TEST_F(PjlTest, CopiesAndDuplexWithADuplexUnit) {
  ChainJobState job;
  // The duplex unit is declared in the job's configuration, not in the document group. Without it
  // the request under key 253 would not be granted.
  uint32_t unit = 204;
  job.GetConfiguration()->AddChild(new GValueAttribute(1, &unit));
  Text(1007, "OS");
  Value(247, 3);
  // For key 253 the value 2 means duplex bound on the long edge; the 2 under key 250 is what gives
  // RET=MEDIUM.
  Value(253, 2);
  Value(250, 2);
  EXPECT_EQ(Run(u"Report", &job), kUel +
                                      "@PJL JOB NAME=\"Report\"\r\n"
                                      "@PJL COMMENT \"OS\"\r\n"
                                      "@PJL SET QTY=3\r\n"
                                      "@PJL SET RET=MEDIUM\r\n"
                                      "@PJL SET DUPLEX=ON\r\n"
                                      "@PJL SET BINDING=LONGEDGE\r\n"
                                      "@PJL SET RESOLUTION=600\r\n"
                                      "@PJL ENTER LANGUAGE=PCLXL\r\n" +
                                      Trailer());
}

// With no job state there is no configuration to confirm a duplex unit, so the request is answered
// with an explicit OFF line instead of being left out.
TEST_F(PjlTest, DuplexWithoutJobStateIsOff) {
  Text(1007, "OS");
  Value(253, 1);
  Value(1123, 1);
  Value(247, 2);  // 1123 = 1 suppresses the copies line
  std::string out = Run();
  EXPECT_NE(out.find("@PJL SET DUPLEX=OFF\r\n"), std::string::npos);
  EXPECT_EQ(out.find("QTY"), std::string::npos);
}

// A PostScript job asks for its copies in its page device: the header asks
// for none on top (a printer honouring both printed the square).
TEST_F(PjlTest, APostScriptJobAsksItsCopiesOnce) {
  uint32_t key = 373;
  // The removed node is handed to the caller, who deletes it. It has to go before the new one is
  // added, or the state would hold two strings under key 373.
  delete Wrapper().GetCurrentState()->RemoveDescendantByKey(&key);
  Wrapper().GetCurrentState()->AddChild(new GStringAttribute("POSTSCRIPT", &key));
  Text(1007, "OS");
  // Two copies would give SET QTY=2 in a PCLXL job, so the missing line is due to the language
  // alone.
  Value(247, 2);
  const std::string out = Run();
  EXPECT_EQ(out.find("QTY"), std::string::npos) << out;
  EXPECT_NE(out.find("@PJL ENTER LANGUAGE=POSTSCRIPT\r\n"), std::string::npos) << out;
}

TEST_F(PjlTest, PrivateRetentionWithUserAndJobName) {
  Text(1007, "OS");
  Text(975, "alice");
  // Zero here makes the hold lines take the user from key 975. No such switch is set for the job
  // name, so JOBNAME is the stored "Payroll run" and not the document's "Report".
  Value(1034, 0);
  // Mode 4 is the private hold: HOLD=ON, HOLDTYPE=PRIVATE and the key 284 text as HOLDKEY,
  // followed by the two names.
  Value(287, 4);
  Text(282, "Payroll run");
  Text(284, "1234");
  EXPECT_EQ(Run(), kUel +
                       "@PJL JOB NAME=\"Report\"\r\n"
                       "@PJL COMMENT \"OS\"\r\n"
                       "@PJL COMMENT \"Username: alice\"\r\n"
                       "@PJL SET JOBATTR=\"JobAcct1=alice\"\r\n"
                       "@PJL SET HOLD=ON\r\n"
                       "@PJL SET HOLDTYPE=PRIVATE\r\n"
                       "@PJL SET HOLDKEY=\"1234\"\r\n"
                       "@PJL SET USERNAME=\"alice\"\r\n"
                       "@PJL SET JOBNAME=\"Payroll run\"\r\n"
                       "@PJL SET RESOLUTION=600\r\n"
                       "@PJL ENTER LANGUAGE=PCLXL\r\n" +
                       Trailer());
}

// The user comes from key 440 here because key 1034 is not set. The rows cover a stored job
// without and with the private flag, where a missing PIN still gives an empty HOLDKEY, a quote in
// the name that turns the user into "?", and a mode above 4, which ends in HOLD=OFF with no names.
TEST_F(PjlTest, RetentionVariants) {
  struct Case {
    int16_t mode, privateHold;
    const char* user;
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {3, 0, "bob", {"HOLD=STORE", "USERNAME=\"bob\""}, {"HOLDTYPE", "HOLDKEY"}},
      {3, 1, "bob", {"HOLD=STORE", "HOLDTYPE=PRIVATE", "HOLDKEY=\"\""}, {}},
      {1, 0, "b\"ob", {"HOLD=ON", "HOLDTYPE=PUBLIC", "USERNAME=\"?\""}, {}},
      {6, 0, "bob", {"HOLD=OFF"}, {"USERNAME"}},
  };
  for (const Case& c : cases) {
    Reset();
    Text(1007, "OS");
    Text(440, c.user);
    Value(287, c.mode);
    Value(290, c.privateHold);
    std::string out = Run();
    for (const std::string& line : c.lines)
      EXPECT_NE(out.find("@PJL SET " + line + "\r\n"), std::string::npos) << c.mode << " " << line;
    // Absent words are searched for bare, so they must not occur in any line; the expected ones
    // above are matched as whole lines up to their CR LF.
    for (const std::string& word : c.absent)
      EXPECT_EQ(out.find(word), std::string::npos) << c.mode << " " << word;
  }
}

TEST_F(PjlTest, UsageLineCarriesTheCrcs) {
  Text(1007, "OS");
  Text(956, "Corvid 4400");
  Text(1000, "HOST");
  Text(1022, "report.doc");
  Value(1021, 1);
  Value(253, 1);
  ChainJobState job;
  std::string out = Run(u"Report", &job);
  // The operating system field depends on the machine that runs the test, so it is worked out here
  // from the same version record. The other fields are literals.
  OsVersionRecord record{};
  GetOsVersionCode(&record);
  std::string os;
  switch (record.platform) {
    case 5:
    case 7:
      os = "02";
      break;
    case 6:
      os = "01";
      break;
    case 8:
      os = "10";
      break;
    case 9:
    case 11:
      os = "04";
      break;
    case 13:
      os = "08";
      break;
    case 14:
      os = "20";
      break;
    default:
      os = "(n/a)";
      break;
  }
  EXPECT_NE(out.find("@PJL USAGE=TALV,781b,6217,08," + os + ",01\r\n"), std::string::npos) << out;
  // An empty computer name has the CRC ffff; an absent file name leaves its
  // field empty.
  Reset();
  Text(1007, "OS");
  Text(956, "Corvid 4150");
  Text(1000, "");
  Value(1021, 1);
  // The job state belongs to the test, not the fixture, so it survives Reset and can serve the
  // second run.
  out = Run(u"Report", &job);
  EXPECT_NE(out.find("@PJL USAGE=FIMB,ffff,,00," + os + ",01\r\n"), std::string::npos) << out;
}

// A nonzero value under configuration key 1006 makes BuildTrailer stop after the EOJ line, without
// the closing exit.
TEST_F(PjlTest, TrailerWithoutSecondExitWhenConfigured) {
  auto* config = new GConfiguration();
  uint32_t key = 1006;
  config->AddChild(new GValueAttribute(1, &key));
  Wrapper().SetConfiguration(config);
  Text(1007, "OS");
  std::string out = Run();
  const std::string trailer = kUel + "@PJL EOJ NAME=\"Report\"\r\n";
  // Must be an ASSERT: with shorter output the subtraction below would wrap around and substr
  // would throw.
  ASSERT_GE(out.size(), trailer.size());
  EXPECT_EQ(out.substr(out.size() - trailer.size()), trailer);
}

// Run still checks that both commands come back unchanged, so a switched-off wrapper has to pass
// them through, not swallow them.
TEST_F(PjlTest, SwitchedOffWrapperWritesNothing) {
  Value(579, 0);
  EXPECT_EQ(Run(), "");
}

TEST_F(PjlTest, OutputBinsAndFinishing) {
  struct Case {
    int16_t bin, finisher1127;
    const char* expected;
  };
  // No output devices are configured, so the selected device stays at its default of 2. That is
  // why bin 3 maps to OPTIONALOUTBIN7 without the finisher, while with it the bin takes the
  // finisher path. Bin 20 is computed as 20 - 14 = 6, and bin 14 takes the stapler path.
  const Case cases[] = {
      {3, 1, "@PJL SET OUTBIN=OPTIONALOUTBIN2\r\n@PJL SET PROCESSINGBOUNDARY=MOPY\r\n"},
      {3, 0, "@PJL SET OUTBIN=OPTIONALOUTBIN7\r\n"},
      {20, 0, "@PJL SET OUTBIN=OPTIONALOUTBIN6\r\n"},
      {14, 0,
       "@PJL SET OUTBIN=OPTIONALOUTBIN1\r\n@PJL SET PROCESSINGTYPE=\"STAPLING\"\r\n"
       "@PJL SET PROCESSINGOPTION=\"ONE_STAPLE\"\r\n@PJL SET PROCESSINGBOUNDARY=MOPY\r\n"},
  };
  for (const Case& c : cases) {
    Reset();
    Text(1007, "OS");
    Value(248, c.bin);
    Value(1127, c.finisher1127);
    // Each expected text spans neighbouring lines, so their order and adjacency are checked too.
    EXPECT_NE(Run().find(c.expected), std::string::npos) << c.bin;
  }
}

// Values from job settings must not end their line, close their quotes or
// carry ESC into the stream.
TEST_F(PjlTest, SettingValuesCannotBreakOutOfTheirLines) {
  Text(1007, "OS");
  Text(975, "eve\r\n@PJL SET HOLD=OFF");
  // The literal is split because E is a hex digit: written in one piece, the compiler would read
  // it as part of the escape.
  Text(1000,
       "pc\x1b"
       "E");
  Text(956, "model\"\r\n@PJL");
  uint32_t rawKey = 985, lineKey = 0;
  auto* raw = new GAttributeComposite(&rawKey);
  // Quotes are allowed in a raw line, so this one is kept, while the next one holds a line end and
  // ESC and is dropped whole rather than trimmed.
  raw->AddChild(new GStringAttribute("@PJL SET JOBATTR=\"ok\"", &lineKey));
  raw->AddChild(new GStringAttribute("@PJL SET A=1\r\n\x1b%-12345X", &lineKey));
  Group()->AddChild(raw);
  Text(596, "@X#Y\r\n@PJL SET EVIL");
  // A quote in the document name empties the name in both the JOB and the EOJ line, so the two
  // still agree.
  std::string out = Run(u"Doc\"name");
  EXPECT_EQ(out.find("JOB NAME=\"Doc"), std::string::npos);
  EXPECT_NE(out.find("JOB NAME=\"\"\r\n"), std::string::npos);
  EXPECT_NE(out.find("EOJ NAME=\"\"\r\n"), std::string::npos);
  EXPECT_EQ(out.find("HOLD=OFF"), std::string::npos);
  EXPECT_EQ(out.find("SET A=1"), std::string::npos);
  EXPECT_EQ(out.find("EVIL"), std::string::npos);
  EXPECT_NE(out.find("@PJL SET JOBATTR=\"ok\"\r\n"), std::string::npos);
  // ESC appears only in the universal exits: two in the header's... one
  // header exit and two trailer exits.
  size_t escapes = 0;
  for (char c : out) escapes += c == '\x1b';
  EXPECT_EQ(escapes, 3u);
  // Every LF must follow a CR. The output starts with the exit sequence, so the index is never 0
  // and the look back stays in range.
  for (size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1))
    EXPECT_EQ(out[at - 1], '\r');
}

// Key 1027 turns on UTF-8 and key 287 = 2 asks for a proof hold. Conversion keeps the CR LF in the
// name, so the check that follows it rejects the name and "?" is written.
TEST_F(PjlTest, Utf8UserNameIsCheckedAfterConversion) {
  Text(1007, "OS");
  Text(975, "na\xefve\r\nX");
  Value(1034, 0);
  Value(1027, 1);
  Value(287, 2);
  std::string out = Run();
  EXPECT_NE(out.find("@PJL SET STRINGCODESET=UTF8\r\n"), std::string::npos);
  EXPECT_NE(out.find("@PJL SET USERNAME=\"?\"\r\n"), std::string::npos);
}

TEST_F(PjlTest, ShortWriteOfTheHeaderFailsTheDocumentStart) {
  Text(1007, "OS");
  // The header is the first write, and this one is cut short.
  Port().ShortOnWrite(1, 4);
  GCountedPtr start(new GDocumentStart(u"Report", u"LPT1:", nullptr, nullptr));
  static_cast<GDocumentStart*>(start.Get())->SetOutputChannel(&Port());
  GCountedPtr out = Wrapper().Process(start);
  // Guards the cast below, which is valid only if an error command came back.
  ASSERT_EQ(out->IsA(), kGErrorCommandID);
  EXPECT_NE(static_cast<GErrorCommand*>(out.Get())->GetCode(), 0);
}

// The header lines that read the OS factory's clock.
class PjlClockTest : public PjlTest {
 protected:
  PjlClockTest() : clock(TestOSFactory::Install()) {
    // Local time is 03:04:05 and shifted time 08:34:05, 330 minutes apart, so a line that uses the
    // wrong one of the two shows up in the goldens.
    clock->SetTimes(OsDateTime{2026, 1, 2, 3, 4, 5, 0, 5}, OsDateTime{2026, 1, 2, 8, 34, 5, 0, 5},
                    330);
  }
  // The factory is global. Dropping it here keeps the fixed clock out of later tests; the clock
  // member is only a view of it and is not deleted.
  ~PjlClockTest() override { DestroyOSFactory(); }
  TestOSFactory* clock;
};

TEST_F(PjlClockTest, AccountingTimeStampsAndDateTimeInformation) {
  Text(1007, "OS");
  Text(975, "alice");
  Text(1000, "HOST");
  Text(999, "CORP");
  Text(1131, "J-17");
  // Text before the first @ is ignored, and the items come out last first: ZONE, DATE, TIME. The
  // bias of 330 minutes prints as +05:30.
  Text(596, "ignored@TIME=#H:#MN:#S@DATE=#Y#MO#D@ZONE=#G");
  Value(1121, 1);
  // The accounting stamp uses local time, while the DMINFO line further down uses the shifted
  // time.
  const std::string stamped = "@PJL SET JOBATTR=\"JobAcct4=20260102030405\"\r\n";
  const std::string stampLines =
      "@PJL SET ZONE=+05:30\r\n"
      "@PJL SET DATE=20260102\r\n"
      "@PJL SET TIME=03:04:05\r\n";
  // The shifted time 20260102083405, each character as two hex digits.
  const std::string dmInfo =
      "@PJL DMINFO ASCIIHEX=\"0400040101020D10100115"
      "3230323630313032303833343035\"\r\n";
  const std::string before = kUel +
                             "@PJL JOB NAME=\"Report\"\r\n"
                             "@PJL COMMENT \"OS\"\r\n"
                             "@PJL COMMENT \"Username: alice\"\r\n"
                             "@PJL SET JOBATTR=\"JobAcct1=alice\"\r\n"
                             "@PJL SET JOBATTR=\"JobAcct2=HOST\"\r\n"
                             "@PJL SET JOBATTR=\"JobAcct3=CORP\"\r\n";
  const std::string accounting5 = "@PJL SET JOBATTR=\"JobAcct5=J-17\"\r\n";
  const std::string resolution = "@PJL SET RESOLUTION=600\r\n";
  const std::string language = "@PJL ENTER LANGUAGE=PCLXL\r\n";
  EXPECT_EQ(Run(), before + stamped + accounting5 + stampLines + resolution + dmInfo + language +
                       Trailer());

  // A clock that fails takes out exactly the three kinds of lines.
  clock->SetClockFails(true);
  // The port accumulates its bytes, so the second run needs a new one. The wrapper is kept, with
  // all its settings.
  capture = std::make_unique<CapturePort>();
  capture->Open(u"Report");
  EXPECT_EQ(Run(), before + accounting5 + resolution + language + Trailer());
}

TEST_F(PjlClockTest, TimeStampTemplates) {
  struct Case {
    const char* templ;
    int32_t bias;
    const char* lines;
  } cases[] = {
      {"x@A#Y@B#D", 0, "@PJL SET B02\r\n@PJL SET A2026\r\n"},
      {"@Z#G", 300, "@PJL SET Z+05:00\r\n"},
      {"@Z#G", -90, "@PJL SET Z-01:30\r\n"},
      {"@Z#G", 0, "@PJL SET Z-00:00\r\n"},
      {"@#D#D #MO#MN", 0, "@PJL SET 02#D 0104\r\n"},  // the first occurrence of each token
      {"no items", 0, ""},
  };
  for (const Case& c : cases) {
    Reset();
    // The bias is in minutes: 300 gives +05:00 and -90 gives -01:30, while 0 gets a minus sign.
    // Reset leaves the clock alone, so it is set again for each row.
    clock->SetTimes(OsDateTime{2026, 1, 2, 3, 4, 5, 0, 5}, OsDateTime{}, c.bias);
    Text(1007, "OS");
    Text(596, c.templ);
    const std::string head = kUel +
                             "@PJL JOB NAME=\"Report\"\r\n@PJL COMMENT \"OS\"\r\n"
                             "@PJL SET JOBATTR=\"JobAcct4=20260102030405\"\r\n";
    EXPECT_EQ(Run(), head + c.lines + "@PJL SET RESOLUTION=600\r\n@PJL ENTER LANGUAGE=PCLXL\r\n" +
                         Trailer())
        << c.templ << " " << c.bias;
  }
}

// The clock works in both rows, so the line is missing only because the flag is not exactly 1.
TEST_F(PjlClockTest, DateTimeInformationOnlyWhenAskedForWithOne) {
  for (int16_t flag : {0, 2}) {
    Reset();
    Text(1007, "OS");
    Value(1121, flag);
    EXPECT_EQ(Run().find("DMINFO"), std::string::npos) << flag;
  }
}

// Tabs and bytes from 0x80 up pass, while quotes, line ends and ESC do not. IsPjlLine differs in
// letting quotes through, since a raw line brings its own.
TEST(PjlTextTest, TextTest) {
  EXPECT_TRUE(GPJL::IsPjlText(""));
  EXPECT_TRUE(GPJL::IsPjlText("a\tb \xe9\xff"));
  EXPECT_FALSE(GPJL::IsPjlText("a\"b"));
  EXPECT_FALSE(GPJL::IsPjlText("a\rb"));
  EXPECT_FALSE(GPJL::IsPjlText("\x1b"));
  EXPECT_TRUE(GPJL::IsPjlLine("a\"b"));
  EXPECT_FALSE(GPJL::IsPjlLine("a\nb"));
}

TEST(PjlTextTest, Crc16IsArcWithZeroReplaced) {
  // 0xBB3D is the standard check value of CRC-16/ARC for these nine digits. Empty input would give
  // 0, which is reported as 0xFFFF.
  EXPECT_EQ(GPJL::Crc16("123456789"), 0xBB3D);
  EXPECT_EQ(GPJL::Crc16(""), 0xFFFF);
}

TEST(PjlTextTest, Utf8KeepsSixteenUnitsAndNeverHalfAPair) {
  EXPECT_EQ(GPJL::ToUtf8("caf\xe9").str(), "caf\xc3\xa9");
  EXPECT_EQ(GPJL::ToUtf8(std::string(20, 'a')).str(), std::string(16, 'a'));
  // The code page is process-wide, so it is saved and put back at the end. The EXPECT checks do
  // not return early, so the restore is reached even when one fails.
  const std::string saved = GetAnsiCodePage();
  SetAnsiCodePage("UTF-8");
  // 15 units, then a character that takes a pair: the pair does not fit.
  const std::string text = "aaaaaaaaaaaaaaa\xf0\x9f\x98\x80";
  EXPECT_EQ(GPJL::ToUtf8(text).str(), std::string(15, 'a'));
  // On its own the pair takes 2 of the 16 units and comes back as its four bytes.
  EXPECT_EQ(GPJL::ToUtf8("\xf0\x9f\x98\x80").str(), "\xf0\x9f\x98\x80");
  SetAnsiCodePage(saved.c_str());
}

TEST(PjlTextTest, HexDigits) {
  std::string out;
  // The character '2' is 0x32, so it adds "32". Digits are upper case and are appended to what the
  // string already holds.
  GPJL::AppendHexDigits(out, '2');
  GPJL::AppendHexDigits(out, 0xAB);
  EXPECT_EQ(out, "32AB");
}

TEST(PjlStoreTest, RoundTripKeepsJobNameAndOwnState) {
  GPJL pjl;
  pjl.GetOwnAttributeState().AddChild(new GValueAttribute(5, nullptr));
  EXPECT_TRUE(pjl.IsKindOf(769) && pjl.IsKindOf(770) && pjl.IsKindOf(760));
  // The copy belongs to the caller, hence the unique_ptr.
  std::unique_ptr<GPJL> copy(static_cast<GPJL*>(pjl.Copy()));
  EXPECT_TRUE(copy->IsEqualTo(&pjl));
}
}  // namespace
