// The helper file's item rules as a media change runs them: a file of 200
// macros (five per feature) over 40 features of four options, each macro a
// switch over the options whose cases act on the next feature and call its
// macros, nested to the depth limit. Reports feature runs per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "oem/oemui/xmlrules.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/wstr.h"

namespace {

constexpr int kFeatures = 40, kMacrosPerFeature = 5;

std::string HelperText() {
  std::string features, macros;
  for (int f = 0; f < kFeatures; ++f) {
    const std::string name = "F" + std::to_string(f),
                      next = "F" + std::to_string((f + 1) % kFeatures);
    features += "<feature><name>" + name + "</name>";
    for (int m = 0; m < kMacrosPerFeature; ++m) {
      const std::string macro = "macro_" + name + "_" + std::to_string(m);
      features += "<macro_name>" + macro + "</macro_name>";
      macros += "<macro><name>" + macro + "</name><switch>";
      for (int o = 0; o < 4; ++o)
        macros += "<case><name>O" + std::to_string(o) + "</name><enable>" + next +
                  "</enable><hide_option>" + next + ".O" + std::to_string((o + m) % 4) +
                  "</hide_option><enable_option>" + next + ".O" + std::to_string((o + 1) % 4) +
                  "</enable_option></case>";
      macros += "<case_default><disable>" + next + "</disable></case_default></switch>";
      // The first macro of each feature goes on to the next feature's.
      if (m == 0) macros += "<call>macro_" + next + "</call>";
      macros += "</macro>";
    }
    features += "</feature>";
  }
  return "<device><software><component><name>Zephra</name><helper><features>" + features +
         "</features><macros>" + macros + "</macros></helper></component></software></device>";
}

void BM_HelperFeatureMacros(benchmark::State& state) {
  std::vector<KvUniFeature> features;
  for (int f = 0; f < kFeatures; ++f) {
    KvUniFeature feature;
    feature.fKeyword = "F" + std::to_string(f);
    feature.fName = KvFromUtf8(feature.fKeyword);
    for (int o = 0; o < 4; ++o) {
      const std::string option = "O" + std::to_string(o);
      feature.fOptions.push_back({option, KvFromUtf8(option), 0});
    }
    features.push_back(feature);
  }
  KvUniItems items(std::move(features), {}, {});
  CXmlRules rules;
  if (!rules.file.LoadText(HelperText())) {
    state.SkipWithError("the helper file did not load");
    return;
  }
  for (auto _ : state) {
    rules.RunFeatureMacros(u"F0", u"O2", items.Param());
    items.TakeLog();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HelperFeatureMacros)->Unit(benchmark::kMillisecond);

}  // namespace
