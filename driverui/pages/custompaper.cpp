// Custom paper sizes: the scratch size, the limits, the units and the
// custom forms of the print server.
#include "driverui/pages/custompaper.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driverui/pages/papersize.h"
#include "driverui/pages/uicontext.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"

using namespace kvkeys;

namespace {

// Keeps the paper size being edited, the scratch, as an entry of the constraint composite and
// moves it to and from the stored custom sizes. LoadScratch fills it from a paper id, later edits
// go through ChangeScratch so that they are recorded, and SaveScratch and DeleteStoredScratch
// change the stored list through the context. A unit change is applied to the scratch, the limits
// and the stored sizes together, so their numbers stay comparable. Two free functions turn
// dimensions into edit text and back.
constexpr uint32_t kDisplayUnit = 285;
constexpr uint32_t kLimitTray = 977;
constexpr uint32_t kFirstPageTab = 0x40000054;
constexpr int16_t kTrayLimits = 17384;
constexpr int16_t kOtherLimits = 17386;

// The casts to unsigned char are needed because std::tolower is undefined for negative values
// other than EOF.
bool SameName(const RWCString& a, const std::string& b) {
  if (a.length() != b.size()) return false;
  for (size_t i = 0; i < b.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a.data()[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether an installed input device of the list has a tray with the id.
bool HasInstalledInputTray(MPersistentObject* devices, uint32_t trayId) {
  if (!devices) return false;
  for (std::unique_ptr<GIterator> it = devices->CreateIterator(); it && it->Next();) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    if (!device || device->GetDirection() != GPaperHandlingDevice::kInput || !device->IsInstalled())
      continue;
    for (std::unique_ptr<GIterator> tray = device->CreateIterator(); tray && tray->Next();)
      if (MPersistentObject* entry = tray->Current()) {
        auto* t = dynamic_cast<GTray*>(entry);
        // An entry that is not a GTray is matched by its key. Tray ids are taken as unsigned
        // 16-bit values here and in the constructor, so an id of -1 is 65535 on both sides.
        if ((t ? static_cast<uint16_t>(t->GetTrayId()) : entry->GetKey()) == trayId) return true;
      }
  }
  return false;
}

// Compares in 64 bits before narrowing, so a value beyond 32 bits ends at the maximum instead of
// wrapping.
uint32_t Clamp(uint64_t value, uint32_t minimum, uint32_t maximum) {
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return static_cast<uint32_t>(value);
}

}  // namespace

// Both limits start as 0 by 0 and stay so when the resolution or their medium cannot be found.
// Without setting 977 the limit id keeps its initial 17384. The limits are chosen once, here; a
// later change of the tray does not reach an existing object.
GCustomPaperFeature::GCustomPaperFeature(GUIContext* context) : GValueFeature(context, kPaperSize) {
  const uint32_t none = 0;
  fMin = std::make_unique<GCustomMediaSize>(0, "MinSize", kUnitHundredthInch, 0, 0, &none);
  fMax = std::make_unique<GCustomMediaSize>(0, "MaxSize", kUnitHundredthInch, 0, 0, &none);
  GSettingsAccessor settings = context->Settings();
  if (settings.Has(kLimitTray)) {
    int16_t tray = 0;
    settings.GetInt(kLimitTray, &tray);
    MPersistentObject* devices = context->Configuration().FindList(kOutputDevices);
    fLimitId =
        HasInstalledInputTray(devices, static_cast<uint16_t>(tray)) ? kTrayLimits : kOtherLimits;
  }
  // The minimum has the id after the maximum's: 17384 holds the largest size and 17385 the
  // smallest.
  LoadFromPaper(fMin.get(), static_cast<int16_t>(fLimitId + 1));
  LoadFromPaper(fMax.get(), fLimitId);
}

GCustomPaperFeature::~GCustomPaperFeature() = default;

void GCustomPaperFeature::LoadFromPaper(GCustomMediaSize* size, int16_t id) {
  int16_t resolution = 0;
  fContext->Settings().GetInt(kResolutionX, &resolution);
  if (resolution <= 0) return;
  const auto r = static_cast<uint16_t>(resolution);
  GMedia* medium = fContext->Configuration().FindMedia(id, 0, r, r);
  if (!medium || medium->GetXResolution() == 0 || medium->GetYResolution() == 0) return;
  const GSize16 dots = medium->GetPaperSize();
  // Rounds dots to hundredths of an inch: 5100 dots at 600 per inch are 8.5 inches, so 850.
  // Negative results become 0 first, because converting them to an unsigned type is undefined.
  auto hundredths = [](int16_t value, uint16_t res) {
    double v = std::floor(static_cast<double>(value) / res * 100 + 0.5);
    return static_cast<uint32_t>(std::max(v, 0.0));
  };
  // The dimensions arrive in hundredths of an inch, so the size takes that unit for loading and
  // then returns to the one it had.
  const int32_t unit = size->GetUnit();
  size->SetUnitAndSize(kUnitHundredthInch, hundredths(dots.cx, medium->GetXResolution()),
                       hundredths(dots.cy, medium->GetYResolution()));
  size->SetUnit(unit);
}

int16_t GCustomPaperFeature::GetState() {
  // A missing tab value reads as 0 and leaves the feature enabled.
  int16_t tab = 0;
  fContext->Constraints().GetInt(kFirstPageTab, &tab);
  return tab == 1 || tab == 2 ? kStateHidden : kStateEnabled;
}

// Delegates to a temporary paper size feature. SetPaperSizePlain writes the same setting without
// that step.
void GCustomPaperFeature::SetValue(int16_t value) { GPaperSizeFeature(fContext).SetValue(value); }

int32_t GCustomPaperFeature::HasChanged() {
  GSettingsAccessor settings = fContext->Settings();
  return settings.HasChanged(kPaperSize) || settings.HasChanged(kCustomMediaSizes) ||
         settings.HasChanged(kDifferentFirstPage) ||
         fContext->Constraints().HasChanged(kCustomScratchKey);
}

MPersistentObject* GCustomPaperFeature::StoredList() {
  return fContext->Settings().FindComposite(kCustomMediaSizes);
}

// Looked up anew on each call, because LoadScratch and a successful SaveScratch put a different
// object under the key. Do not keep the pointer across either of them.
GCustomMediaSize* GCustomPaperFeature::Scratch() {
  MPersistentObject* constraints = fContext->Constraints().Composite();
  const uint32_t key = kCustomScratchKey;
  return constraints ? dynamic_cast<GCustomMediaSize*>(constraints->FindByKey(&key)) : nullptr;
}

// Does nothing when no scratch has been loaded, so the setters built on it have no effect before
// LoadScratch.
void GCustomPaperFeature::ChangeScratch(const std::function<void(GCustomMediaSize&)>& change) {
  MPersistentObject* constraints = fContext->Constraints().Composite();
  GCustomMediaSize* scratch = Scratch();
  if (!constraints || !scratch) return;
  auto* own = dynamic_cast<GCustomMediaSize*>(constraints->RemoveDescendant(scratch));
  if (!own) return;
  // Recorded while the object still has its old values; HasChanged then reports the scratch key to
  // the wrappers.
  fContext->RecordChange(own, std::nullopt);
  change(*own);
  constraints->AddChild(own);
}

void GCustomPaperFeature::LoadScratch(int16_t id) {
  MPersistentObject* constraints = fContext->Constraints().Composite();
  if (!constraints) return;
  const uint32_t key = kCustomScratchKey;
  GCustomMediaSize* fresh = nullptr;
  // An ordinary paper id gives an unnamed scratch with that paper's dimensions, as a starting
  // point for a new size.
  if (!IsCustomPaperId(id)) {
    fresh = new GCustomMediaSize(0, "", kUnitHundredthInch, 0, 0, &key);
    LoadFromPaper(fresh, id);
  } else if (!StoredList()) {
    return;  // no list: the scratch stays as it was
  } else if (GCustomMediaSize* stored = FindStoredById(id)) {
    fresh = stored->Copy();
    // The copy must carry the scratch key, or Scratch() would not find it.
    fresh->SetKey(key);
  } else {
    // A custom id that the list does not hold falls back to the dimensions of paper 1.
    fresh = new GCustomMediaSize(0, "", kUnitHundredthInch, 0, 0, &key);
    LoadFromPaper(fresh, 1);
  }
  // Recorded, so that the features watching the scratch see it change.
  if (GCustomMediaSize* old = Scratch()) {
    fContext->RecordChange(old, std::nullopt);
    StoreRelease(constraints->RemoveDescendant(old));
  } else {
    fContext->RecordChange(fresh, std::nullopt);
  }
  constraints->AddChild(fresh);
}

void GCustomPaperFeature::RenameScratch(const std::string& name) {
  ChangeScratch([&](GCustomMediaSize& s) { s.SetName(RWCString(name.c_str())); });
}

std::string GCustomPaperFeature::GetScratchName() {
  GCustomMediaSize* s = Scratch();
  return s ? std::string(s->GetName().data(), s->GetName().length()) : std::string();
}

int16_t GCustomPaperFeature::GetScratchId() { return Scratch() ? Scratch()->GetId() : 0; }
uint32_t GCustomPaperFeature::GetScratchWidth() { return Scratch() ? Scratch()->GetSize().cx : 0; }
uint32_t GCustomPaperFeature::GetScratchHeight() { return Scratch() ? Scratch()->GetSize().cy : 0; }

void GCustomPaperFeature::SetScratchWidth(uint32_t value) {
  ChangeScratch([&](GCustomMediaSize& s) { s.SetSize(value, s.GetSize().cy); });
}

void GCustomPaperFeature::SetScratchHeight(uint32_t value) {
  ChangeScratch([&](GCustomMediaSize& s) { s.SetSize(s.GetSize().cx, value); });
}

// Tries the name as typed first and walks all form names only when that fails.
bool GCustomPaperFeature::IsScratchNameStandard() {
  const std::string name = GetScratchName();
  if (fContext->IsBuiltInForm(RWWString(std::u16string(name.begin(), name.end()).c_str())))
    return true;
  // The print server's form names do not differ by case alone.
  struct Search {
    std::string name;
    bool found = false;
  } search{name};
  fContext->EnumBuiltInFormNames(
      [](int32_t, int16_t, const char16_t* form, void* user) -> int32_t {
        auto* s = static_cast<Search*>(user);
        std::string narrow;
        for (const char16_t* c = form; c && *c; ++c)
          narrow.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
        // Returning 0 ends the enumeration at the first match; going on would let a later name
        // overwrite the result.
        s->found = SameName(RWCString(narrow.c_str()), s->name);
        return s->found ? 0 : 1;
      },
      &search);
  return search.found;
}

int32_t GCustomPaperFeature::IsScratchStored() {
  GCustomMediaSize* s = Scratch();
  GCustomMediaSize* stored = s ? FindStoredByName(GetScratchName()) : nullptr;
  // Compared in micrometres, so the units the two sizes currently use do not matter.
  return stored && stored->GetSizeInUnit(kUnitMicrometre) == s->GetSizeInUnit(kUnitMicrometre);
}

// Entries with ids outside the custom range are passed over, even if their name matches. The first
// match is returned and still belongs to the list.
GCustomMediaSize* GCustomPaperFeature::FindStoredByName(const std::string& name) {
  MPersistentObject* list = StoredList();
  if (!list) return nullptr;
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();)
    if (auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
        size && IsCustomPaperId(size->GetId()) && SameName(size->GetName(), name))
      return size;
  return nullptr;
}

GCustomMediaSize* GCustomPaperFeature::FindStoredById(int16_t id) {
  MPersistentObject* list = StoredList();
  if (!list) return nullptr;
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();)
    if (auto* size = dynamic_cast<GCustomMediaSize*>(it->Current()); size && size->GetId() == id)
      return size;
  return nullptr;
}

