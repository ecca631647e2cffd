// The PJL header's setting-driven lines: one case for every branch that
// turns a setting into a line, on a fresh machine so that the OS answers are
// fixed.
#include <gtest/gtest.h>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/printer/pjl.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "testing/captureport.h"
#include "testing/chainjobstate.h"
#include "testing/testmachine.h"

namespace {

// Drives a GPJL on its own: a test adds settings by key number, Header sends a document start
// through the wrapper, and the captured bytes are compared with the expected lines.
class PjlHeaderTest : public ::testing::Test {
 protected:
  PjlHeaderTest() { Reset(); }
  // Gives each table row a new wrapper and job, so settings from the row before cannot leak in.
  // The machine is not renewed, so what a test sets there lasts until the test ends.
  void Reset() {
    wrapper = std::make_unique<GPJL>();
    // The language the wrapper enters at the end of the header; kTail expects the same name.
    uint32_t key = 373;
    wrapper->GetCurrentState()->AddChild(new GStringAttribute("PCLXL", &key));
    job = std::make_unique<ChainJobState>();
  }
  GState* Group() { return wrapper->FindAttributeGroup(GPeripheral::kDocumentGroupKey); }
  void Value(uint32_t key, int16_t value) { Group()->AddChild(new GValueAttribute(value, &key)); }
  void Text(uint32_t key, const char* text) { Group()->AddChild(new GStringAttribute(text, &key)); }
  // Goes into the job's configuration instead of the document group. The header code reaches it
  // through the job state, so it has no effect when Header is called without a job.
  void StoreValue(uint32_t key, int16_t value) {
    job->GetConfiguration()->AddChild(new GValueAttribute(value, &key));
  }
  // The header a document start writes (text 1007 given unless `osText`
  // is null), with or without the job state.
  std::string Header(bool withJob = true, const char16_t* port = u"LPT1:",
                     const char* osText = "OS") {
    // A given text replaces the OS description, which keeps the comment line the same on whatever
    // version the machine reports.
    if (osText) Text(1007, osText);
    CapturePort capture;
    capture.Open(u"Report");
    GCountedPtr start(new GDocumentStart(u"Report", RWCString("Payroll"), port,
                                         withJob ? job.get() : nullptr, nullptr, nullptr));
    // The header is written to the command's channel, so the capture has to be attached before
    // Process runs.
    static_cast<GDocumentStart*>(start.Get())->SetOutputChannel(&capture);
    GCountedPtr out = wrapper->Process(start);
    // The wrapper must hand back the very command it was given; a different object in its place
    // counts as a failure.
    EXPECT_EQ(out.Get(), start.Get());
    return capture.Bytes();
  }
  // The line end is part of the match, so "@PJL SET RET=" is not satisfied by "@PJL SET RET=OFF".
  static bool Has(const std::string& out, const std::string& line) {
    return out.find(line + "\r\n") != std::string::npos;
  }

