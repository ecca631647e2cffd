// The fixture of the page-model tests: a printer object on the simulated
// spooler with a few media and the limit sheets, a document settings tree,
// a UI context over both, the resource strings the models show and the
// user's regional settings.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "driverui/os/osfactry.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "driverui/server/prtbase.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/messagebox.h"
#include "testing/devmodetest.h"
#include "testing/testsupport.h"

namespace formstest {

using namespace kvkeys;

// Scratch storage for a key, so that an expression such as &(k = 189) yields an address for a
// constructor. The next such use overwrites it, so this works only while a constructor reads the
// key during the call.
inline uint32_t k = 0;
// The address passed on is that of the parameter, which ends with this call; the attribute must
// not look at it later.
inline GValueAttribute* Value(uint32_t key, int16_t value) {
  return new GValueAttribute(value, &key);
}
inline GAttributeComposite* Composite(uint32_t key) { return new GAttributeComposite(&key); }
// Sides are in dots at resolution r, so Letter at 600 is 5100 by 6600, which is 8.5 by 11 inches.
// The second size is 200 dots smaller each way, whatever the resolution.
inline GMedia* Medium(const char* name, int16_t id, int16_t w, int16_t h, uint16_t r = 600,
                      int32_t orientation = 0) {
  return new GMedia(name, {w, h}, {static_cast<int16_t>(w - 200), static_cast<int16_t>(h - 200)},
                    {100, 100}, orientation, id, r, r, &(k = 0), 0, nullptr, nullptr);
}

// A printer object on the simulated spooler whose media are Letter (also
// turned, and at 300 dpi), A4, 11x17 (taller than the largest limit, 12 x
// 14 inches) and the limit sheets.
class TestPrinter : public GPrinterBase, public GUISettingsStore {
 public:
  // The handle is borrowed: the fixture opens it before building the printer and closes it after
  // destroying it.
  explicit TestPrinter(void* handle) : fHandle(handle) {
    fPrinterName = u"Corvid";
    fDriverName = u"Corvid 4400";
    fConfiguration = FillTestStore(*this, 0);
    // The limit sheets go in first, so the named media follow them in the pool.
    auto* pool = new GMediaPool(&(k = 189));
    AddLimitSheets(pool);
    pool->AddChild(Medium("Letter", 1, 5100, 6600));
    pool->AddChild(Medium("A4", 23, 4960, 7016));
    pool->AddChild(Medium("11x17", 21, 6600, 10200));
    // Shares name and id 1 with the upright sheet; the swapped sides and the orientation of 90
    // tell the two apart.
    pool->AddChild(Medium("Letter", 1, 6600, 5100, 600, 90));
    // 2550 by 3300 dots at 300 dpi is again 8.5 by 11 inches, so only the resolution separates
    // this sheet from the first Letter.
    pool->AddChild(Medium("Letter", 1, 2550, 3300, 300));
    fConfiguration->AddChild(pool);
  }
  void* GetPrinterHandle() override { return fHandle; }
  GPrinterKey* GetPrinterKey() override { return nullptr; }

  void* fHandle;
  GConfiguration* fConfiguration;
};

// Tests derive from this class and reach the settings through Context(), which is built on first
// use. Until then a test can still change the record or the tree that the context will start from.
class PagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GNTOSFactory::Create();
    fHandle = fMachine.OpenAdmin();
    // A fatal failure here ends SetUp, and the test body is then not run.
    ASSERT_NE(nullptr, fHandle);
    fPrinter = std::make_unique<TestPrinter>(fHandle);
    fTree = Composite(0);
    auto* document = Composite(kDocumentSettings);
    // The paper ids match media of the TestPrinter: 1 is Letter and 23 is A4.
    for (auto [key, value] : std::vector<std::pair<uint32_t, int16_t>>{{kPaperSize, 1},
                                                                       {kOrientation, 0},
                                                                       {kScale, 100},
                                                                       {kFitToOtherSize, 0},
                                                                       {kTargetPaperSize, 23},
                                                                       {kBooklet, 0},
                                                                       {kBookletPaperSize, 1},
                                                                       {285, 1},
                                                                       {kTTAsBitmap, 0},
                                                                       {kScaleFromLargePaper, 0}})
      document->AddChild(Value(key, value));
    auto* layout = Composite(kLayout);
    layout->AddChild(Value(kNUp, 1));
    document->AddChild(layout);
    // 600 by 600 agrees with the default resolution of Medium(), so a lookup at the document's
    // resolution can match those sheets.
    auto* resolution = Composite(kResolution);
    resolution->AddChild(Value(kResolutionX, 600));
    resolution->AddChild(Value(kResolutionY, 600));
    document->AddChild(resolution);
    // Starts empty and belongs to the tree; the member is only a shortcut for tests that fill or
    // inspect the list.
    fList = Composite(kCustomMediaSizes);
    document->AddChild(fList);
    fTree->AddChild(document);
    // The record holds plain pointers, so the printer and the tree must outlive any context built
    // over it.
    fRecord.printer = fPrinter.get();
    fRecord.currentSettings = fTree;
    fRecord.printerName = u"Corvid";

