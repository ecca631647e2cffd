// The settings store: its owned nodes, accessors and the queries that need
// no spooler.
#include "framework/pipeline/store/setstore.h"

#include <cctype>
#include <string>

#include "framework/object/os/glocaleinfo.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/store/extmgr.h"

using namespace kvkeys;

// Keeps the nodes of a printer's settings and answers lookups in them. Configuration queries run
// from the settings tree to its printer child, then to that peripheral's configuration, and pick
// nodes by key with the Store helpers, which accept a null node so that a missing link ends as an
// empty answer. Form and source ids go through mapping lists, held as nodes beside the tree. The
// cached option, the default paper and the current settings are worked out on first use and then
// kept, so InvalidateMediaCache must run before a changed option is read again.
MPersistentObject* StoreChild(MPersistentObject* node, uint32_t key) {
  if (!node) return nullptr;
  std::unique_ptr<GIterator> it = node->CreateIterator();
  while (it->Next())
    if (MPersistentObject* child = it->Current(); child && child->GetKey() == key) return child;
  return nullptr;
}

MPersistentObject* StoreFind(MPersistentObject* node, uint32_t key) {
  return node ? node->FindByKey(&key) : nullptr;
}

// Leaves the output untouched when it answers false, so callers set their default beforehand. A
// null value pointer just tests that the attribute exists.
bool StoreValue(MPersistentObject* node, uint32_t key, int16_t* value) {
  MPersistentObject* found = StoreFind(node, key);
  if (auto* v = dynamic_cast<GValueAttribute*>(found)) {
    if (value) *value = v->GetValue();
    return true;
  }
  if (auto* r = dynamic_cast<GRangeAttribute*>(found)) {
    if (value) *value = r->GetValue();
    return true;
  }
  return false;
}

void StoreRelease(MPersistentObject* object) {
  // The count is dropped first and the object is deleted only when no reference is left, so a node
  // that another tree still holds survives.
  if (object && object->RemoveReference() <= 0) delete object;
}

void StoreReleaseNamesake(MPersistentObject* list, const GCustomMediaSize* size) {
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next()) {
    auto* c = dynamic_cast<GCustomMediaSize*>(it->Current());
    // Comparing pointers keeps size itself from being released when it is already in the list. The
    // walk stops after the removal because the list has changed under the iterator.
    if (c && c != size && c->GetName() == size->GetName()) {
      StoreRelease(list->RemoveDescendant(c));
      break;
    }
  }
}

// The allocation does not throw, so GetExtensionManager can answer null.
GSettingsStore::GSettingsStore() : fExtensionManager(new (std::nothrow) GExtensionManager(this)) {}
// Defined here because the header only declares GExtensionManager, and its unique_ptr needs the
// complete type to delete it.
GSettingsStore::~GSettingsStore() = default;

void GSettingsStore::NodeDeleter::operator()(MPersistentObject* node) const { StoreRelease(node); }

// The old option value stays in place and is only marked stale, so GetCachedOption can still fall
// back on it. The key is not used at this level.
void GSettingsStore::InvalidateMediaCache(const GPrinterKey*) {
  fOptionCacheDirty = 1;
  fSymmetricMedia.reset();
}

int32_t GSettingsStore::FreeMemory() { return 0; }

// Like the setters below, this takes over the caller's reference without adding one. It does not
// mark the option cache stale, so an option already cached is still answered until
// InvalidateMediaCache is called.
void GSettingsStore::SetSettingsTree(MPersistentObject* node) { fSettingsTree.reset(node); }
void GSettingsStore::SetResourceMappings(MPersistentObject* node) { fResourceMappings.reset(node); }
void GSettingsStore::SetOSTrayMap(MPersistentObject* node) { fOSTrayMap.reset(node); }
void GSettingsStore::SetExtraSourceMappings(MPersistentObject* node) { fExtraSources.reset(node); }
void GSettingsStore::SetCurrentSettings(MPersistentObject* node) { fCurrentSettings.reset(node); }
void GSettingsStore::SetUserFormNode(MPersistentObject* node) { fUserForms.reset(node); }

MPersistentObject* GSettingsStore::BuildUserFormMappings(GResourceMappingList* list) {
  MPersistentObject* forms = fUserForms.get();
  if (!forms || !list) return forms;
  constexpr uint16_t kFirstUserSystemId = 16690, kFirstUserDriverId = 50;
  uint16_t index = 0;
  std::unique_ptr<GIterator> it = forms->CreateIterator();
  while (it && it->Next()) {
    auto* mapping =
        new GResourceMapping(0, static_cast<uint16_t>(kFirstUserSystemId + index),
                             static_cast<uint16_t>(kFirstUserDriverId + index), nullptr);
    if (!list->AddUniqueDriverId(mapping)) delete mapping;
    // Advances even when the list refuses a mapping, so ids follow the child's position: the third
    // child has system id 16692 and driver id 52 whatever happened to the first two.
    ++index;
  }
  return forms;
}

