#include "driverui/cfx/exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "platform/outside/kvcfx.h"
#include "platform/win32/base/module.h"
#include "testing/testosfactory.h"

namespace {

constexpr const char16_t* kFolder = u"C:\\cfxexchange";

// Records the printer data it is given and answers the keys it was told of.
class RecordingFactory : public TestOSFactory {
 public:
  // Returns the recorder as well as installing it, so a test can fill and read its maps while the
  // exchange reaches it through GOSFactory.
  static RecordingFactory* Install() {
    auto* f = new RecordingFactory;
    SetInstance(f);
    return f;
  }
  RWWString GetModuleDirectory() override { return RWWString(kFolder); }
  int32_t WritePrinterString(GSettingsStore*, const char16_t* name, const char16_t* text) override {
    data[name] = text;
    return 1;
  }
  int32_t SaveObjectByName(GSettingsStore*, const char16_t* name, MPersistentObject* o) override {
    saved[name] = o ? 1 : 0;
    return 1;
  }
  int32_t MachineKeyExists(const char16_t* key) override { return machineKeys.count(key); }
  int32_t UserKeyExists(const char16_t* key) override { return userKeys.count(key); }
  // Strings are stored under "key|name". The staleness flag of Corvid is thus found under its
  // machine key followed by "\PrinterDriverData|Stale".
  RWWString ReadMachineString(const char16_t* key, const char16_t* name,
                              const RWWString& fallback) override {
    auto it = strings.find(std::u16string(key) + u"|" + name);
    return it == strings.end() ? fallback : RWWString(it->second.c_str());
  }
  // User and machine strings share one map; their paths begin differently, so they do not collide.
  RWWString ReadUserString(const char16_t* key, const char16_t* name,
                           const RWWString& fallback) override {
    return ReadMachineString(key, name, fallback);
  }
  std::map<std::u16string, std::u16string> data;
  std::map<std::u16string, int> saved;
  std::set<std::u16string> machineKeys, userKeys;
  std::map<std::u16string, std::u16string> strings;
};

// Must match the path that exchange.cpp builds, or IsStale finds no key and every import in modes
// 0 and 1 ends as stale.
constexpr const char16_t* kMachine = u"System\\CurrentControlSet\\Control\\Print\\Printers\\";

// kvcfx with the feature list of one context refused: the list is filled as
// the stand-in fills it, the answer is the refusal.
const char16_t* sRefusedContext = nullptr;
int32_t sRefusal = 0;
// An entry point is a plain function and cannot carry captured values, so the refused context and
// the answer live in statics. Because the list is still filled, code that looked at the list
// instead of the answer would be caught.
int32_t RefusingEnumFeatures(const char16_t* context, char16_t* list) {
  const int32_t answer = CFXEnumFeatures(context, list);
  return sRefusedContext && context && std::u16string(context) == sRefusedContext ? sRefusal
                                                                                  : answer;
}
// Changes one entry in a copy of the table. The statics keep their values after a test, but have
// no effect once SetUp registers the plain table again.
std::map<std::string, FARPROC> RefusingEntryPoints(const char16_t* context, int32_t refusal) {
  sRefusedContext = context;
  sRefusal = refusal;
  std::map<std::string, FARPROC> entries = KvCfxEntryPoints();
  entries["CFXEnumFeatures"] = reinterpret_cast<FARPROC>(&RefusingEnumFeatures);
  return entries;
}

// The numeric settings start at 0 and the media at "Plain", so a value still at 0 shows that
// nothing wrote it. Settings 264 and 1029 are left out for the tests that need them to add.
struct Tree {
  GAttributeComposite root;
  Tree() {
    uint32_t physicalKey = 365, printingKey = 362, documentKey = 364, resKey = 249;
    auto* physical = new GAttributeComposite(&physicalKey);
    root.AddChild(physical);
    uint32_t duplex = 308;
    physical->AddChild(new GValueAttribute(0, &duplex));
    auto* printing = new GAttributeComposite(&printingKey);
    root.AddChild(printing);
    uint32_t econo = 252, quality = 901;
    printing->AddChild(new GValueAttribute(0, &econo));
    printing->AddChild(new GValueAttribute(0, &quality));
    auto* res = new GAttributeComposite(&resKey);
    printing->AddChild(res);
    for (uint32_t id : {323u, 324u, 325u}) res->AddChild(new GValueAttribute(0, &id));
    auto* document = new GAttributeComposite(&documentKey);
    root.AddChild(document);
    uint32_t media = 261;
    document->AddChild(new GStringAttribute("Plain", &media));
  }
  // INT16_MIN marks a missing node or attribute, apart from a real 0. Node 249 lies below 362, so
  // the lookup relies on FindByKey searching deeper than the root's own children.
  int16_t Get(uint32_t node, uint32_t id) {
    MPersistentObject* n = root.FindByKey(&node);
    auto* a = n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
    return a ? a->GetValue() : INT16_MIN;
  }
};

class ExchangeTest : public ::testing::Test {
 protected:
  // The folder carries the test's name, which keeps the files of different tests apart.
  void SetUp() override {
    fDir = std::filesystem::temp_directory_path() /
           (std::string("kvcfx_exchange_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(fDir);
    KvCfxSetFolder(fDir.string());
    KvRegisterModule(std::u16string(kFolder) + u"\\kvcfx.dll", KvCfxEntryPoints());
    f = RecordingFactory::Install();
    f->SetTimes(OsDateTime{2026, 3, 7, 10, 0, 0, 0, 6}, OsDateTime{}, 0);
    // Corvid has a machine key and no Stale value, so by default it passes the staleness check in
    // modes 0 and 1.
    f->machineKeys.insert(std::u16string(kMachine) + u"Corvid");
  }
  // The module table and the library's folder outlive the fixture object, so they are reset here
  // to keep the next test from seeing them.
  void TearDown() override {
    DestroyOSFactory();
    KvUnregisterModule(std::u16string(kFolder) + u"\\kvcfx.dll");
    KvCfxSetFolder("");
    std::filesystem::remove_all(fDir);
  }
  void Write(const std::u16string& printer, const std::string& text) {
    // Binary mode keeps each line end as a single character, as the searches in the exported text
    // expect.
    std::ofstream(KvCfxFileOf(printer), std::ios::binary) << text;
  }
  std::string Read(const std::u16string& printer) {
    std::ifstream in(KvCfxFileOf(printer), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  RecordingFactory* f = nullptr;
  std::filesystem::path fDir;
};

// The third row loses only ",Ne00:", the part after the last comma. Library name and full name are
// equal here because IsStale, which may choose the short form, has not run.
TEST_F(ExchangeTest, ParsesPrinterNames) {
  const struct {
    const char16_t* printer;
    const char16_t* library;
    const char16_t* shortName;
    const char16_t* connection;
  } cases[] = {
      {u"Corvid", u"Corvid", u"Corvid", u"Corvid"},
      {u"\\\\server\\Corvid", u"\\\\server\\Corvid", u"Corvid", u",,server,Corvid"},
      {u"Corvid,winspool,Ne00:", u"Corvid,winspool", u"Corvid,winspool", u"Corvid,winspool"},
      {u"", u"", u"", u""},
  };
  Tree tree;
  for (const auto& c : cases) {
    GCfxPrinterExchange x(&tree.root, nullptr);
    x.ParseName(RWWString(c.printer));
    EXPECT_EQ(RWWString(c.library), x.LibraryPrinterName());
    EXPECT_EQ(RWWString(c.library), x.FullName());
    EXPECT_EQ(RWWString(c.shortName), x.ShortName());
    EXPECT_EQ(RWWString(c.connection), x.ConnectionName());
  }
}

// The unrecognised duplex value must not stop the other features. EconoMode sets the printing
// flag, which triggers the resolution rules: quality 0, no first page setting and "Plain" give
// 300.
TEST_F(ExchangeTest, ImportsBothContextsAndDatesIt) {
  Write(u"Corvid",
        "physical/DuplexUnit = Installed\n"
        "printing/EconoMode = TRUE\n"
        "printing/duplex = Nonsense\n");
  Tree tree;
  {
    GCfxPrinterExchange x(&tree.root, nullptr);
    EXPECT_EQ(1, x.Import(RWWString(u"Corvid"), 0));
    EXPECT_EQ(1, x.PhysicalChanged());
    EXPECT_EQ(1, x.PrintingChanged());
  }
  EXPECT_EQ(1, tree.Get(365, 308));
  EXPECT_EQ(1, tree.Get(362, 252));
  EXPECT_EQ(300, tree.Get(249, 323));  // plain paper, normal quality
  EXPECT_EQ(u"03/ 07/ 2026", f->data[u"CFXLastUpdate"]);
  EXPECT_EQ(u"Admin", f->data[u"LastUpdateType"]);
  EXPECT_EQ(1, f->saved[u"CFXQuickset"]);
}

// "maybe" is no value for EconoMode, so the printing flag stays 0 and no Quick Set is stored. The
// physical change alone is enough for a date.
TEST_F(ExchangeTest, QuickSetOnlyAfterAPrintingChange) {
  Write(u"Corvid", "physical/DuplexUnit = Installed\nprinting/EconoMode = maybe\n");
  Tree tree;
  {
    GCfxPrinterExchange x(&tree.root, nullptr);
    EXPECT_EQ(1, x.Import(RWWString(u"Corvid"), 0));
  }
  EXPECT_EQ(0u, f->saved.count(u"CFXQuickset"));
  EXPECT_EQ(u"03/ 07/ 2026", f->data[u"CFXLastUpdate"]);
}

TEST_F(ExchangeTest, FailuresWriteError) {
  Tree tree;
  {  // stale in the machine key
    f->strings[std::u16string(kMachine) + u"Corvid\\PrinterDriverData|Stale"] = u"TRUE";
    GCfxPrinterExchange x(&tree.root, nullptr);
    EXPECT_EQ(0, x.Import(RWWString(u"Corvid"), 0));
    EXPECT_EQ(u"ERROR", f->data[u"CFXLastUpdate"]);
  }
  // Cleared between the cases, so that an ERROR left by the one before cannot satisfy the next
  // check.
  f->data.clear();
  {  // no key at all counts as stale
    GCfxPrinterExchange x(&tree.root, nullptr);
    EXPECT_EQ(0, x.Import(RWWString(u"Unknown"), 0));
    EXPECT_EQ(u"ERROR", f->data[u"CFXLastUpdate"]);
  }
  f->data.clear();
  {  // stale in the user's connection key
    // Mode 2 looks in the user's connections, where the backslashes of the printer name have
    // become commas and the flag sits in the key itself.
    f->userKeys.insert(u"Printers\\Connections\\,,srv,Corvid");
    f->strings[u"Printers\\Connections\\,,srv,Corvid|Stale"] = u"TRUE";
    GCfxPrinterExchange x(&tree.root, nullptr);
    EXPECT_EQ(0, x.Import(RWWString(u"\\\\srv\\Corvid"), 2));
    EXPECT_EQ(u"ERROR", f->data[u"CFXLastUpdate"]);
  }
  f->data.clear();
  {  // a missing library
    GCfxPrinterExchange x(&tree.root, nullptr, RWWString(u"C:\\nowhere"));
    EXPECT_EQ(0, x.Import(RWWString(u"Corvid"), 0));
    EXPECT_EQ(u"ERROR", f->data[u"CFXLastUpdate"]);
  }
  f->data.clear();
  {  // nothing recognised: a run-through that changed nothing
    // Removes the Stale flag set for Corvid in the first case, which would otherwise end this
    // import early.
    f->strings.clear();
    Write(u"Corvid", "physical/DuplexUnit = maybe\n");
    GCfxPrinterExchange x(&tree.root, nullptr);
    EXPECT_EQ(1, x.Import(RWWString(u"Corvid"), 0));
    EXPECT_EQ(u"ERROR", f->data[u"CFXLastUpdate"]);
  }
}

TEST_F(ExchangeTest, ARefusedPhysicalListImportsNothing) {
  // The physical list must be answered with exactly 1; otherwise the
  // printing context is not read and the date of the last import stays.
  Write(u"Corvid", "physical/DuplexUnit = Installed\nprinting/EconoMode = TRUE\n");
  // The 2 shows that an answer other than 0 is not enough for the physical context.
  for (int32_t refusal : {0, 2}) {
    // Replaces the table from SetUp, and must come before the exchange is built, as the entry
    // points are looked up when the library loads.
    KvRegisterModule(std::u16string(kFolder) + u"\\kvcfx.dll",
                     RefusingEntryPoints(u"physical", refusal));
    f->data = {{u"CFXLastUpdate", u"01/ 02/ 2026"}};
    Tree tree;
    {
      GCfxPrinterExchange x(&tree.root, nullptr);
      EXPECT_EQ(0, x.Import(RWWString(u"Corvid"), 0)) << refusal;
    }
    EXPECT_EQ(0, tree.Get(365, 308)) << refusal;
    EXPECT_EQ(0, tree.Get(362, 252)) << refusal;
    // Comparing the whole map also proves that LastUpdateType was not written.
    EXPECT_EQ((std::map<std::u16string, std::u16string>{{u"CFXLastUpdate", u"01/ 02/ 2026"}}),
              f->data)
        << refusal;
    EXPECT_EQ(0u, f->saved.count(u"CFXQuickset")) << refusal;
  }
}

// A refused physical list stops the export before the printing context; a refused printing list
// comes too late to undo the physical settings.
TEST_F(ExchangeTest, ARefusedFactoryListEndsTheExport) {
  const struct {
    const char16_t* refused;
    bool physicalWritten;
  } cases[] = {{u"factory/physical", false}, {u"factory/printing", true}};
  for (const auto& c : cases) {
    Write(u"Corvid", "factory/physical/DuplexUnit = x\nfactory/printing/EconoMode = x\n");
    KvRegisterModule(std::u16string(kFolder) + u"\\kvcfx.dll", RefusingEntryPoints(c.refused, 0));
    Tree tree;
    GCfxPrinterExchange x(&tree.root, nullptr);
    EXPECT_EQ(0, x.Export(RWWString(u"Corvid")));
    const std::string out =
        std::string("\n").append(Read(u"Corvid"));  // every line after a line end
    // The leading line end matters: without it "printing/EconoMode = " would also match inside the
    // "factory/printing/EconoMode = x" line that the test wrote itself.
    EXPECT_EQ(c.physicalWritten, out.find("\nphysical/duplexunit = ") != std::string::npos) << out;
    EXPECT_EQ(std::string::npos, out.find("\nprinting/EconoMode = ")) << out;
  }
}

// The last row differs from "PhotoGloss" only in case: it is no gloss medium and not "Plain"
// either, so it gets 600 and leaves 1029 at 0. The APLPhotMatte row shows that a missing 1029 is
// not created.
TEST_F(ExchangeTest, ResolutionFollowsQualityFirstPageAndMedia) {
  const struct {
    int16_t quality;
    int16_t firstPage;
    const char* media;
    bool glossSetting;  // the tree holds 362/1029
    int16_t resolution;
    int16_t gloss;  // 1029 afterwards (INT16_MIN: absent)
  } cases[] = {
      {0, 0, "Plain", true, 300, 0},
      {0, 0, "Bond", true, 600, 0},
      {0, 1, "Plain", true, 600, 0},
      {1, 0, "Plain", true, 600, 0},
      {-1, 1, "Plain", true, 600, 0},  // the different first page wins
      {-1, 0, "PhotoGloss", true, 300, 1},
      {0, 0, "DyeLocPhotoGloss", true, 600, 1},
      {0, 0, "APLPhotMatte", false, 600, INT16_MIN},
      {0, 0, "photogloss", true, 600, 0},
  };
  for (const auto& c : cases) {
    Tree tree;
    uint32_t printingKey = 362, documentKey = 364, qualityKey = 901, firstKey = 264,
             glossKey = 1029, mediaKey = 261;
    MPersistentObject* printing = tree.root.FindByKey(&printingKey);
    MPersistentObject* document = tree.root.FindByKey(&documentKey);
    dynamic_cast<GValueAttribute*>(printing->FindByKey(&qualityKey))->SetValue(c.quality);
    dynamic_cast<GStringAttribute*>(document->FindByKey(&mediaKey))->SetString(c.media);
    document->AddChild(new GValueAttribute(c.firstPage, &firstKey));
    if (c.glossSetting) printing->AddChild(new GValueAttribute(0, &glossKey));
    GCfxPrinterExchange x(&tree.root, nullptr);
    // Called directly, without an import, so the printing flag stays 0 and the destructor stores
    // nothing.
    x.ApplyResolutionRules();
    const std::string row = std::string(c.media) + " " + std::to_string(c.quality);
    EXPECT_EQ(c.resolution, tree.Get(249, 323)) << row;
    EXPECT_EQ(c.resolution, tree.Get(249, 324)) << row;
    // Setting 325 shares the node with the two resolution values but is not part of the rule.
    EXPECT_EQ(0, tree.Get(249, 325)) << row;
    EXPECT_EQ(c.gloss, tree.Get(362, 1029)) << row;
    // The Quick Set keeps the values set.
    std::map<uint32_t, int16_t> kept;
    for (uint32_t key : {323u, 324u, 1029u})
      if (auto* a = dynamic_cast<GValueAttribute*>(x.QuickSet()->FindByKey(&key)))
        kept[key] = a->GetValue();
    std::map<uint32_t, int16_t> expected{{323, c.resolution}, {324, c.resolution}};
    if (c.gloss == 1) expected[1029] = 1;
    // Equality of the maps also shows that 1029 stays out of the Quick Set when no gloss medium
    // was chosen.
    EXPECT_EQ(expected, kept) << row;
  }
}

// Only the names in the factory contexts count; their value "x" is not used. The output comes from
// the tree, where 308 is 1 and 252 is 0, and the name without a translator is passed over without
// failing the export.
TEST_F(ExchangeTest, ExportWritesFactoryContexts) {
  Write(u"Corvid",
        "factory/physical/DuplexUnit = x\n"
        "factory/printing/EconoMode = x\n"
        "factory/printing/Unknown = x\n");
  Tree tree;
  uint32_t node = 365, id = 308;
  dynamic_cast<GValueAttribute*>(tree.root.FindByKey(&node)->FindByKey(&id))->SetValue(1);
  GCfxPrinterExchange x(&tree.root, nullptr);
  EXPECT_EQ(1, x.Export(RWWString(u"Corvid")));
  // Export has already closed its session, so the file can be read while the exchange is still
  // alive.
  std::string out = Read(u"Corvid");
  EXPECT_NE(std::string::npos, out.find("physical/duplexunit = Installed\n")) << out;
  EXPECT_NE(std::string::npos, out.find("printing/EconoMode = FALSE\n")) << out;
}

}  // namespace
