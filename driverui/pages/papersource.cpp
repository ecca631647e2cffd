// The page groups of the Paper tab with their sources and types.
#include "driverui/pages/papersource.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"

using namespace kvkeys;

namespace {

// Puts the page groups of the Paper tab on screen and keeps their settings in step. Feature
// classes read and write the settings, and wrapper classes fill the controls, pass the user's
// choice to the feature in Store and rebuild in Refresh once HasChanged reports something. What
// they share is the tab number in the constraints: the strip wrapper writes it, and the source and
// type features choose by it between the first page (0), the later pages (1) and the back cover
// (2). Settings coupled to the first page are copied when written, and for the back cover also
// when read.
constexpr RWClassID kFormToTrayClass = 1012;
constexpr uint32_t kAllPagesName = 11023;
constexpr uint32_t kFirstPageName = 11024;
constexpr uint32_t kOtherPagesName = 11025;
constexpr uint32_t kBackCoverName = 11098;
constexpr size_t kTabNameLimit = 19;  // a 20-character buffer with its end
constexpr uint32_t kFirstTypeNamedSource = 11101;
constexpr uint32_t kLastTypeNamedSource = 11143;
constexpr uint32_t kFirstOfferedTypeSource = 11102;
constexpr uint32_t kLastOfferedTypeSource = 11112;
constexpr uint16_t kFirstTypeName = 11144;
constexpr size_t kMostTypeNames = 5;
constexpr uint16_t kManualFeedTip = 11535;
constexpr uint16_t kTipSeconds = 10;

// Gives the absent value when GetInt fails, so a missing key reads as 0 unless the caller names
// another number.
int16_t Int(GSettingsAccessor accessor, uint32_t key, int16_t absent = 0) {
  int16_t value = absent;
  if (!accessor.GetInt(key, &value)) value = absent;
  return value;
}

// The result of GetString is not passed on, so callers get a plain text and cannot tell why it is
// empty.
std::u16string Text(GSettingsAccessor accessor, uint32_t key) {
  std::u16string text;
  accessor.GetString(key, &text);
  return text;
}

std::u16string UIString(uint32_t id) {
  std::u16string text;
  LoadUIString(id, &text);
  return text;
}

// The further type names of list 701, in order.
std::vector<std::u16string> TypeNames(GUIContext* context) {
  // Children that are not string attributes are skipped and do not count towards the limit.
  std::vector<std::u16string> names;
  for (MPersistentObject* node : ChildNodes(context->Settings().FindComposite(kFurtherTypeNames))) {
    auto* name = dynamic_cast<GStringAttribute*>(node);
    if (!name) continue;
    const RWCString& text = name->GetString();
    std::u16string wide;
    // Each byte becomes the code unit of the same value, with no code page applied. The step
    // through unsigned char prevents sign extension: byte 0xE9 becomes U+00E9 and not U+FFE9.
    for (size_t i = 0; i < text.length(); ++i)
      wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(text.data()[i])));
    names.push_back(std::move(wide));
    // Stops at five names, so the ids that GPaperTypeWrapper::Fill hands out stay within 11144 to
    // 11148.
    if (names.size() == kMostTypeNames) break;
  }
  return names;
}

// The wrappers of the subclassed strips, by window, and the procedure the
// strips had before.
std::unordered_map<HWND, GDiffFirstTabsWrapper*>& StripTable() {
  // The table is allocated once and not freed, so a strip that still gets messages while static
  // objects are being destroyed finds it intact.
  static auto* table = new std::unordered_map<HWND, GDiffFirstTabsWrapper*>(64);
  return *table;
}
// One value serves all strips. It stays set after Unsubclass, because the windows keep TabProc and
// it still has to forward their messages.
WNDPROC gPreviousStripProc = nullptr;

}  // namespace

// Anything outside 0 to 2 counts as the first tab: a stored 3 or -1 gives 0. The switches on this
// value can therefore treat their default branch as tab 0.
int16_t CurrentPaperTab(GUIContext* context) {
  const int16_t tab = Int(context->Constraints(), kPaperTabKey);
  return tab >= 0 && tab <= 2 ? tab : 0;
}

// Also false when the object is missing or is of another class.
bool HasFormTrayAssignments(GUIContext* context) {
  auto* trays = dynamic_cast<GFormToTrayDatabase*>(
      context->Settings().FindOfClass(kFormToTray, kFormToTrayClass));
  return trays && trays->HasAssignments();
}

