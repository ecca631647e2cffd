// GSettingsStore::ApplyDeviceSettings: the device settings the user chose
// (node 365) into the active configuration, and the stored tray and bin
// maps installed.
#include <memory>

#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/store/setstore.h"

namespace {

MPersistentObject* ConfigurationOf(MPersistentObject* peripheral) {
  auto* p = dynamic_cast<GPeripheral*>(peripheral);
  return p ? p->GetConfiguration() : nullptr;
}

// The 16-bit value of one attribute into another, each only when both exist.
void CopyValue(MPersistentObject* from, uint32_t fromKey, MPersistentObject* to, uint32_t toKey,
               bool asFlag = false) {
  int16_t v = 0;
  if (!StoreValue(from, fromKey, &v)) return;
  if (asFlag) v = v == 1 ? 1 : 0;
  MPersistentObject* target = StoreFind(to, toKey);
  if (auto* value = dynamic_cast<GValueAttribute*>(target))
    value->SetValue(v);
  else if (auto* range = dynamic_cast<GRangeAttribute*>(target))
    range->SetValue(v);
}

void ReplaceChild(MPersistentObject* parent, uint32_t key, MPersistentObject* replacement) {
  if (!parent || !replacement) return;
  if (!parent->ReplaceDescendantByKey(&key, replacement)) parent->AddChild(replacement->DeepCopy());
}

const RWCString* StringOf(MPersistentObject* node, uint32_t key) {
  auto* s = dynamic_cast<GStringAttribute*>(StoreFind(node, key));
  return s ? &s->GetString() : nullptr;
}

}  // namespace

int32_t GSettingsStore::ApplyDeviceSettings(MPersistentObject* settings) {
  MPersistentObject* given = settings ? settings : fCurrentSettings.get();
  if (!given) return 0;
  MPersistentObject* t = given->GetKey() == 365 ? given : StoreFind(given, 365);
  MPersistentObject* c = GetConfiguration();
  MPersistentObject* printer = GetPrinterObject();
  MPersistentObject* d = StoreFind(c, 228);
  MPersistentObject* p = ConfigurationOf(StoreChild(printer, 101));
  MPersistentObject* j = ConfigurationOf(StoreChild(printer, 106));
  if (!t) return 1;

  if (p && !StoreFind(p, 202))
    if (MPersistentObject* range = StoreFind(d, 202)) p->AddChild(range->DeepCopy());
  CopyValue(t, 307, p, 202);
  CopyValue(t, 925, d, 201);
  CopyValue(t, 918, d, 1011);
  CopyValue(t, 308, d, 204);
  CopyValue(t, 245, c, 245);
  CopyValue(t, 310, d, 231);
  CopyValue(t, 311, c, 311);
  CopyValue(t, 239, d, 226, true);
  CopyValue(t, 317, p, 317);

  if (MPersistentObject* pool = LoadNamedObject(u"OPKBinPool")) {
    ReplaceChild(d, 90, pool);
    StoreRelease(pool);
  }
  if (MPersistentObject* trays = LoadNamedObject(u"OPKOSTrayMap")) SetOSTrayMap(trays);
  if (MPersistentObject* map = LoadNamedObject(u"OPKPDLTrayMap")) {
    ReplaceChild(StoreFind(p, 198), 85, map);
    StoreRelease(map);
  }
  if (MPersistentObject* map = LoadNamedObject(u"OPKPJLBinMap")) {
    ReplaceChild(StoreFind(j, 198), 93, map);
    StoreRelease(map);
  }

  const RWCString* output = StringOf(t, 316);
  const RWCString* input = StringOf(t, 315);
  int16_t v275 = 0, v274 = 0, v318 = 0, v213 = 0;
  bool has275 = StoreValue(t, 275, &v275), has274 = StoreValue(t, 274, &v274);
  bool has318 = StoreValue(t, 318, &v318), has213 = StoreValue(t, 213, &v213);
  if (MPersistentObject* devices = StoreFind(d, 90)) {
    std::unique_ptr<GIterator> it = devices->CreateIterator();
    while (it->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
      if (!device) continue;
      if (device->IsInstallable() && device->GetDirection() == 1) {
        bool on = output && device->GetName() == *output;
        device->SetInstalled(on ? 1 : 0);
        if (on && has213) device->SetSelectedId(static_cast<uint16_t>(v213));
      } else if (device->IsInstallable() && device->GetDirection() == 0) {
        device->SetInstalled(0);
        if (input && device->GetName() == *input) {
          device->SetInstalled(1);
          if (has318 && device->ChildCount() > 1 && device->HasChild(static_cast<uint16_t>(v318)))
            device->SetSelectedId(static_cast<uint16_t>(v318));
          input = nullptr;  // the first matching device only
          has318 = false;
        }
        if (has275 && v275 == 1) {
          std::unique_ptr<GIterator> variants = device->CreateIterator();
          if (variants->Next()) {
            MPersistentObject* first = variants->Current();
            auto* tray = dynamic_cast<GTray*>(
                first ? StoreChild(first, 0) ? StoreChild(first, 0) : first : nullptr);
            if (!tray && first) {
              std::unique_ptr<GIterator> inner = first->CreateIterator();
              if (inner->Next()) tray = dynamic_cast<GTray*>(inner->Current());
            }
            if (tray && tray->GetTrayId() == 5) device->SetInstalled(1);
          }
        }
      } else if (!device->IsInstallable() && has274 && device->ChildCount() > 1 &&
                 device->HasChild(static_cast<uint16_t>(v274))) {
        device->SetSelectedId(static_cast<uint16_t>(v274));
      }
    }
  }
  CopyValue(t, 441, d, 441);
  CopyValue(t, 915, c, 915);
  CopyValue(t, 976, d, 976);
  return 1;
}
