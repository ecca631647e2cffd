// The band controller: band sizing, the band bitmap, band steps and
// flushes, the page scale, and clips band by band.
#include "render/device/ntband.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "render/device/ntdevice.h"

namespace {

// Each byte is the raster operation 0x88, source AND destination: white band pixels leave the page
// as it is and black ones turn it black.
constexpr ROP4 kAndIntoPage = 0x8888;
constexpr uint16_t kNoMemory = 3;
constexpr uint16_t kBadScale = 7;
// The longest side of a working page.
constexpr LONG kMaxWorkingSide = 1 << 20;

LONG BitsOf(ULONG format) { return format == BMF_8BPP ? 8 : format == BMF_24BPP ? 24 : 1; }
// Rows are padded to whole 32-bit words: 33 pixels at 1 bit need 2 words, so 8 bytes. The product
// is 64-bit so that a wide row cannot overflow it.
LONG StrideOf(ULONG format, LONG width) {
  return static_cast<LONG>(((int64_t{BitsOf(format)} * width + 31) / 32) * 4);
}
ULONG WhiteOf(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 7;
    case BMF_8BPP:
      return 255;
    default:
      return 0xFFFFFF;
  }
}
bool Empty(const RECTL& r) { return r.left >= r.right || r.top >= r.bottom; }
// Rectangles that do not meet can give an inverted result, so callers test it with Empty.
RECTL Clamp(const RECTL& r, const RECTL& to) {
  return RECTL{std::max(r.left, to.left), std::max(r.top, to.top), std::min(r.right, to.right),
               std::min(r.bottom, to.bottom)};
}
LONG Truncated(LONG v, const GReal& scale) { return (GReal(v) * scale).ToInteger(); }

}  // namespace

GBandController::~GBandController() {
  DeleteBandClip();
  if (fScaledPath) EngDeletePath(fScaledPath);
  ReleaseBitmap();
}

// --- Sizing and the bitmap ----------------------------------------------------

bool GBandController::SizeBands(SIZEL size) {
  fWorking = size;
  const LONG height = std::max<LONG>(size.cy, 0);
  bool banded = false;
  if (fOneBand || height == 0) {
    fBandHeight = height;
  } else {
    const int64_t stride = StrideOf(fFormat, size.cx);
    // The band is a third of the height: 3300 rows give 1100, cut to 1088 as a multiple of 16, and
    // the count below rounds up to 4, the last band having 36 rows. A zero stride gives a single
    // band.
    int64_t band = stride > 0 ? (int64_t{height} * stride / 3) / stride : height;
    if (band >= height) {
      fBandHeight = height;
    } else {
      // A page under 48 rows would get bands of no rows: it gets at least one.
      const int64_t rounded = band & ~int64_t{15};
      fBandHeight = static_cast<LONG>(rounded > 0 ? rounded : std::max<int64_t>(band, 1));
      banded = fBandHeight < height;
    }
  }
  fBandCount = fBandHeight > 0 ? (height + fBandHeight - 1) / fBandHeight : 0;
  return banded;
}

bool GBandController::MakeBitmap() {
  if (fBitmap) return true;
  // Set before the size check so that even an empty page replaces the old rectangle. It starts at
  // 0 because it is in the bitmap's own coordinates, whichever band is current.
  fBandRect = RECTL{0, 0, fWorking.cx, fBandHeight};
  if (fWorking.cx <= 0 || fBandHeight <= 0) return false;
  const SIZEL size{fWorking.cx, fBandHeight + kSpareRows};
  const LONG stride = StrideOf(fFormat, fWorking.cx);
  HBITMAP bitmap = EngCreateBitmap(size, stride, fFormat, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr);
  if (!bitmap)
    bitmap =
        EngCreateBitmap(size, stride, fFormat, BMF_TOPDOWN | BMF_NOZEROINIT | BMF_USERMEM, nullptr);
  if (!bitmap) {
    if (!fFailure) fFailure = kNoMemory;
    return false;
  }
  fBitmap = reinterpret_cast<HSURF>(bitmap);
  // No hook flags are given, so the engine draws into the bitmap itself instead of calling the
  // driver.
  EngAssociateSurface(fBitmap, fHdev, 0);
  fSurface = EngLockSurface(fBitmap);
  if (!fSurface) {
    EngDeleteSurface(fBitmap);
    fBitmap = nullptr;
    if (!fFailure) fFailure = kNoMemory;
    return false;
  }
  // Needed because BMF_NOZEROINIT leaves the memory undefined.
  Erase();
  return true;
}

