// Fuzz target: any run of operations on three pooled buffers and a bare
// handle: no access outside a locked block (the sanitizers watch every
// byte written), the pool's count always the sum of what the buffers hold,
// and everything back to nothing at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "oem/oemui/memlayer.h"

namespace {

// Reads the input as a string of small operations on three buffers that share a 2048-byte pool and
// on one bare handle outside it. After every operation the pool's count is compared with the
// buffers' sizes and the handle's lock count with a local tally; at the end all locks are drained
// and everything is freed.
constexpr uint32_t kFlags[] = {0, 0x02, 0x04, 0x08, 0x40, 0x4E, 0x80};

struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Next() {
    if (!size) return 0;
    --size;
    return *data++;
  }
};

// Writes the full claimed size, so that a block shorter than its claim shows up.
void Touch(void* data, uint32_t bytes, uint8_t value) {
  if (data && bytes) std::memset(data, value, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  Input in{data, size};
  CMemPool pool(2048);
  CMemBuffer buffers[3];
  for (CMemBuffer& b : buffers) {
    b.pool = &pool;
    if (pool.buffers.Append(&b) != 0) std::abort();
  }
  CMemBuffer owner;
  CHeapHandle& bare = *CreateMemHandle(&owner);
  uint32_t bareSize = 0;
  int bareLocks = 0;
  while (in.size) {
    const uint8_t op = in.Next();
    CMemBuffer& b = buffers[(op >> 4) % 3];
    // The low bits of op also choose the case, so buffer sizes are multiples of 4 up to 1020. Two
    // such buffers take 2040 bytes, and a third would pass the pool's limit.
    const uint32_t bytes = uint32_t(in.Next()) * 4 + (op & 3);
    // The 7 must match the number of entries in kFlags.
    const uint32_t flags = kFlags[in.Next() % 7];
    switch (op & 0x0F) {
      case 0:
        b.Alloc(bytes, flags);
        break;
      case 1:
        b.Free();
        break;
      case 2: {
        // The lock is kept, so later operations also meet locked buffers.
        void* block = b.Lock();
        Touch(block, b.GetSize(), uint8_t(op));
        break;
      }
      case 3:
        b.Unlock();
        break;
      case 4:
        b.Resize(bytes, flags);
        break;
      case 5:
        if (b.Lock()) {
          b.Fill(uint8_t(bytes));
          b.Unlock();
        }
        break;
      case 6:
        b.IsValid();
        break;
      case 7: {
        const int kind = (op >> 4) % 7;
        // A failed call leaves bareSize alone, since Touch relies on it matching the current
        // block.
        if (bare.Alloc(bytes, kind) == 0) bareSize = bytes;
        break;
      }
      case 8:
        if (bare.Realloc(bytes, (op >> 4) % 7) == 0) bareSize = bytes;
        break;
      case 9: {
        void* block = nullptr;
        if (bare.Lock(&block) == 0) {
          ++bareLocks;
          Touch(block, bareSize, uint8_t(op));
        }
        break;
      }
      case 10:
        if (bare.Unlock() == 0) --bareLocks;
        break;
      case 11:
        if (bare.Free() == 0) bareSize = 0;
        break;
      default:
        bare.Validate();
        break;
    }
    uint32_t held = 0;
    for (CMemBuffer& c : buffers) held += c.GetSize();
    if (held != pool.inUse || pool.inUse > 2048) std::abort();
    if (bare.LockCount() != bareLocks) std::abort();
  }
  for (CMemBuffer& b : buffers) {
    // Locks may have piled up, so unlock until it fails before freeing.
    while (b.Unlock() == 0) {
    }
    b.Free();
    if (b.GetSize() != 0) std::abort();
  }
  if (pool.inUse != 0) std::abort();
  while (bare.Unlock() == 0) {
  }
  bare.Free();
  bare.Destroy();
  // Undoes the set-up before the destructors run, buffers first and the pool last.
  for (CMemBuffer& b : buffers) pool.Remove(&b), b.pool = nullptr;
  return 0;
}
