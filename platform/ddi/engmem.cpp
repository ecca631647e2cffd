// Engine pool memory, semaphores, last error and debugger output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/engstate.h"
#include "platform/ddi/winddi.h"

namespace {

// Every pool block carries its size and tag in front of the caller's bytes.
struct PoolHeader {
  // The caller's byte count without the header; EngFreeMem subtracts exactly this from the tag's
  // use.
  uint64_t size;
  ULONG tag;
  ULONG magic;
};
constexpr ULONG kPoolMagic = 0x4C4F4F50;  // "POOL"
// The header size rounded up to a multiple of 16, so the caller's bytes keep the alignment malloc
// gives.
constexpr size_t kHeader = (sizeof(PoolHeader) + 15) & ~size_t{15};

struct TagUse {
  uint64_t bytes = 0;
  uint64_t blocks = 0;
};

// The mutex guards every other field. Calls are numbered from 1 after a reset, and failAt is one
// of those numbers.
struct Pool {
  std::mutex mutex;
  std::map<ULONG, TagUse> tags;
  uint64_t calls = 0;
  uint64_t failAt = 0;  // call number that fails, 0 none
  bool failOnward = false;
};

Pool& ThePool() {
  static Pool* pool = new Pool;  // outlives every static owner of pool blocks
  return *pool;
}

}  // namespace

// The call is counted before anything can refuse it, so oversized requests use up a number too.
// The lock is not held during malloc, and use is recorded only once the block exists.
PVOID EngAllocMem(ULONG flags, ULONG bytes, ULONG tag) {
  Pool& pool = ThePool();
  {
    std::lock_guard lock(pool.mutex);
    ++pool.calls;
    if (pool.failAt != 0 &&
        (pool.calls == pool.failAt || (pool.failOnward && pool.calls > pool.failAt)))
      return nullptr;
  }
  if (bytes > 0x7FFFFFFFu) return nullptr;
  auto* raw = static_cast<uint8_t*>(std::malloc(kHeader + bytes));
  if (!raw) return nullptr;
  PoolHeader header{bytes, tag, kPoolMagic};
  std::memcpy(raw, &header, sizeof header);
  if (flags & FL_ZERO_MEMORY) std::memset(raw + kHeader, 0, bytes);
  std::lock_guard lock(pool.mutex);
  TagUse& use = pool.tags[tag];
  use.bytes += bytes;
  ++use.blocks;
  return raw + kHeader;
}

void EngFreeMem(PVOID block) {
  if (!block) return;
  uint8_t* raw = static_cast<uint8_t*>(block) - kHeader;
  PoolHeader header;
  std::memcpy(&header, raw, sizeof header);
  if (header.magic != kPoolMagic) std::abort();  // not a pool block: the engine bug-checks
  // Clears the mark in the block itself as well as in the copy, so its leftover bytes stop looking
  // like a live block.
  header.magic = 0;
  std::memcpy(raw, &header, sizeof header);
  {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.mutex);
    TagUse& use = pool.tags[header.tag];
    use.bytes -= header.size;
    --use.blocks;
  }
  std::free(raw);
}

// Engine semaphores are recursive.
struct HSEMAPHORE__ {
  std::recursive_mutex mutex;
};

// Gives null when memory runs out; acquiring or releasing a null semaphore does nothing.
HSEMAPHORE EngCreateSemaphore() { return new (std::nothrow) HSEMAPHORE__; }
void EngDeleteSemaphore(HSEMAPHORE semaphore) { delete semaphore; }
void EngAcquireSemaphore(HSEMAPHORE semaphore) {
  if (semaphore) semaphore->mutex.lock();
}
void EngReleaseSemaphore(HSEMAPHORE semaphore) {
  if (semaphore) semaphore->mutex.unlock();
}

// The engine's last error is the thread's.
ULONG EngGetLastError() { return GetLastError(); }
void EngSetLastError(ULONG code) { SetLastError(code); }

// The formatted text is cut at 1023 characters; the prefix is added afterwards, unformatted and
// outside that limit.
void EngDebugPrint(PCHAR prefix, PCHAR format, va_list arguments) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format ? format : "", arguments);
  kvddi::AddDebugLine(std::string(prefix ? prefix : "") + text);
}

INT EngMulDiv(INT a, INT b, INT c) {
  if (c == 0) return -1;
  // Rounded to nearest, halves away from zero, over a 64-bit product.
  int64_t product = int64_t{a} * b;
  // Negation is done unsigned, and c is widened first, so that the most negative INT has a
  // magnitude too.
  uint64_t magnitude = product < 0 ? 0 - static_cast<uint64_t>(product) : product;
  uint64_t divisor = c < 0 ? 0 - static_cast<uint64_t>(int64_t{c}) : static_cast<uint64_t>(c);
  // Adding half the divisor rounds: 10 * 3 / 4 becomes (30 + 2) / 4 = 8.
  uint64_t q = (magnitude + divisor / 2) / divisor;
  bool negative = (product < 0) != (c < 0);
  // The negative side reaches one further, to 0x80000000. The -1 for overflow looks the same as a
  // true result of -1.
  if (q > (negative ? uint64_t{0x80000000} : uint64_t{0x7FFFFFFF})) return -1;
  return negative ? static_cast<INT>(0 - q) : static_cast<INT>(q);
}

namespace kvddi {

uint64_t LiveBytes(ULONG tag) {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  // Uses find, so asking about an unknown tag adds no entry.
  auto it = pool.tags.find(tag);
  return it == pool.tags.end() ? 0 : it->second.bytes;
}

uint64_t LiveBlocks(ULONG tag) {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  auto it = pool.tags.find(tag);
  return it == pool.tags.end() ? 0 : it->second.blocks;
}

uint64_t AllocationCalls() {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  return pool.calls;
}

void FailAllocation(uint64_t nth, bool all) {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  // Turns the relative count into a call number: after 2 calls, nth = 2 arms call 4.
  pool.failAt = nth == 0 ? 0 : pool.calls + nth;
  pool.failOnward = all;
}

// The tag counts are kept: blocks still live will be subtracted when freed, and from a cleared
// count that would wrap below zero.
void ResetPool() {
  Pool& pool = ThePool();
  std::lock_guard lock(pool.mutex);
  pool.calls = 0;
  pool.failAt = 0;
  pool.failOnward = false;
}

}  // namespace kvddi
