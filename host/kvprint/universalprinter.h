// kvprint's universal printer: a printer on the universal driver, set up
// as the spooler sets one up (the driver's user-interface module as its
// configuration file, the user-interface plug-in and the libraries it loads
// in the driver's directory), on the system's print processor and the
// host's own port.
#pragma once

#include <string>
#include <vector>

namespace kvprint {

// Installs `printer` anew on the universal driver reading the printer
// description `description`, with the user-interface plug-in built at
// `plugin`, and gives it the description's options `features` (lines of
// KEY=OPTION). Empty on success, else the reason.
std::string InstallUniversalPrinter(const std::u16string& printer, const std::string& description,
                                    const std::string& plugin, const std::string& features);

// What the driver's outside dialog library was asked to show since the
// last call, one line each: the dialog's entry and, for the job-storage
// dialog, the job's user and name.
std::vector<std::string> TakeShownDialogs();

}  // namespace kvprint
