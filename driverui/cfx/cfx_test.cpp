#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "driverui/cfx/cfxlib.h"
#include "driverui/cfx/layout.h"
#include "driverui/cfx/physical.h"
#include "driverui/cfx/printing.h"
#include "driverui/cfx/translator.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "platform/outside/kvcfx.h"
#include "platform/win32/base/module.h"

namespace {

constexpr const char16_t* kFolder = u"C:\\cfxtest";
constexpr const char16_t* kPrinter = u"Corvid Test";

GAttributeComposite* Node(GAttributeComposite* parent, uint32_t key) {
  auto* node = new GAttributeComposite(&key);
  parent->AddChild(node);
  return node;
}

void Value(GAttributeComposite* parent, uint32_t key, int16_t value) {
  parent->AddChild(new GValueAttribute(value, &key));
}

int16_t Get(MPersistentObject* tree, uint32_t node, uint32_t id) {
  MPersistentObject* n = tree->FindByKey(&node);
  auto* a = n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
  return a ? a->GetValue() : INT16_MIN;
}

// A small settings tree with the nodes and attributes the translators use.
struct Tree {
  GAttributeComposite root;
  GAttributeComposite quick{&kQuick};
  GAttributeComposite* locks = nullptr;
  static constexpr uint32_t kQuick = 1101;
  explicit Tree(bool quality = true) {
    GAttributeComposite* physical = Node(&root, 365);
    for (uint32_t id : {308u, 245u, 518u, 310u, 918u, 613u, 275u, 520u, 441u, 239u, 925u, 202u,
                        915u, 311u, 981u}) {
      Value(physical, id, 0);
    }
    uint32_t s316 = 316, s315 = 315;
    physical->AddChild(new GStringAttribute("", &s316));
    physical->AddChild(new GStringAttribute("", &s315));
    GAttributeComposite* printing = Node(&root, 362);
    for (uint32_t id : {585u, 252u, 250u, 251u, 255u, 277u, 442u, 287u, 410u, 1133u,
                        265u, 710u, 612u, 280u, 271u, 711u, 713u, 269u, 253u, 983u,
                        248u, 279u, 266u, 267u, 268u, 901u, 278u, 289u, 982u, 920u}) {
      if (quality || id != 901) Value(printing, id, 0);
    }
    GAttributeComposite* resolution = Node(printing, 249);
    for (uint32_t id : {323u, 324u, 325u}) Value(resolution, id, 0);
    GAttributeComposite* document = Node(&root, 364);
    for (uint32_t id : {296u, 293u, 291u, 451u, 264u, 258u, 263u, 921u}) Value(document, id, 0);
    for (uint32_t id : {261u, 262u, 973u}) document->AddChild(new GStringAttribute("Plain", &id));
    locks = Node(Node(&root, 366), 1102);
  }
};

class CfxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fDir = std::filesystem::temp_directory_path() /
           ("kvcfx_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(fDir);
    KvCfxSetFolder(fDir.string());
    KvRegisterModule(std::u16string(kFolder) + u"\\kvcfx.dll", KvCfxEntryPoints());
  }
  void TearDown() override {
    KvUnregisterModule(std::u16string(kFolder) + u"\\kvcfx.dll");
    KvCfxSetFolder("");
    std::filesystem::remove_all(fDir);
  }
  void Write(const std::string& text) {
    std::ofstream(KvCfxFileOf(kPrinter), std::ios::binary) << text;
  }
  std::string Read() {
    std::ifstream in(KvCfxFileOf(kPrinter), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::path fDir;
};

// Imports one feature by name from a configuration of one line.
int32_t ImportOne(GCfxLibrary& lib, Tree& tree, const char16_t* name) {
  if (!lib.CFXStartConfig(kPrinter, 0)) return -1;
  auto t = CreateTranslator(RWWString(name), &lib, nullptr);
  int32_t result = t ? t->SettingsToConfig(&tree.root, &tree.quick) : -2;
  lib.CFXEndConfig();
  return result;
}

TEST_F(CfxTest, LibraryBindsEveryEntryByFullPath) {
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(1, lib.IsLoaded());
  EXPECT_EQ(1, lib.IsBound());
  EXPECT_EQ(RWWString(u"C:\\cfxtest\\kvcfx.dll"), lib.GetPath());
  for (int e = 0; e < GCfxLibrary::kEntryCount; ++e)
    EXPECT_TRUE(lib.Has(static_cast<GCfxLibrary::Entry>(e))) << GCfxLibrary::kEntryNames[e];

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
  Write("printing/Orientation = " + std::string(254, 'x') +
        "\nprinting/Long = " + std::string(255, 'y') + "\nbroken line\n");
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(0, lib.CFXStartConfig(kPrinter, 1));
  ASSERT_EQ(1, lib.CFXStartConfig(kPrinter, 0));
  GCfxBuffer value(GCfxBuffer::kValue);
  RWWString text;
  EXPECT_EQ(1, lib.CFXGet(u"printing/Orientation", value.data()));
  EXPECT_TRUE(value.Text(254, text));
  EXPECT_EQ(254u, text.length());
  EXPECT_FALSE(value.Text(253, text));  // longer than a 253-character translator takes
  EXPECT_EQ(0, lib.CFXSetContext(u"printing/Long"));
  GCfxBuffer list(GCfxBuffer::kList);
  EXPECT_EQ(1, lib.CFXEnumFeatures(u"printing", list.data()));
  GCfxBuffer token(GCfxBuffer::kValue);
  EXPECT_EQ(1, lib.CFXEnumListToken(token.data(), list.data()));
  ASSERT_TRUE(token.Text(254, text));
  EXPECT_EQ(RWWString(u"Orientation"), text);
  EXPECT_EQ(0, lib.CFXEnumListToken(token.data(), list.data()));
  lib.CFXEndConfig();
}

TEST_F(CfxTest, PrinterNamesCannotLeaveTheFolder) {
  std::string file = KvCfxFileOf(u"..\\..\\etc/passwd");
  EXPECT_EQ(fDir.string(), std::filesystem::path(file).parent_path().string());
}

struct RoundTrip {
  const char16_t* feature;
  const char* importLine;
  uint32_t node, id;
  int16_t value;
  const char* exported;  // expected line(s) of the export, or null for none
};

// Imports a line, checks the tree, then exports the tree back.
TEST_F(CfxTest, RoundTripsThroughTheTree) {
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
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.importLine);
    Write(std::string(c.importLine) + "\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(1, ImportOne(lib, tree, c.feature));
    EXPECT_EQ(c.value, Get(&tree.root, c.node, c.id));
    std::filesystem::remove(KvCfxFileOf(kPrinter));
    ASSERT_EQ(1, lib.CFXStartExport(kPrinter));
    auto t = CreateTranslator(RWWString(c.feature), &lib, nullptr);
    EXPECT_EQ(1, t->ConfigToSettings(&tree.root));
    EXPECT_EQ(1, lib.CFXEndExport());
    EXPECT_NE(std::string::npos, Read().find(std::string(c.exported) + "\n")) << Read();
  }
}

struct Refused {
  const char16_t* feature;
  const char* line;
  uint32_t node, id;
};

// Texts that no row takes and numbers out of range change nothing.
TEST_F(CfxTest, UnmatchedTextsAndNumbersChangeNothing) {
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
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.line);
    Write(std::string(c.line) + "\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    int32_t result = ImportOne(lib, tree, c.feature);
    if (RWWString(c.feature) == RWWString(u"ScaleFromLargePaper")) {
      EXPECT_EQ(1, result);  // any text but "TRUE" turns it off
    } else if (std::string(c.line).back() == ' ') {
      EXPECT_EQ(1, result);  // the stand-in's file drops trailing blanks
    } else {
      EXPECT_EQ(0, result);
      EXPECT_EQ(0u, tree.quick.Children().Entries());
    }
    if (std::string(c.line).back() != ' ') {
      EXPECT_EQ(0, Get(&tree.root, c.node, c.id));
    }
  }
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(-2, ImportOne(lib, tree, u"duplex"));  // names are exact
}

