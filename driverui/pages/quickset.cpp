// The Quick Set pool and the Quick Set feature of the document pages.
#include "driverui/pages/quickset.h"

#include <vector>

#include "driverui/pages/custompaper.h"
#include "driverui/pages/pagetext.h"
#include "driverui/pages/papersize.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "driverui/pages/watermarkselect.h"
#include "driverui/server/peruser.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/os/unicode.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/window/messagebox.h"

using namespace kvkeys;

namespace {

// Keeps named sets of settings as records in one pool, each holding a name, a per-user mark and
// the values it carries. The pool is merged from a shared and a per-user object on loading, filled
// from the configuration when it is new, and split again on saving. Storing copies the sheet's
// settings into a record; applying sends a record's values back to the sheet as change records.
// The feature objects of one context share a counted state, and the last one to go removes the
// default entry. Storing, renaming and removing log the pool before they edit it.
constexpr uint32_t kModifiedFlag = 377;
constexpr uint32_t kPerUserMark = 1124;
constexpr uint32_t kCustomSizeName = 0x40000018;
constexpr uint32_t kPredefinedQuickSets = 431;
constexpr uint32_t kPredefinedName = 432;
constexpr uint32_t kLocaleQuickSet = 1003;
constexpr uint32_t kBackCoverMode = 920;
constexpr uint32_t kAccessoryModeSwitch = kScanner;  // 918
constexpr uint32_t kAccessoryMode = 1004;
constexpr uint32_t kAdministratorLocks = 1102;
constexpr uint32_t kQuickSetButtons = 0x400000DE;
constexpr uint32_t kDisplayUnit = 285;
constexpr RWClassID kValueClass = 763;
constexpr RWClassID kStringClass = 776;
constexpr RWClassID kFormToTrayClass = 1012;

constexpr uint16_t kTooMany = 11012;
constexpr uint16_t kQuickSetsCaption = 11056;

constexpr const char16_t* kSharedPoolName = u"QuicksetPool";
constexpr const char16_t* kUserPoolLeaf = u"QuicksetPoolData\\QuicksetPool";

// Null in gives null out, so a caller may pass a store that failed to load.
MPersistentObject* Child(MPersistentObject* node, uint32_t key) {
  return node ? node->FindByKey(&key) : nullptr;
}

// The record's own (direct) child with the key.
MPersistentObject* DirectChild(MPersistentObject* node, uint32_t key) {
  if (!node) return nullptr;
  for (std::unique_ptr<GIterator> it = node->CreateIterator(); it->Next();)
    if (it->Current() && it->Current()->GetKey() == key) return it->Current();
  return nullptr;
}

// Leaves *value alone when the child is missing or is no number; RecordIntOr relies on this to
// return its fallback.
bool RecordInt(MPersistentObject* record, uint32_t key, int16_t* value) {
  auto* v = dynamic_cast<GValueAttribute*>(DirectChild(record, key));
  if (v) *value = v->GetValue();
  return v != nullptr;
}

int16_t RecordIntOr(MPersistentObject* record, uint32_t key, int16_t fallback) {
  RecordInt(record, key, &fallback);
  return fallback;
}

// Missing, of another type and empty all come back as an empty string. A caller that must tell
// them apart checks DirectChild as well.
std::string RecordString(MPersistentObject* record, uint32_t key) {
  auto* s = dynamic_cast<GStringAttribute*>(DirectChild(record, key));
  return s ? std::string(s->GetString().data(), s->GetString().length()) : std::string();
}

// A number already there is changed in place, so pointers to it stay valid. A child of another
// type gives way to a new one, which keeps one child per key.
void PutInt(MPersistentObject* record, uint32_t key, int16_t value) {
  if (auto* v = dynamic_cast<GValueAttribute*>(DirectChild(record, key))) {
    v->SetValue(value);
    return;
  }
  StoreRelease(record->RemoveDescendant(DirectChild(record, key)));
  record->AddChild(new GValueAttribute(value, &key));
}

void PutString(MPersistentObject* record, uint32_t key, const std::string& text) {
  if (auto* s = dynamic_cast<GStringAttribute*>(DirectChild(record, key))) {
    s->SetString(RWCString(text.c_str()));
    return;
  }
  if (MPersistentObject* other = DirectChild(record, key))
    StoreRelease(record->RemoveDescendant(other));
  record->AddChild(new GStringAttribute(text.c_str(), &key));
}

// Only a value the record holds.
void ReplaceInt(MPersistentObject* record, uint32_t key, int16_t value) {
  if (DirectChild(record, key)) PutInt(record, key, value);
}

void Drop(MPersistentObject* record, uint32_t key) {
  if (MPersistentObject* child = DirectChild(record, key))
    StoreRelease(record->RemoveDescendant(child));
}

std::string NameOf(MPersistentObject* record) { return RecordString(record, kQuickSetName); }

bool AtLeastVersion5() {
  GOSFactory* factory = GOSFactory::Instance();
  OsVersionRecord version{};
  // The major version is the upper half of the number: 0x00050001 shifted right by 16 gives 5.
  // Without a factory or an answer the result is false, and the per-user pool is not used.
  return factory && factory->GetOsVersion(&version) && (version.version >> 16) >= 5;
}

MPersistentObject* NewPool() {
  const uint32_t key = kQuickSetPoolKey;
  return new GAttributeComposite(&key);
}

// Returns a list taken beforehand, so callers can remove or add records in their loop without
// disturbing an iterator. The pointers still belong to the pool.
std::vector<MPersistentObject*> Records(MPersistentObject* pool) {
  std::vector<MPersistentObject*> out;
  if (!pool) return out;
  for (std::unique_ptr<GIterator> it = pool->CreateIterator(); it->Next();)
    if (it->Current()) out.push_back(it->Current());
  return out;
}

// Unit 285 of a record: when 0, 1 for a user whose "iMeasure" is "1", else 2.
void FixUnit(MPersistentObject* record) {
  int16_t unit = 0;
  // A record without unit 285 is left without it; just a stored 0 is replaced.
  if (RecordInt(record, kDisplayUnit, &unit) && unit == 0)
    PutInt(record, kDisplayUnit, RegionalUnitIsInches() ? 1 : 2);
}

}  // namespace

