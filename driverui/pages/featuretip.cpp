// The feature-tip indicator.
#include "driverui/pages/featuretip.h"

#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"

// Runs an owner-drawn button that appears when there is something to tell about a control.
// GetState turns the state and message into shown or hidden, with the lock bit hiding the button
// before either is looked at, and UpdateState applies the result. OnCommand handles the cursor,
// the drawing and the click. InitControls must run before the first WM_SETCURSOR, because it loads
// the hand.
int16_t GFeatureTipFeature::GetState() {
  if (LockFlags() & 1) return kStateHidden;
  int16_t state = 0;
  fContext->Settings().GetInt(fStateKey, &state);
  const int16_t message = GetMessage();
  if (state == kStateDisabled) return message == kSilentMessage ? kStateHidden : kStateEnabled;
  // Otherwise only a tip shows the button.
  return message >= 5300 && message <= 5399 ? kStateEnabled : kStateHidden;
}

int16_t GFeatureTipFeature::GetMessage() {
  int16_t message = 0;
  fContext->Constraints().GetInt(fMessageKey, &message);
  return message;
}

GFeatureTipWrapper::GFeatureTipWrapper(GFeatureTipFeature* feature, const GControlPair* controls,
                                       int32_t style)
    : GWrapper(feature, controls), fStyle(style) {}

// The wrapper owns its feature, so the feature must come from new and serve no second wrapper.
GFeatureTipWrapper::~GFeatureTipWrapper() { delete fFeature; }

void GFeatureTipWrapper::InitControls() {
  fHand = LoadCursorW(UIResourceModule(), MAKEINTRESOURCEW(kHandCursor));
  // The wrapper decides the cursor over its button.
  SetClassLongPtrW(GetDlgItem(fDialog, GetControlId(0)), GCLP_HCURSOR, 0);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void GFeatureTipWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

int32_t GFeatureTipWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  const uint16_t button = GetControlId(0);
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(fHand);
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || item->CtlID != button) return 0;
      // Style picks the pair and the pressed state the face within it: style 1 pressed is 11280 +
      // 2 + 1 = 11283.
      const uint16_t face = static_cast<uint16_t>(kFirstFace + (fStyle ? 2 : 0) +
                                                  ((item->itemState & ODS_SELECTED) ? 1 : 0));
      DrawBitmap(item->hwndItem, face, 0, 0, 1);
      // Drawn after the bitmap, which could otherwise cover it.
      if (item->itemState & ODS_FOCUS) DrawFocusRect(item->hDC, &item->rcItem);
      return 0;
    }
    case WM_COMMAND: {
      // A high word of 0 is BN_CLICKED; other notifications of the button open no box.
      if (LOWORD(wParam) != button || HIWORD(wParam) != 0) return 0;
      // Read at the click, so the box tells the message in force now.
      const int16_t id = Tip()->GetMessage();
      if (id == 0) return 0;
      std::u16string text, caption;
      LoadUIString(static_cast<uint16_t>(id), &text);
      LoadUIString(kCaption, &caption);
      UIMessageBox(fDialog, text, caption, MB_ICONINFORMATION);
      // Sent once the box call has returned, and only for button 13713.
      if (button == kDetailsButton)
        SendMessageW(fDialog, WM_COMMAND, MAKEWPARAM(kDetailsCommand, 0), 0);
      return 0;
    }
    default:
      return 0;
  }
}
