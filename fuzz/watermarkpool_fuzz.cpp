// Fuzz target: the watermark pool as the stored settings and the per-user
// pool bring it. The input builds pool 378 out of records whose classes,
// keys and values it chooses (records without a name or of other classes,
// duplicate names, more than 31 records, angles of 1000, size 0, shade 300,
// colours no list entry has), then a sheet opens the editing state on it,
// fills the Watermark Details list and font controls, checks the list's
// room, selects, edits, commits and deletes records, and reads the preview.
// Input: flags:u8, then records of op:u8 arg:u8 until the end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driverui/pages/previewmodel.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/watermarks.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/window/controls.h"
#include "testing/devmodetest.h"

namespace {

// The keys a record may hold: every watermark attribute and some others.
constexpr uint32_t kKeys[] = {384, 385, 386, 387, 388, 389, 390,  392, 393, 394,
                              396, 397, 398, 399, 400, 403, 1125, 380, 260, 0};
constexpr int16_t kValues[] = {0, 1, 2, 4, 200, 224, 255, 300, 1000, -1, 360, 999, 32767, -32768};
const char* const kTexts[] = {"",       "Draft",    "draft",       "Confidential", " (none)",
                              "SAMPLE", "Untitled", "Untitled #2", "Arial",        "DejaVu Sans"};

void BuildPool(const uint8_t* data, size_t size, MPersistentObject* pool) {
  MPersistentObject* record = nullptr;
  for (size_t pos = 0; pos + 2 <= size; pos += 2) {
    const uint8_t op = data[pos], arg = data[pos + 1];
    uint32_t key = kKeys[arg % (sizeof kKeys / sizeof kKeys[0])];
    if (!record || (op & 3) == 3) {
      uint32_t recordKey = (op & 0x40) ? key : uint32_t{kvkeys::kWatermark};
      if (op & 0x20) {  // a member that is no composite takes no children
        pool->AddChild(new GValueAttribute(1, &recordKey));
        record = nullptr;
        continue;
      }
      record = new GAttributeComposite(&recordKey);
      pool->AddChild(record);
      if ((op & 3) == 3) continue;
    }
    switch (op & 3) {
      case 0:
        record->AddChild(
            new GValueAttribute(kValues[(op >> 2) % (sizeof kValues / sizeof kValues[0])], &key));
        break;
      case 1:
        record->AddChild(
            new GStringAttribute(kTexts[(op >> 2) % (sizeof kTexts / sizeof kTexts[0])], &key));
        break;
      default:
        record->AddChild(new GAttributeComposite(&key));
        break;
    }
  }
}

HWND Child(HWND parent, const char16_t* type, int id, DWORD style = 0) {
  return CreateWindowExW(0, type, u"", style, 0, 0, 10, 10, parent, static_cast<uintptr_t>(id),
                         nullptr, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  TestStore store;
  MPersistentObject* tree = store.CreateDefaultSettings();
  uint32_t key = kvkeys::kWatermarks;
  MPersistentObject* pool = tree->FindByKey(&key);
  if (!pool) tree->AddChild(pool = new GAttributeComposite(&key));
  pool->RemoveAllChildren();
  BuildPool(data + 1, size - 1, pool);
  key = kvkeys::kWatermarkSelected;
  if (!tree->FindByKey(&key)) tree->AddChild(new GStringAttribute("", &key));
  PageExtensionRecord record;
  record.printer = &store;
  record.currentSettings = tree;
  record.printerName = u"Corvid";
  record.lockWord = (flags & 1) ? 8 : 0;
  {
    GUIContext context(&record);
    if (flags & 2)
      context.Settings().SetString(kvkeys::kWatermarkSelected,
                                   std::u16string((flags & 4) ? u"Draft" : u"draft"));
    GPreviewFeature preview(&context);  // opens the editing state
    HWND dialog =
        CreateWindowExW(0, u"Static", u"", 0, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr);
    for (int id : {5002}) Child(dialog, u"ListBox", id);
    for (int id : {5012, 5014, 5019, 5027}) Child(dialog, u"ComboBox", id, CBS_DROPDOWNLIST);
    for (int id : {5006, 5016}) Child(dialog, u"Edit", id);
    for (int id : {5003, 5004}) Child(dialog, u"Button", id);
    {
      GWatermarkListWrapper list(new GWatermarkEditFeature(&context));
      GWMFontWrapper font(new GWatermarkEditFeature(&context));
      list.Attach(dialog);
      font.Attach(dialog);
      GWatermarkEditFeature edit(&context);
      std::vector<std::u16string> names;
      for (MPersistentObject* r : WatermarkRecords(&context))
        if (names.size() < 40) names.push_back(GWatermarkEditFeature::RecordName(r));
      for (const std::u16string& name : names) {
        edit.Select(name);
        edit.Open();
        list.Refresh(1);
        list.UpdateState();
        font.Refresh(1);
        edit.IsListFull();
        preview.Inputs();
        preview.HasChanged();
      }
      edit.Open();
      edit.SetMode(kWatermarkNew);
      edit.SetText(u"Draft");
      edit.SetName(edit.UniqueName(u"Draft"));
      edit.IsListFull();
      edit.Commit();
      edit.SetShade(static_cast<int16_t>(flags));
      edit.Commit();
      list.Refresh(1);
      font.Refresh(1);
      edit.DeleteSelected();
      edit.Open();
      preview.Inputs();
    }
    DestroyWindow(dialog);
  }
  StoreRelease(record.currentSettings);
  return 0;
}
