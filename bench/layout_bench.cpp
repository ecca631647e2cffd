// Throughput of the layout filters: overlapping highlight rectangles
// through the reducing filter, and 16-up pages through the n-up filter and
// the PCL XL device.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/pagegenerators.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/provider.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/nupfilter.h"
#include "framework/pipeline/filters/reducingfilter.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "testing/chainjobstate.h"
#include "testing/layoutmedia.h"

namespace {

// Every third rectangle is black with operation 0xF0, the others yellow with 0x5A. Places repeat
// after 50 x 40 = 2000 rectangles, so number 2000 (yellow) lands exactly on number 0 (black), and
// 10,000 of them lie five deep.
GCountedPtr Highlight(int i) {
  auto* bundle = new GGraphicBundle();
  const bool yellow = i % 3 != 0;
  bundle->StoreBrush(new GBrush(
      new GColorPaint(new GRGBColor(yellow ? 255 : 0, yellow ? 255 : 0, 0, 255)), nullptr));
  bundle->StorePen(new GNoPen(nullptr));
  bundle->StoreRasterOperation(new GRasterOperation(i % 3 ? 0x5A : 0xF0, 1, nullptr));
  // Rows of text highlights that overlap their neighbours.
  auto x = static_cast<int16_t>((i % 50) * 80), y = static_cast<int16_t>((i / 50 % 40) * 120);
  // Each is 120 by 160 on a grid of 80 by 120, so neighbours overlap by 40 both ways. The largest
  // edges, 4040 and 4840, fit in int16_t.
  return GCountedPtr(new GRectangleGraphic(
      ShortRect{x, y, static_cast<int16_t>(x + 120), static_cast<int16_t>(y + 160)}, bundle,
      nullptr));
}

// Counts the rectangles in a filter's result, going down into nested composites. A null result or
// a no-command counts as zero, and so does any other single command, such as a page end.
size_t Count(const GCountedPtr& out) {
  if (!out || out->IsA() == kGNoCommandID) return 0;
  if (auto* c = dynamic_cast<GCommandComposite*>(out.Get())) {
    size_t n = 0;
    for (size_t i = 0; i < c->List().Children().Entries(); ++i)
      n += Count(c->List().Children().Data()[i]);
    return n;
  }
  return out->IsA() == kGRectangleGraphicID ? 1 : 0;
}

// 10,000 overlapping highlight rectangles, then a page end that flushes.
void BM_ReducingHighlights(benchmark::State& state) {
  // Built once, outside the timing. The counted pointers keep the rectangles alive, so each
  // iteration feeds the same objects to the filter.
  std::vector<GCountedPtr> input;
  for (int i = 0; i < 10000; ++i) input.push_back(Highlight(i));
  size_t out = 0;
  for (auto _ : state) {
    // A new filter for each iteration, so nothing held back from an earlier pass can affect this
    // one.
    GReducingFilter filter;
    filter.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
    // Cleared on each pass, so the counter reports one iteration's output and not a sum.
    out = 0;
    for (const GCountedPtr& r : input) out += Count(filter.Process(r));
    // The result of the page end has to be counted too, or the rectangles the filter held until
    // then would be missing from the total.
    out += Count(filter.Process(GCountedPtr(new GPageEnd())));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(input.size()));
  state.counters["rectangles_out"] = static_cast<double>(out);
}
BENCHMARK(BM_ReducingHighlights)->Unit(benchmark::kMillisecond);

// 1,000 pages at 16 a sheet through the n-up filter, the PJL wrapper and
// the PCL XL device, each page with one rectangle.
void BM_NupSixteenUpPclXl(benchmark::State& state) {
  using namespace kvkeys;
  uint64_t bytes = 0;
  for (auto _ : state) {
    // The chain and the job are rebuilt for each iteration with the timer stopped; timing starts
    // at the document start.
    state.PauseTiming();
    GPeripheralComposite head;
    // The constructors below take their keys by address, hence the named variables.
    uint32_t deviceKey = GPrinter::kDeviceKey, pjlKey = GPrinter::kPJLKey, sizes = kPaperNames,
             zero = 0;
    auto* printer = new GPrinter();
    printer->AddChild(new GPJL(&pjlKey));
    auto* device = new GSaltor(&deviceKey);
    printer->AddChild(device);
    auto* list = new MAssociationList(&sizes);
    list->Insert(new MPersistentAssociation(new GValueAttribute(1, &zero),
                                            new GStringAttribute("LETTER", &zero), &zero));
    device->GetConfiguration()->AddChild(list);
    // Order matters: pages must pass the n-up filter before they reach the printer, where the PJL
    // wrapper was likewise added ahead of the device.
    head.AddChild(new GNupFilter());
    head.AddChild(printer);
    ChainJobState job;
    job.SetMediaSizes(layoutmedia::NewPool());
    uint32_t layoutKey = kLayout, nKey = kNUp, bordersKey = kNUpBorders;
    auto* layout = new GAttributeComposite(&layoutKey);
    layout->AddChild(new GValueAttribute(16, &nKey));
    layout->AddChild(new GValueAttribute(1, &bordersKey));
    job.Node(362)->AddChild(layout);
    job.Node(362)->AddChild(layoutmedia::NewLetter(0));
    job.Node(363)->AddChild(layoutmedia::NewLetter(0));
    benchpages::MemoryPort port;
    port.Open(u"bench");
    // The head and the port are set before Prepare. The head is declared before the job, so it is
    // destroyed after it.
    job.SetHead(&head);
    job.SetPort(&port);
    job.Prepare(u"bench");
    state.ResumeTiming();
    job.SendDocumentStart();
    // 1,000 pages at 16 a sheet fill 62 sheets (992 pages) and leave 8 pages for a last, half-full
    // one, so the run also covers a document that ends in mid-sheet.
    for (int page = 0; page < 1000; ++page) {
      job.MarkPageStart();
      job.Submit(new GRectangleGraphic(ShortRect{100, 100, 2000, 3000}, nullptr, nullptr));
      job.Submit(job.CreatePageEnd());
    }
    job.Submit(job.CreateDocumentEnd());
    // Read after the document end has been submitted, so that what is written at the close is
    // included.
    bytes = port.GetCount();
    state.PauseTiming();
    // The registry is shared by the whole process; resetting it keeps one iteration's providers
    // out of the next.
    GProviderRegistry::Instance().Reset();
    // The timer must be running when the body ends: the next pass begins with PauseTiming, and the
    // library stops the timer itself after the last one. The destructors of this iteration's
    // objects therefore fall within the timing.
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NupSixteenUpPclXl)->Unit(benchmark::kMillisecond);

}  // namespace
