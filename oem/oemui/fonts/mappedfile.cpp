// A whole file mapped for reading.
#include "oem/oemui/fonts/mappedfile.h"

#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/filemap.h"
#include "platform/win32/base/kernel.h"

namespace kvfonts {

// Opens, sizes, maps and views the file in that order, storing each result in its member at once,
// so that a return at any step leaves the destructor just what there is to release.
MappedFile::MappedFile(LPCWSTR path, DWORD disposition) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  fFile = file;
  const DWORD size = GetFileSize(file, nullptr);
  // A file of no bytes cannot be mapped: it stays opened, with no view and size 0.
  if (size == 0 || size == INVALID_FILE_SIZE) return;
  fMapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!fMapping) return;
  fView = static_cast<const BYTE*>(MapViewOfFile(fMapping, FILE_MAP_READ, 0, 0, 0));
  if (fView) fSize = size;
}

MappedFile::~MappedFile() {
  // The view goes before its mapping and the mapping before the file, the reverse of their making.
  if (fView) UnmapViewOfFile(fView);
  if (fMapping) CloseHandle(fMapping);
  if (fFile) CloseHandle(fFile);
}

}  // namespace kvfonts
