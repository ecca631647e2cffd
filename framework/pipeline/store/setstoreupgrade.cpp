// The settings store's operations that reach outside it: publication through
// a provider session, extension registration and the check of the stored
// device settings.
#include <string>
#include <vector>

#include "framework/object/os/gosfactory.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/provider.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/extmgr.h"
#include "framework/pipeline/store/setstore.h"

using namespace kvkeys;

namespace {

// Carries out three settings-store operations that rely on other objects: a provider session, the
// extension manager and the stored printer settings. Each one fetches its collaborator anew and
// answers with a number, also when that collaborator is absent. The configuration tree feeds
// publication and the extension permission, while the settings check compares two trees by key
// through the store's node helpers. What an operation creates or loads for itself it also gives
// back before it returns.
constexpr uint32_t kPublishCapability = 0x10000;
const RWCString* StringOf(MPersistentObject* node, uint32_t key) {
  auto* s = dynamic_cast<GStringAttribute*>(StoreFind(node, key));
  return s ? &s->GetString() : nullptr;
}

}  // namespace

int32_t GSettingsStore::PublishConfiguration(int32_t) {
  GProviderSession* session =
      GProviderRegistry::Instance().CreateSession(this, fPortName.data(), kPublishCapability);
  if (!session) return 603;
  int32_t result = 603;
  // Without a configuration the session is still deleted below and the answer stays 603, the same
  // as for a missing session.
  if (MPersistentObject* configuration = GetConfiguration())
    result = session->Run(configuration, reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
  delete session;
  return result;
}

// An empty name is a pure query: it answers the stored permission and registers nothing. Otherwise
// the permission is tested before the manager, so a refusal gives 5 even where no manager exists;
// 1 means permitted but without a manager.
int16_t GSettingsStore::RegisterExtension(const RWWString& name, int32_t registerFlag) {
  int16_t allowed = 0;
  StoreValue(GetConfiguration(), kUpgradeAllowed, &allowed);
  if (name.length() == 0) return allowed;
  if (allowed == 0) return 5;
  if (!fExtensionManager) return 1;
  return static_cast<int16_t>(registerFlag ? fExtensionManager->Register(name.data())
                                           : fExtensionManager->Unregister(name.data()));
}

int32_t GSettingsStore::IsPhySettingCurrent(MPersistentObject* settings) {
  MPersistentObject* stored = settings ? LoadNamedObject(u"PhySetting") : nullptr;
  if (!stored) return 1;
  int32_t answer = 1;
  if (GOSFactory* factory = GOSFactory::Instance()) {
    // The fallback "FAILED" matches neither type below, so a printer without this value is judged
    // by the comparisons alone.
    RWWString type = factory->ReadPrinterString(this, u"LastUpdateType", RWWString(u"FAILED"));
    int16_t model = 0;
    if ((type == RWWString(u"Admin") || type == RWWString(u"Auto")) &&
        StoreValue(settings, kBundle, &model) && model != 14113 && model != 14119)
      answer = 0;
  }
  static const uint32_t kValues[] = {
      kDriverWorkSpace, kMemory,         kIgnoreCollation,    kScanner,
      kDuplexUnit,      kManualDuplex,   kCollationUnit,      kAccessoryOutputBins,
      kHardDisk,        kEnvelopeFeeder, kJobRetentionDevice, kScaleFromLargePaper,
      kExtraSources};
  for (uint32_t key : kValues) {
    int16_t a = 0, b = 0;
    // A key counts only when both trees hold it: 1 against 0 answers 0, but a value missing on one
    // side is no difference. Every exit from here on must release the loaded tree.
    if (StoreValue(settings, key, &a) && StoreValue(stored, key, &b) && a != b) {
      StoreRelease(stored);
      return 0;
    }
  }
  for (uint32_t key : {kInstalledOutputAccessory, kOptionalPaperSources}) {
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
