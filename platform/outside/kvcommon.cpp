// The common toolbox library's stand-in.
#include "platform/outside/kvcommon.h"

#include <cstring>

#include "platform/win32/base/sysinfo.h"

// Keeps copied texts in a list addressed by a one-byte index from 1, and wraps a few comparison,
// memory, version and bitmap calls. Both bitmap helpers take one path: select the bitmap into a
// temporary memory context, work on it, put the old object back, delete the context. They answer 1
// when done and 0 on failure, the reverse of the list's Add and Replace.
int CISStringList::Add(const char* text) {
  // 255 is the highest index one byte can hold; with a 256th entry Count would wrap to 0.
  if (fEntries.size() >= 255) return 1;
  fEntries.emplace_back(text ? text : "");
  return 0;
}

// The pointer belongs to the list: it dies when the entry is replaced or dropped, or when an Add
// moves the entries.
const char* CISStringList::Find(unsigned char index) const {
  if (index == 0 || index > fEntries.size()) return nullptr;
  return fEntries[index - 1].c_str();
}

int CISStringList::Replace(unsigned char index, const char* text) {
  // The index is not looked at here, so even 0 drops the last entry.
  if (!text) {
    if (fEntries.empty()) return 1;
    fEntries.pop_back();
    return 0;
  }
  if (index == 0 || index > fEntries.size()) return 1;
  fEntries[index - 1] = text;
  return 0;
}

int CSiStrcmpi(const char* a, const char* b) {
  // Null sorts before every text, the empty one included; two nulls are equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    int x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y || !x) return x - y;
  }
}

int CSGetOSVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info)) return 3;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return 3;
  return info.dwPlatformId == 1 ? 2 : 1;
}

void CSCopyMemory(const void* source, void* destination, size_t length) {
  if (length) std::memmove(destination, source, length);
}

int CSIsValidReadPtr(const void* p, size_t length) { return p && length ? 1 : 0; }
int CSIsValidWritePtr(void* p, size_t length) { return p && length ? 1 : 0; }

int CSMakeTransparentBitmap(HDC dc, HBITMAP bitmap) {
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return 0;
  HGDIOBJ old = SelectObject(memory, bitmap);
  BITMAP info{};
  int done = 0;
  if (old && GetObjectA(bitmap, sizeof info, &info)) {
    // Read before the loop, because pixel (0, 0) is the first one the loop recolours.
    const COLORREF key = GetPixel(memory, 0, 0);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < info.bmHeight; ++y)
      for (int x = 0; x < info.bmWidth; ++x)
        if (GetPixel(memory, x, y) == key) SetPixel(memory, x, y, face);
    done = 1;
  }
  if (old) SelectObject(memory, old);
  DeleteDC(memory);
  return done;
}

int CSDrawBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return 0;
  HGDIOBJ old = SelectObject(memory, bitmap);
  BITMAP info{};
  int done = 0;
  if (old && GetObjectA(bitmap, sizeof info, &info))
    done = BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY) ? 1 : 0;
  if (old) SelectObject(memory, old);
  DeleteDC(memory);
  return done;
}
