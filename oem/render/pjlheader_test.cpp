/*
 * Pins down the exact bytes WriteJobCommand sends for its command ids, and tests the helpers for
 * checksum, time stamp, text cutting and page turn by direct calls. A command test sets up a
 * Header, changes its device state, settings or fake sources, and calls Run with an id; the bytes
 * collected by the test device come back as a string to compare or search. State stays in the
 * Header between calls, so a test can also check what an earlier command left behind. Tables that
 * run commands therefore build a fresh Header for each row.
 */
#include "oem/render/pjlheader.h"

#include <gtest/gtest.h>

#include <map>

#include "oem/render/gpdoptions.h"
#include "support/utf8.h"
#include "testing/oemdevice.h"
#include "testing/oemenvironment.h"
#include "testing/pcl5disasm.h"

namespace {

// Holds the three inputs of a command together: the device with its plug-in state, the job
// settings, and the sources that stand for the system and the printer description.
struct Header {
  Header() {
    // The job name and the document name differ on purpose, so the expected bytes show which was
    // used: the retention block carries "Budget", the JOB line "Budget.doc".
    SetText(device.fPdev.userName, u"ALICE");
    SetText(device.fPdev.jobName, u"Budget");
    SetText(device.fPdev.documentName, u"Budget.doc");
  }
  // Takes the field by reference to its array, so that N is its real capacity. At most N - 1
  // characters are copied, which leaves a terminator even when the text is cut.
  template <size_t N>
  static void SetText(WCHAR (&field)[N], std::u16string_view text) {
    // Clearing the whole field first keeps the tail of a longer earlier text from showing after a
    // shorter new one.
    std::fill(field, field + N, u'\0');
    std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
  }
  // Returns the bytes of this call alone, since the buffer is emptied first. The device state,
  // settings and sources are not reset, so a second Run sees what the first one changed.
  std::string Run(DWORD id) {
    device.fBytes.clear();
    WriteJobCommand(device.Device(), id, settings, sources);
    return device.fBytes;
  }
  KvOemTestDevice device;
  JobSettings settings;
  KvFakeJobEnvironment sources;
};

// The user name here comes from the device state, but the file name comes from the job in the
// sources. The date has no leading zeros: 3-7-2004.
const std::string kComments =
    "@PJL COMMENT \"Corvid 4400 (4.2.1.3); Test System 5.1.2600.1; Unidrv 5.2.3675.0\"\n"
    "@PJL COMMENT \"Username: ALICE; App Filename: Budget.doc; 3-7-2004\"\n";
// The second and third attributes follow the machine name of the job and the domain of the
// sources; the fourth is the local submission time, 10:05:02 on 7 March 2004, as 14 digits.
const std::string kAttributes =
    "@PJL SET JOBATTR=\"JobAcct1=ALICE\"\n"
    "@PJL SET JOBATTR=\"JobAcct2=HOST7\\share\"\n"
    "@PJL SET JOBATTR=\"JobAcct3=SALES\"\n"
    "@PJL SET JOBATTR=\"JobAcct4=20040307100502\"\n";

// Accounting 0 leaves just the comments, 1 adds the attributes, 2 the time stamp and 3 both. The
// JOB line needs accounting to be on, and the code set line appears for encodings 1 and 4 but not
// for 3.
TEST(PjlHeader, JobStartByAccountingAndEncoding) {
  struct Case {
    const char* name;
    uint32_t accounting, encoding;
    std::string bytes;
  } cases[] = {
      {"accounting off", 0, 1, kComments},
      {"attributes in UTF-8", 1, 1,
       "@PJL SET STRINGCODESET=UTF8\n@PJL JOB NAME=\"Budget.doc\"\n" + kComments + kAttributes},
      {"UTF-8 subset", 2, 4,
       "@PJL SET STRINGCODESET=UTF8\n@PJL JOB NAME=\"Budget.doc\"\n" + kComments +
           "@PJL SET TIMESTAMP=\"20040307100502\"\n"},
      {"8-bit encoding", 3, 3,
       "@PJL JOB NAME=\"Budget.doc\"\n" + kComments + kAttributes +
           "@PJL SET TIMESTAMP=\"20040307100502\"\n"},
  };
  for (const Case& c : cases) {
    Header h;
    h.device.fPdev.jobAccounting = c.accounting;
    h.device.fPdev.pjlEncoding = c.encoding;
    EXPECT_EQ(h.Run(kCmdJobStart), c.bytes) << c.name;
    // The encoding value doubles as the index into the option names; the fake keeps the name it
    // was handed.
    if (c.accounting) {
      EXPECT_EQ(h.sources.replacedWith, kPjlEncodingOptions[c.encoding]) << c.name;
    }
  }
}

// An empty domain drops all four attributes and the time stamp together, not just the domain's own
// line. Without a job the comments and attributes go, but the JOB line stays because its name
// comes from the device state.
TEST(PjlHeader, MissingPiecesDropTheirGroup) {
  Header noDomain;
  noDomain.device.fPdev.jobAccounting = 3;
  noDomain.sources.domain.clear();
  EXPECT_EQ(noDomain.Run(kCmdJobStart), "@PJL JOB NAME=\"Budget.doc\"\n" + kComments);

  Header noVersion;
  noVersion.sources.havePlugin = false;
  EXPECT_EQ(noVersion.Run(kCmdJobStart), "");

  Header noJob;
  noJob.device.fPdev.jobAccounting = 1;
  noJob.sources.haveJob = false;
  EXPECT_EQ(noJob.Run(kCmdJobStart), "@PJL JOB NAME=\"Budget.doc\"\n");
  EXPECT_EQ(noJob.Run(kCmdBornOnDate), "");
}

// No name can close its quoted value or start a PJL line of its own.
TEST(PjlHeader, NamesLoseQuotesAndLineBreaks) {
  Header h;
  h.device.fPdev.jobAccounting = 1;
  // The PJL text inside the name is kept as plain characters; losing the line feed is what stops
  // it from being read as a command.
  Header::SetText(h.device.fPdev.documentName, u"Q\"4\n@PJL SET X=1");
  Header::SetText(h.device.fPdev.userName, u"BO\"B\r");
  h.sources.job.documentName = u"a\"b\nc";
  h.sources.job.machineName = u"M\"1";
  h.sources.domain = u"D\n";
  std::string out = h.Run(kCmdJobStart);
  EXPECT_NE(out.find("@PJL JOB NAME=\"Q4@PJL SET X=1\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Username: BOB; App Filename: abc; "), std::string::npos) << out;
  EXPECT_NE(out.find("JobAcct2=M1\""), std::string::npos) << out;
  EXPECT_NE(out.find("JobAcct3=D\""), std::string::npos) << out;

  h.settings.jobStorageAvailable = 1;
  h.settings.retentionMode = kRetentionQuickCopy;
  // With this switch set, the custom name replaces the job name of the device state in the JOBNAME
  // line, and it is filtered in the same way.
  h.settings.customJobNameSet = 1;
  h.settings.customJobName = u"Pay\"roll\n";
  EXPECT_EQ(h.Run(kCmdJobRetention),
            "@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PUBLIC\n@PJL SET USERNAME=\"BOB\"\n"
            "@PJL SET JOBNAME=\"Payroll\"\n");
}

// Cuts fall before a character that would not fit whole.
TEST(PjlHeader, CutsKeepWholeCharacters) {
  // Each character takes 2 bytes, so two fit in 5 and the third would need 6.
  EXPECT_EQ(CutUtf8(u"\u00e9\u00e9\u00e9", 5), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(CutUtf8(u"ab\u4e2d", 4), "ab");
  EXPECT_EQ(CutUtf8(u"ab\u4e2d", 5), "ab\xe4\xb8\xad");
  // The surrogate pair counts as one character of 4 bytes. The cut ends there: the x behind it
  // would fit in 3 bytes but is not taken.
  EXPECT_EQ(CutUtf8(u"\U0001F600x", 3), "");
  EXPECT_EQ(CutUtf8(u"\U0001F600x", 5), "\xf0\x9f\x98\x80x");

  Header h;
  // The file name in the comment is held to 75 bytes; a 38th character would bring it to 76.
  h.sources.job.documentName.assign(40, u'\u00e9');  // 80 bytes
  std::string out = h.Run(kCmdJobStart);
  std::string kept;
  for (int i = 0; i < 37; ++i) kept += "\xc3\xa9";  // 74 bytes, not 75
  EXPECT_NE(out.find("App Filename: " + kept + "; "), std::string::npos) << out;
}

TEST(PjlHeader, BornOnDateOfSubmission) {
  Header h;
  EXPECT_EQ(h.Run(kCmdBornOnDate), "");
  h.sources.gpd["KVBornOnDate"] = "KVBOD";
  // 20040307090502, each digit written as 3 and the digit: not local time.
  EXPECT_EQ(h.Run(kCmdBornOnDate),
            "@PJL DMINFO ASCIIHEX=\"0400040101020D101001153230303430333037303930353032\"\n");
  // The year is not padded to four digits, so the year 987 gives 13 digits in all. The third
  // initializer is the day of the week, which does not appear in the result.
  EXPECT_EQ(TimeStampDigits({987, 12, 0, 31, 23, 59, 58, 0}),
            "987123123595"
            "8");
}

// The PIN is padded to four digits, 42 becoming 0042. Private mode sends it without requirePin,
// stored mode only with it, and quick copy ignores the flag. Mode 0 writes no names, and an
// unknown mode writes nothing at all.
TEST(PjlHeader, RetentionBlockByMode) {
  const std::string names = "@PJL SET USERNAME=\"ALICE\"\n@PJL SET JOBNAME=\"Budget\"\n";
  struct Case {
    const char* name;
    uint32_t mode, printerCode, requirePin;
    std::string bytes;
  } cases[] = {
      {"off", 0, 0, 0, "@PJL SET HOLD=OFF\n"},
      {"proof", 1, 3, 0, "@PJL SET HOLD=PROOF\n" + names},
      {"proof, printer code 4", 1, 4, 0, "@PJL SET HOLDJOB=ON\n" + names},
      {"private", 2, 0, 0,
       "@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"0042\"\n" + names},
      {"quick copy", 3, 0, 1, "@PJL SET HOLD=ON\n@PJL SET HOLDTYPE=PUBLIC\n" + names},
      {"stored", 4, 0, 0, "@PJL SET HOLD=STORE\n" + names},
      {"stored with PIN", 4, 0, 1,
       "@PJL SET HOLD=STORE\n@PJL SET HOLDTYPE=PRIVATE\n@PJL SET HOLDKEY=\"0042\"\n" + names},
      {"unknown mode", 5, 0, 0, ""},
  };
  for (const Case& c : cases) {
    Header h;
    h.settings.jobStorageAvailable = 1;
    h.settings.retentionMode = c.mode;
    h.settings.printerCode = c.printerCode;
    h.settings.requirePin = c.requirePin;
    h.settings.pin = 42;
    EXPECT_EQ(h.Run(kCmdJobRetention), c.bytes) << c.name;
    // The mark is set even when the mode wrote no bytes, and it makes the next retention command
    // on the same device state come out empty.
    EXPECT_EQ(h.device.fPdev.retentionSent, 1u) << c.name;
    EXPECT_EQ(h.Run(kCmdJobRetention), "") << c.name << ": a second id 4";
  }
}

TEST(PjlHeader, RetentionGatesAndConstraints) {
  Header unavailable;
  unavailable.settings.retentionMode = 1;
  EXPECT_EQ(unavailable.Run(kCmdJobRetention), "");

  Header refused;
  refused.settings.jobStorageAvailable = 1;
  refused.sources.retentionAllowed = false;
  EXPECT_EQ(refused.Run(kCmdJobRetention), "");

  // A refused allowance turns quick copy off; the words follow the description.
  Header constrained;
  constrained.settings.jobStorageAvailable = 1;
  constrained.settings.retentionMode = kRetentionQuickCopy;
  constrained.settings.retentionConstraintSwitch = 1;
  // The table for a printer with a disk allows everything, so the refusal can only come from the
  // table without a disk, which NOTINSTALLED selects.
  std::fill_n(constrained.settings.allowanceWithDisk, 5, 1u);
  constrained.settings.allowanceWithoutDisk[2] = 0;
  constrained.sources.gpd = {
      {"PrinterHardDisk", "NOTINSTALLED"}, {"JobRetention", "TRUE"}, {"InstalledMemory", "8-64MB"}};
  EXPECT_EQ(constrained.Run(kCmdJobRetention), "@PJL SET HOLD=OFF\n");
  // The command writes what it read from the printer description back into the caller's settings.
  // For a memory range the upper figure counts: "8-64MB" gives 64.
  EXPECT_EQ(constrained.settings.hardDisk, 0u);
  EXPECT_EQ(constrained.settings.retentionInstalled, 1u);
  EXPECT_EQ(constrained.settings.memory, 64u);

  Header withDisk;
  withDisk.settings.jobStorageAvailable = 1;
  withDisk.settings.retentionMode = kRetentionQuickCopy;
  withDisk.settings.retentionConstraintSwitch = 1;
  std::fill_n(withDisk.settings.allowanceWithDisk, 5, 1u);
  withDisk.sources.gpd = {{"PrinterHardDisk", "INSTALLED"}, {"Memory", "MB128"}};
  // The first 17 characters are the whole HOLD=ON line with its LF, so HOLD=OFF could not pass.
  EXPECT_EQ(withDisk.Run(kCmdJobRetention).substr(0, 17), "@PJL SET HOLD=ON\n");
  EXPECT_EQ(withDisk.settings.memory, 128u);
}

TEST(PjlHeader, JobByJobUserAndManualDuplex) {
  Header h;
  EXPECT_EQ(h.Run(kCmdJobByJobUser), "");
  h.sources.gpd["KVJobByJobOverride"] = "JBJO";
  EXPECT_EQ(h.Run(kCmdJobByJobUser), "@PJL SET USERNAME=\"ALICE\"\n");
  // An active retention mode suppresses this line, as the retention block writes USERNAME itself.
  // Installed retention with mode 0 does not suppress it.
  h.settings.retentionInstalled = 1;
  h.settings.retentionMode = 2;
  EXPECT_EQ(h.Run(kCmdJobByJobUser), "");
  h.settings.retentionMode = 0;
  EXPECT_EQ(h.Run(kCmdJobByJobUser), "@PJL SET USERNAME=\"ALICE\"\n");

  EXPECT_EQ(h.Run(kCmdManualDuplex), "");
  h.device.fPdev.forcedManualDuplex = 1;
  EXPECT_EQ(h.Run(kCmdManualDuplex), "@PJL SET MANUALDUPLEX=ON\n");
  // An id outside the enumeration writes nothing.
  EXPECT_EQ(h.Run(7), "");
}

TEST(PjlHeader, UsageChecksumIsCrc16Arc) {
  EXPECT_EQ(UsageChecksum("123456789"), 0xBB3D);  // the published check value
  // No input leaves the initial value 0 unchanged, so there is no final inversion either.
  EXPECT_EQ(UsageChecksum(""), 0);
}

// The flags field is a two-digit hexadecimal sum: 10 for a booklet, 01 for scaling or fit to size,
// 04 for a poster on processor 1. A scaled booklet gives 10 + 01 = 11. 4 up with duplex gives 0a,
// yet the booklet row with duplex 2 shows no duplex bit, and a poster on processor 3 clears even
// the 4 up bit.
TEST(PjlHeader, UsageLine) {
  struct Case {
    const char* name;
    uint32_t processor, booklet, scale, nUp, fit, duplex;
    uint32_t poster;
    const char* flags;
  } cases[] = {
      {"booklet on the own processor", 1, 1, 100, 0, 0, 2, 0, "10"},
      {"booklet scaled", 1, 1, 90, 0, 0, 1, 0, "11"},
      {"fit to size", 1, 0, 100, 0, 1, 1, 0, "01"},
      {"4 up, duplex", 2, 0, 100, 3, 0, 2, 0, "0a"},
      {"poster on another processor", 3, 0, 100, 3, 0, 1, 1, "00"},
      {"poster on the own processor", 1, 0, 100, 0, 0, 1, 1, "04"},
  };
  for (const Case& c : cases) {
    Header h;
    // The quotation mark is dropped from the identifier, which is sent as KVU1.
    h.sources.gpd["KVSendPJLUsageCmd"] = "KVU\"1";
    h.settings.hostAppName = "winword.exe";
    h.settings.printProcessor = c.processor;
    h.settings.booklet = c.booklet;
    h.settings.scale = c.scale;
    h.settings.nUpChoice = c.nUp;
    h.settings.fitToSize = c.fit;
    h.settings.duplex = c.duplex;
    h.device.fPdev.posterPrinting = c.poster;
    EXPECT_EQ(h.Run(kCmdUsage),
              std::string("@PJL USAGE = KVU1,dd79,4051,") + c.flags + ",20,01\r\n")
        << c.name;
  }
  Header bare;
  EXPECT_EQ(bare.Run(kCmdUsage), "");
  bare.sources.gpd["KVSendPJLUsageCmd"] = "K";
  // With no job and no host application name set, the second field is empty and the third reads
  // ffffffff, but the line is still written with its commas in place.
  bare.sources.haveJob = false;
  bare.sources.os = {6, 0, 6000, 1};
  bare.sources.port = u"file:";
  EXPECT_EQ(bare.Run(kCmdUsage), "@PJL USAGE = K,,ffffffff,00,,04\r\n");
  bare.sources.os = {5, 2, 3790, 3};
  bare.sources.port = u"IP_10.0.0.9";
  EXPECT_EQ(bare.Run(kCmdUsage), "@PJL USAGE = K,,ffffffff,00,40,02\r\n");
}

// The PCL value is 0 for portrait and 1 for landscape, and a half turn adds 2. The page turn and
// the rotated word each make a half turn, so together they cancel: landscape with both gives 1
// again, not 3. Stapling turns the page for n-up choices 2 and 4 but not for 3, and the value NONE
// counts as no stapling.
TEST(PjlHeader, OrientationByPageTurn) {
  struct Case {
    const char* name;
    int16_t orientation;
    uint32_t rotatedWord, nUp;
    const char* stapling;
    std::string bytes;
  } cases[] = {
      {"portrait", 1, 0, 0, nullptr, "\x1b&l0O"},
      {"portrait, rotated word", 1, 1, 0, nullptr, "\x1b&l2O"},
      {"landscape", 2, 0, 0, nullptr, "\x1b&l1O"},
      {"landscape stapled 2 up turns", 2, 0, 2, "ONE", "\x1b&l3O"},
      {"landscape stapled 4 up", 2, 0, 3, "ONE", "\x1b&l1O"},
      {"landscape stapling NONE", 2, 0, 2, "NONE", "\x1b&l1O"},
      {"landscape turned and rotated word", 2, 1, 4, "ONE", "\x1b&l1O"},
      {"other orientation", 3, 0, 0, nullptr, ""},
  };
  for (const Case& c : cases) {
    Header h;
    h.settings.dmOrientation = c.orientation;
    h.settings.rotatedOrientation = c.rotatedWord;
    h.settings.nUpChoice = c.nUp;
    if (c.stapling) h.sources.gpd["Stapling"] = c.stapling;
    EXPECT_EQ(h.Run(kCmdOrientation), c.bytes) << c.name;
    // The orientation is remembered in the device state even when its value, such as 3, writes no
    // command.
    EXPECT_EQ(h.device.fPdev.lastOrientation, c.orientation) << c.name;
  }
}

// In these rows the page is rotated when an even number of three things hold: duplexOrientation is
// 2, flipEdge is set, the n-up choice is 2 or 4. For {1, 1, 2, 0} two hold, so it is rotated; for
// {1, 1, 0, 0} one holds, so it is not. A booklet or another orientation is not rotated.
TEST(PjlHeader, ManualDuplexPageTurn) {
  struct Case {
    int16_t duplexOrientation;
    uint32_t flip, nUp, booklet;
    bool rotated;
  } cases[] = {
      {1, 0, 0, 0, true}, {1, 0, 2, 0, false}, {2, 1, 0, 0, true},  {1, 1, 2, 0, true},
      {2, 0, 4, 0, true}, {1, 1, 0, 0, false}, {1, 1, 2, 1, false}, {3, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    OemPdev pdev;
    pdev.manualDuplexAllowed = 1;
    pdev.duplexOrientation = c.duplexOrientation;
    JobSettings s;
    s.manualDuplex = 1;
    s.flipEdge = c.flip;
    s.nUpChoice = c.nUp;
    s.booklet = c.booklet;
    // No stapling value is passed, so the result rests on the manual duplex rule alone.
    EXPECT_EQ(PageRotated(pdev, s, std::nullopt), c.rotated)
        << c.duplexOrientation << " " << c.flip << " " << c.nUp << " " << c.booklet;
  }
}

// Letter paper, an actual page of 200 x 260 mm at 600 dpi: A = 4724,
// B = 6141, W = 5100, L = 6600, G = 5668, H = 7369, D = 6240.
TEST(PjlHeader, RegistrationWorkedByHand) {
  // The offsets are in decipoints, 1/720 inch, so dots at 600 dpi are multiplied by 1.2: G = 4724
  // * 1.2 and H = 6141 * 1.2, cut to whole numbers. The U offset is (D - G) / 2 = (6240 - 5668) /
  // 2 = 286, positive only with the rotated word. The Z offset is 6600 * 1.2 - 7369 = 551 when
  // exactly one of landscape and the rotated word applies, and otherwise 0.
  struct Case {
    const char* name;
    int16_t orientation;
    uint32_t rotatedWord;
    std::string bytes;
  } cases[] = {
      {"portrait", 1, 0, "\x1b&l101A\x1b&l-286U\x1b&l0Z"},
      {"portrait rotated", 1, 1, "\x1b&l101A\x1b&l286U\x1b&l551Z"},
      {"landscape", 2, 0, "\x1b&l101A\x1b&l-286U\x1b&l551Z"},
      {"landscape rotated", 2, 1, "\x1b&l101A\x1b&l286U\x1b&l0Z"},
      {"other orientation", 0, 0, ""},
  };
  for (const Case& c : cases) {
    Header h;
    // The actual size is in micrometres but the paper size in tenths of a millimetre: 2159 is 8.5
    // inches, or 5100 dots.
    h.device.fPdev.actualWidth = 200000;
    h.device.fPdev.actualHeight = 260000;
    h.settings.dmPaperWidth = 2159;
    h.settings.dmPaperLength = 2794;
    h.settings.dmPrintQuality = 0;  // 600 by default
    h.settings.dmYResolution = -1;
    h.settings.dmOrientation = c.orientation;
    h.settings.rotatedOrientation = c.rotatedWord;
    EXPECT_EQ(h.Run(kCmdRegistration), c.bytes) << c.name;
    EXPECT_EQ(h.Run(kCmdPlanesAndRegistration), "@PJL SET PLANESINUSE=1\n" + c.bytes) << c.name;
  }
  // Without an actual page size the registration is left out, while the planes line is still sent.
  Header noActual;
  noActual.settings.dmPaperWidth = 2159;
  noActual.settings.dmPaperLength = 2794;
  EXPECT_EQ(noActual.Run(kCmdPlanesAndRegistration), "@PJL SET PLANESINUSE=1\n");
}

// A page's commands read back whole: none is left open for a parameter.
TEST(PjlHeader, PageCommandsAreWholeCommands) {
  // In PCL a lowercase final letter keeps a sequence open for another parameter, and an uppercase
  // one ends it. Separate entries in the listing show that each command was ended.
  Header h;
  h.device.fPdev.actualWidth = 200000;
  h.device.fPdev.actualHeight = 260000;
  h.settings.dmPaperWidth = 2159;
  h.settings.dmPaperLength = 2794;
  h.settings.dmOrientation = 2;
  // The reset is written as two literals because E is a hexadecimal digit, and "\x1bE" would be
  // read as a single escape.
  std::string bytes = h.Run(kCmdOrientation) + h.Run(kCmdRegistration) +
                      "\x1b"
                      "E";
  PclDisassembly listing = PclDisassemble(bytes);
  ASSERT_TRUE(listing.ok) << listing.error;
  EXPECT_EQ(listing.lines,
            (std::vector<std::string>{"ESC&l1O", "ESC&l101A", "ESC&l-286U", "ESC&l551Z", "ESC E"}));
}

TEST(PjlHeader, MediaTypeByName) {
  Header h;
  h.settings.dmMediaType = 260;
  EXPECT_EQ(h.Run(kCmdMediaTypeName), "");
  // The later blank entry for the same id does not displace the real name.
  h.sources.media = {{259, u"Plain"}, {260, u"Gl\u00e4nzend"}, {260, u" "}};
  // The count 10 covers the letter d and the 9 UTF-8 bytes of the name, in which the umlaut takes
  // two; counting characters would give 9 and cut the name short.
  EXPECT_EQ(h.Run(kCmdMediaTypeName), "\x1b&n10WdGl\xc3\xa4nzend");
}

TEST(PjlHeader, WithoutDeviceStateWritesNothing) {
  Header h;
  h.device.fDevice.pdevOEM = nullptr;
  // Clearing the last error first ensures that the code checked below was set by this call.
  SetLastError(0);
  EXPECT_EQ(h.Run(kCmdJobStart), "");
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

}  // namespace
