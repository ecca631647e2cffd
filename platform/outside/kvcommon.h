// The maker's common toolbox library, as far as its callers here use it:
// string lists, texts that ignore case, the system family, memory and the
// two bitmap helpers of the service dialogs. Texts are 8-bit ANSI.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/gdi/screen.h"

// Copies of texts, addressed from 1.
class CISStringList {
 public:
  // Appends a copy; 0 when done, 1 when the list is full (255 entries).
  int Add(const char* text);
  // Entry `index` (1-based), or null beyond the list.
  const char* Find(unsigned char index) const;
  unsigned char Count() const { return static_cast<unsigned char>(fEntries.size()); }
  // Replaces entry `index`; a null text drops the last entry.
  int Replace(unsigned char index, const char* text);

 private:
  std::vector<std::string> fEntries;
};

// As the C library's, without case for the ASCII letters.
int CSiStrcmpi(const char* a, const char* b);
// 3 on the NT family, 2 on Windows 9x, 1 on Win32s.
int CSGetOSVersion();
void CSCopyMemory(const void* source, void* destination, size_t length);
// Non-null for a non-empty range (the stand-in cannot probe memory).
int CSIsValidReadPtr(const void* p, size_t length);
int CSIsValidWritePtr(void* p, size_t length);

// Replaces the colour of the bitmap's top left pixel by the button-face
// colour, so that the picture's background melts into the dialog's.
int CSMakeTransparentBitmap(HDC dc, HBITMAP bitmap);
// Copies the whole bitmap to (x, y) of the context.
int CSDrawBitmap(HDC dc, HBITMAP bitmap, int x, int y);
