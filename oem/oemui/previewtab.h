// A tab of the document sheet that shows the preview: its dialog's window
// once the first message has come, its controls by id, and the repaint of
// the preview's frames.
#pragma once

#include <functional>

#include "oem/oemui/pagebase.h"
#include "oem/oemui/preview.h"

class CPreviewTab : public CPageBase {
 public:
  using CPageBase::CPageBase;
  // The tab's dialog, null until its first message.
  HWND Window() const { return fWindow; }

 protected:
  HWND Control(int id) const { return GetDlgItem(fWindow, id); }
  // Invalidates the area of the preview's frames.
  void RepaintPreview() const;

  // WM_NOTIFY: PSN_SETACTIVE runs `activate`, makes tab `tab` the sheet's
  // start page unless a later one is, repaints the preview and goes on to
  // the base; PSN_KILLACTIVE runs `leave`; PSN_RESET tells the sheet nothing
  // changed. Any other notification goes to the base.
  INT_PTR TabNotify(PageContext& context, HWND window, WPARAM wParam, LPARAM lParam, int tab,
                    const std::function<void()>& activate, const std::function<void()>& leave);

  HWND fWindow = nullptr;
};