GResourceMappingList* GSettingsStore::GetResourceMappingList() const {
  return dynamic_cast<GResourceMappingList*>(fResourceMappings.get());
}
GResourceMappingList* GSettingsStore::GetOSTrayMapList() const {
  return dynamic_cast<GResourceMappingList*>(fOSTrayMap.get());
}
GResourceMappingList* GSettingsStore::GetExtraSourceMappingList() const {
  return dynamic_cast<GResourceMappingList*>(fExtraSources.get());
}

MPersistentObject* GSettingsStore::GetCurrentSettings() {
  // The base CreateCurrentSettings answers null, and then each call tries again. The store owns
  // the result, so callers must not release it.
  if (!fCurrentSettings) fCurrentSettings.reset(CreateCurrentSettings());
  return fCurrentSettings.get();
}

MPersistentObject* GSettingsStore::GetPrinterObject() const {
  return StoreChild(GetSettingsTree(), kSettingsRoot);
}

GConfiguration* GSettingsStore::GetConfiguration() const {
  auto* printer = dynamic_cast<GPeripheral*>(GetPrinterObject());
  return printer ? printer->GetConfiguration() : nullptr;
}

// Searches by class id, not by key, below the printer object.
MPersistentObject* GSettingsStore::GetPDLNode() const {
  MPersistentObject* printer = GetPrinterObject();
  RWClassID kind = 765;
  return printer ? printer->FindKindOf(&kind) : nullptr;
}

MPersistentObject* GSettingsStore::GetMediaList() const {
  return StoreFind(GetConfiguration(), kMediaSizes);
}
MPersistentObject* GSettingsStore::GetPaperHandlingDevices() const {
  return StoreFind(GetConfiguration(), kOutputDevices);
}

// Answers 0 both for a missing node and for a stored zero; callers cannot tell them apart.
int16_t GSettingsStore::GetJobOption() const {
  int16_t v = 0;
  return StoreValue(GetConfiguration(), kMultiByteCodePage, &v) ? v : 0;
}

int32_t GSettingsStore::GetCachedOption() {
  if (fOptionCacheDirty) {
    MPersistentObject* configuration = nullptr;
    // The top of the tree is asked first when it is itself a peripheral; the printer child's
    // configuration is only the fallback.
    if (auto* chain = dynamic_cast<GPeripheral*>(GetSettingsTree()))
      configuration = chain->GetConfiguration();
    if (!configuration) configuration = GetConfiguration();
    int16_t v = 0;
    if (StoreValue(configuration, kOptionSetChoice, &v)) {
      fCachedOption = v;
      // Cleared only once a value was found. Without the node, the next call searches again and
      // the last known value, at first 0, is answered.
      fOptionCacheDirty = 0;
    }
  }
  return fCachedOption;
}

int32_t GSettingsStore::HasSizePair(int16_t first, int16_t second) {
  MPersistentObject* pairs = StoreFind(GetConfiguration(), kResolutionModes);
  if (!pairs) return 0;
  std::unique_ptr<GIterator> it = pairs->CreateIterator();
  while (it->Next()) {
    int16_t a = 0, b = 0;
    MPersistentObject* entry = it->Current();
    // Both values must come from the same entry and in this order: an entry of 600 by 300 does not
    // match a request for 300 by 600.
    if (StoreValue(entry, kResolutionX, &a) && StoreValue(entry, kResolutionY, &b) && a == first &&
        b == second)
      return 1;
  }
  return 0;
}

// On failure the output is left as it was. The cast to unsigned lets ids above 32767, which arrive
// as negative numbers, match: -1 is looked up as 65535.
int32_t GSettingsStore::SystemIdToDriverId(int16_t systemId, int16_t* driverId) {
  GResourceMappingList* list = GetResourceMappingList();
  GResourceMapping* m = list ? list->FindBySystemId(static_cast<uint16_t>(systemId)) : nullptr;
  if (!m) return 0;
  if (driverId) *driverId = static_cast<int16_t>(m->GetDriverId());
  return 1;
}

int32_t GSettingsStore::DriverIdToSystemId(int16_t driverId, int16_t* systemId) {
  GResourceMappingList* list = GetResourceMappingList();
  GResourceMapping* m = list ? list->FindByDriverId(static_cast<uint16_t>(driverId)) : nullptr;
  if (!m) return 0;
  if (systemId) *systemId = static_cast<int16_t>(m->GetSystemId());
  return 1;
}

