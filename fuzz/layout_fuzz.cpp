// Layout settings as applications write them into device modes: pages per
// sheet, order, borders, orientations, duplex edge, scale, fit and margin
// choices, watermark values and the media's sizes and margins, all taken
// from the input, then a short job through the layout filters. Any value
// must give a finite transform and never a crash, an overrun or a leak.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/fitscalefilters.h"
#include "framework/pipeline/filters/marginfilters.h"
#include "framework/pipeline/filters/nupfilter.h"
#include "framework/pipeline/filters/reducingfilter.h"
#include "framework/pipeline/filters/watermarkfilter.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/transform.h"
#include "testing/layoutmedia.h"
#include "testing/watermarkjobstate.h"

using namespace kvkeys;

namespace {

// Turns the input into 16-bit settings for a document state, media and a short job, and sends the
// job's commands through a chain of layout filters. Each start, rectangle and end command goes
// through head.Process, and Check aborts on a transform scale that is not finite; after each page
// the chain's scale factors get the same test. Input hands out little-endian words in reading
// order and gives 0 once fewer than two bytes remain, so a short input still runs a whole job.
// Reordering the reads changes what a saved input means.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  int16_t Next() {
    if (at + 2 > size) return 0;
    int16_t v = static_cast<int16_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    return v;
  }
};

// Uses up eight words, 16 bytes, per medium. The words are signed and unchecked, so sizes, origin
// and margins can be zero or negative.
GMedia* Medium(Input& in, uint32_t key) {
  // Braced initialisers are evaluated left to right, so the paper takes the first two words and
  // the image the next two.
  GSize16 paper{in.Next(), in.Next()}, image{in.Next(), in.Next()};
  GPoint16 origin{in.Next(), in.Next()};
  return new GMedia("m", paper, image, origin, in.Next(), in.Next(), 600, 600, &key, 0, "", "");
}

void Value(GAttributeComposite* node, uint32_t key, int16_t v) {
  node->AddChild(new GValueAttribute(v, &key));
}

// Every transform that leaves the chain must be finite.
void Check(const GCountedPtr& out) {
  auto* cmd = dynamic_cast<GCommand*>(out.Get());
  // Null or anything other than a command has no transform to test.
  if (!cmd) return;
  // A composite is tested through its children, at any depth, and its own state is not looked at.
  if (auto* c = dynamic_cast<GCommandComposite*>(cmd)) {
    for (size_t i = 0; i < c->List().Children().Entries(); ++i)
      Check(c->List().Children().Data()[i]);
    return;
  }
  GState* state = cmd->PeekState();
  if (!state) return;
  RWClassID id = kGTransformAttributeID;
  // Only the scale is tested here; a state without a transform passes.
  if (auto* t = dynamic_cast<GTransformAttribute*>(state->FindByClass(&id)))
    if (!std::isfinite(t->GetScale().x) || !std::isfinite(t->GetScale().y)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  WatermarkJobState job;
  job.SetMediaSizes(layoutmedia::NewPool());
  uint32_t duplexUnit = kDuplexUnitInstalled;
  // Fixed at 1 rather than read from the input, so every job runs with the same duplex unit
  // setting.
  job.GetConfiguration()->AddChild(new GValueAttribute(1, &duplexUnit));
  GPeripheralComposite head;
  head.AddChild(new GWatermarkFilter());
  head.AddChild(new GEmulateMarginsFilter());
  head.AddChild(new GSymetricalDuplexFilter());
  head.AddChild(new GFitToSizeFilter());
  head.AddChild(new GScalePageFilter());
  head.AddChild(new GNupFilter());
  head.AddChild(new GReducingFilter());
  job.SetHead(&head);

  uint32_t documentKey = 246, layoutKey = kLayout, wmKey = kWatermarkSelection,
           textKey = kWatermarkText;
  auto* document = new GState(&documentKey);
  auto* layout = new GAttributeComposite(&layoutKey);
  // Settings go in unclamped: the bytes FF FF become -1 pages per sheet.
  Value(layout, kNUp, in.Next());
  Value(layout, kNUpPageOrder, in.Next());
  Value(layout, kNUpBorders, in.Next());
  document->AddChild(layout);
  auto* watermark = new GAttributeComposite(&wmKey);
  // Takes eight words in the order of this list; the text added below is fixed.
  for (uint32_t key : {kWatermarkPages, kWatermarkSource, kWatermarkPointSize, kWatermarkRed,
                       kWatermarkGreen, kWatermarkBlue, kWatermarkShade, kWatermarkStyle})
    Value(watermark, key, in.Next());
  watermark->AddChild(new GStringAttribute("W", &textKey));
  document->AddChild(watermark);
  for (uint32_t key : {kOrientation, kDuplex, kAutoDuplexScaling, kScale, kFitToOtherSize,
                       kScalePageChoice, kEmulateTNMargins, kSymmetricalMargins})
    document->AddChild(new GValueAttribute(in.Next(), &key));
  // The document always has both media, while a page may bring its own.
  document->AddChild(Medium(in, kMedium));
  document->AddChild(Medium(in, kTargetMedium));
  // Held to the end: the scale queries read the document state.
  GCountedPtr start(new GDocumentStart(u"d", "j", u"p", &job, document, nullptr));
  Check(head.Process(start));

  // The mask keeps the count between 1 and 16 even for negative words: -1 gives 15 and so 16
  // pages, and an exhausted input gives one page.
  const int pages = 1 + (in.Next() & 15);
  for (int p = 0; p < pages; ++p) {
    uint32_t pageKey = 256, orientationKey = kOrientation, duplexKey = kDuplex;
    auto* page = new GState(&pageKey);
    // The low bit of a word decides whether the page overrides the document's medium, and the next
    // line does the same for orientation. Once the input is used up both bits are 0 and the page
    // inherits.
    if (in.Next() & 1) page->AddChild(Medium(in, kMedium));
    if (in.Next() & 1) page->AddChild(new GValueAttribute(in.Next(), &orientationKey));
    page->AddChild(new GValueAttribute(in.Next(), &duplexKey));
    Check(head.Process(GCountedPtr(new GPageStart(page, nullptr))));
    auto* bundle = new GGraphicBundle();
    // The floating-point pair is fixed at 1, so the input cannot itself bring in a value that is
    // not finite.
    bundle->AddChild(new GTransformAttribute(in.Next(), {in.Next(), in.Next()}, {1.0f, 1.0f}));
    Check(head.Process(GCountedPtr(new GRectangleGraphic(
        ShortRect{in.Next(), in.Next(), in.Next(), in.Next()}, bundle, nullptr))));
    Check(head.Process(GCountedPtr(new GPageEnd())));
    float scale[2] = {1, 1};
    uint32_t pageKey2 = 256;
    // A bare page state with no children, so this query sees none of the page's overrides; the
    // counted pointer frees it on each pass.
    GCountedPtr pageState(new GState(&pageKey2));
    head.GetScaleFactors(scale, document, static_cast<GState*>(pageState.Get()), p, nullptr);
    if (!std::isfinite(scale[0]) || !std::isfinite(scale[1])) std::abort();
  }
  // The output of the document's end is tested too, which covers whatever a filter gives out only
  // then.
  Check(head.Process(GCountedPtr(new GDocumentEnd())));
  return 0;
}
