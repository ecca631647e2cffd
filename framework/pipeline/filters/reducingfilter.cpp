// The reducing filter.
#include "framework/pipeline/filters/reducingfilter.h"

#include <algorithm>

#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"

namespace {
using Queued = GReducingFilter::Queued;

constexpr RWClassID kRasterPaintID = 153;
// Rule numbers of the merge: the new piece replaces, the two cancel, the
// new piece becomes a plain fill.
enum Rule { kConflict = 0, kReplace = 17, kCancel = 3, kBecomesCopy = 5 };

struct Box {
  int32_t left, top, right, bottom;
};
Box BoxOf(const Queued& q) { return {q.left, q.top, q.right, q.bottom}; }
void SetBox(Queued& q, const Box& b) {
  q.left = b.left, q.top = b.top, q.right = b.right, q.bottom = b.bottom;
}

// Rectangles that share no more than one row or column do not overlap.
bool Overlap(const Box& a, const Box& b) {
  return b.right - 1 > a.left && a.right - 1 > b.left && b.bottom - 1 > a.top &&
         a.bottom - 1 > b.top;
}

Box Intersection(const Box& a, const Box& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// The parts of a outside i: left, right, top and bottom strips.
std::vector<Box> Outside(const Box& a, const Box& i) {
  // The strips do not overlap: the top one takes the full width of a, left and right run from
  // i.top to the bottom of a, and the bottom one fills the gap between them. For a {0, 0, 40, 40}
  // and i {10, 10, 20, 20} they are {0, 10, 10, 40}, {20, 10, 40, 40}, {0, 0, 40, 10} and {10, 20,
  // 20, 40}. When i covers a the list is empty, which Merge reads as nothing left.
  std::vector<Box> parts;
  if (i.left > a.left) parts.push_back({a.left, i.top, i.left, a.bottom});
  if (a.right > i.right) parts.push_back({i.right, i.top, a.right, a.bottom});
  if (i.top > a.top) parts.push_back({a.left, a.top, a.right, i.top});
  if (a.bottom > i.bottom) parts.push_back({i.left, i.bottom, i.right, a.bottom});
  return parts;
}

// Null unless the brush paints a plain RGB colour; RuleFor takes that as a conflict. MakeQueued
// still lets such a brush in, so it stays queued until something overlaps it or a flush comes.
const GRGBColor* ColourOf(const GCountedPtr& brush) {
  auto* b = dynamic_cast<GBrush*>(brush.Get());
  auto* paint = b ? dynamic_cast<GColorPaint*>(b->GetPaint()) : nullptr;
  return paint ? dynamic_cast<const GRGBColor*>(paint->GetColor()) : nullptr;
}

bool SameColour(const GRGBColor& a, const GRGBColor& b) {
  return a.GetRed() == b.GetRed() && a.GetGreen() == b.GetGreen() && a.GetBlue() == b.GetBlue();
}

// Here p is the new piece and n the queued one. A copy hides what lies below it, so the mix of n
// is not asked. Equal XORs undo each other, since d ^ c ^ c is d, and XOR over black gives the
// brush colour, since 0 ^ c is c. Other pairs are left to be painted in order.
Rule RuleFor(const Queued& p, const Queued& n) {
  const GRGBColor* cp = ColourOf(p.brush);
  const GRGBColor* cn = ColourOf(n.brush);
  if (!cp || !cn) return kConflict;
  if (p.mix == GReducingFilter::kMixCopy) return kReplace;
  if (p.mix == GReducingFilter::kMixXor && n.mix == GReducingFilter::kMixXor &&
      SameColour(*cp, *cn))
    return kCancel;
  if (p.mix == GReducingFilter::kMixXor && n.mix == GReducingFilter::kMixCopy &&
      cn->GetRed() == 0 && cn->GetGreen() == 0 && cn->GetBlue() == 0)
    return kBecomesCopy;
  return kConflict;
}

// Changes mix and code together, because RuleFor decides by mix while Rebuild draws by code. Only
// the low byte is replaced: 0x5A becomes 0xF0.
void MakePlainCopy(Queued& q) {
  q.mix = GReducingFilter::kMixCopy;
  q.code = static_cast<uint16_t>((q.code & 0xFF00) | 0xF0);
}

void Normalize(Queued& q) {
  if (q.left > q.right) std::swap(q.left, q.right);
  if (q.top > q.bottom) std::swap(q.top, q.bottom);
}

// Loses nothing on the way back to a ShortRect: the edges came from one, and clipping and cutting
// only choose among existing edges.
int16_t S16(int32_t v) { return static_cast<int16_t>(v); }

GAttribute* CopyOf(const GCountedPtr& attribute) {
  return attribute ? static_cast<GAttribute*>(attribute->DeepCopy()) : nullptr;
}
}  // namespace

KV_DEFINE_PERSISTENT(GReducingFilter)

GReducingFilter::GReducingFilter(const RWWString& name, GState* state,
                                 GConfiguration* configuration, const uint32_t* key)
    : GPeripheral(name, state, configuration, key, nullptr, 6, 2) {}

GReducingFilter::GReducingFilter(const GReducingFilter& other) : GPeripheral(other) {}

bool GReducingFilter::IsKindOf(RWClassID id) const {
  return id == kGReducingFilterID || GPeripheral::IsKindOf(id);
}
// The four bytes are the version that both Save methods write, so the three must change together.
RWspace GReducingFilter::BinaryStoreSize() const { return GPeripheral::BinaryStoreSize() + 4; }
void GReducingFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  s << kVersion;
}
void GReducingFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
}
void GReducingFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  uint32_t version = 0;
  kvfilters::PartIn(s) >> version;
  if (version == kVersion) fQueue.clear();
}
void GReducingFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  uint32_t version = 0;
  kvfilters::PartIn(f) >> version;
  if (version == kVersion) fQueue.clear();
}

