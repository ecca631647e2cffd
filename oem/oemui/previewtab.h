// A tab of the document sheet that shows the preview: its dialog's window
// once the first message has come, its controls by id, and the repaint of
// the preview's frames.
#pragma once

#include "oem/oemui/pagebase.h"
#include "oem/oemui/preview.h"

class CPreviewTab : public CPageBase {
 public:
  using CPageBase::CPageBase;

 protected:
  HWND Control(int id) const { return GetDlgItem(fWindow, id); }
  // Invalidates the area of the preview's frames.
  void RepaintPreview() const;

  HWND fWindow = nullptr;
};
