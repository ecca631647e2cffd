// What the Paper/Quality, Color and Finishing pages share: the working device mode
// as the rules' current one for the length of a handler, the context
// check of their procedures, the orientation toggle of a preview click,
// and the cursor, help and preview messages every page with a preview
// answers alike.
#pragma once

#include <functional>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/pagebase.h"
#include "oem/oemui/preview.h"
#include "platform/unidrv/optitem.h"

namespace pagekit {

class WorkingScope {
 public:
  explicit WorkingScope(CFeatureRules& rules) : fRules(rules), fBefore(rules.devmode) {
    rules.devmode = &rules.workingDevmode;
  }
  ~WorkingScope() { fRules.devmode = fBefore; }
  WorkingScope(const WorkingScope&) = delete;
  WorkingScope& operator=(const WorkingScope&) = delete;

 private:
  CFeatureRules& fRules;
  OemPrivateDevmode* fBefore;
};

bool Checked(HWND control);
void Check(HWND control, bool on);
// The driver's item of a feature, null when it has none.
OPTITEM* FindItem(OEMCUIPPARAM* param, LPCWSTR keyword);

// The page's context for a message (WM_INITDIALOG: from its page record),
// when it holds the page, the rules, the sheet's record and its private
// device mode; otherwise null, with ERROR_INVALID_DATA set unless the
// message is WM_SETCURSOR.
const PageContext* ReadyContext(HWND window, UINT message, LPARAM lParam);

// A click on the preview turns the orientation over, in the working
// device mode, the plug-in's mirror item and the public item.
void ToggleOrientation(OEMCUIPPARAM* param, OemPrivateDevmode& working);

// The preview's request from the working device mode: what every page
// shows alike (the layout, finishing, scaling and paper); the page adds
// its own fields.
void FillCommonPreview(const CUiHelper& helper, CFeatureRules& rules, const OEMUIPSPARAM& sheet,
                       const PrinterContext* printer, HWND window, PreviewDescriptor* d);

// Fills the preview's request through `fill` and paints it; nothing
// without a preview.
void PaintPreview(CPreview* preview, const std::function<void(PreviewDescriptor*)>& fill);

// WM_PAINT, WM_ERASEBKGND, WM_SETCURSOR, WM_HELP and WM_CONTEXTMENU:
// `paint` fills and paints the preview, `repaint` invalidates it, `help`
// opens the help map for a control and command. FALSE in *handled for any
// other message.
INT_PTR PreviewPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           const std::function<void()>& paint, const std::function<void()>& repaint,
                           const std::function<void(HWND, UINT)>& help, bool* handled);

// A Quick Set chosen on another tab: the Finishing tab, once made, shows
// the applied settings and enables its tile button by its poster rule, as
// a copy of it would, so that its own poster and stapling state stay.
void ReloadFinishingCopy(PageContext& context);
// The Finishing tab's tile button, where the tab is made.
void EnableFinishingTiles(PageContext& context, bool on);

// The Quick Set commands of a tab: Save stores the tab's controls first
// (`store`); a chosen set is shown by `shown`. Whether the command was the
// Quick Sets group's.
bool QuickSetCommand(PageContext& context, HWND page, WPARAM wParam, LPARAM lParam,
                     const std::function<void()>& store, const std::function<void()>& shown);

}  // namespace pagekit
