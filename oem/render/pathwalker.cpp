/*
 * Turns a GDI path into pen, polygon and Bezier calls for the vector output. CPathSource delivers
 * the path's records, from the engine's enumeration at first and from its own copy once the path
 * has been replayed often enough. CPathWalker::Walk reads those records, rounds the points and
 * calls the steps that the two walkers fill in: the polygon walker defines the whole shape and
 * paints it at the end, while the polyline walker draws as the points arrive. DrawPath picks the
 * walker and repeats the walk for each clip rectangle, which is why the source can be restarted.
 */
#include "oem/render/pathwalker.h"

#include <new>

#include "oem/render/oempdev.h"
#include "platform/ddi/gdi/engobj.h"

namespace {

// 28.4 fixed point to the nearest device unit.
POINTL Round(const POINTFIX& p) { return {((p.x >> 3) + 1) >> 1, ((p.y >> 3) + 1) >> 1}; }

bool Same(const POINTL& a, const POINTL& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

void CPathSource::Start() {
  if (fCopied) {
    fCursor = fHead.get();
  } else if (fStarts < 4 || !Copy()) {
    PATHOBJ_vEnumStart(fPath);
  }
  ++fStarts;
}

bool CPathSource::Copy() {
  PATHOBJ_vEnumStart(fPath);
  // Points at the empty link at the end of the list, so the first node and later ones are appended
  // in the same way.
  std::unique_ptr<Node>* tail = &fHead;
  bool more = true;
  while (more) {
    PATHDATA record{};
    // FALSE arrives together with the last record, not after it, so that record must still be
    // stored before the loop ends.
    more = PATHOBJ_bEnum(fPath, &record) != FALSE;
    std::unique_ptr<Node> node(new (std::nothrow) Node);
    if (node && record.count > 0 && record.pptfx) {
      node->points.reset(new (std::nothrow) POINTFIX[record.count]);
      if (node->points) std::copy(record.pptfx, record.pptfx + record.count, node->points.get());
    }
    if (!node || (record.count > 0 && record.pptfx && !node->points)) {
      // Out of memory: this pass reads the engine again from the start, and
      // the next Start tries the copy again.
      Release();
      return false;
    }
    node->flags = record.flags;
    node->count = node->points ? record.count : 0;
    *tail = std::move(node);
    tail = &(*tail)->next;
  }
  fCopied = true;
  fCursor = fHead.get();
  return true;
}

// Keeps the contract of PATHOBJ_bEnum in both modes: the last record is delivered with a false
// result. Points handed out from the copy belong to the list and are valid until Release.
bool CPathSource::Next(PATHDATA* record) {
  if (!fCopied) return PATHOBJ_bEnum(fPath, record) != FALSE;
  if (!fCursor) {
    *record = PATHDATA{};
    return false;
  }
  record->flags = fCursor->flags;
  record->count = fCursor->count;
  record->pptfx = fCursor->points.get();
  fCursor = fCursor->next.get();
  return fCursor != nullptr;
}

void CPathSource::Release() {
  // Unlinked node by node, so that a long path does not recurse.
  std::unique_ptr<Node> node = std::move(fHead);
  while (node) node = std::move(node->next);
  // fStarts is not reset here, so a later Start goes straight to trying the copy again.
  fCursor = nullptr;
  fCopied = false;
}

bool CPathWalker::Walk() {
  fStop = false;
  Prepare();
  // Having nothing to paint counts as success, and the path is not read at all.
  if (fStop) return true;
  fSource.Start();
  bool first = true;
  fMore = true;
  while (!fStop) {
    PATHDATA record{};
    fMore = fSource.Next(&record);
    fRecordFlags = record.flags;
    // A record without points ends the walk; nothing is read past it.
    if (record.count == 0 || !record.pptfx) return false;
    fLastRead = Round(record.pptfx[0]);
    // Index of the first point still to be drawn. It becomes 1 when point 0 was used as a starting
    // position; a record that continues a subpath draws from 0.
    ULONG next = 0;
    if (first) {
      fPathFirst = fSubpathStart = fWriting = fLastRead;
      BeginPath();
      fSubpathEnded = false;
      next = 1;
      first = false;
    } else if ((record.flags & PD_BEGINSUBPATH) || fSubpathEnded) {
      fWriting = fLastRead;
      if (fTakeNextStart) {
        fSubpathStart = fLastRead;
        fTakeNextStart = false;
      }
      BeginSubpath();
      fSubpathEnded = false;
      next = 1;
    }
    const bool beziers = (record.flags & PD_BEZIERS) != 0;
    // For a Bezier record of 7 points that opens a subpath, i runs from 1 to 6 and place from 0 to
    // 5: places 0 and 3 begin a run, 2 and 5 end it. A line record is one run from its first drawn
    // point to its last.
    for (ULONG i = next; i < record.count; ++i) {
      fLastRead = fWriting = Round(record.pptfx[i]);
      const ULONG place = i - next;
      const bool last = i + 1 == record.count;
      if (beziers) {
        // A last group short of three points still ends its run.
        BezierPoint((place % 3 == 0 ? kRunFirst : 0) | (place % 3 == 2 || last ? kRunLast : 0));
      } else {
        LinePoint((place == 0 ? kRunFirst : 0) | (last ? kRunLast : 0));
      }
    }
    if (record.flags & PD_ENDSUBPATH) {
      EndSubpath();
      fSubpathEnded = true;
    }
    // Checked only after the record is drawn, because the last record comes with fMore already
    // false.
    if (!fMore) break;
  }
  EndPath();
  Draw();
  return true;
}

bool CPathWalker::WalkInWindow(const RECTL& window) {
  SetInputWindow(fDevice, &window, false);
  return Walk();
}

void CPathWalker::LinePoint(uint32_t run) { PenDownPoint(fDevice, fWriting.x, fWriting.y, run); }

// The leading :: reaches the free function, which the member of the same name hides here.
void CPathWalker::BezierPoint(uint32_t run) { ::BezierPoint(fDevice, fWriting.x, fWriting.y, run); }

void CPolygonWalker::Prepare() { fStop = !Paints(fLinePaint) && !Paints(fFillPaint); }
void CPolygonWalker::BeginPath() { BeginPolygon(fDevice, fWriting.x, fWriting.y); }
void CPolygonWalker::BeginSubpath() { BeginSubpolygon(fDevice, fWriting.x, fWriting.y); }
void CPolygonWalker::EndSubpath() {
  if (fRecordFlags & PD_CLOSEFIGURE) fTakeNextStart = true;
}
void CPolygonWalker::EndPath() { EndPolygon(fDevice); }
void CPolygonWalker::Draw() {
  // The fill goes first so that the outline lies on top of it.
  if (Paints(fFillPaint)) FillPolygon(fDevice, *fFillPaint);
  if (Paints(fLinePaint)) EdgePolygon(fDevice, *fLinePaint);
}

void CPolylineWalker::Prepare() {
  if (Paints(fLinePaint))
    ApplyLinePaint(fDevice, *fLinePaint);
  else
    fStop = true;
}
void CPolylineWalker::BeginPath() { PenUp(fDevice, fWriting.x, fWriting.y); }
void CPolylineWalker::BeginSubpath() { PenUp(fDevice, fWriting.x, fWriting.y); }
void CPolylineWalker::EndSubpath() {
  if (!(fRecordFlags & PD_CLOSEFIGURE)) return;
  // A closed triangle (0,0), (10,0), (0,10) ends at (0,10), so a run from there back to (0,0) is
  // added. A figure that already returned to its start gets no zero-length line.
  if (!Same(fWriting, fSubpathStart)) {
    PenDownPoint(fDevice, fWriting.x, fWriting.y, kRunFirst);
    PenDownPoint(fDevice, fSubpathStart.x, fSubpathStart.y, kRunLast);
  }
  fTakeNextStart = true;
}
void CPolylineWalker::EndPath() {
  if (!fSubpathEnded) PenDownPoint(fDevice, fPathFirst.x, fPathFirst.y, kRunFirst | kRunLast);
}

bool DrawPath(PDEVOBJ device, PATHOBJ* path, const VectorPaint* linePaint,
              const VectorPaint* fillPaint) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev || !path) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  CPolygonWalker polygon(device, path, linePaint, fillPaint);
  CPolylineWalker polyline(device, path, linePaint, fillPaint);
  // Chosen by the presence of a fill paint, not by whether it paints; Prepare makes that second
  // test.
  CPathWalker& walker = fillPaint ? static_cast<CPathWalker&>(polygon) : polyline;
  if (CLIPOBJ* clip = const_cast<CLIPOBJ*>(pdev->complexClip)) {
    CLIPOBJ_cEnumStart(clip, FALSE, CT_RECTANGLES, CD_LEFTDOWN, 0);
    bool more = true;
    while (more) {
      // Holds a single rectangle, so each turn fetches one and walks the whole path again inside
      // it. The last one can arrive with a FALSE result, which is why the count is tested and not
      // the result.
      ENUMRECTS one{};
      more = CLIPOBJ_bEnum(clip, sizeof one, reinterpret_cast<ULONG*>(&one)) != FALSE;
      if (one.c == 1) walker.WalkInWindow(one.arcl[0]);
    }
  } else {
    walker.Walk();
  }
  walker.source().Release();
  return true;
}
