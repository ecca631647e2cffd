// The plug-in's runtime: lockable handles, sized buffers, the buffer list
// and pool, objects in handle memory, the companion-library loader and
// the driver directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "oem/oemui/memlayer.h"
#include "oem/oemui/moduleloader.h"
#include "oem/oemui/testitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "testing/testmachine.h"

namespace {

// Checks the handle-based memory layer from the buffer down to the raw handle, then the loader
// that finds a library in a printer's driver directory. The memory tests work on local objects and
// move between CMemBuffer, whose calls answer buffer codes, and the CMemHandle beneath it, which
// has codes of its own. The loader test runs on a fixture that opens a printer first and registers
// modules by full path. Order matters within a test: locks must be undone before a free or resize
// can succeed, and load counts are read after the loader is deleted.
TEST(MemLayer, LocksCountAndGuardFreeAndAlloc) {
  CMemBuffer buffer;
  ASSERT_EQ(buffer.Alloc(16, 0x01), 0);
  auto* first = static_cast<BYTE*>(buffer.Lock());
  ASSERT_NE(first, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(first[i], 0) << i;  // zero-filled
  EXPECT_EQ(buffer.Lock(), first);
  EXPECT_EQ(buffer.handle->LockCount(), 2);
  EXPECT_EQ(buffer.Unlock(), 0);  // still locked
  EXPECT_EQ(buffer.Free(), kMemBufferLocked);
  EXPECT_EQ(buffer.Resize(32, 0), kMemBufferLocked);
  EXPECT_EQ(buffer.Unlock(), 1);
  EXPECT_EQ(buffer.Unlock(), 1);  // nothing left to unlock
  // The handle reports an unlock too many with its own code, while the buffer above answers 1 both
  // for the last unlock and for one beyond it.
  EXPECT_EQ(buffer.handle->Unlock(), kMemNotLocked);
  // A second Alloc keeps the block it has.
  EXPECT_EQ(buffer.Alloc(64, 0), kMemBufferFailed);
  // Still 16 and not 64: the refused Alloc left the old block in place.
  EXPECT_EQ(buffer.GetSize(), 16u);
  EXPECT_EQ(buffer.Free(), 0);
  EXPECT_EQ(buffer.Free(), kMemBufferEmpty);
  EXPECT_EQ(buffer.Alloc(0, 0), kMemBufferFailed);
  EXPECT_EQ(buffer.Lock(), nullptr);
  EXPECT_EQ(buffer.IsValid(), 0);
}

TEST(MemLayer, FlagsChooseKindsAndKindsAlignTheData) {
  struct Case {
    uint32_t fFlags;
    int fKind;
  };
  // Bit 0x01 does not affect the kind, so 0x00 and 0x01 both give 1 and 0x05 gives the kind of
  // 0x04. Two kind bits together (0x06, 0x4E) or bits that name no kind (0x30) fall back to kind
  // 1.
  const Case cases[] = {{0x00, 1}, {0x01, 1}, {0x02, 2}, {0x05, 3}, {0x08, 4},
                        {0x40, 5}, {0x06, 1}, {0x4E, 1}, {0x30, 1}};
  for (const Case& c : cases) {
    CMemBuffer buffer;
    ASSERT_EQ(buffer.Alloc(10, c.fFlags), 0) << c.fFlags;
    EXPECT_EQ(buffer.handle->kind, c.fKind) << c.fFlags;
    auto* data = static_cast<BYTE*>(buffer.Lock());
    auto* start = static_cast<BYTE*>(buffer.handle->block);
    const int alignment = MemKindAlignment(c.fKind);
    if (alignment > 1) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % alignment, 0u) << c.fFlags;
    }
    EXPECT_GE(data - start, 4) << c.fFlags;
    // The header is the largest distance allowed between the block's start and its data, so the 10
    // data bytes end inside the 10 + header bytes counted for the block.
    EXPECT_LE(data - start + 10, 10 + MemKindHeader(c.fKind)) << c.fFlags;
    // The id word before the data answers the handle back.
    EXPECT_EQ(MemHandleOfData(data), buffer.handle) << c.fFlags;
    buffer.Unlock();
  }
  // The figures fit four bytes for the id word plus the most padding an alignment can cost: kind 5
  // aligns to 64, so 4 + 63 = 67.
  const int headers[6] = {4, 4, 5, 7, 11, 67};
  for (int kind = 0; kind < 6; ++kind) EXPECT_EQ(MemKindHeader(kind), headers[kind]);
}