// Defined here, where custompaper.h is included, because destroying the owned custom paper feature
// needs its complete type.
GQuickSetShared::GQuickSetShared() = default;
GQuickSetShared::~GQuickSetShared() = default;

// Shared records come first and the user's own replace those of the same name: shared A and B with
// own B and C give A, the user's B, and C. The result is null when there is no printer store or
// factory, or when neither pool loads.
MPersistentObject* LoadQuickSetPool(GUIContext* context) {
  GUISettingsStore* store = context->Record()->printer;
  GOSFactory* factory = GOSFactory::Instance();
  if (!store || !factory) return nullptr;
  MPersistentObject* pool = factory->LoadObjectByName(store, kSharedPoolName, 0);
  if (pool && !dynamic_cast<GAttributeComposite*>(pool)) {
    StoreRelease(pool);  // not a pool
    pool = nullptr;
  }
  if (pool) pool->SetKey(kQuickSetPoolKey);
  // Somebody who may save system settings, or an older system, works on the shared pool alone.
  if (!AtLeastVersion5() || !context->CannotSaveSystemSettings()) return pool;
  const std::u16string name = PerUserObjectName(store, kUserPoolLeaf);
  MPersistentObject* user =
      name.empty() ? nullptr : factory->LoadObjectByName(store, name.c_str(), 0);
  if (user && !dynamic_cast<GAttributeComposite*>(user)) {
    StoreRelease(user);
    user = nullptr;
  }
  if (!user) return pool;
  user->SetKey(kQuickSetPoolKey);
  if (!pool) return user;
  for (MPersistentObject* record : Records(user)) {
    // SaveQuickSetPool picks the user's records by the value 1, so a mark loaded with another
    // value would lose its record at the next save.
    if (DirectChild(record, kPerUserMark)) PutInt(record, kPerUserMark, 1);
    const std::string recordName = NameOf(record);
    for (MPersistentObject* shared : Records(pool))
      if (NameOf(shared) == recordName) {
        StoreRelease(pool->RemoveDescendant(shared));
        break;
      }
    // A deep copy, because the user's pool and its records are released after the loop.
    pool->AddChild(record->DeepCopy());
  }
  StoreRelease(user);
  return pool;
}