void GCustomPaperFeature::ForEachStored(
    const std::function<void(const std::string& name, int16_t id)>& visit) {
  MPersistentObject* list = StoredList();
  if (!list) return;
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();) {
    auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
    // The list's first entry is the unnamed size of the job settings.
    if (!size || size->GetName().length() == 0) continue;
    visit(std::string(size->GetName().data(), size->GetName().length()), size->GetId());
  }
}

int32_t GCustomPaperFeature::SaveScratch() {
  MPersistentObject* constraints = fContext->Constraints().Composite();
  MPersistentObject* list = StoredList();
  GCustomMediaSize* scratch = Scratch();
  if (!constraints || !list || !scratch) return 0;
  // Turns a landscape size upright before it is stored: 1100 by 850 becomes 850 by 1100.
  if (scratch->GetSize().cy < scratch->GetSize().cx)
    ChangeScratch([](GCustomMediaSize& s) { s.SetSize(s.GetSize().cy, s.GetSize().cx); });
  auto* own = dynamic_cast<GCustomMediaSize*>(constraints->RemoveDescendant(Scratch()));
  if (!own) return 0;
  fContext->RecordChange(own, std::nullopt);
  // The size enters the list without the scratch key. If the form cannot be added, the key is put
  // back below so that Scratch() finds the object again.
  own->SetKey(0);
  if (!fContext->AddCustomForm(own, list)) {
    own->SetKey(kCustomScratchKey);
    constraints->AddChild(own);
    return 0;
  }
  // The list holds the saved size now; the scratch is a copy of it.
  GCustomMediaSize* copy = own->Copy();
  copy->SetKey(kCustomScratchKey);
  constraints->AddChild(copy);
  return 1;
}

