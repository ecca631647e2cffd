// What the Paper/Quality, Color, Finishing and Effects pages share: the
// working device mode as the rules' current one for the length of a
// handler, the context check of their procedures, the orientation toggle
// of a preview click, the help topics and the cursor, help and preview
// messages every page with a preview answers alike.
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

// The topic a help table gives a control whose setting the configuration
// can lock: the locked topic when printer data "CFXLockData\\Printing"
// locks `setting`, else `topic`.
inline constexpr DWORD kHelpLockedTopic = 15147;
inline constexpr DWORD kNoHelp = static_cast<DWORD>(-1);
DWORD LockableTopic(HANDLE printer, LPCWSTR setting, DWORD topic);
// The preview frame that shows the page: the portrait frame in portrait
// unless 2 or 4 pages share the sheet, and in landscape only when they do.
int ShownPreviewFrame(const OemPrivateDevmode& working);
// WinHelp over the help file the device mode names: `data` is the topic
// of HELP_CONTEXT, else a table of (control id, topic) pairs ending with a
// pair of zeros.
void OpenHelp(HWND control, const OemPrivateDevmode& dm, UINT command, ULONG_PTR data);

// The first form option named "LETTER" (any case) becomes the driver's
// form; false when the form item has none.
bool SelectLetterForm(OEMCUIPPARAM* param);
// On entering a tab: with a duplex unit and manual two-sided printing
// both offered, a two-sided job that is not printed by hand turns into
// one that is (the driver's duplex item to one-sided, the manual item on).
void ManualDuplexOnEntry(CFeatureRules& rules);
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
// WM_PAINT draws the logo, then `paint` fills and paints the preview, `repaint` invalidates it,
// `help` opens the help map for a control and command. FALSE in *handled for any other message.
INT_PTR PreviewPageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           const std::function<void()>& paint, const std::function<void()>& repaint,
                           const std::function<void(HWND, UINT)>& help, bool* handled);
// WM_HELP and WM_CONTEXTMENU alone, for a dialog that answers the other
// messages itself; FALSE in *handled for any other message.
INT_PTR HelpMessage(UINT message, WPARAM wParam, LPARAM lParam, HWND window,
                    const std::function<void(HWND, UINT)>& help, bool* handled);

// A Quick Set chosen on another tab: a by-value copy of the Finishing page
// shows the applied settings in the Finishing tab's controls (once that
// tab's window exists) and enables Select Tiles by the poster rule, so
// that the page keeps the state it had.
void ReloadFinishingCopy(PageContext& context);
// The Finishing tab's tile button, where the tab is made.
void EnableFinishingTiles(PageContext& context, bool on);

// The Quick Set commands of a tab: Save stores the tab's controls first
// (`store`); a chosen set is shown by `shown`. Whether the command was the
// Quick Sets group's.
bool QuickSetCommand(PageContext& context, HWND page, WPARAM wParam, LPARAM lParam,
                     const std::function<void()>& store, const std::function<void()>& shown);

}  // namespace pagekit
