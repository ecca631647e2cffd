// Pointer checks and block sizes of the stand-in layer. The checks answer
// from the address and the size only: memory is never probed, so a non-null
// address counts as readable and writable.
#pragma once

#include <cstddef>

#include "platform/win32/base/windef.h"

// TRUE (bad) for a null address with a size above 0; FALSE otherwise.
BOOL IsBadReadPtr(const void* address, ULONG_PTR size);
BOOL IsBadWritePtr(void* address, ULONG_PTR size);
// The usable size of a block of the C runtime heap (malloc_usable_size);
// 0 for null.
size_t _msize(void* block);
