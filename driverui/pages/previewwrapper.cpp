// The page preview's wrapper.
#include "driverui/pages/previewwrapper.h"

#include <algorithm>

#include "driverui/pages/previewmodel.h"
#include "driverui/pages/uiutil.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"

namespace {

// Ties an owner-drawn preview button to the settings model behind it. PaintPreview draws the sheet
// on WM_DRAWITEM and returns the hit areas, which are kept in fHits and tested again when the
// cursor moves or the button is clicked. InitControls must run before the first paint, because it
// works out the reference size passed to each paint. Update repaints the button when forced or
// when the model reports a change.
constexpr uint16_t kHandCursor = 11270;
constexpr int16_t kLetter = 1;

}  // namespace

const GControlPair GPreviewWrapper::kControls[] = {{1070, 901}, {0, 0}};

GPreviewWrapper::GPreviewWrapper(GPreviewFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

GPreviewWrapper::~GPreviewWrapper() { delete fFeature; }

GPreviewFeature* GPreviewWrapper::Preview() const {
  return static_cast<GPreviewFeature*>(fFeature);
}

bool GPreviewWrapper::Locked() const { return (fFeature->LockFlags() & 1) != 0; }

void GPreviewWrapper::InitControls() {
  Preview()->ReadResolution();
  fHits = {};
  int32_t w = 0, h = 0;
  Preview()->MediaSize(kLetter, &w, &h);
  // Gives the same size whichever way the Letter page is turned: 850 by 1100 yields max(1100,
  // 1700) = 1700, and 1100 by 850 yields max(1700, 1100) = 1700.
  fReference = w < h ? std::max(h, 2 * w) : std::max(2 * h, w);
  fHand = LoadCursorW(UIResourceModule(), MAKEINTRESOURCEW(kHandCursor));
  // With a class cursor set, Windows would put it back on mouse moves and undo the hand chosen in
  // OnCommand.
  SetClassLongPtrW(GetDlgItem(fDialog, GetControlId(0)), GCLP_HCURSOR, 0);
}

void GPreviewWrapper::Refresh(int32_t) { fInputs = Preview()->Inputs(); }

void GPreviewWrapper::Update(int32_t force) {
  UpdateState();
  if (!force && !Preview()->HasChanged()) return;
  Refresh(force);
  InvalidateRect(GetDlgItem(fDialog, GetControlId(0)), nullptr, FALSE);
}

void GPreviewWrapper::UpdateState() { SetVisibility(Preview()->GetState()); }

POINT GPreviewWrapper::CursorInControl() const {
  POINT at{0, 0};
  GetCursorPos(&at);
  ScreenToClient(GetDlgItem(fDialog, GetControlId(0)), &at);
  return at;
}

int32_t GPreviewWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  const uint16_t id = GetControlId(0);
  switch (message) {
    case WM_SETCURSOR: {
      const POINT at = CursorInControl();
      const bool hot = !Locked() && (PtInRect(&fHits.sheet, at) || PtInRect(&fHits.label, at));
      SetCursor(hot && fHand ? fHand : LoadCursorW(nullptr, IDC_ARROW));
      // A dialog procedure hands back its result through DWLP_MSGRESULT; TRUE stops further cursor
      // handling, which would replace the cursor just set.
      SetWindowLongPtrW(fDialog, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != id || !(item->itemAction & ODA_DRAWENTIRE)) return 0;
      fHits = PaintPreview(Preview(), fReference, item->hDC, item->rcItem,
                           (item->itemState & ODS_FOCUS) != 0);
      return 0;
    }
    case WM_COMMAND: {
      if (LOWORD(wParam) != id || HIWORD(wParam) != BN_CLICKED || Locked()) return 0;
      const POINT at = CursorInControl();
      // Only the label is tested, so a press at another point, or from the keyboard with the
      // pointer elsewhere, turns the orientation.
      if (PtInRect(&fHits.label, at))
        Preview()->ToggleUnits();
      else
        Preview()->ToggleOrientation();
      return 1;
    }
    default:
      return 0;
  }
}

GPreviewWrapper* NewPreviewWrapper(GUIContext* context) {
  return new GPreviewWrapper(new GPreviewFeature(context));
}
