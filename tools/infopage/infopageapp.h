// The information-page tool's application: options, the page on the chosen
// printer, and the result shown to the user.
#pragma once

#include "platform/mfc/afxwin.h"
#include "tools/infopage/infopage.h"
#include "tools/infopage/sysinfo.h"

// The option names (case-sensitive) and the value a flag keeps until its
// value follows.
inline constexpr char kOptionPrinter[] = "printer";
inline constexpr char kOptionLogo[] = "logo";
inline constexpr char kOptionLanguage[] = "lang";
inline constexpr char kOptionPlaceholder[] = "";
// The help file and topic opened when the result dialog is cancelled, and
// the pause between the checks on its window.
inline constexpr char kHelpTopic[] = "kvinfopage.chm::/infopage.htm";
inline constexpr DWORD kHelpPollMs = 100;

class CInfoPageCommandLine : public CCommandLineInfo {
 public:
  CInfoPageCommandLine() : fOptions(10) {}
  void ParseParam(LPCSTR param, BOOL flag, BOOL last) override;
  // The value given for an option; false when absent or given no value.
  bool Value(LPCSTR name, CString& value) const;

 private:
  CMapStringToString fOptions;
  CString fPending;
};

class CInfoPageResultDialog : public CDialog {
 public:
  explicit CInfoPageResultDialog(LANGID language) : CDialog(language, nullptr) {}
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  CString fCaption;
  CString fMessage;
};

class CInfoPageApp : public CWinApp {
 public:
  BOOL InitInstance() override { return InfoPageStartup(); }
  // 0 when the page was printed, 1 when it was not.
  int ExitInstance() override { return fExitCode; }

  BOOL InfoPageStartup();
  int PrintInfoPage(const CString& printer);
  // The default printer's name into the default-printer buffer; false
  // when there is none.
  bool FindDefaultPrinter();

  char fDefaultPrinter[256] = {};
  CString fPrinterName;
  LANGID fLanguage = 1033;
  int fLogoChoice = 1;
  CInfoPage fPage;
  CSystemInfo fSystem;
  int fExitCode = 0;

 private:
  void ShowResult(const CString& printer, bool printed);
};
