// The plug-in's memory layer.
#include "oem/oemui/memlayer.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/win32/base/memcheck.h"
#include "platform/win32/base/module.h"

namespace {

// Hands out lockable memory blocks from the C runtime heap and finds a block's handle again from
// its data pointer. A buffer works through its handle, whose Alloc, Realloc and Free check
// signature, lock count and kind before a virtual call touches the heap. The id stored just before
// the data leads back to the handle through one process-wide table. The mutex covers only that
// table, so callers sharing a handle, buffer, list or pool between threads must do their own
// locking. The working order is allocate, lock, use, unlock, free, because Realloc and Free refuse
// a locked handle.
constexpr int kAlignments[6] = {0, 1, 2, 4, 8, 64};

// The live handles by id (index + 1); freed slots are reused.
struct HandleTable {
  std::mutex fMutex;
  std::vector<CMemHandle*> fSlots;
  std::vector<uint32_t> fFree;
};

HandleTable& Table() {
  // Created on first use and never deleted, so handles destroyed during program exit can still
  // call Leave.
  static HandleTable* table = new HandleTable();
  return *table;
}

uint32_t Enter(CMemHandle* handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.fMutex);
  if (!t.fFree.empty()) {
    const uint32_t id = t.fFree.back();
    t.fFree.pop_back();
    // Ids are one above the index, so id 5 lives in slot 4 and 0 can mean no handle.
    t.fSlots[id - 1] = handle;
    return id;
  }
  t.fSlots.push_back(handle);
  return static_cast<uint32_t>(t.fSlots.size());
}

void Leave(uint32_t id) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.fMutex);
  // An already empty slot is skipped too; pushing its id twice would later give two handles the
  // same id.
  if (id == 0 || id > t.fSlots.size() || !t.fSlots[id - 1]) return;
  t.fSlots[id - 1] = nullptr;
  t.fFree.push_back(id);
}

CMemHandle* Find(uint32_t id) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.fMutex);
  return id && id <= t.fSlots.size() ? t.fSlots[id - 1] : nullptr;
}

bool ValidKind(int kind) { return kind >= 0 && kind <= 5; }

}  // namespace

int MemKindAlignment(int kind) { return ValidKind(kind) ? kAlignments[kind] : 0; }

int MemKindHeader(int kind) {
  const int alignment = MemKindAlignment(kind);
  // The 4 id bytes plus up to alignment - 1 bytes of padding. Kind 4 aligns to 8 and needs 4 + 7 =
  // 11 bytes; kind 0 has no alignment and needs only the 4.
  return alignment ? alignment + 3 : 4;
}

CMemHandle::CMemHandle(CMemBuffer* o) : owner(o), id(Enter(this)) {}

CMemHandle::~CMemHandle() { Leave(id); }

// Handles delete themselves, so they must come from new; the protected destructor keeps others
// from deleting them directly.
void CMemHandle::Destroy() { delete this; }

int CMemHandle::Alloc(uint32_t size, int newKind) {
  if (!IsMemHandle(this)) return kMemBadHandle;
  if (HasBlock()) return kMemAlreadyAllocated;
  const int32_t previous = kind;
  // Set before AllocateBlock, which reads the member to size the header and place the data. Each
  // failure below puts the old kind back.
  kind = newKind;
  if (!ValidKind(newKind)) {
    kind = previous;
    return kMemBadKind;
  }
  const int result = AllocateBlock(size);
  if (result != 0) {
    kind = previous;
    return result;
  }
  state |= kMemAllocated;
  return 0;
}

int CMemHandle::Realloc(uint32_t size, int newKind) {
  if (!IsMemHandle(this)) return kMemBadHandle;
  // Kind 0 here means keep the present kind, whereas Alloc takes 0 as a kind of its own.
  const int wanted = newKind == 0 ? kind : newKind;
  if (LockCount() > 0) return kMemLocked;
  if (!ValidKind(wanted)) return kMemBadKind;
  if (!HasBlock()) return Alloc(size, wanted);
  if (wanted != kind) return kMemKindChange;
  return ReallocateBlock(size);
}

int CMemHandle::Free() {
  if (!IsMemHandle(this)) return kMemBadHandle;
  if (LockCount() > 0) return kMemLocked;
  if (!HasBlock()) return kMemNoBlock;
  const int result = FreeBlock();
  // Cleared only after the block is really gone, so a failed free leaves the handle still holding
  // it.
  if (result == 0) state &= static_cast<uint16_t>(~kMemAllocated);
  return result;
}

