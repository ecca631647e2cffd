// A document tab opened on its own for the page tests: the sheet with a
// 600 dpi printer whose media pool has Letter (1), Legal (6) and A4 (23),
// the layout composite, the watermark pool and the page's window.
#pragma once

#include <memory>
#include <string>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/mediapool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

namespace pagestest {

using PageBuilder = GPropertyPage* (*)(PROPSHEETPAGEW*, GUIContext*, MPersistentObject*, int32_t);

// A test runs in a fixed order: SetUp builds the printer configuration and settings, the test
// adjusts them and calls Open, then it acts through Click or Set and reads back through the other
// helpers. TearDown closes the page.
class DocPageTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kDocument = kvkeys::kDocumentSettings;

  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ResetMessageBoxes();
    // A failure here ends SetUp and skips the test body, but TearDown still runs; Close copes with
    // that because fPage is still null.
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
    MPersistentObject* config = fSheet.fStore.fConfig.get();
    auto* modes = Add(config, Composite(kvkeys::kResolutionModes));
    auto* mode = Add(modes, Composite(0));
    Add(mode, Value(kvkeys::kResolutionX, 600));
    Add(mode, Value(kvkeys::kResolutionY, 600));
    const uint32_t poolKey = kvkeys::kMediaSizes;
    fMedia = Add(config, new GMediaPool(&poolKey));
    // Sizes are in dots at 600 dpi: 8.5 by 11 inches gives 5100 by 6600, and A4's 210 by 297 mm
    // rounds to 4960 by 7016.
    AddMedium(1, 5100, 6600);   // Letter
    AddMedium(6, 5100, 8400);   // Legal
    AddMedium(23, 4960, 7016);  // A4
    fDocumentNode = fSheet.fTree->FindByKey(&kDocument);
    for (uint32_t key : std::initializer_list<uint32_t>{
             kvkeys::kOrientation, kvkeys::kDuplex, kvkeys::kBookletPaperSize,
             kvkeys::kAutoDuplexScaling, kvkeys::kDuplexUnit, kvkeys::kScale,
             kvkeys::kFitToOtherSize, kvkeys::kTargetPaperSize, kvkeys::kScalePageChoice,
             kvkeys::kWatermarkPages, uint32_t{1112}})
      Add(fDocumentNode, Value(key, 0));
    // These values sit one level down, which is why Layout selects this composite before it reads.
    auto* layout = Add(fDocumentNode, Composite(kvkeys::kLayout));
    Add(layout, Value(kvkeys::kNUp, 1));
    Add(layout, Value(kvkeys::kNUpBorders, 0));
    Add(layout, Value(kvkeys::kNUpPageOrder, 0));
    const uint32_t selected = kvkeys::kWatermarkSelected;
    Add(fDocumentNode, new GStringAttribute("", &selected));
    fPool = Add(fDocumentNode, Composite(kvkeys::kWatermarks));
  }
  void TearDown() override {
    // The page has to go first, while the window state it lives in still exists.
    Close();
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ResetMessageBoxes();
  }
  // The int16_t dots limit a side to 32767, about 54 inches at 600 dpi.
  void AddMedium(int16_t paper, int16_t width, int16_t height) {
    const uint32_t key = 0;
    fMedia->AddChild(new GMedia("paper", {width, height}, {width, height}, {0, 0}, 0, paper, 600,
                                600, &key, 0, nullptr, nullptr));
  }
  void AddPrinterRange(uint32_t key, int16_t minimum, int16_t maximum, int16_t step) {
    fSheet.fStore.fConfig->AddChild(new GRangeAttribute(minimum, maximum, step, step, &key));
  }
  // The page built and opened on its own, then made active.
  void Open(PageBuilder build) {
    fEntry = PROPSHEETPAGEW{};
    // The entry carries the address of fOwn, so that record has to live as long as the page.
    fEntry.lParam = reinterpret_cast<LPARAM>(&fOwn);
    // The builder has to run before the dialog is created, because the instance, template and
    // procedure used below are read from the entry afterwards.
    fObject.reset(build(&fEntry, fSheet.fContext.get(), nullptr, 1));
    fPage = CreateDialogParamW(fEntry.hInstance, fEntry.pszTemplate, nullptr, fEntry.pfnDlgProc,
                               reinterpret_cast<LPARAM>(&fEntry));
    ASSERT_TRUE(fPage);
    Activate();
  }
  // A property sheet sends this notification when it shows a page. No sheet exists here, so it is
  // sent by hand, and a test can repeat it to replay a return to the page.
  void Activate() {
    NMHDR active{nullptr, 0, PSN_SETACTIVE};
    SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
  }
  void Close() {
    // The window is destroyed before the page object, so messages sent during destruction still
    // find the object. A second call does nothing, as both are null by then.
    if (fPage) DestroyWindow(fPage);
    fPage = nullptr;
    fObject.reset();
  }
  void Set(uint32_t key, int16_t value) { fSheet.fContext->Settings().SetInt(key, value); }
  int16_t Layout(uint32_t key) {
    GSettingsAccessor layout = fSheet.fContext->Settings();
    layout.Select(kvkeys::kLayout);
    // Stays -1 when the read stores nothing, which tells a missing value from a stored 0.
    int16_t value = -1;
    layout.GetInt(key, &value);
    return value;
  }
  void SetState(uint32_t key, int16_t value) { fSheet.fContext->Constraints().SetInt(key, value); }
  std::u16string String(uint32_t key) {
    std::u16string text;
    fSheet.fContext->Settings().GetString(key, &text);
    return text;
  }
  bool Shown(int id) { return IsWindowVisible(GetDlgItem(fPage, id)) != 0; }
  bool Checked(int id) { return IsDlgButtonChecked(fPage, id) == BST_CHECKED; }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(fPage, id)) != 0; }
  std::u16string Text(int id) { return kvwin::WindowText(GetDlgItem(fPage, id)); }
  void Click(int id) {
    // The check mark changes before the click is reported, as with an automatic check box, so the
    // page's handler reads the new state.
    CheckDlgButton(fPage, id, Checked(id) ? BST_UNCHECKED : BST_CHECKED);
    kvwin::ClickButton(fPage, id);
  }
  // The selected item's text of a combo box; empty without a selection.
  std::u16string Selected(int id) {
    const auto index = SendDlgItemMessageW(fPage, id, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL returns CB_ERR, which is -1, when nothing is selected.
    if (index < 0) return {};
    // CB_GETLBTEXT is given no buffer size, so an item may have at most 299 characters plus the
    // terminator.
    char16_t text[300] = {};
    SendDlgItemMessageW(fPage, id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(text));
    return text;
  }
  // The texts of a combo box's items, in order.
  std::u16string Items(int id) {
    std::u16string all;
    const auto count = SendDlgItemMessageW(fPage, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char16_t text[300] = {};
      SendDlgItemMessageW(fPage, id, CB_GETLBTEXT, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(text));
      // The separator goes before every item but the first, so three items read as "A|B|C" and an
      // empty box gives an empty string.
      all += (i ? u"|" : u"") + std::u16string(text);
    }
    return all;
  }

  TestResourceModule fModule;
  // Declared before fObject, so it is destroyed after the page object that was built on its
  // context.
  Sheet fSheet;
  GMediaPool* fMedia = nullptr;
  MPersistentObject* fDocumentNode = nullptr;
  MPersistentObject* fPool = nullptr;
  PROPSHEETPAGEW fEntry{};
  PageExtensionPageRecord fOwn;
  std::unique_ptr<GPropertyPage> fObject;
  HWND fPage = nullptr;
};

}  // namespace pagestest
