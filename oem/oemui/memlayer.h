// The plug-in's small memory layer: lockable, self-checking handles on the
// C runtime heap, a sized buffer on a handle, an optional byte-limited pool
// with its buffer list, objects placed in handle memory, and thin guarded
// wrappers of the memory and string calls. Every operation answers a result
// code (0 success; the codes below) and nothing is logged.
//
// On this platform the 4 bytes before a block's data cannot hold a
// handle's address: they hold the handle's 32-bit id in the table of live
// handles, which answers the handle back.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "platform/win32/base/windef.h"

enum : int {
  kMemBufferFailed = -100,       // size 0, already held, or the handle failed
  kMemBufferLocked = -102,       // Free or Resize of a locked buffer
  kMemPoolLimit = -103,          // the pool's limit would be exceeded
  kMemBufferEmpty = -104,        // Free with nothing held
  kMemReleaseFailed = -2801,     // FreeLibrary failed
  kMemBadHandle = -2900,         // not a valid handle
  kMemNotLocked = -2901,         // Unlock without a lock
  kMemLocked = -2902,            // the handle is locked
  kMemAlreadyAllocated = -2903,  // Alloc on a handle that holds a block
  kMemNoBlock = -2904,           // Free or Lock without a block
  kMemBadKind = -2905,           // alignment kind outside 0 to 5
  kMemKindChange = -2906,        // Realloc that would change the kind
  kMemOutOfMemory = -2907,       // no block or no handle object
  kMemNullData = -2909,          // the data address is null at Lock
  kMemBadBlock = -2910,          // the block fails validation
};

inline constexpr uint16_t kMemSignature = 0xABCD;
inline constexpr uint16_t kMemLockMask = 0x3FFF;
inline constexpr uint16_t kMemAllocated = 0x4000;

// Alignment in bytes (0: none) and block header in bytes of kinds 0 to 5.
int MemKindAlignment(int kind);
int MemKindHeader(int kind);

class CMemBuffer;

class CMemHandle {
 public:
  explicit CMemHandle(CMemBuffer* owner);
  CMemHandle(const CMemHandle&) = delete;
  CMemHandle& operator=(const CMemHandle&) = delete;

  int Alloc(uint32_t size, int kind);
  int Realloc(uint32_t size, int kind);
  int Free();
  int Lock(void** data);
  int Unlock();
  int IsLocked();
  int Validate();

  uint16_t LockCount() const { return state & kMemLockMask; }
  bool HasBlock() const { return (state & kMemAllocated) != 0; }

  // In slot order; the base implements only the last.
  virtual int AllocateBlock(uint32_t size) = 0;
  virtual int ReallocateBlock(uint32_t size) = 0;
  virtual void* DataAddress() = 0;
  virtual void UnlockHook() = 0;
  virtual int FreeBlock() = 0;
  virtual int ValidateBlock() = 0;
  virtual uint32_t UsableSize() = 0;
  virtual void Destroy();

  uint16_t state = 0;
  uint16_t signature = kMemSignature;
  CMemBuffer* owner = nullptr;
  int32_t kind = 0;
  uint32_t id = 0;  // in the table of live handles

 protected:
  virtual ~CMemHandle();
};

class CHeapHandle final : public CMemHandle {
 public:
  explicit CHeapHandle(CMemBuffer* owner) : CMemHandle(owner) {}
  int AllocateBlock(uint32_t size) override;
  int ReallocateBlock(uint32_t size) override;
  void* DataAddress() override;
  void UnlockHook() override {}
  int FreeBlock() override;
  int ValidateBlock() override;
  uint32_t UsableSize() override;
  void Destroy() override;

  void* block = nullptr;

 private:
  ~CHeapHandle() override = default;
  // The data address of a block at `start` for the handle's kind.
  BYTE* DataIn(void* start) const;
};

// The handle whose id the 4 bytes before `data` hold; null when none.
CMemHandle* MemHandleOfData(const void* data);

