// The Finishing tab.
#include "driverui/pages/finishingpage.h"

#include <algorithm>
#include <string>

#include "driverui/pages/controlvalues.h"
#include "driverui/pages/documentpage.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/optmediacomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"

using namespace kvkeys;

namespace {

// Each part of the tab is a feature, which turns settings into one value, and a wrapper, which
// moves that value between the feature and the dialog controls. User input arrives in a wrapper's
// OnCommand, whose Store reads the controls and writes through the feature. Refresh goes the other
// way, either forced or when the feature reports a change, and UpdateState applies the feature's
// constraint state. Wrappers do not call one another: two-sided printing and booklets meet in the
// shared booklet setting. The builder at the end creates the pairs, and each wrapper deletes its
// feature.
constexpr uint16_t kTemplate = 3000;
constexpr uint16_t kHelpContext = 300;
constexpr uint32_t kTitle = 1051;
constexpr uint32_t kLayoutCountText = 11051;
constexpr uint32_t kFirstOrderText = 11047;
constexpr uint32_t kAccessory613 = 613;
constexpr uint32_t kAccessory981 = 981;
constexpr uint32_t kBookletTable = 909;

// A half turn stays in the same family: 0 and 180 count as portrait, every other value, such as 90
// or 270, does not.
bool PortraitFamily(int16_t degrees) { return degrees == 0 || degrees == 180; }

// The booklet items: binding (279) and sheet (280).
struct BookletItem {
  // String id of the item's text.
  uint32_t text;
  // Value for kBooklet: 0 is off, 2 binds on the right, 1 on the left.
  int16_t binding;
  // Value for kBookletPaperSize; it means nothing while the binding is 0.
  int16_t sheet;
};
// The index is the item number, which is also the combo's item data and the number in the
// printer's table, so rows cannot be moved. The switch in GBookletFeature::GetValue is the inverse
// of this table and has to change with it. Row 6, for example, is binding 2 with sheet 21.
constexpr BookletItem kBookletItems[GBookletFeature::kItemCount] = {
    {11032, 0, 0}, {11033, 1, 1},  {11034, 1, 21}, {11035, 1, 23}, {11036, 1, 22},
    {11037, 2, 1}, {11038, 2, 21}, {11039, 2, 23}, {11040, 2, 22}, {13524, 1, 6},
    {13525, 2, 6}, {13625, 1, 39}, {13626, 2, 39}, {13623, 1, 40}, {13624, 2, 40}};

// These four items are the ones with sheet 21 or 22 in kBookletItems.
bool IsLargeSheetItem(int16_t item) { return item == 2 || item == 4 || item == 6 || item == 8; }

}  // namespace

int32_t LayoutCount() {
  std::u16string text;
  int64_t count = 0;
  if (!LoadUIString(kLayoutCountText, &text) || !ReadDecimal(text, 18, &count)) return 4;
  // The cap is applied while the number is still 64 bits wide, so a huge count is not cut by the
  // narrowing.
  return static_cast<int32_t>(std::min<int64_t>(count, 1000));
}

// Document Options group.

int32_t GDocOptionsGroupFeature::TopEdge() {
  // The locals start at 0, so a lookup that writes nothing counts as an accessory that is not
  // there.
  GSettingsAccessor settings = fContext->Settings();
  int16_t a = 0, b = 0, c = 0, d = 0, m = 0;
  settings.GetInt(kAccessoryOutputBins, &a);
  settings.GetInt(kDuplexUnit, &b);
  settings.GetInt(kAccessory613, &c);
  settings.GetInt(kAccessory981, &d);
  // Manual duplex is read from the printer's configuration, the four accessories from the
  // settings.
  fContext->Configuration().GetInt(kManualDuplex, &m);
  if (a == 0 && b == 0 && c == 0 && d == 0) {
    // Without accessories the group starts high only for manual duplex, and only while neither the
    // booklet nor the group state is hidden. Hiding the booklets alone moves the edge from 46 to
    // 157.
    const bool open = m != 0 && ConstraintStateOf(fContext, kBookletState) != kStateHidden &&
                      ConstraintStateOf(fContext, kDocOptionsState) != kStateHidden;
    return open ? 46 : 157;
  }
  // Some accessory is present here. A two-sided unit or manual duplex needs the high edge; output
  // bins alone, for instance, give 118.
  return b == 1 || m != 0 ? 46 : 118;
}

