// The base of every modal dialog of the toolbox: its template, strings and
// help map come from the resource module; its messages reach virtual
// operations; it gives context help.
#pragma once

#include <cstdint>

#include "platform/win32/window/winuser.h"
#include "toolbox/app/helpmap.h"

struct HDC__;
using HDC = HDC__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct DRAWITEMSTRUCT;
struct HELPINFO;

class CToolboxDialog {
 public:
  // No module means the application's resource module, no parent its
  // hidden main window.
  CToolboxDialog(HINSTANCE module, uint32_t templateId, HWND parent);
  virtual ~CToolboxDialog();
  CToolboxDialog(const CToolboxDialog&) = delete;
  CToolboxDialog& operator=(const CToolboxDialog&) = delete;

  virtual INT_PTR OnInitDialog(HWND window, HWND focus, LPARAM param) = 0;
  virtual void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item);
  // IDOK ends the dialog with 1, IDCANCEL with 2.
  virtual void OnCommand(HWND window, int id, HWND control, UINT code);
  virtual INT_PTR OnCtlColor(HWND window, HDC dc, HWND control, UINT message);
  virtual void SetPrinterName(const char* name);
  virtual void SetPortName(const char* name);
  virtual INT_PTR OnHelp(HWND window, const HELPINFO* info);
  virtual void OnContextMenu(HWND window, HWND under, int x, int y);
  virtual void OnPaint(HWND window, HDC dc);
  virtual void OnDestroy(HWND window);
  virtual void OnLButtonDown(WPARAM keys, int x, int y);
  virtual void OnRButtonDown(WPARAM keys, int x, int y);
  virtual void OnMouseMove(WPARAM keys, int x, int y);
  virtual INT_PTR OnSetCursor(WPARAM window, int hitTest, int mouseMessage);
  // Asked before the dialog is made; 0 keeps it from showing.
  virtual int CanShow();

  // The value given to EndDialog; -1 when CanShow refused or the template
  // is missing.
  INT_PTR DoModal();
  // Called first by a derived OnInitDialog: remembers the window, makes the
  // normal-weight copy of its font once, centres it on its parent; 1.
  int InitDialogCommon(HWND window);
  static INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND GetWindow() const { return fWindow; }
  const char* GetPrinterName() const { return fPrinterName; }
  const char* GetPortName() const { return fPortName; }
  HFONT GetDialogFont() const { return fFont; }
  HBRUSH GetBackgroundBrush() const { return fBackground; }

 protected:
  uint32_t fTemplateId;
  HWND fWindow = nullptr;
  HWND fParent;
  HINSTANCE fModule;
  CHelpMap fHelpMap;
  HFONT fFont = nullptr;
  HBRUSH fBackground = nullptr;
  char fPrinterName[64] = {};
  char fPortName[256] = {};
};
