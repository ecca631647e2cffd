// Angles in degrees kept in [0, 360), and the abstract font-metrics base.
//
// Stored part of GFontMetrics, after the root part: version:u32 (1; read and
// not tested).
#pragma once

#include <cstdint>

#include "framework/object/persist/persist.h"

class GAngle {
 public:
  static constexpr float kRadiansPerDegree = 0.017453292f;

  GAngle() = default;
  // Stores the angle normalised into [0, 360); an infinite or NaN value is
  // stored as 0.
  void Set(float degrees);
  float GetDegrees() const { return fDegrees; }
  long double Sin() const;
  long double Cos() const;

 private:
  float fDegrees = 0.0f;
};

// Character widths and two further metrics of a font; the OS factory makes
// the concrete class.
class GFontMetrics : public MPersistentObject {
 public:
  static constexpr RWClassID kClassId = kGFontMetricsID;

  GFontMetrics() = default;
  GFontMetrics(const GFontMetrics& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 866, 751

  virtual int32_t GetWidths(void* font, uint32_t first, uint32_t last, int32_t* widths) = 0;
  virtual int32_t GetWidth(void* font, uint32_t code, int32_t* width) = 0;
  virtual int32_t GetMetricA(void* font, int32_t cellHeight, int32_t a, int32_t b) = 0;
  virtual int32_t GetMetricB(void* font, int32_t cellHeight, int32_t a, int32_t b) = 0;
};