void GBandController::ReleaseBitmap() {
  if (fSurface) EngUnlockSurface(fSurface);
  if (fBitmap) EngDeleteSurface(fBitmap);
  fSurface = nullptr;
  fBitmap = nullptr;
}

void GBandController::Erase() {
  if (!fSurface) return;
  RECTL whole{0, 0, fSurface->sizlBitmap.cx, fSurface->sizlBitmap.cy};
  EngEraseSurface(fSurface, &whole, WhiteOf(fFormat));
  fDirty = false;
}

bool GBandController::SetUpPage(HDEV hdev, SIZEL pageSize, ULONG format, bool oneBand) {
  if ((pageSize.cx != fPage.cx || pageSize.cy != fPage.cy) && fBitmap) ReleaseBitmap();
  fHdev = hdev;
  fPage = pageSize;
  fFormat = format;
  fOneBand = oneBand;
  fScale[0] = fScale[1] = fSavedScale[0] = fSavedScale[1] = GReal(1);
  fRectQueried = false;
  fBanding = SizeBands(pageSize);
  fIndex = 0;
  return fBanding;
}

uint16_t GBandController::TakeFailure() {
  const uint16_t code = fFailure;
  fFailure = 0;
  return code;
}

// --- Band steps ------------------------------------------------------------------

void GBandController::Rescale(const float scale[2]) {
  // A scale that is no size, or that would make a band past 32-bit pixel
  // counts, fails the page rather than draw it wrongly.
  auto usable = [](float s, LONG side) {
    // Computed in double so the product cannot overflow: a 5000-pixel side passes at scale 200
    // (1000000) and fails at 210 (1050000), the limit being 1048576.
    return std::isfinite(s) && s > 0 && double(s) * side < double(kMaxWorkingSide);
  };
  if (!usable(scale[0], fPage.cx) || !usable(scale[1], fPage.cy)) {
    ReleaseBitmap();
    // With the bitmap gone and no band height, MakeBitmap returns false and Flush has no surface
    // to send.
    fBandHeight = 0;
    if (!fFailure) fFailure = kBadScale;
    return;
  }
  const GReal x = GReal::FromSingle(scale[0]), y = GReal::FromSingle(scale[1]);
  if (x == fScale[0] && y == fScale[1]) return;
  fScale[0] = fSavedScale[0] = x;
  fScale[1] = fSavedScale[1] = y;
  const SIZEL working{Truncated(fPage.cx, x), Truncated(fPage.cy, y)};
  // The old bitmap has the old band's size, and MakeBitmap would reuse it.
  ReleaseBitmap();
  SizeBands(working);
}

void GBandController::Flush() {
  if (!fSurface || fIndex <= 0) return;
  // fIndex counts from 1. With 3300 rows in bands of 1088, band 4 covers rows 3264 to 3300 rather
  // than to 4352.
  const RECTL target{0, (fIndex - 1) * fBandHeight, fSurface->sizlBitmap.cx,
                     std::min(fIndex * fBandHeight, fWorking.cy)};
  POINTL from{0, 0};
  std::vector<ULONG> entries;
  if (fFormat == BMF_1BPP) {
    entries = {0x000000, 0xFFFFFF};
  } else if (fFormat == BMF_8BPP) {
    entries.resize(256);
    for (ULONG i = 0; i < 256; ++i) entries[i] = i * 0x010101;
  }
  XLATEOBJ translation{0,
                       1,
                       PAL_RGB,
                       PAL_RGB,
                       static_cast<ULONG>(entries.size()),
                       entries.empty() ? nullptr : entries.data()};
  // BandClip takes its bounds from fBandRect, so it holds the band's place on the page during the
  // blit and gets its former value back afterwards.
  const RECTL saved = fBandRect;
  fBandRect = target;
  CLIPOBJ* clip = BandClip();
  if (fDirty && !Empty(target) && clip) {
    RECTL rect = target;
    if (fDevice->BitBlt(fSurface, nullptr, clip, &translation, &rect, &from, nullptr, nullptr,
                        nullptr, kAndIntoPage) != 1 &&
        !fFailure) {
      // The device recorded its code as the engine's last error; the page
      // fails at its end.
      fFailure = GNTDevice::kDeviceInError;
    }
  } else if (fDirty && !clip && !fFailure) {
    fFailure = kNoMemory;
  }
  DeleteBandClip();
  fBandRect = saved;
}

