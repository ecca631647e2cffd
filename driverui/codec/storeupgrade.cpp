// The upgrade of a printer's stored objects: each is read in codec mode 3,
// passed through the settings-tree codec and saved again.
#include "driverui/codec/storeupgrade.h"

#include <string>
#include <vector>

#include "driverui/codec/setcodec.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "support/lebytes.h"

using namespace kvkeys;

namespace {

// Brings one object of a printer's store up to date by loading it, writing it with the
// settings-tree codec and reading it back, which merges it with the default tree. An old preset
// list is then also rebuilt on the configuration's entry template before the result is saved. The
// two entry points share these steps and differ in the names they load and save by. A failure
// before the save returns 0 with nothing written.
constexpr uint32_t kOldPresetListKey = 0x4000005C;
// The limit for one object's serial form; a tree that overruns it fails the writer and is not
// upgraded.
constexpr size_t kUpgradeBufferSize = 4096;

// Decimal digits are plain ASCII, so widening each character is enough: 1101 becomes u"1101".
std::u16string DecimalName(uint32_t key) {
  std::string digits = std::to_string(key);
  return std::u16string(digits.begin(), digits.end());
}

// Copies into the fresh entry the old entry's attributes of the given keys
// (all of the fresh entry's children when keys is null).
void TakeValues(MPersistentObject* fresh, MPersistentObject* old, const uint32_t* keys, size_t n) {
  // Walks the fresh entry, not the old one, so an old attribute without a place in the template is
  // not taken here.
  std::unique_ptr<GIterator> it = fresh->CreateIterator();
  while (it->Next()) {
    auto* target = dynamic_cast<GAttribute*>(it->Current());
    if (!target) continue;
    bool wanted = !keys;
    for (size_t i = 0; keys && i < n; ++i) wanted = wanted || keys[i] == target->GetKey();
    auto* source = dynamic_cast<GAttribute*>(wanted ? StoreChild(old, target->GetKey()) : nullptr);
    // On a class mismatch the template's own value stays.
    if (source && source->IsA() == target->IsA()) target->Assign(source);
  }
}

// The old preset list rebuilt entry by entry on the configuration's
// current entry template (node 375).
MPersistentObject* ConvertPresetList(MPersistentObject* old, MPersistentObject* configuration) {
  // Takes over old: it is either returned unchanged or released, and the caller owns only what
  // comes back.
  MPersistentObject* entryTemplate = StoreFind(configuration, kQuickSetTemplate);
  if (!entryTemplate) return old;
  uint32_t key = kOldPresetListKey;
  auto* list = new GAttributeComposite(&key);
  std::unique_ptr<GIterator> it = old->CreateIterator();
  while (it->Next()) {
    MPersistentObject* entry = it->Current();
    if (!entry) continue;
    MPersistentObject* fresh = entryTemplate->DeepCopy();
    // An entry that already has the template's key gives just these four values; one with another
    // key gives everything that fits.
    if (entry->GetKey() == kQuickSetTemplate) {
      static const uint32_t kKept[] = {kQuickSetName, kWatermarkSelection, kQuickSetPart328,
                                       kPaperSize};
      TakeValues(fresh, entry, kKept, 4);
    } else {
      TakeValues(fresh, entry, nullptr, 0);
      MPersistentObject* name = StoreChild(entry, kQuickSetName);
      // TakeValues fills only children that exist, so a name the template lacks has to be added.
      if (name && !StoreChild(fresh, kQuickSetName)) fresh->AddChild(name->DeepCopy());
    }
    list->AddChild(fresh);
  }
  // Released only after the loop, which reads its entries.
  StoreRelease(old);
  return list;
}

}  // namespace

namespace {

// The object through the codec and back; null when it did not survive.
MPersistentObject* ThroughCodec(MPersistentObject* object, GSettingsStore* store) {
  std::vector<uint8_t> buffer(kUpgradeBufferSize);
  GLEWriter out(buffer.data(), buffer.size());
  GSettingsCodec codec;
  if (!codec.WriteTree(object, out, 1) || !out.Ok()) return nullptr;
  // Bounded by what was written, not by the buffer, so the zero bytes behind it are never read.
  GLEReader in(buffer.data(), out.Size());
  return codec.ReadTree(in, store, 1);
}

}  // namespace

int32_t UpgradeNamedObject(GSettingsStore& store, const char16_t* name) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory || !name) return 0;
  MPersistentObject* stored = factory->LoadObjectByName(&store, name, 3);
  if (!stored) return 0;
  MPersistentObject* fresh = ThroughCodec(stored, &store);
  // Released before the result is tested, so both outcomes free it.
  StoreRelease(stored);
  if (!fresh) return 0;
  if (fresh->GetKey() == kOldPresetListKey)
    fresh = ConvertPresetList(fresh, store.GetConfiguration());
  int32_t saved = factory->SaveObjectByName(&store, name, fresh);
  StoreRelease(fresh);
  return saved ? 1 : 0;
}

int32_t UpgradeObjectByKey(GSettingsStore& store, uint32_t key) {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory) return 0;
  std::u16string name = DecimalName(key);
  MPersistentObject* stored = factory->LoadObjectByName(&store, name.c_str(), 3);
  if (!stored) return 0;
  MPersistentObject* fresh = ThroughCodec(stored, &store);
  StoreRelease(stored);
  if (!fresh) return 0;
  if (fresh->GetKey() == kOldPresetListKey)
    fresh = ConvertPresetList(fresh, store.GetConfiguration());
  // Taken from the result, whose key may differ from the one asked for. A preset list, for
  // example, is saved as "1073741916".
  std::u16string savedName = DecimalName(fresh->GetKey());
  int32_t saved = factory->SaveObjectByName(&store, savedName.c_str(), fresh);
  StoreRelease(fresh);
  return saved ? 1 : 0;
}
