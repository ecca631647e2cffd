// The pages' resource module: the strings, dialog templates, pictures and
// version block of the property pages, installed as a module file beside
// the user-interface library (configuration string 401 names it).
#pragma once

#include <string>
#include <string_view>

inline constexpr char16_t kPageResourceModule[] = u"kvdrvres.dll";

// The module's path beside the library at libraryPath.
std::u16string PageResourceModulePath(std::u16string_view libraryPath);
// Puts the module beside the library (again, if it is there already).
void KvInstallPageResources(std::u16string_view libraryPath);
void KvRemovePageResources(std::u16string_view libraryPath);
