// The PCL XL device's download record (with its vertical-metrics flag), its
// reference and its downloaded-font list.
#pragma once

#include <cstdint>

#include "framework/pdl/downloadedfontlist.h"
#include "framework/pipeline/text/downloadedfont.h"

class GXLDownloadedFont : public GDownloadedFont {
 public:
  using GDownloadedFont::GDownloadedFont;
  ~GXLDownloadedFont() override;

  // 1 when a vertical font went out with its vhea and vmtx tables.
  int32_t GetVerticalMetrics() const { return fVerticalMetrics; }
  void SetVerticalMetrics(int32_t v) { fVerticalMetrics = v; }

 private:
  int32_t fVerticalMetrics = 0;
};

class GXLDownloadedFontRef : public GDownloadedFontRef {
 public:
  // A new record for the device.
  explicit GXLDownloadedFontRef(GDownloadedFontDevice* device);
  ~GXLDownloadedFontRef() override;

  GXLDownloadedFontRef* Copy() const override;
  int32_t GetVerticalMetrics() const { return Record()->GetVerticalMetrics(); }
  void SetVerticalMetrics(int32_t v) { Record()->SetVerticalMetrics(v); }

 private:
  explicit GXLDownloadedFontRef(GXLDownloadedFont* record);
  GXLDownloadedFont* Record() const { return static_cast<GXLDownloadedFont*>(GetRecord()); }
};

class GXLDownloadedFontList : public GDownloadedFontList {
 public:
  ~GXLDownloadedFontList() override;
  // Same face, italic, weight and encoding, and a record of the kind the
  // font needs (resident, bitmap or outline); see the kinds' rules.
  GDownloadedFontRef* Find(GFont& font) override;

 protected:
  // Whether the printer-resident face of a kind-1 record is scalable (any
  // size matches). The device that selects resident faces knows; without
  // it every resident match also needs equal sizes.
  virtual int32_t IsResidentScalable(const GDownloadedFontRef& record) const;
};