void SeedQuickSetPool(GUIContext* context, MPersistentObject* pool) {
  // The feature joins the context's shared state, or creates it for the length of this call when
  // no other feature is alive.
  GQuickSetFeature feature(context);
  MPersistentObject* list = context->Configuration().FindComposite(kPredefinedQuickSets);
  if (!list || !pool) return;
  const std::string locale = feature.GetLocaleQuickSetName();
  for (MPersistentObject* entry : Records(list)) {
    // The template sits in the same list but merely names the settings a record carries, so it
    // must not turn into a Quick Set.
    if (entry->GetKey() == kQuickSetTemplate) continue;
    MPersistentObject* copy = entry->DeepCopy();
    copy->SetKey(0);
    int16_t nameId = 0;
    // The configuration names an entry by the number of a text. That number is looked up and
    // replaced by the text itself, since the pool is searched by name.
    RecordInt(copy, kPredefinedName, &nameId);
    Drop(copy, kPredefinedName);
    const std::string name = NarrowText(UIText(static_cast<uint16_t>(nameId)));
    if (!locale.empty() && name == locale) {
      // The entry for the user's locale takes the current default paper and bin. ReplaceInt adds
      // neither to an entry that lacks it.
      ReplaceInt(copy, kPaperSize, context->GetDefaultPaperSize());
      ReplaceInt(copy, kOutputBin, feature.DefaultOutputBin());
    }
    PutString(copy, kQuickSetName, name);
    pool->AddChild(copy);
  }
}

// Returns 0 without writing when something it needs is missing. A per-user save on a system below
// version 5 falls through to the shared object and writes the whole pool there.
int32_t SaveQuickSetPool(MPersistentObject* pool, int32_t perUser, GUISettingsStore* printer) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!pool || !printer || !factory) return 0;
  if (perUser && AtLeastVersion5()) {
    const std::u16string name = PerUserObjectName(printer, kUserPoolLeaf);
    if (name.empty()) return 0;  // no per-user store without the printer's UUID
    std::unique_ptr<MPersistentObject, void (*)(MPersistentObject*)> own(NewPool(), StoreRelease);
    // Copies, because the temporary pool owns its children and releases them on return, while the
    // open pool keeps its own.
    for (MPersistentObject* record : Records(pool))
      if (RecordIntOr(record, kPerUserMark, 0) == 1) own->AddChild(record->DeepCopy());
    return factory->SaveObjectByName(printer, name.c_str(), own.get());
  }
  return factory->SaveObjectByName(printer, kSharedPoolName, pool);
}

// ---- the feature

GQuickSetFeature::GQuickSetFeature(GUIContext* context)
    : GFeature(context), fWatermarks(std::make_unique<GWatermarkSelectFeature>(context)) {
  // The first feature on a context creates the state and later ones find it there, so they see the
  // same limit, default name and custom papers.
  fShared = context->QuickSetShared();
  if (!fShared) {
    fShared = new GQuickSetShared;
    context->SetQuickSetShared(fShared);
  }
  ++fShared->useCount;
}

GQuickSetFeature::~GQuickSetFeature() {
  // The iterator walks the pool, so it goes before a record may be removed below.
  fIterator.reset();
  if (--fShared->useCount != 0) return;
  // The default entry lives only as long as the sheet: it is never stored.
  if (!fShared->defaultName.empty()) {
    // Asks the context directly: GetPool could fill a new pool at this point, just as the sheet is
    // closing.
    if (MPersistentObject* pool = fContext->GetQuickSetPool(nullptr, nullptr))
      if (MPersistentObject* record = FindQuickSet(fShared->defaultName, pool))
        StoreRelease(pool->RemoveDescendant(record));
  }
  // Cleared before the delete, so that the context keeps no dangling pointer and the next feature
  // starts a fresh state.
  fContext->SetQuickSetShared(nullptr);
  delete fShared;
}

int16_t GQuickSetFeature::GetState() { return kStateEnabled; }

uint32_t GQuickSetFeature::LockFlags() {
  uint32_t flags = GFeature::LockFlags();
  // Clears bit 0 and keeps the others that GFeature reports, so 3 becomes 2 for a user who cannot
  // save system settings.
  if (fContext->CannotSaveSystemSettings()) flags &= ~1u;
  return flags;
}