TEST(MemLayer, HandleCodes) {
  CMemHandle* handle = nullptr;
  // The handle comes back already owning its block, which is why the Alloc that follows is
  // refused.
  ASSERT_EQ(NewMemHandle(8, 3, &handle, nullptr), 0);
  EXPECT_EQ(handle->Alloc(8, 3), kMemAlreadyAllocated);
  // A live block cannot change its kind. Only after the Free further down does a Realloc set a new
  // one.
  EXPECT_EQ(handle->Realloc(32, 5), kMemKindChange);
  EXPECT_EQ(handle->Realloc(32, 0), 0);  // kind 0 keeps kind 3
  EXPECT_EQ(handle->kind, 3);
  void* data = nullptr;
  EXPECT_EQ(LockMemHandle(handle, &data), 0);
  EXPECT_EQ(handle->IsLocked(), kMemLocked);
  EXPECT_EQ(handle->Realloc(64, 0), kMemLocked);
  EXPECT_EQ(handle->Free(), kMemLocked);
  EXPECT_EQ(UnlockMemHandle(handle), 0);
  EXPECT_EQ(handle->Validate(), 0);
  EXPECT_EQ(handle->Free(), 0);
  EXPECT_EQ(handle->Free(), kMemNoBlock);
  EXPECT_EQ(handle->Lock(&data), kMemNoBlock);
  // `data` still held the address from the earlier lock, so this shows that a failed Lock clears
  // the caller's pointer.
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(handle->Alloc(8, 6), kMemBadKind);
  EXPECT_EQ(handle->kind, 3);           // the previous kind stays
  EXPECT_EQ(handle->Realloc(8, 2), 0);  // without a block: an Alloc
  EXPECT_EQ(handle->kind, 2);

  // Not a handle: every operation says so.
  handle->signature = 0x1234;
  EXPECT_FALSE(IsMemHandle(handle));
  EXPECT_EQ(handle->Alloc(8, 1), kMemBadHandle);
  EXPECT_EQ(handle->Realloc(8, 1), kMemBadHandle);
  EXPECT_EQ(handle->Free(), kMemBadHandle);
  EXPECT_EQ(handle->Lock(&data), kMemBadHandle);
  EXPECT_EQ(handle->Unlock(), kMemBadHandle);
  EXPECT_EQ(handle->IsLocked(), kMemBadHandle);
  EXPECT_EQ(handle->Validate(), kMemBadHandle);
  // The refused delete leaves the handle in memory, which lets the next line write to it again.
  EXPECT_EQ(DeleteMemHandle(handle), kMemBadHandle);
  // Without the right signature the delete below would be refused as well and the handle would
  // never be released.
  handle->signature = kMemSignature;
  EXPECT_EQ(DeleteMemHandle(handle), 0);
  EXPECT_EQ(DeleteMemHandle(nullptr), kMemBadHandle);
}

