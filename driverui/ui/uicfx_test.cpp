// The printer's prepared configuration of kvcfx: imported into its settings
// for the default device mode, exported back by a sheet applied in the shell.
#include <fstream>
#include <iterator>

#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/uitest.h"
#include "framework/object/settings/attribute.h"
#include "platform/outside/kvcfx.h"
#include "platform/win32/base/wstr.h"

namespace {

// Runs configuration files through real settings trees in both directions. The import test writes
// a file, lets the printer object fill a default tree from it and reads the values back. The
// export tests take a property sheet through INIT, SET_RESULT and DESTROY, change its tree in
// between and compare the file on disk afterwards. The host path and the file have to be set
// before a sheet runs, since both decide what the export leaves behind.
int16_t Value(MPersistentObject* tree, uint32_t node, uint32_t id) {
  MPersistentObject* n = tree->FindByKey(&node);
  auto* a = n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
  return a ? a->GetValue() : INT16_MIN;
}

void SetValue(MPersistentObject* tree, uint32_t node, uint32_t id, int16_t value) {
  // Node 0 means the tree itself: setting 1100 hangs directly on the root, while the copies sit
  // one level down at 364/291.
  MPersistentObject* n = node ? tree->FindByKey(&node) : tree;
  ASSERT_NE(nullptr, n) << node;
  // A missing attribute and one of another type both give null here, and then a new value
  // attribute is added.
  if (auto* a = dynamic_cast<GValueAttribute*>(n->FindByKey(&id)))
    a->SetValue(value);
  else
    n->AddChild(new GValueAttribute(value, &id));
}

TEST_F(UiConfigurationTest, DefaultSettingsTakeThePreparedConfiguration) {
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // import reads it. "Installed" must arrive as 1 at 365/308 and "3" as 3 at 364/291.
  std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary)
      << "physical/DuplexUnit = Installed\nprinting/Copies = 3\n";
  uint32_t id = 0;
  GUISettingsStore* ui = GDriverServer::Instance()->AcquirePrinterObject(
      new GPrinterKey(fPrinter, RWWString(u""), 0), &id);
  auto* object = dynamic_cast<GDXVOSUI*>(ui);
  ASSERT_NE(nullptr, object);
  MPersistentObject* tree = object->CreateDefaultSettings();
  ASSERT_NE(nullptr, tree);
  object->ImportConfiguration(tree);
  EXPECT_EQ(3, Value(tree, 364, 291));
  EXPECT_EQ(1, Value(tree, 365, 308));
  // The tree goes before the object that made it, and the object is given back by the id that the
  // acquire filled in.
  StoreRelease(tree);
  GDriverServer::Instance()->ReleasePrinterObject(id);
}

// A sheet applied with OK: the factory contexts of the printer's file take
// the sheet's settings when the host is the shell.
class UiConfigurationExportTest : public UiConfigurationTest {
 protected:
  void SetUp() override {
    UiConfigurationTest::SetUp();
    std::u16string name = kUiPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    // A second handle with full access, besides the fixture's fPrinter; the sheets' headers carry
    // this one.
    ASSERT_TRUE(OpenPrinterW(name.data(), &fAdmin, &all));
  }
  void TearDown() override {
    // The host path outlives a test, so it is cleared for the next one. The handle is still null
    // when SetUp failed early.
    KvSetProgramPath(u"");
    if (fAdmin) ClosePrinter(fAdmin);
    UiConfigurationTest::TearDown();
  }
  DWORD Flag(const char16_t* name) {
    std::u16string n = name;
    // The preset 0xFFFF stays when the data cannot be read, so a missing flag matches neither 0
    // nor 1.
    DWORD value = 0xFFFF, type = 0, needed = 0;
    GetPrinterDataW(fPrinter, n.data(), &type, reinterpret_cast<LPBYTE>(&value), sizeof value,
                    &needed);
    return value;
  }
  static std::string File() {
    std::ifstream in(KvCfxFileOf(kUiPrinter), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs a sheet from INIT to DESTROY; between them `edit` changes the
  // sheet's tree and the user answers OK.
  template <class Sheet, class Edit>
  void Apply(Sheet sheet, LPARAM header, Edit edit) {
    // One info serves all three calls, because INIT leaves the object in UserData and the later
    // reasons find it there.
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.lParamInit = header;
    info.Reason = PROPSHEETUI_REASON_INIT;
    sheet(&info, 0);
    auto* object = reinterpret_cast<GDXVOSUI*>(info.UserData);
    ASSERT_NE(nullptr, object);
    ASSERT_NE(nullptr, object->GetSheetData());
    MPersistentObject* tree = object->GetSheetData()->fSheetTree;
    ASSERT_NE(nullptr, tree);
    edit(tree);
    SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, CPSUI_OK};
    info.Reason = PROPSHEETUI_REASON_SET_RESULT;
    EXPECT_EQ(1, sheet(&info, reinterpret_cast<LPARAM>(&result)));
    info.Reason = PROPSHEETUI_REASON_DESTROY;
    EXPECT_EQ(1, sheet(&info, 0));
  }
  void ApplyDocumentSheet(int16_t exportOnCommit, int16_t copies) {
    std::u16string device = kUiPrinter;
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = kDocumentPropertyHeaderSize;
    header.hPrinter = fAdmin;
    header.pszPrinterName = device.data();
    header.fMode = DM_USER_DEFAULT;
    Apply(DrvDocumentPropertySheets, reinterpret_cast<LPARAM>(&header),
          [&](MPersistentObject* tree) {
            // Checked after INIT and before OK, so the flag must be up at this moment; the callers
            // check what OK made of it.
            EXPECT_EQ(1u, Flag(u"ExportPrinting"));
            SetValue(tree, 0, 1100, exportOnCommit);
            SetValue(tree, 364, 291, copies);
          });
  }
  void ApplyDeviceSheet(int16_t exportOnCommit, int16_t duplex) {
    std::u16string device = kUiPrinter;
    DEVICEPROPERTYHEADER header{kDevicePropertyHeaderSize, 0, fAdmin, device.data()};
    Apply(DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header), [&](MPersistentObject* tree) {
      EXPECT_EQ(1u, Flag(u"ExportConfig"));
      SetValue(tree, 0, 1100, exportOnCommit);
      SetValue(tree, 365, 308, duplex);
    });
  }
  HANDLE fAdmin = nullptr;
};