// Pairs the string id of a type's shown name with the key that is stored for it. The row order is
// the order in which the type combo offers them. The table lives until the program ends, so the
// lookups below can return pointers into it.
const std::vector<GMediaType>& MediaTypes() {
  static const std::vector<GMediaType> types = {{11101, "Plain"},
                                                {11124, "AurIJPaper"},
                                                {11125, "AurIJHeavy"},
                                                {11129, "AurIJTrans"},
                                                {11130, "LeafGloss"},
                                                {11131, "LeafMatte"},
                                                {11134, "APLPhotGlos"},
                                                {11135, "APLPhotMatte"},
                                                {14010, "AurPLTrans"},
                                                {14011, "PhotoGloss"},
                                                {14012, "AurPhotoGloss"},
                                                {14013, "DyeLocPhotoGloss"},
                                                {14014, "RTPhotoSemiGloss"},
                                                {14015, "RTPhotoMatte"}};
  return types;
}

namespace {

// An exact, case-sensitive match of a narrow key with UTF-16 text. The sizes are compared first
// because std::equal takes its length from the key and would read past a shorter stored text.
const GMediaType* TypeOfKey(const std::u16string& stored) {
  for (const GMediaType& type : MediaTypes()) {
    const std::string_view key(type.key);
    if (stored.size() == key.size() && std::equal(key.begin(), key.end(), stored.begin()))
      return &type;
  }
  return nullptr;
}

// Null for an id outside the table, such as 11144 and up for the further type names; SetType then
// stores the text itself.
const GMediaType* TypeOfId(uint16_t id) {
  for (const GMediaType& type : MediaTypes())
    if (type.stringId == id) return &type;
  return nullptr;
}

// Widens char by char, which is enough for the plain ASCII keys of the table.
std::u16string Widen(const char* key) { return std::u16string(key, key + std::strlen(key)); }

}  // namespace

// Settings can hold either form of a type: SetType writes the key, while Choose writes the shown
// name. So the key is tried first ("Plain" gives 11101) and then the shown names in the current
// language. 0 means empty or unknown.
uint16_t MediaTypeStringId(const std::u16string& stored) {
  if (stored.empty()) return 0;
  if (const GMediaType* type = TypeOfKey(stored)) return type->stringId;
  for (const GMediaType& type : MediaTypes())
    if (UIString(type.stringId) == stored) return type.stringId;
  return 0;
}

// --- Tab strip ---------------------------------------------------------------

GDiffFirstTabsFeature::GDiffFirstTabsFeature(GUIContext* context)
    : GValueFeature(context, kPaperTabKey) {
  // The tab is page state and is kept with the constraints, not with the document settings; it
  // starts at 0.
  context->Constraints().AddInt(0, kPaperTabKey);
}

// Has to write where CurrentPaperTab reads, since the other features take their tab from there.
void GDiffFirstTabsFeature::SetValue(int16_t value) { fContext->Constraints().SetInt(fKey, value); }

int16_t GDiffFirstTabsFeature::GetValue() { return CurrentPaperTab(fContext); }

// The different-first-page switch decides how many tabs there are and what they are called, so a
// change of it calls for a rebuild just as a change of tab does.
int32_t GDiffFirstTabsFeature::HasChanged() {
  return fContext->Settings().HasChanged(kDifferentFirstPage) ||
         fContext->Constraints().HasChanged(fKey);
}

// A missing count is taken as 2, which means no back cover tab.
int16_t GDiffFirstTabsFeature::GetTabCount() {
  return Int(fContext->Settings(), kPaperTabCount, 2);
}

bool GDiffFirstTabsFeature::IsDiffFirst() {
  return Int(fContext->Settings(), kDifferentFirstPage) == 1;
}

// Puts the back cover back to choice 0 and gives it the first page's source. Does nothing when the
// settings have no back cover key.
void GDiffFirstTabsFeature::ResetBackCover() {
  GSettingsAccessor settings = fContext->Settings();
  if (!settings.Has(kBackCover)) return;
  settings.SetInt(kBackCover, 0);
  settings.SetInt(kBackCoverSource, Int(settings, kMediaSource));
}

// The rows are addressed by position: GetControlId(0) is the strip window. A zero pair ends the
// table.
const GControlPair GDiffFirstTabsWrapper::kControls[] = {
    {2010, 216}, {2011, kNoHelp}, {2012, kNoHelp}, {0, 0}};

GDiffFirstTabsWrapper::GDiffFirstTabsWrapper(GDiffFirstTabsFeature* feature)
    : GWrapper(feature, kControls) {}

GDiffFirstTabsWrapper::~GDiffFirstTabsWrapper() {
  // The table entry has to go before the object does, or TabProc would follow a dangling pointer
  // on the next message.
  Unsubclass();
  delete fFeature;
}

