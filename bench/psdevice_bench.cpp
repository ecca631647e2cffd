// The PostScript device over a memory port, in each data encoding, beside
// the PCL XL and PCL 5 devices on the same pages.
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>

#include "bench/pagegenerators.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pipeline/chain/state.h"

namespace {

using benchpages::MemoryPort;

enum Encoding : int { kHex = 0, kAscii85 = 1, kBinary = 2 };

// A colour device in a document on a memory port; for PostScript the
// data encoding as the document settings choose it.
template <class Device>
struct InDocument {
  explicit InDocument(int encoding) {
    auto* configuration = new GConfiguration();
    device = std::make_unique<Device>(u"bench", new GState(), configuration, nullptr);
    Set(296, 0);
    if constexpr (std::is_same_v<Device, GPostScript>) {
      Set(580, encoding == kAscii85 ? 1 : 0);  // also plain rows, no run lengths
      Set(574, encoding == kBinary ? 0 : 1);
    } else if constexpr (std::is_same_v<Device, GPcl5e>) {
      // Letter at 600 dots per inch: the page's colour set-up needs its size.
      uint32_t sizesKey = 192, zero = 0, mediumKey = 259;
      auto* sizes = new MAssociationList(&sizesKey);
      sizes->Insert(new MPersistentAssociation(new GValueAttribute(2, &zero),
                                               new GSelectionString("#1B&l2A", 2, &zero), &zero));
      configuration->AddChild(sizes);
      auto* medium = new GMedia("Letter", {5100, 6600}, {4800, 6300}, {150, 150}, 0, 2, 600, 600,
                                nullptr, 0, "", "");
      medium->SetKey(mediumKey);
      device->FindAttributeGroup(256)->AddChild(medium);
    } else {
      Set(297, 4);
    }
    port.Open(u"bench");
    start = std::make_unique<GDocumentStart>(u"bench", u"memory", nullptr, nullptr);
    start->SetOutputChannel(&port);
    device->StartDocument(start.get());
  }
  ~InDocument() {
    GDocumentEnd end;
    device->EndDocument(&end);
  }
  void Set(uint32_t key, int16_t value) {
    device->FindAttributeGroup(246)->AddChild(new GValueAttribute(value, &key));
  }
  MemoryPort port;
  std::unique_ptr<Device> device;
  std::unique_ptr<GDocumentStart> start;
};

template <class Device>
void BM_VectorPage(benchmark::State& state) {
  InDocument<Device> d(static_cast<int>(state.range(0)));
  uint32_t before = d.port.GetCount();
  for (auto _ : state) benchpages::VectorPage(*d.device);
  benchpages::Report(state, before, d.port);
}

template <class Device>
void BM_RasterPage(benchmark::State& state) {
  static const GBitmap bitmap = benchpages::FullPageBitmap();
  InDocument<Device> d(static_cast<int>(state.range(0)));
  uint32_t before = d.port.GetCount();
  for (auto _ : state) benchpages::RasterPage(*d.device, bitmap);
  benchpages::Report(state, before, d.port);
}

// Argument: the PostScript data encoding (0 hex, 1 ASCII85, 2 binary).
BENCHMARK_TEMPLATE(BM_VectorPage, GPostScript)
    ->Arg(kHex)
    ->Arg(kAscii85)
    ->Arg(kBinary)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_VectorPage, GSaltor)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RasterPage, GPostScript)
    ->Arg(kHex)
    ->Arg(kAscii85)
    ->Arg(kBinary)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RasterPage, GSaltor)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_VectorPage, GPcl5e)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_RasterPage, GPcl5e)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
