// The version reader of the property pages.
//
// "\VarFileInfo\Translation" holds pairs of u16 language id and u16 code
// page; the block's type word (offset 4) is 0 or 1 in the 32-bit layout.
#include "driverui/pages/fileversioninfo.h"

#include "platform/win32/base/module.h"
#include "platform/win32/system/verinfo.h"
#include "support/lebytes.h"

namespace {
constexpr DWORD kPathCapacity = 260;
constexpr size_t kTypeWordOffset = 4;
}  // namespace

GFileVersionInfo::GFileVersionInfo(HMODULE module) {
  WCHAR path[kPathCapacity + 1] = {};
  DWORD n = GetModuleFileNameW(module, path, kPathCapacity);
  fFileName.assign(path, n <= kPathCapacity ? n : 0);
  Load();
}

GFileVersionInfo::~GFileVersionInfo() = default;

void GFileVersionInfo::Load() {
  fBlock.clear();
  fTranslations.clear();
  fCurrent = 0;
  fCount = 0;
  fLanguage = fCodePage = 0;
  DWORD handle = 0;
  const DWORD size = fFileName.empty() ? 0 : GetFileVersionInfoSizeW(fFileName.c_str(), &handle);
  if (size == 0) return;
  fBlock.assign(size, 0);
  fBlockSize = size;
  if (!GetFileVersionInfoW(fFileName.c_str(), handle, size, fBlock.data())) return;
  void* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(fBlock.data(), u"\\VarFileInfo\\Translation", &value, &length) || !value) {
    fBlock.clear();
    fLayout = kLayoutNotSet;
    fBlockSize = 0;
    return;
  }
  const auto* pairs = static_cast<const uint8_t*>(value);
  fCount = length / 4;
  for (uint32_t i = 0; i < fCount * 2; ++i) fTranslations.push_back(LoadU16(pairs + i * 2));
  if (fCount > 0) {
    fLanguage = fTranslations[0];
    fCodePage = fTranslations[1];
  }
  // The platform does not tell a module's executable type here: the block's
  // own type word decides.
  const uint16_t type = LoadU16(fBlock.data() + kTypeWordOffset);
  fLayout = type == 0 || type == 1 ? kLayout32 : kLayout16;
}

uint32_t GFileVersionInfo::Translation() const {
  if (fBlock.empty()) return 0;
  return static_cast<uint32_t>(fCodePage) << 16 | fLanguage;
}
