// The device's surface, document and page operations, and the recording
// of engine paths as path graphics.
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "platform/ddi/gdi/engobj.h"
#include "render/ddi/ntpdev.h"
#include "render/device/ntdevice.h"
#include "render/graphics/rendergraphics.h"

namespace {

// A path run longer than this is refused: the chain would spend minutes on
// a graphic no printer can take.
constexpr uint64_t kMaxPathPoints = 1u << 20;

// 28.4 fixed point to a 16-bit pixel, clamped to the 16-bit range.
int16_t Pixel(FIX value) {
  // The shift drops the four fraction bits and rounds towards minus infinity: 24 (1.5) gives 1 and
  // -24 (-1.5) gives -2.
  const LONG pixels = value >> 4;
  // The clamp has to come before the cast, which would turn 70000 into 4464.
  return static_cast<int16_t>(std::clamp<LONG>(pixels, SHRT_MIN, SHRT_MAX));
}

// The path's bounding box in pixels, with left and top the smaller values. IsRectanglePath
// compares against it and BuildPathGraphic draws it, so both see the same rounding.
ShortRect NormalisedBounds(PATHOBJ* path) {
  RECTFX b{};
  PATHOBJ_vGetBounds(path, &b);
  int16_t l = Pixel(b.xLeft), t = Pixel(b.yTop), r = Pixel(b.xRight), bo = Pixel(b.yBottom);
  return ShortRect{std::min(l, r), std::min(t, bo), std::max(l, r), std::max(t, bo)};
}

// Copies a run out of the engine's data, so that it stays usable after the enumeration has moved
// on. The caller makes sure that pptfx is set.
std::vector<GShortPoint> Pixels(const PATHDATA& data) {
  std::vector<GShortPoint> points(data.count);
  for (ULONG i = 0; i < data.count; ++i)
    points[i] = GShortPoint{Pixel(data.pptfx[i].x), Pixel(data.pptfx[i].y)};
  return points;
}

}  // namespace

// --- Surface --------------------------------------------------------------

HSURF GNTDevice::EnableSurface() {
  if (Validate(kEnableSurface) != 0) return nullptr;
  std::unique_ptr<GMedia> medium(GetPageMedium());
  if (!medium) return nullptr;
  // The surface covers the imageable area only, not the whole sheet.
  const GSize16 size = medium->GetImageableSize();
  const bool raster = RendersAsRaster(false);
  ULONG format = BMF_24BPP;
  FLONG hooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH |
                HOOK_COPYBITS;
  if (!raster) {
    hooks |= HOOK_STROKEANDFILLPATH;
  } else {
    hooks |= HOOK_PAINT;
    // Colour mode 1 takes 24 bits whatever fOneBit says. fOneBit counts only in modes other than 0
    // and 1; everything else gets 8 bits.
    format = fColorMode == 1 ? BMF_24BPP : (fOneBit && fColorMode != 0) ? BMF_1BPP : BMF_8BPP;
  }
  HSURF surface = EngCreateDeviceSurface(fPdev, SIZEL{size.cx, size.cy}, format);
  if (!surface) return nullptr;
  // State changes only from here on, so a failed creation leaves the device as it was before the
  // call.
  fSurface = surface;
  fA = 0;
  fP = 0;
  fS = kSurfaceEnabled;
  EngAssociateSurface(surface, fHdev, hooks);
  fBandingSurface = 0;
  if (raster) {
    // Only when the controller accepts the page is the surface marked as banding, which makes the
    // engine ask for the page band by band.
    if (fBand.SetUpPage(fHdev, SIZEL{size.cx, size.cy}, format, fOneBand != 0)) {
      fBandingSurface = 1;
      EngMarkBandingSurface(surface);
    }
  } else {
    fBand.SwitchOff();
  }
  return surface;
}

void GNTDevice::DisableSurface() {
  if (Validate(kDisableSurface) != 0 || !fSurface) return;
  EngDeleteSurface(fSurface);
  fSurface = nullptr;
  if (RendersAsRaster(false)) fBand.ReleaseBitmap();
  // Read before fD is overwritten: a device displaced by a reset within a document goes back to
  // having no surface state, otherwise the PDEV counts as completed and can enable a surface
  // again.
  const bool reset = fD == kResetInDocument;
  fD = kPdevEnabled;
  fS = reset ? kSurfaceNone : kPdevCompleted;
}

// --- Document and pages -------------------------------------------------

