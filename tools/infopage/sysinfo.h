// The running system as the information-page tool needs it: the version
// family, the Windows and system folders and the default language id.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/win32/system/ansiinfo.h"

class CSystemInfo {
 public:
  // Queries the system once; exactly one version flag is set.
  CSystemInfo();

  bool IsWin32s() const { return fWin32s; }
  bool IsWin95() const { return fWin95; }
  bool IsWin98() const { return fWin98; }
  bool IsWinMe() const { return fWinMe; }
  bool IsNT3() const { return fNT3; }
  bool IsNT4() const { return fNT4; }
  bool IsWin2000OrLater() const { return fWin2000; }
  bool IsWin9x() const { return fWin95 || fWin98 || fWinMe; }
  // Empty when the system did not answer.
  const CString& WindowsDirectory() const { return fWindowsDirectory; }
  const CString& SystemDirectory() const { return fSystemDirectory; }
  LANGID DefaultLanguage() const { return fLanguage; }

 private:
  bool fWin32s = false;
  bool fWin95 = false;
  bool fWin98 = false;
  bool fWinMe = false;
  bool fNT3 = false;
  bool fNT4 = false;
  bool fWin2000 = false;
  CString fWindowsDirectory;
  CString fSystemDirectory;
  LANGID fLanguage = 0;
};