// Finds its target by the scratch's name alone, so a caller must set that name first. The paper
// size and the target paper size are moved to the default paper before the form goes, so that
// neither is left with the id of a deleted size.
void GCustomPaperFeature::DeleteStoredScratch() {
  GCustomMediaSize* stored = FindStoredByName(GetScratchName());
  MPersistentObject* list = StoredList();
  if (!stored || !list) return;
  GSettingsAccessor settings = fContext->Settings();
  // Paper 1 serves when the defaults hold no paper size.
  int16_t fallback = 1;
  fContext->Defaults().GetInt(kPaperSize, &fallback);
  if (GetValue() == stored->GetId()) SetValue(fallback);
  int16_t target = 0;
  if (settings.GetInt(kTargetPaperSize, &target) && target == stored->GetId())
    settings.SetInt(kTargetPaperSize, fallback);
  const int16_t current = GetValue();
  // An ordinary paper id is not affected by renumbering, so there is nothing to find again.
  if (!IsCustomPaperId(current)) {
    fContext->DeleteCustomForm(stored, list);
    return;
  }
  // Ids follow the forms' positions: find the current size again by name.
  GCustomMediaSize* currentSize = FindStoredById(current);
  // Copied as a string, so that nothing below depends on the entry once the list has changed.
  const std::string name =
      currentSize ? std::string(currentSize->GetName().data(), currentSize->GetName().length())
                  : std::string();
  if (!fContext->DeleteCustomForm(stored, list)) return;
  // With an earlier form gone, the current size may move from 16386 to 16385, for example. An
  // unnamed size is not searched for; like a name that is no longer found, it leads to the default
  // paper.
  GCustomMediaSize* again = name.empty() ? nullptr : FindStoredByName(name);
  // When the size is found again only its id has changed, not the paper, so the setting is written
  // directly.
  SetPaperSizePlain(again ? again->GetId() : fallback);
}