int16_t GSettingsStore::GetLocaleSizeClass() {
  // Zero means not yet determined, so the locale is read once per store.
  if (fDefaultPaper) return fDefaultPaper;
  // Set before the lookup, so 1 is the answer when there is no factory or no locale object.
  fDefaultPaper = 1;
  GOSFactory* factory = GOSFactory::Instance();
  if (GLocaleInfo* locale = factory ? factory->CreateLocaleInfo() : nullptr) {
    uint32_t country = static_cast<uint32_t>(locale->GetNumber(GLocaleInfo::kICountry));
    // Country 1 or 52 gives 1, while 44 or 81 gives 23. The unsigned cast above turns a negative
    // number into a huge one, which also gives 23.
    bool letter =
        country <= 2 || (country >= 50 && country <= 59) || (country >= 500 && country <= 599);
    fDefaultPaper = letter ? 1 : 23;
    delete locale;
  }
  return fDefaultPaper;
}

// Takes the lowest unused id from 16385 to 17383: with 16385 and 16387 taken, size gets 16386.
// When all 999 are in use it answers 0, and size is neither changed nor added. On success the list
// holds size.
int32_t GSettingsStore::AddCustomForm(GCustomMediaSize* size, MPersistentObject* list) {
  if (!size || !list) return 0;
  int16_t free = 0;
  for (int32_t id = 16385; id <= 17383 && !free; ++id) {
    bool taken = false;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (!taken && it->Next())
      if (auto* c = dynamic_cast<GCustomMediaSize*>(it->Current())) taken = c->GetId() == id;
    if (!taken) free = static_cast<int16_t>(id);
  }
  if (!free) return 0;
  size->SetId(free);
  size->SetChanged(1);
  // Runs after the id was chosen, so the namesake's id still counts as taken and the replacement
  // gets a different one. For the same reason a full list refuses even a replacement.
  StoreReleaseNamesake(list, size);
  list->AddChild(size);
  return 1;
}

int32_t GSettingsStore::RemoveCustomForm(GCustomMediaSize* size, MPersistentObject* list) {
  if (!size || !list) return 0;
  MPersistentObject* removed = list->RemoveDescendant(size);
  if (!removed) return 0;
  // This may delete the object, so the caller must not use size after an answer of 1 unless it
  // holds its own reference.
  StoreRelease(removed);
  return 1;
}

// Values missing from the settings are passed on as 0. The base IsListedForm ignores orientation
// and resolution; they are there for overrides.
int32_t GSettingsStore::IsListedFormForSettings(MPersistentObject* settings, int16_t formId) {
  int16_t orientation = 0, x = 0, y = 0;
  StoreValue(settings, kOrientation, &orientation);
  MPersistentObject* resolution = StoreFind(settings, kResolution);
  StoreValue(resolution, kResolutionX, &x);
  StoreValue(resolution, kResolutionY, &y);
  return IsListedForm(nullptr, formId, orientation, static_cast<uint16_t>(x),
                      static_cast<uint16_t>(y));
}

int32_t GSettingsStore::IsListedForm(void*, int16_t formId, int32_t, uint16_t, uint16_t) {
  // Custom form ids such as 16385 lie above this limit, as do negative ids once cast, so they
  // answer 2 without a search.
  if (static_cast<uint16_t>(formId) > 0x3FFF) return 2;
  MPersistentObject* listed = StoreFind(GetConfiguration(), kPaperNames);
  // Without a list of paper names nothing is restricted, and the form counts as listed.
  if (!listed) return 1;
  std::unique_ptr<GIterator> it = listed->CreateIterator();
  while (it->Next())
    if (auto* v = dynamic_cast<GValueAttribute*>(it->Current()); v && v->GetValue() == formId)
      return 1;
  return 2;
}

RWWString GSettingsStore::GetResourceModuleName() {
  auto* s = dynamic_cast<GStringAttribute*>(StoreFind(GetConfiguration(), kResourceModule));
  if (!s) return RWWString();
  // Widens character by character with no code page conversion, which is exact for ASCII names.
  std::u16string wide(s->GetString().data(), s->GetString().data() + s->GetString().length());
  return RWWString(wide.c_str());
}

