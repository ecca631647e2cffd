// kvunihost's commands for a printer installed with a device configuration:
// the installation with the configuration library and a store file, the
// driver upgrade, the calling program, and what the printer's data and the
// store then hold.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

namespace unicfx {

// The folder of the configuration stores: KV_CFX_DIR, else "cfx" in the
// machine's folder, else the working folder.
void UseStoreFolder();
// Installs the universal printer with the configuration library and a
// ".cfg" among the driver's files, the store of the printer filled from
// `file`, and raises the printer's initialisation; false when the file
// cannot be read.
bool InstallWithConfiguration(const std::u16string& printer, const std::u16string& directory,
                              const std::u16string& plugin, const std::string& file);
// The driver upgrade of `level` (1 or 2) for the printer.
bool Upgrade(const std::u16string& printer, DWORD level);
// The calling program as a program of the system's folder.
void Host(const std::string& program);
// Each value of a key of the printer's data ("\" the top), or only those
// of `names`.
void ShowPrinterData(HANDLE printer, const std::u16string& key,
                     const std::vector<std::u16string>& names);
// The printer's default device mode (level 8); empty when it has none.
std::vector<BYTE> PrinterDevMode(HANDLE printer);
// The lines of the printer's store.
void ShowStore(const std::u16string& printer);

}  // namespace unicfx
