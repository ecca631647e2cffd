// A sheet's settings for the page tests: a small document tree, a store
// with a configuration, and the record the driver core hands the pages.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/module.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"

void RegisterTestPageResources(std::u16string_view module);

namespace pagestest {

template <class T>
T* Add(MPersistentObject* parent, T* child) {
  parent->AddChild(child);
  return child;
}

inline GAttributeComposite* Composite(uint32_t key) { return new GAttributeComposite(&key); }
inline GValueAttribute* Value(uint32_t key, int16_t value) {
  return new GValueAttribute(value, &key);
}

// Document node 362 {260 paper, 901 quality, 279 booklet, 1022 name}.
inline MPersistentObject* MakeSheetSettings() {
  auto* root = Composite(0);
  auto* document = Add(root, Composite(kvkeys::kDocumentSettings));
  Add(document, Value(kvkeys::kPaperSize, 1));
  Add(document, Value(kvkeys::kPrintQuality, 2));
  Add(document, Value(kvkeys::kBooklet, 0));
  Add(document, Value(kvkeys::kCopies, 1));
  static const uint32_t kName = kvkeys::kDocumentName;
  Add(document, new GStringAttribute("Report", &kName));
  return root;
}

class SheetStore : public GUISettingsStore {
 public:
  SheetStore() {
    const uint32_t key = 0;
    fConfig = std::make_unique<GConfiguration>(&key);
  }
  GConfiguration* GetConfiguration() const override { return fConfig.get(); }
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  MPersistentObject* CreateDefaultSettings() override { return MakeSheetSettings(); }
  int32_t PublishConfiguration(int32_t) override { return 1; }
  int32_t IsListedFormForSettings(MPersistentObject*, int16_t formId) override { return formId; }

  std::unique_ptr<GConfiguration> fConfig;
};

// The sheet: its tree, store, record and context.
struct Sheet {
  Sheet() {
    fTree = MakeSheetSettings();
    fRecord.printer = &fStore;
    fRecord.currentSettings = fTree;
    fRecord.printerName = u"Corvid";
    fRecord.portName = u"LPT1:";
    fContext = std::make_unique<GUIContext>(&fRecord);
  }
  ~Sheet() {
    fContext.reset();
    StoreRelease(fRecord.currentSettings);
  }
  int16_t Int(uint32_t key) {
    int16_t value = -1;
    fContext->Settings().GetInt(key, &value);
    return value;
  }

  SheetStore fStore;
  MPersistentObject* fTree;
  PageExtensionRecord fRecord;
  std::unique_ptr<GUIContext> fContext;
};

// The test resource module beside a driver library in C:\drivers, for the
// life of the object; the pages' resource module is released with it.
class TestResourceModule {
 public:
  static constexpr char16_t kPath[] = u"C:\\drivers\\kvpagetest.dll";
  explicit TestResourceModule(const std::map<std::string, FARPROC>& entries = {}) {
    KvRegisterModule(kPath, entries);
    RegisterTestPageResources(kPath);
    KvSetProgramPath(u"C:\\drivers\\kvdrvui.dll");
  }
  ~TestResourceModule() {
    while (UIResourceModuleLoads() > 0) FreeResourceModule();
    KvClearModuleResources(kPath);
    KvUnregisterModule(kPath);
    KvSetProgramPath(u"");
  }
  TestResourceModule(const TestResourceModule&) = delete;
  TestResourceModule& operator=(const TestResourceModule&) = delete;
};

// What the system hands an owner-drawn control's parent when it paints it:
// the whole item with a context on the control (released by the caller).
inline DRAWITEMSTRUCT DrawItemOf(HWND control, UINT state) {
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = state;
  item.hwndItem = control;
  item.hDC = GetDC(control);
  GetClientRect(control, &item.rcItem);
  return item;
}

// The texts of a combo box's items, and of its selection ("" for none).
inline std::u16string ComboText(HWND dialog, int id, LRESULT index) {
  char16_t buffer[256] = {};
  SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(buffer));
  return buffer;
}
inline std::vector<std::u16string> ComboItems(HWND dialog, int id) {
  std::vector<std::u16string> out;
  const LRESULT count = SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) out.push_back(ComboText(dialog, id, i));
  return out;
}
inline std::u16string ComboSelection(HWND dialog, int id) {
  const LRESULT at = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
  return at < 0 ? std::u16string() : ComboText(dialog, id, at);
}

}  // namespace pagestest
