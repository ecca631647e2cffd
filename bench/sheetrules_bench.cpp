// The document sheet's constraint rules as after every user action: the
// whole catalogue run with the full flag over the shipped printer's default
// settings, for each of its page-description languages.
#include <benchmark/benchmark.h>

#include <memory>

#include "data/corvid4400.h"
#include "driverui/pages/sheetrules.h"
#include "driverui/pages/uicontext.h"
#include "driverui/server/prtbase.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/store/setstore.h"

namespace {

// The per-printer object over the shipped configuration, without a
// printer handle: its default settings are the driver's.
class ShippedStore : public GPrinterBase, public GUISettingsStore {
 public:
  explicit ShippedStore(Corvid4400Language language) {
    // The store holds the peripheral tree, the printer its child 76.
    MPersistentObject* root = BuildCorvid4400Root(language);
    uint32_t key = kvkeys::kPeripheralTree;
    MPersistentObject* tree = root->RemoveDescendantByKey(&key);
    StoreRelease(root);
    SetSettingsTree(tree);
    MPersistentObject* printer = kvsettings::Find(tree, kvkeys::kSettingsRoot);
    RWClassID device = 765;
    fDevice = printer ? printer->FindKindOf(&device) : nullptr;
  }
  // The page-description device the rules are installed for.
  MPersistentObject* Device() const { return fDevice; }
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  void* GetPrinterHandle() override { return nullptr; }

 private:
  MPersistentObject* fDevice;
};

void BM_RunRulesOnTheShippedPrinter(benchmark::State& state) {
  ShippedStore store(static_cast<Corvid4400Language>(state.range(0)));
  PageExtensionRecord record;
  record.printer = &store;
  record.currentSettings = store.CreateDefaultSettings();
  record.printerName = u"Corvid";
  if (!record.currentSettings) {
    state.SkipWithError("the shipped configuration has no default settings");
    return;
  }
  {
    GUIContext context(&record);
    context.AddRule(new GPagesPerSheetRule(&context, nullptr));
    const int32_t rules = InstallConstraintRules(&context, store.Device());
    for (auto _ : state) {
      context.BeginUpdate(nullptr);
      context.RunRules(1);
      context.EndUpdate();
    }
    state.counters["rules"] = rules + 1;
  }
  StoreRelease(record.currentSettings);
}
BENCHMARK(BM_RunRulesOnTheShippedPrinter)
    ->Arg(static_cast<int>(Corvid4400Language::kPclXl))
    ->Arg(static_cast<int>(Corvid4400Language::kPcl5))
    ->Arg(static_cast<int>(Corvid4400Language::kPostScript));

}  // namespace
