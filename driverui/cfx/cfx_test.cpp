/*
 * Checks the translators that carry printer settings between a text file of "path = value" lines
 * and a tree of numbered attributes. A typical case writes the file, imports one feature into a
 * fresh Tree, and checks the result code and the attributes it set. It then exports the tree and
 * compares the text that comes back. Two side lists of the tree are watched as well: tree.quick,
 * which collects what an import changed, and tree.locks, which collects the ids locked in the
 * file. The file is shared by all steps of a case, so the text must be written before the import
 * and read after the export.
 */
#include <gtest/gtest.h>

#include "driverui/cfx/cfxtest.h"
#include "driverui/cfx/exchange.h"

namespace {

using namespace cfxtest;

TEST_F(CfxTest, LibraryBindsEveryEntryByFullPath) {
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(1, lib.IsLoaded());
  EXPECT_EQ(1, lib.IsBound());
  EXPECT_EQ(RWWString(u"C:\\cfxtest\\kvcfx.dll"), lib.GetPath());
  // The loop runs over kEntryCount, so an entry added to the enumeration is checked here without a
  // change to the test, and a failure prints its name.
  for (int e = 0; e < GCfxLibrary::kEntryCount; ++e)
    EXPECT_TRUE(lib.Has(static_cast<GCfxLibrary::Entry>(e))) << GCfxLibrary::kEntryNames[e];

  // A folder without the library leaves an object that can still be called: its entries answer 0.
  // A translator built on it then reports 0 and records no change, so callers need no separate
  // check before using it.
  GCfxLibrary missing{RWWString(u"C:\\elsewhere")};
  EXPECT_EQ(0, missing.IsLoaded());
  EXPECT_EQ(0, missing.CFXStartConfig(kPrinter, 0));
  Tree tree;
  auto t = CreateTranslator(RWWString(u"DuplexUnit"), &missing, nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(0, t->SettingsToConfig(&tree.root, &tree.quick));
  EXPECT_EQ(0u, tree.quick.Children().Entries());
}

TEST_F(CfxTest, StandInRefusesOtherModesAndKeepsLimits) {
  // The first value is exactly 254 characters long and the second 255, one on each side of the
  // limit. The last line has no equals sign.
  Write("printing/Orientation = " + std::string(254, 'x') +
        "\nprinting/Long = " + std::string(255, 'y') + "\nbroken line\n");
  GCfxLibrary lib{RWWString(kFolder)};
  // Mode 1 is refused before any session is open, so the start with mode 0 that follows is the
  // first to succeed.
  EXPECT_EQ(0, lib.CFXStartConfig(kPrinter, 1));
  ASSERT_EQ(1, lib.CFXStartConfig(kPrinter, 0));
  GCfxBuffer value(GCfxBuffer::kValue);
  RWWString text;
  EXPECT_EQ(1, lib.CFXGet(u"printing/Orientation", value.data()));
  // The argument is the longest text the caller accepts. A value of 254 characters passes at 254
  // and fails at 253; it is refused whole, not cut short.
  EXPECT_TRUE(value.Text(254, text));
  EXPECT_EQ(254u, text.length());
  EXPECT_FALSE(value.Text(253, text));  // longer than a 253-character translator takes
  EXPECT_EQ(0, lib.CFXSetContext(u"printing/Long"));
  GCfxBuffer list(GCfxBuffer::kList);
  EXPECT_EQ(1, lib.CFXEnumFeatures(u"printing", list.data()));
  GCfxBuffer token(GCfxBuffer::kValue);
  // Each call takes the next token from the list buffer. The second call finds nothing, which
  // shows that the 255-character value and the malformed line were both left out of the feature
  // list.
  EXPECT_EQ(1, lib.CFXEnumListToken(token.data(), list.data()));
  ASSERT_TRUE(token.Text(254, text));
  EXPECT_EQ(RWWString(u"Orientation"), text);
  EXPECT_EQ(0, lib.CFXEnumListToken(token.data(), list.data()));
  lib.CFXEndConfig();
}

TEST_F(CfxTest, PrinterNamesCannotLeaveTheFolder) {
  std::string file = KvCfxFileOf(u"..\\..\\etc/passwd");
  // Comparing the parent folder catches a separator that survives in the name: with the "/" of
  // "etc/passwd" kept, the parent would no longer be fDir.
  EXPECT_EQ(fDir.string(), std::filesystem::path(file).parent_path().string());
}

// One feature's way from file to tree and back. The exported line may differ from the imported
// one, in the spelling of its path as well as in its value: "64MB" returns as "64", and
// BinderChoice is written as BindChoice.
struct RoundTrip {
  const char16_t* feature;
  const char* importLine;
  // The key of the parent node and the key of the attribute below it; ids are looked up within
  // that node, so both are needed.
  uint32_t node, id;
  // Attributes hold 16 signed bits, so the work space of 65535 is stored as -1. The export has to
  // read it as unsigned again to write 65535.
  int16_t value;
  const char* exported;  // a line the export writes
};

// Imports a line, checks the tree, then exports the tree back.
TEST_F(CfxTest, RoundTripsThroughTheTree) {
  // Where several texts share a value, the export settles on one of them: RetChoice "MaxValue" is
  // stored as 4 and comes back as "ON". Numbers can be coded too: a DryTime of -5 is stored as 3
  // and must be turned back into -5.
  const RoundTrip cases[] = {
      {u"DuplexUnit", "physical/DuplexUnit = Installed", 365, 308, 1,
       "physical/duplexunit = Installed"},
      {u"BinderUnit", "physical/BinderUnit = Installed", 365, 613, 1,
       "physical/binderunit = Installed"},
      {u"CollationUnit", "physical/CollationUnit = TRUE", 365, 310, 1,
       "physical/CollationUnitSetting = TRUE"},
      {u"DeviceIsReplicon", "physical/DeviceIsReplicon = Installed", 365, 310, 1,
       "physical/DeviceIsReplicon = Installed"},
      {u"ManualDuplex", "physical/ManualDuplex = Enabled", 365, 245, 3,
       "physical/ManualDuplex = Enabled"},
      {u"MonoChromeChoice", "physical/MonoChromeChoice = ON", 365, 518, 1,
       "physical/MonoChromeChoice = ON"},
      {u"ScannerChoice", "physical/ScannerChoice = Installed", 365, 918, 1,
       "physical/ScannerChoice = Installed"},
      {u"EnvFeeder", "physical/EnvFeeder = Installed", 365, 275, 1,
       "physical/EnvFeeder = Installed"},
      {u"JobRetention", "physical/JobRetention = Enabled", 365, 520, 1,
       "physical/JobRetention = Enabled"},
      {u"JobRetentionAvailable", "physical/JobRetentionAvailable = TRUE", 365, 441, 1,
       "physical/JobRetentionAvailable = TRUE"},
      {u"PrinterHardDisk", "physical/PrinterHardDisk = Installed", 365, 239, 1,
       "physical/PrinterHardDisk = Installed"},
      {u"Memory", "physical/Memory = 64MB", 365, 925, 64, "physical/Memory = 64"},
      {u"DriverWorkSpaceSetting", "physical/DriverWorkSpaceSetting = 65535", 365, 202, -1,
       "physical/DriverWorkSpaceSetting = 65535"},
      {u"ScaleFromLargePaper", "physical/ScaleFromLargePaper = TRUE", 365, 915, 1,
       "physical/ScaleFromLargePaper = TRUE"},
      {u"RetChoice", "printing/RetChoice = MaxValue", 362, 250, 4, "printing/RetChoice = ON"},
      {u"RetChoice", "printing/RetChoice = MinValue", 362, 250, -1,
       "printing/RetChoice = NotSupported"},
      {u"MetChoice", "printing/MetChoice = PageProtA4", 362, 251, 5,
       "printing/MetChoice = PageProtA4"},
      {u"EconoMode", "printing/EconoMode = TRUE", 362, 252, 1, "printing/EconoMode = TRUE"},
      {u"TextAsBlack", "printing/TextAsBlack = TRUE", 362, 585, 1, "printing/TextAsBlack = TRUE"},
      {u"TTAsBitmapSetting", "printing/TTAsBitmapSetting = TTModeBitmap", 364, 293, 1,
       "printing/TTAsBitmapSetting = TTModeBitmap"},
      {u"RasterizationChoice", "printing/RasterizationChoice = RasterizationRaster", 362, 255, 3,
       "printing/RasterizationChoice = RasterizationRaster"},
      {u"PatternScalingChoice", "printing/PatternScalingChoice = AlwaysScalePatterns", 362, 277, 1,
       "printing/PatternScalingChoice = AlwaysScalePatterns"},
      {u"EdgeToEdge", "printing/EdgeToEdge = Supported", 362, 442, 2,
       "printing/EdgeToEdge = Supported"},
      {u"JobRetentionModeChoice", "printing/JobRetentionModeChoice = PrivatePrint", 362, 287, 4,
       "printing/JobRetentionModeChoice = PrivatePrint"},
      {u"Copies", "printing/Copies = 7", 364, 291, 7, "printing/Copies = 7"},
      {u"DryTime", "printing/DryTime = -5", 362, 1133, 3, "printing/DryTime = -5"},
      {u"PrintColorAsGray", "printing/PrintColorAsGray = TRUE", 364, 296, 1,
       "printing/PrintColorAsGray = Enable"},
      {u"Orientation", "printing/Orientation = RotatedLandscape", 362, 265, 270,
       "printing/Orientation = RotatedLandscape"},
      {u"PageOrder", "printing/PageOrder = BackToFront", 362, 710, 1,
       "printing/PageOrder = BackToFront"},
      {u"IgnoreCollationChoice", "printing/IgnoreCollationChoice = ON", 364, 451, 1,
       "printing/IgnoreCollationChoice = ON"},
      {u"BinderChoice", "printing/BinderChoice = BindStacker", 362, 612, 3,
       "printing/BindChoice = BindStacker"},
      {u"BookletTargetSize", "printing/BookletTargetSize = B5_JIS", 362, 280, 40,
       "printing/BookletTargetSize = B5_JIS"},
      {u"ScalePageChoice", "printing/ScalePageChoice = ScaleToFit", 362, 271, 1,
       "printing/ScalePageChoice = ScaleToFit"},
      {u"KVEmulateTNMargins", "printing/KVEmulateTNMargins = TRUE", 362, 711, 1,
       "printing/KVEmulateTNMargins = TRUE"},
      {u"KVSymmetricalMargins", "printing/KVSymmetricalMargins = TRUE", 362, 713, 1,
       "printing/KVSymmetricalMargins = TRUE"},
      {u"ScaleChoice", "printing/ScaleChoice = 400", 362, 269, 400, "printing/ScaleChoice = 400"},
      {u"PrintQuality", "printing/PrintQuality = Fast", 362, 901, -2,
       "printing/PrintQuality = Fast"},
      {u"PrintQuality", "printing/PrintQuality = Custom", 362, 901, 99,
       "printing/PrintQuality = Custom"},
      // Paper by its code: the forms give the driver id; the first row of a
      // code names it.
      {u"PaperSize", "printing/PaperSize = B5ISO", 362, 260, 56, "printing/PaperSize = B5"},
      {u"PaperSize", "printing/PaperSize = A3", 362, 260, 22, "printing/PaperSize = A3"},
      {u"FitToOtherSizeChoice",
       "printing/FitToOtherSizeChoice = FitToOtherSize\n"
       "printing/FitToOtherSizeChoice/TargetSizeChoice = LEGAL",
       362, 272, 6, "printing/FitToOtherSizeChoice/TargetSizeChoice = LEGAL"},
      {u"FitToOtherSizeChoice", "printing/FitToOtherSizeChoice = FitToOtherSize", 362, 270, 1,
       "printing/FitToOtherSizeChoice = FitToOtherSize"},
      {u"KVTintwise", "printing/KVTintwise = Manual", 364, 304, 6, "printing/KVTintwise = Manual"},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.importLine);
    Write(std::string(c.importLine) + "\n");
    // Tree, store and library are new for each row, so a value left by an earlier row cannot make
    // a later one pass.
    Tree tree;
    TestStore store;
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, c.feature, &store));
    EXPECT_EQ(c.value, Get(&tree.root, c.node, c.id));
    EXPECT_EQ(1, ExportOne(lib, &tree.root, c.feature, &store));
    // The export may write further lines, so the expected one is searched for. The newline at its
    // end keeps a longer value from matching, as "Copies = 7" would otherwise be found in "Copies
    // = 70".
    EXPECT_NE(std::string::npos, Read().find(std::string(c.exported) + "\n")) << Read();
  }
}

