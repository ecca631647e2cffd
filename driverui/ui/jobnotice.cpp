// The job notice as the library shows it.
#include "driverui/ui/jobnotice.h"

#include <algorithm>
#include <array>

#include "driverui/pages/smalldialogs.h"
#include "driverui/pages/uiutil.h"
#include "driverui/ui/gdxvosui.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/winuser.h"

// The timed dialog of one notice, which tells the notice object when its
// window opens and closes.
class GJobNoticeWindow : public GTimedDialog {
 public:
  // Text 1, the module name, is left out of the dialog's texts. The indexes reach 5, so Show
  // checks for six texts before it builds this. Only the vector's address is kept, as the notice's
  // identity, so the vector must outlive the window.
  GJobNoticeWindow(GJobNoticeDialog* owner, const std::vector<std::u16string>* texts,
                   uint16_t templateId, uint32_t interval, const std::string& helpFile)
      : GTimedDialog(templateId, interval,
                     {(*texts)[0], (*texts)[2], (*texts)[3], (*texts)[4], (*texts)[5]}, helpFile),
        fOwner(owner),
        fTexts(texts) {}

  // The base handles the message first, so the dialog is already set up when Opened may end it at
  // once.
  INT_PTR DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
    const INT_PTR answer = GTimedDialog::DialogProc(window, message, wParam, lParam);
    if (message == WM_INITDIALOG) fOwner->Opened(fTexts, window);
    if (message == WM_DESTROY) fOwner->Closed(fTexts);
    return answer;
  }

 private:
  GJobNoticeDialog* fOwner;
  const std::vector<std::u16string>* fTexts;
};

int32_t GJobNoticeDialog::Show(uint32_t dialog, uint32_t timeout,
                               const std::vector<std::u16string>& texts,
                               const std::u16string& helpFile, bool* dontShowAgain) {
  if (dontShowAgain) *dontShowAgain = false;
  if (texts.size() < 6 || dialog > 0xFFFF) {
    std::lock_guard lock(fMutex);
    // An End that came early left this address in the set; a later notice at the same address
    // would otherwise close on opening.
    fEnded.erase(&texts);
    return 0;
  }
  // The module is the pages' resource module beside the library, loaded
  // by its file name.
  const std::u16string& module = texts[1];
  // The last separator of either kind counts: "C:\drv\res.dll" gives "res.dll", and a bare name
  // stays whole.
  const size_t slash = module.find_last_of(u"\\/");
  const std::u16string file = slash == std::u16string::npos ? module : module.substr(slash + 1);
  // Its pages' helpers find the module beside this library.
  SetUIOwnModule(static_cast<HMODULE>(UiModuleHandle()));
  GJobNoticeWindow window(this, &texts, static_cast<uint16_t>(dialog), timeout, KvToUtf8(helpFile));
  const INT_PTR answer = window.Run(nullptr, file);
  {
    std::lock_guard lock(fMutex);
    // Clears an End that arrived after the window closed, or when it never opened.
    fEnded.erase(&texts);
  }
  if (dontShowAgain) *dontShowAgain = !window.ShowAgain();
  return static_cast<int32_t>(answer);
}

void GJobNoticeDialog::End(const std::vector<std::u16string>& texts) {
  std::lock_guard lock(fMutex);
  // Closed takes the same lock, so a listed window cannot leave the list before EndDialog is
  // called on it.
  for (const Up& up : fUp)
    if (up.texts == &texts) {
      EndDialog(up.window, IDCANCEL);
      return;
    }
  fEnded.insert(&texts);
}

void GJobNoticeDialog::Opened(const std::vector<std::u16string>* texts, HWND window) {
  std::lock_guard lock(fMutex);
  // The erase returns 1 when End came first. The window is then ended without being listed, and
  // the later Closed finds nothing to remove.
  if (fEnded.erase(texts)) {
    EndDialog(window, IDCANCEL);
    return;
  }
  fUp.push_back({texts, window});
}

void GJobNoticeDialog::Closed(const std::vector<std::u16string>* texts) {
  std::lock_guard lock(fMutex);
  fUp.erase(std::remove_if(fUp.begin(), fUp.end(), [&](const Up& up) { return up.texts == texts; }),
            fUp.end());
}

GJobNoticeDialog& UiJobNotice() {
  // Created on the first call and never deleted, so the reference stays valid through static
  // destruction at exit.
  static GJobNoticeDialog* notice = new GJobNoticeDialog();
  return *notice;
}
