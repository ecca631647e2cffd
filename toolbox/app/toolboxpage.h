// The base of the three pages of the toolbox's modeless property sheet:
// their page records, the printer list of combo box 943, the sheet's
// notifications, owner drawing of the printer picture and the banner, and
// context help.
#pragma once

#include <cstdint>

#include "platform/win32/window/winuser.h"
#include "toolbox/app/helpmap.h"

struct DRAWITEMSTRUCT;
struct PROPSHEETPAGEA;
class CSList;

// Controls every page has.
inline constexpr int kPrinterCombo = 943;
inline constexpr int kPrinterPicture = 922;
inline constexpr int kBanner = 954;

// The banner's procedure when the option table makes the hidden advanced
// dialogs reachable; the banner's own procedure is in its GWLP_USERDATA.
LRESULT AdvancedSettingsHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class CToolboxPage {
 public:
  CToolboxPage(uint32_t templateId, uint32_t titleId, HINSTANCE module);
  virtual ~CToolboxPage();
  CToolboxPage(const CToolboxPage&) = delete;
  CToolboxPage& operator=(const CToolboxPage&) = delete;

  // Lists "<printer> on <port>" for each record of the list (leaving out
  // local ports when the model says so) and selects `selection`, or 0 when
  // it is beyond the list.
  virtual void FillPrinterCombo(CSList* printers, int selection);
  // Empties the list first; a selection of 0 keeps the current one.
  virtual void RefillPrinterCombo(CSList* printers, int selection);
  virtual HWND GetWindow() const { return fWindow; }
  virtual bool IsInitialised() const { return fInitialised != 0; }
  virtual uint32_t GetTemplateId() const { return fTemplateId; }
  virtual void OnHelp() {}
  virtual INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam);
  virtual INT_PTR OnDrawItem(const DRAWITEMSTRUCT* item);
  virtual INT_PTR OnCommand(HWND window, WPARAM wParam, LPARAM lParam);
  virtual INT_PTR OnLButtonDown(HWND window, WPARAM wParam, LPARAM lParam);
  virtual INT_PTR OnMouseMove(HWND window, WPARAM wParam, LPARAM lParam);
  virtual INT_PTR OnSetCursor(HWND window, WPARAM wParam, LPARAM lParam);
  // SC_MINIMIZE hides the sheet instead; 1 then, else 0.
  virtual INT_PTR OnSysCommand(HWND window, WPARAM command, LPARAM lParam);
  virtual INT_PTR OnTrainingCard(HWND window, WPARAM action, LPARAM data);
  virtual void OnSetActive(HWND window);
  virtual void OnKillActive(HWND window);

  // The page's record for the property sheet.
  void FillPageDescriptor(PROPSHEETPAGEA* page);
  static INT_PTR PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  bool IsActive() const { return fActive != 0; }
  const CHelpMap& GetHelpMap() const { return fHelpMap; }

 protected:
  // The base initialisation without the Help button's text (the services
  // page's form).
  INT_PTR InitPage(HWND window, bool helpButtonText);

  CHelpMap fHelpMap;
  uint32_t fTemplateId;
  uint32_t fTitleId;
  HINSTANCE fModule;
  HWND fWindow = nullptr;
  uint8_t fInitialised = 0;
  uint8_t fActive = 0;
};
