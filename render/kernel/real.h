// The renderer's real number: an engine FLOATOBJ, every operation an
// engine call; stored as a 32-bit IEEE single, as in the user-mode DLL.
#pragma once

#include <cstdint>

#include "platform/ddi/winddi.h"

class RWvistream;
class RWvostream;
class RWFile;

class GReal {
 public:
  GReal();  // zero
  GReal(int32_t integer);
  static GReal FromSingle(float single);
  static GReal FromBits(uint32_t bits);  // the single of these bits

  GReal operator+(const GReal& other) const;
  GReal operator-(const GReal& other) const;
  GReal operator*(const GReal& other) const;
  GReal operator/(const GReal& other) const;
  GReal operator-() const;
  GReal& operator+=(const GReal& other) { return *this = *this + other; }
  GReal& operator-=(const GReal& other) { return *this = *this - other; }

  int32_t ToInteger() const;  // the integer part
  float ToSingle() const;
  GReal IntegerPart() const;
  GReal Abs() const;
  // x - (integer part of x / m) * m
  GReal Remainder(const GReal& modulus) const;

  bool operator<(const GReal& other) const { return ToSingle() < other.ToSingle(); }
  bool operator>(const GReal& other) const { return ToSingle() > other.ToSingle(); }
  bool operator<=(const GReal& other) const { return ToSingle() <= other.ToSingle(); }
  bool operator>=(const GReal& other) const { return ToSingle() >= other.ToSingle(); }
  bool operator==(const GReal& other) const { return ToSingle() == other.ToSingle(); }

  void SaveGuts(RWvostream& stream) const;
  void RestoreGuts(RWvistream& stream);
  bool SaveGuts(RWFile& file) const;
  bool RestoreGuts(RWFile& file);

  const FLOATOBJ& Object() const { return fValue; }

 private:
  mutable FLOATOBJ fValue;  // the engine calls take non-const objects
};

GReal Cosine(const GReal& radians);
GReal Sine(const GReal& radians);
GReal CosineDegrees(const GReal& degrees);
GReal SineDegrees(const GReal& degrees);
// An equal angle in [0, 360); an infinity or NaN gives 0.
GReal NormalizeAngle(const GReal& degrees);
