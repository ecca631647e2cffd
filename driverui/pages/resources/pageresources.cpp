// The pages' resource module beside the user-interface library.
#include "driverui/pages/resources/pageresources.h"

#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"

// Compiled from the tables in resources/.
void RegisterPageResources(std::u16string_view module);

// Swaps the file name for the module's: "C:/drv/ui.dll" gives "C:\drv\kvdrvres.dll", and a bare
// "ui.dll" gives just "kvdrvres.dll".
std::u16string PageResourceModulePath(std::u16string_view libraryPath) {
  std::u16string path(libraryPath);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  const size_t cut = path.find_last_of(u'\\');
  path.erase(cut == std::u16string::npos ? 0 : cut + 1);
  return path + kPageResourceModule;
}

void KvInstallPageResources(std::u16string_view libraryPath) {
  const std::u16string path = PageResourceModulePath(libraryPath);
  KvRegisterModule(path, {});
  // Emptied before it is filled, so installing again does not add to the resources of the earlier
  // install.
  KvClearModuleResources(path);
  RegisterPageResources(path);
}

void KvRemovePageResources(std::u16string_view libraryPath) {
  const std::u16string path = PageResourceModulePath(libraryPath);
  KvClearModuleResources(path);
  KvUnregisterModule(path);
}
