// The extension manager: registration, removal, paper handling and the
// job's events.
#include "framework/pipeline/store/extmgr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/store/setstore.h"

namespace {

// These keys are used both to write the lists and to find them again, so a changed number would
// hide entries that are already stored. The record node's key also appears as text, as the object
// name that KeepStored loads.
constexpr uint32_t kRecordNode = 368;
constexpr uint32_t kRecordList = 987;
constexpr uint32_t kSettingsNode = 367;
constexpr uint32_t kSettingsList = 997;
constexpr uint32_t kNameKey = 988;
constexpr uint32_t kIdentifierKey = 989;
constexpr uint32_t kThirdKey = 990;
constexpr uint32_t kUILibraryKey = 991;
constexpr uint32_t kJobLibraryKey = 992;
constexpr uint32_t kSixthKey = 993;
constexpr uint32_t kSeventhKey = 994;
constexpr uint32_t kIndexKey = 995;
constexpr uint32_t kFlagsKey = 996;
constexpr uint32_t kStoredKey = 998;
constexpr int16_t kPlaceholderIndex = 100;
constexpr uint32_t kDocumentData1 = 985;
constexpr uint32_t kDocumentData2 = 986;
constexpr uint32_t kTrayKey = 82;
constexpr uint32_t kBinKey = 91;
constexpr RWClassID kPclXlClass = 767;
constexpr RWClassID kPcl5Class = 788;

// Trays and bins an extension may add: their ids allow no more.
constexpr uint16_t kMaxTrays = 20;  // driver ids 28 to 47
// Bin numbers 0 to 29 give the ids 41 to 70 in the pool and 30 to 59 in the output bin map, so
// both ranges end at the same number.
constexpr uint16_t kMaxBins = 30;   // bin ids 41 to 70
// Device names are read up to this many bytes; a longer one is refused.
constexpr size_t kMaxDeviceName = 256;

// Both values are shared by every manager in the process and are atomic because they may be
// changed while another thread reads them.
std::atomic<bool> gRegistrationAvailable{true};
std::atomic<KVDrvQueryInterfaceFn> gQueryEntry{&KvJobQueryInterface};

struct Contexts {
  std::mutex lock;
  // A multiset, so a context entered twice stays live until it has been left twice.
  std::multiset<std::pair<const void*, int>> live;
};
Contexts& LiveContexts() {
  // The object is never deleted, so a manager destroyed during process exit can still lock it.
  static Contexts* contexts = new Contexts();
  return *contexts;
}

// --- Reading and writing the lists ----------------------------------------

struct NodeReleaser {
  // Owned objects go back through StoreRelease instead of delete. An Owned must not also be handed
  // to a tree as its child, or it would have two owners.
  void operator()(MPersistentObject* node) const { StoreRelease(node); }
};
using Owned = std::unique_ptr<MPersistentObject, NodeReleaser>;

// A missing or wrongly typed index reads as -1. GExtensionRecords::Read skips such entries, and
// Unregister takes a negative index to mean that no record was found.
int16_t IndexOf(MPersistentObject* entry) {
  auto* index = dynamic_cast<GValueAttribute*>(StoreChild(entry, kIndexKey));
  return index ? index->GetValue() : -1;
}

RWCString TextOf(MPersistentObject* entry, uint32_t key) {
  auto* text = dynamic_cast<GStringAttribute*>(StoreChild(entry, key));
  return text ? text->GetString() : RWCString();
}

// The entries of a record or settings list; a list whose single entry has
// the placeholder index counts as empty.
std::vector<MPersistentObject*> Entries(MPersistentObject* list) {
  // The returned pointers are borrowed from the list and last only as long as it does. The
  // placeholder rule applies to a lone entry: one entry with index 100 gives an empty result,
  // while two entries are both returned whatever their indices.
  std::vector<MPersistentObject*> entries;
  if (!list) return entries;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next())
    if (it->Current()) entries.push_back(it->Current());
  if (entries.size() == 1 && IndexOf(entries[0]) == kPlaceholderIndex) entries.clear();
  return entries;
}

// The record and settings lists of a settings tree.
std::vector<MPersistentObject*> RecordEntries(MPersistentObject* settings) {
  return Entries(StoreChild(StoreFind(settings, kRecordNode), kRecordList));
}
std::vector<MPersistentObject*> SettingsEntries(MPersistentObject* settings) {
  return Entries(StoreChild(StoreFind(settings, kSettingsNode), kSettingsList));
}

