// The plug-in's reach into the universal driver's items as a sheet opens:
// reading every option keyword of a 64-option feature (select each, read
// back, restore), and hiding the replaced driver items of the shipped
// printer description. Reports calls per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/optitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/unidrv/unidesc.h"

namespace {

void BM_FeatureOptionKeywords64(benchmark::State& state) {
  KvUniFeature feature;
  feature.fKeyword = "MediaType";
  feature.fName = u"Media Type";
  for (int i = 0; i < 64; ++i) {
    const std::string keyword = "Media" + std::to_string(i);
    feature.fOptions.push_back({keyword, std::u16string(keyword.begin(), keyword.end()), 0});
  }
  KvUniItems items({feature}, {}, {});
  const OemHelper helper;
  for (auto _ : state) {
    LPWSTR* list = nullptr;
    DWORD count = 0;
    if (GetFeatureOptionKeywords(items.Param(), u"MediaType", &list, &count, OEMCUIP_DOCPROP) !=
            kOptionDone ||
        count != 64) {
      state.SkipWithError("the keywords were not read");
      break;
    }
    helper.FreeStringList(reinterpret_cast<void**>(list), count);
    items.TakeLog();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FeatureOptionKeywords64);

void BM_HideDriverItemsOfTheShippedDescription(benchmark::State& state) {
  KvUniDescription description;
  std::string error;
  if (!KvLoadUniDescription(KV_UNI_DESCRIPTION, &description, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    const std::unique_ptr<KvUniItems> items = description.MakeItems(OEMCUIP_DOCPROP);
    CFeatureRules rules;
    rules.sheetParam = items->Param();
    state.ResumeTiming();
    rules.HideDriverItems();
    benchmark::DoNotOptimize(items->Items());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HideDriverItemsOfTheShippedDescription);

}  // namespace