BOOL GNTDevice::StartDoc(const WCHAR* documentName, DWORD jobId) {
  if (Validate(kStartDoc) != 0) return 0;
  // Skipped when a document is already running, as after a reset. The names, the job id and the
  // pending start then stay untouched, so no second document start is sent.
  if (fD != kInDocument) {
    if (MPersistentObject* fonts = LoadNamedObject(u"AddedFonts")) {
      ApplyDeviceSettings(fonts);
      StoreRelease(fonts);
    }
    fDocumentName =
        documentName && *documentName ? RWWString(documentName) : RWWString(u"Untitled");
    fOutputName = fPortName;
    // Needs fDocumentName, which is why the name is settled first.
    FormJobName();
    // The document and page nodes take the job's copy count.
    ResolveCopies(JobNode(), DocumentNode(), PageNode(), DeviceNode());
    fReady = 1;
    // Nothing is sent yet. The first StartPage sends the document start, so a document without
    // pages leaves no output.
    fStartPending = 1;
    fJobId = jobId;
    fIgnoreOutput = 0;
    fPassThroughState = 0x8000;
    fPassThroughMark = 0;
  }
  fD = kInDocument;
  fA = 1;
  fP = 0;
  fB = 0;
  return 1;
}

BOOL GNTDevice::StartPage(SURFOBJ* surface) {
  fPageSurface = surface;
  if (Validate(kStartPage) != 0) return 0;
  uint16_t code = 0;
  if (fStartPending) {
    code = SendDocumentStart();
    // Cleared even when the start failed: EndDoc reads a set flag as "nothing was sent" and would
    // otherwise overlook the error state.
    fStartPending = 0;
  }
  if (code == 0) code = Send(CreatePageStart());
  if (code == 0) {
    fA = 0;
    fP = 1;
  } else {
    EnterError(code);
  }
  if (RendersAsRaster(false)) fBand.StartPage(GetPageScaleFactors());
  return code == 0 ? 1 : 0;
}

BOOL GNTDevice::SendPage() {
  if (Validate(kSendPage) != 0) return 0;
  // A band that could not be drawn or recorded fails the page: what the
  // engine drew is not on it.
  uint16_t code = 0;
  if (RendersAsRaster(false)) {
    // Must run before TakeFailure, so that trouble with the last band is included in the code.
    fBand.FinishPage(GetPageScaleFactors());
    code = fBand.TakeFailure();
  }
  // The page end is sent only if the bands succeeded and the device is not in error already; an
  // earlier error answers 403 without touching the chain.
  if (code == 0) code = fD == kInError ? kDeviceInError : Send(CreatePageEnd());
  ReleaseRasterCache();
  // The page counts as closed even after a failure, so an aborting EndDoc does not try to send it
  // again.
  fP = 0;
  fA = 1;
  if (code == 0) return 1;
  EnterError(code);
  return 0;
}

BOOL GNTDevice::EndDoc(FLONG flags) {
  // Tested ahead of the validator, because a document that sent nothing needs no ending on the
  // chain.
  if (fStartPending) {
    // No page was started: nothing at all goes down the chain.
    fD = kPdevEnabled;
    fA = 0;
    fStartPending = 0;
    fReady = 0;
    return 1;
  }
  BOOL answer = 1;
  // An abort in the middle of a page closes the page first. If that fails, SendPage leaves the
  // device in error, and the branch below returns its 0.
  if ((flags & ED_ABORTDOC) && fP == 1 && fD != kInError) answer = SendPage();
  if (Validate(kEndDoc) != 0) return answer;
  if (fD == kInError) {
    // The document ends here without sending anything; the error state
    // gives way so that the surface and the PDEV can still be disabled.
    fD = kPdevEnabled;
    fA = 0;
    return answer;
  }
  GCommand* end = (flags & ED_ABORTDOC) ? new GJobAbort() : CreateDocumentEnd();
  uint16_t code = Send(end);
  if (code == 0) {
    fD = kPdevEnabled;
    fA = 0;
  } else {
    RecordError(code);
    // A failed end leaves no document open: the next calls may still
    // disable the surface and the PDEV.
    fD = kInError;
    answer = 0;
  }
  // Reached after a successful and a failed send alike.
  ReleaseJobResources();
  return answer;
}

// --- Paths ----------------------------------------------------------------