    // The module is registered and given its strings under language 0x409 (US English) before it
    // is loaded by name.
    fModule = ResourceModulePath(u"kvres.dll");
    KvRegisterModule(fModule, {});
    KvSetModuleStrings(
        fModule, 0x409,
        {{11020, u" by "}, {11021, u" mm."}, {11022, u" inches"}, {11014, u"Reset?"}});
    LoadResourceModule(u"kvres.dll");
    kvwin::ResetMessageBoxes();
    // A point as decimal separator and US units (iMeasure 1) are written for each test, so that no
    // result hangs on what the registry held before.
    SetRegional(u"sDecimal", u".");
    SetRegional(u"iMeasure", u"1");
  }
  // Undoes SetUp from the user inward: the context goes before the tree and the printer it was
  // built over, and the printer before the handle it borrows.
  void TearDown() override {
    fContext.reset();
    FreeResourceModule();
    KvClearModuleResources(fModule);
    StoreRelease(fTree);
    fPrinter.reset();
    ClosePrinter(fHandle);
    DestroyOSFactory();
  }
  GUIContext& Context() {
    if (!fContext) fContext = std::make_unique<GUIContext>(&fRecord);
    return *fContext;
  }
  // Yields -1 when the lookup writes nothing, which a caller cannot tell from a stored -1.
  int16_t Int(uint32_t key) {
    int16_t value = -1;
    Context().Settings().GetInt(key, &value);
    return value;
  }
  void Set(uint32_t key, int16_t value) { Context().Settings().SetInt(key, value); }
  static void SetRegional(const char16_t* name, const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    // The size is in bytes and includes the terminating null: "1" is two characters of two bytes,
    // so 4.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * 2));
    RegCloseKey(key);
  }
  // Sizes are in thousandths of a millimetre, as the spooler keeps them, and the printable area is
  // the whole sheet.
  void AddForm(const char16_t* name, LONG w, LONG l) {
    std::u16string n(name);
    FORM_INFO_1W info{0, n.data(), {w, l}, {0, 0, w, l}};
    ASSERT_TRUE(AddFormW(fHandle, 1, reinterpret_cast<LPBYTE>(&info)));
  }
  // The user forms of the spooler, read back, with their sizes in micrometres.
  std::vector<std::tuple<std::u16string, LONG, LONG>> UserForms() {
    DWORD needed = 0, count = 0;
    // The first call passes no buffer and only asks for the size, so its result is ignored.
    EnumFormsW(fHandle, 1, nullptr, 0, &needed, &count);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(EnumFormsW(fHandle, 1, buffer.data(), needed, &needed, &count));
    std::vector<std::tuple<std::u16string, LONG, LONG>> out;
    // The names point into the buffer, which is freed on return; the tuples therefore take copies.
    auto* forms = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      if (forms[i].Flags != FORM_BUILTIN)
        out.emplace_back(forms[i].pName, forms[i].Size.cx, forms[i].Size.cy);
    return out;
  }

  PrinterMachine fMachine;
  HANDLE fHandle = nullptr;
  std::unique_ptr<TestPrinter> fPrinter;
  MPersistentObject* fTree = nullptr;
  MPersistentObject* fList = nullptr;
  PageExtensionRecord fRecord;
  std::unique_ptr<GUIContext> fContext;
  std::u16string fModule;
};

}  // namespace formstest
