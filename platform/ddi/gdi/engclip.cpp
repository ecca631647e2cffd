// Engine clips: a list of rectangles enumerated in batches, and the region
// as a path.
#include <algorithm>
#include <new>

#include "platform/ddi/gdi/engobj.h"

namespace {

// Keeps a clip as a rectangle list with a read cursor behind the public clip object.
// CLIPOBJ_cEnumStart rewinds the cursor and fixes the order, then repeated CLIPOBJ_bEnum calls
// copy out as many rectangles as the buffer holds. The cursor lives in the clip, so two
// enumerations of one clip cannot be interleaved.
struct EngineClip : CLIPOBJ {
  std::vector<RECTL> rectangles;
  // The enumeration order: the rectangles as stored, or top to bottom and
  // each row left to right (CD_RIGHTDOWN).
  std::vector<size_t> order;
  size_t next = 0;
};

// The cast is unchecked: the pointer has to come from EngCreateClip or be null.
EngineClip* Of(CLIPOBJ* clip) { return static_cast<EngineClip*>(clip); }

}  // namespace

CLIPOBJ* EngCreateClip() {
  auto* clip = new (std::nothrow) EngineClip();
  if (clip) {
    clip->iDComplexity = DC_TRIVIAL;
    clip->iFComplexity = FC_RECT;
    clip->iMode = TC_RECTANGLES;
  }
  return clip;
}

void EngDeleteClip(CLIPOBJ* clip) { delete Of(clip); }

ULONG CLIPOBJ_cEnumStart(CLIPOBJ* object, BOOL, ULONG, ULONG direction, ULONG limit) {
  EngineClip* clip = Of(object);
  if (!clip) return 0;
  clip->next = 0;
  // A clip that has bounds but no list is enumerated as that one rectangle; a complex clip with an
  // empty list stays empty.
  if (clip->rectangles.empty() && clip->iDComplexity != DC_COMPLEX)
    clip->rectangles.push_back(clip->rclBounds);
  clip->order.clear();
  if (direction == CD_RIGHTDOWN) {
    clip->order.resize(clip->rectangles.size());
    for (size_t i = 0; i < clip->order.size(); ++i) clip->order[i] = i;
    const std::vector<RECTL>& r = clip->rectangles;
    std::stable_sort(clip->order.begin(), clip->order.end(), [&r](size_t a, size_t b) {
      return r[a].top != r[b].top ? r[a].top < r[b].top : r[a].left < r[b].left;
    });
  }
  const ULONG count = static_cast<ULONG>(clip->rectangles.size());
  // More rectangles than the limit are reported as 0xFFFFFFFF; a limit of 0 means no limit.
  return limit != 0 && count > limit ? 0xFFFFFFFFu : count;
}

BOOL CLIPOBJ_bEnum(CLIPOBJ* object, ULONG bytes, ULONG* buffer) {
  EngineClip* clip = Of(object);
  if (!clip || !buffer || bytes < sizeof(ENUMRECTS)) return FALSE;
  auto* out = reinterpret_cast<ENUMRECTS*>(buffer);
  const size_t room = (bytes - offsetof(ENUMRECTS, arcl)) / sizeof(RECTL);
  const size_t take = std::min(room, clip->rectangles.size() - clip->next);
  RECTL* target = out->arcl;
  for (size_t i = 0; i < take; ++i) {
    const size_t at = clip->next + i;
    target[i] = clip->rectangles[clip->order.empty() ? at : clip->order[at]];
  }
  out->c = static_cast<ULONG>(take);
  clip->next += take;
  // FALSE can come with a filled buffer: 40 rectangles read 32 at a time give TRUE with 32, then
  // FALSE with 8. Callers use the buffer before testing the result.
  return clip->next < clip->rectangles.size();
}

PATHOBJ* CLIPOBJ_ppoGetPath(CLIPOBJ* object) {
  EngineClip* clip = Of(object);
  if (!clip) return nullptr;
  PATHOBJ* path = EngCreatePath();
  if (!path) return nullptr;
  // A copy, so that adding the bounds for an empty list leaves the clip itself unchanged.
  std::vector<RECTL> all = clip->rectangles;
  if (all.empty()) all.push_back(clip->rclBounds);
  for (const RECTL& r : all) {
    POINTFIX corners[3] = {kvgdi::Fix(r.right, r.top), kvgdi::Fix(r.right, r.bottom),
                           kvgdi::Fix(r.left, r.bottom)};
    PATHOBJ_bMoveTo(path, kvgdi::Fix(r.left, r.top));
    PATHOBJ_bPolyLineTo(path, corners, 3);
    PATHOBJ_bCloseFigure(path);
  }
  return path;
}

namespace kvgdi {

CLIPOBJ* MakeClip(const std::vector<RECTL>& rectangles) {
  auto* clip = Of(EngCreateClip());
  // An empty list returns the trivial clip, which restricts nothing.
  if (!clip || rectangles.empty()) return clip;
  clip->rectangles = rectangles;
  RECTL bounds = rectangles.front();
  for (const RECTL& r : rectangles) {
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
  }
  clip->rclBounds = bounds;
  // A single rectangle is described fully by the bounds, so drawing code can use those without
  // enumerating.
  clip->iDComplexity = rectangles.size() == 1 ? DC_RECT : DC_COMPLEX;
  clip->iFComplexity = rectangles.size() == 1 ? FC_RECT : FC_COMPLEX;
  return clip;
}

}  // namespace kvgdi
