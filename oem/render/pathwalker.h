// Paths of the engine as KV-GL/2: a replayable reader of a PATHOBJ and the
// walkers that write it as a polygon or a polyline.
#pragma once

#include <cstdint>
#include <memory>

#include "oem/render/glemitter.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/renderoem.h"

// Reads a path's records from the engine; from the fifth Start on it reads
// them from a copy of its own, so that a path drawn in many clip
// rectangles is enumerated by the engine at most five times.
class CPathSource {
 public:
  explicit CPathSource(PATHOBJ* path) : fPath(path) {}
  virtual ~CPathSource() { Release(); }
  CPathSource(const CPathSource&) = delete;
  CPathSource& operator=(const CPathSource&) = delete;

  virtual void Start();
  // One record; true while more follow.
  virtual bool Next(PATHDATA* record);
  // Drops the copy.
  void Release();

  int starts() const { return fStarts; }
  bool copied() const { return fCopied; }

 private:
  struct Node {
    FLONG flags = 0;
    ULONG count = 0;
    std::unique_ptr<POINTFIX[]> points;
    std::unique_ptr<Node> next;
  };
  bool Copy();

  PATHOBJ* fPath;
  int fStarts = 0;
  std::unique_ptr<Node> fHead;
  const Node* fCursor = nullptr;
  bool fCopied = false;
};

// Walks a path record by record, handing its points to the derived writer.
class CPathWalker {
 public:
  CPathWalker(PDEVOBJ device, PATHOBJ* path, const VectorPaint* linePaint,
              const VectorPaint* fillPaint)
      : fDevice(device), fLinePaint(linePaint), fFillPaint(fillPaint), fSource(path) {}
  virtual ~CPathWalker() = default;

  // False when a record has no points.
  virtual bool Walk();
  virtual bool WalkInWindow(const RECTL& window);
  CPathSource& source() { return fSource; }

 protected:
  // Run flags of a written point.
  static constexpr uint32_t kRunFirst = 1;
  static constexpr uint32_t kRunLast = 2;

  virtual void Prepare() = 0;
  virtual void BeginPath() = 0;
  virtual void BeginSubpath() = 0;
  virtual void LinePoint(uint32_t run);
  virtual void BezierPoint(uint32_t run);
  virtual void EndSubpath() = 0;
  virtual void EndPath() = 0;
  virtual void Draw() = 0;

  static bool Paints(const VectorPaint* paint) { return paint && paint->kind != kPaintNothing; }

  PDEVOBJ fDevice;
  const VectorPaint* fLinePaint;
  const VectorPaint* fFillPaint;
  POINTL fSubpathStart{};
  POINTL fPathFirst{};
  POINTL fLastRead{};
  POINTL fWriting{};
  bool fMore = false;
  bool fSubpathEnded = false;
  bool fTakeNextStart = false;
  bool fStop = false;
  FLONG fRecordFlags = 0;

 private:
  CPathSource fSource;
};

// A filled path: one polygon of all subpaths, then its fill and its edge.
class CPolygonWalker : public CPathWalker {
 public:
  using CPathWalker::CPathWalker;

 protected:
  void Prepare() override;
  void BeginPath() override;
  void BeginSubpath() override;
  void EndSubpath() override;
  void EndPath() override;
  void Draw() override;
};

// A stroked path: pen-up moves and pen-down runs.
class CPolylineWalker : public CPathWalker {
 public:
  using CPathWalker::CPathWalker;

 protected:
  void Prepare() override;
  void BeginPath() override;
  void BeginSubpath() override;
  void EndSubpath() override;
  void EndPath() override;
  void Draw() override {}
};

// A path filled (with a fill paint) or stroked, once or per rectangle of
// the device state's complex clip.
bool DrawPath(PDEVOBJ device, PATHOBJ* path, const VectorPaint* linePaint,
              const VectorPaint* fillPaint);