int16_t GQuickSetFeature::SheetInt(uint32_t key) {
  int16_t value = 0;
  fContext->Settings().GetInt(key, &value);
  return value;
}

std::string GQuickSetFeature::SheetString(uint32_t key) {
  std::string text;
  fContext->Settings().GetString(key, &text);
  return text;
}

// Fills the pool with the predefined entries when the context reports through existing that there
// was none. An existing pool is left as it is, so entries the user removed do not come back.
MPersistentObject* GQuickSetFeature::GetPool() {
  int32_t existing = 1;
  GAttributeComposite anchor;
  MPersistentObject* pool = fContext->GetQuickSetPool(&anchor, &existing);
  if (pool && !existing) SeedQuickSetPool(fContext, pool);
  return pool;
}

// Compares names exactly, including case, and returns the first match. A record without a name is
// skipped even when the name sought is empty. The pointer is valid until that record is removed
// from the pool.
MPersistentObject* GQuickSetFeature::FindQuickSet(const std::string& name,
                                                  MPersistentObject* pool) {
  for (MPersistentObject* record : Records(pool))
    if (DirectChild(record, kQuickSetName) && NameOf(record) == name) return record;
  return nullptr;
}

bool GQuickSetFeature::QuickSetExists(const std::string& name) {
  return FindQuickSet(name, GetPool()) != nullptr;
}

// Has to be called before NextQuickSet, which otherwise returns false at once. The pool must
// outlive the walk.
void GQuickSetFeature::ResetQuickSetIterator(MPersistentObject* pool) {
  fIterator = pool ? pool->CreateIterator() : nullptr;
}

bool GQuickSetFeature::NextQuickSet(std::string* name, int32_t* shared) {
  while (fIterator && fIterator->Next()) {
    MPersistentObject* record = fIterator->Current();
    if (!record) continue;
    // Records can come from the configuration or an administrator with unit 0. Settling it here
    // lets them compare equal to what MakeQuickSetRecord builds.
    FixUnit(record);
    *name = NameOf(record);
    *shared = RecordIntOr(record, kPerUserMark, 0) == 1 ? 0 : 1;
    return true;
  }
  return false;
}

bool GQuickSetFeature::GetCurrentQuickSetName(std::string* name) {
  return fContext->Settings().GetString(kQuickSetName, name) != 0;
}

void GQuickSetFeature::SetCurrentQuickSetName(const std::string& name) {
  fContext->Settings().SetString(kQuickSetName, name);
}

int16_t GQuickSetFeature::GetModifiedFlag() { return SheetInt(kModifiedFlag); }

void GQuickSetFeature::SetModifiedFlag(int16_t value) {
  fContext->Settings().SetInt(kModifiedFlag, value);
}

// Must run before the edit, or the logged state would already contain it. IsPoolChangeLogged later
// looks for the same key.
void GQuickSetFeature::RecordPool() {
  MPersistentObject* pool = GetPool();
  if (!pool) return;
  // A deep copy: the records change in place afterwards.
  std::unique_ptr<MPersistentObject, void (*)(MPersistentObject*)> copy(pool->DeepCopy(),
                                                                        StoreRelease);
  copy->SetKey(kQuickSetPoolKey);
  fContext->RecordChange(copy.get(), std::nullopt);
}

// Starts from 1, which the administrator's stored bin replaces. An accessory mode that is switched
// on overrides both: modes 1 and 2 give 4, mode 3 gives 12, and other modes give 2.
int16_t GQuickSetFeature::DefaultOutputBin() {
  int16_t bin = 1;
  if (MPersistentObject* admin = fContext->LoadQuickSetStore()) {
    if (auto* v = dynamic_cast<GValueAttribute*>(Child(admin, kOutputBin))) bin = v->GetValue();
    StoreRelease(admin);
  }
  if (SheetInt(kAccessoryModeSwitch) == 1) {
    switch (SheetInt(kAccessoryMode)) {
      case 1:
      case 2:
        return 4;
      case 3:
        return 12;
      default:
        return 2;
    }
  }
  return bin;
}