// Copies at most size - 1 bytes and zeroes the rest, so the field always ends inside its bounds.
// In a field of 8 bytes, a text of 10 keeps its first 7.
void Field(char* field, size_t size, const RWCString& text) {
  const size_t n = std::min(size - 1, static_cast<size_t>(text.length()));
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

// A field the extension filled: its text when it is terminated inside the
// field, else nothing (an unterminated field is refused by the caller).
bool Terminated(const char* field, size_t size) { return ::memchr(field, 0, size) != nullptr; }

template <size_t N>
bool Filled(const char (&field)[N]) {
  return Terminated(field, N) && field[0] != 0;
}

void ReadRecord(MPersistentObject* entry, KVExtRecord* record) {
  // Clearing first leaves the flags at zero when the entry has no flags attribute.
  std::memset(record, 0, sizeof *record);
  Field(record->name, sizeof record->name, TextOf(entry, kNameKey));
  Field(record->identifier, sizeof record->identifier, TextOf(entry, kIdentifierKey));
  Field(record->third, sizeof record->third, TextOf(entry, kThirdKey));
  Field(record->uiLibrary, sizeof record->uiLibrary, TextOf(entry, kUILibraryKey));
  Field(record->jobLibrary, sizeof record->jobLibrary, TextOf(entry, kJobLibraryKey));
  Field(record->sixth, sizeof record->sixth, TextOf(entry, kSixthKey));
  Field(record->seventh, sizeof record->seventh, TextOf(entry, kSeventhKey));
  // The flags are stored as a signed 16-bit value and cast back here, which keeps the top bit:
  // 0x8001 is stored as -32767 and reads as 0x8001 again.
  if (auto* flags = dynamic_cast<GValueAttribute*>(StoreChild(entry, kFlagsKey)))
    record->flags = static_cast<uint16_t>(flags->GetValue());
}

GStringAttribute* NewText(uint32_t key, const char* text) {
  return new GStringAttribute(text, &key);
}
GValueAttribute* NewValue(uint32_t key, int16_t value) { return new GValueAttribute(value, &key); }

// The caller owns the new entry until it adds it to a list. The texts are read as C strings, so
// the record must have passed Complete, which checks that each one ends inside its field.
MPersistentObject* NewRecordEntry(const KVExtRecord& r, int16_t index) {
  uint32_t none = 0;
  auto* entry = new GAttributeComposite(&none);
  entry->AddChild(NewText(kNameKey, r.name));
  entry->AddChild(NewText(kIdentifierKey, r.identifier));
  entry->AddChild(NewText(kThirdKey, r.third));
  entry->AddChild(NewText(kUILibraryKey, r.uiLibrary));
  entry->AddChild(NewText(kJobLibraryKey, r.jobLibrary));
  entry->AddChild(NewText(kSixthKey, r.sixth));
  entry->AddChild(NewText(kSeventhKey, r.seventh));
  entry->AddChild(NewValue(kFlagsKey, static_cast<int16_t>(r.flags)));
  entry->AddChild(NewValue(kIndexKey, index));
  return entry;
}

MPersistentObject* NewSettingsEntry(const std::string& data, int16_t index) {
  uint32_t none = 0;
  auto* entry = new GAttributeComposite(&none);
  uint32_t key = kStoredKey;
  // Built from pointer and length, so settings that contain zero bytes keep their full size.
  entry->AddChild(new GStringAttribute(RWCString(data.data(), data.size()), &key));
  entry->AddChild(NewValue(kIndexKey, index));
  return entry;
}

// A new list of copies of the entries.
Owned NewList(uint32_t key, const std::vector<MPersistentObject*>& entries) {
  Owned list(new GAttributeComposite(&key));
  // Deep copies let a registration or removal change the new list freely while the current
  // settings stay as they are until Commit.
  for (MPersistentObject* e : entries) list->AddChild(e->DeepCopy());
  return list;
}

// The list replaces the node's child of that key (or is added).
void ReplaceList(MPersistentObject* node, uint32_t key, MPersistentObject* list) {
  if (!node || !list) return;
  // The list remains the caller's, which is why a copy is added when there is nothing to replace.
  if (!node->ReplaceDescendantByKey(&key, list)) node->AddChild(list->DeepCopy());
}

// The node of the settings with that key, made when it is missing.
MPersistentObject* NodeOf(MPersistentObject* settings, uint32_t key) {
  if (!settings) return nullptr;
  if (MPersistentObject* node = StoreFind(settings, key)) return node;
  auto* node = new GAttributeComposite(&key);
  settings->AddChild(node);
  // The node is looked up again after it was added, so the caller gets what the tree really holds
  // under that key.
  return StoreChild(settings, key);
}

// Lowers by one the index of every entry above the removed one.
void LowerIndices(const std::vector<MPersistentObject*>& entries, int16_t removed) {
  // Entries are changed in place, so they must come from a new list and not from the current
  // settings. With index 1 removed, the indices 0, 2, 3 become 0, 1, 2.
  for (MPersistentObject* e : entries)
    if (auto* index = dynamic_cast<GValueAttribute*>(StoreChild(e, kIndexKey));
        index && index->GetValue() > removed)
      index->SetValue(static_cast<int16_t>(index->GetValue() - 1));
}

// --- The registration library ----------------------------------------------

uint16_t QueryTable(GDynamicLibrary& library, uint32_t kind, void* table, size_t size) {
  // The entry is found by its exported name. A library without it answers kExtNothing and leaves
  // the table as the caller had initialised it.
  auto query = reinterpret_cast<KVExtQueryInterfaceFn>(library.FindEntry("KVExt_QueryInterface"));
  if (!query) return kExtNothing;
  const uint16_t code = query(kind, table);
  // A failed query may have filled part of the table. Clearing it matters because callers decide
  // by testing single function pointers, and a leftover one would be called.
  if (code != kExtOk) std::memset(table, 0, size);
  return code;
}

// Any other device, or none, gives 0, and the extension receives that value as its kind.
uint32_t PdlKindOf(MPersistentObject* device) {
  if (!device) return 0;
  if (device->IsA() == kPclXlClass) return kExtPdlPclXl;
  if (device->IsA() == kPcl5Class) return kExtPdlPcl5;
  return 0;
}

// The described record names a registered one: its name and identifier are
// terminated inside their fields.
bool Identified(const KVExtRecord& r) {
  // This is the looser check, used for removal: the other texts are not compared there, so they
  // may be empty or unterminated.
  return Terminated(r.name, sizeof r.name) && Terminated(r.identifier, sizeof r.identifier);
}

// The described record is complete: every required text non-empty and
// terminated inside its field.
bool Complete(const KVExtRecord& r) {
  if (!Filled(r.name) || !Filled(r.identifier) || !Filled(r.third) || !Filled(r.uiLibrary) ||
      !Filled(r.sixth) || !Filled(r.seventh))
    return false;
  // The job library may be empty as long as the flags do not announce one, but it must end inside
  // its field in either case, because it is later read as a C string.
  if (!Terminated(r.jobLibrary, sizeof r.jobLibrary)) return false;
  return !(r.flags & kExtHasJobLibrary) || r.jobLibrary[0] != 0;
}

// --- Paper handling ----------------------------------------------------------

// A copy of a mapping list (its own copy answers an empty list).
MPersistentObject* CopyMappings(MPersistentObject* source) {
  auto* from = dynamic_cast<GResourceMappingList*>(source);
  if (!from) return nullptr;
  uint32_t key = from->GetKey();
  auto* list = new GResourceMappingList(&key);
  std::unique_ptr<GIterator> it = from->CreateIterator();
  while (it->Next())
    if (auto* m = dynamic_cast<GResourceMapping*>(it->Current())) {
      auto* copy = new GResourceMapping(*m);
      // A mapping the list refuses is still ours and would leak without the delete.
      if (!list->Add(copy)) delete copy;
    }
  return list;
}

MPersistentObject* ConfigurationOf(MPersistentObject* peripheral) {
  auto* p = dynamic_cast<GPeripheral*>(peripheral);
  return p ? p->GetConfiguration() : nullptr;
}

// Names are held as strings of our own, so nothing here points into the extension's memory once
// ReadDevices has returned.
struct DeviceEntry {
  std::string name;
  struct Item {
    std::string name;
    uint16_t number;
    uint16_t value;  // media source
    std::string pjlName;
  };
  std::vector<Item> items;
};

// The name an extension gave, or false for none or one without an end.
bool NameOf(const char* text, std::string& out) {
  if (!text) return false;
  // The search stops after 256 bytes, so a text without an end is not followed further. The
  // longest name accepted has 255 characters.
  const size_t n = ::strnlen(text, kMaxDeviceName);
  if (n == kMaxDeviceName) return false;
  out.assign(text, n);
  return true;
}

// Reads a device list; 14 for a list its ids cannot hold (more devices,
// trays or bins than ids, null names).
uint16_t ReadDevices(const void* list, uint16_t count, bool output,
                     std::vector<DeviceEntry>& devices) {
  // PaperHandling uses one vector for trays and then for bins, so old entries must go or the trays
  // would be added as bins too.
  devices.clear();
  if (count == 0) return kExtOk;
  const uint16_t limit = output ? kMaxBins : kMaxTrays;
  if (!list || count > limit) return kExtIncomplete;
  // The list is one packed run: a device entry, then its own trays or bins, then the next device
  // entry. Each piece is copied out with memcpy because the address reached this way need not be
  // aligned for its type.
  const auto* at = static_cast<const uint8_t*>(list);
  uint32_t items = 0;
  for (uint16_t d = 0; d < count; ++d) {
    KVExtDeviceEntry device;
    std::memcpy(&device, at, sizeof device);
    at += sizeof device;
    DeviceEntry entry;
    if (!NameOf(device.name, entry.name)) return kExtIncomplete;
    // The limit applies to the sum over the devices and is checked before the items are read. Two
    // devices with 12 and 9 trays make 21, above the 20 allowed, and the list is refused.
    items += device.count;
    if (items > limit) return kExtIncomplete;
    for (uint16_t i = 0; i < device.count; ++i) {
      DeviceEntry::Item item;
      if (output) {
        KVExtBinEntry bin;
        std::memcpy(&bin, at, sizeof bin);
        at += sizeof bin;
        if (!NameOf(bin.name, item.name)) return kExtIncomplete;
        item.number = bin.number;
        item.value = 0;
        // A null PJL name is allowed and leaves the text empty; one without an end is refused like
        // any other name.
        if (bin.pjlName && !NameOf(bin.pjlName, item.pjlName)) return kExtIncomplete;
      } else {
        KVExtTrayEntry tray;
        std::memcpy(&tray, at, sizeof tray);
        at += sizeof tray;
        if (!NameOf(tray.name, item.name)) return kExtIncomplete;
        item.number = tray.number;
        item.value = tray.mediaSource;
      }
      entry.items.push_back(std::move(item));
    }
    devices.push_back(std::move(entry));
  }
  return kExtOk;
}

// The printer's bin pool and maps, as copies that are saved only when a
// registration or removal succeeds.
struct PaperObjects {
  Owned pool, osTrays, deviceTrays, pjlBins;
  RWCString inputName, outputName;  // new device-settings names (315, 316)
  bool setInput = false, setOutput = false;

  // Each object comes from its own saved name first, so earlier registrations are kept. Only when
  // there is none is it copied from the printer's configuration. A member stays null when neither
  // source has it, and the add and remove functions then answer an error for a missing map.
  explicit PaperObjects(GSettingsStore& store) {
    MPersistentObject* printer = store.GetPrinterObject();
    MPersistentObject* device = ConfigurationOf(StoreChild(printer, kvkeys::kDeviceChild));
    MPersistentObject* pjl = ConfigurationOf(StoreChild(printer, kvkeys::kPjlChild));
    pool.reset(store.LoadNamedObject(u"OPKBinPool"));
    if (!pool)
      if (MPersistentObject* p = StoreFind(StoreFind(store.GetConfiguration(), kvkeys::kDeviceRoot),
                                           kvkeys::kOutputDevices))
        pool.reset(p->DeepCopy());
    osTrays.reset(store.LoadNamedObject(u"OPKOSTrayMap"));
    if (!osTrays) osTrays.reset(CopyMappings(store.GetOSTrayMap()));
    deviceTrays.reset(store.LoadNamedObject(u"OPKPDLTrayMap"));
    if (!deviceTrays)
      if (MPersistentObject* m = StoreFind(device, kvkeys::kTrayAssociations))
        deviceTrays.reset(m->DeepCopy());
    pjlBins.reset(store.LoadNamedObject(u"OPKPJLBinMap"));
    if (!pjlBins)
      if (MPersistentObject* m = StoreFind(pjl, kvkeys::kBinAssociations))
        pjlBins.reset(m->DeepCopy());
  }

  void Save(GSettingsStore& store, MPersistentObject* settings) {
    if (pool) store.SaveNamedObject(u"OPKBinPool", pool.get());
    // The two tray maps describe the same trays, so they are saved together or not at all.
    if (osTrays && deviceTrays) {
      store.SaveNamedObject(u"OPKOSTrayMap", osTrays.get());
      store.SaveNamedObject(u"OPKPDLTrayMap", deviceTrays.get());
    }
    if (pjlBins) store.SaveNamedObject(u"OPKPJLBinMap", pjlBins.get());
    MPersistentObject* physical = StoreFind(settings, kvkeys::kDeviceSettings);
    // Changes the name in the device settings or adds it when it is missing. The separate flags
    // are needed because an empty name is a real value here: a removal uses it to clear the
    // setting.
    auto setName = [&](uint32_t key, const RWCString& name) {
      if (auto* text = dynamic_cast<GStringAttribute*>(StoreFind(physical, key)))
        text->SetString(name);
      else if (physical)
        physical->AddChild(new GStringAttribute(name, &key));
    };
    if (setInput) setName(kvkeys::kOptionalPaperSources, inputName);
    if (setOutput) setName(kvkeys::kInstalledOutputAccessory, outputName);
  }
};

// The association takes over the value, and the id becomes its key, which the removal functions
// look up with a probe of the same number.
MPersistentAssociation* Pair(int16_t id, MPersistentObject* value) {
  uint32_t none = 0;
  return new MPersistentAssociation(new GValueAttribute(id, &none), value, &none);
}

RWCString DeviceName(MPersistentObject* settings, uint32_t key) {
  return TextOf(StoreFind(settings, kvkeys::kDeviceSettings), key);
}

// The devices as new ones of that direction in the pool (none without a
// pool); entryOf makes each item's tray or bin, or none for an id out of
// range.
template <class EntryOf>
void AddDevices(const std::vector<DeviceEntry>& devices, int32_t direction, PaperObjects& paper,
                EntryOf entryOf) {
  uint32_t none = 0;
  for (const DeviceEntry& d : devices) {
    auto* device = new GPaperHandlingDevice(d.name.c_str(), direction, 1, 1, 0, 0, &none);
    auto* variant = new GAttributeComposite(&none);
    for (const DeviceEntry::Item& item : d.items)
      if (MPersistentObject* entry = entryOf(item)) variant->AddChild(entry);
    // The trays or bins are gathered in one composite, which the device then holds as its child 1.
    device->AddChild(1, GCountedPtr(variant));
    // Without a pool the device has no owner and is deleted. The maps are still extended by the
    // callers, since they do not depend on the pool.
    if (paper.pool)
      paper.pool->AddChild(device);
    else
      delete device;
  }
}

uint16_t AddInput(const std::vector<DeviceEntry>& devices, PaperObjects& paper,
                  MPersistentObject* settings) {
  uint32_t none = 0, trayKey = kTrayKey;
  AddDevices(devices, GPaperHandlingDevice::kInput, paper,
             [&](const DeviceEntry::Item& t) -> MPersistentObject* {
               // Tray numbers run from 0 to 19. ReadDevices limits only how many trays there are,
               // not their numbers, so the range has to be tested here and again for the maps.
               if (t.number + 28 > 47) return nullptr;
               return new GTray(0, t.name.c_str(), "", t.name.c_str(),
                                static_cast<int16_t>(t.number + 28), 0, 0, 0, 0, nullptr, &trayKey);
             });
  auto* osMap = dynamic_cast<GResourceMappingList*>(paper.osTrays.get());
  auto* deviceMap = dynamic_cast<MAssociationList*>(paper.deviceTrays.get());
  // The pool copy has already been changed at this point. That has no effect outside, because an
  // error keeps the caller from reaching Commit.
  if (!osMap || !deviceMap) return kExtNoTrayMaps;
  for (const DeviceEntry& d : devices)
    for (const DeviceEntry::Item& t : d.items) {
      if (t.number + 28 > 47) continue;
      // Tray number 3 gets driver id 31 and is mapped with 10553 and 287. Removal finds the
      // mapping again by the driver id.
      auto* mapping = new GResourceMapping(10550u + t.number, static_cast<uint16_t>(284 + t.number),
                                           static_cast<uint16_t>(28 + t.number), &none);
      if (!osMap->Add(mapping)) delete mapping;
      // The second map leads from the same driver id to the media source the extension gave.
      deviceMap->Insert(Pair(static_cast<int16_t>(28 + t.number),
                             new GValueAttribute(static_cast<int16_t>(t.value), &none)));
    }
  // The first device becomes the chosen one only if the settings name none yet, so an existing
  // choice is kept.
  if (!devices.empty() && DeviceName(settings, kvkeys::kOptionalPaperSources).isNull()) {
    paper.inputName = RWCString(devices[0].name.c_str());
    paper.setInput = true;
  }
  return kExtOk;
}

uint16_t AddOutput(const std::vector<DeviceEntry>& devices, PaperObjects& paper,
                   MPersistentObject* settings) {
  uint32_t none = 0, binKey = kBinKey;
  AddDevices(devices, GPaperHandlingDevice::kOutput, paper,
             [&](const DeviceEntry::Item& b) -> MPersistentObject* {
               // Bin number 4 becomes bin id 45 in the pool and id 34 in the map below. Numbers
               // above 29 are left out of both.
               if (b.number + 41 > 70) return nullptr;
               return new GBin(b.name.c_str(), static_cast<int16_t>(b.number + 41), &binKey);
             });
  auto* pjlMap = dynamic_cast<MAssociationList*>(paper.pjlBins.get());
  if (!pjlMap) return kExtNoBinMap;
  for (const DeviceEntry& d : devices)
    for (const DeviceEntry::Item& b : d.items)
      if (b.number + 30 <= 59)
        pjlMap->Insert(Pair(static_cast<int16_t>(30 + b.number),
                            new GStringAttribute(b.pjlName.c_str(), &none)));
  // As with trays, an accessory that is already named in the settings is not replaced.
  if (!devices.empty() && DeviceName(settings, kvkeys::kInstalledOutputAccessory).isNull()) {
    paper.outputName = RWCString(devices[0].name.c_str());
    paper.setOutput = true;
  }
  return kExtOk;
}

void RemoveDevices(const std::vector<DeviceEntry>& devices, int32_t direction,
                   PaperObjects& paper) {
  if (!paper.pool) return;
  // Matches are collected first and removed afterwards, because removing children during the walk
  // would change the pool under its iterator. The iterator is released before the first removal
  // for the same reason.
  std::vector<MPersistentObject*> gone;
  std::unique_ptr<GIterator> it = paper.pool->CreateIterator();
  while (it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    // Only installable devices of the wanted direction can go, so a fixed device that happens to
    // share a name with the extension's stays in the pool.
    if (!device || !device->IsInstallable() || device->GetDirection() != direction) continue;
    for (const DeviceEntry& d : devices)
      if (device->GetName() == RWCString(d.name.c_str())) {
        gone.push_back(device);
        // One match is enough. Without the break, two described devices of the same name would
        // list one pool device twice, and it would be removed twice.
        break;
      }
  }
  it.reset();
  for (MPersistentObject* device : gone)
    if (MPersistentObject* removed = paper.pool->RemoveDescendant(device)) StoreRelease(removed);
}

uint16_t RemoveInput(const std::vector<DeviceEntry>& devices, PaperObjects& paper,
                     MPersistentObject* settings) {
  RemoveDevices(devices, GPaperHandlingDevice::kInput, paper);
  auto* osMap = dynamic_cast<GResourceMappingList*>(paper.osTrays.get());
  auto* deviceMap = dynamic_cast<MAssociationList*>(paper.deviceTrays.get());
  if (!osMap || !deviceMap) return kExtNoTrayMaps;
  uint32_t none = 0;
  for (const DeviceEntry& d : devices)
    for (const DeviceEntry::Item& t : d.items) {
      if (t.number + 28 > 47) continue;
      // Each removal is optional: a tray that is missing from one map is passed over, and the rest
      // are still removed.
      if (MPersistentObject* m = osMap->RemoveByDriverId(static_cast<uint16_t>(28 + t.number)))
        StoreRelease(m);
      // The probe lives only for the lookup. It carries the key that AddInput used, 28 plus the
      // tray number.
      GValueAttribute probe(static_cast<int16_t>(28 + t.number), &none);
      if (MPersistentAssociation* a = deviceMap->Remove(&probe)) StoreRelease(a);
    }
  // The name is cleared only while it still equals the extension's first device. A different
  // choice stays in the settings.
  if (!devices.empty() &&
      DeviceName(settings, kvkeys::kOptionalPaperSources) == RWCString(devices[0].name.c_str())) {
    paper.inputName = RWCString();
    paper.setInput = true;
  }
  return kExtOk;
}

uint16_t RemoveOutput(const std::vector<DeviceEntry>& devices, PaperObjects& paper,
                      MPersistentObject* settings) {
  RemoveDevices(devices, GPaperHandlingDevice::kOutput, paper);
  auto* pjlMap = dynamic_cast<MAssociationList*>(paper.pjlBins.get());
  if (!pjlMap) return kExtNoBinMap;
  uint32_t none = 0;
  for (const DeviceEntry& d : devices)
    for (const DeviceEntry::Item& b : d.items) {
      if (b.number + 30 > 59) continue;
      // Map ids start at 30 here, not at 41 as in the pool, so the probe must match what AddOutput
      // inserted.
      GValueAttribute probe(static_cast<int16_t>(30 + b.number), &none);
      if (MPersistentAssociation* a = pjlMap->Remove(&probe)) StoreRelease(a);
    }
  if (!devices.empty() && DeviceName(settings, kvkeys::kInstalledOutputAccessory) ==
                              RWCString(devices[0].name.c_str())) {
    paper.outputName = RWCString();
    paper.setOutput = true;
  }
  return kExtOk;
}

// Adds (or removes) the extension's trays and bins in the paper objects.
uint16_t PaperHandling(const KVExtRegistrationTable& table, uint16_t flags, uint32_t pdlKind,
                       PaperObjects& paper, MPersistentObject* settings, bool add) {
  // Trays and bins are handled one after the other, and bins are tried even if the trays failed.
  // The tray error is the one returned when both fail. This is acceptable because the work is done
  // on copies that an error leaves unsaved.
  uint16_t input = kExtOk, output = kExtOk;
  std::vector<DeviceEntry> devices;
  if (flags & kExtAddsTrays) {
    const void* list = nullptr;
    uint16_t count = 0;
    // A flag without the function behind it is an error, so an extension cannot announce trays and
    // then give none.
    input = table.getInputDevices ? table.getInputDevices(&list, &count, pdlKind) : kExtNothing;
    if (input == kExtOk) input = ReadDevices(list, count, false, devices);
    if (input == kExtOk)
      input = add ? AddInput(devices, paper, settings) : RemoveInput(devices, paper, settings);
  }
  if (flags & kExtAddsBins) {
    const void* list = nullptr;
    uint16_t count = 0;
    output = table.getOutputDevices ? table.getOutputDevices(&list, &count, pdlKind) : kExtNothing;
    if (output == kExtOk) output = ReadDevices(list, count, true, devices);
    if (output == kExtOk)
      output = add ? AddOutput(devices, paper, settings) : RemoveOutput(devices, paper, settings);
  }
  return input != kExtOk ? input : output;
}

// The initial settings an extension answers: 15 above 50 bytes; null data,
// or no entry for them, counts as none.
uint16_t InitialSettings(const KVExtRegistrationTable& table, std::string& data, bool& has) {
  const char* bytes = nullptr;
  uint16_t length = 0;
  has = false;
  if (!table.getInitialSettings) return kExtOk;
  const uint16_t code = table.getInitialSettings(&bytes, &length);
  if (code != kExtOk) return code;
  // The length is checked before any byte is copied, and too long a value is refused, not cut.
  if (length > kExtMaxSettings) return kExtTooLong;
  if (bytes) {
    // The bytes belong to the extension, so they are copied. A non-null pointer with length 0
    // still counts as settings and leads to an empty stored entry.
    data.assign(bytes, length);
    has = true;
  }
  return kExtOk;
}

}  // namespace

