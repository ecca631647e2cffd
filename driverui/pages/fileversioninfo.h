// The version resource of a module's file, read for the language and code
// page of its first translation (the pages' message boxes read right to
// left for the resource module's Hebrew and Arabic code pages).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

class GFileVersionInfo {
 public:
  // How the block's children are laid out.
  enum LayoutKind : int32_t { kLayoutNotSet = 0, kLayout16 = 1, kLayout32 = 2 };

  explicit GFileVersionInfo(HMODULE module);
  ~GFileVersionInfo();
  GFileVersionInfo(const GFileVersionInfo&) = delete;
  GFileVersionInfo& operator=(const GFileVersionInfo&) = delete;

  // The current language in the low 16 bits, its code page in the high 16;
  // 0 when the file has no (readable) translation.
  uint32_t Translation() const;
  uint16_t Language() const { return fLanguage; }
  uint16_t CodePage() const { return fCodePage; }
  uint32_t TranslationCount() const { return fCount; }
  int32_t Layout() const { return fLayout; }
  const std::u16string& FileName() const { return fFileName; }

 private:
  void Load();

  std::vector<uint16_t> fTranslations;  // language, code page, ...
  std::vector<uint8_t> fBlock;
  std::u16string fFileName;
  uint32_t fCount = 0;
  uint32_t fCurrent = 0;
  uint16_t fLanguage = 0;
  uint16_t fCodePage = 0;
  int32_t fLayout = kLayoutNotSet;
  uint32_t fBlockSize = 0;
};
