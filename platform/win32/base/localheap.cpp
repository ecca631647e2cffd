// The local heap of the stand-in layer.
#include "platform/win32/base/localheap.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Hands out zero-filled blocks from calloc and records each under its address with the size asked
// for, so a free or a size query is checked against that record. One process-wide table behind one
// mutex is shared by all of this. A test can arm failures in advance, which later allocations use
// up.
struct Heap {
  std::mutex fMutex;
  std::unordered_map<void*, size_t> fBlocks;
  size_t fSkip = 0;
  size_t fFail = 0;
};

Heap& TheHeap() {
  static Heap* heap = new Heap;
  return *heap;
}

}  // namespace

HLOCAL LocalAlloc(UINT, size_t bytes) {
  Heap& h = TheHeap();
  std::lock_guard lock(h.fMutex);
  if (h.fFail > 0) {
    // With a skip of 2 and a count of 1, two calls pass, the third fails and the fourth passes
    // again.
    if (h.fSkip > 0) {
      --h.fSkip;
    } else {
      --h.fFail;
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  void* block = std::calloc(bytes ? bytes : 1, 1);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h.fBlocks.emplace(block, bytes);
  return block;
}

HLOCAL LocalFree(HLOCAL block) {
  if (!block) return nullptr;
  Heap& h = TheHeap();
  std::lock_guard lock(h.fMutex);
  // An address that is not in the table is refused here and never reaches free.
  if (h.fBlocks.erase(block) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return block;
  }
  std::free(block);
  return nullptr;
}

size_t LocalSize(HLOCAL block) {
  Heap& h = TheHeap();
  std::lock_guard lock(h.fMutex);
  auto it = h.fBlocks.find(block);
  return it == h.fBlocks.end() ? 0 : it->second;
}

size_t KvLocalBlockCount() {
  Heap& h = TheHeap();
  std::lock_guard lock(h.fMutex);
  return h.fBlocks.size();
}

void KvLocalAllocFail(size_t skip, size_t count) {
  Heap& h = TheHeap();
  std::lock_guard lock(h.fMutex);
  h.fSkip = count ? skip : 0;
  h.fFail = count;
}
