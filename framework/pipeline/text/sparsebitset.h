// A sparse set of bit numbers: an ascending list of 128-bit chunks, made
// when a bit in their range is first set and freed only by Clear.
#pragma once

#include <cstdint>
#include <memory>

class GSparseBitSet {
 public:
  using Callback = int32_t (*)(uint32_t bit, void* user);

  GSparseBitSet() = default;
  GSparseBitSet(const GSparseBitSet&) = delete;
  GSparseBitSet& operator=(const GSparseBitSet&) = delete;
  ~GSparseBitSet();

  void Clear();
  void Set(uint32_t bit);
  void ClearBit(uint32_t bit);
  int32_t Test(uint32_t bit) const;
  // Calls back every set bit in ascending order; the last call's answer, 0
  // when no bit is set.
  int32_t ForEach(Callback callback, void* user) const;
  // The chunks' base bit numbers in order (for tests and dumps).
  template <class F>
  void ForEachChunk(F f) const {
    for (const Chunk* c = fFirst.get(); c; c = c->next.get()) f(c->base);
  }

 private:
  struct Chunk {
    std::unique_ptr<Chunk> next;
    uint32_t base = 0;
    uint8_t bits[16] = {};
  };
  const Chunk* Covering(uint32_t bit) const;

  std::unique_ptr<Chunk> fFirst;
};