// --- Contexts ----------------------------------------------------------------

void KvEnterExtensionContext(const void* context, int kind) {
  std::lock_guard<std::mutex> hold(LiveContexts().lock);
  LiveContexts().live.insert({context, kind});
}

void KvLeaveExtensionContext(const void* context, int kind) {
  std::lock_guard<std::mutex> hold(LiveContexts().lock);
  // Erasing through the iterator removes one entry. Erasing by value would drop every entry of
  // this context at once. Leaving a context that was not entered does nothing.
  auto it = LiveContexts().live.find({context, kind});
  if (it != LiveContexts().live.end()) LiveContexts().live.erase(it);
}

bool KvIsExtensionContext(const void* context, int kind) {
  if (!context) return false;
  std::lock_guard<std::mutex> hold(LiveContexts().lock);
  // Only the address and kind are compared and the pointer is not followed, so a context that has
  // ended can be refused without touching its memory.
  return LiveContexts().live.count({context, kind}) != 0;
}

RWWString KvExtensionFileName(const char* name) {
  std::u16string wide;
  // The step through unsigned char avoids sign extension where char is signed: byte 0xE4 becomes
  // U+00E4 and not 0xFFE4.
  for (const char* c = name; c && *c; ++c)
    wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
  return RWWString(wide.c_str());
}

