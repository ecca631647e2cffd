// Sparse bit sets.
#include "framework/pipeline/text/sparsebitset.h"

// Keeps a set of bit numbers as a linked list of chunks sorted by base, each base a multiple of
// 128. Set inserts missing chunks in order, and Covering and ForEach rely on that order to stop
// early and to ascend.
GSparseBitSet::~GSparseBitSet() { Clear(); }

void GSparseBitSet::Clear() {
  // One chunk at a time: a long list must not unwind recursively.
  while (fFirst) fFirst = std::move(fFirst->next);
}

void GSparseBitSet::Set(uint32_t bit) {
  // Bit 300 gives base 256, byte 300 / 8 % 16 = 5 and mask 1 << 4.
  const uint32_t base = bit - bit % 128;
  std::unique_ptr<Chunk>* link = &fFirst;
  while (*link && (*link)->base < base) link = &(*link)->next;
  if (!*link || (*link)->base != base) {
    auto chunk = std::make_unique<Chunk>();
    chunk->base = base;
    chunk->next = std::move(*link);
    *link = std::move(chunk);
  }
  (*link)->bits[bit / 8 % 16] |= static_cast<uint8_t>(1u << (bit % 8));
}

const GSparseBitSet::Chunk* GSparseBitSet::Covering(uint32_t bit) const {
  for (const Chunk* c = fFirst.get(); c && c->base <= bit; c = c->next.get()) {
    // The subtraction cannot wrap, as the loop guarantees base <= bit, whereas base + 128 would
    // overflow for the topmost chunk.
    if (bit - c->base < 128) return c;
  }
  return nullptr;
}

void GSparseBitSet::ClearBit(uint32_t bit) {
  if (auto* c = const_cast<Chunk*>(Covering(bit)))
    c->bits[bit / 8 % 16] &= static_cast<uint8_t>(~(1u << (bit % 8)));
}

int32_t GSparseBitSet::Test(uint32_t bit) const {
  const Chunk* c = Covering(bit);
  return c && (c->bits[bit / 8 % 16] >> (bit % 8) & 1) ? 1 : 0;
}

int32_t GSparseBitSet::ForEach(Callback callback, void* user) const {
  int32_t result = 0;
  for (const Chunk* c = fFirst.get(); c; c = c->next.get()) {
    for (uint32_t i = 0; i < 128; ++i) {
      // The answer does not end the walk; later bits overwrite it.
      if (c->bits[i / 8] >> (i % 8) & 1) result = callback(c->base + i, user);
    }
  }
  return result;
}
