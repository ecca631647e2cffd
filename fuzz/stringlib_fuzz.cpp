// Random string-table blocks in random languages, looked up in a random
// language: the look-up never reads past a block, copies at most the
// buffer's capacity less one and terminates it, and the fallback leaves
// StringLanguage at a language the module holds or at 1033.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "oem/oemui/uihelper.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"

namespace {

constexpr char16_t kModule[] = u"C:\\fuzz\\kvsvctab.DLL";

WORD Word(const uint8_t* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

}  // namespace

// Input: a count of blocks, each a language, a block number and a length
// byte followed by that many bytes; then the asked language, the string id
// and the buffer's capacity.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  KvRegisterModule(kModule, {});
  HMODULE module = LoadLibraryExW(kModule, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  const WORD asked = Word(data);
  const UINT id = Word(data + 2);
  const int capacity = data[4] % 40;
  std::set<WORD> languages;
  size_t at = 6;
  for (int blocks = data[5] % 6; blocks > 0 && at + 4 <= size; --blocks) {
    const WORD language = Word(data + at);
    const WORD block = static_cast<WORD>(data[at + 2] % 8 + id / 16 + 1 - 4);
    const size_t length = std::min<size_t>(data[at + 3], size - at - 4);
    KvSetModuleResource(kModule, {kRtString, {}}, {block, {}}, language,
                        std::vector<uint8_t>(data + at + 4, data + at + 4 + length));
    languages.insert(language);
    at += 4 + length;
  }
  std::vector<WCHAR> text(capacity + 1, 0x5A5A);
  StringLanguage = asked;
  const int length = CUiHelper::LoadStringFromModule(module, id, text.data(), capacity);
  if (length < 0) std::abort();
  if (capacity > 0 && length > 0) {
    const int copied = std::min(length, capacity - 1);
    if (text[copied] != 0) std::abort();
  }
  if (text[capacity] != 0x5A5A) std::abort();  // nothing written past the buffer
  const WORD now = StringLanguage;
  if (now != asked && now != 1033 && !languages.count(now)) std::abort();
  FreeLibrary(module);
  KvUnregisterModule(kModule);
  KvClearModuleResources(kModule);
  return 0;
}