bool GNTDevice::IsRectanglePath(const PathRecord& path, const PATHDATA& sub) {
  if ((path.flags & PO_ELLIPSE) || (sub.flags & PD_BEZIERS) || sub.count != 4) return false;
  std::vector<GShortPoint> p = Pixels(sub);
  const bool verticalFirst =
      p[1].x == p[0].x && p[2].y == p[1].y && p[3].x == p[2].x && p[3].y == p[0].y;
  // Example: (10,20), (110,20), (110,120), (10,120) runs along y = 20, down x = 110, back along y
  // = 120 and ends at x = 10. The test above covers the same shape started with a vertical edge.
  const bool horizontalFirst =
      p[1].y == p[0].y && p[2].x == p[1].x && p[3].y == p[2].y && p[3].x == p[0].x;
  if (!verticalFirst && !horizontalFirst) return false;
  // Points 0 and 2 are opposite corners in either direction, so they span the whole rectangle.
  ShortRect spanned{std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                    std::max(p[0].y, p[2].y)};
  ShortRect bounds = NormalisedBounds(path.path);
  // The caller draws the path's bounds and not these points, so the two must agree to the pixel.
  return spanned.left == bounds.left && spanned.top == bounds.top &&
         spanned.right == bounds.right && spanned.bottom == bounds.bottom;
}

GGraphic* GNTDevice::BuildPathGraphic(PathRecord& record, FLONG, GGraphicBundle* bundle) {
  if (!record.path) return nullptr;
  PATHOBJ_vEnumStart(record.path);
  // Collect the runs first so that a hostile path is refused whole.
  struct Piece {
    FLONG flags;
    std::vector<GShortPoint> points;
  };
  std::vector<Piece> pieces;
  uint64_t total = 0;
  PATHDATA data{};
  bool more = true;
  bool first = true;
  while (more) {
    // The call that delivers the last run already answers 0, so its data must still be handled in
    // this pass.
    more = PATHOBJ_bEnum(record.path, &data) != 0;
    if (data.count == 0 || !data.pptfx) continue;  // an empty run is skipped
    total += data.count;
    // Nothing has been allocated for the chain at this point, so the refusal has no graphics to
    // free.
    if (total > kMaxPathPoints) {
      RecordError(7);
      return nullptr;
    }
    // Holds only when this is the sole run with points: nothing came before it and nothing
    // follows.
    if (first && !more && IsRectanglePath(record, data)) {
      auto* rect = new GRectangleGraphic(NormalisedBounds(record.path), bundle, nullptr);
      return rect;
    }
    first = false;
    pieces.push_back(Piece{data.flags, Pixels(data)});
  }
  if (pieces.empty()) return nullptr;

  // The outer path alone carries the bundle; sub-paths and runs are made without attributes.
  auto* outer = new GPathGraphic(bundle, nullptr);
  std::vector<GPathGraphic*> stack;
  GPathGraphic* open = nullptr;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    // The engine may deliver one sub-path in several runs. A run without the begin flag continues
    // the open sub-path, or starts one if none is open.
    const bool begins = (piece.flags & PD_BEGINSUBPATH) || open == nullptr;
    if (begins) {
      // A sub-path that begins inside an unfinished one becomes its child; the unfinished one
      // waits on the stack.
      if (open) stack.push_back(open);
      open = new GPathGraphic(nullptr, nullptr);
    }
    GPointList list{piece.points.data(), static_cast<uint32_t>(piece.points.size()), 1};
    GGraphic* run = nullptr;
    if (piece.flags & PD_BEZIERS)
      run = begins ? static_cast<GGraphic*>(new GPolyBezierGraphic(list, nullptr, nullptr))
                   : new GPolyBezierToGraphic(list, nullptr, nullptr);
    else
      run = begins ? static_cast<GGraphic*>(new GPolyLineGraphic(list, nullptr, nullptr))
                   : new GPolyLineToGraphic(list, nullptr, nullptr);
    open->AddChild(run);
    if (piece.flags & PD_ENDSUBPATH) {
      if (piece.flags & PD_CLOSEFIGURE) open->Close();
      // The finished sub-path joins the one that waited for it, which is open again, or else the
      // outer path.
      if (!stack.empty()) {
        GPathGraphic* parent = stack.back();
        stack.pop_back();
        parent->AddChild(open);
        open = parent;
      } else {
        outer->AddChild(open);
        open = nullptr;
      }
    }
  }
  // Sub-paths left open go to their parents, the last one to the outer path.
  while (open) {
    // With A on the stack and B open, B goes into A, then A goes into the outer path and the loop
    // ends.
    GPathGraphic* parent = stack.empty() ? outer : stack.back();
    if (!stack.empty()) stack.pop_back();
    parent->AddChild(open);
    open = parent == outer ? nullptr : parent;
  }
  return outer;
}

