// The application framework's modal dialogs.
#include "platform/mfc/dialog.h"

#include <vector>

#include "platform/mfc/winapp.h"

CString CWnd::GetWindowText() const {
  // The length counts UTF-16 units, and one unit can need several bytes in the ANSI code page.
  // Four bytes each plus the NUL leaves room, so 6 units get 25 bytes.
  std::vector<char> buffer(static_cast<size_t>(GetWindowTextLengthW(m_hWnd)) * 4 + 1);
  GetWindowTextA(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
  return CString(buffer.data());
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
  HWND dialog = dx->m_pDlgWnd->m_hWnd;
  if (dx->m_bSaveAndValidate) {
    HWND item = GetDlgItem(dialog, id);
    std::vector<char> buffer(static_cast<size_t>(GetWindowTextLengthW(item)) * 4 + 1);
    GetDlgItemTextA(dialog, id, buffer.data(), static_cast<int>(buffer.size()));
    value = buffer.data();
  } else {
    SetDlgItemTextA(dialog, id, value);
  }
}

INT_PTR CDialog::DoModal() {
  // The template number travels as an integer in the name pointer. `this` is the init parameter,
  // which Procedure receives as the lParam of WM_INITDIALOG.
  return DialogBoxParamA(
      AfxGetResourceHandle(), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(fTemplateId)),
      fParent ? fParent->m_hWnd : nullptr, &CDialog::Procedure, reinterpret_cast<LPARAM>(this));
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // The controls must be read before EndDialog, while their windows still exist.
  if (UpdateData(TRUE)) EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save);
  DoDataExchange(&dx);
  return TRUE;
}

INT_PTR CDialog::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CDialog*>(lParam);
    // Later messages don't carry the object, so it is stored in the window before OnInitDialog can
    // cause any.
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    self->m_hWnd = dialog;
    return self->OnInitDialog();
  }
  auto* self = reinterpret_cast<CDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Some messages, such as WM_SETFONT, come before WM_INITDIALOG, when no object is stored yet.
  if (!self) return FALSE;
  if (message == WM_COMMAND) {
    // The derived class sees each command first and can take over even IDOK by answering TRUE.
    if (self->OnCommand(wParam, lParam)) return TRUE;
    if (LOWORD(wParam) == IDOK) return self->OnOK(), TRUE;
    if (LOWORD(wParam) == IDCANCEL) return self->OnCancel(), TRUE;
  }
  if (message == WM_DESTROY) self->m_hWnd = nullptr;
  return FALSE;
}