// The template's children decide which settings are taken, and one the sheet does not hold is left
// out. The caller owns the new record, which has neither name nor mark yet.
MPersistentObject* GQuickSetFeature::MakeQuickSetRecord() {
  auto* record = new GAttributeComposite();
  GSettingsAccessor settings = fContext->Settings();
  MPersistentObject* keys = fContext->Configuration().FindComposite(kQuickSetTemplate);
  for (MPersistentObject* child : Records(keys))
    if (MPersistentObject* copy = settings.CloneAttribute(child->GetKey())) record->AddChild(copy);
  const int16_t paper = SheetInt(kPaperSize);
  // A custom size is kept by id and by name, so that ApplyQuickSet can tell whether the id still
  // means the same paper. With no stored paper for the id, the sheet itself goes to size 1.
  if (IsCustomPaperId(paper)) {
    GCustomMediaSize* stored =
        fShared->customPaper ? fShared->customPaper->FindStoredById(paper) : nullptr;
    // A second search makes sense just when the custom paper feature did not exist for the first
    // one.
    if (!stored && !fShared->customPaper) {
      fShared->customPaper = std::make_unique<GCustomPaperFeature>(fContext);
      stored = fShared->customPaper->FindStoredById(paper);
    }
    if (stored)
      PutString(record, kCustomSizeName,
                std::string(stored->GetName().data(), stored->GetName().length()));
    else
      settings.SetInt(kPaperSize, 1);
  }
  FixUnit(record);
  // Bin 1 is replaced by the default bin of the moment. A record without a bin reads as 0 here and
  // gets none.
  if (RecordIntOr(record, kOutputBin, 0) == 1) PutInt(record, kOutputBin, DefaultOutputBin());
  return record;
}

bool GQuickSetFeature::QuickSetMatches(const std::string& name) {
  MPersistentObject* record = FindQuickSet(name, GetPool());
  if (!record) return false;
  // Works on a copy, since the name and the mark are stripped for the comparison and the pool's
  // record must keep them. A fresh record from the sheet has neither.
  std::unique_ptr<MPersistentObject, void (*)(MPersistentObject*)> mine(record->DeepCopy(),
                                                                        StoreRelease);
  Drop(mine.get(), kQuickSetName);
  Drop(mine.get(), kPerUserMark);
  mine->SetKey(0);
  std::unique_ptr<MPersistentObject, void (*)(MPersistentObject*)> now(MakeQuickSetRecord(),
                                                                       StoreRelease);
  return mine->IsEqualTo(now.get());
}

// Counts as modified when no Quick Set is named, and also when the named one has left the pool,
// because QuickSetMatches then returns false.
bool GQuickSetFeature::IsSettingsModified() {
  std::string name;
  if (!GetCurrentQuickSetName(&name) || name.empty()) return true;
  return !QuickSetMatches(name);
}

bool GQuickSetFeature::StoreQuickSet(const std::string& name) {
  MPersistentObject* pool = GetPool();
  if (!pool) return false;
  MPersistentObject* same = FindQuickSet(name, pool);
  // The limit concerns new names; replacing an existing one is not refused. With a limit of 10, a
  // pool of 10 still takes one more and a pool of 11 does not.
  if (Records(pool).size() > fShared->limit && !same) {
    std::u16string text, caption;
    LoadUIString(kTooMany, &text);
    LoadUIString(kQuickSetsCaption, &caption);
    UIMessageBox(fContext->GetOwnerWindow(), text, caption, MB_ICONINFORMATION);
    return false;
  }
  // Comes after the limit check, so a refused store logs no change.
  RecordPool();
  if (same) StoreRelease(pool->RemoveDescendant(same));
  MPersistentObject* record = MakeQuickSetRecord();
  PutString(record, kQuickSetName, name);
  // The mark decides where the record is saved: 1 sends it to the user's own pool.
  PutInt(record, kPerUserMark, fContext->CannotSaveSystemSettings() ? 1 : 0);
  pool->AddChild(record);
  return true;
}

bool GQuickSetFeature::RenameQuickSet(const std::string& newName) {
  MPersistentObject* pool = GetPool();
  if (!pool) return false;
  RecordPool();
  std::string current;
  GetCurrentQuickSetName(&current);
  MPersistentObject* record = FindQuickSet(current, pool);
  if (!record) return false;
  // Another record that holds the new name is removed, which keeps names unique. Without the test
  // for an unchanged name, the record would find and delete itself.
  if (newName != current)
    if (MPersistentObject* other = FindQuickSet(newName, pool))
      StoreRelease(pool->RemoveDescendant(other));
  PutString(record, kQuickSetName, newName);
  SetCurrentQuickSetName(newName);
  return true;
}