// A line that is expected to leave its attribute at 0, apart from the two special rows that the
// loop singles out.
struct Refused {
  const char16_t* feature;
  const char* line;
  uint32_t node, id;
};

// Texts that no row takes and numbers out of range change nothing.
TEST_F(CfxTest, UnmatchedTextsAndNumbersChangeNothing) {
  // The numbers sit just outside the accepted ranges: memory at 0 and 65536, scaling at 24 and
  // 401, where 400 is accepted by the round trip. 65536 matters in particular because it would
  // become 0 if it were cut to 16 bits before the range check. The texts differ from valid ones
  // mostly in case, since matching is exact.
  const Refused cases[] = {
      {u"DuplexUnit", "physical/DuplexUnit = Installed ", 365, 308},  // kept by the file's trim
      {u"DuplexUnit", "physical/DuplexUnit = installed", 365, 308},
      {u"Memory", "physical/Memory = 0", 365, 925},
      {u"Memory", "physical/Memory = 65536", 365, 925},
      {u"Memory", "physical/Memory = 99999999999999999999999", 365, 925},
      {u"Copies", "printing/Copies = 0", 364, 291},
      {u"Copies", "printing/Copies = 65537", 364, 291},
      {u"DryTime", "printing/DryTime = 0", 362, 1133},
      {u"DryTime", "printing/DryTime = 7", 362, 1133},
      {u"ScaleFromLargePaper", "physical/ScaleFromLargePaper = true", 365, 915},
      {u"Resolution", "printing/Resolution = 1200dpi", 362, 323},
      {u"ScaleChoice", "printing/ScaleChoice = 24", 362, 269},
      {u"ScaleChoice", "printing/ScaleChoice = 401", 362, 269},
      {u"Duplex", "printing/Duplex = TRUE", 362, 253},  // no duplex unit
      {u"PaperSize", "printing/PaperSize = a4", 362, 260},
      {u"PaperSize", "printing/PaperSize = A6", 362, 260},  // no form holds it
      {u"FitToOtherSizeChoice", "printing/FitToOtherSizeChoice = Fit", 362, 270},
      {u"KVTintwise", "printing/KVTintwise = Automatic", 364, 304},
      {u"KVTintwise", "printing/KVTintwise = manual", 364, 304},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.line);
    Write(std::string(c.line) + "\n");
    Tree tree;
    TestStore store;
    GCfxLibrary lib{RWWString(kFolder)};
    int32_t result = ImportOne(lib, tree, c.feature, &store);
    // This import succeeds and stores 0, so the check for 0 further down holds for it as well,
    // though for another reason than in the refused rows.
    if (RWWString(c.feature) == RWWString(u"ScaleFromLargePaper")) {
      EXPECT_EQ(1, result);  // any text but "TRUE" turns it off
    } else if (std::string(c.line).back() == ' ') {
      EXPECT_EQ(1, result);  // the stand-in's file drops trailing blanks
    } else {
      EXPECT_EQ(0, result);
      // A refusal must also leave the list of changes empty; otherwise the setting would count as
      // changed while keeping its old value.
      EXPECT_EQ(0u, tree.quick.Children().Entries());
    }
    // The row with the trailing blank is in fact imported as "Installed" and sets its attribute,
    // so the check for 0 has to skip it.
    if (std::string(c.line).back() != ' ') {
      EXPECT_EQ(0, Get(&tree.root, c.node, c.id));
    }
  }
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  // The result -2 is distinct from the 0 of a refused text: it means that no translator goes by
  // the name. "duplex" differs from the known "Duplex" only in its first letter.
  EXPECT_EQ(-2, ImportOne(lib, tree, u"duplex"));  // names are exact
}