void GDiffFirstTabsWrapper::Subclass(HWND strip) {
  Unsubclass();
  if (!strip) return;
  fStripWindow = strip;
  // Entered before the procedure is swapped, so TabProc finds the wrapper from its first message
  // on.
  StripTable()[strip] = this;
  const LONG_PTR previous =
      SetWindowLongPtrW(strip, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TabProc));
  // A strip that was subclassed before still has TabProc as its procedure. Saving that as the
  // previous one would make TabProc call itself without end.
  if (reinterpret_cast<WNDPROC>(previous) != &TabProc)
    gPreviousStripProc = reinterpret_cast<WNDPROC>(previous);
}

// Removes only the table entry. The window keeps TabProc, which then does no more than forward
// messages.
void GDiffFirstTabsWrapper::Unsubclass() {
  if (!fStripWindow) return;
  auto& table = StripTable();
  // The entry is erased only while it still points to this wrapper; another wrapper may have
  // registered the same window since.
  if (auto it = table.find(fStripWindow); it != table.end() && it->second == this) table.erase(it);
  fStripWindow = nullptr;
}

void GDiffFirstTabsWrapper::InitControls() {
  fStrip.Attach(fDialog, GetControlId(0));
  // The strip begins with a single tab; Refresh adds the others when the first page differs.
  std::u16string all = UIString(kAllPagesName).substr(0, kTabNameLimit);
  fStrip.AddTab(all);
  fStrip.Select(0);
  // The page always opens on its first tab.
  Tabs()->SetValue(0);
  Subclass(GetDlgItem(fDialog, GetControlId(0)));
}

void GDiffFirstTabsWrapper::Store() {
  if (fStrip.Selected() != Tabs()->GetValue())
    Tabs()->SetValue(static_cast<int16_t>(fStrip.Selected()));
}

void GDiffFirstTabsWrapper::Refresh(int32_t force) {
  GDiffFirstTabsFeature* tabs = Tabs();
  if (!force && !tabs->HasChanged()) return;
  auto name = [](uint32_t id) { return UIString(id).substr(0, kTabNameLimit); };
  while (fStrip.Count() > 1) fStrip.RemoveTab(fStrip.Count() - 1);
  // At this point one tab is left, so both branches start from the same strip and only add to it
  // or rename it.
  if (tabs->IsDiffFirst()) {
    fStrip.AddTab(name(kOtherPagesName));
    // The back cover tab needs a count of exactly 3. With 2, or no count at all, the strip has
    // just the first page and the other pages.
    if (tabs->GetTabCount() == 3) fStrip.AddTab(name(kBackCoverName));
    fStrip.RenameTab(0, name(kFirstPageName));
    fStrip.Select(tabs->GetValue());
  } else {
    fStrip.RenameTab(0, name(kAllPagesName));
    fStrip.Select(0);
    // With a single tab there is nowhere to choose a back cover, so its setting is reset as well.
    tabs->ResetBackCover();
  }
  // A tab that no longer exists is left for the first one.
  Store();
  InvalidateRect(GetDlgItem(fDialog, GetControlId(0)), nullptr, TRUE);
}

// Handles a click on the strip and the draw request that TabProc sends after an arrow key. Returns
// nonzero only when the stored tab has changed.
int32_t GDiffFirstTabsWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  const int strip = GetControlId(0);
  if (message == WM_COMMAND) {
    if (LOWORD(wParam) != strip || HIWORD(wParam) != BN_CLICKED) return 0;
    fStrip.HitTest();
  } else if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (!item) return 0;
    // Called for other owner-drawn items too, with the flag telling the strip from the rest; those
    // leave at the next line without touching the tab.
    fStrip.DrawItem(item, static_cast<int32_t>(item->CtlID) == strip);
    if (static_cast<int32_t>(item->CtlID) != strip) return 0;
  } else {
    return 0;
  }
  // A click or an arrow key moves only the selection in the strip. Store carries it into the
  // constraints, and comparing the value before and after tells whether the page groups have to
  // follow.
  const int16_t before = Tabs()->GetValue();
  Store();
  return before != Tabs()->GetValue();
}