// --- Records -----------------------------------------------------------------

void GExtensionRecords::Clear() {
  for (auto& r : records) r.reset();
  for (auto& s : settings) s.clear();
  count = 0;
}

void GExtensionRecords::Read(MPersistentObject* tree) {
  Clear();
  if (!tree) return;
  for (MPersistentObject* e : RecordEntries(tree)) {
    const int16_t index = IndexOf(e);
    // The index is the slot in the arrays, so one out of range is skipped. When two records share
    // an index, the first is kept and count goes up once.
    if (index < 0 || index >= kExtMaxExtensions || records[index]) continue;
    records[index] = std::make_unique<KVExtRecord>();
    ReadRecord(e, records[index].get());
    ++count;
  }
  for (MPersistentObject* e : SettingsEntries(tree)) {
    const int16_t index = IndexOf(e);
    if (index < 0 || index >= kExtMaxExtensions) continue;
    const RWCString text = TextOf(e, kStoredKey);
    // Longer stored text is cut to the limit. Unlike with records, a later entry with the same
    // index replaces an earlier one, and settings are read even for a slot that has no record.
    settings[index].assign(text.data(), std::min<size_t>(text.length(), kExtMaxSettings));
  }
}

void GExtensionRecords::KeepStored(GSettingsStore* store) {
  Owned stored(store ? store->LoadNamedObject(u"368") : nullptr);
  // The saved object may be the record node itself or a tree that contains it; both forms are
  // accepted.
  MPersistentObject* node = stored && stored->GetKey() == kRecordNode
                                ? stored.get()
                                : StoreFind(stored.get(), kRecordNode);
  const std::vector<MPersistentObject*> registered = Entries(StoreChild(node, kRecordList));
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    const KVExtRecord* r = records[i].get();
    if (!r) continue;
    // A record is kept only if one stored entry agrees on the identifier and on both library
    // names. The index is not compared, because positions may differ between the two lists. The
    // records that stay keep their slots, so indices still match the settings.
    bool held = false;
    for (MPersistentObject* e : registered)
      held = held || (TextOf(e, kIdentifierKey) == RWCString(r->identifier) &&
                      TextOf(e, kUILibraryKey) == RWCString(r->uiLibrary) &&
                      TextOf(e, kJobLibraryKey) == RWCString(r->jobLibrary));
    if (!held) {
      records[i].reset();
      --count;
    }
  }
}

