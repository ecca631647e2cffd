// Small helpers of the document tabs' wrappers.
#include "driverui/pages/controlvalues.h"

#include "driverui/pages/feature.h"
#include "driverui/pages/uicontext.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"

// Converts between control contents and plain values for numbers and check boxes, and reads a
// feature's constraint state.
bool ReadDecimal(const std::u16string& text, size_t limit, int64_t* out) {
  // Eighteen digits reach at most 999999999999999999, which fits in int64_t, so the loop cannot
  // overflow even if a caller passes a larger limit. Signs and blanks are refused below.
  if (text.empty() || text.size() > limit || text.size() > 18) return false;
  int64_t n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  *out = n;
  return true;
}

std::u16string DecimalText(int64_t value) { return KvFromUtf8(std::to_string(value)); }

bool IsChecked(HWND dialog, uint16_t id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void SetChecked(HWND dialog, uint16_t id, bool on) {
  CheckDlgButton(dialog, id, on ? BST_CHECKED : static_cast<UINT>(BST_UNCHECKED));
}

int16_t ConstraintStateOf(GUIContext* context, uint32_t key) {
  int16_t state = kStateEnabled;
  context->Constraints().GetInt(key, &state);
  return state;
}
