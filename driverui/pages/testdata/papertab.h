// The fixture of the Paper and Color tab tests: a sheet whose settings hold
// the page groups, quality and colour values, a printer with four trays on
// an installed input device (and one on a device that is not installed), a
// store that counts how often the settings are carried into the printer
// configuration, and helpers that play the user on the opened page.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/countptr.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"

namespace papertab {

using namespace pagestest;

// Tray ids and their display strings in the test module.
inline constexpr int16_t kTrayTwo = 4;     // "Tray 2"
inline constexpr int16_t kTrayThree = 2;   // "Tray 3"
inline constexpr int16_t kTrayOne = 1;     // "Tray 1"
inline constexpr int16_t kManualFeed = 6;  // "Manual Feed"

class CountingStore : public SheetStore {
 public:
  int32_t ApplyDeviceSettings(MPersistentObject* settings) override {
    ++fApplied;
    int16_t emulate = -1;
    uint32_t key = kvkeys::kEmulateTNMargins;
    if (auto* v = dynamic_cast<GValueAttribute*>(settings->FindByKey(&key)))
      emulate = v->GetValue();
    fEmulateWhenApplied = emulate;
    return 1;
  }
  MPersistentObject* GetPDLNode() const override { return fDevice; }
  int fApplied = 0;
  int16_t fEmulateWhenApplied = -1;
  MPersistentObject* fDevice = nullptr;
};

class TabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
    fTree = MakeSheetSettings();
    fRecord.printer = &fStore;
    fRecord.currentSettings = fTree;
    fRecord.printerName = u"Corvid";
    fRecord.portName = u"LPT1:";
    const uint32_t documentKey = kvkeys::kDocumentSettings;
    MPersistentObject* document = fTree->FindByKey(&documentKey);
    for (auto [key, value] : std::vector<std::pair<uint32_t, int16_t>>{
             {258, kTrayTwo}, {263, kTrayTwo}, {921, kTrayTwo}, {264, 0},  {920, 0},
             {919, 3},        {922, 0},        {923, 0},        {926, 1},  {931, 0},
             {1029, 0},       {255, 0},        {405, 0},        {1133, 4}, {585, 0},
             {277, 0},        {293, 0},        {908, 1},        {296, 0},  {410, 0},
             {253, 0},        {711, 0},        {713, 0},        {270, 0},  {272, 1}})
      Add(document, Value(key, value));
    for (uint32_t key : {261u, 262u, 973u}) Add(document, new GStringAttribute("Plain", &key));
    auto* resolution = Add(document, Composite(kvkeys::kResolution));
    Add(resolution, Value(kvkeys::kResolutionX, 150));
    Add(resolution, Value(kvkeys::kResolutionY, 150));