// The block only borrows pointers to these records and texts. After each Read or Clear it has to
// be shared again, or it would point at released memory. Empty slots are shown as null records.
void GExtensionRecords::Share(GExtensionSharedBlock& block) const {
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    block.records[i] = records[i].get();
    block.settings[i] = settings[i].c_str();
    block.settingsLength[i] = static_cast<uint16_t>(settings[i].size());
  }
  block.count = count;
}

uint16_t CollectExtensionSettings(const GExtensionSharedBlock& block, char* buffer, uint16_t length,
                                  const char* identifier) {
  std::string value;
  if (identifier)
    for (size_t i = 0; i < kExtMaxExtensions; ++i) {
      // Settings of several records with the same identifier are joined in slot order. An
      // identifier as long as the whole field cannot match, because a stored one always ends
      // inside it.
      const KVExtRecord* r = block.records[i];
      if (r && ::strncmp(r->identifier, identifier, sizeof r->identifier) == 0 &&
          ::strnlen(identifier, sizeof r->identifier) < sizeof r->identifier)
        value.append(block.settings[i] ? block.settings[i] : "", block.settingsLength[i]);
    }
  if (value.empty()) return kExtNotRegistered;
  // For a value of 10 bytes, length 6 copies 6 and answers kExtBufferShort, length 10 answers
  // kExtOk, and length 20 copies 10 and answers kExtValueShort. A null buffer copies nothing but
  // gets the same codes. No terminator is added.
  if (buffer) std::memcpy(buffer, value.data(), std::min<size_t>(length, value.size()));
  if (length < value.size()) return kExtBufferShort;
  if (length > value.size()) return kExtValueShort;
  return kExtOk;
}