// The position of an entry is the index passed to GetControlId, so the order is part of the code
// below; {0, 0} ends the table. The same holds for the other control tables.
const GControlPair GDocOptionsGroupWrapper::kControls[] = {{3010, kNoHelp}, {0, 0}};

GDocOptionsGroupWrapper::GDocOptionsGroupWrapper(GDocOptionsGroupFeature* feature,
                                                 const GControlPair* controls)
    : GWrapper(feature, controls) {}

// The wrapper owns the feature handed to its constructor, so one feature must not be given to two
// wrappers.
GDocOptionsGroupWrapper::~GDocOptionsGroupWrapper() { delete fFeature; }

// Moves only the top edge of the group box. Left, right and bottom are taken from where the box is
// now, so repeated calls give the same result.
void GDocOptionsGroupWrapper::UpdateState() {
  HWND group = GetDlgItem(fDialog, GetControlId(0));
  if (!group) return;
  RECT frame{};
  GetWindowRect(group, &frame);
  POINT topLeft{frame.left, frame.top}, bottomRight{frame.right, frame.bottom};
  // GetWindowRect answers in screen coordinates, but a child window is placed in its parent's
  // client coordinates.
  ScreenToClient(fDialog, &topLeft);
  ScreenToClient(fDialog, &bottomRight);
  // TopEdge is in dialog units, and MapDialogRect turns them into pixels for this dialog's font.
  // Only the top of the rectangle is used.
  RECT units{0, static_cast<GDocOptionsGroupFeature*>(fFeature)->TopEdge(), 0, 0};
  MapDialogRect(fDialog, &units);
  // The height is the old bottom minus the new top, so the box grows upwards when the edge rises.
  SetWindowPos(group, nullptr, topLeft.x, units.top, bottomRight.x - topLeft.x,
               bottomRight.y - units.top, 0);
}

// Preserve Layout.

GPreserveLayoutFeature::GPreserveLayoutFeature(GUIContext* context)
    : GValueFeature(context, kAutoDuplexScaling) {}

int16_t GPreserveLayoutFeature::GetState() {
  GSettingsAccessor settings = fContext->Settings();
  int16_t unit = 0, duplex = 0;
  settings.GetInt(kDuplexUnit, &unit);
  // The unit is tested first: without it the control disappears, whatever the two-sided setting
  // says.
  if (unit != 1) return kStateHidden;
  settings.GetInt(kDuplex, &duplex);
  return duplex == 0 ? kStateDisabled : kStateEnabled;
}

const GControlPair GInverseCheckWrapper::kPreserveLayout[] = {{3047, 356}, {0, 0}};

GInverseCheckWrapper::GInverseCheckWrapper(GValueFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

GInverseCheckWrapper::~GInverseCheckWrapper() { delete fFeature; }

// The notification code is not looked at, so every command from the check box stores its current
// state.
int32_t GInverseCheckWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0)) return 0;
  Store();
  return 1;
}

void GInverseCheckWrapper::Refresh(int32_t force) {
  auto* feature = static_cast<GValueFeature*>(fFeature);
  if (!force && !feature->HasChanged()) return;
  // Any value but 1 shows as checked. Store writes 0 for checked and 1 for unchecked, so the two
  // lines must keep the same inversion.
  SetChecked(fDialog, GetControlId(0), feature->GetValue() != 1);
}

void GInverseCheckWrapper::Store() {
  static_cast<GValueFeature*>(fFeature)->SetValue(IsChecked(fDialog, GetControlId(0)) ? 0 : 1);
}

void GInverseCheckWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

// Booklet printing.

GBookletFeature::GBookletFeature(GUIContext* context) : GValueFeature(context, kBooklet) {}

int16_t GBookletFeature::GetState() { return ConstraintStateOf(fContext, kBookletState); }

// An item is made of two settings, so a new sheet under the same binding must count as a change
// too.
int32_t GBookletFeature::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  return settings.HasChanged(kBooklet) || settings.HasChanged(kBookletPaperSize);
}

// A number outside the table gives id 0, which GBookletWrapper::Fill skips. A printer's table may
// therefore hold numbers unknown here.
uint32_t GBookletFeature::ItemText(int16_t item) {
  return item >= 0 && item < kItemCount ? kBookletItems[item].text : 0;
}

