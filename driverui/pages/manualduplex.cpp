// The manual two-sided instruction pictures.
#include "driverui/pages/manualduplex.h"

#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/gdi/screendraw.h"

// Paints the instruction pictures when their owner-drawn controls ask for it. The wrapper matches
// the control id of the draw request against the first three slots of this table, so their order
// decides which bitmap appears, and the feature's setting picks between two bitmaps for the first.
const GControlPair GManualDuplexPictureWrapper::kControls[] = {
    {2070, kNoHelp}, {2071, kNoHelp}, {2072, kNoHelp}, {1, kNoHelp}, {0, 0}};

int16_t GManualDuplexFeature::GetPictureSetting() {
  int16_t value = 0;
  fContext->Settings().GetInt(kvkeys::kManualDuplexPicture, &value);
  return value;
}

GManualDuplexPictureWrapper::GManualDuplexPictureWrapper(GManualDuplexFeature* feature,
                                                         const GControlPair* controls)
    : GWrapper(feature, controls) {}

// The wrapper owns the feature, so it must come from new and not be deleted by the caller.
GManualDuplexPictureWrapper::~GManualDuplexPictureWrapper() { delete fFeature; }

int32_t GManualDuplexPictureWrapper::OnCommand(UINT message, WPARAM, LPARAM lParam) {
  const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
  // The message is tested before item is read, since lParam points to a DRAWITEMSTRUCT only for
  // WM_DRAWITEM. Pure focus or selection changes draw nothing.
  if (message != WM_DRAWITEM || !item || item->itemAction != ODA_DRAWENTIRE) return 0;
  uint16_t bitmap = 0;
  if (item->CtlID == GetControlId(0))
    bitmap = static_cast<GManualDuplexFeature*>(fFeature)->GetPictureSetting() ? 2074 : 2073;
  else if (item->CtlID == GetControlId(1))
    bitmap = 2075;
  else if (item->CtlID == GetControlId(2))
    bitmap = 2076;
  // The picture is its own mask: its white is the dialog's.
  if (bitmap) DrawBitmap(item->hwndItem, bitmap, bitmap, 0, 2);
  return 0;
}