// fIndex 0 means no band is open. For a page of 4 bands the calls answer kFirstBand, kBandDone
// three times, then kNoMoreBands; each call after the first flushes the band just drawn. A dirty
// bitmap left by a page's last band is erased at the next first band.
int32_t GBandController::BandStep(POINTL* origin, const float scale[2]) {
  int32_t code = kBandDone;
  if (fIndex != 0) {
    Flush();
    if (fIndex >= fBandCount) {
      code = kNoMoreBands;
      fIndex = 0;
    } else {
      ++fIndex;
    }
  } else {
    code = kFirstBand;
    Rescale(scale);
    MakeBitmap();
    fIndex = 1;
  }
  if (origin) {
    if (fIndex == 0) {
      *origin = POINTL{-1, -1};
    } else {
      origin->x = (GReal(0) / fScale[0]).ToInteger();
      // Divides by the scale to return to page units: band 3 of 1088 rows at scale 0.5 starts at
      // working row 2176, which is page row 4352.
      origin->y = (GReal((fIndex - 1) * fBandHeight) / fScale[1]).ToInteger();
    }
  }
  // A band nothing drew on is still white: the next one starts from it.
  if (fIndex != 0 && fDirty) Erase();
  return code;
}

void GBandController::StartPage(const float scale[2]) {
  fFirstBandPending = false;
  // A banded page is only prepared here; the caller's band steps open and flush its bands.
  if (fBanding) {
    Rescale(scale);
    MakeBitmap();
    return;
  }
  // Rescale, called from BandStep, finds this scale already in place, so a usable scale leaves the
  // band's size unchanged.
  fScale[0] = fSavedScale[0] = GReal::FromSingle(scale[0]);
  fScale[1] = fSavedScale[1] = GReal::FromSingle(scale[1]);
  fFirstBandPending = true;
  fIndex = 0;
  BandStep(nullptr, scale);
}

void GBandController::FinishPage(const float scale[2]) {
  // The second step of an unbanded page flushes its one band; a banded page is flushed by its own
  // steps, and a repeated call finds the flag clear.
  if (!fBanding && fFirstBandPending) {
    BandStep(nullptr, scale);
    fFirstBandPending = false;
  }
}

void GBandController::NextBandRect(SIZEL* size, LONG* workingWidth, LONG* workingHeight) {
  fRectQueried = true;
  if (size) {
    size->cx = fPage.cx;
    size->cy = (GReal(fBandHeight + 1) / fScale[1]).ToInteger();
  }
  if (workingWidth) *workingWidth = fWorking.cx;
  if (workingHeight) *workingHeight = fWorking.cy;
}

// --- Scaling -----------------------------------------------------------------------

bool GBandController::IsScaled() const {
  return !fRectQueried && !(fScale[0] == GReal(1) && fScale[1] == GReal(1));
}

bool GBandController::ScaleRect(RECTL* rect) const {
  if (!rect || !IsScaled()) return false;
  rect->left = Truncated(rect->left, fScale[0]);
  rect->right = Truncated(rect->right, fScale[0]);
  rect->top = Truncated(rect->top, fScale[1]);
  rect->bottom = Truncated(rect->bottom, fScale[1]);
  return true;
}

bool GBandController::ScaleSize(LONG* width, LONG* height) const {
  if (!IsScaled()) return false;
  if (width) *width = Truncated(*width, fScale[0]);
  if (height) *height = Truncated(*height, fScale[1]);
  return true;
}

