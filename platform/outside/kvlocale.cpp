// The toolbox's string library.
#include "platform/outside/kvlocale.h"

#include <string>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"

void RegisterLocaleResources(std::u16string_view module);

namespace {

std::u16string PathIn(std::u16string_view folder) {
  std::u16string path(folder);
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  return path + u"kvlocale.DLL";
}

}  // namespace

void KvInstallLocaleModule(std::u16string_view folder) {
  const std::u16string path = PathIn(folder);
  KvRegisterModule(path, {});
  KvClearModuleResources(path);
  RegisterLocaleResources(path);
  // The download's animation: a named resource of type "AVI" (the table
  // holds numbered ones only), the head of an empty clip.
  KvSetModuleResource(path, {0, u"AVI"}, {0, u"WORKING_AVI"}, 0,
                      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '});
}

void KvRemoveLocaleModule(std::u16string_view folder) {
  const std::u16string path = PathIn(folder);
  KvClearModuleResources(path);
  KvUnregisterModule(path);
}
