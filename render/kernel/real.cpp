// The renderer's real numbers on the engine's FLOATOBJ.
#include "render/kernel/real.h"

#include <bit>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {

// Bit patterns of IEEE singles, which FromBits turns into values. k180, for one, has exponent 134
// and fraction 0.40625, so it is 2^7 * 1.40625 = 180.
constexpr uint32_t kOne = 0x3F800000;
constexpr uint32_t kHalf = 0x3F000000;
constexpr uint32_t kPi = 0x40490FDB;
constexpr uint32_t kHalfPi = 0x3FC90FDB;
constexpr uint32_t kTwoPi = 0x40C90FDB;
constexpr uint32_t k180 = 0x43340000;
constexpr uint32_t k360 = 0x43B40000;
// 2^31: integer parts at or beyond it do not fit the engine's integers.
constexpr uint32_t kTwo31 = 0x4F000000;

// The even polynomial's coefficients of theta^4 ... theta^10.
constexpr uint32_t kCosine[] = {0x3D2AAAA3, 0xBAB6099C, 0x37CFB40B, 0xB48BDCE7};

// Infinity minus itself and NaN minus itself are both NaN, which equals nothing, so the test is
// false for either.
bool IsFinite(float x) { return x - x == 0.0f; }

}  // namespace

GReal::GReal() { FLOATOBJ_SetLong(&fValue, 0); }
GReal::GReal(int32_t integer) { FLOATOBJ_SetLong(&fValue, integer); }

GReal GReal::FromSingle(float single) {
  GReal r;
  FLOATOBJ_SetFloat(&r.fValue, single);
  return r;
}

GReal GReal::FromBits(uint32_t bits) { return FromSingle(std::bit_cast<float>(bits)); }

// The engine call overwrites its first operand, so the binary operators work on a copy and leave
// both sides unchanged.
GReal GReal::operator+(const GReal& other) const {
  GReal r = *this;
  FLOATOBJ_Add(&r.fValue, &other.fValue);
  return r;
}
GReal GReal::operator-(const GReal& other) const {
  GReal r = *this;
  FLOATOBJ_Sub(&r.fValue, &other.fValue);
  return r;
}
GReal GReal::operator*(const GReal& other) const {
  GReal r = *this;
  FLOATOBJ_Mul(&r.fValue, &other.fValue);
  return r;
}
GReal GReal::operator/(const GReal& other) const {
  GReal r = *this;
  FLOATOBJ_Div(&r.fValue, &other.fValue);
  return r;
}
GReal GReal::operator-() const {
  GReal r = *this;
  FLOATOBJ_Neg(&r.fValue);
  return r;
}

int32_t GReal::ToInteger() const { return FLOATOBJ_GetLong(&fValue); }
float GReal::ToSingle() const { return FLOATOBJ_GetFloat(&fValue); }

// A NaN compares false with 2^31, so only the separate finite test keeps it away from the integer
// conversion.
GReal GReal::IntegerPart() const {
  // Beyond 32 bits a value has no fraction left: it is its own integer part.
  if (Abs() >= FromBits(kTwo31) || !IsFinite(ToSingle())) return *this;
  return GReal(ToInteger());
}

GReal GReal::Abs() const { return *this < GReal() ? -*this : *this; }

// The quotient is cut toward zero, so the result takes the sign of the dividend, not of the
// modulus.
GReal GReal::Remainder(const GReal& modulus) const {
  return *this - (*this / modulus).IntegerPart() * modulus;
}

void GReal::SaveGuts(RWvostream& stream) const { stream.put(ToSingle()); }
void GReal::RestoreGuts(RWvistream& stream) {
  float single = 0;
  stream.get(single);
  FLOATOBJ_SetFloat(&fValue, single);
}
bool GReal::SaveGuts(RWFile& file) const { return file.Write(ToSingle()); }
// A failed read returns before the assignment, so the old value stays.
bool GReal::RestoreGuts(RWFile& file) {
  float single = 0;
  if (!file.Read(single)) return false;
  FLOATOBJ_SetFloat(&fValue, single);
  return true;
}

// Folds the angle into a quarter turn either side of 0 and evaluates an even polynomial there. For
// 120 degrees, quarters is 1.333, q is 1, f is 0.333 and y is 0.667; theta is then 60 degrees, and
// its cosine 0.5 is negated to -0.5.
GReal Cosine(const GReal& x) {
  GReal halfPi = GReal::FromBits(kHalfPi);
  // The remainder can be negative; cosine is even, so dropping the sign changes nothing.
  GReal a = x.Remainder(GReal::FromBits(kTwoPi)).Abs();
  GReal quarters = a / halfPi;
  int32_t q = quarters.ToInteger();
  GReal f = quarters - GReal(q);
  GReal one = GReal::FromBits(kOne);
  GReal y = (q == 1) ? one - f : (q == 3) ? f - one : f;
  GReal theta = y * halfPi;
  GReal t2 = theta * theta;
  GReal c = one - GReal::FromBits(kHalf) * t2;
  GReal power = t2;
  for (uint32_t k : kCosine) {
    // Raised before use, so the first coefficient meets theta^4.
    power = power * t2;
    c = c + GReal::FromBits(k) * power;
  }
  return (q == 1 || q == 2) ? -c : c;
}

GReal Sine(const GReal& x) { return Cosine(x - GReal::FromBits(kHalfPi)); }

GReal CosineDegrees(const GReal& d) {
  return Cosine(d * GReal::FromBits(kPi) / GReal::FromBits(k180));
}
GReal SineDegrees(const GReal& d) { return Sine(d * GReal::FromBits(kPi) / GReal::FromBits(k180)); }

GReal NormalizeAngle(const GReal& a) {
  if (!IsFinite(a.ToSingle())) return GReal();
  // One remainder in place of a loop that never ends for huge angles.
  GReal full = GReal::FromBits(k360);
  // The remainder lies between -360 and 360: -500 leaves -140, and adding 360 gives 220.
  GReal r = a.Remainder(full);
  if (r < GReal()) r = r + full;
  // A tiny negative remainder plus 360 can round to 360 as a single, which the half-open range
  // excludes.
  if (r >= full) r = r - full;
  return r;
}
