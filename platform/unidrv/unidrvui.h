// The universal driver's user-interface module, as a printer's
// configuration file: it loads the user-interface plug-in by full path
// from the driver's directory (the dependent file named kvoemui.*), creates
// it through its class object, hands it the driver's helper interface and
// runs its device-mode, capability and event calls as the driver does.
// The paper, bin and media lists are the machine's set-up.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

// Registers the module under `configFile` (a full path in the driver's
// directory).
void KvRegisterUniversalDriverUI(std::u16string_view configFile);
// Installs the universal driver with its files in `driverDirectory` (a
// path with "\"; the plug-in `plugin` is one of its dependent files) and a
// printer on it; the printer's default device mode comes from the driver.
void KvInstallUniversalPrinter(const std::u16string& printer, const std::u16string& port,
                               const std::u16string& driverDirectory, const std::u16string& plugin);

struct KvUniDriverList {
  std::vector<WORD> fIds;
  std::vector<std::u16string> fNames;
};
// The lists the driver answers for its own DC_BINS/DC_BINNAMES,
// DC_PAPERS/DC_PAPERNAMES and DC_MEDIATYPES/DC_MEDIATYPENAMES.
void KvUniDriverSetBins(const KvUniDriverList& bins);
void KvUniDriverSetPapers(const KvUniDriverList& papers);
void KvUniDriverSetMedia(const KvUniDriverList& media);

// The driver's calls on the plug-in since the last take, one line each:
// the method, its argument and its HRESULT.
std::vector<std::string> KvUniDriverTakeLog();
