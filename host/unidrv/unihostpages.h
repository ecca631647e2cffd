// The plug-in's own pages on the open sheet: the host plays the user, who
// clicks the tabs the script named and then OK or Cancel.
#pragma once

#include <vector>

#include "platform/win32/base/windef.h"

class KvUniSheet;

namespace unihost {

// The transcript shows the pages' titles and the start page, each tab
// clicked with the device mode's start tab after it, and the sheet's
// result. False when the sheet did not run.
bool RunPages(KvUniSheet& sheet, DWORD mode, const std::vector<int>& tabs, bool ok);

}  // namespace unihost
