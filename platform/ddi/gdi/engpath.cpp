// Engine paths: sub-paths of line and Bezier runs, enumerated one run a
// call as the engine hands them to a driver.
#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "platform/ddi/gdi/engdraw.h"
#include "platform/ddi/gdi/engobj.h"

namespace {

// Builds paths as a list of runs, each a flag word with its points, and hands the runs out again
// in order. A move starts a run that holds only the start point; line and Bezier calls extend the
// last run, or add one when the kind changes. Closing the figure, moving again or enumerating ends
// the sub-path under construction, and points are accepted only while one is open. The enumeration
// position is kept in the path itself, so a path has one enumeration at a time.
struct Run {
  FLONG flags = 0;
  std::vector<POINTFIX> points;
};

struct EnginePath : PATHOBJ {
  std::vector<Run> runs;
  size_t next = 0;
  bool open = false;  // a sub-path is being built
};

// The cast is unchecked, so the object must come from EngCreatePath. Null stays null, which lets
// callers test the result.
EnginePath* Of(PATHOBJ* path) { return static_cast<EnginePath*>(path); }

// Appends points to the current sub-path as a run of the kind.
BOOL Append(PATHOBJ* object, const POINTFIX* points, ULONG count, FLONG kind) {
  EnginePath* path = Of(object);
  if (!path || !points || !path->open || path->runs.empty()) return FALSE;
  // A Bezier segment takes three points: 6 make two curves, while 7 are refused before anything
  // has changed.
  if (kind == PD_BEZIERS && count % 3 != 0) return FALSE;
  Run* run = &path->runs.back();
  // A fresh sub-path holds only its start point: the first run takes it.
  bool fresh = run->flags == PD_BEGINSUBPATH && run->points.size() == 1;
  if (fresh) {
    run->flags |= kind;
  } else if ((run->flags & PD_BEZIERS) != kind) {
    // This run carries its kind without PD_BEGINSUBPATH, so it continues from the last point of
    // the run before.
    path->runs.push_back(Run{kind, {}});
    // push_back may have moved the runs, so the old pointer can no longer be used.
    run = &path->runs.back();
  }
  run->points.insert(run->points.end(), points, points + count);
  path->cCurves += kind == PD_BEZIERS ? count / 3 : count;
  if (kind == PD_BEZIERS) path->fl |= PO_BEZIERS;
  return TRUE;
}

void EndSubPath(EnginePath* path, FLONG extra) {
  if (!path->open || path->runs.empty()) return;
  // The end flags go on the last run, which after a change of kind is not the one that began the
  // sub-path.
  path->runs.back().flags |= PD_ENDSUBPATH | extra;
  path->open = false;
}

}  // namespace

PATHOBJ* EngCreatePath() {
  auto* path = new (std::nothrow) EnginePath();
  if (path) path->fl = 0, path->cCurves = 0;
  return path;
}

void EngDeletePath(PATHOBJ* path) {
  if (!path) return;
  kvgdi::ForgetClipLines(path);
  delete Of(path);
}

BOOL PATHOBJ_bMoveTo(PATHOBJ* object, POINTFIX point) {
  EnginePath* path = Of(object);
  if (!path) return FALSE;
  EndSubPath(path, 0);
  path->runs.push_back(Run{PD_BEGINSUBPATH, {point}});
  path->open = true;
  return TRUE;
}

BOOL PATHOBJ_bPolyLineTo(PATHOBJ* path, POINTFIX* points, ULONG count) {
  return Append(path, points, count, 0);
}

BOOL PATHOBJ_bPolyBezierTo(PATHOBJ* path, POINTFIX* points, ULONG count) {
  return Append(path, points, count, PD_BEZIERS);
}

BOOL PATHOBJ_bCloseFigure(PATHOBJ* object) {
  EnginePath* path = Of(object);
  if (!path || !path->open) return FALSE;
  EndSubPath(path, PD_CLOSEFIGURE);
  return TRUE;
}

void PATHOBJ_vEnumStart(PATHOBJ* object) {
  if (EnginePath* path = Of(object)) {
    EndSubPath(path, 0);
    path->next = 0;
  }
}

BOOL PATHOBJ_bEnum(PATHOBJ* object, PATHDATA* data) {
  EnginePath* path = Of(object);
  if (!data) return FALSE;
  *data = PATHDATA{0, 0, nullptr};
  if (!path) return FALSE;
  EndSubPath(path, 0);
  if (path->next >= path->runs.size()) return FALSE;
  Run& run = path->runs[path->next++];
  data->flags = run.flags;
  data->count = static_cast<ULONG>(run.points.size());
  // The caller gets a pointer into the path's own storage, so the path must outlive its use and
  // stay unchanged meanwhile.
  data->pptfx = run.points.data();
  // TRUE means that more runs follow, so the last run arrives together with FALSE. With two runs
  // the calls give TRUE with data, FALSE with data, then FALSE with a count of 0.
  return path->next < path->runs.size();
}

void PATHOBJ_vGetBounds(PATHOBJ* object, RECTFX* bounds) {
  if (!bounds) return;
  *bounds = RECTFX{0, 0, 0, 0};
  EnginePath* path = Of(object);
  if (!path) return;
  // The first point seeds the box; starting from the zero rectangle would pull the origin into it.
  // Bezier control points count too, so the box can be larger than the curve.
  bool first = true;
  for (const Run& run : path->runs)
    for (const POINTFIX& p : run.points) {
      if (first) {
        *bounds = RECTFX{p.x, p.y, p.x, p.y};
        first = false;
        continue;
      }
      bounds->xLeft = std::min(bounds->xLeft, p.x);
      bounds->yTop = std::min(bounds->yTop, p.y);
      bounds->xRight = std::max(bounds->xRight, p.x);
      bounds->yBottom = std::max(bounds->yBottom, p.y);
    }
}