// Null has two meanings, and hasTable tells them apart: no table at all, or a table without an
// entry for the paper. Items falls back to its built-in lists only in the first case. Callers do
// not delete the entry.
GBookletComposite* GBookletFeature::TableEntry(bool* hasTable) {
  MPersistentObject* config = fContext->Configuration().Composite();
  const uint32_t key = kBookletTable;
  MPersistentObject* table = config ? config->FindByKey(&key) : nullptr;
  *hasTable = table != nullptr;
  if (!table) return nullptr;
  int16_t paper = 0;
  fContext->Settings().GetInt(kPaperSize, &paper);
  for (std::unique_ptr<GIterator> it = table->CreateIterator(); it && it->Next();) {
    // Children of another type are passed over by the cast.
    auto* entry = dynamic_cast<GBookletComposite*>(it->Current());
    if (entry && entry->GetKey() == paper) return entry;
  }
  return nullptr;
}

// Finds the item for the stored pair: binding 2 with sheet 21 gives item 6, binding 1 with sheet
// 21 item 2. Binding 0 is item 0 whatever the sheet.
int16_t GBookletFeature::GetValue() {
  GSettingsAccessor settings = fContext->Settings();
  int16_t binding = 0, sheet = 0;
  settings.GetInt(kBooklet, &binding);
  settings.GetInt(kBookletPaperSize, &sheet);
  int16_t item = 0;
  if (binding != 0) {
    const bool right = binding == 2;
    switch (sheet) {
      case 1:
        item = right ? 5 : 1;
        break;
      case 21:
        item = right ? 6 : 2;
        break;
      case 23:
        item = right ? 7 : 3;
        break;
      case 22:
        item = right ? 8 : 4;
        break;
      case 6:
        item = right ? 10 : 9;
        break;
      case 39:
        item = right ? 12 : 11;
        break;
      case 40:
        item = right ? 14 : 13;
        break;
      // A sheet that no item carries reads as Off.
      default:
        item = 0;
        break;
    }
  }
  bool hasTable = false;
  // An entry for the paper can still turn the item into Off when it does not list it. Only the
  // returned value changes; the stored pair stays.
  if (GBookletComposite* entry = TableEntry(&hasTable)) {
    // The entry's items end at its end mark.
    bool listed = false;
    // Numbers behind the end mark -1 do not count as listed, just as Items leaves them out.
    for (uint32_t i = 0; i < entry->Count() && entry->GetAt(static_cast<int32_t>(i)) != -1; ++i)
      listed = listed || entry->GetAt(static_cast<int32_t>(i)) == item;
    if (!listed) item = 0;
  }
  return item;
}

void GBookletFeature::SetValue(int16_t item) {
  GSettingsAccessor settings = fContext->Settings();
  // Off and numbers outside the table clear the binding alone. The sheet setting keeps its last
  // value, which GetValue ignores while the binding is 0.
  if (item <= 0 || item >= kItemCount) {
    settings.SetInt(kBooklet, 0);
    return;
  }
  settings.SetInt(kBooklet, kBookletItems[item].binding);
  settings.SetInt(kBookletPaperSize, kBookletItems[item].sheet);
}

bool GBookletFeature::HasLargeSheets() {
  GSettingsAccessor config = fContext->Configuration();
  return config.FindMedia(21, 0, 600, 600) && config.FindMedia(22, 0, 600, 600);
}

// A printer's table takes precedence over the lists built from paper, layout count and media. If
// it has no entry for the paper, Off is the only item.
std::vector<int16_t> GBookletFeature::Items() {
  std::vector<int16_t> items{0};
  const bool large = HasLargeSheets();
  bool hasTable = false;
  GBookletComposite* entry = TableEntry(&hasTable);
  if (hasTable) {
    for (uint32_t i = 0; entry && i < entry->Count(); ++i) {
      const int16_t item = entry->GetAt(static_cast<int32_t>(i));
      if (item == -1) break;
      // Items on sheets 21 and 22 are offered only when both media exist, even if the printer's
      // table names them.
      if (!large && IsLargeSheetItem(item)) continue;
      items.push_back(item);
    }
    return items;
  }
  int16_t paper = 0;
  fContext->Settings().GetInt(kPaperSize, &paper);
  // A layout count of 2 or less drops items 5, 7 and 9 from the built-in lists, and item 10 for
  // paper 1.
  const bool many = LayoutCount() > 2;
  auto add = [&items](std::initializer_list<int16_t> more) {
    items.insert(items.end(), more.begin(), more.end());
  };
  // The order of the calls is the order in the list. Paper 1 with a layout count of 4 and both
  // large media gives 0, 1, 5, 9, 10, 2, 6; with a count of 2 it gives 0, 1, 2, 6.
  if (paper == 1) {
    add({1});
    if (many) add({5, 9});
    if (many && large) add({10});
    if (large) add({2, 6});
  } else if (paper == 6) {
    add({9});
    if (large) add({10});
  } else {
    add({3});
    if (many) add({7});
    if (large) add({4, 8});
  }
  return items;
}