// A value is narrowed whole, however long, before the translator's limit
// applies: the work space takes 254 characters, memory 63.
TEST_F(CfxTest, LongNumbersNarrowedWhole) {
  // The zeros bring each number to a chosen length without changing its value: 252 and two digits
  // make 254 characters, 61 and two make 63. The last row has 64 characters and is refused
  // although its value, 64, is in range, so it is the length that decides.
  const struct {
    const char16_t* feature;
    const char* path;
    std::string number;
    int32_t result;
    uint32_t id;
    int16_t value;
  } cases[] = {
      {u"DriverWorkSpaceSetting", "physical/DriverWorkSpaceSetting", std::string(252, '0') + "07",
       1, 202, 7},
      {u"Memory", "physical/Memory", std::string(61, '0') + "64", 1, 925, 64},
      {u"Memory", "physical/Memory", std::string(62, '0') + "64", 0, 925, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + std::string(" of ") + std::to_string(c.number.size()));
    Write(std::string(c.path) + " = " + c.number + "\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(c.result, ImportOne(lib, tree, c.feature));
    EXPECT_EQ(c.value, Get(&tree.root, 365, c.id));
    // The result doubles as the expected count: a successful import records one change, a refused
    // one none.
    EXPECT_EQ(size_t(c.result), tree.quick.Children().Entries());
  }
}

// The straight paper path is read only with manual duplex enabled.
TEST_F(CfxTest, StraightPaperPathNeedsManualDuplex) {
  // A manual duplex value of 3 is what the text "Enabled" imports as. "OFF" leaves 0 in the tree
  // just as the refused rows do, so only the result tells them apart.
  const struct {
    int16_t manualDuplex;
    const char* text;
    int32_t result;
    int16_t value;
  } cases[] = {{3, "ON", 1, 1}, {3, "OFF", 1, 0}, {0, "ON", 0, 0}, {3, "On", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write(std::string("printing/StraightPaperPath = ") + c.text + "\n");
    Tree tree;
    tree.ValueAt(365, 245)->SetValue(c.manualDuplex);
    // The attribute is put into the tree with the value 0, so a 1 found there later can only come
    // from the import.
    Value(tree.NodeAt(362), 905, 0);
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(c.result, ImportOne(lib, tree, u"StraightPaperPath"));
    EXPECT_EQ(c.value, Get(&tree.root, 362, 905));
    // The export is tried only after a successful import. It must reproduce the file exactly, with
    // no line added.
    if (c.result) {
      EXPECT_EQ(1, ExportOne(lib, &tree.root, u"StraightPaperPath"));
      EXPECT_EQ(std::string("printing/StraightPaperPath = ") + c.text + "\n", Read());
    }
  }
}

TEST_F(CfxTest, ResolutionSetsAllThree) {
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  Write("printing/Resolution = 300dpi\n");
  EXPECT_EQ(1, ImportOne(lib, tree, u"Resolution"));
  // One text sets three attributes below node 249 rather than 362. For 300dpi the first two are 3
  // and the third is 1. Nothing goes to the list of changes, unlike with most other features here.
  EXPECT_EQ(3, Get(&tree.root, 249, 323));
  EXPECT_EQ(3, Get(&tree.root, 249, 324));
  EXPECT_EQ(1, Get(&tree.root, 249, 325));
  EXPECT_EQ(0u, tree.quick.Children().Entries());
  // The tree is kept on purpose: 323 has to fall from 3 back to 0, so the second import must
  // overwrite all that the first one set, zeros included.
  Write("printing/Resolution = QUICKGRAIN_1200\n");
  EXPECT_EQ(1, ImportOne(lib, tree, u"Resolution"));
  EXPECT_EQ(0, Get(&tree.root, 249, 323));
  EXPECT_EQ(2, Get(&tree.root, 249, 325));
}

// "TRUE" and "true" lock, "True" does not; an id is listed once however
// often it is imported.
TEST_F(CfxTest, LockListsEachIdOnce) {
  const struct {
    const char* lock;
    size_t locks;
  } cases[] = {{"TRUE", 1}, {"true", 1}, {"True", 0}, {"FALSE", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    // The value matches no row, so both imports return 0, yet the lock is still honoured. Reading
    // the lock therefore must not depend on the value having been accepted.
    Write(std::string("printing/PrintColorAsGray = Nonsense\nprinting/PrintColorAsGray @lock = ") +
          c.lock + "\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(0, ImportOne(lib, tree, u"PrintColorAsGray"));
    // The second import repeats the first on the same tree; without a check for an id already
    // listed, the locks would grow to two.
    EXPECT_EQ(0, ImportOne(lib, tree, u"PrintColorAsGray"));
    // This has to stop the case on a mismatch, as FirstLock needs an entry to read.
    ASSERT_EQ(c.locks, tree.locks->Children().Entries());
    if (c.locks) {
      EXPECT_EQ(296, tree.FirstLock());
    }
  }
}

TEST_F(CfxTest, GrayOptionsFollowGray) {
  Write(
      "printing/PrintColorAsGray = TRUE\n"
      "printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions = BlackOnly\n");
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  // Importing the one feature sets both attributes, 296 for gray and 410 for its options, and each
  // adds an entry to the list of changes.
  EXPECT_EQ(1, ImportOne(lib, tree, u"PrintColorAsGray"));
  EXPECT_EQ(1, Get(&tree.root, 362, 410));
  EXPECT_EQ(2u, tree.quick.Children().Entries());
}

TEST_F(CfxTest, AccessoriesKeepTheirText) {
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  Write("physical/AccessoryOutputBins = K5112\n");
  EXPECT_EQ(1, ImportOne(lib, tree, u"AccessoryOutputBins"));
  // A known accessory sets two flags besides its text: 311 and 981. The text itself is kept in
  // 316, where other translators look it up.
  EXPECT_EQ(1, Get(&tree.root, 365, 311));
  EXPECT_EQ(1, Get(&tree.root, 365, 981));
  Write("physical/AccessoryOutputBins = NotInstalled\n");
  // "NotInstalled" is reported as 0 and does not clear the stored text. The export below relies on
  // this, as it still writes K5112.
  EXPECT_EQ(0, ImportOne(lib, tree, u"AccessoryOutputBins"));
  EXPECT_EQ(RWCString("K5112"), tree.StringAt(365, 316)->GetString());

  Write("physical/OptionalPaperSources = None\n");
  EXPECT_EQ(1, ImportOne(lib, tree, u"OptionalPaperSources"));
  // Both translators write within one session, so that the file holds both lines when it is read.
  // The first result is checked inside the callback because only the last one is handed back.
  EXPECT_EQ(1, Exporting(lib, [&] {
              EXPECT_EQ(1, CreateTranslator(RWWString(u"OptionalPaperSources"), &lib, nullptr)
                               ->ConfigToSettings(&tree.root));
              return CreateTranslator(RWWString(u"AccessoryOutputBins"), &lib, nullptr)
                  ->ConfigToSettings(&tree.root);
            }));
  EXPECT_NE(std::string::npos, Read().find("physical/OptionalPaperSources = None\n"));
  EXPECT_NE(std::string::npos, Read().find("physical/AccessoryOutputBins = K5112\n"));
}

// Duplex needs the unit; its edge, back-to-front order and auto scaling
// (whose "FALSE" turns on symmetrical margins) follow it.
TEST_F(CfxTest, DuplexEdgeOrderAndScaling) {
  // The expected values stand for 362/253, 710, 983 and 713. In the first row "ShortEdge" gives 1,
  // where a missing edge gives 2, and scaling "FALSE" sets both scaling and margins to 1. With
  // duplex off all four are 0, the page order included.
  const struct {
    const char* file;
    int32_t result;
    int16_t duplex, order, scaling, margins;
  } cases[] = {
      {"printing/Duplex = TRUE\nprinting/Duplex/DuplexEdge = ShortEdge\n"
       "printing/Duplex/KVAutoDuplexScaling = FALSE\n",
       1, 1, 1, 1, 1},
      // No edge: long edge without a match of its own; the scaling reads
      // "TRUE" as off and answers for both.
      {"printing/Duplex = TRUE\n", 1, 2, 1, 0, 0},
      {"printing/Duplex = TRUE\nprinting/Duplex/KVAutoDuplexScaling = TRUE\n", 1, 2, 1, 0, 0},
      {"printing/Duplex = FALSE\n", 1, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Write(c.file);
    Tree tree;
    // Marks the duplex unit as installed. Without it "TRUE" is refused, as the list of refused
    // lines shows for the same feature.
    tree.ValueAt(365, 308)->SetValue(1);
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(c.result, ImportOne(lib, tree, u"Duplex"));
    EXPECT_EQ(c.duplex, Get(&tree.root, 362, 253));
    EXPECT_EQ(c.order, Get(&tree.root, 362, 710));
    EXPECT_EQ(c.scaling, Get(&tree.root, 362, 983));
    EXPECT_EQ(c.margins, Get(&tree.root, 362, 713));
  }
}

// Run from the feature list, auto-duplex scaling reads the duplex text
// itself: "FALSE" turns scaling off and symmetrical margins on, where the
// printer duplexes at all.
TEST_F(CfxTest, AutoDuplexScalingFromTheFeatureList) {
  // Id 308 is the duplex unit and 245 manual duplex. The unit counts at 1 but manual duplex only
  // at 3, so the last row has no way to duplex and both values stay 0.
  const struct {
    uint32_t duplexId;
    int16_t duplexValue;
    int16_t scaling, margins;
  } cases[] = {{308, 1, 1, 1}, {245, 3, 1, 1}, {245, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.duplexId);
    // The scaling line is there so that the file lists the feature; its value "listed" matches
    // nothing. The outcome comes from the "FALSE" of the duplex line.
    Write("printing/Duplex = FALSE\nprinting/KVAutoDuplexScaling = listed\n");
    Tree tree;
    tree.ValueAt(365, c.duplexId)->SetValue(c.duplexValue);
    {
      GCfxPrinterExchange exchange(&tree.root, nullptr, RWWString(kFolder));
      // ImportPrinting runs inside a session on the exchange's own library, so the test opens it
      // first and closes it afterwards.
      ASSERT_EQ(1, exchange.Library().CFXStartConfig(kPrinter, 0));
      EXPECT_EQ(1, exchange.ImportPrinting());
      exchange.Library().CFXEndConfig();
    }
    // Duplex itself stays off, so the scaling and margins checked next were not set as a side
    // effect of duplex being turned on.
    EXPECT_EQ(0, Get(&tree.root, 362, 253));
    EXPECT_EQ(c.scaling, Get(&tree.root, 362, 983));
    EXPECT_EQ(c.margins, Get(&tree.root, 362, 713));
  }
}

// The accessory refines the stacker; a booklet forces one-up and then
// refuses n-up.
TEST_F(CfxTest, OutputBinsAndBooklets) {
  // The same text maps to different bins depending on the accessory in 365/316: "Stacker" is 13
  // with none, 15 with K5102 and 4 with K5112. An accessory must therefore be in the tree before
  // the output bin is imported.
  const struct {
    const char* accessory;
    const char* bin;
    int16_t value;
  } bins[] = {{"", "Stacker", 13},
              {"K5102", "Stacker", 15},
              {"K5112", "Stacker", 4},
              {"K5112", "Stacker-Stapled", 9},
              {"K5107", "Stacker-Stapled", 3},
              {"", "Booklet", 10}};
  for (const auto& c : bins) {
    SCOPED_TRACE(c.bin);
    Write(std::string("printing/OutputBin = ") + c.bin + "\nprinting/OutputBin @lock = TRUE\n");
    Tree tree;
    tree.StringAt(365, 316)->SetText(c.accessory);
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, u"OutputBin"));
    EXPECT_EQ(c.value, Get(&tree.root, 362, 248));
    ASSERT_EQ(1u, tree.locks->Children().Entries());
  }
  Write(
      "printing/NUpChoice = FourUp\nprinting/NUpChoice/NUpBordersChoice = PrintBorders\n"
      "printing/BookletPrintingChoice = LeftEdge\n");
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  // N-up has to come before the booklet here: it first sets four pages, so that the booklet has
  // something to reset.
  EXPECT_EQ(1, ImportOne(lib, tree, u"NUpChoice"));
  EXPECT_EQ(4, Get(&tree.root, 362, 266));
  EXPECT_EQ(1, Get(&tree.root, 362, 267));
  EXPECT_EQ(1, ImportOne(lib, tree, u"BookletPrintingChoice"));
  EXPECT_EQ(1, Get(&tree.root, 362, 266));
  // The forced one-up is recorded as a change like an imported value, so the list of changes
  // agrees with the tree.
  EXPECT_EQ(1, At(&tree.quick, 266));
  // The file still says "FourUp", but the booklet choice now in effect makes the import return 0
  // and leaves 266 at 1.
  EXPECT_EQ(0, ImportOne(lib, tree, u"NUpChoice"));
  EXPECT_EQ(1, Get(&tree.root, 362, 266));
}

// The n-up import reads the page order and the borders whether or not its
// own text matched; the export writes them only for more than one page.
TEST_F(CfxTest, NUpPageOrderFollowsNUp) {
  // The rows for "Bogus" and "OneUp" still expect the page order to be imported as 3. "OneUp" then
  // exports a single line, while "TwoUp" also writes the order and the borders, "NoBorders"
  // included, although the file had no borders line.
  const struct {
    const char* nup;
    int32_t result;
    int16_t pages;
    const char* exported;
  } cases[] = {
      {"TwoUp", 1, 2,
       "printing/NUpChoice = TwoUp\nprinting/NUpChoice/NUpPageOrderChoice = DownThenLeft\n"
       "printing/NUpChoice/NUpBordersChoice = NoBorders\n"},
      {"Bogus", 0, 0, nullptr},
      {"OneUp", 1, 1, "printing/NUpChoice = OneUp\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nup);
    Write(std::string("printing/NUpChoice = ") + c.nup +
          "\nprinting/NUpChoice/NUpPageOrderChoice = DownThenLeft\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(c.result, ImportOne(lib, tree, u"NUpChoice"));
    EXPECT_EQ(c.pages, Get(&tree.root, 362, 266));
    EXPECT_EQ(3, Get(&tree.root, 362, 268));
    // A row whose n-up text was refused has no page count worth exporting, so it ends here.
    if (c.exported) {
      EXPECT_EQ(1, ExportOne(lib, &tree.root, u"NUpChoice"));
      EXPECT_EQ(c.exported, Read());
    }
  }
}

// Without a quality attribute only "Best" and "Normal" are recognised; the
// text-as-black and TrueType choices are imported either way.
TEST_F(CfxTest, QualityWithoutItsAttribute) {
  // The three results are for a file with the quality line alone. "Fast" is a valid text where the
  // attribute exists, as the round trip shows, but is refused here.
  const struct {
    const char* quality;
    int32_t result;
  } cases[] = {{"Best", 1}, {"Normal", 1}, {"Fast", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    Write(std::string("printing/PrintQuality = ") + c.quality + "\n");
    Tree tree(false);
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(c.result, ImportOne(lib, tree, u"PrintQuality"));
    Write(std::string("printing/PrintQuality = ") + c.quality + "\nprinting/TextAsBlack = TRUE\n");
    // Now even "Fast" returns 1: the result reports whether any part of the import matched, and
    // the text-as-black line did.
    EXPECT_EQ(1, ImportOne(lib, tree, u"PrintQuality"));
    EXPECT_EQ(1, Get(&tree.root, 362, 585));
    // No preset to compare with: nothing is exported.
    EXPECT_EQ(0, ExportOne(lib, &tree.root, u"PrintQuality"));
  }
}

// With a stapler: the pattern, the finisher's own patterns and stitching.
TEST_F(CfxTest, StaplerAndStapling) {
  // The values expected in 362/278, 289 and 982. "2parallel" is pattern 3 with K5104 but 9 with
  // K5112. "Stitching" sets its own attribute and leaves the stapler choice at 0, which is why it
  // exports as "StaplerChoice = FALSE".
  const struct {
    const char* accessory;
    const char* stapling;
    int16_t choice, pattern, stitch;
    const char* exported;
  } cases[] = {
      {"K5104", "2parallel", 1, 3, 0, "printing/StaplerChoice/Stapling = 2parallel\n"},
      {"K5112", "2parallel", 1, 9, 0, "printing/StaplerChoice/Stapling = 2parallel\n"},
      {"K5112", "1parallel", 1, 8, 0, "printing/StaplerChoice/Stapling = 1parallel\n"},
      {"K5104", "Stitching", 0, 0, 1, "printing/StaplerChoice = FALSE\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stapling);
    Write(std::string("physical/AccessoryOutputBins = ") + c.accessory +
          "\nprinting/StaplerChoice = TRUE\nprinting/StaplerChoice/Stapling = " + c.stapling +
          "\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    // The accessory goes in first, since the stapling pattern depends on it.
    EXPECT_EQ(1, ImportOne(lib, tree, u"AccessoryOutputBins"));
    ImportOne(lib, tree, u"StaplerChoice");
    EXPECT_EQ(c.choice, Get(&tree.root, 362, 278));
    EXPECT_EQ(c.pattern, Get(&tree.root, 362, 289));
    EXPECT_EQ(c.stitch, Get(&tree.root, 362, 982));
    ExportOne(lib, &tree.root, u"StaplerChoice");
    EXPECT_NE(std::string::npos, Read().find(c.exported)) << Read();
  }
}

// The first row of a text gives the key, the first row of a key its text;
// the same first page carries the media to the other pages and the cover.
TEST_F(CfxTest, MediaTypesByKey) {
  Write("printing/MediaType = CARDSTOCK\nprinting/MediaType @lock = true\n");
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(1, ImportOne(lib, tree, u"MediaType"));
  EXPECT_EQ(1, ImportOne(lib, tree, u"MediaType"));
  // The one text fills the first page (261), the other pages (262) and the back cover (973) alike.
  for (uint32_t id : {261u, 262u, 973u}) EXPECT_EQ(RWCString("Card Stock"), TextAt(&tree.root, id));
  ASSERT_EQ(1u, tree.locks->Children().Entries());
  // Three ids received the media type, but the lock names the first page's alone, and once despite
  // two imports.
  EXPECT_EQ(261, tree.FirstLock());
  EXPECT_EQ(1, ExportOne(lib, &tree.root, u"MediaType"));
  // The text changes on the way: CARDSTOCK gives the key "Card Stock", and the first row with that
  // key is CARDSTOCK_GP. Importing the exported text again would lead to the same key.
  EXPECT_EQ("printing/MediaType = CARDSTOCK_GP\n", Read());
  Write("printing/MediaType = cardstock\n");
  // A different case matches no row here either.
  EXPECT_EQ(0, ImportOne(lib, tree, u"MediaType"));
}

// Without an installed input tray of that name every text selects
// automatically, an unknown one too; the other pages follow the first.
TEST_F(CfxTest, TraysWithoutAConfiguration) {
  for (const char* text : {"Tray1", "Tray99", "PrinterSelect"}) {
    SCOPED_TRACE(text);
    Write(std::string("printing/InputBin = ") + text + "\nprinting/InputBin @lock = TRUE\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    // "Tray99" succeeds as well, so a result of 1 does not show that the tray exists. 19 is the
    // value for automatic selection, and it exports as "PrinterSelect".
    EXPECT_EQ(1, ImportOne(lib, tree, u"InputBin"));
    for (uint32_t id : {258u, 263u, 921u}) EXPECT_EQ(19, Get(&tree.root, 364, id));
    ASSERT_EQ(1u, tree.locks->Children().Entries());
    EXPECT_EQ(258, tree.FirstLock());
    EXPECT_EQ(1, ExportOne(lib, &tree.root, u"InputBin"));
    EXPECT_EQ("printing/InputBin = PrinterSelect\n", Read());
  }
}

// A different first page reads the other pages' media and the back cover,
// whose own source reads the cover's media.
TEST_F(CfxTest, DifferentFirstPageChain) {
  Write(
      "printing/UseDiffFirstPageChoice = DifferentFirstPage\n"
      "printing/UseDiffFirstPageChoice/MediaTypeRest = BOND\n"
      "printing/UseDiffFirstPageChoice/BackCoverChoice = UseAlternateSource\n"
      "printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverMediaTypeSetting = LABELS\n");
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  // Only the outermost feature is run. It reaches the nested lines itself, each level being read
  // because the one above it chose it: a different first page, then the cover, then the cover's
  // media.
  EXPECT_EQ(1, ImportOne(lib, tree, u"UseDiffFirstPageChoice"));
  EXPECT_EQ(1, Get(&tree.root, 364, 264));
  EXPECT_EQ(2, Get(&tree.root, 362, 920));
  const struct {
    uint32_t id;
    const char* key;
  } media[] = {{261, "Plain"}, {262, "Bond"}, {973, "Labels"}};
  // The first page's media is not named in the file and reads "Plain", so the texts for the other
  // pages and the cover did not spill over to it.
  for (const auto& m : media) EXPECT_EQ(RWCString(m.key), TextAt(&tree.root, m.id));
  EXPECT_EQ(1, ExportOne(lib, &tree.root, u"UseDiffFirstPageChoice"));
  EXPECT_NE(
      std::string::npos,
      Read().find(
          "printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverMediaTypeSetting = LABELS\n"));
}

// The other pages' tray and the back cover's come from their own features,
// through the installed trays; a lock on either lists the first page's
// tray. The back cover's tray is read only for its alternate source.
TEST_F(CfxTest, TraysForTheOtherPagesAndTheBackCover) {
  TestStore store;
  // The two numbers after the name are 0 for an input device and 1 for installed. The tray ids 2
  // and 5 are what the texts "Tray2" and "ManualFeed" must resolve to.
  store.AddDevice(store.Add(90), "Trays", 0, 1, {{"Tray 2", 2}, {"Manual Feed", 5}});
  // Both rows name a cover tray in the file. With "UseFirstPage" that line is ignored and 921
  // stays 0.
  const struct {
    const char* cover;
    int16_t coverTray;
  } cases[] = {{"UseAlternateSource", 5}, {"UseFirstPage", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cover);
    Write(std::string("printing/UseDiffFirstPageChoice = DifferentFirstPage\n"
                      "printing/UseDiffFirstPageChoice/InputBinRest = Tray2\n"
                      "printing/UseDiffFirstPageChoice/InputBinRest @lock = TRUE\n"
                      "printing/UseDiffFirstPageChoice/BackCoverChoice = ") +
          c.cover +
          "\nprinting/UseDiffFirstPageChoice/BackCoverChoice/BackCoverTrayChoice = ManualFeed\n"
          "printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverTrayChoice @lock = TRUE\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, u"UseDiffFirstPageChoice", &store));
    // The first page's tray belongs to another feature and must not be touched here, even though
    // the locks below are listed under its id.
    EXPECT_EQ(0, Get(&tree.root, 364, 258));
    EXPECT_EQ(2, Get(&tree.root, 364, 263));
    EXPECT_EQ(c.coverTray, Get(&tree.root, 364, 921));
    ASSERT_EQ(1u, tree.locks->Children().Entries());
    EXPECT_EQ(258, tree.FirstLock());
    EXPECT_EQ(1, ExportOne(lib, &tree.root, u"UseDiffFirstPageChoice", &store));
    EXPECT_NE(std::string::npos,
              Read().find("printing/UseDiffFirstPageChoice/InputBinRest = Tray2\n"))
        << Read();
    // Compares two truth values: the cover's line must be present with the alternate source and
    // absent otherwise.
    EXPECT_EQ(c.coverTray != 0,
              Read().find("printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverTrayChoice "
                          "= ManualFeed\n") != std::string::npos)
        << Read();
  }
}

// The paper size marks the Quick Set as changed; an id above 4000 is mapped
// by the store first; a spooler form's id needs the printer's forms, which
// a plain store does not have, so it exports nothing.
TEST_F(CfxTest, PaperSizesThroughTheForms) {
  Write("printing/PaperSize = A4\n");
  Tree tree;
  TestStore store;
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(1, ImportOne(lib, tree, u"PaperSize", &store));
  EXPECT_EQ(23, Get(&tree.root, 362, 260));
  // The first entry is the paper size, the second a marker with key 1111 and value 0. The cast
  // returns null for another attribute type, which the assertion after it catches before the
  // marker is used.
  ASSERT_EQ(2u, tree.quick.Children().Entries());
  auto* changed = dynamic_cast<GValueAttribute*>(tree.quick.Children()[1].Get());
  ASSERT_NE(nullptr, changed);
  EXPECT_EQ(1111u, changed->GetKey());
  EXPECT_EQ(0, changed->GetValue());
  EXPECT_EQ(0, ImportOne(lib, tree, u"PaperSize"));  // no store, no forms

  GValueAttribute* size = tree.ValueAt(362, 260);
  // The ids lie around the limits: 4000 is not yet mapped, while 4002 is, and becomes A4. 0x4000
  // (16384) is still mapped but yields no size, and 0x4003 is not passed to the mapping at all.
  const struct {
    int16_t id;
    int32_t result;
    int mapped;
    const char* exported;
  } cases[] = {{4000, 0, 0, ""},
               {4002, 1, 1, "printing/PaperSize = A4\n"},
               {0x4000, 0, 1, ""},
               {0x4003, 0, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // The store is shared by all rows, so its count of mappings is cleared before each.
    store.fMapped = 0;
    size->SetValue(c.id);
    EXPECT_EQ(c.result, ExportOne(lib, &tree.root, u"PaperSize", &store));
    EXPECT_EQ(c.mapped, store.fMapped);
    // Rows that export nothing expect an empty file even right after one that wrote A4, so each
    // export must start without the previous text.
    EXPECT_EQ(c.exported, Read());
  }
}

// A bundle is looked up in the configuration under its own spelling and its
// preset goes to the tree; the export names the bundle of 365/927.
TEST_F(CfxTest, BundlesByTheirConfigurationNames) {
  TestStore store;
  GAttributeComposite* bundles = store.Add(369);
  for (const auto& [name, number] :
       {std::pair<const char*, int16_t>{"KV Corvid 5100", 3}, {"KV Tarnel 4400 L", 21}}) {
    auto* bundle = new GAttributeComposite();
    // The attributes take their key by address, hence the named variables. The preset holds the
    // bundle's own number under 252, so the value found in the tree tells which bundle was chosen.
    uint32_t nameKey = 370, numberKey = 927, presetKey = 360, econo = 252;
    bundle->AddChild(new GStringAttribute(name, &nameKey));
    bundle->AddChild(new GValueAttribute(number, &numberKey));
    auto* preset = new GAttributeComposite(&presetKey);
    preset->AddChild(new GValueAttribute(number, &econo));
    bundle->AddChild(preset);
    bundles->AddChild(bundle);
  }
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  GBundlesTranslator bundle(&lib, &store);
  Write("physical/Bundles = KV Tarnel 4400L\n");
  // The file's "KV Tarnel 4400L" has to find the configuration's "KV Tarnel 4400 L". Its preset
  // arrives as 21 in 360/252, and no change is recorded.
  EXPECT_EQ(1, Importing(lib, [&] { return bundle.SettingsToConfig(&tree.root, &tree.quick); }));
  EXPECT_EQ(21, Get(&tree.root, 360, 252));
  EXPECT_EQ(0u, tree.quick.Children().Entries());
  Write("physical/Bundles = KV Tarnel 4400 L\n");  // the configuration's spelling
  EXPECT_EQ(0, Importing(lib, [&] { return bundle.SettingsToConfig(&tree.root, &tree.quick); }));

  GValueAttribute* n = tree.ValueAt(365, 927);
  // The export goes by the number in 365/927 alone. 21 and 3 name a bundle in the file's spelling,
  // while 7 belongs to none and writes nothing.
  const struct {
    int16_t number;
    int32_t result;
    const char* exported;
  } cases[] = {{21, 1, "physical/Bundles = KV Tarnel 4400L\n"},
               {3, 1, "physical/Bundles = KV Corvid 5100\n"},
               {7, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    n->SetValue(c.number);
    EXPECT_EQ(c.result, Exporting(lib, [&] { return bundle.ConfigToSettings(&tree.root); }));
    EXPECT_EQ(c.exported, Read());
  }
}

// The accessory and the optional source mark their paper-handling device of
// the same name installed; a name that only contains it marks nothing.
TEST_F(CfxTest, AccessoriesMarkTheirDeviceInstalled) {
  TestStore store;
  GAttributeComposite* devices = store.Add(90);
  // The longer name is placed ahead of the exact one, so a search that accepted the first name
  // containing "K5112" would mark the wrong device.
  store.AddDevice(devices, "K5112 Finisher", 1, 0, {});
  store.AddDevice(devices, "K5112", 1, 0, {});
  store.AddDevice(devices, "Tray3_500", 0, 0, {{"Tray 3", 3}});
  Write("physical/AccessoryOutputBins = K5112\nphysical/OptionalPaperSources = Tray3_500\n");
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(1, ImportOne(lib, tree, u"AccessoryOutputBins", &store));
  EXPECT_EQ(1, ImportOne(lib, tree, u"OptionalPaperSources", &store));
  EXPECT_EQ(1, store.Device("K5112")->IsInstalled());
  EXPECT_EQ(0, store.Device("K5112 Finisher")->IsInstalled());
  EXPECT_EQ(1, store.Device("Tray3_500")->IsInstalled());
  EXPECT_EQ(1, Get(&tree.root, 365, 981));
}

// Trays of installed input devices only; a tray of exactly the name wins
// over an earlier one containing it; an unknown text selects automatically.
TEST_F(CfxTest, TraysExactNameBeforeContainment) {
  TestStore store;
  GAttributeComposite* devices = store.Add(90);
  // Two devices hold a "Tray 1" that must not be picked: 41 is on an input device that is not
  // installed, 42 on one that is installed but not an input device. An import that yields either
  // id has skipped one of these checks.
  store.AddDevice(devices, "Unused", 0, 0, {{"Tray 1", 41}});
  store.AddDevice(devices, "Bins", 1, 1, {{"Tray 1", 42}});
  // "Tray 10" stands before "Tray 1", so taking the first name that contains the text would give
  // 10 for "Tray1". "Tray2" has no exact match and falls back to "Big Tray 2".
  store.AddDevice(devices, "Trays", 0, 1,
                  {{"Tray 10", 10}, {"Tray 1", 1}, {"Big Tray 2", 2}, {"Odd", 7}});
  const struct {
    const char* text;
    int16_t id;
    const char* exported;
  } cases[] = {{"Tray1", 1, "Tray1"},
               {"Tray10", 10, "Tray10"},
               {"Tray2", 2, "PrinterSelect"},  // the tray's own name is no row
               {"Tray3", 19, "PrinterSelect"},
               {"Bogus", 19, "PrinterSelect"},
               {"PrinterSelect", 19, "PrinterSelect"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Write(std::string("printing/InputBin = ") + c.text + "\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, u"InputBin", &store));
    EXPECT_EQ(c.id, Get(&tree.root, 364, 258));
    ExportOne(lib, &tree.root, u"InputBin", &store);
    EXPECT_EQ(std::string("printing/InputBin = ") + c.exported + "\n", Read());
  }
  // A tray id that no installed input tray has exports as automatic.
  Tree tree;
  // The id 41 exists in the store, but on the device that is not installed, so the export has to
  // apply the same filter as the import.
  tree.ValueAt(364, 258)->SetValue(41);
  GCfxLibrary lib{RWWString(kFolder)};
  ExportOne(lib, &tree.root, u"InputBin", &store);
  EXPECT_EQ("printing/InputBin = PrinterSelect\n", Read());
}

// Without a quality attribute "Best" copies preset 326 and "Normal" preset
// 327, pair by pair where both sides exist (the colour pairs only when the
// preset's 593 is set); the export names the preset that the tree holds.
TEST_F(CfxTest, QualityPresetsCopiedAndRecognised) {
  TestStore store;
  for (uint32_t id : {326u, 327u}) {
    GAttributeComposite* preset = store.Add(id);
    // Keeps the two presets apart: 326 holds 11 to 14 with a resolution of 300, and 327 holds 21
    // to 24 with 600. Any value in the tree thus shows which preset it came from.
    const int16_t base = id == 326 ? 10 : 20;
    Value(preset, 218, base + 1);  // 362/250
    Value(preset, 242, base + 2);  // 364/255
    Value(preset, 586, base + 3);  // 364/582, a colour pair
    Value(preset, 593, id == 326 ? 1 : 0);
    Value(preset, 912, base + 4);  // 362/911, missing in the tree
    GAttributeComposite* resolution = Node(preset, 222);
    Value(resolution, 223, base * 30);
    Value(resolution, 224, base * 30);
  }
  // "Normal" leaves the colour at 0 because its preset has 593 at 0, and so it records one change
  // fewer than "Best".
  const struct {
    const char* quality;
    int16_t ret, colour, resolution;
    size_t remembered;
  } cases[] = {{"Best", 11, 13, 300, 5}, {"Normal", 21, 0, 600, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    Tree tree(false);
    GAttributeComposite* doc = tree.NodeAt(364);
    // Both targets must exist before the import, as a pair with one side missing is not copied.
    Value(doc, 255, 0);
    Value(doc, 582, 0);
    Write(std::string("printing/PrintQuality = ") + c.quality + "\n");
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, u"PrintQuality", &store));
    EXPECT_EQ(c.ret, Get(&tree.root, 362, 250));
    // The second pair is one above the first in both presets: 12 for "Best" and 22 for "Normal".
    EXPECT_EQ(c.ret + 1, Get(&tree.root, 364, 255));
    EXPECT_EQ(c.colour, Get(&tree.root, 364, 582));
    EXPECT_EQ(c.resolution, Get(&tree.root, 249, 323));
    EXPECT_EQ(c.resolution, Get(&tree.root, 249, 324));
    EXPECT_EQ(c.remembered, tree.quick.Children().Entries());
    EXPECT_EQ(1, ExportOne(lib, &tree.root, u"PrintQuality", &store));
    EXPECT_EQ(std::string("printing/PrintQuality = ") + c.quality + "\n", Read());
    // A tree that holds neither preset exports nothing.
    tree.ValueAt(362, 250)->SetValue(99);
    // One value that differs is enough: 99 is in neither preset, so the tree no longer counts as
    // "Best" or "Normal" although the other values still agree.
    EXPECT_EQ(0, ExportOne(lib, &tree.root, u"PrintQuality", &store));
    EXPECT_EQ("", Read());
  }
}

// Leading blanks are skipped and reading stops at the first character that is not a digit, so "
// 12ab" is 12. Text without a number gives 0, the same as a real zero. A number too large is held
// at the 64-bit maximum instead of wrapping round to a small one, so that it still fails a range
// check, as the 23 nines given for memory do.
TEST(CfxNumbers, ParseSaturates) {
  EXPECT_EQ(0, GNumberTranslator::ParseDecimal("abc"));
  EXPECT_EQ(12, GNumberTranslator::ParseDecimal("  12ab"));
  EXPECT_EQ(-5, GNumberTranslator::ParseDecimal("-5"));
  EXPECT_EQ(INT64_MAX, GNumberTranslator::ParseDecimal("99999999999999999999999999"));
}

}  // namespace