bool GQuickSetFeature::RemoveQuickSet(const std::string& name) {
  MPersistentObject* pool = GetPool();
  if (!pool) return false;
  RecordPool();
  MPersistentObject* record = FindQuickSet(name, pool);
  if (!record) return false;
  StoreRelease(pool->RemoveDescendant(record));
  return true;
}

void GQuickSetFeature::ApplyQuickSet(const std::string& name) {
  MPersistentObject* record = FindQuickSet(name, GetPool());
  if (!record) return;
  SetModifiedFlag(0);
  SetCurrentQuickSetName(NameOf(record));
  // Both are read before anything is applied. StoreQuickSet below releases this record and puts a
  // new one in its place, so record must not be used after that.
  const std::string customName = RecordString(record, kCustomSizeName);
  const bool namesCustom = DirectChild(record, kCustomSizeName) != nullptr;
  UIChangeList changes;
  // The custom size name describes the paper to this code and is no setting of the sheet, so it is
  // left out of the changes.
  for (MPersistentObject* child : Records(record))
    if (child->GetKey() != kCustomSizeName)
      changes.push_back(std::make_unique<UIChangeRecord>(child->Copy(), std::nullopt));
  fContext->ApplyChangeRecords(changes);
  if (namesCustom) {
    if (!fShared->customPaper)
      fShared->customPaper = std::make_unique<GCustomPaperFeature>(fContext);
    // The name must still lead to the id just applied. If that paper was deleted or now has
    // another id, the sheet falls back to size 1 and the Quick Set is stored again to match.
    GCustomMediaSize* stored = fShared->customPaper->FindStoredByName(customName);
    const int16_t paper = SheetInt(kPaperSize);
    if (!(stored && stored->GetId() == paper) && IsCustomPaperId(paper)) {
      fShared->customPaper->SetPaperSizePlain(1);
      StoreQuickSet(name);
    }
  }
  // A watermark the pool no longer holds is cleared, and the Quick Set
  // stored without it.
  std::u16string watermark;
  // Worked out before GetCurrentName, which is handed the same string and may overwrite it.
  const bool named =
      fContext->Settings().GetString(kWatermarkSelected, &watermark) && !watermark.empty();
  if (!fWatermarks->GetCurrentName(&watermark) && named) StoreQuickSet(name);
}

// Builds the default entry in layers, later ones winning: the template, then the default paper and
// output bin, then the administrator's stored values. An older entry with this name is removed
// first, and without a template the record starts empty.
void GQuickSetFeature::RebuildDefaultQuickSet(const std::string& name) {
  MPersistentObject* pool = GetPool();
  MPersistentObject* defaults = fContext->Configuration().FindComposite(kQuickSetTemplate);
  if (!pool) return;
  if (MPersistentObject* old = FindQuickSet(name, pool)) StoreRelease(pool->RemoveDescendant(old));
  MPersistentObject* copy = defaults ? defaults->DeepCopy() : new GAttributeComposite();
  copy->SetKey(0);
  ReplaceInt(copy, kPaperSize, fContext->GetDefaultPaperSize());
  ReplaceInt(copy, kOutputBin, DefaultOutputBin());
  if (MPersistentObject* admin = fContext->LoadQuickSetStore()) {
    for (MPersistentObject* attribute : Records(admin)) {
      // The template's value is dropped before the administrator's is added, so the record does
      // not hold one key twice.
      Drop(copy, attribute->GetKey());
      copy->AddChild(attribute->DeepCopy());
    }
    StoreRelease(admin);
  }
  const int16_t paper = RecordIntOr(copy, kPaperSize, 0);
  if (IsCustomPaperId(paper)) {
    if (!fShared->customPaper)
      fShared->customPaper = std::make_unique<GCustomPaperFeature>(fContext);
    if (GCustomMediaSize* stored = fShared->customPaper->FindStoredById(paper))
      PutString(copy, kCustomSizeName,
                std::string(stored->GetName().data(), stored->GetName().length()));
    else
      fShared->customPaper->SetPaperSizePlain(1);
  }
  FixUnit(copy);
  // The name is written after the administrator's values, so none of them can rename the entry.
  PutString(copy, kQuickSetName, name);
  // Remembered so that the last feature can take the entry out of the pool and
  // RefreshDefaultRecordBin can find it.
  fShared->defaultName = name;
  pool->AddChild(copy);
}