constexpr const char* kFactoryContexts =
    "factory/physical/DuplexUnit = x\n"
    "factory/printing/Copies = x\n";

TEST_F(UiConfigurationExportTest, AnAppliedSheetExportsInTheShell) {
  // The host's path is compared upper-cased; each sheet exports both
  // factory contexts from its own tree.
  std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary) << kFactoryContexts;
  KvSetProgramPath(u"C:\\WINDOWS\\explorer.exe");
  ApplyDocumentSheet(1, 4);
  std::string out = File();
  EXPECT_NE(std::string::npos, out.find("printing/Copies = 4\n")) << out;
  // Only the key is looked for, as the document sheet's edit sets no duplex value.
  EXPECT_NE(std::string::npos, out.find("physical/duplexunit = ")) << out;
  EXPECT_EQ(0u, Flag(u"ExportPrinting"));

  // Writing the contexts afresh keeps the first sheet's export from satisfying the checks on the
  // second.
  std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary) << kFactoryContexts;
  KvSetProgramPath(u"C:\\WINDOWS\\EXPLORER.EXE");
  ApplyDeviceSheet(1, 1);
  out = File();
  EXPECT_NE(std::string::npos, out.find("physical/duplexunit = Installed\n")) << out;
  EXPECT_NE(std::string::npos, out.find("printing/Copies = ")) << out;
  EXPECT_EQ(0u, Flag(u"ExportConfig"));
}

// The cases are another program, a name one letter short of the shell's, and the shell itself with
// setting 1100 at 0. Only the last leaves the flag at 1.
TEST_F(UiConfigurationExportTest, NothingIsExportedElsewhereOrWithoutTheSetting) {
  const struct {
    const char16_t* host;
    int16_t exportOnCommit;
    DWORD flagAfter;  // the sheet's flag is cleared once the setting asks for an export
  } cases[] = {
      {u"C:\\Program Files\\Writer\\WRITER.EXE", 1, 0},
      {u"C:\\WINDOWS\\EXPLORER.EX", 1, 0},
      {u"C:\\WINDOWS\\EXPLORER.EXE", 0, 1},
  };
  for (const auto& c : cases) {
    std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary) << kFactoryContexts;
    KvSetProgramPath(c.host);
    // The check inside the sheet expects 1 in every round, so INIT has to raise the flag again
    // after an earlier case cleared it.
    ApplyDocumentSheet(c.exportOnCommit, 4);
    EXPECT_EQ(kFactoryContexts, File()) << "document sheet in " << KvToUtf8(c.host);
    EXPECT_EQ(c.flagAfter, Flag(u"ExportPrinting"));
    ApplyDeviceSheet(c.exportOnCommit, 1);
    EXPECT_EQ(kFactoryContexts, File()) << "device sheet in " << KvToUtf8(c.host);
    EXPECT_EQ(c.flagAfter, Flag(u"ExportConfig"));
  }
}

}  // namespace