int CMemHandle::Lock(void** data) {
  if (data) *data = nullptr;
  if (!IsMemHandle(this)) return kMemBadHandle;
  if (!HasBlock()) return kMemNoBlock;
  void* address = DataAddress();
  if (!address) return kMemNullData;
  // The count has 14 bits; one more lock would reach the allocated bit.
  if (LockCount() == kMemLockMask) return kMemLocked;
  // The count sits in the low bits of state, so adding one leaves the allocated bit alone as long
  // as the check above holds.
  ++state;
  if (data) *data = address;
  return 0;
}

int CMemHandle::Unlock() {
  if (!IsMemHandle(this)) return kMemBadHandle;
  if (LockCount() == 0) return kMemNotLocked;
  --state;
  UnlockHook();
  return 0;
}

int CMemHandle::IsLocked() {
  if (!IsMemHandle(this)) return kMemBadHandle;
  // An invalid handle also gives a nonzero code, so callers that test for nonzero treat it like a
  // locked one.
  return LockCount() == 0 ? 0 : kMemLocked;
}

int CMemHandle::Validate() {
  if (!IsMemHandle(this)) return kMemBadHandle;
  return HasBlock() ? ValidateBlock() : 0;
}

// Skips 4 bytes for the id, then rounds up to the alignment. With kind 4 and a block at 0x1004, at
// is 0x1008 and the data starts there; from 0x1000, at is 0x1004 and the data again starts at
// 0x1008, with the id at 0x1004.
BYTE* CHeapHandle::DataIn(void* start) const {
  const auto at = reinterpret_cast<uintptr_t>(start) + 4;
  const auto alignment = static_cast<uintptr_t>(MemKindAlignment(kind));
  const uintptr_t data = alignment > 1 ? (at + alignment - 1) / alignment * alignment : at;
  return reinterpret_cast<BYTE*>(data);
}

int CHeapHandle::AllocateBlock(uint32_t size) {
  void* made = std::malloc(static_cast<size_t>(size) + static_cast<size_t>(MemKindHeader(kind)));
  if (!made) return kMemOutOfMemory;
  block = made;
  std::memcpy(DataIn(block) - 4, &id, 4);
  return 0;
}

int CHeapHandle::ReallocateBlock(uint32_t size) {
  // Measured before realloc, because the padding depends on the old address, which is no longer
  // usable afterwards.
  const size_t offset = static_cast<size_t>(DataIn(block) - static_cast<BYTE*>(block));
  void* moved =
      std::realloc(block, static_cast<size_t>(size) + static_cast<size_t>(MemKindHeader(kind)));
  // realloc leaves the old block intact on failure, and block still points to it, so the handle
  // stays usable.
  if (!moved) return kMemOutOfMemory;
  block = moved;
  BYTE* data = DataIn(block);
  const size_t now = static_cast<size_t>(data - static_cast<BYTE*>(block));
  // The block moved to another alignment: its id word and data follow.
  if (now != offset) std::memmove(data - 4, static_cast<BYTE*>(block) + offset - 4, size + 4);
  std::memcpy(data - 4, &id, 4);
  return 0;
}

void* CHeapHandle::DataAddress() { return block ? DataIn(block) : nullptr; }

int CHeapHandle::FreeBlock() {
  std::free(block);
  block = nullptr;
  return 0;
}

int CHeapHandle::ValidateBlock() {
  const size_t bytes = _msize(block);
  if (bytes == 0 || IsBadWritePtr(block, bytes)) return kMemBadBlock;
  return 0;
}

uint32_t CHeapHandle::UsableSize() {
  if (!block) return 0;
  const size_t bytes = _msize(block);
  const auto header = static_cast<size_t>(MemKindHeader(kind));
  // Subtracts the full header reserve, whatever padding was really used: 111 bytes of kind 4 give
  // 111 - 11 = 100.
  return bytes > header ? static_cast<uint32_t>(bytes - header) : 0;
}

void CHeapHandle::Destroy() {
  // Frees the block directly, without the lock check in Free, so a handle that is still locked
  // also gives up its memory.
  if (block) std::free(block);
  block = nullptr;
  state = 0;
  signature = 0;
  owner = nullptr;
  kind = 0;
  delete this;
}

