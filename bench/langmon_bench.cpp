// The language monitor's work per poll: finding the status value in a
// device id and parsing it ('$' and hexadecimal forms) into the port status.
// Reports device ids per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "langmon/lmparse.h"

namespace {

const std::string kDollarId =
    "MFG:Kelvane;MDL:Corvid 4400;CMD:PCLXL,PCL,POSTSCRIPT;CLS:PRINTER;"
    "VSTATUS:$AB0$AC2,ff,DN,PRNT,CUT,K2,C0,SM;";
const std::string kHexId =
    "MFG:Kelvane;MDL:Corvid 4400;CMD:PCLXL,PCL,POSTSCRIPT;CLS:PRINTER;"
    "S:0100800100000002"
    "6C1060010C2000050C0000032C0000032C000000FC0000008;";

void ParseDeviceId(benchmark::State& state, const std::string& id) {
  std::vector<char> copy(id.size() + 1);
  for (auto _ : state) {
    std::copy(id.begin(), id.end(), copy.begin());
    copy[id.size()] = 0;
    VStatusRecord record;
    if (const char* value = _FindP1284Key(copy.data())) LmParseStatusValue(value, &record);
    benchmark::DoNotOptimize(LmDerivePortState(record));
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DollarDeviceId(benchmark::State& state) { ParseDeviceId(state, kDollarId); }
void BM_HexDeviceId(benchmark::State& state) { ParseDeviceId(state, kHexId); }
BENCHMARK(BM_DollarDeviceId);
BENCHMARK(BM_HexDeviceId);

}  // namespace
