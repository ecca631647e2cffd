// The local heap of the stand-in layer: every block is zero-filled (the
// callers of this system always ask for LPTR), and live blocks are counted
// so that a test sees what was not freed.
#pragma once

#include "platform/win32/base/windef.h"

using HLOCAL = void*;
inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Null with ERROR_NOT_ENOUGH_MEMORY when the block cannot be had.
HLOCAL LocalAlloc(UINT flags, size_t bytes);
// Answers null on success, the block itself for a block the heap does not
// know (ERROR_INVALID_HANDLE).
HLOCAL LocalFree(HLOCAL block);
size_t LocalSize(HLOCAL block);

// Live blocks of the process.
size_t KvLocalBlockCount();
// For tests of allocation failures: the next `count` allocations after
// `skip` successful ones fail; (0, 0) restores normal service.
void KvLocalAllocFail(size_t skip, size_t count);
