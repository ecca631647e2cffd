// The outside support service's module "kvquickaid.dll": "Launcher" starts
// the service for a printer, "ResolverA" answers 0 when the service serves
// the printer. Which printers it serves is a machine setting; the calls are
// recorded. The module is there only once a test installs it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kQuickaidModuleName = "kvquickaid.dll";

// The entries' types, bound by name with GetProcAddress.
using QuickaidLauncher = int (*)(const char* printer);
using QuickaidResolver = int (*)(const char* printer);

// Puts the module in the folder (a Windows path), with the entries the
// test names ("Launcher", "ResolverA" or both).
void KvInstallQuickaid(std::u16string_view folder,
                       const std::vector<std::string>& entries = {"Launcher", "ResolverA"});
void KvRemoveQuickaid();
// The service serves the printer from now on.
void KvQuickaidServe(std::string_view printer);
// "Launcher <printer>" or "ResolverA <printer>" for each call, oldest first.
std::vector<std::string> KvQuickaidCalls();