// The first entry whose name matches decides. A target that is not an attribute fails before the
// search.
bool GSettingsStore::FindNamedEntry(const RWWString& name, MPersistentObject* target) {
  MPersistentObject* entries = StoreFind(GetConfiguration(), kNamedBundles);
  auto* attribute = dynamic_cast<GAttribute*>(target);
  if (!entries || !attribute) return false;
  auto lower = [](const std::u16string& s) {
    std::u16string out(s);
    for (char16_t& c : out)
      if (c < 128) c = static_cast<char16_t>(std::tolower(static_cast<int>(c)));
    return out;
  };
  std::u16string wanted = lower(std::u16string(name.data(), name.length()));
  std::unique_ptr<GIterator> it = entries->CreateIterator();
  while (it->Next()) {
    MPersistentObject* entry = it->Current();
    auto* label = dynamic_cast<GStringAttribute*>(StoreChild(entry, kBundleName));
    if (!label) continue;
    std::u16string text(label->GetString().data(),
                        label->GetString().data() + label->GetString().length());
    if (lower(text) != wanted) continue;
    // A matching entry without a usable preset still answers true and leaves the target unchanged.
    if (auto* value = dynamic_cast<GAttribute*>(StoreChild(entry, kPreset)))
      attribute->Assign(value);
    return true;
  }
  return false;
}

MPersistentObject* GSettingsStore::LoadNamedObject(const char16_t* name) {
  GOSFactory* factory = GOSFactory::Instance();
  return factory ? factory->LoadObjectByName(this, name, 0) : nullptr;
}

int32_t GSettingsStore::SaveNamedObject(const char16_t* name, MPersistentObject* object) {
  GOSFactory* factory = GOSFactory::Instance();
  return factory ? factory->SaveObjectByName(this, name, object) : 0;
}

// The answer tells whether the source node exists, not whether mappings were added, so a null list
// still gives 1. The node handed out through sources belongs to the current settings, which this
// call may create.
int32_t GSettingsStore::BuildExtraSourceMappings(MPersistentObject* list,
                                                 MPersistentObject** sources) {
  MPersistentObject* node = StoreFind(GetCurrentSettings(), kSettingsVersion);
  if (sources) *sources = node;
  auto* mappings = dynamic_cast<GResourceMappingList*>(list);
  if (!node || !mappings) return node ? 1 : 0;
  uint16_t i = 0;
  std::unique_ptr<GIterator> it = node->CreateIterator();
  while (it->Next()) {
    uint32_t zero = 0;
    auto* m = new GResourceMapping(0, static_cast<uint16_t>(16690 + i),
                                   static_cast<uint16_t>(50 + i), &zero);
    // Clearing the pointer after acceptance leaves the delete below to free only refused mappings.
    if (mappings->AddUniqueDriverId(m)) m = nullptr;
    delete m;
    ++i;
  }
  return 1;
}

int32_t GSettingsStore::IsExtraSource(int16_t systemId) {
  if (GResourceMappingList* list = GetExtraSourceMappingList())
    if (list->FindBySystemId(static_cast<uint16_t>(systemId))) return 1;
  uint32_t zero = 0;
  // A temporary list lets the current settings be checked without adding to the stored mappings.
  GResourceMappingList temporary(&zero);
  BuildExtraSourceMappings(&temporary, nullptr);
  return temporary.FindBySystemId(static_cast<uint16_t>(systemId)) ? 1 : 0;
}

bool GSettingsStore::IsNameUnlisted(const char* name) const {
  MPersistentObject* names = StoreFind(GetConfiguration(), kMediaNames);
  // With no stored names, or no name to look for, the name counts as unlisted.
  if (!names || !name) return true;
  std::unique_ptr<GIterator> it = names->CreateIterator();
  while (it->Next())
    if (auto* s = dynamic_cast<GStringAttribute*>(it->Current());
        s && s->GetString() == RWCString(name))
      return false;
  return true;
}

MPersistentObject* GSettingsStore::CarryOverValues(MPersistentObject* source,
                                                   MPersistentObject* target) {
  static const uint32_t kCarried[] = {kNUp, kNUpBorders, kNUpPageOrder, 0};
  MPersistentObject* from = StoreFind(source, kDocumentSettings);
  MPersistentObject* to = StoreFind(target, kLayout);
  // The zero ends the key table. If either parent node is missing the loop never runs, and the
  // target comes back unchanged.
  for (const uint32_t* key = kCarried; *key && from && to; ++key) {
    auto* a = dynamic_cast<GValueAttribute*>(StoreChild(from, *key));
    auto* b = dynamic_cast<GValueAttribute*>(StoreChild(to, *key));
    // The exact class id is checked because the cast also admits derived attributes. A value is
    // copied only where both sides already have the key; no node is created.
    if (a && b && a->IsA() == 763 && b->IsA() == 763) b->SetValue(a->GetValue());
  }
  return target;
}
