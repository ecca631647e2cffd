// The printer's prepared configuration of kvcfx, imported into its settings.
#include <fstream>

#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/uitest.h"
#include "framework/object/settings/attribute.h"
#include "platform/outside/kvcfx.h"

namespace {

int16_t Value(MPersistentObject* tree, uint32_t node, uint32_t id) {
  MPersistentObject* n = tree->FindByKey(&node);
  auto* a = n ? dynamic_cast<GValueAttribute*>(n->FindByKey(&id)) : nullptr;
  return a ? a->GetValue() : INT16_MIN;
}

TEST_F(UiConfigurationTest, DefaultSettingsTakeThePreparedConfiguration) {
  std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary)
      << "physical/DuplexUnit = Installed\nprinting/Copies = 3\n";
  uint32_t id = 0;
  GUISettingsStore* ui = GDriverServer::Instance()->AcquirePrinterObject(
      new GPrinterKey(fPrinter, RWWString(u""), 0), &id);
  auto* object = dynamic_cast<GDXVOSUI*>(ui);
  ASSERT_NE(nullptr, object);
  MPersistentObject* tree = object->CreateDefaultSettings();
  ASSERT_NE(nullptr, tree);
  object->ImportConfiguration(tree);
  EXPECT_EQ(3, Value(tree, 364, 291));
  EXPECT_EQ(1, Value(tree, 365, 308));
  StoreRelease(tree);
  GDriverServer::Instance()->ReleasePrinterObject(id);
}

}  // namespace