// The previous procedure runs first, and the wrapper is looked up only afterwards. If handling the
// message removed the wrapper, the lookup fails and no stale pointer is used.
LRESULT GDiffFirstTabsWrapper::TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = gPreviousStripProc
                       ? CallWindowProcW(gPreviousStripProc, window, message, wParam, lParam)
                       : DefWindowProcW(window, message, wParam, lParam);
  auto& table = StripTable();
  auto it = table.find(window);
  if (it == table.end()) return result;
  GDiffFirstTabsWrapper* wrapper = it->second;
  // Without this flag the dialog manager takes the arrow keys to move the focus, and the
  // WM_KEYDOWN case below would not see them.
  if (message == WM_GETDLGCODE) return result | DLGC_WANTARROWS;
  if (message == WM_KEYDOWN && (wParam == VK_LEFT || wParam == VK_RIGHT)) {
    const int before = wrapper->fStrip.Selected();
    if (wParam == VK_LEFT)
      wrapper->fStrip.Previous();
    else
      wrapper->fStrip.Next();
    // The strip is drawn again at once, and its owner takes the new tab.
    if (wrapper->fStrip.Selected() != before) {
      // Builds by hand the request Windows sends for an owner-drawn button. OnCommand answers it
      // by drawing the strip and storing the new tab, so the keyboard takes the same path as a
      // click.
      DRAWITEMSTRUCT item{};
      item.CtlType = ODT_BUTTON;
      item.CtlID = static_cast<UINT>(GetDlgCtrlID(window));
      item.itemAction = ODA_DRAWENTIRE;
      item.itemState = ODS_FOCUS;
      item.hwndItem = window;
      item.hDC = GetDC(window);
      GetClientRect(window, &item.rcItem);
      // SendMessageW returns only after the parent has handled the message, so the structure on
      // the stack and the device context stay valid throughout; the context is released right
      // after.
      SendMessageW(GetParent(window), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
      ReleaseDC(window, item.hDC);
    }
  }
  return result;
}

// --- First page --------------------------------------------------------------

GDiffFirstFeature::GDiffFirstFeature(GUIContext* context)
    : GValueFeature(context, kDifferentFirstPage) {
  // With the switch off, the later pages have to match the first page from the start, whatever was
  // stored for them.
  if (GetValue() == 0) CopyToOtherPages();
}

void GDiffFirstFeature::CopyToOtherPages() {
  GSettingsAccessor settings = fContext->Settings();
  settings.SetInt(kLaterPageSource, Int(settings, kMediaSource));
  settings.SetString(kLaterPageMediaName, Text(settings, kFirstPageMediaName));
}

// Copies in both directions of the switch: turned on, the other pages start out with the first
// page's choices; turned off, they fall back to them.
void GDiffFirstFeature::SetValue(int16_t value) {
  GValueFeature::SetValue(value);
  CopyToOtherPages();
}

// The switch belongs to the first tab; on the other two it is hidden whatever the constraints say.
int16_t GDiffFirstFeature::GetState() {
  if (CurrentPaperTab(fContext) != 0) return kStateHidden;
  return Int(fContext->Constraints(), kDiffFirstState);
}

const GControlPair GDiffFirstWrapper::kControls[] = {{2022, 214}, {2023, 214}, {0, 0}};

// --- Back cover --------------------------------------------------------------

GBackCoverFeature::GBackCoverFeature(GUIContext* context) : GValueFeature(context, kBackCover) {}

// Choice 1 ties the back cover to the first page, so source and type are copied at once.
void GBackCoverFeature::SetValue(int16_t value) {
  GValueFeature::SetValue(value);
  if (value == 1) CopyFirstPage(false);
}

// Without force it copies only under choice 1. Refresh uses force to copy under choice 0 too.
void GBackCoverFeature::CopyFirstPage(bool force) {
  if (!force && GetValue() != 1) return;
  GSettingsAccessor settings = fContext->Settings();
  settings.SetInt(kBackCoverSource, Int(settings, kMediaSource));
  settings.SetString(kBackCoverType, Text(settings, kFirstPageMediaName));
}

// Visible on the back cover tab alone, with the state the constraints give.
int16_t GBackCoverFeature::GetState() {
  if (CurrentPaperTab(fContext) != 2) return kStateHidden;
  return Int(fContext->Constraints(), kBackCoverState);
}

// A new back cover choice is not reported here, which is why OnCommand refreshes with force after
// a click.
int32_t GBackCoverFeature::HasChanged() {
  // The labels follow the tab too.
  return fContext->Settings().HasChanged(kDifferentFirstPage) ||
         fContext->Constraints().HasChanged(kPaperTabKey);
}

// The order carries meaning: the first three rows are the buttons for choices 0, 1 and 2, the
// fourth is shown on tab 1 and the fifth on tab 2.
const GControlPair GBackCoverWrapper::kControls[] = {{2056, 223},     {2057, 224},     {2058, 225},
                                                     {2059, kNoHelp}, {2060, kNoHelp}, {0, 0}};

GBackCoverWrapper::GBackCoverWrapper(GBackCoverFeature* feature) : GWrapper(feature, kControls) {}

GBackCoverWrapper::~GBackCoverWrapper() { delete fFeature; }

void GBackCoverWrapper::InitControls() {
  // Choice 2 is not offered while forms are assigned to trays, so a stored 2 becomes 1, which also
  // copies the first page. This comes before Refresh so that the right button is checked.
  if (HasFormTrayAssignments(fFeature->Context()) && Cover()->GetValue() == 2) Cover()->SetValue(1);
  Refresh(1);
}