    MPersistentObject* config = fStore.fConfig.get();
    auto* devices = Add(config, Composite(kvkeys::kOutputDevices));
    AddDevice(devices, 1,
              {{16101, kTrayTwo}, {16103, kTrayThree}, {16100, kTrayOne}, {16102, kManualFeed}});
    AddDevice(devices, 0, {{16103, 7}});
  }
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    KvClock::SetManual(false);
    if (fPage) DestroyWindow(fPage);
    fObject.reset();
    fContext.reset();
    StoreRelease(fTree);
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
  }

  static void AddDevice(MPersistentObject* devices, int32_t installed,
                        std::initializer_list<std::pair<uint16_t, int16_t>> trays) {
    const uint32_t zero = 0;
    auto* device =
        new GPaperHandlingDevice("Input", GPaperHandlingDevice::kInput, 1, installed, 0, 0, &zero);
    auto* variant = Composite(0);
    for (const auto& [text, id] : trays)
      variant->AddChild(new GTray(text, "", "", "tray", id, 0, 0, 100, 0, nullptr, &zero));
    device->AddChild(1, GCountedPtr(variant));
    devices->AddChild(device);
  }

  GUIContext& Context() {
    if (!fContext) fContext = std::make_unique<GUIContext>(&fRecord);
    return *fContext;
  }
  int16_t Int(uint32_t key) {
    int16_t value = -1;
    Context().Settings().GetInt(key, &value);
    return value;
  }
  std::u16string Str(uint32_t key) {
    std::u16string text;
    Context().Settings().GetString(key, &text);
    return text;
  }
  // Written before the page opens, as a stored setting.
  void Set(uint32_t key, int16_t value) { Context().Settings().SetInt(key, value); }
  void SetText(uint32_t key, const char* text) { Context().Settings().SetString(key, text); }
  void SetConfig(uint32_t key, int16_t value) {
    MPersistentObject* config = fStore.fConfig.get();
    if (auto* stored = dynamic_cast<GValueAttribute*>(config->FindByKey(&key)))
      stored->SetValue(value);
    else
      Add(config, Value(key, value));
  }
  // A form-to-tray database assigning (tray, form, type).
  void AssignForms(std::initializer_list<std::tuple<int16_t, int16_t, int16_t>> assignments) {
    const uint32_t key = kvkeys::kFormToTray;
    auto* database = new GFormToTrayDatabase(&key);
    for (const auto& [tray, form, type] : assignments)
      database->GetAssociations().AddChild(new GFormToTrayAssociation(tray, form, type));
    const uint32_t documentKey = kvkeys::kDocumentSettings;
    fTree->FindByKey(&documentKey)->AddChild(database);
  }

  // The page built by `build` and opened on its own, then made active.
  template <class Build>
  void Open(Build build) {
    fEntry.lParam = reinterpret_cast<LPARAM>(&fOwn);
    fObject.reset(build(&fEntry, &Context()));
    ASSERT_TRUE(fObject);
    fPage = CreateDialogParamW(fEntry.hInstance, fEntry.pszTemplate, nullptr, fEntry.pfnDlgProc,
                               reinterpret_cast<LPARAM>(&fEntry));
    ASSERT_TRUE(fPage);
    NMHDR active{nullptr, 0, PSN_SETACTIVE};
    SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
  }

  bool Shown(int id) { return IsWindowVisible(GetDlgItem(fPage, id)) != 0; }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(fPage, id)) != 0; }
  bool Checked(int id, HWND dialog = nullptr) {
    return IsDlgButtonChecked(dialog ? dialog : fPage, id) == BST_CHECKED;
  }
  // What a click does to an automatic button before its owner hears of it:
  // a radio of [first, last] is checked alone, a box toggles.
  void Click(int id, int first = 0, int last = 0, HWND dialog = nullptr) {
    HWND d = dialog ? dialog : fPage;
    if (first)
      CheckRadioButton(d, first, last, id);
    else
      CheckDlgButton(d, id, Checked(id, d) ? BST_UNCHECKED : BST_CHECKED);
    kvwin::ClickButton(d, id);
  }
  // The combo's items as (text, data).
  std::vector<std::pair<std::u16string, intptr_t>> Items(int id, HWND dialog = nullptr) {
    HWND combo = GetDlgItem(dialog ? dialog : fPage, id);
    std::vector<std::pair<std::u16string, intptr_t>> items;
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      std::u16string text(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)), u'\0');
      SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      items.emplace_back(text, SendMessageW(combo, CB_GETITEMDATA, i, 0));
    }
    return items;
  }
  std::vector<intptr_t> Data(int id, HWND dialog = nullptr) {
    std::vector<intptr_t> data;
    for (const auto& item : Items(id, dialog)) data.push_back(item.second);
    return data;
  }
  // The selected item's data, or -1.
  intptr_t SelectedData(int id, HWND dialog = nullptr) {
    HWND combo = GetDlgItem(dialog ? dialog : fPage, id);
    const auto index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return index < 0 ? -1 : SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0);
  }
  // The user picks the item with the data (-1: clears the selection).
  void Choose(int id, intptr_t data, HWND dialog = nullptr) {
    HWND d = dialog ? dialog : fPage;
    HWND combo = GetDlgItem(d, id);
    WPARAM index = static_cast<WPARAM>(-1);
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      if (SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == data)
        index = static_cast<WPARAM>(i);
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }
  // The page-group tab the user moves to with the arrow keys.
  void Key(WPARAM key) {
    kvwin::MoveFocus(fPage, 2010);
    kvwin::PressKey(fPage, key);
  }
  int16_t Tab() {
    int16_t tab = -1;
    Context().Constraints().GetInt(0x40000054, &tab);
    return tab;
  }

  TestResourceModule fModule;
  CountingStore fStore;
  MPersistentObject* fTree = nullptr;
  PageExtensionRecord fRecord;
  std::unique_ptr<GUIContext> fContext;
  PROPSHEETPAGEW fEntry{};
  PageExtensionPageRecord fOwn;
  std::unique_ptr<GPropertyPage> fObject;
  HWND fPage = nullptr;
};

}  // namespace papertab
