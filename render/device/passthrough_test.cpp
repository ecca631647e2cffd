// The pass-through buffer: pieces collected under their keys and handed on
// as few, large pieces; the channel that holds it.
#include "render/device/passthrough.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/chainjobstate.h"

namespace {

// A job state that notes every pass-through piece it is given.
class PieceJob : public ChainJobState {
 public:
  struct Piece {
    size_t length;
    uint16_t kind;
    int32_t context;
    uint8_t first;
  };
  uint16_t SendPassThrough(const uint8_t* bytes, uint16_t length, uint16_t kind, int32_t context,
                           int32_t, int32_t) override {
    pieces.push_back(Piece{length, kind, context, length ? bytes[0] : uint8_t(0)});
    return answer;
  }
  std::vector<Piece> pieces;
  uint16_t answer = 0;
};

struct Fixture {
  PieceJob job;
  GPassThroughChannel channel;
  GPassThroughBuffer* buffer = nullptr;
  Fixture() {
    EXPECT_EQ(channel.Query(608), 2);
    auto made = std::make_unique<GPassThroughBuffer>();
    buffer = made.get();
    channel.Install(std::move(made), &job);
    EXPECT_EQ(channel.Query(608), 1);
  }
  uint16_t Write(size_t length, uint16_t kind = 765, uint32_t context = 7, uint8_t fill = 1) {
    std::vector<uint8_t> bytes(length, fill);
    return channel.Write(bytes.data(), static_cast<uint32_t>(length), kind, context);
  }
};

TEST(PassThroughBufferTest, PiecesAreCollectedUntilTheyNoLongerFit) {
  {
    Fixture f;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(f.Write(100), 0);
    EXPECT_TRUE(f.job.pieces.empty());
    EXPECT_EQ(f.channel.Flush(), 0);
    ASSERT_EQ(f.job.pieces.size(), 1u);
    EXPECT_EQ(f.job.pieces[0].length, 300u);
    EXPECT_EQ(f.job.pieces[0].kind, 765);
    EXPECT_EQ(f.job.pieces[0].context, 7);
  }
  {
    // 5,631 bytes are held; 5,632 go on their own, after what is held.
    Fixture f;
    EXPECT_EQ(f.Write(5631), 0);
    EXPECT_TRUE(f.job.pieces.empty());
    EXPECT_EQ(f.Write(5632, 765, 7, 2), 0);
    ASSERT_EQ(f.job.pieces.size(), 2u);
    EXPECT_EQ(f.job.pieces[0].length, 5631u);
    EXPECT_EQ(f.job.pieces[1].length, 5632u);
    EXPECT_EQ(f.job.pieces[1].first, 2);
    EXPECT_FALSE(f.buffer->HoldsData());
  }
  {
    // Exactly 11,264 bytes stay; the next byte flushes them first.
    Fixture f;
    EXPECT_EQ(f.Write(5600), 0);
    EXPECT_EQ(f.Write(5600), 0);
    EXPECT_EQ(f.Write(64), 0);
    EXPECT_EQ(f.buffer->GetCount(), 11264u);
    EXPECT_TRUE(f.job.pieces.empty());
    EXPECT_EQ(f.Write(1), 0);
    ASSERT_EQ(f.job.pieces.size(), 1u);
    EXPECT_EQ(f.job.pieces[0].length, 11264u);
    EXPECT_EQ(f.buffer->GetCount(), 1u);
  }
}

TEST(PassThroughBufferTest, OtherKeysFlushTheHeldDataFirst) {
  Fixture f;
  EXPECT_EQ(f.Write(10, 765, 1), 0);
  EXPECT_EQ(f.Write(20, 768, 1), 0);
  ASSERT_EQ(f.job.pieces.size(), 1u);
  EXPECT_EQ(f.job.pieces[0].kind, 765);
  EXPECT_EQ(f.buffer->GetTargetKind(), 768);
  EXPECT_EQ(f.Write(30, 768, 2), 0);
  ASSERT_EQ(f.job.pieces.size(), 2u);
  EXPECT_EQ(f.job.pieces[1].length, 20u);
  EXPECT_EQ(f.buffer->GetContext(), 2u);
}

TEST(PassThroughBufferTest, PiecesOverSixteenBitsAreSplitNotCut) {
  Fixture f;
  EXPECT_EQ(f.Write(70000), 0);
  ASSERT_EQ(f.job.pieces.size(), 2u);
  EXPECT_EQ(f.job.pieces[0].length, 65535u);
  EXPECT_EQ(f.job.pieces[1].length, 70000u - 65535u);
}

TEST(PassThroughBufferTest, FailuresAreAnsweredAndAForeignSinkGivesWay) {
  Fixture f;
  EXPECT_EQ(f.Write(10), 0);
  f.job.answer = 5;
  EXPECT_EQ(f.Write(6000), 5);  // the flush of the held bytes fails
  // A sink that does not take pass-through commands is replaced.
  GPassThroughChannel channel;
  channel.Install(std::make_unique<GPassThroughSink>(), &f.job);
  EXPECT_EQ(channel.Write(nullptr, 0, 765, 0), GPassThroughSink::kNotTaken);
  EXPECT_EQ(channel.Query(608), 2);
  EXPECT_EQ(channel.GetSink(), nullptr);
}

}  // namespace
