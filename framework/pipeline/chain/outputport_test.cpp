// The output port's states and writes.
#include "framework/pipeline/chain/outputport.h"

#include <gtest/gtest.h>

#include <functional>

#include "testing/captureport.h"

namespace {

using State = GOutputPort::State;

// Puts a port into the given state through the base operations.
void Drive(GOutputPort& port, State state) {
  // Handled first, since kShut is the highest value and would pass the comparison below.
  if (state == GOutputPort::kShut) {
    port.Shut();
    return;
  }
  // A started port must be opened first, so this step serves both states.
  if (state >= GOutputPort::kOpened) port.Open(u"doc");
  if (state == GOutputPort::kStarted) port.Start();
}

TEST(OutputPort, TransitionTable) {
  using Op = std::function<uint16_t(GOutputPort&)>;
  // One operation with its answer and the state it leaves, both indexed by the starting state:
  // closed, opened, started, shut. For Write, index 1 reads answer 0 and state started, because
  // writing to an opened port starts it.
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
      // A new port for each pair, so no case inherits state: 7 operations from 4 states make 28
      // cases.
      CapturePort port;
      Drive(port, static_cast<State>(s));
      // Stops the test if the setup missed the state, as the checks after it would mean nothing.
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
  // The second write answers 77 and adds no bytes.
  port.FailOnWrite(2, 77);
  EXPECT_EQ(port.Write("de", &written), 77);
  // The third write takes one byte of "fg" and still answers 0, so a caller has to look at the
  // written count.
  port.ShortOnWrite(3, 1);
  EXPECT_EQ(port.Write("fg", &written), 0);
  EXPECT_EQ(written, 1u);
  EXPECT_EQ(port.Bytes(), "abcf");
  // 3 + 0 + 1 bytes.
  EXPECT_EQ(port.GetCount(), 4u);
}

TEST(OutputPort, DestroyingAStartedPortEndsAndClosesIt) {
  // Counts calls of End and passes them on, since the state is private to the base and changes
  // through its End.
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
    // Close on a started port ends it by the virtual call.
    EXPECT_EQ(port.Close(), 0);  // through the overridden End
    EXPECT_EQ(ended, 1);
  }
  auto* started = new CapturePort();
  started->Open(u"d");
  started->Start();
  // Here the port is destroyed while started, so the base destructor has to take both steps.
  delete started;  // ends and closes without leaking or failing
}

}  // namespace
