// A printer on the universal driver as the spooler sets one up: the
// driver's user-interface module is its configuration file and loads the
// user-interface plug-in by full path from the driver's directory, where
// the plug-in's outside libraries (the dialog library, the services
// library) and the universal printer's helper file lie beside it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct KvPrinterSetup;

// The driver's directory (a Windows path) and the plug-in's file there.
struct KvUniversalDriverFolder {
  std::u16string fDirectory;
  std::u16string fPlugin;
  // The simulated machine's drive C: as a Windows path; empty without a
  // machine folder.
  std::u16string fDrive;
};

// The driver's directory for the plug-in built at `plugin` (a host path):
// on a machine kept in a folder, the spooler's driver folder on the
// machine's drive, with the plug-in and the helper file built beside it
// linked in; otherwise the plug-in's own folder.
KvUniversalDriverFolder KvPrepareUniversalDriverFolder(const std::filesystem::path& plugin);

// Installs `printer` (its name, port, print processor and attributes) on
// the universal driver of `folder`, with `moreFiles` among the driver's
// dependent files and the driver's language monitor `monitor` (none when
// empty), and puts the dialog library and the services library into the
// driver's directory.
void KvInstallUniversalPrinterIn(const KvPrinterSetup& printer,
                                 const KvUniversalDriverFolder& folder,
                                 const std::vector<std::u16string>& moreFiles = {},
                                 const std::u16string& monitor = u"");