CMemHandle* MemHandleOfData(const void* data) {
  if (!data) return nullptr;
  uint32_t id = 0;
  // Reads in front of the pointer, so data must be the start of a handle's block, not an address
  // inside it.
  std::memcpy(&id, static_cast<const BYTE*>(data) - 4, 4);
  return Find(id);
}

bool IsMemHandle(const CMemHandle* handle) {
  // A lock count without a block cannot arise from Lock, which needs a block, so that state counts
  // as corrupt.
  return handle && handle->signature == kMemSignature &&
         !(handle->LockCount() > 0 && !handle->HasBlock());
}

CHeapHandle* CreateMemHandle(CMemBuffer* owner) { return new (std::nothrow) CHeapHandle(owner); }

int NewMemHandle(uint32_t size, int kind, CMemHandle** out, CMemBuffer* owner) {
  if (out) *out = nullptr;
  CHeapHandle* handle = CreateMemHandle(owner);
  if (!handle) return kMemOutOfMemory;
  // Stored before Alloc runs: when allocation fails the caller still receives the handle and must
  // delete it. Without out, the handle is destroyed again and only the result code remains.
  if (out) *out = handle;
  const int result = handle->Alloc(size, kind);
  if (!out) handle->Destroy();
  return result;
}

int DeleteMemHandle(CMemHandle* handle) {
  if (!IsMemHandle(handle)) return kMemBadHandle;
  const int result = handle->Free();
  // A handle with no block or with locks left makes Free fail, yet it is still destroyed; the code
  // returned then only reports its condition.
  if (result != kMemBadHandle) handle->Destroy();
  return result;
}

int LockMemHandle(CMemHandle* handle, void** out) {
  if (!IsMemHandle(handle)) {
    if (out) *out = nullptr;
    return kMemBadHandle;
  }
  return handle->Lock(out);
}

int UnlockMemHandle(CMemHandle* handle) {
  return IsMemHandle(handle) ? handle->Unlock() : kMemBadHandle;
}

CBufferList::~CBufferList() {
  CBufferListIterator it(this);
  while (it.node) it.RemoveAt();
}

int CBufferList::Append(CMemBuffer* buffer) {
  CMemHandle* memory = nullptr;
  int result = NewMemHandle(sizeof(CBufferNode), 4, &memory, nullptr);
  void* data = nullptr;
  // The node lives inside this memory and stays locked until RemoveAt, which keeps Realloc and
  // Free from moving or releasing it.
  if (result == 0) result = memory->Lock(&data);
  if (result != 0) {
    if (memory) DeleteMemHandle(memory);
    return result;
  }
  auto* node = new (data) CBufferNode{memory, buffer, tail, nullptr};
  if (tail)
    tail->next = node;
  else
    head = node;
  tail = node;
  ++count;
  return 0;
}

CBufferListIterator::CBufferListIterator(CBufferList* l)
    : list(l), node(l ? l->head : nullptr), index(node ? 0 : -1) {}

void CBufferListIterator::Next() {
  if (!node) return;
  node = node->next;
  index = node ? index + 1 : -1;
}

// Moves on to the following node with the index unchanged, except at the tail, where it steps
// back: removing C from A, B, C leaves the iterator on B with index 1. After the last node it is
// at the end, with index -1.
CMemBuffer* CBufferListIterator::RemoveAt() {
  if (!list || !node) return nullptr;
  CBufferNode* gone = node;
  CMemBuffer* buffer = gone->buffer;
  if (list->head == gone && list->tail == gone) {
    list->head = list->tail = nullptr;
    node = nullptr;
    index = -1;
  } else if (list->head == gone) {
    list->head = gone->next;
    list->head->previous = nullptr;
    node = list->head;
  } else if (list->tail == gone) {
    list->tail = gone->previous;
    list->tail->next = nullptr;
    node = list->tail;
    --index;
  } else {
    gone->previous->next = gone->next;
    gone->next->previous = gone->previous;
    node = gone->next;
  }
  // Copied out first, since gone itself lies in the memory being deleted. The Unlock undoes the
  // lock taken in Append, so that Free accepts the handle.
  CMemHandle* memory = gone->memory;
  memory->Unlock();
  DeleteMemHandle(memory);
  --list->count;
  return buffer;
}

int CMemPool::Reserve(uint32_t bytes) {
  // The sum is taken in 64 bits so it cannot wrap. With limit 100 and 90 in use, 20 more makes 110
  // and is refused with inUse unchanged. An unlimited pool still counts its bytes.
  if (!unlimited && static_cast<uint64_t>(inUse) + bytes > limit) return kMemPoolLimit;
  inUse += bytes;
  return 0;
}

