// Private heaps of the stand-in layer.
#include "platform/win32/base/privateheap.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Keeps a set of live blocks for each heap and uses the address of the heap's record as its
// handle. The handle is looked up before use, so an unknown one is answered with an error and not
// followed. One mutex covers all heaps, and a pointer from Find is good only while it is held,
// because HeapDestroy deletes the record.
struct PrivateHeap {
  std::unordered_set<void*> fBlocks;
};

struct Heaps {
  std::mutex fMutex;
  std::unordered_map<HANDLE, std::unique_ptr<PrivateHeap>> fHeaps;
};

Heaps& TheHeaps() {
  static Heaps* heaps = new Heaps;
  return *heaps;
}

PrivateHeap* Find(Heaps& all, HANDLE heap) {
  const auto it = all.fHeaps.find(heap);
  return it == all.fHeaps.end() ? nullptr : it->second.get();
}

}  // namespace

HANDLE HeapCreate(DWORD, size_t, size_t) {
  Heaps& all = TheHeaps();
  std::lock_guard lock(all.fMutex);
  auto heap = std::make_unique<PrivateHeap>();
  // Taken before the move, which leaves heap null.
  const HANDLE handle = heap.get();
  all.fHeaps.emplace(handle, std::move(heap));
  return handle;
}

BOOL HeapDestroy(HANDLE heap) {
  Heaps& all = TheHeaps();
  std::lock_guard lock(all.fMutex);
  PrivateHeap* h = Find(all, heap);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The set holds bare pointers and does not own the blocks, so they are freed before the record
  // that lists them goes.
  for (void* block : h->fBlocks) std::free(block);
  all.fHeaps.erase(heap);
  return TRUE;
}

void* HeapAlloc(HANDLE heap, DWORD, size_t bytes) {
  Heaps& all = TheHeaps();
  std::lock_guard lock(all.fMutex);
  PrivateHeap* h = Find(all, heap);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Every block is zeroed, asked or not: nothing reads what a block held.
  void* block = std::calloc(bytes ? bytes : 1, 1);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  h->fBlocks.insert(block);
  return block;
}

BOOL HeapFree(HANDLE heap, DWORD, void* block) {
  if (!block) return TRUE;
  Heaps& all = TheHeaps();
  std::lock_guard lock(all.fMutex);
  PrivateHeap* h = Find(all, heap);
  // A block of another heap is not in this set, so it is refused and not freed.
  if (!h || !h->fBlocks.erase(block)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::free(block);
  return TRUE;
}

size_t KvHeapBlockCount(HANDLE heap) {
  Heaps& all = TheHeaps();
  std::lock_guard lock(all.fMutex);
  PrivateHeap* h = Find(all, heap);
  return h ? h->fBlocks.size() : 0;
}