TEST_F(CfxTest, ResolutionSetsAllThree) {
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  Write("printing/Resolution = 300dpi\n");
  EXPECT_EQ(1, ImportOne(lib, tree, u"Resolution"));
  EXPECT_EQ(3, Get(&tree.root, 249, 323));
  EXPECT_EQ(3, Get(&tree.root, 249, 324));
  EXPECT_EQ(1, Get(&tree.root, 249, 325));
  EXPECT_EQ(0u, tree.quick.Children().Entries());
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
    Write(std::string("printing/PrintColorAsGray = Nonsense\nprinting/PrintColorAsGray @lock = ") +
          c.lock + "\n");
    Tree tree;
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(0, ImportOne(lib, tree, u"PrintColorAsGray"));
    EXPECT_EQ(0, ImportOne(lib, tree, u"PrintColorAsGray"));
    ASSERT_EQ(c.locks, tree.locks->Children().Entries());
    if (c.locks) {
      EXPECT_EQ(296, dynamic_cast<GValueAttribute*>(tree.locks->Children()[0].Get())->GetValue());
    }
  }
}

TEST_F(CfxTest, GrayOptionsFollowGray) {
  Write(
      "printing/PrintColorAsGray = TRUE\n"
      "printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions = BlackOnly\n");
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  EXPECT_EQ(1, ImportOne(lib, tree, u"PrintColorAsGray"));
  EXPECT_EQ(1, Get(&tree.root, 362, 410));
  EXPECT_EQ(2u, tree.quick.Children().Entries());
}

