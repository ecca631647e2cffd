// The plug-in's string library.
#include "platform/outside/kvsvctab.h"

#include <string>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"

// Puts a module without entry points at a folder's path and gives it its strings; installing
// clears the path's old resources before adding new ones, and removing clears them before the
// module goes.
void RegisterSvcTabResources(std::u16string_view module);

namespace {

std::u16string PathIn(std::u16string_view folder) {
  std::u16string path(folder);
  // "C:\drv" and "C:\drv\" give the same path; an empty folder gives the bare file name.
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  return path + u"kvsvctab.DLL";
}

}  // namespace

void KvInstallSvcTabModule(std::u16string_view folder) {
  const std::u16string path = PathIn(folder);
  KvRegisterModule(path, {});
  KvClearModuleResources(path);
  RegisterSvcTabResources(path);
}

void KvRemoveSvcTabModule(std::u16string_view folder) {
  const std::u16string path = PathIn(folder);
  KvClearModuleResources(path);
  KvUnregisterModule(path);
}