// --- The manager -------------------------------------------------------------

GExtensionManager::GExtensionManager(GSettingsStore* store) : fStore(store) {}

GExtensionManager::~GExtensionManager() {
  // The context ends before the extensions do, so a call back into the manager from end is refused
  // while the object is being destroyed. After a normal document end Reset has already cleared the
  // tables, and nothing is ended twice.
  KvLeaveExtensionContext(this, kExtJobContext);
  for (size_t i = 0; i < kExtMaxExtensions; ++i)
    if (fTables[i].end && fLibraries[i]) fTables[i].end(this);
}

void GExtensionManager::SetRegistrationAvailable(bool available) {
  gRegistrationAvailable = available;
}

void GExtensionManager::SetQueryEntry(KVDrvQueryInterfaceFn query) {
  // A null pointer brings back the built-in entry, so OnDocumentStart always has a function to
  // hand out.
  gQueryEntry = query ? query : &KvJobQueryInterface;
}

// A registration or removal under way: the library opened by its name,
// the table and record it answered, and the lists and paper objects that
// replace the stored ones once every step succeeded.
struct GExtensionManager::Change {
  explicit Change(const char16_t* libraryName) : library(RWWString(libraryName)) {}

  GDynamicLibrary library;
  // The functions in this table lie inside the library and must not be called once it is unloaded.
  KVExtRegistrationTable table{};
  KVExtRecord record{};
  uint32_t pdlKind = 0;
  MPersistentObject* settings = nullptr;  // the current settings it changes
  int16_t index = -1;                     // the record's index: the new one's or the removed one's
  std::string initialSettings;
  bool hasInitialSettings = false;
  Owned records, stored;  // the new record and settings lists
  std::unique_ptr<PaperObjects> paper;
};

// Fills the library table, the record, the kind and the settings for both directions of a change.
// The accept function decides how complete the record must be: Complete for registering,
// Identified for removing.
uint16_t GExtensionManager::Describe(Change& change, bool (*accept)(const KVExtRecord&)) {
  change.pdlKind = PdlKindOf(fStore->GetPDLNode());
  uint16_t code =
      QueryTable(change.library, kExtRegistrationTable, &change.table, sizeof change.table);
  if (code == kExtOk && change.table.describe)
    code = change.table.describe(&change.record, change.pdlKind);
  // An extension without a describe function leaves the record zeroed, which Complete refuses.
  if (code == kExtOk && !accept(change.record)) code = kExtIncomplete;
  // Set even after an error, and possibly null, so callers test the code first and then the
  // pointer.
  change.settings = fStore->GetCurrentSettings();
  return code;
}

uint16_t GExtensionManager::ChangePaper(Change& change, bool add) {
  change.paper = std::make_unique<PaperObjects>(*fStore);
  return PaperHandling(change.table, change.record.flags, change.pdlKind, *change.paper,
                       change.settings, add);
}

// The first point at which stored data changes. It must run after ChangePaper has succeeded,
// because the paper objects are used without a test when the flags name trays or bins.
void GExtensionManager::Commit(Change& change) {
  if (change.records)
    ReplaceList(NodeOf(change.settings, kRecordNode), kRecordList, change.records.get());
  if (change.stored)
    ReplaceList(NodeOf(change.settings, kSettingsNode), kSettingsList, change.stored.get());
  if (change.record.flags & (kExtAddsTrays | kExtAddsBins))
    change.paper->Save(*fStore, change.settings);
}

