// The paper size exported from a tree whose size is a spooler form: the
// printer's own forms and media decide the paper it names.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "driverui/cfx/layout.h"
#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/uitest.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "platform/outside/kvcfx.h"

namespace {

// Drives the paper size translator with a real printer object and a configuration library
// registered under a module path of the test's own. The fixture gives each process its own folder
// for the configuration files. A test puts one paper value into a small tree or has it imported
// there, calls the translator between the library's start and end calls, and compares the file's
// text. The file is read only after the end call.
constexpr const char16_t* kCfxFolder = u"C:\\cfxpaper";

class UiPaperExportTest : public UiLibraryTest {
 protected:
  void SetUp() override {
    fDir = std::filesystem::temp_directory_path() /
           ("kvcfx_ui_paper_test-" + std::to_string(::getpid()));  // tests run side by side
    std::filesystem::create_directories(fDir);
    KvCfxSetFolder(fDir.string());
    KvRegisterModule(std::u16string(kCfxFolder) + u"\\kvcfx.dll", KvCfxEntryPoints());
    UiLibraryTest::SetUp();
  }
  // Undoes SetUp in reverse, so the module and the folder are there for as long as the base
  // fixture is up.
  void TearDown() override {
    UiLibraryTest::TearDown();
    KvUnregisterModule(std::u16string(kCfxFolder) + u"\\kvcfx.dll");
    KvCfxSetFolder("");
    std::filesystem::remove_all(fDir);
  }
  void AddForm(const char16_t* name, LONG w, LONG l) {
    std::u16string n(name);
    // Form sizes are in thousandths of a millimetre: 215900 by 279400 is 215.9 by 279.4 mm, the
    // size of Letter. The imageable area covers the whole form.
    FORM_INFO_1W info{0, n.data(), {w, l}, {0, 0, w, l}};
    ASSERT_TRUE(AddFormW(fPrinter, 1, reinterpret_cast<LPBYTE>(&info)));
  }
  std::filesystem::path fDir;
};

// A settings tree with only the printing settings' paper (362/260).
struct PaperTree : GAttributeComposite {
  PaperTree() {
    uint32_t printingKey = 362, paperKey = 260;
    auto* printing = new GAttributeComposite(&printingKey);
    paper = new GValueAttribute(0, &paperKey);
    printing->AddChild(paper);
    AddChild(printing);
  }
  // Points at the node inside the tree, so it is good only as long as the tree is.
  GValueAttribute* paper;
};

TEST_F(UiPaperExportTest, ASpoolerFormExportsThePaperOfTheMediumBehindIt) {
  AddForm(u"Letter Copy", 215900, 279400);
  AddForm(u"Odd Card", 100000, 100000);
  uint32_t ticket = 0;
  auto* object = dynamic_cast<GDXVOSUI*>(GDriverServer::Instance()->AcquirePrinterObject(
      new GPrinterKey(fPrinter, RWWString(u""), 0), &ticket));
  ASSERT_NE(nullptr, object);
  const std::vector<GSpoolerForm> forms = object->GetForms();
  // Positions count from 1, as the paper value needs them; 0 says that no form has the name, and
  // the loop's ASSERT_GT stops on it.
  auto positionOf = [&](const char16_t* name) {
    for (size_t i = 0; i < forms.size(); ++i)
      if (forms[i].fName == name) return static_cast<int16_t>(i + 1);
    return int16_t{0};
  };
  ASSERT_EQ(FORM_BUILTIN, forms[positionOf(u"Letter Small") - 1].fFlags);

  PaperTree tree;
  GValueAttribute* paper = tree.paper;
  // The last case lies one past the end of the form list and must export nothing, like the form
  // without a medium.
  const struct {
    int16_t position;
    int32_t result;
    const char* exported;
  } cases[] = {
      {positionOf(u"Letter Copy"), 1, "printing/PaperSize = LETTER\n"},  // the Letter medium
      // Built in, but not among the printer's sizes: the medium of its size.
      {positionOf(u"Letter Small"), 1, "printing/PaperSize = LETTER\n"},
      {positionOf(u"Odd Card"), 0, ""},  // no medium of its size
      {static_cast<int16_t>(forms.size() + 1), 0, ""},
  };
  GCfxLibrary lib{RWWString(kCfxFolder)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    ASSERT_GT(c.position, 0);
    // The first form has the value 0x4000, the second 0x4001, and so on.
    paper->SetValue(static_cast<int16_t>(0x3FFF + c.position));
    // Without the old file, an export that writes nothing reads back as an empty text and not as
    // the previous case's line.
    std::filesystem::remove(KvCfxFileOf(kUiPrinter));
    ASSERT_EQ(1, lib.CFXStartExport(kUiPrinter));
    // ConfigToSettings is the export direction: it reads the tree and writes the file.
    // SettingsToConfig below is the import.
    EXPECT_EQ(c.result, GPaperSizeTranslator(&lib, object, 0).ConfigToSettings(&tree));
    lib.CFXEndExport();
    std::ifstream in(KvCfxFileOf(kUiPrinter), std::ios::binary);
    EXPECT_EQ(c.exported, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  GDriverServer::Instance()->ReleasePrinterObject(ticket);
}

// The exchanged paper codes are the driver's paper ids: on the shipped
// printer each imported paper names one of its media, is the spooler's
// paper of that name in a device mode, and exports as the text it came from.
TEST_F(UiPaperExportTest, TheShippedPapersImportAndExportByTheirCodes) {
  uint32_t ticket = 0;
  auto* object = dynamic_cast<GDXVOSUI*>(GDriverServer::Instance()->AcquirePrinterObject(
      new GPrinterKey(fPrinter, RWWString(u""), 0), &ticket));
  ASSERT_NE(nullptr, object);
  auto* pool = dynamic_cast<GMediaPool*>(object->GetMediaSizes());
  ASSERT_NE(nullptr, pool);
  // The two numberings differ for Legal (6 and 5) and A4 (23 and 9), so these rows would show a
  // mix-up that Letter, 1 in both, cannot.
  const struct {
    const char* text;
    int16_t driverId;
    int16_t spoolerId;
    const char* medium;
  } cases[] = {{"LETTER", 1, 1, "Letter"}, {"LEGAL", 6, 5, "Legal"}, {"A4", 23, 9, "A4"}};
  GCfxLibrary lib{RWWString(kCfxFolder)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PaperTree tree;
    GValueAttribute* paper = tree.paper;
    GAttributeComposite quick;
    const std::string line = std::string("printing/PaperSize = ") + c.text + "\n";
    std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary) << line;
    ASSERT_EQ(1, lib.CFXStartConfig(kUiPrinter, 0));
    EXPECT_EQ(1, GPaperSizeTranslator(&lib, object, 0).SettingsToConfig(&tree, &quick));
    lib.CFXEndConfig();
    // The tree's paper starts at 0, so the id found here came from the import.
    EXPECT_EQ(c.driverId, paper->GetValue());
    GMedia* medium = pool->FindMedium(paper->GetValue(), 0, 600, 600);
    ASSERT_NE(nullptr, medium);
    EXPECT_EQ(RWCString(c.medium), medium->GetName());
    int16_t spooler = 0;
    EXPECT_EQ(1, object->DriverIdToSystemId(paper->GetValue(), &spooler));
    EXPECT_EQ(c.spoolerId, spooler);

    // The imported file is removed first, so the same line can only come back through the export
    // from the tree.
    std::filesystem::remove(KvCfxFileOf(kUiPrinter));
    ASSERT_EQ(1, lib.CFXStartExport(kUiPrinter));
    EXPECT_EQ(1, GPaperSizeTranslator(&lib, object, 0).ConfigToSettings(&tree));
    lib.CFXEndExport();
    std::ifstream in(KvCfxFileOf(kUiPrinter), std::ios::binary);
    EXPECT_EQ(line, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  GDriverServer::Instance()->ReleasePrinterObject(ticket);
}

}  // namespace