bool IsMemHandle(const CMemHandle* handle);
CHeapHandle* CreateMemHandle(CMemBuffer* owner);
int NewMemHandle(uint32_t size, int kind, CMemHandle** out, CMemBuffer* owner);
int DeleteMemHandle(CMemHandle* handle);
int LockMemHandle(CMemHandle* handle, void** out);
int UnlockMemHandle(CMemHandle* handle);

class CMemPool;

struct CBufferNode {
  CMemHandle* memory;  // the node's own memory
  CMemBuffer* buffer;
  CBufferNode* previous;
  CBufferNode* next;
};

class CBufferList {
 public:
  CBufferList() = default;
  ~CBufferList();
  CBufferList(const CBufferList&) = delete;
  CBufferList& operator=(const CBufferList&) = delete;
  int Append(CMemBuffer* buffer);
  CBufferNode* head = nullptr;
  CBufferNode* tail = nullptr;
  uint32_t count = 0;
};

class CBufferListIterator {
 public:
  explicit CBufferListIterator(CBufferList* list);
  CMemBuffer* Current() const { return node ? node->buffer : nullptr; }
  void Next();
  // Unlinks the current node and answers its buffer (null at the end).
  CMemBuffer* RemoveAt();

  CBufferList* list;
  CBufferNode* node;
  int index;
};

class CMemPool {
 public:
  explicit CMemPool(uint32_t limit, bool unlimited = false) : unlimited(unlimited), limit(limit) {}
  int Reserve(uint32_t bytes);
  void Release(uint32_t bytes) { inUse -= bytes; }
  void Remove(CMemBuffer* buffer);

  bool unlimited;
  CBufferList buffers;
  uint32_t limit;
  uint32_t inUse = 0;
};

inline constexpr uint32_t kMemZeroFill = 0x01;
inline constexpr uint32_t kMemAlignMask = 0x4E;
// The alignment kind that Alloc's flags choose.
int MemKindOfFlags(uint32_t flags);

class CMemBuffer {
 public:
  CMemBuffer();
  ~CMemBuffer();
  CMemBuffer(const CMemBuffer&) = delete;
  CMemBuffer& operator=(const CMemBuffer&) = delete;

  virtual int Alloc(uint32_t size, uint32_t flags, uint32_t unused1 = 0, uint32_t unused2 = 0);
  virtual int Free();
  virtual CMemPool* GetPool() { return pool; }
  virtual uint32_t GetSize() { return size; }
  virtual void* Lock();
  // Carves the locked block into parts: the base and the first part's
  // address, then pairs of a 16-bit length and an out address, closed by a
  // length of 0.
  virtual void LockParts(void** base, uint16_t firstLength, void** first, ...);
  virtual int Resize(uint32_t newSize, uint32_t flags);
  virtual void Fill(BYTE value);
  virtual int Unlock();
  virtual int IsValid();

  CHeapHandle* handle;
  CMemPool* pool = nullptr;
  uint32_t size = 0;
  uint32_t flags = 0;
};

// Objects in handle memory: 8 bytes of prefix, the first word the handle's
// id, then the object.
void* HandleObjectNew(size_t bytes);
void HandleObjectDelete(void* address);

// Guarded wrappers.
void ZeroBlock(void* address, size_t length);
void FillBlock(void* address, size_t length, int value);
void CopyBlock(const void* source, void* destination, size_t length);
void MoveBlock(const void* source, void* destination, size_t length);
bool IsWritableBlock(void* address, size_t length);
int ReleaseModule(HMODULE module);
// Each byte of `source` becomes one character of `destination`, with the
// terminator, when the destination is writable for 2 x length + 2 bytes.
void CopyAsciiToWide(LPWSTR destination, const char* source);
int StringLengthA(const char* text);
size_t StringLengthW(LPCWSTR text);
LPCWSTR FindLastCharW(LPCWSTR text, WCHAR c);
LPWSTR CopyStringW(LPWSTR destination, LPCWSTR source, size_t count);
LPWSTR AppendStringW(LPWSTR destination, LPCWSTR source);