// Bits 4 and 5 become the upper pair and bits 0 and 1 the lower, giving 1 to 16. For 0xF0 that is
// 12 | 0, plus 1, so 13, which is kMixCopy.
int16_t GReducingFilter::MixOf(uint16_t code) {
  return static_cast<int16_t>((((code & 0x30) >> 2) | (code & 3)) + 1);
}

// Writes to out only when it returns true. False is no error: Handle then passes the rectangle on
// unchanged, after whatever is queued.
bool GReducingFilter::MakeQueued(GCommand* command, Queued* out) {
  auto* rectangle = dynamic_cast<GRectangleGraphic*>(command);
  GGraphicBundle* bundle = rectangle ? rectangle->PeekBundle() : nullptr;
  if (!bundle) return false;
  GAttribute* pen = bundle->GetPen();
  auto* brush = dynamic_cast<GBrush*>(bundle->GetBrush());
  auto* operation = dynamic_cast<GRasterOperation*>(bundle->GetRasterOperation());
  GAttribute* clip = bundle->GetClip();
  if (!pen || pen->IsA() != kGNoPenID || !brush || !operation) return false;
  if (brush->GetPaint() && brush->GetPaint()->IsA() == kRasterPaintID) return false;
  if (clip && clip->IsA() != kGClipToSingleRectangleID && clip->IsA() != kGClipToPageID)
    return false;
  const ShortRect* bounds = rectangle->GetBounds();
  if (!bounds) return false;
  Queued q;
  q.left = bounds->left, q.top = bounds->top, q.right = bounds->right, q.bottom = bounds->bottom;
  Normalize(q);
  if (auto* single = dynamic_cast<GClipToSingleRectangle*>(clip)) {
    const ShortRect& c = single->GetRectangle();
    q.clipKind = 0;
    q.clipLeft = std::min(c.left, c.right), q.clipRight = std::max(c.left, c.right);
    q.clipTop = std::min(c.top, c.bottom), q.clipBottom = std::max(c.top, c.bottom);
    q.clipValues[0] = single->GetClipRegion();
    q.clipValues[1] = single->GetFillRule();
    const Box clipBox{q.clipLeft, q.clipTop, q.clipRight, q.clipBottom};
    // A rectangle outside its clip paints nothing, so it must not cut the
    // rectangles below it; it passes as it came.
    if (!Overlap(BoxOf(q), clipBox)) return false;
    // From here on the bounds are the area really painted, so Merge can cut by them without
    // looking at the clip.
    SetBox(q, Intersection(BoxOf(q), clipBox));
  }
  q.brush = brush;
  q.pen = pen;
  q.fillMode = bundle->GetFillMode();
  q.joint = bundle->GetJoint();
  q.code = operation->GetRop();
  q.value = static_cast<uint32_t>(operation->GetMode());
  q.mix = MixOf(q.code);
  *out = std::move(q);
  return true;
}

