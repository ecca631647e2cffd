// For tests: an engine bitmap, locked for its life, with pixel access in
// its own format.
#pragma once

#include "platform/ddi/gdi/engdraw.h"

namespace kvgdi {

struct TestBitmap {
  HSURF handle = nullptr;
  SURFOBJ* so = nullptr;
  TestBitmap(LONG w, LONG h, ULONG format, FLONG flags = BMF_TOPDOWN) {
    handle = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, format, flags, nullptr));
    so = handle ? EngLockSurface(handle) : nullptr;
  }
  ~TestBitmap() {
    if (so) EngUnlockSurface(so);
    if (handle) EngDeleteSurface(handle);
  }
  TestBitmap(const TestBitmap&) = delete;
  TestBitmap& operator=(const TestBitmap&) = delete;
  ULONG At(LONG x, LONG y) const { return ReadPixel(so, x, y); }
  void Set(LONG x, LONG y, ULONG v) { WritePixel(so, x, y, v); }
  void Fill(ULONG v) {
    for (LONG y = 0; y < so->sizlBitmap.cy; ++y)
      for (LONG x = 0; x < so->sizlBitmap.cx; ++x) Set(x, y, v);
  }
};

}  // namespace kvgdi