void CMemPool::Remove(CMemBuffer* buffer) {
  for (CBufferListIterator it(&buffers); it.node; it.Next())
    if (it.Current() == buffer) {
      // Only the first match goes, and the loop must stop here because RemoveAt has already moved
      // the iterator.
      it.RemoveAt();
      return;
    }
}

int MemKindOfFlags(uint32_t flags) {
  // The mask drops the zero-fill bit, so 0x09 gives kind 4. No alignment bit, or several at once
  // such as 0x06, gives kind 1.
  switch (flags & kMemAlignMask) {
    case 0x02:
      return 2;
    case 0x04:
      return 3;
    case 0x08:
      return 4;
    case 0x40:
      return 5;
    default:
      return 1;
  }
}

// The handle is null when memory runs out, which is why the methods test it before use.
CMemBuffer::CMemBuffer() : handle(CreateMemHandle(this)) {}

CMemBuffer::~CMemBuffer() {
  if (size) Free();
  if (pool) pool->Remove(this);
  if (handle) handle->Destroy();
}

int CMemBuffer::Alloc(uint32_t bytes, uint32_t newFlags, uint32_t, uint32_t) {
  flags = newFlags;
  if (bytes == 0 || size != 0) return kMemBufferFailed;
  if (pool) {
    // The pool is charged before the heap is asked, and the charge is returned if the handle
    // fails.
    const int reserved = pool->Reserve(bytes);
    if (reserved != 0) return reserved;
  }
  if (!handle || handle->Alloc(bytes, MemKindOfFlags(newFlags)) != 0) {
    if (pool) pool->Release(bytes);
    return kMemBufferFailed;
  }
  // Must precede Fill, which does nothing while size is 0.
  size = bytes;
  if (newFlags & kMemZeroFill) Fill(0);
  return 0;
}

int CMemBuffer::Free() {
  if (size == 0) return kMemBufferEmpty;
  if (!IsMemHandle(handle) || handle->IsLocked() != 0) return kMemBufferLocked;
  if (handle->Free() != 0) return kMemBufferLocked;
  if (pool) pool->Release(size);
  size = 0;
  return 0;
}

void* CMemBuffer::Lock() {
  if (size == 0 || !handle) return nullptr;
  void* data = nullptr;
  // Each successful call adds a lock that needs its own Unlock.
  return handle->Lock(&data) == 0 ? data : nullptr;
}

void CMemBuffer::LockParts(void** base, uint16_t firstLength, void** first, ...) {
  if (base) *base = nullptr;
  if (first) *first = nullptr;
  BYTE* data = static_cast<BYTE*>(Lock());
  if (!data) return;
  if (base) *base = data;
  if (first) *first = data;
  size_t offset = firstLength;
  va_list parts;
  va_start(parts, first);
  for (;;) {
    // Lengths arrive as int through the variable arguments. With firstLength 16 and pairs of
    // lengths 8 and 4, the two parts start at offsets 16 and 24. The block stays locked once for
    // all parts.
    const auto length = static_cast<uint16_t>(va_arg(parts, int));
    if (length == 0) break;
    void** out = va_arg(parts, void**);
    if (out) *out = data + offset;
    offset += length;
  }
  va_end(parts);
}

int CMemBuffer::Resize(uint32_t newSize, uint32_t newFlags) {
  if (newSize == 0) return kMemBufferFailed;
  // newFlags matter only here; a buffer that holds a block keeps its kind and its stored flags.
  if (size == 0) return Alloc(newSize, newFlags);
  if (!handle || handle->IsLocked() != 0) return kMemBufferLocked;
  const bool grows = newSize > size;
  // Only the difference is charged to or returned to the pool: growing from 100 to 160 reserves
  // 60, and with zero fill set clears bytes 100 to 159.
  const uint32_t difference = grows ? newSize - size : size - newSize;
  if (pool) {
    if (grows) {
      const int reserved = pool->Reserve(difference);
      if (reserved != 0) return reserved;
    } else {
      pool->Release(difference);
    }
  }
  if (handle->Realloc(newSize, 0) != 0) {
    if (pool) grows ? pool->Release(difference) : (void)pool->Reserve(difference);
    return kMemBufferFailed;
  }
  const uint32_t old = size;
  size = newSize;
  if (grows && (flags & kMemZeroFill)) {
    if (auto* data = static_cast<BYTE*>(Lock())) {
      std::memset(data + old, 0, difference);
      Unlock();
    }
  }
  return 0;
}

