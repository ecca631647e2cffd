// For the renderer's tests: a device that is not behind a PDEV, whose
// recording operations only note what they are asked (the drawing stays
// with the test), with its state open to the test.
#pragma once

#include <vector>

#include "render/device/ntdevice.h"

class ProbeDevice : public GNTDevice {
 public:
  ProbeDevice() : GNTDevice(nullptr, u"Probe", u"Probe", u"LPT1:", 0) {}

  struct Blit {
    RECTL target;
    ROP4 rop;
    ULONG entries;
    RECTL clipBounds;
    BYTE clipComplexity;
  };
  struct Fill {
    std::vector<POINTFIX> points;
    std::vector<FLONG> runFlags;
    bool clipped;
    RECTL clipBounds;
    MIX mix;
    FLONG options;
  };
  std::vector<Blit> blits;
  std::vector<Fill> fills;
  std::vector<Fill> strokes;
  BOOL blitAnswer = 1;

  BOOL BitBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* target, POINTL*,
              POINTL*, BRUSHOBJ*, POINTL*, ROP4 rop4) override {
    blits.push_back(Blit{target ? *target : RECTL{}, rop4, translation ? translation->cEntries : 0,
                         clip ? clip->rclBounds : RECTL{}, clip ? clip->iDComplexity : BYTE(0)});
    return blitAnswer;
  }
  int32_t FillPath(PathRecord& path, CLIPOBJ* clip, BRUSHOBJ*, POINTL*, MIX mix,
                   FLONG options) override {
    fills.push_back(Note(path, clip, mix, options));
    return 1;
  }
  int32_t StrokePath(PathRecord& path, CLIPOBJ* clip, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                     MIX mix) override {
    strokes.push_back(Note(path, clip, mix, 0));
    return 1;
  }

  // The device's own state, as the job would set it.
  void SetColorMode(int32_t mode) { fColorMode = mode; }
  void SetMonochrome(int32_t on) { fMonochrome = on; }
  void SetWatermark(int32_t open, ULONG value) {
    fWatermarkBracket = open;
    fWatermarkValue = value;
  }
  void EnterPage() {
    fD = kInDocument;
    fP = 1;
  }
  void UseSettings(MPersistentObject* tree) { SetCurrentSettings(tree); }

 private:
  static Fill Note(PathRecord& path, CLIPOBJ* clip, MIX mix, FLONG options) {
    Fill fill{{}, {}, clip != nullptr, clip ? clip->rclBounds : RECTL{}, mix, options};
    if (!path.path) return fill;
    PATHOBJ_vEnumStart(path.path);
    PATHDATA data{};
    bool more = true;
    while (more) {
      more = PATHOBJ_bEnum(path.path, &data) != 0;
      fill.runFlags.push_back(data.flags);
      for (ULONG i = 0; i < data.count; ++i) fill.points.push_back(data.pptfx[i]);
    }
    return fill;
  }
};
