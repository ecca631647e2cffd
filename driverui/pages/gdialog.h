// The windows of the property sheets: every one is a GDialog that owns the
// wrappers of its controls, routes each message to the wrapper that owns
// the control, wraps each user action in an update of the UI context and,
// after it, runs the rules and refreshes the wrappers. The tabs are
// GPropertyPage objects; the secondary windows are modal dialogs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverui/pages/wrapper.h"
#include "platform/win32/window/winuser.h"

class GUIContext;
struct PROPSHEETPAGEW;

class GDialog {
 public:
  // The flag is the builders' own; the base ignores it.
  GDialog(uint16_t templateId, GUIContext* context, int32_t flag, uint16_t helpContext);
  GDialog(const GDialog&) = delete;
  GDialog& operator=(const GDialog&) = delete;

  virtual ~GDialog();                                                         // 0
  virtual void AddWrapper(GWrapper* wrapper);                                 // 1: takes it
  virtual void InitWrappers();                                                // 2
  virtual void RefreshWrappers(int32_t force);                                // 3
  virtual int32_t DispatchToAll(UINT message, WPARAM wParam, LPARAM lParam);  // 4
  virtual int32_t DispatchToOwner(HWND control, UINT message, WPARAM wParam,
                                  LPARAM lParam);                                         // 5
  virtual int32_t DispatchById(uint32_t id, UINT message, WPARAM wParam, LPARAM lParam);  // 6
  virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);                 // 7
  virtual HWND GetWindow();                                                               // 8
  virtual int32_t ShowHelp(HWND window, UINT command);                                    // 9
  virtual GWrapper* FindWrapperForWindow(HWND window);                                    // 10
  virtual GWrapper* FindWrapperWithHelp(HWND window);                                     // 11
  virtual void BuildHelpMap();                                                            // 12
  virtual void SetWindow(HWND window);                                                    // 13
  virtual int32_t FinishAction(int32_t changed);                                          // 14

  uint16_t TemplateId() const { return fTemplateId; }
  GUIContext* Context() const { return fContext; }
  const std::string& HelpFilePath() const { return fHelpFile; }
  size_t WrapperCount() const { return fWrappers.size(); }
  const std::vector<GControlPair>& HelpMap() const { return fHelpMap; }

 protected:
  GUIContext* fContext;
  uint16_t fTemplateId;
  std::vector<GControlPair> fHelpMap;  // empty: none built
  uint16_t fHelpContext;
  HWND fWindow = nullptr;
  std::string fHelpFile;
  std::vector<std::unique_ptr<GWrapper>> fWrappers;
};

// A tab of the sheet. Its constructor fills the caller's page entry and
// stores the page in the entry's page record.
class GPropertyPage : public GDialog {
 public:
  GPropertyPage(PROPSHEETPAGEW* entry, HINSTANCE resources, uint16_t templateId,
                GUIContext* context, int32_t withHelp, uint16_t helpContext);
  INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void SetWindow(HWND window) override;
  PROPSHEETPAGEW* Entry() const { return fEntry; }
  // The tab's title, kept with the page and named by its entry.
  void SetTitle(std::u16string title);

 private:
  PROPSHEETPAGEW* fEntry;
  std::u16string fTitle;
};

inline constexpr DWORD PSP_RTLREADING = 0x10;
inline constexpr DWORD PSP_HASHELP = 0x20;

// The page's dialog procedure (the export _PropertyPageProc@16).
INT_PTR PropertyPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class GModalDialog : public GDialog {
 public:
  using GDialog::GDialog;
  ~GModalDialog() override;
  INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Runs the dialog from the resource module; with a snapshot, Cancel
  // leaves every setting as it was.
  INT_PTR Run(HWND parent, int32_t withSnapshot);
  // The export GModalDialog::ModalDlgProc.
  static INT_PTR ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// A printing-tips dialog that closes itself after its time-out, unless the
// user asked not to see it again (its key is 0 then).
class GTimedModalDialog : public GDialog {
 public:
  static constexpr uintptr_t kTimerId = 19283;
  static constexpr UINT kTimerInterval = 250;
  static constexpr int kDontShowAgain = 11530;

  GTimedModalDialog(uint16_t templateId, GUIContext* context, int32_t flag, uint16_t helpContext,
                    uint32_t shownKey, uint16_t timeoutSeconds);
  virtual INT_PTR TimedDialogProc(HWND window, UINT message, WPARAM wParam,
                                  LPARAM lParam);  // 15
  INT_PTR Run(HWND parent, int32_t withSnapshot);
  static INT_PTR ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  uint32_t fShownKey;
  uint16_t fTimeout;
  uint64_t fOpened = 0;
  uint64_t fLastTimer = 0;
};

// The Run steps both modal classes share.
INT_PTR RunModalDialog(GDialog* dialog, HWND parent, int32_t withSnapshot, DLGPROC proc);
