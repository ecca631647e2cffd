// The job notice as the library shows it: dialog 11540 of the pages'
// resource module, a timed dialog over the notice's texts, on the thread
// of the document's notice.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driverui/ui/docevents.h"

struct HWND__;

class GJobNoticeDialog : public UiNoticeDialog {
 public:
  // The texts are the notice's: owner, resource module, location, job,
  // port and printer; the dialog shows all but the module, from which it
  // is loaded. 0 when the texts are short, else the dialog's answer (-1
  // without its module).
  int32_t Show(uint32_t dialog, uint32_t timeout, const std::vector<std::u16string>& texts,
               const std::u16string& helpFile, bool* dontShowAgain) override;
  // Ends the dialog shown for these very texts; when it is not up yet, it
  // ends as soon as it opens.
  void End(const std::vector<std::u16string>& texts) override;

 private:
  struct Up {
    const std::vector<std::u16string>* texts;
    HWND__* window;
  };
  void Opened(const std::vector<std::u16string>* texts, HWND__* window);
  void Closed(const std::vector<std::u16string>* texts);

  std::mutex fMutex;
  std::vector<Up> fUp;
  std::set<const std::vector<std::u16string>*> fEnded;  // ended before they opened
  friend class GJobNoticeWindow;
};

// The library's own notice, which UiNotice() answers until a caller sets
// another.
GJobNoticeDialog& UiJobNotice();