uint16_t GExtensionManager::Register(const char16_t* libraryName) {
  fRecords.count = 0;
  if (!gRegistrationAvailable || !fStore || !libraryName) return kExtNothing;
  Change change(libraryName);
  uint16_t code = Describe(change, &Complete);
  MPersistentObject* settings = change.settings;
  if (code == kExtOk && settings) {
    // The new record goes last; its identifier must be new.
    std::vector<MPersistentObject*> entries = RecordEntries(settings);
    if (entries.size() >= kExtMaxExtensions) code = kExtFull;
    for (MPersistentObject* e : entries)
      if (code == kExtOk && TextOf(e, kIdentifierKey) == RWCString(change.record.identifier))
        code = kExtDuplicate;
    if (code == kExtOk) {
      // The size can serve as the next index because Unregister closes gaps: entries 0, 1, 2 are
      // followed by 3.
      change.index = static_cast<int16_t>(entries.size());
      change.records = NewList(kRecordList, entries);
      change.records->AddChild(NewRecordEntry(change.record, change.index));
    }
  }
  if (code == kExtOk)
    code = InitialSettings(change.table, change.initialSettings, change.hasInitialSettings);
  // The stored settings take the record's index, so that they stay the
  // extension's when an earlier extension had none.
  if (code == kExtOk && settings && change.hasInitialSettings) {
    std::vector<MPersistentObject*> list = SettingsEntries(settings);
    if (list.size() < kExtMaxExtensions) {
      change.stored = NewList(kSettingsList, list);
      change.stored->AddChild(NewSettingsEntry(change.initialSettings, change.index));
    }
  }
  // Paper handling comes last before the commit because it builds on the accepted record's flags
  // and kind. Its result is only in memory until then.
  if (code == kExtOk) code = ChangePaper(change, true);
  if (code == kExtOk) {
    Commit(change);
    // The extension hears of its registration only after the data is stored, and before Unload,
    // while its code is still there to be called.
    if (change.table.registered) change.table.registered();
  }
  change.library.Unload();
  return code;
}

uint16_t GExtensionManager::Unregister(const char16_t* libraryName) {
  fRecords.count = 0;
  if (!gRegistrationAvailable || !fStore || !libraryName) return kExtNothing;
  Change change(libraryName);
  uint16_t code = Describe(change, &Identified);
  MPersistentObject* settings = change.settings;
  if (code == kExtOk && settings) {
    // The first record with the described name and identifier leaves.
    change.records = NewList(kRecordList, {});
    for (MPersistentObject* e : RecordEntries(settings)) {
      // The test for a negative index limits the removal to the first match; later entries are
      // copied even if they look the same.
      if (change.index < 0 && TextOf(e, kNameKey) == RWCString(change.record.name) &&
          TextOf(e, kIdentifierKey) == RWCString(change.record.identifier)) {
        change.index = IndexOf(e);
        continue;
      }
      change.records->AddChild(e->DeepCopy());
    }
    if (change.index < 0) code = kExtNotRegistered;
  }
  // Nothing below uses the answered data, but an error from this call still stops the removal.
  if (code == kExtOk)
    code = InitialSettings(change.table, change.initialSettings, change.hasInitialSettings);
  if (code == kExtOk && settings) {
    // Its stored settings leave with it; the later ones move down an index.
    std::vector<MPersistentObject*> kept;
    // Settings are matched to the record by index alone, so this must happen before the indices
    // are lowered.
    for (MPersistentObject* e : SettingsEntries(settings))
      if (IndexOf(e) != change.index) kept.push_back(e);
    change.stored = NewList(kSettingsList, kept);
    // Both lists move together to keep each record paired with its settings. When index 1 of 0, 1,
    // 2 leaves, record 2 and settings 2 both become 1. The entries are copies, so the current
    // settings do not change yet.
    LowerIndices(Entries(change.records.get()), change.index);
    LowerIndices(Entries(change.stored.get()), change.index);
  }
  if (code == kExtOk) code = ChangePaper(change, false);
  if (code == kExtOk) {
    Commit(change);
    if (change.table.unregistered) change.table.unregistered();
  }
  change.library.Unload();
  return code;
}

// --- Job events ------------------------------------------------------------

void GExtensionManager::Reset() {
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    fTables[i] = KVExtJobTable{};
    fLibraries[i].reset();
    fMasks[i] = 0;
  }
  fRecords.Clear();
  fRecords.Share(fBlock);
}

void GExtensionManager::OnDocumentStart(const GCountedPtr& documentStart) {
  // A document start without an end: the earlier extensions end first.
  for (size_t i = 0; i < kExtMaxExtensions; ++i)
    if (fTables[i].end && fLibraries[i]) fTables[i].end(this);
  Reset();
  fBlock.store = fStore;
  fBlock.currentSettings = fStore ? fStore->GetCurrentSettings() : nullptr;
  fBlock.currentCommand = documentStart.Get();
  fBlock.device = fStore ? fStore->GetPDLNode() : nullptr;
  // Without settings there are no extensions: the context is not entered, and the tables stay
  // empty for later events.
  if (!fBlock.currentSettings) return;
  fRecords.Read(fBlock.currentSettings);
  KvLeaveExtensionContext(this, kExtJobContext);  // once, however many starts came without an end
  KvEnterExtensionContext(this, kExtJobContext);
  // The shared block shows every record the settings hold; libraries load
  // only for those the printer registered.
  fRecords.Share(fBlock);
  // A second reading of the same settings, thinned by KeepStored, while fRecords keeps the full
  // set. The slot numbers are the same in both, so table i belongs to record i of the shared
  // block.
  GExtensionRecords loadable;
  loadable.Read(fBlock.currentSettings);
  loadable.KeepStored(fStore);
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    const KVExtRecord* r = loadable.records[i].get();
    if (!r || !(r->flags & kExtHasJobLibrary)) continue;
    fLibraries[i] = std::make_unique<GDynamicLibrary>(KvExtensionFileName(r->jobLibrary));
    if (QueryTable(*fLibraries[i], kExtJobTable, &fTables[i], sizeof fTables[i]) != kExtOk ||
        !fLibraries[i]->IsLoaded()) {
      // A library that gave no table is dropped at once with its slot cleared, so later loops can
      // rely on testing the function pointers alone.
      fTables[i] = KVExtJobTable{};
      fLibraries[i].reset();
    }
  }
  // A loop of its own, so that every library has been loaded before the first extension begins and
  // may call back.
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    if (!fTables[i].begin) continue;
    // The mask says which events the extension is asked for. begin may change it through the
    // pointer; if begin fails, the preset is put back, undoing any change it made.
    fMasks[i] = kExtMaskPreset;
    if (fTables[i].begin(gQueryEntry.load(), &fMasks[i], this) != kExtOk)
      fMasks[i] = kExtMaskPreset;
  }
  // Data can be collected only now, because the masks are settled by begin.
  Collect(kExtDocumentStart1, kExtDocumentStart2, documentStart.Get());
}