// Not a plain read: the unit is settled here and applied through SetUnit, which writes setting
// 285. There 1 means inches and 2 micrometres; another value, or none, asks the regional settings.
// Later calls therefore find 1 or 2.
int32_t GCustomPaperFeature::GetUnit() {
  int16_t shown = 0;
  fContext->Settings().GetInt(kDisplayUnit, &shown);
  int32_t unit = kUnitMicrometre;
  if (shown == 1)
    unit = kUnitHundredthInch;
  else if (shown != 2 && RegionalUnitIsInches())
    unit = kUnitHundredthInch;
  SetUnit(unit);
  return unit;
}

void GCustomPaperFeature::SetUnit(int32_t unit) {
  // GetUnit comes through here each time, so the scratch is touched only when its unit differs.
  // Otherwise each read of the unit would record a change.
  if (Scratch() && Scratch()->GetUnit() != unit)
    ChangeScratch([&](GCustomMediaSize& s) { s.SetUnit(unit); });
  fMin->SetUnit(unit);
  fMax->SetUnit(unit);
  if (MPersistentObject* list = StoredList())
    for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();)
      if (auto* size = dynamic_cast<GCustomMediaSize*>(it->Current())) size->SetUnit(unit);
  fContext->Settings().SetInt(kDisplayUnit, unit == kUnitMicrometre ? 2 : 1);
}