int32_t GBackCoverWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  // With bit 0 of the lock flags set, the message goes to the base class. Otherwise any
  // notification of the three buttons counts as handled, but only a click stores something.
  if (message == WM_COMMAND && !(fFeature->LockFlags() & 1) &&
      (id == GetControlId(0) || id == GetControlId(1) || id == GetControlId(2))) {
    if (HIWORD(wParam) == BN_CLICKED) {
      Store();
      Refresh(1);
    }
    return 1;
  }
  return GWrapper::OnCommand(message, wParam, lParam);
}

// The index of the checked button is the value. With none checked, -1 is stored, which Refresh
// shows as choice 0.
void GBackCoverWrapper::Store() {
  int16_t value = -1;
  for (int16_t i = 0; i < 3; ++i)
    if (IsDlgButtonChecked(fDialog, GetControlId(static_cast<size_t>(i))) == BST_CHECKED) value = i;
  Cover()->SetValue(value);
}

void GBackCoverWrapper::Refresh(int32_t force) {
  GBackCoverFeature* cover = Cover();
  // Kept apart from force, because the copy below must follow a real change of tab or switch and
  // not a forced redraw.
  const int32_t changed = cover->HasChanged();
  if (!force && !changed) return;
  const int16_t value = cover->GetValue();
  // Any value other than 1 or 2 checks the first button.
  const size_t checked = value == 1 ? 1 : value == 2 ? 2 : 0;
  for (size_t i = 0; i < 3; ++i)
    CheckDlgButton(fDialog, GetControlId(i),
                   i == checked ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
  // Under choice 2 the back cover has a source and type of its own, which a change of tab must not
  // overwrite.
  if (changed && value != 2) cover->CopyFirstPage(true);
  HWND after = GetDlgItem(fDialog, GetControlId(3));
  HWND blank = GetDlgItem(fDialog, GetControlId(4));
  switch (CurrentPaperTab(cover->Context())) {
    case 1:
      ShowWindow(after, SW_SHOW);
      EnableWindow(after, TRUE);
      ShowWindow(blank, SW_HIDE);
      break;
    case 2:
      ShowWindow(after, SW_HIDE);
      ShowWindow(blank, SW_SHOW);
      if (HasFormTrayAssignments(cover->Context()))
        EnableWindow(GetDlgItem(fDialog, GetControlId(2)), FALSE);
      break;
    default:
      ShowWindow(after, SW_HIDE);
      ShowWindow(blank, SW_HIDE);
      break;
  }
}

// SetVisibility applies one state to the whole group, so the exceptions are set after it: the
// fourth control stays enabled, and the third choice is disabled when forms are assigned to trays.
void GBackCoverWrapper::UpdateState() {
  SetVisibility(fFeature->GetState());
  EnableWindow(GetDlgItem(fDialog, GetControlId(3)), TRUE);
  if (CurrentPaperTab(fFeature->Context()) == 2 && HasFormTrayAssignments(fFeature->Context()))
    EnableWindow(GetDlgItem(fDialog, GetControlId(2)), FALSE);
}

// --- Paper source ------------------------------------------------------------

GPaperSourceFeature::GPaperSourceFeature(GUIContext* context)
    : GValueFeature(context, kMediaSource) {}

// Reading can write: on the back cover tab under choice 1, a source that differs from the first
// page's is corrected before it is returned.
int16_t GPaperSourceFeature::GetValue() {
  GSettingsAccessor settings = fContext->Settings();
  switch (CurrentPaperTab(fContext)) {
    case 1:
      return Int(settings, kLaterPageSource);
    case 2: {
      const int16_t first = Int(settings, kMediaSource);
      if (Int(settings, kBackCover) == 1 && Int(settings, kBackCoverSource) != first)
        settings.SetInt(kBackCoverSource, first);
      return Int(settings, kBackCoverSource);
    }
    default:
      return Int(settings, kMediaSource);
  }
}

// A disabled kSourceState overrides the tabs. On the back cover the combo is open only under
// choice 2, and not while forms are assigned to trays.
int16_t GPaperSourceFeature::GetState() {
  GSettingsAccessor constraints = fContext->Constraints();
  if (Int(constraints, kSourceState) == kStateDisabled) return kStateDisabled;
  switch (CurrentPaperTab(fContext)) {
    case 1:
      return Int(constraints, kOtherSourceState);
    case 2:
      return Int(fContext->Settings(), kBackCover) == 2 && !HasFormTrayAssignments(fContext)
                 ? kStateEnabled
                 : kStateDisabled;
    default:
      return Int(constraints, kFirstSourceState);
  }
}

int32_t GPaperSourceFeature::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  for (uint32_t key :
       std::initializer_list<uint32_t>{kMediaSource, kLaterPageSource, kDifferentFirstPage,
                                       kOptionalPaperSources, kCmykInks, kBackCover})
    if (settings.HasChanged(key)) return 1;
  // The same combo shows another page group's source after a change of tab, so that counts as a
  // change too.
  return fContext->Constraints().HasChanged(kPaperTabKey);
}

