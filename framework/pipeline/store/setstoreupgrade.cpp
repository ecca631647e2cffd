// The settings store's operations that reach outside it: publication through
// a provider session, extension registration, the upgrade of stored objects
// through the settings-tree codec, and the check of the stored device settings.
#include <string>
#include <vector>

#include "driverui/extmgr.h"
#include "driverui/lebytes.h"
#include "driverui/setcodec.h"
#include "driverui/setstore.h"
#include "framework/object/attribute.h"
#include "framework/object/attributecomposite.h"
#include "framework/object/gosfactory.h"
#include "framework/object/provider.h"

namespace {

constexpr uint32_t kPublishCapability = 0x10000;
constexpr uint32_t kOldPresetListKey = 0x4000005C;
constexpr size_t kUpgradeBufferSize = 4096;

std::u16string DecimalName(uint32_t key) {
  std::string digits = std::to_string(key);
  return std::u16string(digits.begin(), digits.end());
}

const RWCString* StringOf(MPersistentObject* node, uint32_t key) {
  auto* s = dynamic_cast<GStringAttribute*>(StoreFind(node, key));
  return s ? &s->GetString() : nullptr;
}

// Copies into the fresh entry the old entry's attributes of the given keys
// (all of the fresh entry's children when keys is null).
void TakeValues(MPersistentObject* fresh, MPersistentObject* old, const uint32_t* keys, size_t n) {
  std::unique_ptr<GIterator> it = fresh->CreateIterator();
  while (it->Next()) {
    auto* target = dynamic_cast<GAttribute*>(it->Current());
    if (!target) continue;
    bool wanted = !keys;
    for (size_t i = 0; keys && i < n; ++i) wanted = wanted || keys[i] == target->GetKey();
    auto* source = dynamic_cast<GAttribute*>(wanted ? StoreChild(old, target->GetKey()) : nullptr);
    if (source && source->IsA() == target->IsA()) target->Assign(source);
  }
}

// The old preset list rebuilt entry by entry on the configuration's
// current entry template (node 375).
MPersistentObject* ConvertPresetList(MPersistentObject* old, MPersistentObject* configuration) {
  MPersistentObject* entryTemplate = StoreFind(configuration, 375);
  if (!entryTemplate) return old;
  uint32_t key = kOldPresetListKey;
  auto* list = new GAttributeComposite(&key);
  std::unique_ptr<GIterator> it = old->CreateIterator();
  while (it->Next()) {
    MPersistentObject* entry = it->Current();
    if (!entry) continue;
    MPersistentObject* fresh = entryTemplate->DeepCopy();
    if (entry->GetKey() == 375) {
      static const uint32_t kKept[] = {376, 379, 328, 260};
      TakeValues(fresh, entry, kKept, 4);
    } else {
      TakeValues(fresh, entry, nullptr, 0);
      MPersistentObject* name = StoreChild(entry, 376);
      if (name && !StoreChild(fresh, 376)) fresh->AddChild(name->DeepCopy());
    }
    list->AddChild(fresh);
  }
  StoreRelease(old);
  return list;
}

}  // namespace

int32_t GSettingsStore::PublishConfiguration(int32_t) {
  GProviderSession* session = GProviderRegistry::Instance().CreateSession(this, fPortName.data(), kPublishCapability);
  if (!session) return 603;
  int32_t result = 603;
  if (MPersistentObject* configuration = GetConfiguration())
    result = session->Run(configuration, reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
  delete session;
  return result;
}

int16_t GSettingsStore::RegisterExtension(const RWWString& name, int32_t registerFlag) {
  int16_t allowed = 0;
  StoreValue(GetConfiguration(), 984, &allowed);
  if (name.length() == 0) return allowed;
  if (allowed == 0) return 5;
  if (!fExtensionManager) return 1;
  return static_cast<int16_t>(registerFlag ? fExtensionManager->Register(name.data())
                                           : fExtensionManager->Unregister(name.data()));
}

namespace {

// The object through the codec and back; null when it did not survive.
MPersistentObject* ThroughCodec(MPersistentObject* object, GSettingsStore* store) {
  std::vector<uint8_t> buffer(kUpgradeBufferSize);
  GLEWriter out(buffer.data(), buffer.size());
  GSettingsCodec codec;
  if (!codec.WriteTree(object, out, 1) || !out.Ok()) return nullptr;
  GLEReader in(buffer.data(), out.Size());
  return codec.ReadTree(in, store, 1);
}

}  // namespace

int32_t GSettingsStore::UpgradeNamedObject(const char16_t* name) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || !name) return 0;
  MPersistentObject* stored = factory->LoadObjectByName(this, name, 3);
  if (!stored) return 0;
  MPersistentObject* fresh = ThroughCodec(stored, this);
  StoreRelease(stored);
  if (!fresh) return 0;
  if (fresh->GetKey() == kOldPresetListKey) fresh = ConvertPresetList(fresh, GetConfiguration());
  int32_t saved = factory->SaveObjectByName(this, name, fresh);
  StoreRelease(fresh);
  return saved ? 1 : 0;
}

int32_t GSettingsStore::UpgradeObjectByKey(uint32_t key) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory) return 0;
  std::u16string name = DecimalName(key);
  MPersistentObject* stored = factory->LoadObjectByName(this, name.c_str(), 3);
  if (!stored) return 0;
  MPersistentObject* fresh = ThroughCodec(stored, this);
  StoreRelease(stored);
  if (!fresh) return 0;
  if (fresh->GetKey() == kOldPresetListKey) fresh = ConvertPresetList(fresh, GetConfiguration());
  std::u16string savedName = DecimalName(fresh->GetKey());
  int32_t saved = factory->SaveObjectByName(this, savedName.c_str(), fresh);
  StoreRelease(fresh);
  return saved ? 1 : 0;
}

int32_t GSettingsStore::IsPhySettingCurrent(MPersistentObject* settings) {
  MPersistentObject* stored = settings ? LoadNamedObject(u"PhySetting") : nullptr;
  if (!stored) return 1;
  int32_t answer = 1;
  if (GOSFactory* factory = GOSFactory::Instance()) {
    RWWString type = factory->ReadPrinterString(this, u"LastUpdateType", RWWString(u"FAILED"));
    int16_t model = 0;
    if ((type == RWWString(u"Admin") || type == RWWString(u"Auto")) && StoreValue(settings, 927, &model) &&
        model != 14113 && model != 14119)
      answer = 0;
  }
  static const uint32_t kValues[] = {307, 925, 451, 918, 308, 245, 310, 311, 239, 275, 520, 915, 197};
  for (uint32_t key : kValues) {
    int16_t a = 0, b = 0;
    if (StoreValue(settings, key, &a) && StoreValue(stored, key, &b) && a != b) {
      StoreRelease(stored);
      return 0;
    }
  }
  for (uint32_t key : {316u, 315u}) {
    const RWCString* a = StringOf(settings, key);
    const RWCString* b = StringOf(stored, key);
    if (a && b && !(*a == *b)) {
      StoreRelease(stored);
      return 0;
    }
  }
  StoreRelease(stored);
  return answer;
}
