// Angles and the font-metrics base (stored form in angle.h).
#include "framework/pipeline/gstate/angle.h"

#include <cmath>

#include "framework/pipeline/chain/pipeio.h"

using namespace kvpipe;

void GAngle::Set(float degrees) {
  // A remainder, not repeated subtraction: a huge value must not take for
  // ever, and one that is not finite names no angle.
  if (!std::isfinite(degrees)) {
    fDegrees = 0.0f;
    return;
  }
  if (degrees >= 0.0f && degrees < 360.0f) {
    fDegrees = degrees;
    return;
  }
  float r = std::fmod(degrees, 360.0f);
  if (r < 0.0f) r += 360.0f;
  if (r >= 360.0f) r = 0.0f;  // a tiny negative value rounds up to 360
  fDegrees = r;
}

long double GAngle::Sin() const {
  return std::sin(static_cast<long double>(fDegrees) * static_cast<long double>(kRadiansPerDegree));
}

long double GAngle::Cos() const {
  return std::cos(static_cast<long double>(fDegrees) * static_cast<long double>(kRadiansPerDegree));
}

RWspace GFontMetrics::BinaryStoreSize() const { return MPersistentObject::BinaryStoreSize() + 4; }
void GFontMetrics::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Put(s, uint32_t{1});
}
void GFontMetrics::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Put(f, uint32_t{1});
}
void GFontMetrics::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  GetVersion(s);
}
void GFontMetrics::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  GetVersion(f);
}
bool GFontMetrics::IsKindOf(RWClassID id) const {
  return id == kClassId || MPersistentObject::IsKindOf(id);
}
