// GSettingsStore::ApplyDeviceSettings: the device settings the user chose
// (node 365) into the active configuration, and the stored tray and bin
// maps installed.
#include <memory>

#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/store/setstore.h"

using namespace kvkeys;

namespace {

// Copies the chosen device settings into the configuration trees and then marks the matching paper
// handling devices as installed. Plain values go first, each skipped when its source or target is
// missing. Stored objects loaded by name follow, and the walk over the devices comes after them
// because the loaded bin pool may replace the very node it walks. The small helpers accept absent
// nodes, so a partly filled configuration is updated as far as it goes.
MPersistentObject* ConfigurationOf(MPersistentObject* peripheral) {
  auto* p = dynamic_cast<GPeripheral*>(peripheral);
  return p ? p->GetConfiguration() : nullptr;
}

// The 16-bit value of one attribute into another, each only when both exist.
void CopyValue(MPersistentObject* from, uint32_t fromKey, MPersistentObject* to, uint32_t toKey,
               bool asFlag = false) {
  int16_t v = 0;
  if (!StoreValue(from, fromKey, &v)) return;
  // As a flag, just 1 counts as set: a source value of 3 is stored as 0.
  if (asFlag) v = v == 1 ? 1 : 0;
  // A missing target, or one that is neither a value nor a range, fails both casts and nothing is
  // written.
  MPersistentObject* target = StoreFind(to, toKey);
  if (auto* value = dynamic_cast<GValueAttribute*>(target))
    value->SetValue(v);
  else if (auto* range = dynamic_cast<GRangeAttribute*>(target))
    range->SetValue(v);
}

void ReplaceChild(MPersistentObject* parent, uint32_t key, MPersistentObject* replacement) {
  if (!parent || !replacement) return;
  // When no descendant has the key, a deep copy is added, because the callers release the loaded
  // object right after this call.
  if (!parent->ReplaceDescendantByKey(&key, replacement)) parent->AddChild(replacement->DeepCopy());
}

// Gives the address of the attribute's string, not a copy, or null when the key is missing or
// holds another kind of node.
const RWCString* StringOf(MPersistentObject* node, uint32_t key) {
  auto* s = dynamic_cast<GStringAttribute*>(StoreFind(node, key));
  return s ? &s->GetString() : nullptr;
}

}  // namespace