const GControlPair GBookletWrapper::kControls[] = {{3024, 301}, {3025, 301}, {0, 0}};

GBookletWrapper::GBookletWrapper(GBookletFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

GBookletWrapper::~GBookletWrapper() { delete fFeature; }

void GBookletWrapper::InitControls() {
  // The combo must be bound before Fill adds to it. Index 1 is the combo, index 0 its label.
  fCombo.Bind(fDialog, GetControlId(1));
  Fill();
}

void GBookletWrapper::Fill() {
  fCombo.Reset();
  for (int16_t item : Booklet()->Items()) {
    std::u16string text;
    const uint32_t id = GBookletFeature::ItemText(item);
    // An item without a text is left out. The item number travels as item data, so a gap in the
    // list does not shift the numbers Store reads back.
    if (id > 0 && LoadUIString(id, &text)) fCombo.AddItem(text, item);
  }
}

void GBookletWrapper::Refresh(int32_t force) {
  if (!force && !Booklet()->HasChanged()) return;
  // What is offered depends on paper, media and table, so the list is rebuilt before the selection
  // is set.
  Fill();
  fCombo.SelectByData(Booklet()->GetValue());
}

void GBookletWrapper::Store() {
  const intptr_t item = fCombo.GetSelectedData();
  // No selection comes back negative and is stored as Off.
  Booklet()->SetValue(item < 0 ? 0 : static_cast<int16_t>(item));
}

void GBookletWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GBookletWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  if (LOWORD(wParam) == GetControlId(1)) {
    // Of the combo's notifications only a new selection stores; opening or closing the list does
    // not.
    if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
  } else if (LOWORD(wParam) != GetControlId(0)) {
    return 0;
  }
  Store();
  return 1;
}

// Two-sided printing.

GDuplexFeature::GDuplexFeature(GUIContext* context)
    : GValueFeature(context, kDuplex), fBooklet(new GBookletFeature(context)) {}

// This booklet feature is separate from the one the booklet wrapper owns. Both work on the same
// context's settings, so neither has to be told what the other wrote.
GDuplexFeature::~GDuplexFeature() { delete fBooklet; }

int16_t GDuplexFeature::GetState() { return ConstraintStateOf(fContext, kDuplexState); }

int32_t GDuplexFeature::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  // The booklet counts as well because it decides whether the flip box can be used.
  return settings.HasChanged(kDuplex) || settings.HasChanged(kBooklet);
}

bool GDuplexFeature::Portrait() {
  int16_t degrees = 0;
  fContext->Settings().GetInt(kOrientation, &degrees);
  return PortraitFamily(degrees);
}

// Swaps 1 and 2 in portrait and passes them through in landscape. Stored 2 at 0 degrees reads as
// 1, at 90 degrees as 2. SetValue makes the same swap, so a value written and read under one
// orientation comes back unchanged.
int16_t GDuplexFeature::GetValue() {
  const int16_t stored = GValueFeature::GetValue();
  if (stored == 1) return Portrait() ? 2 : 1;
  if (stored == 2) return Portrait() ? 1 : 2;
  return stored;
}

void GDuplexFeature::SetValue(int16_t value) {
  switch (value) {
    case 0:
      GValueFeature::SetValue(0);
      // A booklet needs both sides, so turning two-sided printing off also clears the booklet.
      fBooklet->SetValue(0);
      break;
    case 1:
      GValueFeature::SetValue(Portrait() ? 2 : 1);
      break;
    case 2:
      GValueFeature::SetValue(Portrait() ? 1 : 2);
      break;
    default:
      GValueFeature::SetValue(value);
      break;
  }
}