// Tests the record against the locks and the printer's equipment as the sheet holds them, and
// stops at the first check that fails. An unknown name is not usable.
bool GQuickSetFeature::IsQuickSetUsable(const std::string& name) {
  MPersistentObject* record = FindQuickSet(name, GetPool());
  if (!record) return false;
  GSettingsAccessor settings = fContext->Settings();
  // 1: a feature the administrator locked, held with another value.
  if (MPersistentObject* locks = settings.FindComposite(kAdministratorLocks)) {
    MPersistentObject* admin = fContext->LoadQuickSetStore();
    bool differs = false;
    for (MPersistentObject* lock : Records(locks)) {
      auto* key = dynamic_cast<GValueAttribute*>(lock);
      // A lock names its setting by its value if it is a number, otherwise by its own key. The
      // cast keeps large keys intact: a stored -1 becomes 65535 and is not widened with its sign.
      const uint32_t k = key ? static_cast<uint16_t>(key->GetValue()) : lock->GetKey();
      MPersistentObject* mine = DirectChild(record, k);
      MPersistentObject* theirs = Child(admin, k);
      // A setting missing on either side cannot contradict the lock. Two values of different kinds
      // are not compared either.
      if (!mine || !theirs) continue;
      if (mine->IsKindOf(kValueClass) && theirs->IsKindOf(kValueClass))
        differs |= static_cast<GValueAttribute*>(mine)->GetValue() !=
                   static_cast<GValueAttribute*>(theirs)->GetValue();
      else if (mine->IsKindOf(kStringClass) && theirs->IsKindOf(kStringClass))
        differs |= !(static_cast<GStringAttribute*>(mine)->GetString() ==
                     static_cast<GStringAttribute*>(theirs)->GetString());
    }
    // The loop collects its result instead of returning early, so the administrator's store is
    // released on both outcomes.
    StoreRelease(admin);
    if (differs) return false;
  }
  // 2: two-sided printing the printer cannot do.
  const int16_t duplex = RecordIntOr(record, kDuplex, 0);
  const std::string firstType = RecordString(record, kFirstPageMediaName);
  if (duplex != 0) {
    // Either the duplex unit or manual duplex is enough. With manual duplex off, the type of the
    // first page has to pass the printer store's test as well.
    if (SheetInt(kDuplexUnit) == 0 && SheetInt(kManualDuplex) == 0) return false;
    GUISettingsStore* store = fContext->Record()->printer;
    if (SheetInt(kManualDuplex) == 0 && !firstType.empty() && store &&
        !store->IsNameUnlisted(firstType.c_str()))
      return false;
  }
  // 3: job retention without the printer's support.
  const int16_t retention = RecordIntOr(record, kJobRetention, 0);
  if (retention != 0 && SheetInt(kJobRetentionDevice) == 0) return false;
  // Modes 1 and 3 need the hard disk on top of retention support; mode 2 passes without one.
  if ((retention == 1 || retention == 3) && SheetInt(kHardDisk) == 0) return false;
  // 4: forms assigned to trays, and none holds the record's size or type.
  if (auto* trays =
          dynamic_cast<GFormToTrayDatabase*>(settings.FindOfClass(kFormToTray, kFormToTrayClass));
      trays && trays->HasAssignments()) {
    // When the job is fitted to another size, the target size is the one a tray must hold, not the
    // document's.
    const int16_t size = RecordIntOr(record, kFitToOtherSize, 0)
                             ? RecordIntOr(record, kTargetPaperSize, 0)
                             : RecordIntOr(record, kPaperSize, 0);
    if (!trays->HasForm(size)) return false;
    if (!firstType.empty()) {
      RWWString wide;
      ToWideString(firstType.c_str(), wide);
      bool held = false;
      // One association with the name of the first page's type is enough, whichever size it
      // belongs to.
      for (MPersistentObject* a : Records(&trays->GetAssociations()))
        if (auto* association = dynamic_cast<GFormToTrayAssociation*>(a))
          held |= association->GetName() == wide;
      if (!held) return false;
    }
  }
  // 5: a size out of the printer's range without scaling from large paper.
  if (SheetInt(kScaleFromLargePaper) == 0 &&
      GPaperSizeFeature(fContext).IsOutOfRange(RecordIntOr(record, kPaperSize, 1)))
    return false;
  // 6: output bin 1 while the accessory mode is on.
  if (RecordIntOr(record, kOutputBin, 0) == 1 && SheetInt(kAccessoryModeSwitch) == 1) return false;
  // 7: a source that needs the optional tray.
  const std::string part = SheetString(kOptionalPaperSources);
  const bool optionalTray = part == "K5113A" || part == "K5114A";
  if (!optionalTray) {
    // Source 1 rules the record out when the tray is absent. The sources for later pages and the
    // back cover count just when the sheet has those settings.
    if (RecordIntOr(record, kMediaSource, 0) == 1) return false;
    if (settings.Has(kLaterPageSource) && RecordIntOr(record, kLaterPageSource, 0) == 1)
      return false;
    if (settings.Has(kBackCoverMode) && RecordIntOr(record, kBackCoverMode, 0) == 1) return false;
  }
  return true;
}

