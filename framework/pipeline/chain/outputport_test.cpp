// The output port, the memory account, colours and gray converters, and
// angles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/pipeline/chain/memtracker.h"
#include "framework/pipeline/gstate/angle.h"
#include "framework/pipeline/gstate/color.h"
#include "testing/captureport.h"
#include "testing/pipetest.h"

using namespace pipetest;

namespace {

using State = GOutputPort::State;

// Puts a port into the given state through the base operations.
void Drive(GOutputPort& port, State state) {
  if (state == GOutputPort::kShut) {
    port.Shut();
    return;
  }
  if (state >= GOutputPort::kOpened) port.Open(u"doc");
  if (state == GOutputPort::kStarted) port.Start();
}

TEST(OutputPort, TransitionTable) {
  using Op = std::function<uint16_t(GOutputPort&)>;
  struct Row {
    const char* name;
    Op op;
    uint16_t result[4];
    State after[4];
  };
  const State C = GOutputPort::kClosed, O = GOutputPort::kOpened, S = GOutputPort::kStarted,
              X = GOutputPort::kShut;
  const Row rows[] = {
      {"Open", [](GOutputPort& p) { return p.Open(u"d"); }, {0, 1, 1, 1}, {O, O, S, X}},
      {"Start", [](GOutputPort& p) { return p.Start(); }, {1, 0, 0, 1}, {C, S, S, X}},
      {"End", [](GOutputPort& p) { return p.End(); }, {1, 0, 0, 1}, {C, O, O, X}},
      {"Close", [](GOutputPort& p) { return p.Close(); }, {1, 0, 0, 1}, {C, C, C, X}},
      {"Shut", [](GOutputPort& p) { return p.Shut(); }, {0, 0, 0, 0}, {X, X, X, X}},
      {"IsClosed", [](GOutputPort& p) { return p.IsClosed(); }, {1, 0, 0, 1}, {C, O, S, X}},
      {"Write",
       [](GOutputPort& p) {
         uint32_t n;
         return p.Write("ab", &n);
       },
       {1, 0, 0, 1},
       {C, S, S, X}},
  };
  for (const Row& row : rows) {
    for (int s = 0; s < 4; ++s) {
      CapturePort port;
      Drive(port, static_cast<State>(s));
      ASSERT_EQ(port.GetState(), s);
      EXPECT_EQ(row.op(port), row.result[s]) << row.name << " from " << s;
      EXPECT_EQ(port.GetState(), row.after[s]) << row.name << " from " << s;
    }
  }
}

TEST(OutputPort, WritesReachTheSinkAndFailuresPassOn) {
  CapturePort port;
  port.Open(u"d");
  uint32_t written = 0;
  EXPECT_EQ(port.Write("abc", &written), 0);
  EXPECT_EQ(written, 3u);
  port.FailOnWrite(2, 77);
  EXPECT_EQ(port.Write("de", &written), 77);
  port.ShortOnWrite(3, 1);
  EXPECT_EQ(port.Write("fg", &written), 0);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(port.Bytes(), "abcf");
  EXPECT_EQ(port.GetCount(), 4u);
}

TEST(OutputPort, DestroyingAStartedPortEndsAndClosesIt) {
  struct Watch : CapturePort {
    int* ended;
    explicit Watch(int* e) : ended(e) {}
    uint16_t End() override {
      ++*ended;
      return CapturePort::End();
    }
  };
  int ended = 0;
  {
    Watch port(&ended);
    port.Open(u"d");
    port.Start();
    EXPECT_EQ(port.Close(), 0);  // through the overridden End
    EXPECT_EQ(ended, 1);
  }
  auto* started = new CapturePort();
  started->Open(u"d");
  started->Start();
  delete started;  // ends and closes without leaking or failing
}

TEST(MemoryTracker, ReserveAndReleaseTable) {
  struct Step {
    char op;
    uint32_t n;
    uint32_t answer, used;
  };
  const Step steps[] = {
      {'r', 1000, 48576 + 1000000 - 1000, 1000},
      {'r', 1047576, 0, 1048576},  // exactly what remains
      {'l', 2000000, 1048576, 0},  // more than is used
      {'r', 1048577, 0, 1048576},  // one byte too many fills the account
      {'c', 0, 0, 0},              // capacity 0
      {'r', 1, 0, 0},
  };
  GMemoryTracker t;
  for (const Step& s : steps) {
    uint32_t answer = s.op == 'r'   ? t.Reserve(s.n)
                      : s.op == 'l' ? t.Release(s.n)
                                    : t.SetCapacity(s.n);
    EXPECT_EQ(answer, s.answer) << s.op << s.n;
    EXPECT_EQ(t.GetUsed(), s.used) << s.op << s.n;
  }
  GMemoryTracker u(500);
  u.Reserve(100);
  EXPECT_EQ(u.Reset(), 500u);
  EXPECT_EQ(u.GetRemaining(), 500u);
  EXPECT_EQ(u.GetFlag(), 1);
}

TEST(Colours, PaletteDefaultsEqualityAndArithmetic) {
  GPaletteTable palette;
  ASSERT_EQ(palette.GetCount(), 2u);
  auto* white = static_cast<GRGBColor*>(palette.At(0));
  EXPECT_EQ(white->GetRed(), 255);
  EXPECT_EQ(static_cast<GRGBColor*>(palette.At(1))->GetBlue(), 0);
  EXPECT_EQ(palette.IsGrayscale(), 1);
  EXPECT_THROW(palette.At(2), RWBoundsErr);

  GRGBColor c(1, 0, 255, 255);
  EXPECT_EQ(c.Negate(), GRGBTriple(255, 0, 1));
  uint32_t k1 = 1, k2 = 2;
  GRGBColor a(1, 2, 3, 255), b(1, 2, 3, 255);
  a.SetKey(k1);
  b.SetKey(k2);
  EXPECT_TRUE(a.IsEqualTo(&b));
  GRGBColor sum = a + GRGBColor(255, 255, 0, 0);
  EXPECT_EQ(sum.GetRed(), 0);
  EXPECT_EQ(sum.GetGreen(), 1);
  EXPECT_EQ(sum.GetExtra(), 255);
  EXPECT_EQ((a / uint8_t{0}).GetRed(), 0);  // a zero divisor gives 0

  GColorPaint empty, other(new GRGBColor(5, 5, 5, 255));
  EXPECT_TRUE(empty.IsEqualTo(&other));
}

TEST(Colours, StoredFormsRoundTripAndKeepFieldsOnAnotherVersion) {
  GPaletteTable palette(std::vector<const GColor*>{});
  palette.Append(new GRGBColor(10, 20, 30, 255));
  GColorPaint paint(new GRGBColor(1, 2, 3, 255));
  for (const MPersistentObject* o :
       std::initializer_list<const MPersistentObject*>{&palette, &paint}) {
    RWspace partSize = 0;
    auto back = RoundTripFile(*o, &partSize);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(partSize, o->BinaryStoreSize());
    EXPECT_TRUE(back->IsEqualTo(o));
  }
  GRGBColor colour(9, 9, 9, 255);
  std::string bytes = SaveBinary(&colour);
  EXPECT_EQ(bytes.substr(bytes.size() - 9), U32(1) + B({9, 9, 9, 255, '}'}));
  std::string changed = bytes.substr(0, bytes.size() - 9) + U32(2) + "}";
  auto back = RestoreBinary<GRGBColor>(changed);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetRed(), 0);
}

TEST(GrayConverters, EdgeValues) {
  for (int v : {0, 1, 77, 128, 254, 255}) EXPECT_EQ(LumaToGray(v, v, v), v);
  EXPECT_EQ(WeightedToGray(255, 255, 255), 254);
  EXPECT_EQ(TableToGray(200, 10, 30), 0);  // no tables loaded yet
  uint8_t tables[1280] = {};
  for (int i = 0; i < 256; ++i) tables[768 + i] = static_cast<uint8_t>(i);  // identity mapping
  SetGrayTables(tables);
  EXPECT_EQ(TableToGray(0, 0, 0), 0);
  uint8_t zero[1280] = {};
  SetGrayTables(zero);
}

TEST(Angle, SetNormalisesAndAlwaysEnds) {
  struct Case {
    float in, out;
  };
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
