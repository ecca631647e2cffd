// The Destination and Job Storage pages: one object with two tabs, and the
// Job Storage Settings dialog the Destination tab opens. It keeps the job
// storage state both share: the control panel's text encoding, the
// automatic job name, the Windows user name and whether a dialog stored a
// change. A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include <string>

#include "oem/oemui/previewtab.h"
#include "platform/win32/window/controls.h"

// True when the printer's default device mode carries "PRIV" right after
// its public part.
BOOL PrinterHasPrivDevmode(HANDLE printer);

class CDestinationPage : public CPreviewTab {
 public:
  static constexpr UINT kTitleId = 799;
  static constexpr UINT kJobStorageTitleId = 173;
  enum : int { kDestinationTab = 0, kJobStorageTab = 1 };
  // Controls of the Destination tab (templates 121 and 158).
  enum : int {
    kIdFeatureGroup = 229,
    kIdFeature = 230,
    kIdSettings = 231,
    kIdBinGroup = 250,
    kIdBin = 251,
    kIdBinOptions = 252,
    kIdBinLabel = 253,
    kIdOptionsLabel = 254,
    kIdHelp = 285
  };
  // Controls of the Job Storage tab (170, 169) and dialog (103, 153).
  enum : int {
    kIdModeGroup = 232,
    kIdModeOff = 234,
    kIdModeProof = 235,
    kIdModePrivate = 236,
    kIdModeQuickCopy = 237,
    kIdModeStored = 238,
    kIdRequirePin = 239,
    kIdUserName = 240,
    kIdJobName = 241,
    kIdPin = 242,
    kIdDescription = 243,
    kIdPinLabel = 244,
    kIdPinHint = 245,
    kIdUserHint = 246,
    kIdJobHint = 247,
    kIdWindowsUser = 348,
    kIdCustomUser = 349,
    kIdAutomaticJob = 350,
    kIdCustomJob = 351,
    kIdUserGroup = 352,
    kIdJobGroup = 354,
    kIdPinGroup = 356,
    kIdShowJobId = 357,
    kIdNotifyGroup = 358,
    kIdDescriptionGroup = 383
  };
  static constexpr DWORD kHelpTopic = 15243;
  enum : WORD { kJobStorageDialog = 103, kJobStorageDialogRtl = 153 };
  enum : UINT { kIdsNotDisplayable = 1123, kIdsNotDisplayableCaption = 1124 };
  // The property sheet's change messages (the sheet's user messages 104
  // and 109), sent to the parent sheet with the page's window.
  enum : UINT { kPsmChanged = 0x0400 + 104, kPsmUnchanged = 0x0400 + 109 };

  // A control's text: a string of the library, else the fallback.
  struct ControlText {
    int id;
    UINT string;
    const char16_t* fallback;
  };

  CDestinationPage();

  int TabCount() const override { return 2; }
  PageTitle& Title(int entry) override;
  DLGPROC Procedure(int entry) const override;

  // The user's show-dialog choice; the job user name the page keeps is its
  // copy's (Groups().jobUserName).
  BOOL ShowJobStorageDialog() const { return fGroups.showJobStorageDlg != 0; }

  static INT_PTR DestinationPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR JobStoragePageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static INT_PTR JobStorageSettingsDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // The Destination tab.
  void ShowSettings(PageContext& context);
  void ApplySettings(PageContext& context);
  BOOL CheckChanged(HWND window, PageContext& context);
  // The preview's request, every field from its usual source.
  void FillPreviewDescriptor(PageContext& context, PreviewDescriptor* d);

  // Job storage, on the tab and in the dialog.
  void ShowJobStorage(PageContext& context, HWND window);
  void RefreshJobStorage(PageContext& context, HWND window);
  void StoreJobStorage(PageContext& context, HWND window);
  void JobStorageChanged(HWND window, PageContext& context);
  void LayoutRetentionModes(HWND window, OemPrivateDevmode* sheet);

  const std::string& Encoding() const { return fEncoding; }
  const std::u16string& AutomaticJobName() const { return fAutoJobName; }
  const std::u16string& WindowsUserName() const { return fWindowsUser; }
  BOOL JobStorageChangedFlag() const { return fJobStorageChanged; }

 protected:
  INT_PTR OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                    LPARAM lParam) override;

 private:
  INT_PTR DestinationMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                             LPARAM lParam);
  INT_PTR JobStorageMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                            LPARAM lParam);
  // The rules of the job storage controls for both dialogs; `tab` runs
  // the change handler after each.
  BOOL JobStorageCommand(PageContext& context, HWND window, WORD id, WORD code, bool tab);
  void SetTexts(HWND window, const ControlText* texts, size_t count) const;
  BOOL TakeHeapBlock();
  // A Quick Set chosen on the Destination tab: applied, the tab and the
  // Finishing tab's controls show it, and the sheet counts as changed.
  void ShowChosenQuickSet(PageContext& context);
  void ReadEncoding(PageContext& context);
  void LayoutDestination(PageContext& context);
  // Keeps the output bin option of list 251's entry (fStartBin).
  void KeepBin(PageContext& context);
  void ApplyModeRules(HWND window, DWORD mode);
  void ShowPinControls(HWND window, const PageContext& context);
  void ShowNames(PageContext& context, HWND window);
  // The focus rule of a name box: false when it moved the focus.
  bool CheckNameBox(HWND window, bool user);
  // Writes the controls into the working device mode; true when a value
  // differs from the sheet's.
  bool WriteJobStorage(PageContext& context, HWND window);
  std::string HelpFile() const;
  void HelpTopic(HWND control, DWORD topic) const;
  void JobStorageHelp(HWND window, UINT command) const;
  void DestinationHelp(PageContext& context, HWND window, UINT command) const;
  bool& PinShown(HWND window) { return window == fJobTab ? fPinShownTab : fPinShownDialog; }

  PageTitle fJobStorageTitle;
  void* fHeapBlock = nullptr;
  HWND fJobTab = nullptr;
  RECT fSaved[6] = {};  // 250, 253, 251, 229, 230, 231
  LONG fStartBin = -1;
  std::string fEncoding;
  std::u16string fAutoJobName;
  std::u16string fWindowsUser;
  BOOL fJobStorageChanged = FALSE;
  bool fPinShownTab = false;
  bool fPinShownDialog = false;
  bool fShowing = false;
};
