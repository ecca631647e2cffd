// The printer's string library "kvsvctab.DLL" of the user-interface
// plug-in: a module that carries only a string table.
#pragma once

#include <string_view>

// Installs the module as "<folder>\kvsvctab.DLL" on the simulated machine,
// where LoadLibrary finds it by that path.
void KvInstallSvcTabModule(std::u16string_view folder);
void KvRemoveSvcTabModule(std::u16string_view folder);