int32_t GSettingsStore::ApplyDeviceSettings(MPersistentObject* settings) {
  // Explicit settings win over the store's current ones; 0 is answered when neither exists.
  MPersistentObject* given = settings ? settings : fCurrentSettings.get();
  if (!given) return 0;
  // The caller may pass the device settings node itself or a tree that contains it.
  MPersistentObject* t =
      given->GetKey() == kDeviceSettings ? given : StoreFind(given, kDeviceSettings);
  MPersistentObject* c = GetConfiguration();
  MPersistentObject* printer = GetPrinterObject();
  MPersistentObject* d = StoreFind(c, kDeviceRoot);
  MPersistentObject* p = ConfigurationOf(StoreChild(printer, kDeviceChild));
  MPersistentObject* j = ConfigurationOf(StoreChild(printer, kPjlChild));
  // Settings without a device node count as success: the answer is 1 and no value is copied.
  if (!t) return 1;

  // The printer memory node must exist before the next copy, which writes to existing attributes
  // and creates none. It is cloned from the device root when the peripheral's configuration lacks
  // it.
  if (p && !StoreFind(p, kPrinterMemory))
    if (MPersistentObject* range = StoreFind(d, kPrinterMemory)) p->AddChild(range->DeepCopy());
  CopyValue(t, kDriverWorkSpace, p, kPrinterMemory);
  CopyValue(t, kMemory, d, kInstalledMemory);
  CopyValue(t, kScanner, d, kScannerInstalled);
  CopyValue(t, kDuplexUnit, d, kDuplexUnitInstalled);
  CopyValue(t, kManualDuplex, c, kManualDuplex);
  CopyValue(t, kCollationUnit, d, kCollationInstalled);
  CopyValue(t, kAccessoryOutputBins, c, kAccessoryOutputBins);
  CopyValue(t, kHardDisk, d, kHardDiskInstalled, true);
  CopyValue(t, kStaplingList, p, kStaplingList);

  if (MPersistentObject* pool = LoadNamedObject(u"OPKBinPool")) {
    ReplaceChild(d, kOutputDevices, pool);
    StoreRelease(pool);
  }
  // Unlike the other loaded objects, the tray map is handed to the store and not released here.
  if (MPersistentObject* trays = LoadNamedObject(u"OPKOSTrayMap")) SetOSTrayMap(trays);
  if (MPersistentObject* map = LoadNamedObject(u"OPKPDLTrayMap")) {
    ReplaceChild(StoreFind(p, kConfiguration), kTrayAssociations, map);
    StoreRelease(map);
  }
  if (MPersistentObject* map = LoadNamedObject(u"OPKPJLBinMap")) {
    ReplaceChild(StoreFind(j, kConfiguration), kBinAssociations, map);
    StoreRelease(map);
  }

  const RWCString* output = StringOf(t, kInstalledOutputAccessory);
  const RWCString* input = StringOf(t, kOptionalPaperSources);
  int16_t v275 = 0, v274 = 0, v318 = 0, v213 = 0;
  // The flags tell a stored 0 from a missing attribute, which would also leave its variable at 0.
  bool has275 = StoreValue(t, kEnvelopeFeeder, &v275), has274 = StoreValue(t, kTraySelected, &v274);
  bool has318 = StoreValue(t, kCmykInks, &v318), has213 = StoreValue(t, kTrayInstalled, &v213);
  if (MPersistentObject* devices = StoreFind(d, kOutputDevices)) {
    std::unique_ptr<GIterator> it = devices->CreateIterator();
    while (it->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
      if (!device) continue;
      if (device->IsInstallable() && device->GetDirection() == 1) {
        // With no accessory chosen, output is null and each installable device of this direction
        // is switched off.
        bool on = output && device->GetName() == *output;
        device->SetInstalled(on ? 1 : 0);
        if (on && has213) device->SetSelectedId(static_cast<uint16_t>(v213));
      } else if (device->IsInstallable() && device->GetDirection() == 0) {
        // Clear first, then install again on a name match or through the envelope feeder test
        // below, so a device from an earlier choice does not stay installed.
        device->SetInstalled(0);
        if (input && device->GetName() == *input) {
          device->SetInstalled(1);
          // The ink choice selects a variant when there is more than one and the device really has
          // that id.
          if (has318 && device->ChildCount() > 1 && device->HasChild(static_cast<uint16_t>(v318)))
            device->SetSelectedId(static_cast<uint16_t>(v318));
          input = nullptr;  // the first matching device only
          has318 = false;
        }
        // The envelope feeder can install a device whose name did not match, provided its first
        // tray has id 5.
        if (has275 && v275 == 1) {
          std::unique_ptr<GIterator> variants = device->CreateIterator();
          if (variants->Next()) {
            MPersistentObject* first = variants->Current();
            auto* tray = dynamic_cast<GTray*>(
                first ? StoreChild(first, 0) ? StoreChild(first, 0) : first : nullptr);
            // The first variant may be a tray, hold one under key 0, or be a composite of trays.
            // In the last case the cast above fails and its first child is tried.
            if (!tray && first) {
              std::unique_ptr<GIterator> inner = first->CreateIterator();
              if (inner->Next()) tray = dynamic_cast<GTray*>(inner->Current());
            }
            if (tray && tray->GetTrayId() == 5) device->SetInstalled(1);
          }
        }
      } else if (!device->IsInstallable() && has274 && device->ChildCount() > 1 &&
                 device->HasChild(static_cast<uint16_t>(v274))) {
        // Devices that are not installable keep their installed state; the selected tray picks
        // their variant if they have it.
        device->SetSelectedId(static_cast<uint16_t>(v274));
      }
    }
  }
  CopyValue(t, kJobRetentionAvailable, d, kJobRetentionAvailable);
  CopyValue(t, kScaleFromLargePaper, c, kScaleFromLargePaper);
  CopyValue(t, kDeviceOption976, d, kDeviceOption976);
  return 1;
}