uint32_t GCustomPaperFeature::GetMinWidth() const { return fMin->GetSize().cx; }
uint32_t GCustomPaperFeature::GetMinHeight() const { return fMin->GetSize().cy; }
uint32_t GCustomPaperFeature::GetMaxWidth() const { return fMax->GetSize().cx; }
uint32_t GCustomPaperFeature::GetMaxHeight() const { return fMax->GetSize().cy; }

void GCustomPaperFeature::SetPaperSizePlain(int16_t id) {
  fContext->Settings().SetInt(kPaperSize, id);
}

std::u16string FormatCustomDimension(uint32_t value, bool inches, char16_t separator) {
  char buffer[48];
  if (!inches) {
    // Rounds micrometres to whole millimetres: 209900 plus 500, divided by 1000, gives 210. The
    // sum is formed in 64 bits so that it cannot wrap.
    std::snprintf(buffer, sizeof buffer, "%lu",
                  static_cast<unsigned long>((static_cast<uint64_t>(value) + 500) / 1000));
    return std::u16string(buffer, buffer + std::strlen(buffer));
  }
  std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(value / 100));
  std::u16string text(buffer, buffer + std::strlen(buffer));
  // Two digits with a leading zero, so 1105 reads 11.05 and not 11.5.
  std::snprintf(buffer, sizeof buffer, "%02lu", static_cast<unsigned long>(value % 100));
  return text + separator + std::u16string(buffer, buffer + std::strlen(buffer));
}

std::optional<uint32_t> ParseCustomDimension(const std::u16string& typed, bool inches,
                                             char16_t separator, uint32_t minimum,
                                             uint32_t maximum) {
  std::string text;
  // A character outside ASCII becomes a question mark, which ends the number.
  for (char16_t c : typed.substr(0, 15)) text.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  if (!inches) {
    // A decimal number, read whole into 64 bits (saturating) so that a long
    // one clamps to the maximum instead of wrapping.
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    uint64_t number = 0;
    // The cap of 2 to the power 40 leaves room in 64 bits for the factor 10 here and the factor
    // 1000 below. Reading stops at the first non-digit, so both "210mm" and "210.7" give 210.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
      number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(text[i] - '0'), 1ull << 40);
    // A minus sign before zero is accepted and ends at the minimum.
    if (negative && number != 0) return std::nullopt;
    return Clamp(number * 1000, minimum, maximum);
  }
  // The regional separator is replaced by a point for strtof: with a comma, "8,5" becomes "8.5"
  // and then 850.
  if (size_t at = text.find(static_cast<char>(separator < 0x80 ? separator : '.'));
      at != std::string::npos)
    text[at] = '.';
  const char* begin = text.c_str();
  char* end = nullptr;
  const float number = std::strtof(begin, &end);
  if (end == begin || std::isnan(number) || number < 0) return std::nullopt;
  const double hundredths = std::trunc(static_cast<double>(number) * 100 + 0.5);
  // Tested while still a double, because infinity or a huge number cannot be converted to
  // uint64_t.
  if (hundredths >= static_cast<double>(maximum)) return maximum;
  return Clamp(static_cast<uint64_t>(hundredths), minimum, maximum);
}