// Collects the trays of installed input devices, puts them in the configured order and pairs each
// id with its shown name.
std::vector<std::pair<int16_t, std::u16string>> GPaperSourceFeature::ListTrays() {
  GSettingsAccessor config = fContext->Configuration();
  std::vector<GTray*> trays;
  for (MPersistentObject* node : ChildNodes(config.FindComposite(kOutputDevices))) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(node);
    if (!device || device->GetDirection() != GPaperHandlingDevice::kInput || !device->IsInstalled())
      continue;
    for (MPersistentObject* child : ChildNodes(device))
      if (auto* tray = dynamic_cast<GTray*>(child)) trays.push_back(tray);
  }
  if (MPersistentObject* order = config.FindComposite(kTrayOrder)) {
    // The order list is a filter as well: trays 1, 2 and 3 with the order 3, 1 come out as 3, 1,
    // and tray 2 is dropped. Ids that match no tray add nothing.
    std::vector<GTray*> ordered;
    for (MPersistentObject* node : ChildNodes(order)) {
      auto* id = dynamic_cast<GValueAttribute*>(node);
      if (!id) continue;
      for (GTray* tray : trays)
        if (tray->GetTrayId() == id->GetValue()) ordered.push_back(tray);
    }
    trays = std::move(ordered);
  }
  std::vector<std::pair<int16_t, std::u16string>> out;
  for (GTray* tray : trays) {
    // The display string: its resource text, else its own text, else the
    // mapped name of the tray id.
    const GDisplayString& shown = tray->GetDisplayString();
    std::u16string name = shown.GetStringId() ? UIString(shown.GetStringId()) : std::u16string();
    if (name.empty())
      name = KvFromCodePage(GetACP(),
                            std::string_view(shown.GetText().data(), shown.GetText().length()));
    if (name.empty()) {
      const uint16_t mapped = MappedPaperNameStringId(fContext, tray->GetTrayId());
      if (mapped != kNoStringId) name = UIString(mapped);
    }
    // A tray with no name from any of the three places is left out and does not appear as a blank
    // row.
    if (!name.empty()) out.emplace_back(tray->GetTrayId(), std::move(name));
  }
  return out;
}

// The entry is either a string id from 11101 to 11143, a source named after a paper type, or a
// tray id from 1 to 47. Any other number changes no source or type and is only noted as the last
// entry.
void GPaperSourceFeature::Choose(int32_t entry, HWND owner) {
  GSettingsAccessor settings = fContext->Settings();
  const int16_t tab = CurrentPaperTab(fContext);
  const auto b = static_cast<int16_t>(entry);
  const bool diffFirst = Int(settings, kDifferentFirstPage) == 1;
  if (entry >= static_cast<int32_t>(kFirstTypeNamedSource) &&
      entry <= static_cast<int32_t>(kLastTypeNamedSource)) {
    // Such an entry names no tray, so its shown text becomes the type and the source is set to
    // kSourceByForm.
    const std::u16string text = UIString(static_cast<uint32_t>(entry));
    if (tab == 0) {
      if (settings.Has(kFirstSourceEntry)) settings.SetInt(kFirstSourceEntry, b);
      settings.SetString(kFirstPageMediaName, text);
      settings.SetInt(kMediaSource, kSourceByForm);
      if (!diffFirst) {
        settings.SetString(kLaterPageMediaName, text);
        settings.SetInt(kLaterPageSource, kSourceByForm);
      }
    } else if (tab == 1) {
      settings.SetString(kLaterPageMediaName, text);
      settings.SetInt(kLaterPageSource, kSourceByForm);
    } else {
      settings.SetString(kBackCoverType, text);
      settings.SetInt(kBackCoverSource, kSourceByForm);
    }
  } else if (entry > 0 && entry < 48) {
    if (tab == 0) {
      if (settings.Has(kFirstSourceEntry)) settings.SetInt(kFirstSourceEntry, b);
      settings.SetInt(kMediaSource, b);
      // With a different first page, the other pages and the back cover keep their sources. The
      // return also skips the manual feed tip below.
      if (diffFirst) {
        settings.SetInt(kLastSourceEntry, b);
        return;
      }
      settings.SetInt(kLaterPageSource, b);
      settings.SetInt(kBackCoverSource, b);
    } else if (tab == 1) {
      settings.SetInt(kLaterPageSource, b);
    } else {
      // Only choice 2 lets the back cover take the entry. Otherwise GetValue returns the source
      // already in force, so the setting keeps it.
      settings.SetInt(kBackCoverSource, Int(settings, kBackCover) == 2 ? b : GetValue());
    }
  }
  settings.SetInt(kLastSourceEntry, b);
  // The tip runs only while its setting is 1; a missing setting reads as 0 and gives no tip.
  if (b == kManualFeedTray && Int(settings, kManualFeedTipShown) == 1) {
    GTimedModalDialog tip(kManualFeedTip, fContext, 0, 0xFFFF, kManualFeedTipShown, kTipSeconds);
    tip.Run(owner, 0);
  }
}

