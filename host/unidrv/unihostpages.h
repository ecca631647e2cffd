// The plug-in's own pages on the open sheet: the host plays the user, who
// clicks the tabs the script named, picks entries of their drop-down lists
// and then clicks OK or Cancel.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

class KvUniSheet;

namespace unihost {

// One step of the user: a click on tab `tab`, or (with a control id) the
// entry `text` picked in that drop-down list of the current tab.
struct PageStep {
  int tab = 0;
  int control = 0;
  std::u16string text;
};

// The transcript shows the pages' titles and the start page, each tab
// clicked with the device mode's start tab after it, each pick, and the
// sheet's result. False when the sheet did not run.
bool RunPages(KvUniSheet& sheet, DWORD mode, const std::vector<PageStep>& steps, bool ok);

}  // namespace unihost