// Document data of the two sets: composites 985 and 986 added to the
// command's attributes when they received anything.
void GExtensionManager::Collect(uint32_t bitFirst, uint32_t bitSecond, MPersistentObject* command) {
  auto* cmd = dynamic_cast<GCommand*>(command);
  MPersistentObject* attributes = cmd ? cmd->PeekAttributes() : nullptr;
  const std::pair<uint32_t, uint32_t> sets[] = {{kDocumentData1, bitFirst},
                                                {kDocumentData2, bitSecond}};
  for (const auto& [key, bit] : sets) {
    // The attribute constructor takes a pointer to a modifiable key, and the loop's key is const,
    // so it is copied.
    uint32_t k = key;
    auto* composite = new GAttributeComposite(&k);
    bool any = false;
    for (size_t i = 0; i < kExtMaxExtensions; ++i) {
      if (!fTables[i].getData || !(fMasks[i] & bit)) continue;
      const void* data = nullptr;
      uint16_t length = 0;
      // An extension that answers an error is not asked to free anything.
      if (fTables[i].getData(bit, &data, &length, this) != kExtOk) continue;
      if (data) {
        uint32_t none = 0;
        composite->AddChild(
            new GStringAttribute(RWCString(static_cast<const char*>(data), length), &none));
        any = true;
      }
      // The text was built from the data above, so the extension's buffer can go back now. It is
      // called even when the data was null.
      if (fTables[i].freeData) fTables[i].freeData(data, this);
    }
    // The attributes take over a filled composite. An empty one, or one for a command without
    // attributes, has no owner and is released here.
    if (any && attributes)
      attributes->AddChild(composite);
    else
      StoreRelease(composite);
  }
}

// Asks each extension that wants the event for raw printer data and returns a composite of the
// command and that data. If nobody supplies any, the original command comes back and the composite
// is dropped with result.
GCountedPtr GExtensionManager::PageEvent(const GCountedPtr& command, uint32_t event,
                                         bool dataFirst) {
  fBlock.currentCommand = command.Get();
  if (!command) return command;
  const RWClassID kind = fBlock.device ? fBlock.device->IsA() : 0;
  // The data is marked for the current printer language when it is one of the two known classes,
  // otherwise with 0.
  const uint16_t target = kind == kPclXlClass || kind == kPcl5Class ? kind : 0;
  auto* composite = new GCommandComposite();
  GCountedPtr result(composite);
  // At a page start the command goes in before the data, so what the extensions add follows it. At
  // a page end it is appended after the data.
  if (!dataFirst) {
    if (auto* cmd = dynamic_cast<GCommand*>(command.Get())) cmd->MakeOwnCopy();
    composite->List().Children().Append(command);
  }
  bool any = false;
  for (size_t i = 0; i < kExtMaxExtensions; ++i) {
    if (!fTables[i].getData || !(fMasks[i] & event)) continue;
    const void* data = nullptr;
    uint16_t length = 0;
    if (fTables[i].getData(event, &data, &length, this) != kExtOk) continue;
    if (data && length > 0) {
      uint32_t none = 0;
      auto* pass =
          new GPassThroughCommand(static_cast<const uint8_t*>(data), length, target, &none);
      // The pass-through command must hold its own bytes before freeData runs below. If the copy
      // fails, the command is released and this extension adds nothing.
      if (pass->MakeOwnCopy()) {
        composite->AddChild(pass);
        any = true;
      } else {
        StoreRelease(pass);
      }
    }
    if (fTables[i].freeData) fTables[i].freeData(data, this);
  }
  if (!any) return command;
  if (dataFirst) composite->List().Children().Append(command);
  composite->SetChangedByProcessing(1);
  return result;
}

GCountedPtr GExtensionManager::OnPageStart(const GCountedPtr& pageStart, int which) {
  return PageEvent(pageStart, which ? kExtPageStart2 : kExtPageStart1, false);
}

GCountedPtr GExtensionManager::OnPageEnd(const GCountedPtr& pageEnd, int which) {
  // The data goes before the page end, so that it still belongs to the page.
  return PageEvent(pageEnd, which ? kExtPageEnd2 : kExtPageEnd1, true);
}

void GExtensionManager::OnDocumentEnd(const GCountedPtr& documentEnd) {
  fBlock.currentCommand = documentEnd.Get();
  // The order matters: data is collected while the tables work, end runs while the context is live
  // so that extensions can still call back, and only then is the context left and the libraries
  // released by Reset.
  Collect(kExtDocumentEnd1, kExtDocumentEnd2, documentEnd.Get());
  for (size_t i = 0; i < kExtMaxExtensions; ++i)
    if (fTables[i].end) fTables[i].end(this);
  KvLeaveExtensionContext(this, kExtJobContext);
  Reset();
  fBlock.currentCommand = nullptr;
}

// --- The job-side entries ---------------------------------------------------

namespace {

uint16_t JobGetValue(uint16_t code, uint16_t* out, void* context) {
  // The context comes from outside as a bare pointer. It is cast to the manager only after it was
  // found among the live ones, so a call after the document has ended gets kExtNothing.
  if (!out || !KvIsExtensionContext(context, kExtJobContext)) return kExtNothing;
  auto* manager = static_cast<GExtensionManager*>(context);
  return ProvideExtensionValue(code, out, nullptr, manager->GetSharedBlock());
}

uint16_t JobGetExtSettings(char* buffer, uint16_t length, const char* identifier, void* context) {
  if (!KvIsExtensionContext(context, kExtJobContext)) return kExtNothing;
  auto* manager = static_cast<GExtensionManager*>(context);
  return CollectExtensionSettings(*manager->GetSharedBlock(), buffer, length, identifier);
}

// Settings cannot be changed from a job. The function exists so that the table has a callable
// entry in each place.
uint16_t JobSetExtSettings(const char*, uint16_t, const char*, void*) { return kExtNotSupported; }

}  // namespace

uint16_t KvJobQueryInterface(uint32_t version, KVDrvTable* table) {
  // Only the low 16 bits are compared, so a caller may put anything in the high half. The table is
  // left untouched on refusal.
  if ((version & 0xFFFF) != kExtInterfaceVersion || !table) return kExtNotSupported;
  table->getValue = &JobGetValue;
  table->getExtSettings = &JobGetExtSettings;
  table->setExtSettings = &JobSetExtSettings;
  return kExtOk;
}

// Exported with C names for callers that look the functions up by name. They behave exactly as the
// table's entries, context check included.
extern "C" uint16_t KVDrv_GetValue(uint16_t code, uint16_t* out, void* context) {
  return JobGetValue(code, out, context);
}

extern "C" uint16_t KVDrv_GetExtSettings(char* buffer, uint16_t length, const char* identifier,
                                         void* context) {
  return JobGetExtSettings(buffer, length, identifier, context);
}

extern "C" uint16_t KVDrv_SetExtSettings(const char* data, uint16_t length, const char* identifier,
                                         void* context) {
  return JobSetExtSettings(data, length, identifier, context);
}
