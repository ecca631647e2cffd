// The watermark choice.
#include "driverui/pages/watermarkselect.h"

#include "driverui/pages/uicontext.h"
#include "framework/object/os/unicode.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"

using namespace kvkeys;

namespace {

// Keeps the selected watermark name, its kind and the pages switch in the settings in step with
// the watermark pool. GetCurrentName looks the stored name up with PoolHolds and, when no record
// carries it, has Select store the empty choice, so a read can also write. Select derives the kind
// and the pages switch from the name it stores.
constexpr uint32_t kWatermarkKind = 1112;
constexpr int16_t kNoPages = 2;
constexpr const char16_t* kNone = u" (none)";

// Whole names are compared with case, so "Draft" gives 2 but "draft" gives 999.
int16_t KindOf(const std::u16string& name) {
  if (name.empty() || name == kNone) return 0;
  if (name == u"Confidential") return 1;
  if (name == u"Draft") return 2;
  if (name == u"SAMPLE") return 3;
  return 999;
}

}  // namespace

bool GWatermarkSelectFeature::PoolHolds(const std::u16string& name) {
  MPersistentObject* pool = fContext->Settings().FindComposite(kWatermarks);
  if (!pool) return false;
  RWCString narrow;
  ToNarrowString(name.c_str(), narrow);
  const uint32_t key = kWatermarkName;
  for (std::unique_ptr<GIterator> it = pool->CreateIterator(); it->Next();) {
    MPersistentObject* record = it->Current();
    // A record without a name attribute is passed over.
    auto* text = record ? dynamic_cast<GStringAttribute*>(record->FindByKey(&key)) : nullptr;
    if (text && text->GetString() == narrow) return true;
  }
  return false;
}

int32_t GWatermarkSelectFeature::GetCurrentName(std::u16string* name) {
  name->clear();
  const int32_t present = fContext->Settings().GetString(kWatermarkSelected, name);
  if (present && PoolHolds(*name)) return 1;
  name->clear();
  // The empty name is not kNone, so Select writes kind 0 but turns a pages value of 2 into 0.
  Select(*name);
  return 0;
}

void GWatermarkSelectFeature::Select(const std::u16string& chosen) {
  GSettingsAccessor settings = fContext->Settings();
  std::u16string name = chosen;
  int16_t pages = 0;
  settings.GetInt(kWatermarkPages, &pages);
  if (name == kNone) {
    name.clear();
    settings.SetInt(kWatermarkPages, kNoPages);
  } else if (pages == kNoPages) {
    settings.SetInt(kWatermarkPages, 0);
  }
  settings.SetInt(kWatermarkKind, KindOf(name));
  settings.SetString(kWatermarkSelected, name);
}