// Walks the queue once, while work holds the pieces of r that are not settled yet. It relies on
// the queued rectangles not overlapping each other. The queue has to be a list, because pieces are
// pushed to its back during the walk and n must stay valid.
bool GReducingFilter::Merge(Queued r) {
  Normalize(r);
  std::vector<Queued> work{std::move(r)};
  std::vector<Queued> next;
  // Rectangles that the merge appends are met too, so that no two queued
  // rectangles are left overlapping.
  for (auto n = fQueue.begin(); n != fQueue.end() && !work.empty();) {
    next.clear();
    bool erased = false;
    for (size_t k = 0; k < work.size(); ++k) {
      Queued& p = work[k];
      if (erased || !Overlap(BoxOf(p), BoxOf(*n))) {
        next.push_back(std::move(p));
        continue;
      }
      const Rule rule = RuleFor(p, *n);
      if (rule == kConflict) {
        // Everything unsettled goes to the back as it is, behind the rectangles it must be painted
        // over. Handle flushes straight after this, so the overlap does not stay in the queue.
        for (Queued& q : next) fQueue.push_back(std::move(q));
        for (size_t j = k; j < work.size(); ++j) fQueue.push_back(std::move(work[j]));
        return false;
      }
      const Box i = Intersection(BoxOf(p), BoxOf(*n));
      const std::vector<Box> pParts = Outside(BoxOf(p), i);
      // The piece lies wholly inside n, and as other queued rectangles do not overlap n, it has
      // nothing more to meet: it is queued at once, or dropped when it cancels.
      if (pParts.empty()) {
        if (rule != kCancel) {
          if (rule == kBecomesCopy) MakePlainCopy(p);
          fQueue.push_back(std::move(p));
        }
      } else if (rule == kReplace) {
        // An opaque piece stays whole and goes on to cut the rectangles after n.
        next.push_back(std::move(p));
      } else {
        if (rule != kCancel) {
          Queued inside = p;
          SetBox(inside, i);
          MakePlainCopy(inside);
          fQueue.push_back(std::move(inside));
        }
        // Only the parts outside n go on as XOR; the overlap is already settled, as a copy or as
        // nothing.
        for (const Box& part : pParts) {
          Queued piece = p;
          SetBox(piece, part);
          next.push_back(std::move(piece));
        }
      }
      const std::vector<Box> nParts = Outside(BoxOf(*n), i);
      if (nParts.empty()) {
        // Only marked here, because the remaining pieces must still move to next before the entry
        // is removed.
        erased = true;
      } else {
        // Reusing the entry for the first strip keeps its place in the queue; further strips go to
        // the back and are met later in the walk.
        SetBox(*n, nParts[0]);
        for (size_t j = 1; j < nParts.size(); ++j) {
          Queued piece = *n;
          SetBox(piece, nParts[j]);
          fQueue.push_back(std::move(piece));
        }
      }
    }
    std::swap(work, next);
    n = erased ? fQueue.erase(n) : std::next(n);
  }
  for (Queued& q : work) fQueue.push_back(std::move(q));
  return true;
}

// Attributes are deep-copied because the pieces of one cut rectangle share the same pointers. No
// clip and a page clip both come back as a page clip.
GCountedPtr GReducingFilter::Rebuild(const Queued& q) {
  auto* bundle = new GGraphicBundle();
  if (q.clipKind == 1) {
    bundle->StoreClip(new GClipToPage(nullptr));
  } else {
    bundle->StoreClip(new GClipToSingleRectangle(
        ShortRect{S16(q.clipLeft), S16(q.clipTop), S16(q.clipRight), S16(q.clipBottom)},
        q.clipValues[0], q.clipValues[1], nullptr));
  }
  if (q.pen) bundle->StorePen(CopyOf(q.pen));
  if (q.brush) bundle->StoreBrush(CopyOf(q.brush));
  if (q.fillMode) bundle->StoreFillMode(CopyOf(q.fillMode));
  if (q.joint) bundle->StoreJoint(CopyOf(q.joint));
  bundle->StoreRasterOperation(
      new GRasterOperation(q.code, static_cast<int32_t>(q.value), nullptr));
  return GCountedPtr(new GRectangleGraphic(
      ShortRect{S16(q.left), S16(q.top), S16(q.right), S16(q.bottom)}, bundle, nullptr));
}

GCountedPtr GReducingFilter::Flush(MPersistentObject* then) {
  auto* composite = new GCommandComposite();
  GCountedPtr result(composite);
  for (const Queued& q : fQueue) composite->AddChild(Rebuild(q).Get());
  fQueue.clear();
  if (then) composite->AddChild(then);
  return result;
}

GCountedPtr GReducingFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  if (cmd->IsA() == kGDocumentStartID) {
    SetEnabled(true);
    fQueue.clear();
    return command;
  }
  Queued q;
  // Painting order is kept by sending the queue ahead of a command that cannot join it. With
  // nothing queued the command itself is returned, not a composite.
  if (cmd->IsA() != kGRectangleGraphicID || !MakeQueued(cmd, &q))
    return fQueue.empty() ? command : Flush(cmd);
  if (fQueue.empty()) {
    fQueue.push_back(std::move(q));
    return GCountedPtr(new GNoCommand());
  }
  // Tested before the merge, which can add several pieces, so the queue may grow past the limit:
  // 999 entries and a fill in the middle of one of them give 1003.
  if (fQueue.size() >= kQueueLimit) return Flush(cmd);
  if (Merge(std::move(q))) return GCountedPtr(new GNoCommand());
  // Merge has already queued the pieces of this rectangle, so passing cmd here as well would paint
  // it twice.
  return Flush(nullptr);
}