  // Declared first, so the machine exists before the wrapper and job are made and is destroyed
  // after them.
  KvFreshMachine machine;
  std::unique_ptr<GPJL> wrapper;
  std::unique_ptr<ChainJobState> job;
};

// Stops just before the comment line, which each test adds itself. Tests that compare the full
// output also prove that no unexpected line was written.
const std::string kJobAndComment = "\x1b%-12345X@PJL JOB NAME=\"Report\"\r\n";
const std::string kTail = "@PJL SET RESOLUTION=600\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";

TEST_F(PjlHeaderTest, OsInfoCommentWhenNoOsTextIsGiven) {
  struct Case {
    std::vector<DWORD> infoSizes;
    DWORD platform, major, minor, build;
    const char* comment;
  };
  const Case cases[] = {
      // Only the long request answers: the 95 family, version 4.10.
      {{552}, VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998, "OS Info:Win9x;4.10;0.1998;"},
      // NT 5.1 is code 14, which has no label of its own.
      {{276}, VER_PLATFORM_WIN32_NT, 5, 1, 2600, "OS Info:(n/a);5.1;0.2600;"},
      // An answer that cannot be classified leaves the record empty: code 0.
      {{276}, VER_PLATFORM_WIN32_NT, 6, 2, 9200, "OS Info: (n/a);0.0;0.0;"},
  };
  for (const Case& c : cases) {
    Reset();
    // Reset leaves the machine alone, so each row sets both the accepted sizes and the version.
    KvMachineSetVersionInfoSizes(c.infoSizes);
    KvMachineSetVersion(c.platform, c.major, c.minor, c.build);
    // The null text leaves setting 1007 out, which is the only way to reach the OS description.
    EXPECT_EQ(Header(true, u"LPT1:", nullptr),
              kJobAndComment + "@PJL COMMENT \"" + c.comment + "\"\r\n" + kTail)
        << c.comment;
  }
}

TEST_F(PjlHeaderTest, DisplayMessageIsOperatorMessageOnlyWithNonZero801) {
  struct Case {
    int16_t op;  // -1: value 801 absent
    const char* line;
  } cases[] = {
      {-1, "@PJL RDYMSG DISPLAY = \"Hello\""},
      {0, "@PJL RDYMSG DISPLAY = \"Hello\""},
      {1, "@PJL OPMSG DISPLAY = \"Hello\""},
      {7, "@PJL OPMSG DISPLAY = \"Hello\""},
  };
  for (const Case& c : cases) {
    Reset();
    Text(800, "Hello");
    if (c.op >= 0) Value(801, c.op);
    std::string out = Header();
    EXPECT_TRUE(Has(out, c.line)) << c.op << out;
    // The first and last match are at the same place, so exactly one of the two message lines was
    // written.
    EXPECT_EQ(out.find("MSG DISPLAY"), out.rfind("MSG DISPLAY")) << c.op;
  }
}

TEST_F(PjlHeaderTest, RawTextWithControlBytesIsDropped) {
  // The row with ESC and E uses two literals because E is a hex digit and would otherwise become
  // part of the \x1b escape.
  struct Case {
    const char* raw;
    const char* expected;  // what comes after the comment lines
  } cases[] = {
      {"@PJL SET A=1\r\n@PJL SET B=\"2\"\r\n", "@PJL SET A=1\r\n@PJL SET B=\"2\"\r\n"},
      {"@PJL SET C=\t3", "@PJL SET C=\t3\r\n"},  // a line end is added after the last line
      {"@PJL SET A=1\r\n\x1b%-12345X", ""},
      {"@PJL SET A=1\x1b"
       "E",
       ""},
      {"@PJL SET A=\x01", ""},
      {"@PJL SET A=\x1f\r\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    Reset();
    Text(240, c.raw);
    // Where nothing is expected, the whole text must be gone, including the harmless lines in
    // front of the control byte.
    EXPECT_EQ(Header(), kJobAndComment + "@PJL COMMENT \"OS\"\r\n" + c.expected + kTail) << c.raw;
  }
}

TEST_F(PjlHeaderTest, ResolutionEnhancementNames) {
  // 4 and 5 lie on either side of the end of the name table, and -1 shows that a negative value
  // writes no line.
  struct Case {
    int16_t value;
    const char* line;  // null: no RET line
  } cases[] = {
      {0, "@PJL SET RET=OFF"},
      {1, "@PJL SET RET=LIGHT"},
      {2, "@PJL SET RET=MEDIUM"},
      {3, "@PJL SET RET=DARK"},
      {4, "@PJL SET RET=ON"},
      {5, "@PJL SET RET="},
      {-1, nullptr},
  };
  for (const Case& c : cases) {
    Reset();
    Value(250, c.value);
    std::string out = Header();
    if (c.line)
      EXPECT_TRUE(Has(out, c.line)) << c.value << out;
    else
      EXPECT_EQ(out.find("RET="), std::string::npos) << c.value;
  }
}

TEST_F(PjlHeaderTest, DuplexLinesFollowTheDuplexUnit) {
  // In the last row the store does have a unit, but without a job it cannot be reached, so the
  // result is OFF. Value 3 with a unit matches no branch and writes nothing.
  struct Case {
    int16_t unit;  // -1: no value 204 in the store
    int16_t duplex;
    bool withJob;
    const char* lines;
  } cases[] = {
      {1, 1, true, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=SHORTEDGE\r\n"},
      {1, 2, true, "@PJL SET DUPLEX=ON\r\n@PJL SET BINDING=LONGEDGE\r\n"},
      {1, 0, true, "@PJL SET DUPLEX=OFF\r\n"},
      {1, 3, true, ""},
      {0, 1, true, "@PJL SET DUPLEX=OFF\r\n"},
      {-1, 2, true, "@PJL SET DUPLEX=OFF\r\n"},
      {1, 1, false, "@PJL SET DUPLEX=OFF\r\n"},
  };
  for (const Case& c : cases) {
    Reset();
    if (c.unit >= 0) StoreValue(204, c.unit);
    Value(253, c.duplex);
    EXPECT_EQ(Header(c.withJob), kJobAndComment + "@PJL COMMENT \"OS\"\r\n" + c.lines + kTail)
        << c.unit << " " << c.duplex << " " << c.withJob;
  }
}

TEST_F(PjlHeaderTest, PrintQualityNames) {
  // -3 and 2 lie just outside the named range; the line is still written, with nothing after the
  // equals sign.
  struct Case {
    int16_t value;
    const char* line;
  } cases[] = {
      {-2, "@PJL SET PRINTQUALITY=DRAFT"}, {-1, "@PJL SET PRINTQUALITY=FASTNORMAL"},
      {0, "@PJL SET PRINTQUALITY=NORMAL"}, {1, "@PJL SET PRINTQUALITY=BEST"},
      {2, "@PJL SET PRINTQUALITY="},       {-3, "@PJL SET PRINTQUALITY="},
  };
  for (const Case& c : cases) {
    Reset();
    Value(901, c.value);
    EXPECT_TRUE(Has(Header(), c.line)) << c.value;
  }
}

TEST_F(PjlHeaderTest, CleaningAndGrayscaleChoices) {
  // Any non-zero cleaning value means ON. The last two rows give only one of the two grayscale
  // settings, and neither may produce a line.
  struct Case {
    int16_t cleaning, planes, mode;  // -1: absent
    const char* lines;
  } cases[] = {
      {1, -1, -1, "@PJL SET CLEANING=ON\r\n"},
      {0, -1, -1, "@PJL SET CLEANING=OFF\r\n"},
      {5, -1, -1, "@PJL SET CLEANING=ON\r\n"},
      {-1, 1, 1, "@PJL SET GRAYSCALE=BLACKONLY\r\n"},
      {-1, 1, 0, "@PJL SET GRAYSCALE=COMPOSITE\r\n"},
      {-1, 1, 2, "@PJL SET GRAYSCALE=COMPOSITE\r\n"},
      {-1, 2, 1, "@PJL SET GRAYSCALE=OFF\r\n"},
      {-1, 0, 1, "@PJL SET GRAYSCALE=OFF\r\n"},
      {-1, 1, -1, ""},
      {-1, -1, 1, ""},
  };
  for (const Case& c : cases) {
    Reset();
    if (c.cleaning >= 0) Value(703, c.cleaning);
    if (c.planes >= 0) Value(296, c.planes);
    if (c.mode >= 0) Value(410, c.mode);
    EXPECT_EQ(Header(), kJobAndComment + "@PJL COMMENT \"OS\"\r\n" + c.lines + kTail)
        << c.cleaning << " " << c.planes << " " << c.mode;
  }
}

// The store asks for manual duplex (245 and 1010); a duplex unit of 1 with
// its list 188 handles listed papers and every paper id from 0x4000 up.
TEST_F(PjlHeaderTest, ManualDuplexAroundThePaperIdBoundary) {
  struct Case {
    int16_t unit, paperId;
    bool wanted;
  } cases[] = {
      {1, 0x3FFF, true}, {1, 0x4000, false}, {1, 0x4001, false}, {1, 9, false},  // listed
      {1, 8, true},      {2, 0x4000, true},  // the list counts only for unit 1
  };
  for (const Case& c : cases) {
    Reset();
    StoreValue(245, 1);
    StoreValue(1010, 1);
    StoreValue(204, c.unit);
    // The list entry gets key 0 because the header code compares entry values, here 9, and not
    // keys.
    uint32_t listKey = 188, none = 0;
    auto* list = new GAttributeComposite(&listKey);
    list->AddChild(new GValueAttribute(9, &none));
    job->GetConfiguration()->AddChild(list);
    uint32_t paperKey = 259;
    // The paper id under test travels inside the medium, which the header code looks up in the
    // document group under this key.
    Group()->AddChild(new GMedia("Paper", {5100, 6600}, {4900, 6400}, {100, 100}, 0, c.paperId, 600,
                                 600, &paperKey, 0, nullptr, nullptr));
    // Duplex must be non-zero here: 0 would take the one-time branch, which looks at neither the
    // paper nor the list.
    Value(253, 2);
    std::string out = Header();
    EXPECT_EQ(Has(out, "@PJL SET MANUALDUPLEX=ON"), c.wanted) << c.unit << " " << c.paperId;
  }
}

TEST_F(PjlHeaderTest, ManualDuplexOnceFromSetting1123) {
  // No duplex unit is stored, so DUPLEX=OFF and MANUALDUPLEX=ON appear in the same header.
  StoreValue(245, 1);
  StoreValue(1010, 1);
  Value(253, 0);
  Value(1123, 1);
  std::string out = Header();
  EXPECT_TRUE(Has(out, "@PJL SET MANUALDUPLEX=ON")) << out;
  // Starts at a value the header never writes, so the check below can pass only on the value read
  // back.
  int16_t once = -1;
  uint32_t key = 1123;
  auto* v = dynamic_cast<GValueAttribute*>(Group()->FindByKey(&key));
  ASSERT_NE(v, nullptr);
  once = v->GetValue();
  EXPECT_EQ(once, 0);  // used up
  // 245 of 0: no line whatever 253 and 1123 say.
  Reset();
  StoreValue(245, 0);
  StoreValue(1010, 1);
  Value(253, 0);
  Value(1123, 1);
  EXPECT_FALSE(Has(Header(), "@PJL SET MANUALDUPLEX=ON"));
}

TEST_F(PjlHeaderTest, UsageLineFlagsAndPortKinds) {
  // A fresh machine answers NT 5.1 (code 14): the OS field is "20".
  struct Case {
    int16_t v269, v270, v266, v253, v279;  // -1: absent
    const char* flags;
  } cases[] = {
      {-1, -1, -1, -1, -1, "00"}, {100, -1, -1, -1, -1, "00"}, {99, -1, -1, -1, -1, "01"},
      {-1, 0, -1, -1, -1, "00"},  {-1, 1, -1, -1, -1, "01"},   {100, 0, -1, -1, -1, "00"},
      {-1, -1, 1, -1, -1, "00"},  {-1, -1, 2, -1, -1, "02"},   {-1, -1, -1, 1, -1, "08"},
      {-1, -1, -1, 2, 1, "10"},   {-1, -1, -1, 0, 1, "00"},    {50, 0, 0, 2, 1, "13"},
  };
  for (const Case& c : cases) {
    Reset();
    // Without this setting the header has no usage line at all.
    Value(1021, 1);
    // In the last row scale 50 gives 0x01, an n-up value of 0 differs from 1 and gives 0x02, and
    // duplex with booklet gives 0x10, together "13".
    const std::pair<uint32_t, int16_t> values[] = {
        {269, c.v269}, {270, c.v270}, {266, c.v266}, {253, c.v253}, {279, c.v279}};
    for (auto [key, value] : values)
      if (value >= 0) Value(key, value);
    std::string out = Header();
    // Model, account and document name are empty because those fields come from settings; the name
    // "Report" on the command does not fill them. The final 01 is the default port LPT1:.
    EXPECT_TRUE(Has(out, std::string("@PJL USAGE=,,,") + c.flags + ",20,01")) << c.flags << out;
  }
  // The port name matches in either case. LPT2: gets the general value 02, and without a job the
  // field stays empty even for FILE:.
  struct PortCase {
    const char16_t* port;
    bool withJob;
    const char* tail;
  } ports[] = {
      {u"FILE:", true, ",20,04"},  {u"file:", true, ",20,04"}, {u"lpt1:", true, ",20,01"},
      {u"USB001", true, ",20,02"}, {u"LPT2:", true, ",20,02"}, {u"FILE:", false, ",20,"},
  };
  for (const PortCase& p : ports) {
    Reset();
    Value(1021, 1);
    EXPECT_TRUE(Has(Header(p.withJob, p.port), std::string("@PJL USAGE=,,,00") + p.tail)) << p.tail;
  }
}

}  // namespace
