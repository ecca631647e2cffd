// Pointer checks and block sizes of the stand-in layer.
#include "platform/win32/base/memcheck.h"

#include <malloc.h>

BOOL IsBadReadPtr(const void* address, ULONG_PTR size) { return !address && size ? TRUE : FALSE; }

BOOL IsBadWritePtr(void* address, ULONG_PTR size) { return !address && size ? TRUE : FALSE; }

size_t _msize(void* block) { return block ? malloc_usable_size(block) : 0; }
