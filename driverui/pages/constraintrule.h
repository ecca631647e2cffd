// The base of the sheet's constraint rules, as the UI context runs them:
// Prepare once at the start of a run, then Check in every pass with the
// keys changed in the previous one. A rule keeps the states of the features
// it constrains in composite 283 and explains a conflict in an
// "Incompatible Options" box that can undo the user's action.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driverui/pages/uichangerecord.h"
#include "platform/win32/window/winuser.h"

class GUIContext;

class GConstraintRule {
 public:
  // The caption of the conflict boxes, "Incompatible Options".
  static constexpr uint32_t kCaptionString = 5100;

  explicit GConstraintRule(GUIContext* context) : fContext(context) {}
  virtual ~GConstraintRule() = default;
  GConstraintRule(const GConstraintRule&) = delete;
  GConstraintRule& operator=(const GConstraintRule&) = delete;

  // Resets the rule's own state values.
  virtual void Prepare() {}
  // The rule's test and consequences; all is 1 when every key counts as changed.
  virtual void Check(const GKeyList& changed, int32_t all) = 0;
  // The third slot: no rule gives it a meaning; answers 0.
  virtual int32_t Reserved(uint32_t argument);
  // Raises the state value of the key in composite 283 to at least the
  // minimum (adding it when absent): a stronger restriction wins.
  virtual void RaiseValue(uint32_t key, int16_t minimum);
  // The state value of the key becomes 0 (added when absent).
  virtual void ResetValue(uint32_t key);
  // The key is on the administrator's list 1102 (false without the list).
  virtual bool IsValueListed(uint32_t key);

  // A message box through UIMessageBox (right to left where the resource
  // module reads so); its answer.
  int ShowRuleMessage(HWND owner, const std::u16string& text, const std::u16string& caption,
                      UINT style);

 protected:
  // The conflict pattern: when the overridden key is locked, the locked
  // text with OK only and the action undone; else the text with OK and
  // Cancel, Cancel undoing the action. True when the rule may apply its
  // consequence (the user chose OK).
  bool ResolveConflict(uint32_t messageId, uint32_t lockedMessageId, uint32_t overriddenKey);
  // The "Incompatible Options" box with the text, OK only or OK and
  // Cancel; its answer. A conflict (by default named by its text) that the
  // rule has asked about in this run answers 0 without a box: the user
  // answered it once, and a cascade that keeps the conflict must not ask
  // again in every pass.
  int AskOnce(uint32_t messageId, bool okCancel, uint32_t conflict = 0);
  // A new run: every box may be shown again (from Prepare).
  void ForgetAnswers() { fAsked.clear(); }

  GUIContext* fContext;

 private:
  std::vector<uint32_t> fAsked;
};
