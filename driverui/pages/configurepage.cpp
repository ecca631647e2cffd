// The Configure tab.
#include "driverui/pages/configurepage.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "driverui/pages/aboutbox.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/papersize.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

using namespace kvkeys;

namespace {

// Builds the Configure property page, which records what the printer is fitted with: model,
// two-sided unit, paper source and memory, along with a picture of it. Each wrapper ties dialog
// controls to a feature it owns, and the feature reads and writes the settings. User input reaches
// a wrapper's OnCommand, which stores the value; Refresh shows the stored value again. Choosing a
// model or a different paper source calls ApplyConfiguration once the settings are written.
// Picture wrappers share one composed bitmap through the context's GPrinterPictureState, which
// counts its users.
constexpr uint16_t kTemplate = 7000;
constexpr uint16_t kHelpContext = 600;
constexpr int16_t kAutomaticSource = 19;
constexpr uint32_t kNoneText = 11150;
constexpr uint32_t kSecondTrayText = 10502;
constexpr uint32_t kInfoCaption = 11909;
constexpr uint32_t kCommunicationError = 11058;
constexpr uint32_t kWrongModelError = 11059;
constexpr int16_t kWrongModel = 8;
constexpr uint32_t kConfigurationRecords = 1120;
constexpr uint32_t kSecondPaperSource = 921;
constexpr uint32_t kPaperTypeOther = 920;
// A number in a configuration record with this value is left as it is by RecordConfiguration.
constexpr int16_t kNotRecorded = -101;
constexpr uint16_t kPicture = 2200;
constexpr uint16_t kTrayOverlay = 2201;
constexpr uint16_t kOtherOverlay = 2208;
// Overlay treats pixels of this colour as surround, so an overlay bitmap must not use it inside
// its drawing.
constexpr COLORREF kKeyColour = RGB(128, 128, 0);

// Decides both the tray overlay in the picture and the fallback text in the source list, so a new
// tray part belongs here.
bool IsOptionalTray(const std::string& part) { return part == "K5113A" || part == "K5114A"; }

std::u16string UIString(uint32_t id) {
  std::u16string text;
  LoadUIString(id, &text);
  return text;
}

// The first entry of a list whose value of key equals the given one.
MPersistentObject* FindEntry(MPersistentObject* list, uint32_t key, int16_t value,
                             GUIContext* context) {
  for (MPersistentObject* entry : ChildNodes(list)) {
    GSettingsAccessor values(entry, context, 1);
    int16_t v = 0;
    // An entry that lacks the key, or whose value cannot be read, is passed over and not compared
    // as 0.
    if (values.Has(key) && values.GetInt(key, &v) && v == value) return entry;
  }
  return nullptr;
}

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info{};
  // A null bitmap gives 0 by 0, so InitControls can compute with the size before it tests the
  // picture.
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

}  // namespace

// Printer model.

GPrinterModelFeature::GPrinterModelFeature(GUIContext* context) : GListFeature(context, kBundle) {}

void GPrinterModelFeature::AddItems(GComboBoxControl* combo) {
  for (MPersistentObject* entry :
       ChildNodes(fContext->Configuration().FindComposite(kNamedBundles))) {
    GSettingsAccessor values(entry, fContext, 1);
    int16_t id = 0;
    if (!values.Has(kBundle) || !values.GetInt(kBundle, &id)) continue;
    std::u16string text;
    // The id is both the item data and the number of the name string. The cast undoes the sign of
    // large ids: 40000 is held in 16 bits as -25536 and becomes 40000 again. Models without a text
    // are left out.
    if (LoadUIString(static_cast<uint16_t>(id), &text) && !text.empty()) combo->AddItem(text, id);
  }
}

// Writes the model, then copies the hardware values of its bundle entry over the current ones, and
// applies the configuration last so that it works on the complete set. An id without an entry
// changes only the model. Keys the entry lacks keep their current value.
void GPrinterModelFeature::SetValue(int16_t id) {
  GSettingsAccessor settings = fContext->Settings();
  settings.SetInt(kBundle, id);
  if (MPersistentObject* entry = FindEntry(fContext->Configuration().FindComposite(kNamedBundles),
                                           kBundle, id, fContext)) {
    GSettingsAccessor model(entry, fContext, 1);
    auto copy = [&](uint32_t key) {
      int16_t v = 0;
      if (model.Has(key) && model.GetInt(key, &v)) settings.SetInt(key, v);
    };
    for (uint32_t key : {kDuplexUnit, kCollationUnit, kMemory, kHardDisk}) copy(key);
    // This key holds a string, so it cannot go through the integer copy above.
    std::string part;
    if (model.Has(kOptionalPaperSources) && model.GetString(kOptionalPaperSources, &part))
      settings.SetString(kOptionalPaperSources, part);
    for (uint32_t key :
         std::initializer_list<uint32_t>{kJobRetentionDevice, 336, 337, kDriverWorkSpace})
      copy(key);
  }
  fContext->ApplyConfiguration();
}

