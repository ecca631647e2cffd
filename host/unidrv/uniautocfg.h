// kvunihost's commands of the capability answers and the automatic
// configuration (caps, trayform, servers, agent, initialize, values).
#pragma once

#include <string>

#include "host/script/scriptwords.h"
#include "platform/win32/base/windef.h"

struct UniHostContext {
  HANDLE printer;
  std::u16string printerName;
  std::u16string directory;  // the driver's directory
  std::string scriptDir;
};

// 1 done, 0 a bad command of this family, -1 not one of these commands.
int UniHostAutoConfigCommand(const Words& w, const UniHostContext& context);
// "Update Now" runs on a thread with COM: the host starts it once.
void UniHostStartCom();