const GControlPair GPaperSourceWrapper::kControls[] = {{2020, 205}, {2019, 205}, {0, 0}};

GPaperSourceWrapper::GPaperSourceWrapper(GPaperSourceFeature* feature)
    : GWrapper(feature, kControls) {}

GPaperSourceWrapper::~GPaperSourceWrapper() { delete fFeature; }

// Each item carries the number that Choose expects: a tray id, or a string id from 11102 to 11112.
// The two ranges do not overlap, so one combo can hold both kinds.
void GPaperSourceWrapper::Fill() {
  fCombo.Reset();
  for (const auto& [id, name] : Source()->ListTrays()) fCombo.AddItem(name, id);
  if (Int(fFeature->Context()->Settings(), kTypeNamedSources) == 1)
    for (uint32_t id = kFirstOfferedTypeSource; id <= kLastOfferedTypeSource; ++id)
      if (std::u16string text = UIString(id); !text.empty())
        fCombo.AddItem(text, static_cast<intptr_t>(id));
  fCombo.SelectByData(Source()->GetValue());
}

void GPaperSourceWrapper::InitControls() {
  fCombo.Bind(fDialog, GetControlId(0));
  Fill();
}

void GPaperSourceWrapper::Refresh(int32_t force) {
  if (!force && !Source()->HasChanged()) return;
  Fill();
}

void GPaperSourceWrapper::Store() {
  const intptr_t data = fCombo.GetSelectedData();
  // Negative data means that no item is selected; kSourceByForm is then passed on.
  Source()->Choose(data < 0 ? kSourceByForm : static_cast<int32_t>(data), fDialog);
}

// Windows sends CBN_SELCHANGE when the user picks an item, not for a selection set with
// CB_SETCURSEL.
int32_t GPaperSourceWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != CBN_SELCHANGE)
    return 0;
  Store();
  return 1;
}

void GPaperSourceWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

// --- Paper type --------------------------------------------------------------

std::u16string GPaperTypeFeature::GetTypeText() {
  GSettingsAccessor settings = fContext->Settings();
  std::u16string text;
  switch (CurrentPaperTab(fContext)) {
    case 1:
      text = Text(settings, kLaterPageMediaName);
      break;
    case 2: {
      const std::u16string first = Text(settings, kFirstPageMediaName);
      // Under choice 1 the back cover type is brought into line with the first page before it is
      // read, as GPaperSourceFeature::GetValue does for the source.
      if (Int(settings, kBackCover) == 1 && Text(settings, kBackCoverType) != first)
        settings.SetString(kBackCoverType, first);
      text = Text(settings, kBackCoverType);
      break;
    }
    default:
      text = Text(settings, kFirstPageMediaName);
      break;
  }
  // A known key is shown by its name in the current language. If that name is empty the key itself
  // is returned, and text that is no key passes through unchanged.
  if (const GMediaType* type = TypeOfKey(text)) {
    std::u16string shown = UIString(type->stringId);
    if (!shown.empty()) return shown;
  }
  return text;
}

// Types of the table are stored by key, so the setting does not depend on the language: id 11101
// stores "Plain". An id such as 11144 is not in the table, and the text from the combo is stored
// as it is.
void GPaperTypeFeature::SetType(const std::u16string& text, uint16_t stringId) {
  const GMediaType* type = TypeOfId(stringId);
  const std::u16string value = type ? Widen(type->key) : text;
  GSettingsAccessor settings = fContext->Settings();
  switch (CurrentPaperTab(fContext)) {
    case 1:
      settings.SetString(kLaterPageMediaName, value);
      break;
    case 2:
      settings.SetString(kBackCoverType, value);
      break;
    default:
      settings.SetString(kFirstPageMediaName, value);
      // While the first page does not differ, the later pages get the same type in the same step.
      if (Int(settings, kDifferentFirstPage) == 0) settings.SetString(kLaterPageMediaName, value);
      break;
  }
}

