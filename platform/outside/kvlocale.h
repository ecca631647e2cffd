// The toolbox's string library "kvlocale.DLL": a module that carries only a
// string table (the texts of the service dialogs and messages).
#pragma once

#include <string_view>

// Installs the module as "<folder>\kvlocale.DLL" on the simulated machine,
// where LoadLibrary finds it by that path.
void KvInstallLocaleModule(std::u16string_view folder);
void KvRemoveLocaleModule(std::u16string_view folder);