TEST_F(CfxTest, AccessoriesKeepTheirText) {
  Tree tree;
  GCfxLibrary lib{RWWString(kFolder)};
  Write("physical/AccessoryOutputBins = K5112\n");
  EXPECT_EQ(1, ImportOne(lib, tree, u"AccessoryOutputBins"));
  EXPECT_EQ(1, Get(&tree.root, 365, 311));
  EXPECT_EQ(1, Get(&tree.root, 365, 981));
  Write("physical/AccessoryOutputBins = NotInstalled\n");
  EXPECT_EQ(0, ImportOne(lib, tree, u"AccessoryOutputBins"));
  uint32_t node = 365, id = 316;
  auto* text = dynamic_cast<GStringAttribute*>(tree.root.FindByKey(&node)->FindByKey(&id));
  EXPECT_EQ(RWCString("K5112"), text->GetString());

  Write("physical/OptionalPaperSources = None\n");
  EXPECT_EQ(1, ImportOne(lib, tree, u"OptionalPaperSources"));
  ASSERT_EQ(1, lib.CFXStartExport(kPrinter));
  EXPECT_EQ(1, CreateTranslator(RWWString(u"OptionalPaperSources"), &lib, nullptr)
                   ->ConfigToSettings(&tree.root));
  EXPECT_EQ(1, CreateTranslator(RWWString(u"AccessoryOutputBins"), &lib, nullptr)
                   ->ConfigToSettings(&tree.root));
  lib.CFXEndExport();
  EXPECT_NE(std::string::npos, Read().find("physical/OptionalPaperSources = None\n"));
  EXPECT_NE(std::string::npos, Read().find("physical/AccessoryOutputBins = K5112\n"));
}

// Duplex needs the unit; its edge, back-to-front order and auto scaling
// (whose "FALSE" turns on symmetrical margins) follow it.
TEST_F(CfxTest, DuplexEdgeOrderAndScaling) {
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
    uint32_t physical = 365, unit = 308;
    dynamic_cast<GValueAttribute*>(tree.root.FindByKey(&physical)->FindByKey(&unit))->SetValue(1);
    GCfxLibrary lib{RWWString(kFolder)};
    EXPECT_EQ(c.result, ImportOne(lib, tree, u"Duplex"));
    EXPECT_EQ(c.duplex, Get(&tree.root, 362, 253));
    EXPECT_EQ(c.order, Get(&tree.root, 362, 710));
    EXPECT_EQ(c.scaling, Get(&tree.root, 362, 983));
    EXPECT_EQ(c.margins, Get(&tree.root, 362, 713));
  }
}

// The accessory refines the stacker; a booklet forces one-up and then
// refuses n-up.
TEST_F(CfxTest, OutputBinsAndBooklets) {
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
    uint32_t physical = 365, id = 316;
    dynamic_cast<GStringAttribute*>(tree.root.FindByKey(&physical)->FindByKey(&id))
        ->SetText(c.accessory);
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
  EXPECT_EQ(1, ImportOne(lib, tree, u"NUpChoice"));
  EXPECT_EQ(4, Get(&tree.root, 362, 266));
  EXPECT_EQ(1, Get(&tree.root, 362, 267));
  EXPECT_EQ(1, ImportOne(lib, tree, u"BookletPrintingChoice"));
  EXPECT_EQ(1, Get(&tree.root, 362, 266));
  uint32_t nupKey = 266;
  EXPECT_EQ(1, dynamic_cast<GValueAttribute*>(tree.quick.FindByKey(&nupKey))->GetValue());
  EXPECT_EQ(0, ImportOne(lib, tree, u"NUpChoice"));
  EXPECT_EQ(1, Get(&tree.root, 362, 266));
}

