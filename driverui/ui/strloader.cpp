// Display strings to text.
#include "driverui/ui/strloader.h"

#include <vector>

#include "driverui/ui/gdxvosui.h"
#include "framework/object/settings/displaystring.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"

// Turns a display string into text. Its own text, converted from the conversion code page, is the
// fallback; a nonzero string id replaces it when a resource string loads, from the library the
// display string names or else from the module given here. ResolveFor sets the current string
// first, so one loader can serve a whole enumeration. Module and display string are borrowed, so
// both must outlive the calls.
GDisplayStringLoader::GDisplayStringLoader(HMODULE module, const GDisplayString* current)
    : fModule(module), fCurrent(current) {}

std::u16string GDisplayStringLoader::Resolve() const {
  if (!fCurrent) return {};
  const RWCString& own = fCurrent->GetText();
  std::u16string result =
      KvFromCodePage(UiConversionCodePage(), std::string_view(own.data(), own.length()));
  const UINT id = fCurrent->GetStringId();
  if (id == 0) return result;
  std::u16string loaded;
  const RWCString& library = fCurrent->GetSecondText();
  int n = 0;
  if (library.length() > 0)
    n = LoadFromLibrary(
        KvFromCodePage(UiConversionCodePage(), std::string_view(library.data(), library.length())),
        id, &loaded);
  else if (fModule)
    n = LoadFromModule(fModule, id, &loaded);
  // A named library that fails to load ends in the fallback text; fModule is not tried then.
  return n > 0 ? loaded : result;
}

std::u16string GDisplayStringLoader::ResolveFor(const GDisplayString* string) {
  fCurrent = string;
  return Resolve();
}

int GDisplayStringLoader::LoadFromModule(HMODULE module, UINT id, std::u16string* text) {
  if (!module) return 0;
  WCHAR buffer[256] = {0};
  const int n = LoadStringW(module, id, buffer, 256);
  if (n <= 0) return 0;
  if (text) text->assign(buffer, static_cast<size_t>(n));
  return n;
}

int GDisplayStringLoader::LoadFromLibrary(const std::u16string& name, UINT id,
                                          std::u16string* text) {
  // Separators and a drive colon are refused because the name is appended to a folder below.
  if (name.empty() || name == u"." || name == u".." ||
      name.find_first_of(u"\\/:") != std::u16string::npos)
    return 0;
  WCHAR own[260] = {0};
  const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(UiModuleHandle()), own, 260);
  // A full buffer returns 260, so the length is held to 259.
  std::u16string path(own, length < 260 ? length : 259);
  const size_t cut = path.find_last_of(u'\\');
  path = cut == std::u16string::npos ? name : path.substr(0, cut + 1) + name;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 0;
  const int n = LoadFromModule(module, id, text);
  FreeLibrary(module);
  return n;
}
