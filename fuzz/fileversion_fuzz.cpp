// Fuzz target: a module's version block read for its first translation.
// Whatever the block holds, a translation is only answered from a
// translation entry the block lists, and a block without one answers 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "driverui/pages/fileversioninfo.h"
#include "platform/win32/base/module.h"
#include "platform/win32/system/verinfo.h"

namespace {

constexpr const char16_t* kModule = u"C:\\drivers\\kvfuzzres.dll";

HMODULE Module() {
  static HMODULE module = [] {
    KvRegisterModule(kModule, {});
    return LoadLibraryW(kModule);
  }();
  return module;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvMachineSetFileVersionBlock(kModule, std::vector<uint8_t>(data, data + size));
  const GFileVersionInfo info(Module());
  const uint32_t translation = info.Translation();
  if (info.TranslationCount() == 0 && translation != 0) std::abort();
  if (translation != 0 && info.Layout() == GFileVersionInfo::kLayoutNotSet) std::abort();
  if (translation != (static_cast<uint32_t>(info.CodePage()) << 16 | info.Language())) std::abort();
  return 0;
}