// Without a quality attribute only "Best" and "Normal" are recognised; the
// text-as-black and TrueType choices are imported either way.
TEST_F(CfxTest, QualityWithoutItsAttribute) {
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
    EXPECT_EQ(1, ImportOne(lib, tree, u"PrintQuality"));
    EXPECT_EQ(1, Get(&tree.root, 362, 585));
    // No preset to compare with: nothing is exported.
    ASSERT_EQ(1, lib.CFXStartExport(kPrinter));
    EXPECT_EQ(
        0,
        CreateTranslator(RWWString(u"PrintQuality"), &lib, nullptr)->ConfigToSettings(&tree.root));
    lib.CFXEndExport();
  }
}

// With a stapler: the pattern, the finisher's own patterns and stitching.
TEST_F(CfxTest, StaplerAndStapling) {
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
    EXPECT_EQ(1, ImportOne(lib, tree, u"AccessoryOutputBins"));
    ImportOne(lib, tree, u"StaplerChoice");
    EXPECT_EQ(c.choice, Get(&tree.root, 362, 278));
    EXPECT_EQ(c.pattern, Get(&tree.root, 362, 289));
    EXPECT_EQ(c.stitch, Get(&tree.root, 362, 982));
    std::filesystem::remove(KvCfxFileOf(kPrinter));
    ASSERT_EQ(1, lib.CFXStartExport(kPrinter));
    CreateTranslator(RWWString(u"StaplerChoice"), &lib, nullptr)->ConfigToSettings(&tree.root);
    lib.CFXEndExport();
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
  for (uint32_t id : {261u, 262u, 973u}) {
    EXPECT_EQ(RWCString("Card Stock"),
              dynamic_cast<GStringAttribute*>(tree.root.FindByKey(&id))->GetString());
  }
  ASSERT_EQ(1u, tree.locks->Children().Entries());
  EXPECT_EQ(261, dynamic_cast<GValueAttribute*>(tree.locks->Children()[0].Get())->GetValue());
  std::filesystem::remove(KvCfxFileOf(kPrinter));
  ASSERT_EQ(1, lib.CFXStartExport(kPrinter));
  EXPECT_EQ(1,
            CreateTranslator(RWWString(u"MediaType"), &lib, nullptr)->ConfigToSettings(&tree.root));
  lib.CFXEndExport();
  EXPECT_EQ("printing/MediaType = CARDSTOCK_GP\n", Read());
  Write("printing/MediaType = cardstock\n");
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
    EXPECT_EQ(1, ImportOne(lib, tree, u"InputBin"));
    for (uint32_t id : {258u, 263u, 921u}) EXPECT_EQ(19, Get(&tree.root, 364, id));
    ASSERT_EQ(1u, tree.locks->Children().Entries());
    EXPECT_EQ(258, dynamic_cast<GValueAttribute*>(tree.locks->Children()[0].Get())->GetValue());
    std::filesystem::remove(KvCfxFileOf(kPrinter));
    ASSERT_EQ(1, lib.CFXStartExport(kPrinter));
    EXPECT_EQ(
        1, CreateTranslator(RWWString(u"InputBin"), &lib, nullptr)->ConfigToSettings(&tree.root));
    lib.CFXEndExport();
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
  EXPECT_EQ(1, ImportOne(lib, tree, u"UseDiffFirstPageChoice"));
  EXPECT_EQ(1, Get(&tree.root, 364, 264));
  EXPECT_EQ(2, Get(&tree.root, 362, 920));
  const struct {
    uint32_t id;
    const char* key;
  } media[] = {{261, "Plain"}, {262, "Bond"}, {973, "Labels"}};
  for (const auto& m : media) {
    uint32_t id = m.id;
    EXPECT_EQ(RWCString(m.key),
              dynamic_cast<GStringAttribute*>(tree.root.FindByKey(&id))->GetString());
  }
  std::filesystem::remove(KvCfxFileOf(kPrinter));
  ASSERT_EQ(1, lib.CFXStartExport(kPrinter));
  EXPECT_EQ(1, CreateTranslator(RWWString(u"UseDiffFirstPageChoice"), &lib, nullptr)
                   ->ConfigToSettings(&tree.root));
  lib.CFXEndExport();
  EXPECT_NE(
      std::string::npos,
      Read().find(
          "printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverMediaTypeSetting = LABELS\n"));
}

TEST(CfxNumbers, ParseSaturates) {
  EXPECT_EQ(0, GNumberTranslator::ParseDecimal("abc"));
  EXPECT_EQ(12, GNumberTranslator::ParseDecimal("  12ab"));
  EXPECT_EQ(-5, GNumberTranslator::ParseDecimal("-5"));
  EXPECT_EQ(INT64_MAX, GNumberTranslator::ParseDecimal("99999999999999999999999999"));
}

}  // namespace