const GControlPair GDuplexWrapper::kControls[] = {{3011, 302}, {3012, 303}, {0, 0}};

GDuplexWrapper::GDuplexWrapper(GDuplexFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

GDuplexWrapper::~GDuplexWrapper() { delete fFeature; }

void GDuplexWrapper::Store() {
  // Index 0 is the two-sided box and index 1 the flip box, whose state matters only while the
  // first is checked.
  if (IsChecked(fDialog, GetControlId(0)))
    Duplex()->SetValue(IsChecked(fDialog, GetControlId(1)) ? 2 : 1);
  else
    Duplex()->SetValue(0);
}

void GDuplexWrapper::Refresh(int32_t force) {
  if (!force && !Duplex()->HasChanged()) return;
  const int16_t value = Duplex()->GetValue();
  SetChecked(fDialog, GetControlId(0), value != 0);
  // The flip box is usable only with two-sided printing on and no booklet chosen. Otherwise it is
  // cleared and disabled on screen, without writing the setting.
  if (value != 0 && Duplex()->Booklet()->GetValue() == 0) {
    EnableControl(1, 1);
    SetChecked(fDialog, GetControlId(1), value == 2);
  } else {
    EnableControl(1, 0);
    SetChecked(fDialog, GetControlId(1), false);
  }
}

void GDuplexWrapper::UpdateState() {
  SetVisibility(fFeature->GetState());
  // The state enables both boxes; the flip box follows the value again.
  if (fEnabled) Refresh(1);
}

int32_t GDuplexWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND) return 0;
  if (LOWORD(wParam) != GetControlId(0) && LOWORD(wParam) != GetControlId(1)) return 0;
  // One value holds the state of both boxes, so a click on either stores the pair.
  Store();
  return 1;
}

// Pages per sheet.

GPagesPerSheetFeature::GPagesPerSheetFeature(GUIContext* context) : GValueFeature(context, kNUp) {}

int16_t GPagesPerSheetFeature::GetState() {
  return ConstraintStateOf(fContext, kPagesPerSheetState);
}

// The key is looked up inside the layout composite, so Select has to succeed first; otherwise the
// value reads as 0.
int16_t GPagesPerSheetFeature::Layout(uint32_t key) {
  GSettingsAccessor layout = fContext->Settings();
  int16_t value = 0;
  if (layout.Select(kLayout)) layout.GetInt(key, &value);
  return value;
}

void GPagesPerSheetFeature::SetLayout(uint32_t key, int16_t value) {
  GSettingsAccessor layout = fContext->Settings();
  // Without the layout composite nothing is written.
  if (layout.Select(kLayout)) layout.SetInt(key, value);
}

int32_t GPagesPerSheetFeature::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  return settings.HasChanged(kNUp) || settings.HasChanged(kNUpBorders) ||
         settings.HasChanged(kNUpPageOrder);
}

int16_t GPagesPerSheetFeature::GetValue() { return Layout(kNUp); }
void GPagesPerSheetFeature::SetValue(int16_t value) { SetLayout(kNUp, value); }
bool GPagesPerSheetFeature::Borders() { return Layout(kNUpBorders) == 1; }
void GPagesPerSheetFeature::SetBorders(bool on) { SetLayout(kNUpBorders, on ? 1 : 0); }
int16_t GPagesPerSheetFeature::Order() { return Layout(kNUpPageOrder); }
void GPagesPerSheetFeature::SetOrder(int16_t order) { SetLayout(kNUpPageOrder, order); }

// Takes 64 bits so that a very long number is limited before it is narrowed. Anything below 1
// becomes 1, 3 becomes 4, 5 and 7 become 6, 8 to 12 become 9, and larger numbers 16.
int16_t GPagesPerSheetFeature::Normalise(int64_t n) {
  if (n < 1) return 1;
  if (n <= 2 || n == 4 || n == 6) return static_cast<int16_t>(n);
  if (n == 3) return 4;
  if (n <= 7) return 6;
  if (n <= 12) return 9;
  return 16;
}

