// Placing an outside library's stand-in module in a folder of the machine:
// its file and its table of entries.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/win32/base/module.h"

// Makes "<folder>\<fileName>" and registers the entries under it; the
// module's full path.
std::u16string KvPlaceModule(std::u16string_view folder, std::string_view fileName,
                             const std::map<std::string, FARPROC>& entries);
// Unregisters the module and removes its file; nothing for an empty path.
void KvTakeModuleAway(const std::u16string& path);