// Turns colour option 6 into 7 when the sheet's table equals the configuration's. The first of the
// three classes found in the sheet decides: if it differs, the remaining ones are not tried.
bool GQuickSetFeature::MatchColourToDefault() {
  if (SheetInt(kColorOption) != 6) return false;
  for (RWClassID cls : {RWClassID{797}, RWClassID{792}, RWClassID{1201}}) {
    MPersistentObject* mine = fContext->Settings().FindOfClass(kTintwise, cls);
    if (!mine) continue;
    MPersistentObject* theirs = fContext->Configuration().FindOfClass(kAlternateColorTable, cls);
    if (!theirs || !mine->IsEqualTo(theirs)) return false;
    fContext->Settings().SetInt(kColorOption, 7);
    return true;
  }
  return false;
}

bool GQuickSetFeature::HasStaplingAccessory() {
  const std::string part = SheetString(kInstalledOutputAccessory);
  return SheetInt(kDuplexUnit) == 1 && (part == "K5112A" || part == "K5112");
}

// Before a default entry has been built its name is not remembered yet, so the standard text 11052
// is used for the search. A record without a bin stays without one.
void GQuickSetFeature::RefreshDefaultRecordBin() {
  const std::string name =
      fShared->defaultName.empty() ? NarrowText(UIText(11052)) : fShared->defaultName;
  if (MPersistentObject* record = FindQuickSet(name, GetPool()))
    ReplaceInt(record, kOutputBin, DefaultOutputBin());
}

void GQuickSetFeature::RefreshLocaleRecordBin() {
  const std::string name = GetLocaleQuickSetName();
  if (name.empty()) return;
  if (MPersistentObject* record = FindQuickSet(name, GetPool()))
    ReplaceInt(record, kOutputBin, DefaultOutputBin());
}

std::string GQuickSetFeature::GetLocaleQuickSetName() { return SheetString(kLocaleQuickSet); }

bool GQuickSetFeature::HasAccessoryModeChanged() {
  return fContext->Settings().Has(kAccessoryModeSwitch) &&
         fContext->Settings().HasChanged(kAccessoryModeSwitch);
}

bool GQuickSetFeature::IsPoolChangeLogged() {
  return fContext->IsChangeLogged(kQuickSetPoolKey, std::nullopt);
}

// Unavailable in one case: the constraint is set and the user may save system settings. With the
// constraint set, a user who cannot save them still gets true.
bool GQuickSetFeature::QuickSetsAvailable() {
  int16_t state = 0;
  fContext->Constraints().GetInt(kQuickSetButtons, &state);
  return !(state != 0 && !fContext->CannotSaveSystemSettings());
}

// The pointer lives in the shared state, so each feature of the context sees the same one. It is
// passed through as it is and not released here.
void* GQuickSetFeature::GetSelectorState() const { return fShared->selectorState; }
void GQuickSetFeature::SetSelectorState(void* state) { fShared->selectorState = state; }