void CMemBuffer::Fill(BYTE value) {
  if (size == 0) return;
  if (void* data = Lock()) {
    std::memset(data, value, size);
    Unlock();
  }
}

int CMemBuffer::Unlock() {
  if (size == 0 || !handle || handle->Unlock() != 0) return 1;
  // Answers 1 when the last lock is gone and also when unlocking failed; 0 means that locks
  // remain.
  return handle->LockCount() > 0 ? 0 : 1;
}

int CMemBuffer::IsValid() { return size != 0 && handle && handle->Validate() == 0 ? 1 : 0; }

void* HandleObjectNew(size_t bytes) {
  // Leaves room for the 8-byte prefix, so the sum below still fits in 32 bits.
  if (bytes > 0xFFFFFFF0u) return nullptr;
  CMemHandle* handle = nullptr;
  // Kind 4 (8-byte alignment): an object here holds 8-byte pointers.
  if (NewMemHandle(static_cast<uint32_t>(bytes + 8), 4, &handle, nullptr) != 0) {
    if (handle) DeleteMemHandle(handle);
    return nullptr;
  }
  void* data = nullptr;
  if (handle->Lock(&data) != 0) {
    DeleteMemHandle(handle);
    return nullptr;
  }
  std::memcpy(data, &handle->id, 4);
  // The prefix is 8 bytes though the id takes 4, so the object keeps the 8-byte alignment of the
  // data. The handle stays locked for the object's lifetime.
  return static_cast<BYTE*>(data) + 8;
}

void HandleObjectDelete(void* address) {
  if (!address) return;
  uint32_t id = 0;
  std::memcpy(&id, static_cast<BYTE*>(address) - 8, 4);
  CMemHandle* handle = Find(id);
  if (!IsMemHandle(handle)) return;
  // Releases the lock held since HandleObjectNew. No destructor runs here; the caller must have
  // ended the object's life already.
  handle->Unlock();
  DeleteMemHandle(handle);
}

void ZeroBlock(void* address, size_t length) {
  if (address) std::memset(address, 0, length);
}

void FillBlock(void* address, size_t length, int value) {
  if (address) std::memset(address, value & 0xFF, length);
}

void CopyBlock(const void* source, void* destination, size_t length) {
  // The ranges must not overlap; MoveBlock handles those that do.
  if (source && destination) std::memcpy(destination, source, length);
}

void MoveBlock(const void* source, void* destination, size_t length) {
  if (source && destination) std::memmove(destination, source, length);
}

bool IsWritableBlock(void* address, size_t length) {
  return address && !IsBadWritePtr(address, length);
}

int ReleaseModule(HMODULE module) { return FreeLibrary(module) ? 0 : kMemReleaseFailed; }

void CopyAsciiToWide(LPWSTR destination, const char* source) {
  if (!source) return;
  const size_t length = std::strlen(source);
  // Two bytes per character plus the terminator: "abc" needs 8. If they are not writable, nothing
  // is copied.
  if (!IsWritableBlock(destination, 2 * length + 2)) return;
  for (size_t i = 0; i <= length; ++i)
    destination[i] = static_cast<WCHAR>(static_cast<unsigned char>(source[i]));
}

int StringLengthA(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

size_t StringLengthW(LPCWSTR text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

LPCWSTR FindLastCharW(LPCWSTR text, WCHAR c) {
  LPCWSTR found = nullptr;
  // The terminator is never compared, so searching for character 0 gives null.
  for (; text && *text; ++text)
    if (*text == c) found = text;
  return found;
}

// Writes exactly count characters: "abc" with count 5 is padded with two zeros, while count 2
// copies "ab" and adds no terminator.
LPWSTR CopyStringW(LPWSTR destination, LPCWSTR source, size_t count) {
  size_t i = 0;
  for (; i < count && source[i]; ++i) destination[i] = source[i];
  for (; i < count; ++i) destination[i] = 0;
  return destination;
}

LPWSTR AppendStringW(LPWSTR destination, LPCWSTR source) {
  const size_t at = StringLengthW(destination);
  const size_t n = StringLengthW(source);
  // Runs through n to copy the terminator, so the destination needs room for at + n + 1
  // characters, and both strings must be non-null.
  for (size_t i = 0; i <= n; ++i) destination[at + i] = source[i];
  return destination;
}
