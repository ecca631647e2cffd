// A whole file mapped for reading, released with the object. An empty or
// missing file maps to nothing.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/win32/base/windef.h"

// A local-heap copy of the text (LocalFree), null out of memory.
LPWSTR KvLocalWide(std::u16string_view text);

namespace kvfonts {

class MappedFile {
 public:
  // OPEN_EXISTING by default; `disposition` OPEN_ALWAYS creates an empty
  // file first.
  explicit MappedFile(LPCWSTR path, DWORD disposition = 3);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool Opened() const { return fFile != nullptr; }
  const BYTE* Data() const { return fView; }
  size_t Size() const { return fSize; }

 private:
  HANDLE fFile = nullptr;
  HANDLE fMapping = nullptr;
  const BYTE* fView = nullptr;
  size_t fSize = 0;
};

}  // namespace kvfonts