int32_t GNTDevice::SubmitGraphic(GGraphic* graphic) {
  uint16_t code = Submit(graphic);
  if (code == 0) return 1;
  EnterError(code);
  return -1;
}

int32_t GNTDevice::DrawPath(PathRecord& path, GGraphicBundle* bundle, FLONG options) {
  // Holds the bundle for the whole call, so that it is let go even when no graphic takes it over.
  GCountedPtr holdBundle(bundle);
  if (bundle && (options & (FP_ALTERNATEMODE | FP_WINDINGMODE))) {
    // 0 is alternate and 1 is winding; alternate wins if both flags are set. A plain stroke passes
    // no options and stores no fill mode.
    const int32_t mode = (options & FP_ALTERNATEMODE) ? 0 : 1;
    bundle->StoreFillMode(new GFillMode(mode, nullptr));
  }
  // Inside a path bracket only the shape is collected, so the graphic gets no attributes.
  GGraphic* graphic = BuildPathGraphic(path, options, fBracketOpen ? nullptr : bundle);
  if (!graphic) return 1;
  if (fBracketOpen) {
    if (!fBracket) fBracket = GCountedPtr(new GPathGraphic(nullptr, nullptr));
    // The graphic outlives this call inside the bracket.
    graphic->MakeOwnCopy();
    fBracket->AddChild(graphic);
    return 1;
  }
  return SubmitGraphic(graphic);
}

int32_t GNTDevice::StrokePath(PathRecord& path, CLIPOBJ* clip, XFORMOBJ*, BRUSHOBJ* brush,
                              POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
  // A refused or ignored call answers 1, so the engine takes it as done and does not try another
  // way.
  if (Validate(kDrawing) != 0 || fIgnoreOutput) return 1;
  GGraphicBundle* bundle =
      fBracketOpen ? nullptr
                   : BuildGraphicBundle(clip, nullptr, brushOrigin, mix, brush, line, true);
  // 0 hands the path back to the engine. Inside a bracket a missing bundle is expected and no
  // reason to stop.
  if (!bundle && !fBracketOpen) return 0;
  return DrawPath(path, bundle, 0);
}

int32_t GNTDevice::FillPath(PathRecord& path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin,
                            MIX mix, FLONG options) {
  if (Validate(kDrawing) != 0 || fIgnoreOutput) return 1;
  // The brush goes into the fill place and no pen is built, the reverse of StrokePath.
  GGraphicBundle* bundle =
      fBracketOpen ? nullptr
                   : BuildGraphicBundle(clip, brush, brushOrigin, mix, nullptr, nullptr, false);
  if (!bundle && !fBracketOpen) return 0;
  return DrawPath(path, bundle, options);
}

int32_t GNTDevice::StrokeAndFillPath(PathRecord& path, CLIPOBJ* clip, XFORMOBJ*,
                                     BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                                     POINTL* brushOrigin, MIX mix, FLONG options) {
  if (Validate(kDrawing) != 0 || fIgnoreOutput) return 1;
  // One bundle carries both fill brush and pen, so the path is recorded once.
  GGraphicBundle* bundle =
      fBracketOpen ? nullptr
                   : BuildGraphicBundle(clip, fillBrush, brushOrigin, mix, strokeBrush, line, true);
  if (!bundle && !fBracketOpen) return 0;
  return DrawPath(path, bundle, options);
}

int32_t GNTDevice::Paint(CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  if (Validate(kDrawing) != 0 || fIgnoreOutput || !clip) return 1;
  PathRecord record;
  // The engine makes a new path from the clip here, so this method has to delete it.
  record.path = CLIPOBJ_ppoGetPath(clip);
  if (!record.path) return 1;
  record.flags = record.path->fl;
  // The clip itself is the shape to fill, so no clip goes into the bundle.
  GGraphicBundle* bundle =
      BuildGraphicBundle(nullptr, brush, brushOrigin, mix, nullptr, nullptr, false);
  int32_t result = DrawPath(record, bundle, FP_WINDINGMODE);
  // Only after DrawPath, which still enumerates the path; the graphic keeps pixel points and not
  // the engine's path.
  EngDeletePath(record.path);
  return result;
}
