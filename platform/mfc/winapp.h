// The application framework's application object and command line: one
// global application, whose InitInstance the program entry runs.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/cstring.h"
#include "platform/win32/window/winuser.h"

class CWnd;

// Splits the command line into tokens and reports each to ParseParam.
class CCommandLineInfo {
 public:
  enum { FileNew = 0, FileOpen = 1, FileNothing = 5 };
  virtual ~CCommandLineInfo() = default;
  // `param` without its leading "/" or "-" when `flag`; `last` for the last
  // token. The framework's own handling: the first plain token is the file
  // name (and the command becomes FileOpen).
  virtual void ParseParam(LPCSTR param, BOOL flag, BOOL last);

  CString m_strFileName;
  int m_nShellCommand = FileNew;
};

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  // The program's exit code.
  virtual int ExitInstance() { return 0; }

  // Tokens after the program name, split as the C runtime splits: blanks
  // separate, double quotes group, backslashes are literal unless they
  // precede a quote.
  void SetCommandLine(const std::string& line);
  void SetArguments(std::vector<std::string> arguments) { fArguments = std::move(arguments); }
  void ParseCommandLine(CCommandLineInfo& info);

  HINSTANCE m_hInstance = nullptr;
  CWnd* m_pMainWnd = nullptr;
  CString m_lpCmdLine;

 private:
  std::vector<std::string> fArguments;
};

CWinApp* AfxGetApp();
// The module of the program's resources: the program itself (null).
HINSTANCE AfxGetResourceHandle();

namespace kvmfc {

std::vector<std::string> SplitCommandLine(const std::string& line);
// The program entry: the application's InitInstance, then, with a main
// window, the message loop; answers the exit code (ExitInstance).
int RunApplication(CWinApp& app, int argc, char** argv);

}  // namespace kvmfc
