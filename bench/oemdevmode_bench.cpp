// The plug-ins' device-mode core on every device-mode call of the driver:
// OEMDM_MERGE of a full private block of this version into the output
// block. Reports merges per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "oem/shared/oemhelper.h"
#include "platform/unidrv/printoem.h"

namespace {

void BM_OemDevModeMerge(benchmark::State& state) {
  const OemHelper helper;
  std::vector<BYTE> in(kOemDevmodeSize, 0), out(kOemDevmodeSize, 0);
  DEVMODEW publicIn{}, publicOut{};
  publicIn.dmSize = sizeof(DEVMODEW);
  publicIn.dmDefaultSource = 7;
  publicIn.dmMediaType = 261;
  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  param.hPrinter = reinterpret_cast<HANDLE>(1);
  param.hModule = reinterpret_cast<HANDLE>(1);
  param.pPublicDMIn = &publicIn;
  param.pPublicDMOut = &publicOut;
  param.pOEMDMOut = in.data();
  param.cbBufSize = kOemDevmodeSize;
  helper.OemDevMode(OEMDM_DEFAULT, &param);
  // Every text field full, so that each copy runs its whole width.
  auto* block = reinterpret_cast<OemPrivateDevmode*>(in.data());
  const std::u16string longText(300, u'w');
  OemSetFieldText(block->wmName, longText);
  OemSetFieldText(block->wmText, longText);
  OemSetFieldText(block->wmFont, longText);
  OemSetFieldText(block->jobUserName, longText);
  OemSetFieldText(block->jobName, longText);
  OemSetFieldText(block->resolutionName, longText);
  for (auto& name : block->keptNames) OemSetFieldText(name, longText);
  OemSetFieldText(block->quickSetName, longText);
  param.pOEMDMIn = in.data();
  param.pOEMDMOut = out.data();
  for (auto _ : state) {
    benchmark::DoNotOptimize(helper.OemDevMode(OEMDM_MERGE, &param));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OemDevModeMerge);

}  // namespace