// Two-sided unit.

GDuplexUnitFeature::GDuplexUnitFeature(GUIContext* context) : GValueFeature(context, kDuplexUnit) {}

void GDuplexUnitFeature::SetValue(int16_t value) {
  GSettingsAccessor settings = fContext->Settings();
  settings.SetInt(kDuplexUnit, value);
  int16_t manual = 0;
  settings.GetInt(kManualDuplex, &manual);
  // With neither the unit nor manual duplex, two-sided printing has no means left, so it is
  // switched off. If kManualDuplex is 1, kDuplex stays as it was.
  if (value == 0 && manual == 0) settings.SetInt(kDuplex, 0);
}

// With putBack, a nonzero value counts as checked and Store verifies the result; without it, only
// exactly 1 shows as checked.
GCheckValueWrapper::GCheckValueWrapper(GValueFeature* feature, const GControlPair* controls,
                                       bool putBack)
    : GWrapper(feature, controls), fPutBack(putBack) {}

GCheckValueWrapper::~GCheckValueWrapper() { delete fFeature; }

void GCheckValueWrapper::Store() {
  const bool checked = IsDlgButtonChecked(fDialog, GetControlId(0)) == BST_CHECKED;
  Value()->SetValue(checked ? 1 : 0);
  // The feature may keep a value other than the one it was given. It is read back, and on a
  // mismatch the box is redrawn from the setting, so the dialog does not show a state that was not
  // stored.
  if (fPutBack && (Value()->GetValue() != 0) != checked) Refresh(1);
}

void GCheckValueWrapper::Refresh(int32_t force) {
  if (!force && !Value()->HasChanged()) return;
  const int16_t value = Value()->GetValue();
  // A stored 2 shows as checked with putBack and as unchecked without it.
  const bool checked = fPutBack ? value != 0 : value == 1;
  CheckDlgButton(fDialog, GetControlId(0),
                 checked ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
}

void GCheckValueWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GCheckValueWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0)) return 0;
  Store();
  return 1;
}

// Scaling from large paper.

GScaleLargePaperFeature::GScaleLargePaperFeature(GUIContext* context)
    : GValueFeature(context, kScaleFromLargePaper) {}

bool GScaleLargePaperFeature::PaperOutsideLimits() {
  // Without a medium for the paper or for a limit nothing is known to lie
  // outside: the paper stays.
  return GPaperSizeFeature(fContext).IsOutOfRange(0);
}

void GScaleLargePaperFeature::SetValue(int16_t value) {
  GSettingsAccessor settings = fContext->Settings();
  // Once large paper is no longer scaled, a size outside the limits cannot stay chosen: the
  // default size replaces it and the fit to another size is cleared. A nonzero value, or a paper
  // within the limits, leaves both settings alone.
  if (value == 0 && PaperOutsideLimits()) {
    settings.SetInt(kPaperSize, fContext->GetDefaultPaperSize());
    settings.SetInt(kFitToOtherSize, 0);
  }
  settings.SetInt(kScaleFromLargePaper, value);
}

// Optional paper source.

GOptionalSourcesFeature::GOptionalSourcesFeature(GUIContext* context) : GFeature(context) {}

std::string GOptionalSourcesFeature::GetPart() {
  std::string part;
  fContext->Settings().GetString(kOptionalPaperSources, &part);
  return part;
}

void GOptionalSourcesFeature::SetPart(const std::string& part) {
  // Read before the write below; afterwards old and new would compare equal and the reset would
  // never run.
  const std::string old = GetPart();
  GSettingsAccessor settings = fContext->Settings();
  settings.SetString(kOptionalPaperSources, part);
  // Choosing the same part again ends here, so it does not wipe the user's page sources.
  if (part == old) return;
  // The page sources may name a tray that the new part does not provide, so they return to the
  // automatic source before the configuration is applied.
  settings.SetInt(kDifferentFirstPage, 0);
  settings.SetInt(kMediaSource, kAutomaticSource);
  settings.SetInt(kLaterPageSource, kAutomaticSource);
  fContext->ApplyConfiguration();
}

int32_t GOptionalSourcesFeature::HasChanged() {
  return fContext->Settings().HasChanged(kOptionalPaperSources);
}

// Fills two parallel lists: names[i] is the text shown for parts[i]. Entry 0 is the "none" text
// with an empty part, so choosing it stores an empty string.
void GOptionalSourcesFeature::ListSources(std::vector<std::u16string>* names,
                                          std::vector<std::string>* parts) {
  names->assign(1, UIString(kNoneText));
  parts->assign(1, std::string());
  for (MPersistentObject* node :
       ChildNodes(fContext->Configuration().FindComposite(kOutputDevices))) {
    // Nodes of another type, fixed devices and those that are not inputs are skipped.
    auto* device = dynamic_cast<GPaperHandlingDevice*>(node);
    if (!device || !device->IsInstallable() ||
        device->GetDirection() != GPaperHandlingDevice::kInput)
      continue;
    // Its display string (resource text, else its own text), else its part
    // number, the optional trays as "Tray 2".
    const std::string part(device->GetName().data(), device->GetName().length());
    const GDisplayString& shown = device->GetDisplayString();
    std::u16string text = shown.GetStringId() ? UIString(shown.GetStringId()) : std::u16string();
    // The device's own text is converted from the system's ANSI code page, while the part number
    // further down is read as UTF-8.
    if (text.empty())
      text = KvFromCodePage(GetACP(),
                            std::string_view(shown.GetText().data(), shown.GetText().length()));
    if (text.empty()) text = IsOptionalTray(part) ? UIString(kSecondTrayText) : KvFromUtf8(part);
    // Duplicates are judged by the shown text, not by the part. If K5113A and K5114A both fall
    // back to the second tray text, the list has one such line, and it stores the part met first.
    if (text.empty() || std::find(names->begin(), names->end(), text) != names->end()) continue;
    names->push_back(text);
    parts->push_back(part);
  }
}

const GControlPair GOptionalSourcesWrapper::kControls[] = {
    {7037, 604}, {7038, 604}, {7020, kNoHelp}, {0, 0}};

GOptionalSourcesWrapper::GOptionalSourcesWrapper(GOptionalSourcesFeature* feature,
                                                 const GControlPair* controls)
    : GWrapper(feature, controls) {}

GOptionalSourcesWrapper::~GOptionalSourcesWrapper() { delete fFeature; }

void GOptionalSourcesWrapper::InitControls() {
  fCombo.Bind(fDialog, GetControlId(0));
  fCombo.Reset();
  std::vector<std::u16string> names;
  Sources()->ListSources(&names, &fParts);
  // The item data is the part's place in the wrapper's own list.
  for (size_t i = 0; i < names.size(); ++i) fCombo.AddItem(names[i], static_cast<intptr_t>(i));
}

void GOptionalSourcesWrapper::Refresh(int32_t force) {
  if (!force && !Sources()->HasChanged()) return;
  const std::string part = Sources()->GetPart();
  const auto found = std::find(fParts.begin(), fParts.end(), part);
  // Selection goes by item data, so the order in the combo need not match fParts. A part that is
  // not listed leaves the selection unchanged.
  if (found != fParts.end()) fCombo.SelectByData(found - fParts.begin());
}

void GOptionalSourcesWrapper::Store() {
  const int32_t index = fCombo.GetSelection();
  // Nothing is selected, so the stored part is kept.
  if (index < 0) return;
  const intptr_t at = fCombo.GetItemData(index);
  if (at >= 0 && static_cast<size_t>(at) < fParts.size())
    Sources()->SetPart(fParts[static_cast<size_t>(at)]);
}

void GOptionalSourcesWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GOptionalSourcesWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  // Only a change of selection stores a part; the combo's other notifications are passed on.
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != CBN_SELCHANGE)
    return 0;
  Store();
  return 1;
}

// Printer memory.

GMemoryFeature::GMemoryFeature(GUIContext* context) : GValueFeature(context, kMemory) {}

// Position 0 is the edit field and position 1 the up-down control beside it; the methods below
// address them by these indexes.
const GControlPair GNumberListWrapper::kControls[] = {{7091, 611},     {7092, 611},     {7093, 611},
                                                      {7043, kNoHelp}, {7040, kNoHelp}, {0, 0}};

// Written in the form the constructor reads: mode 1 for a list, a count of 8, then the eight sizes
// from 64 to 320.
const int16_t GNumberListWrapper::kMemorySizes[] = {1, 8, 64, 96, 128, 160, 192, 224, 256, 320};

// The first number of the description picks the mode. Mode 0 is a range: minimum, maximum, step.
// Mode 1 is a list: a count, then the numbers. Another mode, or an empty description, leaves the
// member defaults in place.
GNumberListWrapper::GNumberListWrapper(GValueFeature* feature, const int16_t* description,
                                       size_t length, const GControlPair* controls)
    : GWrapper(feature, controls) {
  auto at = [&](size_t i) -> int32_t { return i < length ? description[i] : 0; };
  const int32_t mode = length ? description[0] : -1;
  if (mode == 0) {
    fMinimum = std::max(0, at(1));
    fMaximum = std::max(0, at(2));
    // Clamping needs the lower bound first, so reversed bounds are exchanged.
    if (fMaximum < fMinimum) std::swap(fMinimum, fMaximum);
    fStep = std::max(1, at(3));  // a step of 0 would divide by zero
  } else if (mode == 1) {
    fMode = 1;
    // A negative count becomes 0 and a large one 20. The loop also stops at the end of the
    // description, so a count larger than the data reads nothing past it.
    const size_t count = std::min<size_t>(20, std::max(0, at(1)));
    for (size_t i = 0; i < count && 2 + i < length; ++i) fNumbers.push_back(description[2 + i]);
    // Fit and Step search in ascending order, and the two ends of the sorted list become the
    // bounds.
    std::sort(fNumbers.begin(), fNumbers.end());
    if (fNumbers.empty()) {
      fMode = 0;  // an empty list allows only the default range
    } else {
      fMinimum = fNumbers.front();
      fMaximum = fNumbers.back();
    }
  }
}

GNumberListWrapper::~GNumberListWrapper() { delete fFeature; }

// Clamps the number, then rounds it down to an allowed one. With the memory sizes, 200 gives 192,
// 5 gives 64 and 1000 gives 320. In a range from 10 to 50 with step 4, 17 gives 14: it is 7 above
// the minimum, 7 % 4 is 3, and 17 - 3 is 14.
int32_t GNumberListWrapper::Fit(int64_t typed) const {
  const int32_t n = static_cast<int32_t>(std::clamp<int64_t>(typed, fMinimum, fMaximum));
  if (fMode == 0) return n - (n - fMinimum) % fStep;
  int32_t fit = fNumbers.front();
  for (int32_t number : fNumbers)
    if (number <= n) fit = number;
  return fit;
}

// Only the sign of delta counts, so one call moves by one step or one list entry, and the bounds
// stop it.
int16_t GNumberListWrapper::Step(int16_t value, int32_t delta) const {
  if (fMode == 0)
    return static_cast<int16_t>(
        std::clamp<int32_t>(value + (delta < 0 ? -fStep : fStep), fMinimum, fMaximum));
  // Keeps v at or above the first number, so the entry before upper_bound exists in the downward
  // search.
  const int32_t v = std::clamp<int32_t>(value, fMinimum, fMaximum);
  if (delta > 0) {
    // The next larger number; the last one stays.
    const auto next = std::upper_bound(fNumbers.begin(), fNumbers.end(), v);
    return static_cast<int16_t>(next == fNumbers.end() ? fNumbers.back() : *next);
  }
  // The number below the largest one not above v; the first one stays.
  auto at = std::upper_bound(fNumbers.begin(), fNumbers.end(), v) - 1;
  // From 128 the search lands on 128 and this moves to 96. From 100, which is not in the list, it
  // lands on 96 and moves to 64.
  if (at != fNumbers.begin()) --at;
  return static_cast<int16_t>(*at);
}

void GNumberListWrapper::InitControls() {
  // The message takes the maximum in the low word and the minimum in the high word.
  SendMessageW(GetDlgItem(fDialog, GetControlId(1)), UDM_SETRANGE, 0,
               MAKELPARAM(static_cast<WORD>(fMaximum), static_cast<WORD>(fMinimum)));
  SendMessageW(GetDlgItem(fDialog, GetControlId(0)), EM_LIMITTEXT, 7, 0);
}

void GNumberListWrapper::Store() {
  std::u16string text = kvwin::WindowText(GetDlgItem(fDialog, GetControlId(0)));
  // The edit limit set in InitControls binds typing but not text set by a program, so the length
  // is cut here as well.
  if (text.size() > 7) text.resize(7);
  // An empty field stores nothing, and the forced Refresh in OnCommand then brings the old number
  // back.
  if (text.empty()) return;
  // Seven digits do not fit 16 bits: read them wide, then clamp.
  int64_t n = 0;
  // Text starting with a minus counts as 0, which Fit raises to the minimum. Otherwise reading
  // stops at the first character that is not a digit: "128x" gives 128, and "x" gives 0.
  if (text[0] != u'-') {
    for (char16_t c : text) {
      if (c < u'0' || c > u'9') break;
      n = n * 10 + (c - u'0');
    }
  }
  Value()->SetValue(static_cast<int16_t>(Fit(n)));
}

void GNumberListWrapper::Refresh(int32_t force) {
  if (!force && !Value()->HasChanged()) return;
  SetWindowTextW(GetDlgItem(fDialog, GetControlId(0)),
                 KvFromUtf8(std::to_string(Value()->GetValue())).c_str());
}

void GNumberListWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GNumberListWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The text is stored when the field loses focus, not with each key; otherwise the 1 of a
      // half-typed 128 would already be turned into 64.
      if (LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != EN_KILLFOCUS) return 0;
      Store();
      // Forced, because the fitted number can differ from the typed text even when the setting did
      // not change.
      Refresh(1);
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header || header->idFrom != GetControlId(1)) return 0;
      // Steps from the stored value, not from the text in the field.
      if (header->code == UDN_DELTAPOS)
        Value()->SetValue(
            Step(Value()->GetValue(), reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta));
      return 1;
    }
    case WM_VSCROLL:
      // A start of -1 removes the selection in the edit field. The message is then passed on as
      // not handled.
      SendMessageW(GetDlgItem(fDialog, GetControlId(0)), EM_SETSEL, static_cast<WPARAM>(-1), 0);
      return 0;
    default:
      return 0;
  }
}

// Update Now.

GUpdateNowFeature::GUpdateNowFeature(GUIContext* context) : GFeature(context) {}

bool GUpdateNowFeature::IsEnabledBySetting1117() {
  int16_t v = 0;
  // v stays 0 if the setting cannot be read, which counts as off. UpdateState enables the button
  // when this setting or the one below is nonzero.
  fContext->Settings().GetInt(kRegistryAgentInstalled, &v);
  return v != 0;
}

bool GUpdateNowFeature::IsEnabledBySetting313() {
  int16_t v = 0;
  fContext->Settings().GetInt(kAutoConfigStatus, &v);
  return v != 0;
}

int16_t GUpdateNowFeature::RunUpdate(HWND) {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  const auto result = static_cast<int16_t>(fContext->UpdateNow());
  // Restored before the result is examined, so a failed update does not leave the wait cursor
  // behind.
  SetCursor(previous);
  // The code goes back unchanged for OnCommand to pick a message, and the model and its record
  // stay untouched.
  if (result != 0) return result;
  bool recorded = false;
  RecordConfiguration(kAutoConfiguredModel, &recorded);
  // The model is switched only after its record took over the current values. The return value of
  // RecordConfiguration does not tell this; it only says whether a name was filled in.
  if (recorded) fContext->Settings().SetInt(kBundle, kAutoConfiguredModel);
  return 0;
}

// Names the record of the given model if it has no name yet and, for certain models, copies the
// current configuration into it. The return value reports the naming and *recorded the copying.
// Without a matching record both are false.
bool GUpdateNowFeature::RecordConfiguration(int16_t id, bool* recorded) {
  *recorded = false;
  GSettingsAccessor settings = fContext->Settings();
  MPersistentObject* entry =
      FindEntry(settings.FindComposite(kConfigurationRecords), kBundle, id, fContext);
  if (!entry) return false;
  GSettingsAccessor record(entry, fContext, 0);
  bool filled = false;
  std::u16string name;
  record.GetString(kBundleName, &name);
  // A missing name is the sign of a record not yet filled, and the choice below depends on it.
  if (name.empty()) {
    record.SetString(kBundleName, UIString(static_cast<uint16_t>(id)));
    filled = true;
  }
  // Model 14118 is copied on each call and 14119 only when its name was just filled in. The
  // automatically configured model is copied in that case or when the status is 2. Other models
  // get a name at most.
  const bool record1 =
      id == 14118 || (id == 14119 && filled) ||
      (id == kAutoConfiguredModel && (filled || fContext->GetAutoConfigStatus() == 2));
  if (!record1) return filled;
  for (uint32_t key : {kDuplexUnit, kManualDuplex, kCollationUnit, kHardDisk, kJobRetentionDevice,
                       kIgnoreCollation, kMemory, kDriverWorkSpace, kScaleFromLargePaper,
                       kExtraSources, kStaplingList}) {
    int16_t kept = 0, current = 0;
    // The record decides which numbers it tracks: a key it lacks is not added, and one marked
    // kNotRecorded keeps its mark.
    if (!record.Has(key) || !record.GetInt(key, &kept) || kept == kNotRecorded) continue;
    if (settings.GetInt(key, &current)) record.SetInt(key, current);
  }
  for (uint32_t key : {kInstalledOutputAccessory, kOptionalPaperSources}) {
    std::string text;
    // Strings have no such mark, so being present in the record is enough.
    if (record.Has(key) && settings.GetString(key, &text)) record.SetString(key, text);
  }
  *recorded = true;
  return filled;
}

const GControlPair GUpdateNowWrapper::kControls[] = {{7052, 605}, {7050, kNoHelp}, {0, 0}};

GUpdateNowWrapper::GUpdateNowWrapper(GUpdateNowFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

GUpdateNowWrapper::~GUpdateNowWrapper() { delete fFeature; }

void GUpdateNowWrapper::UpdateState() {
  SetVisibility(fFeature->GetState());
  auto* update = static_cast<GUpdateNowFeature*>(fFeature);
  EnableControl(0, update->IsEnabledBySetting1117() || update->IsEnabledBySetting313());
}

int32_t GUpdateNowWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != BN_CLICKED)
    return 0;
  // If the memory field still has the focus, this makes it lose it and store its text before the
  // update reads the settings.
  SetFocus(GetDlgItem(fDialog, GetControlId(0)));
  const int16_t result = static_cast<GUpdateNowFeature*>(fFeature)->RunUpdate(fDialog);
  // Code 8 has its own message; other nonzero codes are reported as a communication error.
  if (result != 0)
    UIMessageBox(fDialog, UIString(result == kWrongModel ? kWrongModelError : kCommunicationError),
                 UIString(kInfoCaption), MB_ICONERROR);
  return 1;
}

// The printer picture.

GPrinterPictureModel::GPrinterPictureModel(GUIContext* context) : GFeature(context) {}

// Gives 2 for an optional tray and 0 otherwise. Recompose reads the number as bits that select
// overlays.
int32_t GPrinterPictureModel::AccessoryFlags() {
  std::string part;
  fContext->Settings().GetString(kOptionalPaperSources, &part);
  return IsOptionalTray(part) ? 2 : 0;
}

GPrinterPictureState* GPrinterPictureModel::Shared() {
  // The state is created on first use and kept in the context, so later models find the same one.
  // The last picture wrapper deletes it.
  if (!fContext->PictureState()) fContext->SetPictureState(new GPrinterPictureState);
  return fContext->PictureState();
}

GConfigurePictureModel::GConfigurePictureModel(GUIContext* context)
    : GPrinterPictureModel(context) {}

int32_t GConfigurePictureModel::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  for (uint32_t key : std::initializer_list<uint32_t>{
           kMediaSource, kLaterPageSource, kEnvelopeFeeder, kPaperTypeOther, kOptionalPaperSources,
           kDuplexUnit, kInstalledOutputAccessory})
    if (settings.HasChanged(key)) return 1;
  // The tab index is kept in the constraints, not in the settings, so it needs its own question.
  return fContext->Constraints().HasChanged(kPaperTabIndex);
}

int16_t GConfigurePictureModel::GetValue() {
  int16_t tab = 0, value = 0;
  // If the index cannot be read, tab stays 0 and the media source is used.
  fContext->Constraints().GetInt(kPaperTabIndex, &tab);
  fContext->Settings().GetInt(tab == 0   ? kMediaSource
                              : tab == 1 ? kLaterPageSource
                                         : kSecondPaperSource,
                              &value);
  return value;
}

const GControlPair GPrinterPictureWrapper::kControls[] = {{2021, 606}, {0, 0}};

GPrinterPictureWrapper::GPrinterPictureWrapper(GPrinterPictureModel* model,
                                               const GControlPair* controls)
    : GWrapper(model, controls), fShared(model->Shared()) {
  // The first user starts without a memory DC; InitControls creates one later.
  if (++fShared->users == 1) fShared->memory = nullptr;
}

GPrinterPictureWrapper::~GPrinterPictureWrapper() {
  // Fetched first, because the context is reached through the feature that is deleted at the end.
  GUIContext* context = fFeature->Context();
  if (--fShared->users == 0) {
    if (fShared->memory) {
      // A bitmap cannot be deleted while it is selected into a DC, so the original one goes back
      // before the DC and the composed bitmap are released.
      if (fShared->previous) SelectObject(fShared->memory, fShared->previous);
      DeleteDC(fShared->memory);
    }
    if (fShared->composed) DeleteObject(fShared->composed);
    delete fShared;
    // Clears the context's pointer so that the next call of Shared creates a new state and does
    // not return the deleted one.
    context->SetPictureState(nullptr);
  }
  delete fFeature;
}

void GPrinterPictureWrapper::InitControls() {
  HWND control = GetDlgItem(fDialog, GetControlId(0));
  SetClassLongPtrW(control, GCLP_HCURSOR, 0);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  Refresh(0);
  RECT area{};
  GetClientRect(control, &area);
  HBITMAP picture = LoadBitmapW(UIResourceModule(), MAKEINTRESOURCEW(kPicture));
  const SIZE size = BitmapSize(picture);
  // Centres the picture: in a control 200 wide, a picture 120 wide starts at (200 - 120) / 2 = 40.
  Model()->SetOrigin(
      {(area.right - area.left - size.cx) / 2, (area.bottom - area.top - size.cy) / 2});
  // Only the first wrapper to get here creates the shared objects; later ones find them in place.
  if (!fShared->memory && !fShared->composed && !fShared->previous && picture) {
    HDC screen = GetDC(fDialog);
    fShared->memory = CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colour.
    fShared->composed = CreateCompatibleBitmap(screen, size.cx, size.cy);
    fShared->previous = SelectObject(fShared->memory, fShared->composed);
    // AccessoryFlags does not give -1, so the first drawing finds a difference and composes the
    // picture.
    fShared->flags = -1;
    ReleaseDC(fDialog, screen);
  }
  // This copy served only for its size; Recompose loads its own.
  if (picture) DeleteObject(picture);
  fFlags = 0;
}

void GPrinterPictureWrapper::Refresh(int32_t) {
  fValue = Model()->GetValue();
  fFlags = Model()->AccessoryFlags();
}

void GPrinterPictureWrapper::Update(int32_t force) {
  if (!force && !Model()->HasChanged()) return;
  Refresh(force);
  // Only asks for a repaint. The picture is recomposed when the draw message arrives and the flags
  // differ.
  InvalidateRect(GetDlgItem(fDialog, GetControlId(0)), nullptr, TRUE);
}

void GPrinterPictureWrapper::Overlay(uint16_t bitmapId) {
  HBITMAP overlay = LoadBitmapW(UIResourceModule(), MAKEINTRESOURCEW(bitmapId));
  if (!overlay) return;
  const SIZE size = BitmapSize(overlay);
  HDC source = CreateCompatibleDC(fShared->memory);
  HGDIOBJ before = SelectObject(source, overlay);
  // The area around the overlay takes the key colour and becomes the mask's
  // background, so XOR, AND with the mask, XOR leaves the picture there.
  HBRUSH key = CreateSolidBrush(kKeyColour);
  HGDIOBJ oldBrush = SelectObject(source, key);
  // Filling starts at the top left pixel, so that corner must belong to the surround. Areas of the
  // same colour that do not touch it stay part of the overlay.
  ExtFloodFill(source, 0, 0, GetPixel(source, 0, 0), FLOODFILLSURFACE);
  SelectObject(source, oldBrush);
  DeleteObject(key);
  HDC maskDc = CreateCompatibleDC(fShared->memory);
  HBITMAP mask = CreateBitmap(size.cx, size.cy, 1, 1, nullptr);
  HGDIOBJ maskBefore = SelectObject(maskDc, mask);
  // Copying colour into a monochrome bitmap turns pixels of the background colour white and the
  // others black, so this has to be set before the mask is copied.
  SetBkColor(source, kKeyColour);
  BitBlt(maskDc, 0, 0, size.cx, size.cy, source, 0, 0, SRCCOPY);
  BitBlt(fShared->memory, 0, 0, size.cx, size.cy, source, 0, 0, SRCINVERT);
  // Inside the overlay the mask is black, so this step clears the picture there and the last XOR
  // writes the overlay's own pixels.
  BitBlt(fShared->memory, 0, 0, size.cx, size.cy, maskDc, 0, 0, SRCAND);
  BitBlt(fShared->memory, 0, 0, size.cx, size.cy, source, 0, 0, SRCINVERT);
  // The earlier objects are selected back first, since the mask and the overlay cannot be deleted
  // while a DC holds them.
  SelectObject(maskDc, maskBefore);
  DeleteObject(mask);
  DeleteDC(maskDc);
  SelectObject(source, before);
  DeleteDC(source);
  DeleteObject(overlay);
}

void GPrinterPictureWrapper::Recompose() {
  if (!fShared->memory) return;
  // Takes the old composed bitmap out of the DC so that it can be deleted.
  SelectObject(fShared->memory, fShared->previous);
  if (fShared->composed) DeleteObject(fShared->composed);
  fShared->composed = LoadBitmapW(UIResourceModule(), MAKEINTRESOURCEW(kPicture));
  // The shared flags are not updated on this path, so the next draw request tries again.
  if (!fShared->composed) return;
  fShared->previous = SelectObject(fShared->memory, fShared->composed);
  // This is a system brush, so it is not deleted, unlike the key brush in Overlay.
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  HGDIOBJ oldBrush = SelectObject(fShared->memory, face);
  // Gives the picture's surround the dialog's face colour so that it blends in.
  ExtFloodFill(fShared->memory, 0, 0, GetPixel(fShared->memory, 0, 0), FLOODFILLSURFACE);
  SelectObject(fShared->memory, oldBrush);
  // The bits are tested in this order and the first one set wins. Bit 8 stands for both overlays,
  // with the tray drawn last and so on top.
  if (fFlags & 2) {
    Overlay(kTrayOverlay);
  } else if (fFlags & 4) {
    Overlay(kOtherOverlay);
  } else if (fFlags & 8) {
    Overlay(kOtherOverlay);
    Overlay(kTrayOverlay);
  }
  fShared->flags = fFlags;
}

int32_t GPrinterPictureWrapper::OnCommand(UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_DRAWITEM) return 0;
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  // Requests that concern only focus or selection are left alone, as the picture looks the same in
  // those states.
  if (!item || item->CtlID != GetControlId(0) || !(item->itemAction & ODA_DRAWENTIRE)) return 0;
  // Compared with the shared flags because another wrapper may have composed the bitmap for a
  // different set.
  if (fShared->flags != fFlags) Recompose();
  // With nothing to draw, the message still counts as handled.
  if (!fShared->memory || !fShared->composed) return 1;
  const SIZE size = BitmapSize(fShared->composed);
  const POINT origin = Model()->GetOrigin();
  BitBlt(item->hDC, origin.x, origin.y, size.cx, size.cy, fShared->memory, 0, 0, SRCCOPY);
  return 1;
}

// The page.

GPropertyPage* BuildConfigurePage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject*,
                                  int32_t flags) {
  auto* page =
      new GPropertyPage(entry, UIResourceModule(), kTemplate, context, flags, kHelpContext);
  static const GControlPair kModel[] = {{7013, 612}, {7010, kNoHelp}, {0, 0}};
  page->AddWrapper(new GFeatureListWrapper(new GPrinterModelFeature(context), kModel));
  static const GControlPair kDuplexUnit[] = {{7023, 607}, {0, 0}};
  page->AddWrapper(new GCheckValueWrapper(new GDuplexUnitFeature(context), kDuplexUnit, false));
  static const GControlPair kLargePaper[] = {{7067, 627}, {0, 0}};
  // Uses putBack, so the box is checked against the stored value after each click, unlike the
  // two-sided unit above.
  page->AddWrapper(new GCheckValueWrapper(new GScaleLargePaperFeature(context), kLargePaper, true));
  page->AddWrapper(new GOptionalSourcesWrapper(new GOptionalSourcesFeature(context)));
  // The length passed is 10: mode, count and eight sizes. The constructor uses it as its reading
  // limit.
  page->AddWrapper(new GNumberListWrapper(new GMemoryFeature(context),
                                          GNumberListWrapper::kMemorySizes,
                                          std::size(GNumberListWrapper::kMemorySizes)));
  page->AddWrapper(new GUpdateNowWrapper(new GUpdateNowFeature(context)));
  page->AddWrapper(new GPrinterPictureWrapper(new GConfigurePictureModel(context)));
  page->AddWrapper(new GAboutIconWrapper(new GAboutFeature(context)));
  page->BuildHelpMap();
  return page;
}
