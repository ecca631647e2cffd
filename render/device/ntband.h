// The band controller of a device whose graphics are rasterised: it sizes
// the bands of a page, keeps the band bitmap the engine draws into, maps the
// engine's coordinates onto the band through the page scale, gives clip
// regions out band by band, and hands each band that was drawn into to the
// device as one raster blit.
#pragma once

#include <cstdint>

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"
#include "render/kernel/real.h"

class GNTDevice;
struct PathRecord;

class GBandController {
 public:
  // Results of a band step.
  static constexpr int32_t kBandDone = 10000, kFirstBand = 10001, kNoMoreBands = 10002;
  // Rows a band bitmap holds beyond the band.
  static constexpr LONG kSpareRows = 10;

  explicit GBandController(GNTDevice* device) : fDevice(device) {}
  ~GBandController();
  GBandController(const GBandController&) = delete;
  GBandController& operator=(const GBandController&) = delete;

  // --- Page life.
  // Sets the page up (from EnableSurface); answers whether it bands.
  bool SetUpPage(HDEV hdev, SIZEL pageSize, ULONG format, bool oneBand);
  void SwitchOff() { fBanding = false; }
  // From StartPage and SendPage, with the job state's page scale.
  void StartPage(const float scale[2]);
  void FinishPage(const float scale[2]);
  // One band step: 10000, 10001 or 10002; the band's origin in page
  // coordinates, or (-1, -1) after the last band.
  int32_t BandStep(POINTL* origin, const float scale[2]);
  void ReleaseBitmap();
  // The next band step starts the page's bands again.
  void RestartBands() { fIndex = 0; }
  // The size query: the page width and the band's rows in page units, and
  // the working size; scaling stops applying.
  void NextBandRect(SIZEL* size, LONG* workingWidth, LONG* workingHeight);

  // --- State.
  bool IsBanding() const { return fBanding; }
  SURFOBJ* BandSurface() const { return fSurface; }
  LONG BandHeight() const { return fBandHeight; }
  LONG BandCount() const { return fBandCount; }
  LONG BandIndex() const { return fIndex; }
  ULONG Format() const { return fFormat; }
  SIZEL WorkingSize() const { return fWorking; }
  RECTL BandRect() const { return fBandRect; }
  bool IsDirty() const { return fDirty; }
  void MarkDirty() { fDirty = true; }
  // The first failure of the page (a band bitmap that could not be made, a
  // band the device refused), as a pipeline code; 0 when none. Taken once.
  uint16_t TakeFailure();

  // --- Scaling (no effect once the size query was used).
  bool IsScaled() const;
  bool ScaleRect(RECTL* rect) const;
  bool ScaleSize(LONG* width, LONG* height) const;
  // Replaces the record's path by a scaled copy of its own (kept until the
  // restore) when a scale applies and no unit-scale call is in progress.
  bool ScalePath(PathRecord& record);
  void EnterUnitScale();
  void LeaveUnitScale();

  // --- Clips.
  // The caller's clip narrowed to the band (the band clip for none or a
  // trivial one): 1, or 0 when nothing of it lies in the band.
  int32_t ClipToBand(CLIPOBJ** clip);
  // Puts a narrowed clip back and frees the scaled path and the band clip.
  void Restore();
  // Forgets the saved clip state (a new call begins).
  void ResetSavedClip() { fClipSaved = false; }

  // The clips through which a band path draws one call.
  class ClipEnumerator {
   public:
    ClipEnumerator(GBandController& band, CLIPOBJ* clip);
    ~ClipEnumerator();
    ClipEnumerator(const ClipEnumerator&) = delete;
    ClipEnumerator& operator=(const ClipEnumerator&) = delete;
    // The next clip to draw through; false at the end.
    bool Next(CLIPOBJ** clip);

   private:
    GBandController& fBand;
    CLIPOBJ* fClip;
    bool fDirect = false;
    bool fGiven = false;
    bool fMore = false;
    bool fHavePending = false;
    RECTL fPending{0, 0, 0, 0};
    CLIPOBJ* fMade = nullptr;
    struct {
      ULONG c;
      RECTL r[16];
    } fBatch{};
    ULONG fAt = 0;
    bool NextRect(RECTL* rect);
  };

 private:
  bool SizeBands(SIZEL size);
  bool MakeBitmap();
  void Erase();
  void Flush();
  void Rescale(const float scale[2]);
  CLIPOBJ* BandClip();
  void DeleteBandClip();

  GNTDevice* fDevice;
  HDEV fHdev = nullptr;
  HSURF fBitmap = nullptr;
  SURFOBJ* fSurface = nullptr;
  CLIPOBJ* fBandClip = nullptr;
  RECTL fBandRect{0, 0, 0, 0};
  CLIPOBJ* fSavedClip = nullptr;
  ULONG fSavedWords[6] = {0, 0, 0, 0, 0, 0};
  bool fClipSaved = false;
  PATHOBJ* fScaledPath = nullptr;
  bool fBanding = false;
  bool fFirstBandPending = false;
  bool fOneBand = false;
  bool fRectQueried = false;
  SIZEL fPage{0, 0};
  SIZEL fWorking{0, 0};
  LONG fBandHeight = 0;
  ULONG fFormat = BMF_1BPP;
  LONG fIndex = 0;
  LONG fBandCount = 0;
  int32_t fUnitDepth = 0;
  GReal fScale[2] = {GReal(1), GReal(1)};
  GReal fSavedScale[2] = {GReal(1), GReal(1)};
  bool fDirty = false;
  uint16_t fFailure = 0;
};