TEST(MemLayer, ResizeKeepsTheDataAndZeroFillsTheTail) {
  CMemBuffer buffer;
  ASSERT_EQ(buffer.Alloc(4, 0x41), 0);  // zero-filled, kind 5
  auto* data = static_cast<BYTE*>(buffer.Lock());
  std::memcpy(data, "abcd", 4);
  buffer.Unlock();
  // The smallest size so far bounds what can survive: 100 and 3000 keep all 4 bytes, 2 cuts them
  // to "ab", and 500 still has only those 2.
  uint32_t kept = 4;
  for (uint32_t size : {100u, 3000u, 2u, 500u}) {
    kept = size < kept ? size : kept;
    // Flags of 0 leave the kind chosen at Alloc alone, so the data stays on a 64-byte boundary
    // through every resize.
    ASSERT_EQ(buffer.Resize(size, 0), 0) << size;
    data = static_cast<BYTE*>(buffer.Lock());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u);
    EXPECT_EQ(MemHandleOfData(data), buffer.handle);
    EXPECT_EQ(std::memcmp(data, "abcd", kept), 0) << size;
    // This growth follows the shrink to 2, so the old "cd" must not reappear behind "ab".
    if (size == 500u) {
      for (uint32_t i = 2; i < size; ++i) ASSERT_EQ(data[i], 0) << i;
    }
    buffer.Unlock();
  }
  // A resize to 0 is refused rather than taken as a free; the 500-byte block stays usable.
  EXPECT_EQ(buffer.Resize(0, 0), kMemBufferFailed);
  EXPECT_GE(buffer.handle->UsableSize(), 500u);

  void* base = nullptr;
  void *first = nullptr, *second = nullptr, *third = nullptr;
  // The parts lie back to back in one block: sizes 10, 20 and 30 start at offsets 0, 10 and 30.
  // One Unlock undoes the call.
  buffer.LockParts(&base, 10, &first, 20, &second, 30, &third, 0);
  EXPECT_EQ(first, base);
  EXPECT_EQ(static_cast<BYTE*>(second) - static_cast<BYTE*>(base), 10);
  EXPECT_EQ(static_cast<BYTE*>(third) - static_cast<BYTE*>(base), 30);
  buffer.Unlock();
  buffer.Fill(0x5A);
  data = static_cast<BYTE*>(buffer.Lock());
  EXPECT_EQ(data[499], 0x5A);
  buffer.Unlock();
}

TEST(MemLayer, ThePoolLimitsAndTheListUnlinks) {
  CMemPool pool(100);
  CMemBuffer a, b, c;
  for (CMemBuffer* buffer : {&a, &b, &c}) {
    buffer->pool = &pool;
    ASSERT_EQ(pool.buffers.Append(buffer), 0);
  }
  EXPECT_EQ(a.Alloc(60, 0), 0);
  EXPECT_EQ(b.Alloc(50, 0), kMemPoolLimit);
  // The limit itself is allowed: 60 + 40 = 100, where 60 + 50 was refused. Only requested bytes
  // count, not the blocks' headers.
  EXPECT_EQ(b.Alloc(40, 0), 0);
  EXPECT_EQ(pool.inUse, 100u);
  // One byte more would make 101, so a resize is held to the limit just like an Alloc.
  EXPECT_EQ(a.Resize(61, 0), kMemPoolLimit);
  EXPECT_EQ(a.Free(), 0);
  EXPECT_EQ(pool.inUse, 40u);

  // The iterator over a, b, c: removing the tail steps back, the head
  // steps on, the last node ends the walk.
  CBufferListIterator it(&pool.buffers);
  it.Next();
  it.Next();
  EXPECT_EQ(it.index, 2);
  EXPECT_EQ(it.RemoveAt(), &c);
  EXPECT_EQ(it.Current(), &b);
  EXPECT_EQ(it.index, 1);
  CBufferListIterator head(&pool.buffers);
  EXPECT_EQ(head.RemoveAt(), &a);
  EXPECT_EQ(head.Current(), &b);
  EXPECT_EQ(head.RemoveAt(), &b);
  EXPECT_EQ(head.index, -1);
  EXPECT_EQ(pool.buffers.count, 0u);
  EXPECT_EQ(CBufferListIterator(&pool.buffers).index, -1);
  // b still owns its 40 bytes here; with the pool pointers cleared, its Free no longer involves
  // the pool.
  for (CMemBuffer* buffer : {&a, &b, &c}) buffer->pool = nullptr;
  b.Free();
}

TEST(MemLayer, ObjectsInHandleMemory) {
  auto* words = static_cast<uint64_t*>(HandleObjectNew(3 * sizeof(uint64_t)));
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(words) % 8, 0u);
  words[0] = words[1] = words[2] = ~0ull;
  HandleObjectDelete(words);
  HandleObjectDelete(nullptr);
  // Adding a header to this size would pass the 32-bit range, so null is expected and not a block
  // of a wrapped, smaller size.
  EXPECT_EQ(HandleObjectNew(0xFFFFFFFFu), nullptr);
}