bool GBandController::ScalePath(PathRecord& record) {
  if (fUnitDepth != 0 || !record.path || !IsScaled()) return false;
  PATHOBJ* scaled = EngCreatePath();
  if (!scaled) return false;
  // The 28.4 fixed-point values can be scaled as they are: 160, which is 10 pixels, becomes 80 at
  // scale 0.5, which is 5.
  auto fix = [this](const POINTFIX& p) {
    return POINTFIX{Truncated(p.x, fScale[0]), Truncated(p.y, fScale[1])};
  };
  PATHOBJ_vEnumStart(record.path);
  PATHDATA data{};
  bool more = true;
  bool open = false;
  std::vector<POINTFIX> points;
  while (more) {
    // The last batch comes with a false answer, so its points are still copied before the loop
    // ends.
    more = PATHOBJ_bEnum(record.path, &data) != 0;
    if (data.count == 0 || !data.pptfx) continue;
    ULONG i = 0;
    // A subpath may span batches: a continued one keeps its first point as a segment point instead
    // of a new start.
    if ((data.flags & PD_BEGINSUBPATH) || !open) {
      PATHOBJ_bMoveTo(scaled, fix(data.pptfx[0]));
      open = true;
      i = 1;
    }
    points.clear();
    for (; i < data.count; ++i) points.push_back(fix(data.pptfx[i]));
    if (!points.empty()) {
      const ULONG n = static_cast<ULONG>(points.size());
      if (data.flags & PD_BEZIERS)
        PATHOBJ_bPolyBezierTo(scaled, points.data(), n);
      else
        PATHOBJ_bPolyLineTo(scaled, points.data(), n);
    }
    if (data.flags & PD_ENDSUBPATH) {
      if (data.flags & PD_CLOSEFIGURE) PATHOBJ_bCloseFigure(scaled);
      open = false;
    }
  }
  // Freed after the enumeration, since the record may still point at this earlier copy.
  if (fScaledPath) EngDeletePath(fScaledPath);
  fScaledPath = scaled;
  record.path = scaled;
  record.flags = scaled->fl;
  record.owned = 0;  // the controller frees it at the restore
  return true;
}

// Calls nest; the scale returns at the outermost leave, and a leave without an enter does nothing.
void GBandController::EnterUnitScale() {
  ++fUnitDepth;
  fScale[0] = fScale[1] = GReal(1);
}

void GBandController::LeaveUnitScale() {
  if (fUnitDepth > 0 && --fUnitDepth == 0) {
    fScale[0] = fSavedScale[0];
    fScale[1] = fSavedScale[1];
  }
}

// --- Clips -----------------------------------------------------------------------------

CLIPOBJ* GBandController::BandClip() {
  if (!fBandClip) fBandClip = EngCreateClip();
  if (fBandClip) {
    fBandClip->rclBounds = fBandRect;
    fBandClip->iDComplexity = DC_RECT;
    fBandClip->iFComplexity = FC_RECT;
    fBandClip->iMode = TC_RECTANGLES;
    fBandClip->fjOptions = OC_BANK_CLIP;
  }
  return fBandClip;
}

void GBandController::DeleteBandClip() {
  if (fBandClip) EngDeleteClip(fBandClip);
  fBandClip = nullptr;
}

int32_t GBandController::ClipToBand(CLIPOBJ** clip) {
  if (!clip) return 0;
  if (!*clip || (*clip)->iDComplexity == DC_TRIVIAL) {
    CLIPOBJ* band = BandClip();
    if (!band) return 0;
    *clip = band;
    return 1;
  }
  CLIPOBJ* c = *clip;
  // A bottom of exactly 0 passes here and is caught by the Empty test below.
  if (c->rclBounds.top >= fBandRect.bottom || c->rclBounds.bottom < 0) return 0;
  // There is one save slot and the clip is changed in place, so Restore has to run before another
  // clip is narrowed. The words cover the bounds and the option bytes.
  std::memcpy(fSavedWords, c, sizeof fSavedWords);
  fSavedClip = c;
  fClipSaved = true;
  c->fjOptions |= OC_BANK_CLIP;
  c->rclBounds = Clamp(c->rclBounds, fBandRect);
  if (Empty(c->rclBounds)) {
    std::memcpy(c, fSavedWords, sizeof fSavedWords);
    fClipSaved = false;
    return 0;
  }
  return 1;
}

