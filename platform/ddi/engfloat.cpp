// The engine's real numbers: a FLOATOBJ holds an IEEE double in its two
// words (low word first), opaque to the driver.
#include <bit>
#include <cmath>
#include <cstdint>

#include "platform/ddi/winddi.h"

namespace {

// Joins the two words back into the double's 64 bits: 1.0 is 0x3FF0000000000000, held as ul1 = 0
// and ul2 = 0x3FF00000. ul2 is widened before the shift, since shifting a 32-bit value by 32 is
// undefined.
double Get(const FLOATOBJ* value) {
  return std::bit_cast<double>(uint64_t{value->ul1} | (uint64_t{value->ul2} << 32));
}

// The inverse of Get: the first cast keeps the low 32 bits, the shift brings down the high ones.
void Set(FLOATOBJ* value, double x) {
  auto bits = std::bit_cast<uint64_t>(x);
  value->ul1 = static_cast<ULONG>(bits);
  value->ul2 = static_cast<ULONG>(bits >> 32);
}

}  // namespace

void FLOATOBJ_SetFloat(FLOATOBJ* value, FLOATL single) { Set(value, single); }
void FLOATOBJ_SetLong(FLOATOBJ* value, LONG integer) { Set(value, integer); }
// The object keeps double precision; rounding to single happens only in the returned value.
FLOATL FLOATOBJ_GetFloat(FLOATOBJ* value) { return static_cast<FLOATL>(Get(value)); }

// Truncates towards zero; out of range and NaN give the nearest limit (0 for NaN).
LONG FLOATOBJ_GetLong(FLOATOBJ* value) {
  // Truncating first lets 2147483647.5 meet the upper limit exactly. NaN must be caught before the
  // comparisons, which are false for it and would let it reach the cast.
  double x = std::trunc(Get(value));
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<LONG>(x);
}

void FLOATOBJ_AddFloat(FLOATOBJ* value, FLOATL single) { Set(value, Get(value) + single); }
void FLOATOBJ_AddLong(FLOATOBJ* value, LONG integer) { Set(value, Get(value) + integer); }
// Both operands are read before the result is stored, so value and other may be the same object.
void FLOATOBJ_Add(FLOATOBJ* value, FLOATOBJ* other) { Set(value, Get(value) + Get(other)); }
void FLOATOBJ_SubFloat(FLOATOBJ* value, FLOATL single) { Set(value, Get(value) - single); }
void FLOATOBJ_SubLong(FLOATOBJ* value, LONG integer) { Set(value, Get(value) - integer); }
void FLOATOBJ_Sub(FLOATOBJ* value, FLOATOBJ* other) { Set(value, Get(value) - Get(other)); }
void FLOATOBJ_MulFloat(FLOATOBJ* value, FLOATL single) { Set(value, Get(value) * single); }
void FLOATOBJ_MulLong(FLOATOBJ* value, LONG integer) { Set(value, Get(value) * integer); }
void FLOATOBJ_Mul(FLOATOBJ* value, FLOATOBJ* other) { Set(value, Get(value) * Get(other)); }
void FLOATOBJ_DivFloat(FLOATOBJ* value, FLOATL single) { Set(value, Get(value) / single); }
// The integer becomes a double, so -5 divided by 2 gives -2.5. A zero divisor is not rejected; the
// IEEE infinity or NaN is stored.
void FLOATOBJ_DivLong(FLOATOBJ* value, LONG integer) { Set(value, Get(value) / integer); }
void FLOATOBJ_Div(FLOATOBJ* value, FLOATOBJ* other) { Set(value, Get(value) / Get(other)); }
void FLOATOBJ_Neg(FLOATOBJ* value) { Set(value, -Get(value)); }
// A LONG converts to double exactly, so these comparisons see fractions: -2.5 is less than -2.
// With NaN they all answer false.
BOOL FLOATOBJ_EqualLong(FLOATOBJ* value, LONG integer) { return Get(value) == integer; }
BOOL FLOATOBJ_GreaterThanLong(FLOATOBJ* value, LONG integer) { return Get(value) > integer; }
BOOL FLOATOBJ_LessThanLong(FLOATOBJ* value, LONG integer) { return Get(value) < integer; }
BOOL FLOATOBJ_Equal(FLOATOBJ* value, FLOATOBJ* other) { return Get(value) == Get(other); }
BOOL FLOATOBJ_GreaterThan(FLOATOBJ* value, FLOATOBJ* other) { return Get(value) > Get(other); }
BOOL FLOATOBJ_LessThan(FLOATOBJ* value, FLOATOBJ* other) { return Get(value) < Get(other); }
