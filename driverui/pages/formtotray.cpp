// The forms-to-tray tab.
#include "driverui/pages/formtotray.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "driverui/pages/aboutbox.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/papersource.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"

using namespace kvkeys;

namespace {

constexpr uint16_t kTemplate = 12000;
constexpr uint16_t kHelpContext = 700;
constexpr int16_t kUnspecifiedForm = 0;

// Several types may share one key, so the reverse lookup needs a mark for the row that answers it.
struct TypeKey {
  int16_t type;
  const char* key;
  bool back;  // the key gives the type back
};

// At most one row of a key is marked, so the order of rows does not affect the reverse lookup.
// 11124 and 11127 both give "AurIJPaper", but that key gives back 11124. A key without a marked
// row, such as "CraftGloss", falls to kFirstExtraType.
constexpr TypeKey kTypeKeys[] = {
    {11124, "AurIJPaper", true},        {11125, "AurIJHeavy", true},
    {11126, "AurIJBright", false},      {11127, "AurIJPaper", false},
    {11128, "CoatPhoto", false},        {11129, "AurIJTrans", true},
    {11130, "LeafGloss", true},         {11131, "LeafMatte", true},
    {11133, "AurPLTrans", false},       {14010, "AurPLTrans", true},
    {11134, "APLPhotGlos", true},       {11135, "APLPhotMatte", true},
    {11136, "CraftGloss", false},       {11137, "CraftHvy", false},
    {11138, "DyeLocPhotoGloss", false}, {14013, "DyeLocPhotoGloss", true},
    {14011, "PhotoGloss", true},        {14012, "AurPhotoGloss", true},
    {14014, "RTPhotoSemiGloss", true},  {14015, "RTPhotoMatte", true},
};

// The standard types in the order the type list shows them.
constexpr int16_t kStandardTypes[] = {11101, 11124, 11125, 11129, 11130, 11131, 11134,
                                      11135, 14010, 14011, 14012, 14013, 14014, 14015};

// Forms in these lists are offered without being measured; a form that is not listed can still get
// in by its size through FitsTray.
constexpr int16_t kTrayOneForms[] = {0, 1, 6, 17, 23, 40};
constexpr int16_t kTraySixForms[] = {0,  1,  6,  8,  13, 15, 16, 17, 23, 27, 36, 40,
                                     47, 48, 49, 50, 52, 56, 57, 59, 60, 61, 72, 73};

template <size_t N>
bool Listed(const int16_t (&list)[N], int16_t value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// These two trays accept every form in IsFormUnavailable, yet FillTrays leaves them out of the
// combo.
bool NeverOffered(int16_t tray) { return tray == 18 || tray == 19; }

}  // namespace

// The key is written only when the type is recognised, so the caller's initial value shows through
// otherwise; IsTypeUnavailable relies on that with an empty string.
void MediaKeyForType(int16_t type, std::string* key) {
  for (const TypeKey& entry : kTypeKeys)
    if (entry.type == type) {
      *key = entry.key;
      // Without this return, a listed type up to 11138 would go on to the range test below and end
      // as "Plain".
      return;
    }
  // Catches what the table did not: 11101 and 11132 become "Plain", as does any lower number,
  // while 11139 changes nothing.
  if (type <= 11138 || type == 14008 || type == 14009) *key = "Plain";
}

// "Plain" has no row in the table and so is tested first.
int16_t TypeForMediaKey(const std::string& key) {
  if (key == "Plain") return kPlainPaperType;
  for (const TypeKey& entry : kTypeKeys)
    if (entry.back && key == entry.key) return entry.type;
  return kFirstExtraType;
}

// The feature.

GFormToTrayFeature::GFormToTrayFeature(GUIContext* context) : GFeature(context) {}

// Appends to the vectors without clearing them, so callers pass empty ones. The names may be null
// when only the ids are wanted; otherwise both vectors grow together and share their index.
bool GFormToTrayFeature::ListTrays(std::vector<int16_t>* ids, std::vector<std::u16string>* names) {
  if (!fContext->Configuration().FindComposite(kOutputDevices)) return false;
  // The Paper tab lists the same trays in the same order; a tray without
  // any name is offered on neither.
  for (auto& [id, name] : GPaperSourceFeature(fContext).ListTrays()) {
    ids->push_back(id);
    if (names) names->push_back(std::move(name));
  }
  return true;
}

// Changes are made on a clone, and the stored database changes only through WriteDatabase. A clone
// of another class is deleted and replaced by an empty database, and deleting a null clone does
// nothing.
GFormToTrayDatabase* GFormToTrayFeature::CopyDatabase() {
  MPersistentObject* copy = fContext->Settings().CloneAttribute(kFormToTray);
  if (auto* database = dynamic_cast<GFormToTrayDatabase*>(copy)) return database;
  delete copy;
  const uint32_t key = kFormToTray;
  return new GFormToTrayDatabase(&key);
}

// Takes ownership: the database is freed on return whether or not the settings accepted it, so the
// caller must not touch it afterwards.
void GFormToTrayFeature::WriteDatabase(GFormToTrayDatabase* database) {
  std::unique_ptr<GFormToTrayDatabase> owned(database);
  GSettingsAccessor settings = fContext->Settings();
  // The context is marked dirty only when Replace reports success.
  if (settings.Replace(kFormToTray, database)) fContext->SetDirty(1);
}

// Both results are set to "unspecified" first, so they are valid even when no database is stored.
void GFormToTrayFeature::GetAssignment(int16_t tray, int16_t* form, int16_t* type) {
  *form = kUnspecifiedForm;
  *type = kUnspecifiedPaperType;
  auto* database = dynamic_cast<GFormToTrayDatabase*>(
      fContext->Settings().FindOfClass(kFormToTray, GFormToTrayDatabase::StaticIsA()));
  if (!database) return;
  *form = database->GetFormForTray(tray);
  *type = database->GetTypeForTray(tray);
}

void GFormToTrayFeature::Assign(int16_t tray, int16_t form, int16_t type) {
  GFormToTrayDatabase* database = CopyDatabase();
  database->Assign(tray, form, type);
  WriteDatabase(database);
}

// Goes through the same copy and write as Assign, so with no stored database it writes an empty
// one.
void GFormToTrayFeature::ClearAll() {
  GFormToTrayDatabase* database = CopyDatabase();
  database->Clear();
  WriteDatabase(database);
}

// The result is 0 if the setting gives no value; Refresh then turns it into tray 1, unless a tray
// 0 is listed.
int16_t GFormToTrayFeature::GetCurrentTray() {
  int16_t tray = 0;
  fContext->Settings().GetInt(kShownTray, &tray);
  return tray;
}

void GFormToTrayFeature::SetCurrentTray(int16_t tray) {
  fContext->Settings().SetInt(kShownTray, tray);
}

// True means the form is withheld. Form 40 is offered by tray 1 through its list, and form 5
// because 8.5 by 14 inches fits. Trays other than 1, 6, 18 and 19 offer no form, even where
// FitsTray would accept one.
bool GFormToTrayFeature::IsFormUnavailable(int16_t form, int16_t tray) {
  switch (tray) {
    case 1:
      return !Listed(kTrayOneForms, form) && !FitsTray(form, 1);
    case 6:
      return !Listed(kTraySixForms, form) && !FitsTray(form, 6);
    case 18:
    case 19:
      return false;
    default:
      return true;
  }
}

// Forms 8 and 13 to 16 are refused before any measuring, so they can reach a tray only through its
// list. Form 13 is thus offered by tray 6 and not by tray 1.
bool GFormToTrayFeature::FitsTray(int16_t form, int16_t tray) {
  if (form == 8 || (form >= 13 && form <= 16)) return false;
  int16_t x = 0, y = 0;
  GSettingsAccessor settings = fContext->Settings();
  settings.GetInt(kResolutionX, &x);
  settings.GetInt(kResolutionY, &y);
  // The lower of the two resolutions serves for both axes of the lookup: 1200 by 600 searches for
  // a medium at 600 by 600.
  const auto resolution = static_cast<uint16_t>(std::min(x, y));
  GMedia* medium = fContext->Configuration().FindMedia(form, 0, resolution, resolution);
  // The zero checks protect the divisions below.
  if (!medium || !medium->GetXResolution() || !medium->GetYResolution()) return false;
  // In inches, each side by the medium's own resolution.
  const double w = static_cast<double>(medium->GetPaperSize().cx) / medium->GetXResolution();
  const double h = static_cast<double>(medium->GetPaperSize().cy) / medium->GetYResolution();
  // The bounds are inclusive. A sheet of 2400 by 3600 dots at 600 dpi is 4 by 6 inches and fits
  // tray 6, but is too narrow for the 7.16 inches asked below.
  if (tray == 6 && w >= 3.0 && w <= 8.5 && h >= 5.0 && h <= 14.0) return true;
  if (tray == 1 || tray == 3 || tray == 4 || tray == 6)
    return w >= 7.16 && w <= 8.5 && h >= 10.11 && h <= 14.0;
  return false;
}

// Only tray 1 is restricted, to types whose key is "Plain". The tray comes from the stored
// setting, so SetCurrentTray must run before the type list is filled.
bool GFormToTrayFeature::IsTypeUnavailable(int16_t type) {
  if (GetCurrentTray() != 1) return false;
  std::string key;
  MediaKeyForType(type, &key);
  return key != "Plain";
}

// Every fitting form, whatever the trays hold already: the document
// sheet's road offers only the assigned forms once there are any, which
// would keep the other trays from being given theirs.
int32_t GFormToTrayFeature::EnumerateForms(GFormToTrayLinkWrapper* wrapper) {
  return fContext->EnumPaperSizesForTray(&GFormToTrayLinkWrapper::MediaNameCallback, wrapper);
}

// Each call continues where the last one stopped, so ResetExtraTypes has to start every pass.
// Nodes that are not strings are stepped over and do not end the listing.
bool GFormToTrayFeature::NextExtraType(std::u16string* name) {
  std::vector<MPersistentObject*> names =
      ChildNodes(fContext->Settings().FindComposite(kExtraTypeNames));
  while (fNextExtra < names.size()) {
    auto* text = dynamic_cast<GStringAttribute*>(names[fNextExtra++]);
    if (!text) continue;
    // The text is stored in the system's ANSI code page and is converted by its length, not up to
    // a terminator.
    const RWCString& s = text->GetString();
    *name = KvFromCodePage(GetACP(), std::string_view(s.data(), s.length()));
    return true;
  }
  return false;
}

int16_t GFormToTrayFeature::DefaultPaperSize() { return fContext->GetDefaultPaperSize(); }

// The wrapper.

const GControlPair GFormToTrayLinkWrapper::kControls[] = {{12003, 701},
                                                          {12006, 702},
                                                          {12008, 703},
                                                          {12009, 704},
                                                          {12002, 701},
                                                          {12005, 702},
                                                          {12007, 703},
                                                          {12004, kNoHelp},
                                                          {12010, kNoHelp},
                                                          {12011, kNoHelp},
                                                          {12012, kNoHelp},
                                                          {12001, kNoHelp},
                                                          {0, 0}};

GFormToTrayLinkWrapper::GFormToTrayLinkWrapper(GFormToTrayFeature* feature,
                                               const GControlPair* controls)
    : GWrapper(feature, controls) {}

// The wrapper owns the feature it was given, which must therefore come from new and not be shared.
GFormToTrayLinkWrapper::~GFormToTrayLinkWrapper() { delete fFeature; }

int32_t GFormToTrayLinkWrapper::MediaNameCallback(int32_t, int16_t form, const char16_t* name,
                                                  void* wrapper) {
  auto* self = static_cast<GFormToTrayLinkWrapper*>(wrapper);
  // The tray is read from fFillingTray because the callback's arguments do not carry it; FillSizes
  // sets it before the enumeration starts.
  if (self && name && !self->Trays()->IsFormUnavailable(form, self->fFillingTray))
    self->fSizes.AddItem(name, form);
  return 1;
}

// Returns the tray to show. Without the check that is the given one, listed or not; with it, an
// unlisted tray gives 1, and whether 1 is listed is not tested.
int16_t GFormToTrayLinkWrapper::FillTrays(int16_t current, bool check) {
  fTrays.Reset();
  std::vector<int16_t> ids;
  std::vector<std::u16string> names;
  Trays()->ListTrays(&ids, &names);
  bool listed = false;
  for (size_t i = 0; i < ids.size(); ++i) {
    // Skipped before the comparison, so a stored tray 18 or 19 counts as not listed.
    if (NeverOffered(ids[i])) continue;
    fTrays.AddItem(names[i], ids[i]);
    listed = listed || ids[i] == current;
  }
  return check && !listed ? 1 : current;
}

void GFormToTrayLinkWrapper::FillSizes(int16_t tray) {
  fSizes.Reset();
  std::u16string unspecified;
  // The size list borrows the text of the unspecified paper type, but its entry carries form 0.
  if (LoadUIString(kUnspecifiedPaperType, &unspecified))
    fSizes.AddItem(unspecified, kUnspecifiedForm);
  fFillingTray = tray;
  Trays()->EnumerateForms(this);
}

void GFormToTrayLinkWrapper::FillTypes(int16_t tray) {
  fTypes.Reset();
  std::u16string text;
  if (LoadUIString(kUnspecifiedPaperType, &text)) fTypes.AddItem(text, kUnspecifiedPaperType);
  for (int16_t type : kStandardTypes) {
    text.clear();
    // A type without text in the resource module is left out of the list.
    if (!LoadUIString(static_cast<uint16_t>(type), &text) || text.empty()) continue;
    // Tray 6 takes every standard type without asking; the others are judged by the stored tray,
    // not by this argument.
    if (tray != 6 && Trays()->IsTypeUnavailable(type)) continue;
    fTypes.AddItem(text, type);
  }
  Trays()->ResetExtraTypes();
  // Ids follow the names found: the first gets 11144, the second 11145. These types are not
  // filtered, so tray 1 offers them too.
  for (int16_t id = kFirstExtraType; Trays()->NextExtraType(&text); ++id) fTypes.AddItem(text, id);
}

// -1 stands for no selection and is distinct from form 0, which is a real entry.
int16_t GFormToTrayLinkWrapper::Selected(GComboBoxControl& combo) {
  const int32_t index = combo.GetSelection();
  return index < 0 ? -1 : static_cast<int16_t>(combo.GetItemData(index));
}

// The indices are positions in kControls: 0 is the tray combo 12003, 1 the size combo 12006 and 2
// the type combo 12008. The lists are filled here, but nothing is selected until Refresh.
void GFormToTrayLinkWrapper::InitControls() {
  fTrays.Bind(fDialog, GetControlId(0));
  fSizes.Bind(fDialog, GetControlId(1));
  fTypes.Bind(fDialog, GetControlId(2));
  const int16_t tray = FillTrays(Trays()->GetCurrentTray(), false);
  FillSizes(tray);
  FillTypes(tray);
}

void GFormToTrayLinkWrapper::Refresh(int32_t force) {
  if (!force) return;
  const int16_t tray = FillTrays(Trays()->GetCurrentTray(), true);
  // The corrected tray is stored before FillTypes runs, because the type filter reads the setting.
  // Each list is also filled before its entry is selected.
  Trays()->SetCurrentTray(tray);
  fTrays.SelectByData(tray);
  int16_t form = 0, type = 0;
  Trays()->GetAssignment(tray, &form, &type);
  FillSizes(tray);
  fSizes.SelectByData(form);
  FillTypes(tray);
  fTypes.SelectByData(type);
}

// With any combo unselected nothing is written; otherwise Selected would hand -1 to the database.
void GFormToTrayLinkWrapper::Store() {
  if (fTrays.GetSelection() < 0 || fSizes.GetSelection() < 0 || fTypes.GetSelection() < 0) return;
  Trays()->Assign(Selected(fTrays), Selected(fSizes), Selected(fTypes));
}

void GFormToTrayLinkWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GFormToTrayLinkWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  // While bit 1 of the lock flags is set, commands go to the base class and do not change any
  // assignment here.
  if (message != WM_COMMAND || (fFeature->LockFlags() & 1) != 0)
    return GWrapper::OnCommand(message, wParam, lParam);
  const uint32_t id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  if (id == GetControlId(0)) {
    if (code == CBN_SELCHANGE) {
      // The setting changes first, since Refresh reads the tray back from it and then loads that
      // tray's lists and assignment.
      Trays()->SetCurrentTray(Selected(fTrays));
      Refresh(1);
    }
    return 1;
  }
  if (id == GetControlId(1)) {
    if (code != CBN_SELCHANGE) return 1;
    // Size and type are kept both specified or both unspecified. Choosing a size while the type is
    // unspecified selects plain paper, and clearing the size clears the type. A form of -1 matches
    // neither branch.
    const int16_t form = Selected(fSizes), type = Selected(fTypes);
    if (form == kUnspecifiedForm && type != kUnspecifiedPaperType)
      fTypes.SelectByData(kUnspecifiedPaperType);
    else if (form > kUnspecifiedForm && type == kUnspecifiedPaperType)
      fTypes.SelectByData(kPlainPaperType);
    // Stored after the coupling, so one assignment carries both values.
    Store();
    return 1;
  }
  if (id == GetControlId(2)) {
    if (code != CBN_SELCHANGE) return 1;
    // The same rule from the other side: a type chosen without a size brings in the default paper
    // size, and an unspecified type clears the size. The test for type >= 0 keeps out a missing
    // selection.
    const int16_t form = Selected(fSizes), type = Selected(fTypes);
    if (type == kUnspecifiedPaperType && form > kUnspecifiedForm)
      fSizes.SelectByData(kUnspecifiedForm);
    else if (type >= 0 && type != kUnspecifiedPaperType && form == kUnspecifiedForm)
      fSizes.SelectByData(Trays()->DefaultPaperSize());
    Store();
    return 1;
  }
  if (id == GetControlId(3)) {
    if (code == BN_CLICKED) {
      Trays()->ClearAll();
      // Reloads the controls from the emptied database; the focus is then put on the button.
      Refresh(1);
      SetFocus(GetDlgItem(fDialog, GetControlId(3)));
    }
    return 1;
  }
  return GWrapper::OnCommand(message, wParam, lParam);
}

// The page.

GPropertyPage* BuildFormToTrayPage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject*,
                                   int32_t flags) {
  auto* page =
      new GPropertyPage(entry, UIResourceModule(), kTemplate, context, flags, kHelpContext);
  // Each wrapper is handed a feature of its own, and this one deletes its feature when it is
  // destroyed.
  page->AddWrapper(new GFormToTrayLinkWrapper(new GFormToTrayFeature(context)));
  page->AddWrapper(new GAboutIconWrapper(new GAboutFeature(context)));
  page->BuildHelpMap();
  return page;
}