void GBandController::Restore() {
  if (fClipSaved && fSavedClip) std::memcpy(fSavedClip, fSavedWords, sizeof fSavedWords);
  fClipSaved = false;
  fSavedClip = nullptr;
  if (fScaledPath) EngDeletePath(fScaledPath);
  fScaledPath = nullptr;
  DeleteBandClip();
}

// --- Clip enumerator -----------------------------------------------------------------

GBandController::ClipEnumerator::ClipEnumerator(GBandController& band, CLIPOBJ* clip)
    : fBand(band), fClip(clip) {
  const RECTL& b = band.fBandRect;
  // Direct means one pass through ClipToBand with the clip itself; a clip under a scale, or a
  // complex one reaching past the band, is split into rectangles that are mapped one by one.
  fDirect = !clip || (!band.IsScaled() &&
                      (clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT ||
                       (clip->iDComplexity == DC_COMPLEX && clip->rclBounds.left >= b.left &&
                        clip->rclBounds.top >= b.top && clip->rclBounds.right <= b.right &&
                        clip->rclBounds.bottom <= b.bottom)));
  if (fDirect) return;
  fMade = EngCreateClip();
  if (!fMade) return;
  fMade->iDComplexity = DC_RECT;
  fMade->iFComplexity = FC_RECT;
  fMade->iMode = TC_RECTANGLES;
  fMade->fjOptions = OC_BANK_CLIP;
  // Left to right, then down, which brings neighbours of a row together for Next to merge.
  CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  fMore = true;
}

GBandController::ClipEnumerator::~ClipEnumerator() {
  fBand.DeleteBandClip();
  if (fMade) EngDeleteClip(fMade);
}

bool GBandController::ClipEnumerator::NextRect(RECTL* rect) {
  while (true) {
    if (fAt >= fBatch.c) {
      if (!fMore) return false;
      fBatch.c = 0;
      fAt = 0;
      fMore = CLIPOBJ_bEnum(fClip, sizeof fBatch, reinterpret_cast<ULONG*>(&fBatch)) != 0;
      fBatch.c = std::min<ULONG>(fBatch.c, 16);
      if (fBatch.c == 0) continue;
    }
    RECTL r = fBatch.r[fAt++];
    fBand.ScaleRect(&r);
    if (Empty(r) || Empty(Clamp(r, fBand.fBandRect))) continue;
    *rect = r;
    return true;
  }
}

bool GBandController::ClipEnumerator::Next(CLIPOBJ** clip) {
  if (fDirect) {
    if (fGiven) return false;
    fGiven = true;
    CLIPOBJ* c = fClip;
    if (!fBand.ClipToBand(&c)) return false;
    *clip = c;
    return true;
  }
  if (!fMade) return false;
  RECTL run;
  if (fHavePending) {
    run = fPending;
    fHavePending = false;
  } else if (!NextRect(&run)) {
    return false;
  }
  RECTL r;
  while (NextRect(&r)) {
    // Joins touching pieces of a row: 0 to 10 and 10 to 20 with the same top become 0 to 20, one
    // draw instead of two.
    if (r.top == run.top && r.left <= run.right && r.right >= run.left) {
      run.left = std::min(run.left, r.left);
      run.right = std::max(run.right, r.right);
      run.bottom = std::max(run.bottom, r.bottom);
      continue;
    }
    // This rectangle belongs to the next run and opens the following call.
    fPending = r;
    fHavePending = true;
    break;
  }
  run = Clamp(run, fBand.fBandRect);
  if (Empty(run)) return false;
  // The same clip object is reused for each run, so the caller must draw with it before asking
  // again.
  fMade->rclBounds = run;
  *clip = fMade;
  return true;
}
