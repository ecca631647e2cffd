// The application framework's windows and modal dialogs, with dialog data
// exchange for texts.
#pragma once

#include "platform/mfc/cstring.h"
#include "platform/win32/window/winuser.h"

class CWnd {
 public:
  virtual ~CWnd() = default;
  void SetWindowText(LPCSTR text) { SetWindowTextA(m_hWnd, text); }
  CString GetWindowText() const;
  HWND GetSafeHwnd() const { return m_hWnd; }

  HWND m_hWnd = nullptr;
};

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
  CWnd* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Moves a text between a member and a control: into the member when saving.
void DDX_Text(CDataExchange* dx, int id, CString& value);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr)
      : fTemplateId(templateId), fParent(parent) {}

  // The value given to EndDialog; -1 when the template is missing.
  virtual INT_PTR DoModal();
  virtual BOOL OnInitDialog();
  virtual void DoDataExchange(CDataExchange*) {}
  // IDOK saves the data and ends with IDOK; IDCANCEL ends with IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();
  // Other commands; true when handled.
  virtual BOOL OnCommand(WPARAM, LPARAM) { return FALSE; }
  BOOL UpdateData(BOOL save = TRUE);
  void EndDialog(int result) { ::EndDialog(m_hWnd, result); }
  UINT TemplateId() const { return fTemplateId; }

 private:
  static INT_PTR Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  UINT fTemplateId;
  CWnd* fParent;
};
