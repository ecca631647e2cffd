// The base of the constraint rules.
#include "driverui/pages/constraintrule.h"

#include <algorithm>
#include <memory>

#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"

int32_t GConstraintRule::Reserved(uint32_t) { return 0; }

// Several rules may restrict one feature in the same run, and the order in which they do so does
// not matter: raising 1 to 2 gives 2, and a later call with 1 leaves the 2. A state can therefore
// only be lowered through ResetValue.
void GConstraintRule::RaiseValue(uint32_t key, int16_t minimum) {
  GSettingsAccessor states = fContext->Constraints();
  int16_t value = 0;
  if (!states.Has(key))
    states.AddInt(minimum, key);
  else if (states.GetInt(key, &value) && value < minimum)
    states.SetInt(key, minimum);
}

// Must come before the run's RaiseValue calls, since it also wipes a restriction another rule has
// just set.
void GConstraintRule::ResetValue(uint32_t key) {
  GSettingsAccessor states = fContext->Constraints();
  if (states.Has(key))
    states.SetInt(key, 0);
  else
    states.AddInt(0, key);
}

bool GConstraintRule::IsValueListed(uint32_t key) {
  MPersistentObject* list = fContext->Settings().FindComposite(kvkeys::kLockedFeatures);
  if (!list) return false;
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();)
    if (auto* value = dynamic_cast<GValueAttribute*>(it->Current());
        value && static_cast<uint32_t>(static_cast<uint16_t>(value->GetValue())) == key)
      return true;
  return false;
}

int GConstraintRule::ShowRuleMessage(HWND owner, const std::u16string& text,
                                     const std::u16string& caption, UINT style) {
  return UIMessageBox(owner, text, caption, style);
}

// On false the user's action is already undone, so the caller must not apply its consequence.
bool GConstraintRule::ResolveConflict(uint32_t messageId, uint32_t lockedMessageId,
                                      uint32_t overriddenKey) {
  std::u16string caption;
  LoadUIString(kCaptionString, &caption);
  HWND owner = fContext->GetOwnerWindow();
  std::u16string text;
  if (IsValueListed(overriddenKey)) {
    LoadUIString(lockedMessageId, &text);
    ShowRuleMessage(owner, text, caption, MB_ICONINFORMATION | MB_OK);
    fContext->RevertChanges();
    return false;
  }
  LoadUIString(messageId, &text);
  // Only Cancel undoes the action; any other answer counts as agreement.
  if (ShowRuleMessage(owner, text, caption, MB_ICONINFORMATION | MB_OKCANCEL) == IDCANCEL) {
    fContext->RevertChanges();
    return false;
  }
  return true;
}

// Unlike ResolveConflict this undoes nothing, so the caller must act on Cancel. The answer 0 is
// distinct from IDOK and IDCANCEL. Messages given the same conflict number silence each other.
int GConstraintRule::AskOnce(uint32_t messageId, bool okCancel, uint32_t conflict) {
  if (!conflict) conflict = messageId;
  if (std::find(fAsked.begin(), fAsked.end(), conflict) != fAsked.end()) return 0;
  // Noted before the box opens, so a check that runs while it is still showing does not open a
  // second one.
  fAsked.push_back(conflict);
  std::u16string caption, text;
  LoadUIString(kCaptionString, &caption);
  LoadUIString(messageId, &text);
  return ShowRuleMessage(fContext->GetOwnerWindow(), text, caption,
                         MB_ICONINFORMATION | (okCancel ? MB_OKCANCEL : MB_OK));
}
