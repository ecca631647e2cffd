// The information-page tool's application.
#include "tools/infopage/infopageapp.h"

#include <cstdlib>
#include <cstring>

#include "platform/win32/base/kernel.h"
#include "platform/win32/window/htmlhelp.h"
#include "tools/infopage/infopageids.h"

using namespace infopage;

void CInfoPageCommandLine::ParseParam(LPCSTR param, BOOL flag, BOOL last) {
  // A flag waits in fPending for the next plain parameter: "/logo 0" first enters "logo" and then
  // stores "0" under it. A plain parameter with no flag waiting is not kept here.
  if (flag) {
    fOptions.SetAt(param, kOptionPlaceholder);
    fPending = param;
  } else if (!fPending.IsEmpty()) {
    fOptions.SetAt(fPending, param);
    fPending.Empty();
  }
  CCommandLineInfo::ParseParam(param, flag, last);
}

bool CInfoPageCommandLine::Value(LPCSTR name, CString& value) const {
  return fOptions.Lookup(name, value) && !value.IsEmpty();
}

BOOL CInfoPageResultDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowText(fCaption);
  return TRUE;
}

void CInfoPageResultDialog::DoDataExchange(CDataExchange* dx) {
  DDX_Text(dx, kIdcMessage, fMessage);
}

void CInfoPageResultDialog::OnOK() { ::EndDialog(m_hWnd, 1); }

BOOL CInfoPageResultDialog::OnCommand(WPARAM wParam, LPARAM) {
  if (LOWORD(wParam) != kIdcClose) return FALSE;
  ::EndDialog(m_hWnd, 0);
  return TRUE;
}

bool CInfoPageApp::FindDefaultPrinter() {
  fDefaultPrinter[0] = 0;
  if (fSystem.IsWin2000OrLater()) {
    DWORD size = sizeof fDefaultPrinter;
    // size goes in as the buffer's capacity. A name that does not fit makes the call fail, and the
    // buffer is emptied so that the return below answers false.
    if (!GetDefaultPrinterA(fDefaultPrinter, &size)) fDefaultPrinter[0] = 0;
  } else {
    GetProfileStringA("windows", "device", "", fDefaultPrinter, sizeof fDefaultPrinter);
    // "name,driver,port"; an entry without a comma is the name alone.
    if (char* comma = std::strchr(fDefaultPrinter, ',')) *comma = 0;
  }
  return fDefaultPrinter[0] != 0;
}

BOOL CInfoPageApp::InfoPageStartup() {
  CInfoPageCommandLine options;
  ParseCommandLine(options);
  CString value;
  fPrinterName = options.Value(kOptionPrinter, value) ? value : CString();
  fLogoChoice = options.Value(kOptionLogo, value) ? std::atoi(value) : 1;
  // A language given as an option is taken unchecked. Without one, the heading text serves as a
  // probe: if the system's language lacks it, 1033 is used.
  if (options.Value(kOptionLanguage, value)) {
    fLanguage = static_cast<LANGID>(std::atoi(value));
  } else {
    CString probe;
    const LANGID system = fSystem.DefaultLanguage();
    fLanguage = CInfoPage::LoadStringInLanguage(probe, kIdsHeading, system) ? system : 1033;
  }
  CString printer = fPrinterName;
  if (printer.IsEmpty() && FindDefaultPrinter()) printer = fDefaultPrinter;
  const bool printed = PrintInfoPage(printer) == 1;
  ShowResult(printer, printed);
  fExitCode = printed ? 0 : 1;
  return TRUE;
}

int CInfoPageApp::PrintInfoPage(const CString& printer) {
  HDC handle = CreateDCA(nullptr, printer, nullptr, nullptr);
  CDC dc;
  // An unknown printer yields no context to attach, so the answer is 0 before the page is touched.
  if (!dc.Attach(handle)) return 0;
  // The page keeps this pointer, so DrawPage has to run while the local dc still exists.
  fPage.PreparePage(&dc, printer, fLogoChoice, fLanguage);
  const int result = fPage.DrawPage();
  dc.DeleteDC();
  return result;
}

void CInfoPageApp::ShowResult(const CString& printer, bool printed) {
  CString text;
  if (!fSystem.IsWin2000OrLater()) {
    CInfoPage::LoadStringInLanguage(text, printed ? kIdsSentMessage : kIdsFailedMessage, fLanguage);
    MessageBoxA(nullptr, text, printer, MB_OK);
    return;
  }
  CInfoPage::LoadStringInLanguage(text, printed ? kIdsSentDialog : kIdsFailedDialog, fLanguage);
  CInfoPageResultDialog dialog(fLanguage);
  dialog.fCaption = printer;
  dialog.fMessage = text;
  // OnOK ends the dialog with 1 and the close button with 0, so both return here, and only
  // IDCANCEL goes on to the help. A dialog that could not be created also returns here, as its
  // failure value is not IDCANCEL.
  if (dialog.DoModal() != IDCANCEL) return;
  HWND help = HtmlHelpA(nullptr, kHelpTopic, HH_DISPLAY_TOPIC, 0);
  // The program stays while its help is open, looking again after a pause.
  while (help && IsWindow(help)) Sleep(kHelpPollMs);
}
