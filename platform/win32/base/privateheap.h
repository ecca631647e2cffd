// Private heaps of the stand-in layer (HeapCreate and its kin): each heap
// counts its live blocks, and destroying it frees what is left.
#pragma once

#include <cstddef>

#include "platform/win32/base/windef.h"

inline constexpr DWORD HEAP_ZERO_MEMORY = 0x00000008;

HANDLE HeapCreate(DWORD options, size_t initialSize, size_t maximumSize);
BOOL HeapDestroy(HANDLE heap);
// Null when the heap is not one of this process's (ERROR_INVALID_HANDLE)
// or the block cannot be had.
void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
// FALSE for a block that the heap does not hold.
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

// Live blocks of the heap; 0 for a heap that is not one.
size_t KvHeapBlockCount(HANDLE heap);
