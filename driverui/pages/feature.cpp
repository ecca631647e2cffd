// The feature models of the property pages.
#include "driverui/pages/feature.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"

// Answers what an option's value, bounds and availability are by asking the accessors of the
// shared context: settings for values, constraints for states, configuration for ranges and trays.
// Nothing is cached, so a change in the store shows at the next call. The readers start from a
// fallback that stands when the key is absent. LockFlags accepts a null context; the value, state
// and range readers need a real one.
int16_t GFeature::GetState() { return kStateEnabled; }

uint32_t GFeature::LockFlags() { return fContext ? fContext->LockFlags() : 0; }

void GValueFeature::SetValue(int16_t value) { fContext->Settings().SetInt(fKey, value); }

int32_t GValueFeature::HasChanged() { return fContext->Settings().HasChanged(fKey); }

int16_t GValueFeature::GetValue() {
  int16_t value = 0;
  fContext->Settings().GetInt(fKey, &value);
  return value;
}

int16_t GConstrainedFeature::GetState() {
  int16_t state = kStateEnabled;
  fContext->Constraints().GetInt(fStateKey, &state);
  return state;
}

int16_t GRangeFeature::Maximum() {
  int16_t v = 0;
  fContext->Configuration().GetRangeMaximum(fRangeKey, &v);
  return v;
}

int16_t GRangeFeature::Minimum() {
  int16_t v = 0;
  fContext->Configuration().GetRangeMinimum(fRangeKey, &v);
  return v;
}

int16_t GRangeFeature::Default() {
  int16_t v = 0;
  fContext->Configuration().GetRangeValue(fRangeKey, &v);
  return v;
}

int16_t GRangeFeature::Current() { return GetValue(); }

namespace {

// A tray is known by its tray id (the printer's trays share one attribute
// key); any other entry by its key.
uint32_t TrayIdOf(MPersistentObject* tray) {
  // The cast to 16 bits keeps a negative id from being sign-extended: -1 becomes 0xFFFF, not
  // 0xFFFFFFFF.
  if (auto* t = dynamic_cast<GTray*>(tray)) return static_cast<uint16_t>(t->GetTrayId());
  return tray->GetKey();
}

// The ids of the trays of the installed input devices.
std::vector<uint32_t> InstalledInputTrays(MPersistentObject* devices) {
  std::vector<uint32_t> trays;
  for (MPersistentObject* node : ChildNodes(devices)) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(node);
    // Output devices and devices not installed add no trays, so papers listed only for them are
    // not offered.
    if (!device || device->GetDirection() != GPaperHandlingDevice::kInput || !device->IsInstalled())
      continue;
    for (MPersistentObject* tray : ChildNodes(device)) trays.push_back(TrayIdOf(tray));
  }
  return trays;
}

}  // namespace

bool MediaTrayCheck::IsOffered(int16_t paperId) const {
  GSettingsAccessor config = fContext->Configuration();
  MPersistentObject* lists = config.FindComposite(kvkeys::kTrayPaperLists);
  // Without paper lists there is nothing to check against and every paper passes; with lists but
  // no devices none does.
  if (!lists) return true;
  MPersistentObject* devices = config.FindList(kvkeys::kOutputDevices);
  if (!devices) return false;
  const std::vector<uint32_t> installed = InstalledInputTrays(devices);
  for (MPersistentObject* tray : ChildNodes(lists)) {
    if (std::find(installed.begin(), installed.end(), tray->GetKey()) == installed.end()) continue;
    // Id 16384 is above 0x3FFF and passes at the first installed tray with a nonempty list, while
    // a smaller id must be found by value. An empty list admits neither.
    const std::vector<MPersistentObject*> papers = ChildNodes(tray);
    // A tray that takes any size takes the custom forms too.
    if (!papers.empty() && paperId > 0x3FFF) return true;
    for (MPersistentObject* paper : papers)
      if (auto* value = dynamic_cast<GValueAttribute*>(paper);
          value && value->GetValue() == paperId)
        return true;
  }
  return false;
}
