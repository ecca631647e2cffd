// A job held on disk by the reverse-order filter and replayed last page
// first through the PJL wrapper and the PCL XL device to a memory port:
// pages per second, and the peak heap in use during the job over the heap
// before it (sampled every 100 rectangles), which must not grow with the
// pages beyond each held page's small handle.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>

#include "bench/pagegenerators.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/provider.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/orderfilters.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "testing/chainjobstate.h"
#include "testing/layoutmedia.h"

namespace {

// Counts bytes in malloc blocks in use, not the resident size. Blocks that malloc maps separately
// are reported in hblkhd and don't show here.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Each iteration builds a fresh chain with the clock paused, times the job from document start to
// document end, then pauses again to record results.
void BM_ReverseOrderJob(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  size_t peak = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GPeripheralComposite head;
    uint32_t deviceKey = GPrinter::kDeviceKey, pjlKey = GPrinter::kPJLKey, sizes = 192, zero = 0,
             orderKey = 710;
    auto* printer = new GPrinter();
    printer->AddChild(new GPJL(&pjlKey));
    auto* device = new GSaltor(&deviceKey);
    printer->AddChild(device);
    auto* list = new MAssociationList(&sizes);
    // Maps paper id 1 to the name LETTER, in the paper-name list (192) of the device's
    // configuration.
    list->Insert(new MPersistentAssociation(new GValueAttribute(1, &zero),
                                            new GStringAttribute("LETTER", &zero), &zero));
    device->GetConfiguration()->AddChild(list);
    // The filter goes in ahead of the printer, as in the shipped chain, so it meets pages before
    // they are turned into printer language.
    head.AddChild(new GReverseFilter());
    head.AddChild(printer);
    ChainJobState job;
    job.SetMediaSizes(layoutmedia::NewPool());
    job.Node(362)->AddChild(layoutmedia::NewLetter(0));
    // Page order 1 asks for the reversal; the shipped settings use 0 for in order.
    job.Node(362)->AddChild(new GValueAttribute(1, &orderKey));
    job.Node(363)->AddChild(layoutmedia::NewLetter(0));
    benchpages::MemoryPort port;
    port.Open(u"bench");
    job.SetHead(&head);
    job.SetPort(&port);
    job.Prepare(u"bench");
    // Taken after Prepare, so the chain and its settings don't count towards the job's growth.
    const size_t base = HeapInUse();
    size_t top = base;
    state.ResumeTiming();
    job.SendDocumentStart();
    for (int page = 0; page < pages; ++page) {
      job.MarkPageStart();
      for (int r = 0; r < 1000; ++r) {
        // Lays out 40 columns by 25 rows: r = 999 gives column 39, row 24, so x = 4000 and y =
        // 4900, well inside int16_t.
        auto x = static_cast<int16_t>(100 + (r % 40) * 100),
             y = static_cast<int16_t>(100 + (r / 40) * 200);
        job.Submit(new GRectangleGraphic(
            ShortRect{x, y, static_cast<int16_t>(x + 60), static_cast<int16_t>(y + 150)}, nullptr,
            nullptr));
        if (r % 100 == 99) top = std::max(top, HeapInUse());
      }
      job.Submit(job.CreatePageEnd());
      top = std::max(top, HeapInUse());
    }
    // The last page goes out first, so replay has to wait for this call; it belongs in the timed
    // part.
    job.Submit(job.CreateDocumentEnd());
    top = std::max(top, HeapInUse());
    state.PauseTiming();
    // top starts at base and only rises, so the unsigned difference can't wrap.
    peak = std::max(peak, top - base);
    bytes = port.GetCount();
    job.ReleaseJobResources();
    // The registry is a singleton that outlives the iteration, so it is reset before another job
    // runs.
    GProviderRegistry::Instance().Reset();
    state.ResumeTiming();
  }
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * pages,
                                                 benchmark::Counter::kIsRate);
  state.counters["peak_heap_bytes"] = static_cast<double>(peak);
  state.counters["bytes"] = static_cast<double>(bytes);
}
// One job per argument; comparing peak_heap_bytes at 50 and 500 pages shows whether memory grows
// with job length.
BENCHMARK(BM_ReverseOrderJob)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