TEST(MemLayer, GuardedWrappers) {
  // No null anywhere in the array, so reading back exactly "kvs" shows that the copy writes its
  // own terminator.
  WCHAR wide[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  CopyAsciiToWide(wide, "kvs");
  EXPECT_EQ(KvWide(wide), u"kvs");
  // The calls with a null destination have nothing to compare; they pass by returning.
  CopyAsciiToWide(nullptr, "kvs");
  ZeroBlock(nullptr, 4);
  CopyBlock(nullptr, wide, 4);
  EXPECT_FALSE(IsWritableBlock(nullptr, 1));
  EXPECT_EQ(FindLastCharW(u"C:\\a\\b", u'\\') - u"C:\\a\\b", 0 + 4);
  EXPECT_EQ(ReleaseModule(nullptr), kMemReleaseFailed);
}

class ModuleLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
  }
  void TearDown() override {
    ClosePrinter(fPrinter);
    // Unregistering here also covers a test that stopped at an ASSERT, so no module stays behind
    // for the next one.
    KvUnregisterModule(u"C:\\drivers\\3\\kvsvcs.dll");
    KvUnregisterModule(u"C:\\drivers\\3\\kvsvcaux.DLL");
  }
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
};

// Registered as an entry point for its address alone; the test compares the pointer and does not
// call it.
int Answer() { return 42; }

TEST_F(ModuleLoaderTest, PathsAndValidity) {
  WCHAR directory[64] = {u'?', 0};
  EXPECT_EQ(GetDriverDirectory(u"Office", directory), 12u);
  EXPECT_EQ(KvWide(directory), u"C:\\drivers\\3");
  // The '?' shows whether a failed lookup wrote to the caller's buffer.
  WCHAR untouched[8] = {u'?', 0};
  EXPECT_EQ(GetDriverDirectory(u"Nobody", untouched), 0u);
  EXPECT_EQ(KvWide(untouched), u"?");
  EXPECT_EQ(GetDriverDirectoryOfHandle(nullptr, untouched), 0u);

  CModuleLoader* loader = CModuleLoader::Create(u"Office", "kvsvcs");
  ASSERT_NE(loader, nullptr);
  EXPECT_TRUE(loader->IsValid());
  EXPECT_EQ(KvWide(loader->MainPath()), u"C:\\drivers\\3\\kvsvcs.dll");
  EXPECT_EQ(KvWide(loader->CompanionPath()), u"C:\\drivers\\3\\kvsvcaux.DLL");
  // Nothing to load yet: no entry, no module.
  EXPECT_EQ(loader->GetProc("ServicesInit"), nullptr);
  // Registered only after a failed GetProc on the same loader, so that failure must not be
  // remembered.
  KvRegisterModule(u"C:\\drivers\\3\\kvsvcs.dll",
                   {{"ServicesInit", reinterpret_cast<FARPROC>(&Answer)}});
  KvRegisterModule(u"C:\\drivers\\3\\kvsvcaux.DLL", {});
  FARPROC entry = loader->GetProc("ServicesInit");
  EXPECT_EQ(entry, reinterpret_cast<FARPROC>(&Answer));
  EXPECT_EQ(loader->GetProc("ServicesDeInit"), nullptr);
  // Two GetProc calls have run since the modules were registered, yet the companion was loaded
  // once.
  EXPECT_EQ(KvModuleLoadCount(u"C:\\drivers\\3\\kvsvcaux.DLL"), 1);
  // A path whose length no longer matches its record is refused.
  const_cast<LPWSTR>(loader->MainPath())[5] = 0;
  EXPECT_FALSE(loader->IsValid());
  EXPECT_EQ(loader->GetProc("ServicesInit"), nullptr);
  // Both libraries must be released even though the damaged path has made the loader invalid.
  CModuleLoader::Delete(loader);
  EXPECT_EQ(KvModuleLoadCount(u"C:\\drivers\\3\\kvsvcs.dll"), 0);
  EXPECT_EQ(KvModuleLoadCount(u"C:\\drivers\\3\\kvsvcaux.DLL"), 0);

  // Without a printer name, a base name or a driver directory no path is
  // built: nothing is ever loaded by its bare name.
  for (auto [printer, base] : {std::pair<LPCWSTR, const char*>{nullptr, "kvsvcs"},
                               {u"Office", nullptr},
                               {u"Nobody", "kvsvcs"}}) {
    CModuleLoader invalid(printer, base);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_EQ(invalid.GetProc("ServicesInit"), nullptr);
    EXPECT_EQ(KvModuleLoadCount(u"C:\\drivers\\3\\kvsvcs.dll"), 0);
  }
}

}  // namespace
