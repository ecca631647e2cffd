// Two stand-alone dialogs of the UI: the timed job-name dialog the driver
// core shows, and the dialog that asks for a new Quick Set's name.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/win32/window/winuser.h"

// Two dialog wrappers are declared here, each built from its parameters and then started with Run.
// Each pairs a static procedure in the Win32 dialog-procedure form with a virtual DialogProc,
// which a derived class can override. What the user did is kept in the object and read through
// ShowAgain or Result, so the object has to outlive the dialog.
struct HFONT__;

class GTimedDialog {
 public:
  static constexpr uintptr_t kTimerId = 19283;
  static constexpr int kDontShowAgain = 11530;

  GTimedDialog(uint16_t templateId, uint32_t intervalMs, std::array<std::u16string, 5> texts,
               std::string helpFile);
  // A copy would hold the same two raw font handles, so copying is ruled out.
  GTimedDialog(const GTimedDialog&) = delete;
  GTimedDialog& operator=(const GTimedDialog&) = delete;
  virtual ~GTimedDialog();                                                              // 0
  virtual INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);  // 1

  // -1 when the resource module cannot be loaded.
  INT_PTR Run(HWND parent, const std::u16string& resourceModule);
  bool ShowAgain() const { return fShowAgain; }
  static INT_PTR ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  uint16_t fTemplateId;
  // Starts true, so ShowAgain reports true until the dialog's code clears it.
  bool fShowAgain = true;
  uint32_t fInterval;
  uint64_t fOpened = 0;
  std::array<std::u16string, 5> fTexts;
  std::string fHelpFile;
  HFONT__* fFont = nullptr;
  HFONT__* fBold = nullptr;
};

class GGetStringDialog {
 public:
  static constexpr uint16_t kTemplate = 11511;
  static constexpr int kPrompt = 11513;
  static constexpr int kEdit = 11514;

  GGetStringDialog(HWND parent, uint32_t promptId, uint32_t limit);
  GGetStringDialog(const GGetStringDialog&) = delete;
  GGetStringDialog& operator=(const GGetStringDialog&) = delete;
  virtual ~GGetStringDialog();                                             // 0
  // Unlike GTimedDialog's version it gets no window handle; the object has fWindow for that.
  virtual INT_PTR DialogProc(UINT message, WPARAM wParam, LPARAM lParam);  // 1

  INT_PTR Run();
  const std::u16string& Result() const { return fResult; }
  static INT_PTR GetStrDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HWND fParent;
  HWND fWindow = nullptr;
  std::u16string fResult;
  uint32_t fPromptId;
  uint32_t fLimit;
};
