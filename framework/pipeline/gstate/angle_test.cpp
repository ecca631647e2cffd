/*
 * Runs a table of angles through GAngle::Set and checks both the stored value and the half-open
 * range, then checks the sine of 90 degrees.
 */
#include "framework/pipeline/gstate/angle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(Angle, SetNormalisesAndAlwaysEnds) {
  struct Case {
    float in, out;
  };
  // -450 leaves -90 after the remainder, then gains 360 to give 270; -1e-9 rounds up to 360 and
  // becomes 0.
  const Case cases[] = {{720, 0},
                        {359.5f, 359.5f},
                        {-90, 270},
                        {-360, 0},
                        {-450, 270},
                        {1e30f, std::fmod(1e30f, 360.0f)},
                        {std::numeric_limits<float>::infinity(), 0},
                        {-std::numeric_limits<float>::infinity(), 0},
                        {NAN, 0},
                        {-1e-9f, 0}};
  for (const Case& c : cases) {
    GAngle a;
    a.Set(c.in);
    EXPECT_FLOAT_EQ(a.GetDegrees(), c.out) << c.in;
    EXPECT_GE(a.GetDegrees(), 0.0f);
    EXPECT_LT(a.GetDegrees(), 360.0f);
  }
  GAngle right;
  right.Set(90);
  EXPECT_NEAR(static_cast<double>(right.Sin()), 1.0, 1e-7);
}

}  // namespace