// Going down adds kSize - 1 instead of subtracting 1, which keeps the index from turning negative:
// from 1 the index is (0 + 5) % 6 = 5, which is 16. From 16 up it is (5 + 1) % 6 = 0. A count not
// in the list is returned as it is.
int16_t GPagesPerSheetFeature::Step(int16_t count, bool up) {
  static constexpr int16_t kCounts[] = {1, 2, 4, 6, 9, 16};
  constexpr int kSize = static_cast<int>(std::size(kCounts));
  for (int i = 0; i < kSize; ++i)
    if (kCounts[i] == count) return kCounts[(i + (up ? 1 : kSize - 1)) % kSize];
  return count;
}

const GControlPair GPagesPerSheetWrapper::kControls[] = {
    {3015, 323}, {3016, 323}, {3017, 323}, {3019, 324}, {3040, 325}, {3041, 325}, {0, 0}};

GPagesPerSheetWrapper::GPagesPerSheetWrapper(GPagesPerSheetFeature* feature,
                                             const GControlPair* controls)
    : GWrapper(feature, controls) {}

GPagesPerSheetWrapper::~GPagesPerSheetWrapper() { delete fFeature; }

void GPagesPerSheetWrapper::InitControls() {
  // The low word of the range is the upper limit, the high word the lower. The spin's position
  // never supplies the count; Step does.
  SendDlgItemMessageW(fDialog, GetControlId(1), UDM_SETRANGE, 0, MAKELPARAM(16, 1));
  SendDlgItemMessageW(fDialog, GetControlId(1), UDM_SETPOS, 0, MAKELPARAM(1, 0));
  fOrder.Bind(fDialog, GetControlId(5));
  fOrder.Reset();
  // The order texts have consecutive ids, so order 3 is string 11050. A layout count of 2 or less
  // offers just the first two.
  const int16_t orders = LayoutCount() > 2 ? 4 : 2;
  for (int16_t order = 0; order < orders; ++order) {
    std::u16string text;
    if (LoadUIString(kFirstOrderText + order, &text)) fOrder.AddItem(text, order);
  }
}

void GPagesPerSheetWrapper::Store() {
  int64_t typed = 0;
  // Text that is not a number leaves the stored count alone, and the Refresh after a focus change
  // puts that count back into the edit.
  if (ReadDecimal(kvwin::WindowText(GetDlgItem(fDialog, GetControlId(0))), 18, &typed))
    Pages()->SetValue(GPagesPerSheetFeature::Normalise(typed));
  // At one page the borders box is cleared and disabled, so storing it would overwrite the border
  // setting with a state the user did not choose.
  if (Pages()->GetValue() > 1) {
    Pages()->SetBorders(IsChecked(fDialog, GetControlId(3)));
    const intptr_t order = fOrder.GetSelectedData();
    Pages()->SetOrder(order < 0 ? 0 : static_cast<int16_t>(order));
  }
}

void GPagesPerSheetWrapper::EnableOptions(bool on) {
  for (size_t index : {3, 4, 5}) EnableControl(index, on);
}

void GPagesPerSheetWrapper::Refresh(int32_t force) {
  if (!force && !Pages()->HasChanged()) return;
  const int16_t value = Pages()->GetValue();
  HWND edit = GetDlgItem(fDialog, GetControlId(0));
  int64_t shown = 0;
  // The edit is rewritten only when its text does not read as the value, because setting the text
  // moves the caret.
  if (!ReadDecimal(kvwin::WindowText(edit), 18, &shown) || shown != value)
    SetWindowTextW(edit, DecimalText(value).c_str());
  if (value == 1) {
    SetChecked(fDialog, GetControlId(3), false);
    EnableOptions(false);
    // This refresh also writes: one page per sheet resets the stored order to 0. The border
    // setting is only shown as off.
    Pages()->SetOrder(0);
    fOrder.SelectByData(0);
  } else {
    EnableOptions(true);
    SetChecked(fDialog, GetControlId(3), Pages()->Borders());
    fOrder.SelectByData(Pages()->Order());
  }
}

void GPagesPerSheetWrapper::UpdateState() {
  const int16_t state = fFeature->GetState();
  SetVisibility(state);
  // Enabling the wrapper as a whole would leave the options usable at one page, so they are set
  // from the count afterwards.
  if (state == kStateEnabled) EnableOptions(Pages()->GetValue() != 1);
}

