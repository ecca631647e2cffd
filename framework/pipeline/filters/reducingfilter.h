// The reducing filter: collects runs of filled rectangles without outline
// and sends fewer, non-overlapping rectangles in their place. The parts of
// a queued rectangle that a later opaque fill paints over are cut away, two
// equal XOR fills over the same area cancel, and an XOR fill over black
// becomes a plain fill. Any other command flushes the queue first.
//
// Stored part, after the GPeripheral part (file and virtual stream alike):
//   version:u32 (1)
// Restoring version 1 empties the queue.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "framework/pipeline/chain/peripheral.h"

class GGraphicBundle;

class GReducingFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GReducingFilter)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr size_t kQueueLimit = 1000;
  // The two-operand mixes of the raster-operation codes that merge.
  static constexpr int16_t kMixCopy = 13;
  static constexpr int16_t kMixXor = 7;

  // A queued rectangle: its bounds (left <= right, top <= bottom), its clip
  // and the attributes it is drawn with.
  struct Queued {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t clipKind = 1;  // 1 none or the page, 0 one rectangle
    int32_t clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
    uint32_t clipValues[2] = {0, 0};  // region and fill rule of that clip
    GCountedPtr brush, pen, fillMode, joint;
    int16_t mix = 0;
    uint16_t code = 0;
    uint32_t value = 0;
  };

  GReducingFilter() = default;
  GReducingFilter(const RWWString& name, GState* state, GConfiguration* configuration,
                  const uint32_t* key);
  // A copy starts with an empty queue.
  GReducingFilter(const GReducingFilter& other);

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1112, 760, 753, 751
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  uint32_t GetProcessingFlags() override { return 0; }

  size_t QueueLength() const { return fQueue.size(); }
  const std::list<Queued>& GetQueue() const { return fQueue; }
  // ((code & 0x30) >> 2 | (code & 3)) + 1.
  static int16_t MixOf(uint16_t code);

 private:
  // The queued form of a candidate rectangle, or false.
  static bool MakeQueued(GCommand* rectangle, Queued* out);
  // Merges a rectangle into the queue; false on a conflict, when the
  // pieces were queued as they are.
  bool Merge(Queued r);
  // The queue as rebuilt rectangles, in order, followed by the command
  // when one is given; the queue is emptied.
  GCountedPtr Flush(MPersistentObject* then);
  static GCountedPtr Rebuild(const Queued& q);

  std::list<Queued> fQueue;
};
