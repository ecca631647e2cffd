// kvunihost's printer behind the universal printer's port: the language
// monitor over a scripted port, which the plug-in's bidirectional queries
// reach through the spooler.
#pragma once

#include <string>

namespace unihost {

// The language monitor's name for the universal driver when a scripted
// printer stands behind the port ("" before ConnectScriptedPrinter).
const std::u16string& ScriptedPrinterMonitor();
// Puts the language monitor and a scripted printer on `port` (once; a
// machine reset needs it again).
void ConnectScriptedPrinter(const std::u16string& port);
// The scripted printer's device id: its maker, model and VSTATUS text;
// false when no printer is connected.
bool SetScriptedPrinterStatus(const std::string& status);
// Disconnects the printer (before a machine reset).
void DisconnectScriptedPrinter();

}  // namespace unihost