// True when one association holds both the form and the type. The form is the size that is printed
// on: the target size when fitting to another size, otherwise the paper size.
bool GPaperTypeFeature::IsTypeAssignable(uint16_t stringId) {
  GSettingsAccessor settings = fContext->Settings();
  const int16_t form = Int(settings, kFitToOtherSize) != 0 ? Int(settings, kTargetPaperSize)
                                                           : Int(settings, kPaperSize);
  auto* trays =
      dynamic_cast<GFormToTrayDatabase*>(settings.FindOfClass(kFormToTray, kFormToTrayClass));
  if (!trays) return false;
  for (MPersistentObject* node : ChildNodes(&trays->GetAssociations()))
    if (auto* a = dynamic_cast<GFormToTrayAssociation*>(node);
        a && a->GetForm() == form && a->GetType() == static_cast<int16_t>(stringId))
      return true;
  return false;
}

// On tabs 1 and 2, two message numbers each hand the decision to kTypeTipState: 5161 and 5163 for
// the later pages, 5162 and 5164 for the back cover. The back cover must also be under choice 2,
// or the combo is disabled.
int16_t GPaperTypeFeature::GetState() {
  GSettingsAccessor constraints = fContext->Constraints();
  if (Int(constraints, kTypeState) == kStateDisabled) return kStateDisabled;
  const int16_t message = Int(constraints, kTypeTipMessage);
  switch (CurrentPaperTab(fContext)) {
    case 2:
      if (Int(fContext->Settings(), kBackCover) != 2) return kStateDisabled;
      return message == 5164 || message == 5162 ? Int(constraints, kTypeTipState) : kStateEnabled;
    case 1:
      return message == 5161 || message == 5163 ? Int(constraints, kTypeTipState) : kStateEnabled;
    default:
      return kStateEnabled;
  }
}

int32_t GPaperTypeFeature::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  if (fContext->Constraints().HasChanged(kPaperTabKey)) return 1;
  for (uint32_t key :
       std::initializer_list<uint32_t>{kFirstPageMediaName, kLaterPageMediaName, kBackCoverType,
                                       kDifferentFirstPage, kFurtherTypeNames})
    if (settings.HasChanged(key)) return 1;
  // The paper size matters only when forms are assigned to trays, because only then does Fill
  // filter the types by form.
  return HasFormTrayAssignments(fContext) && settings.HasChanged(kPaperSize);
}

const GControlPair GPaperTypeWrapper::kControls[] = {{2018, 203}, {2017, 203}, {0, 0}};

GPaperTypeWrapper::GPaperTypeWrapper(GPaperTypeFeature* feature) : GWrapper(feature, kControls) {}

GPaperTypeWrapper::~GPaperTypeWrapper() { delete fFeature; }

void GPaperTypeWrapper::Fill() {
  GUIContext* context = fFeature->Context();
  // Read once for the whole fill. Without assignments every type with a name is offered; with
  // them, only those that IsTypeAssignable accepts for the current form.
  const bool assigned = HasFormTrayAssignments(context);
  fCombo.Reset();
  auto offer = [&](const std::u16string& text, uint16_t id) {
    if (!text.empty() && (!assigned || Type()->IsTypeAssignable(id))) fCombo.AddItem(text, id);
  };
  for (const GMediaType& type : MediaTypes()) offer(UIString(type.stringId), type.stringId);
  // The id advances for each name, offered or not, so a name keeps the id of its place in the
  // list: the third is 11146 even if the first two are filtered out.
  uint16_t id = kFirstTypeName;
  for (const std::u16string& name : TypeNames(context)) offer(name, id++);
  fCombo.FitDropDownWidth();
  // GetTypeText gives the shown name for a known key, the same text the items carry, so the match
  // has to be made by text.
  fCombo.SelectByText(Type()->GetTypeText());
}

void GPaperTypeWrapper::InitControls() {
  fCombo.Bind(fDialog, GetControlId(0));
  Fill();
}

void GPaperTypeWrapper::Refresh(int32_t force) {
  if (!force && !Type()->HasChanged()) return;
  Fill();
}

void GPaperTypeWrapper::Store() {
  std::u16string text;
  const intptr_t data = fCombo.GetSelectedData();
  // With nothing selected the stored type stays as it is, unlike the source combo, which falls
  // back to kSourceByForm.
  if (data < 0 || !fCombo.GetSelectedText(&text)) return;
  Type()->SetType(text, static_cast<uint16_t>(data));
}

int32_t GPaperTypeWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != CBN_SELCHANGE)
    return 0;
  Store();
  return 1;
}

void GPaperTypeWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }
