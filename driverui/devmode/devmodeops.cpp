// The device mode's resolution and bin helpers, and the form-name side of
// the printer-bound device mode.
#include <algorithm>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "driverui/server/prtbase.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "support/lebytes.h"

using namespace devmode;

namespace {

// The print quality codes of the Windows device mode. They are negative so that they cannot be
// confused with a resolution in the same field.
constexpr int16_t kDmresDraft = -1, kDmresLow = -2, kDmresMedium = -3, kDmresHigh = -4;
// With this source the form name, not the paper number, selects the sheet.
constexpr int16_t kManualFormSource = 15;
// Named bins are numbered from here by their position in the list, so the first is 16690 and the
// third 16692.
constexpr int16_t kFirstExtraSource = 16690;

// The children of a list node.
std::vector<MPersistentObject*> Entries(MPersistentObject* list) {
  // Copies the child pointers into a vector so that callers can index and count them. A null list
  // gives an empty vector, which lets callers pass a failed lookup straight in. The entries still
  // belong to the tree.
  std::vector<MPersistentObject*> out;
  if (!list) return out;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next())
    if (it->Current()) out.push_back(it->Current());
  return out;
}

// Succeeds only if both halves exist, but x may already be overwritten when y is missing, so
// callers use the values only after a true result.
bool Pair(MPersistentObject* entry, int16_t* x, int16_t* y) {
  return StoreValue(entry, kvkeys::kResolutionX, x) && StoreValue(entry, kvkeys::kResolutionY, y);
}

// The field holds 32 characters including the terminator, so a valid name has at most 31. A field
// without a terminator gives an empty name, which FormIndexByName treats as no form.
std::u16string FormNameOf(const uint8_t* dm) {
  std::u16string name;
  for (size_t i = 0; i < 32; ++i) {
    char16_t c = LoadU16(dm + kFormName + 2 * i);
    if (c == 0) return name;
    name.push_back(c);
  }
  return std::u16string();  // not terminated inside its field
}

}  // namespace

// Turns a negative quality code into a resolution and bit depth. Quality records in the
// configuration decide alone if they exist; otherwise the code picks a position in the resolution
// list. The outputs may be null and are written only on success.
int32_t GDevModeBase::ResolutionForQuality(int16_t quality, int16_t* x, int16_t* y,
                                           int16_t* variant) {
  if (quality >= 0) return 0;
  MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  int16_t vx = 0, vy = 0, v = 1;
  if (MPersistentObject* records = StoreFind(configuration, kvkeys::kQualityRecords)) {
    for (MPersistentObject* record : Entries(records)) {
      int16_t mode = 0;
      if (!StoreValue(record, kvkeys::kQualityMode, &mode) || mode != quality ||
          !Pair(record, &vx, &vy))
        continue;
      StoreValue(record, kvkeys::kBitDepth, &v);
      if (x) *x = vx;
      if (y) *y = vy;
      if (variant) *variant = v;
      return 1;
    }
    // Records exist but none has this code, so the ranking by position is not tried.
    return 0;
  }
  std::vector<MPersistentObject*> list;
  // Entries without a complete pair are dropped first, so the positions below count usable
  // resolutions only.
  for (MPersistentObject* entry : Entries(StoreFind(configuration, kvkeys::kResolutionModes)))
    if (Pair(entry, &vx, &vy)) list.push_back(entry);
  if (list.empty()) return 0;
  size_t pick = 0;
  switch (quality) {
    case kDmresDraft:
    case kDmresLow:
      pick = 0;
      break;
    case kDmresMedium:
      // Three entries give index 1, the middle one. Two also give index 1, so medium and high then
      // pick the same resolution.
      pick = list.size() / 2;
      break;
    case kDmresHigh:
      pick = list.size() - 1;
      break;
    default:
      return 0;
  }
  Pair(list[pick], &vx, &vy);
  StoreValue(list[pick], kvkeys::kBitDepth, &v);
  if (x) *x = vx;
  if (y) *y = vy;
  if (variant) *variant = v;
  return 1;
}

// The reverse lookup, from a pair to its quality code. With a tree, a record that agrees with the
// current settings wins; failing that, the first record for the pair is used and its values are
// written into the tree. Callers that must not change settings pass a null tree.
int32_t GDevModeBase::QualityForResolution(int16_t x, int16_t y, MPersistentObject* tree,
                                           int16_t* mode) {
  MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  MPersistentObject* records = StoreFind(configuration, kvkeys::kQualityRecords);
  MPersistentObject* first = nullptr;
  for (MPersistentObject* record : Entries(records)) {
    int16_t rx = 0, ry = 0;
    if (!Pair(record, &rx, &ry) || rx != x || ry != y ||
        !StoreValue(record, kvkeys::kQualityMode, nullptr))
      continue;
    if (!first) first = record;
    bool exact = true;
    for (MPersistentObject* value : Entries(record)) {
      uint32_t key = value->GetKey();
      int16_t a = 0, b = 0;
      // Keys 323, 324 and 902 take no part in the comparison. A value that the tree does not hold
      // does not count against the record either.
      if (key == 323 || key == 324 || key == 902 || !StoreValue(value, key, &a)) continue;
      if (tree && StoreValue(tree, key, &b) && a != b) exact = false;
    }
    if (exact && tree) {
      StoreValue(record, kvkeys::kQualityMode, mode);
      return 1;
    }
  }
  if (!first) {
    // As in ResolutionForQuality, existing records rule out the fallback to the list.
    if (records) return 0;
    // Without quality records the list's order ranks the pairs.
    std::vector<MPersistentObject*> list =
        Entries(StoreFind(configuration, kvkeys::kResolutionModes));
    for (size_t i = 0; i < list.size(); ++i) {
      int16_t rx = 0, ry = 0;
      if (!Pair(list[i], &rx, &ry) || rx != x || ry != y) continue;
      // The last position is tested first, so a list with a single entry reports high. In a list
      // of four the first is draft, the second and third are medium, and the fourth is high.
      if (mode) *mode = i + 1 == list.size() ? kDmresHigh : i == 0 ? kDmresDraft : kDmresMedium;
      return 1;
    }
    return 0;
  }
  StoreValue(first, kvkeys::kQualityMode, mode);
  // The chosen record differs from the settings somewhere, so its values are copied over to make
  // them agree with the mode. Attributes that the tree lacks are not created.
  if (tree)
    for (MPersistentObject* value : Entries(first)) {
      uint32_t key = value->GetKey();
      int16_t a = 0;
      if (key == 323 || key == 324 || key == 902 || !StoreValue(value, key, &a)) continue;
      if (auto* target = dynamic_cast<GValueAttribute*>(StoreFind(tree, key))) target->SetValue(a);
    }
  return 1;
}

// Turns a bin number back into its name: 16692 - 16690 = 2 selects the third entry. Smaller
// numbers, positions past the end and empty names all return false.
bool GDevModeBase::BinNameForNumber(MPersistentObject* tree, int16_t number, RWCString* name) {
  MPersistentObject* sources = StoreFind(tree, kvkeys::kSettingsVersion);
  if (!sources || number < kFirstExtraSource) return false;
  std::vector<MPersistentObject*> list = Entries(sources);
  size_t index = static_cast<size_t>(number - kFirstExtraSource);
  auto* s = index < list.size() ? dynamic_cast<GStringAttribute*>(list[index]) : nullptr;
  if (!s || s->GetString().length() == 0) return false;
  if (name) *name = s->GetString();
  return true;
}

bool GDevModeBase::BinNumberForName(MPersistentObject* tree, const RWCString& name,
                                    int16_t* number) {
  std::vector<MPersistentObject*> list = Entries(StoreFind(tree, kvkeys::kSettingsVersion));
  // The index counts all children, including those that are not strings, so the numbers agree with
  // the positions that BinNameForNumber looks up.
  for (size_t i = 0; i < list.size() && name.length(); ++i)
    if (auto* s = dynamic_cast<GStringAttribute*>(list[i]); s && s->GetString() == name) {
      if (number) *number = static_cast<int16_t>(kFirstExtraSource + i);
      return true;
    }
  return false;
}

// Gives null when the store is absent or is not a printer, so the form-name methods have to test
// the result.
GPrinterBase* GDevMode::Printer() const { return dynamic_cast<GPrinterBase*>(fStore); }

// Finds the named form in the spooler's list and returns its position counted from 1; 0 means that
// it was not found or cannot be used.
int16_t GDevMode::FormIndexByName(const std::u16string& name, int32_t orientation) {
  GPrinterBase* printer = Printer();
  if (!printer || name.empty()) return 0;
  int16_t x = 600, y = 600;
  MPersistentObject* resolution = StoreFind(fTree, kvkeys::kResolution);
  StoreValue(resolution, kvkeys::kResolutionX, &x);
  StoreValue(resolution, kvkeys::kResolutionY, &y);
  MPersistentObject* device = printer->LoadNamedTree(365);
  auto* trays = dynamic_cast<GFormToTrayDatabase*>(StoreFind(device, kvkeys::kFormToTray));
  // Without any assignments the tray database must not filter the forms, so it is treated as
  // absent.
  if (trays && !trays->HasAssignments()) trays = nullptr;
  std::vector<GSpoolerForm> forms = printer->GetForms();
  int16_t found = 0;
  for (size_t i = 0; i < forms.size() && !found; ++i) {
    if (forms[i].fName != name) continue;
    auto position = static_cast<int16_t>(i + 1);
    // A form outside the printer's limits ends the search. It leaves by break, not return, so that
    // the tree loaded above is still released.
    if (!printer->IsFormWithinLimits(forms[i], static_cast<uint16_t>(x > 0 ? x : 600),
                                     static_cast<uint16_t>(y > 0 ? y : 600), orientation, 1))
      break;
    // Forms outside the built-in set get driver ids from 0x4000 upwards by position: position 120
    // gives 0x4077. A built-in form uses the mapped id instead. The qualified call runs the base
    // store's mapping directly and bypasses any override in the printer class.
    int16_t driver = static_cast<int16_t>(0x4000 + position - 1);
    if (forms[i].fFlags == FORM_BUILTIN &&
        !printer->GSettingsStore::SystemIdToDriverId(position, &driver))
      driver = 0;
    if (!trays || trays->HasForm(driver)) found = position;
  }
  StoreRelease(device);
  return found;
}

// Turns a form name into a driver paper id, with 0 for failure. A built-in form that has no
// mapping gets an id from its position only if allowUnlisted is set; other forms get one in any
// case.
int16_t GDevMode::FormByName(const std::u16string& name, int32_t orientation,
                             int32_t allowUnlisted) {
  GPrinterBase* printer = Printer();
  int16_t position = FormIndexByName(name, orientation);
  if (!printer || !position) return 0;
  std::vector<GSpoolerForm> forms = printer->GetForms();
  int16_t driver = 0;
  if (forms[position - 1].fFlags == FORM_BUILTIN) {
    if (printer->GSettingsStore::SystemIdToDriverId(position, &driver)) return driver;
    return allowUnlisted ? static_cast<int16_t>(0x3FFF + position) : 0;
  }
  return static_cast<int16_t>(0x3FFF + position);
}

void GDevMode::SettingsToPublic(MPersistentObject* tree, uint8_t* dm) {
  // The base call comes first because it writes the source and the field mask that are read back
  // below.
  GDevModeBase::SettingsToPublic(tree, dm);
  if (!tree || !dm) return;
  uint32_t fields = LoadU32(dm + kFields) & ~kDmFormName;
  int16_t paper = 0, position = 0;
  GPrinterBase* printer = Printer();
  // The system id doubles as the form's position in the spooler's list, counted from 1. It is
  // checked against the list's length before it is used as an index.
  if (static_cast<int16_t>(LoadU16(dm + kDefaultSource)) == kManualFormSource && printer &&
      StoreValue(tree, kvkeys::kPaperSize, &paper) &&
      fStore->DriverIdToSystemId(paper, &position)) {
    std::vector<GSpoolerForm> forms = printer->GetForms();
    if (position > 0 && static_cast<size_t>(position) <= forms.size()) {
      // Clearing the whole field first removes the tail of a longer earlier name and leaves the
      // terminator in place, since at most 31 characters are copied.
      for (size_t i = 0; i < 32; ++i) StoreU16(dm + kFormName + 2 * i, 0);
      const std::u16string& name = forms[position - 1].fName;
      for (size_t i = 0; i < name.size() && i < 31; ++i) StoreU16(dm + kFormName + 2 * i, name[i]);
      fields |= kDmFormName;
    }
  }
  StoreU32(dm + kFields, fields);
}

void GDevMode::PublicToSettings(const uint8_t* dm, MPersistentObject* tree) {
  // The base call sets the paper from the numeric field; the form name below then overrides it, so
  // this order must stay.
  GDevModeBase::PublicToSettings(dm, tree);
  if (!tree || !dm) return;
  uint32_t fields = LoadU32(dm + kFields);
  if (static_cast<int16_t>(LoadU16(dm + kDefaultSource)) != kManualFormSource ||
      !(fields & kDmFormName))
    return;
  int16_t unlisted = 0;
  StoreValue(fStore ? fStore->GetConfiguration() : nullptr, kvkeys::kScaleFromLargePaper,
             &unlisted);
  int32_t orientation = static_cast<int16_t>(LoadU16(dm + kOrientation)) == 2 ? 90 : 0;
  // Unlisted forms are accepted only if scaling from large paper is off. The orientation is passed
  // on because the printer's limits are tested for it.
  int16_t driver = FormByName(FormNameOf(dm), orientation, unlisted == 0 ? 1 : 0);
  // An unknown or unusable form name falls back to the locale's size class, the same default that
  // the base class uses for an unmapped paper number.
  if (!driver) driver = fStore ? fStore->GetLocaleSizeClass() : 1;
  if (auto* paper = dynamic_cast<GValueAttribute*>(StoreFind(tree, kvkeys::kPaperSize)))
    paper->SetValue(driver);
}