int32_t GPagesPerSheetWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam), code = HIWORD(wParam);
      // The number is taken when the edit loses the focus, not at each key, so the 1 of a
      // half-typed 16 is not stored. The forced refresh then shows the count really used, such as
      // 6 for a typed 5.
      if (id == GetControlId(0) && code == EN_KILLFOCUS) {
        Store();
        Refresh(1);
        return 1;
      }
      if ((id == GetControlId(3) && code == BN_CLICKED) ||
          (id == GetControlId(5) && code == CBN_SELCHANGE)) {
        Store();
        return 1;
      }
      return 0;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return 0;
      if (header->idFrom == GetControlId(1) && header->code == UDN_DELTAPOS) {
        // A number typed but not yet stored is the starting point: with 5 in the edit, Store makes
        // it 6 and a step up gives 9. Only the sign of the delta is used.
        Store();
        const int delta = reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta;
        const int16_t next = GPagesPerSheetFeature::Step(Pages()->GetValue(), delta > 0);
        Pages()->SetValue(next);
        SetWindowTextW(GetDlgItem(fDialog, GetControlId(0)), DecimalText(next).c_str());
        return 1;  // the spin's own position stays
      }
      // The property sheet sends this when the page is about to lose activation; storing here
      // keeps a number still being typed.
      if (header->code == PSN_KILLACTIVE && header->idFrom != GetControlId(0)) {
        Store();
        return 1;
      }
      return 0;
    }
    case WM_VSCROLL:
      // A start of -1 removes the selection in the edit.
      SendMessageW(GetDlgItem(fDialog, GetControlId(0)), EM_SETSEL, static_cast<WPARAM>(-1), 0);
      return 0;
    default:
      return 0;
  }
}

// Feature list combo.

GFeatureListWrapper::GFeatureListWrapper(GListFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

GFeatureListWrapper::~GFeatureListWrapper() { delete fFeature; }

void GFeatureListWrapper::Fill() {
  fCombo.Reset();
  List()->AddItems(&fCombo);
}

void GFeatureListWrapper::InitControls() {
  fCombo.Bind(fDialog, GetControlId(0));
  Fill();
}

void GFeatureListWrapper::Refresh(int32_t force) {
  if (!force && !List()->HasChanged()) return;
  // The feature may offer other items than before, so the list is refilled first. A value that
  // matches no item leaves the combo without a selection, and a Store would then write 7.
  Fill();
  fCombo.SelectByData(List()->GetValue());
}

void GFeatureListWrapper::Store() {
  const intptr_t value = fCombo.GetSelectedData();
  List()->SetValue(value < 0 ? 7 : static_cast<int16_t>(value));
}

void GFeatureListWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GFeatureListWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0)) return 0;
  // Other notifications from the combo store nothing but are still answered with 1.
  if (HIWORD(wParam) == CBN_SELCHANGE) Store();
  return 1;
}

// The page.

GPropertyPage* BuildFinishingPage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject*,
                                  int32_t flags) {
  // The page record comes first, then the wrappers with their tips, and FinishDocumentPage once
  // all of them are added.
  GPropertyPage* page = NewDocumentPage(entry, context, flags, kTemplate, kHelpContext, kTitle);
  page->AddWrapper(new GDocOptionsGroupWrapper(new GDocOptionsGroupFeature(context)));
  page->AddWrapper(new GInverseCheckWrapper(new GPreserveLayoutFeature(context),
                                            GInverseCheckWrapper::kPreserveLayout));
  page->AddWrapper(new GDuplexWrapper(new GDuplexFeature(context)));
  // Static storage keeps the table valid after the builder returns; the other tip tables are
  // static for the same reason.
  static const GControlPair kDuplexTip[] = {{3013, kNoHelp}, {0, 0}};
  AddFeatureTip(page, context, kDuplexTip, kDuplexState, kDuplexMessage);
  page->AddWrapper(new GBookletWrapper(new GBookletFeature(context)));
  static const GControlPair kBookletTip[] = {{3026, kNoHelp}, {0, 0}};
  AddFeatureTip(page, context, kBookletTip, kBookletState, kBookletMessage);
  page->AddWrapper(new GPagesPerSheetWrapper(new GPagesPerSheetFeature(context)));
  static const GControlPair kPagesTip[] = {{3018, kNoHelp}, {0, 0}};
  AddFeatureTip(page, context, kPagesTip, kPagesPerSheetState, kPagesPerSheetMessage);
  FinishDocumentPage(page, context);
  return page;
}
