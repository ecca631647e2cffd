/*
 * Checks the renderer's real numbers: trigonometry against the C++ library, angle normalization,
 * arithmetic with integer parts, and the stored form. Values enter as singles, integers or raw
 * bits, pass through the engine's operations and are mostly compared after ToSingle, so the
 * expectations are those of single precision. The tests share no fixture.
 */
#include "render/kernel/real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rw/bstream.h"

namespace {

TEST(Real, CosineAndSineAgreeWithTheLibraryWithinSinglePrecision) {
  // Runs from -40 to 40 radians in steps of 0.07, over six turns each way, so negative angles and
  // all four quarters are met.
  for (int i = -4000; i <= 4000; i += 7) {
    float x = static_cast<float>(i) / 100.0f;
    EXPECT_NEAR(std::cos(x), Cosine(GReal::FromSingle(x)).ToSingle(), 2e-6) << x;
    EXPECT_NEAR(std::sin(x), Sine(GReal::FromSingle(x)).ToSingle(), 2e-6) << x;
  }
  EXPECT_EQ(1.0f, Cosine(GReal()).ToSingle());
  EXPECT_NEAR(-1.0f, Cosine(GReal::FromBits(0x40490FDB)).ToSingle(), 1e-6);
  EXPECT_NEAR(1.0f, SineDegrees(GReal(90)).ToSingle(), 1e-6);
  EXPECT_NEAR(0.5f, CosineDegrees(GReal(60)).ToSingle(), 1e-6);
}

TEST(Real, NormalizeAngleLandsInTheFullCircle) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in, out;
  } cases[] = {{-500, 220}, {720, 0},
               {-360, 0},   {359.5f, 359.5f},
               {0, 0},      {3.6e12f, 0},
               {-1e30f, 0}, {inf, 0},
               {-inf, 0},   {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    float got = NormalizeAngle(GReal::FromSingle(c.in)).ToSingle();
    EXPECT_GE(got, 0.0f) << c.in;
    EXPECT_LT(got, 360.0f) << c.in;
    // Large finite inputs are checked for range only: near 3.6e12 neighbouring singles are 262144
    // apart, far more than a full circle.
    if (std::fabs(c.in) < 1e6f || !std::isfinite(c.in)) {
      EXPECT_NEAR(c.out, got, 1e-3) << c.in;
    }
  }
}

TEST(Real, ArithmeticAndIntegerParts) {
  GReal a = GReal::FromSingle(7.5f), b(2);
  EXPECT_EQ(9.5f, (a + b).ToSingle());
  EXPECT_EQ(3.75f, (a / b).ToSingle());
  EXPECT_EQ(-7, (-a).ToInteger());
  EXPECT_EQ(-7.0f, (-a).IntegerPart().ToSingle());
  EXPECT_EQ(1.5f, a.Remainder(GReal(3)).ToSingle());
  // -7.5 / 3 is -2.5, cut to -2, and -7.5 + 6 is -1.5.
  EXPECT_EQ(-1.5f, (-a).Remainder(GReal(3)).ToSingle());
  EXPECT_EQ(5e20f, GReal::FromSingle(5e20f).IntegerPart().ToSingle());
  EXPECT_TRUE(b < a);
}

TEST(Real, StoresAsASingle) {
  std::stringstream bytes;
  {
    RWbostream out(bytes);
    GReal::FromSingle(1.5f).SaveGuts(out);
    GReal::FromSingle(0.1f).SaveGuts(out);
  }
  EXPECT_EQ(8u, bytes.str().size());
  // 1.5 is 0x3FC00000, stored low byte first.
  EXPECT_EQ(std::string("\x00\x00\xc0\x3f", 4), bytes.str().substr(0, 4));
  RWbistream in(bytes);
  GReal x, y;
  x.RestoreGuts(in);
  y.RestoreGuts(in);
  EXPECT_EQ(1.5f, x.ToSingle());
  EXPECT_EQ(0.1f, y.ToSingle());
}

}  // namespace
