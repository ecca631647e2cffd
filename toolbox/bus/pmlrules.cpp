/*
 * Brings an event list in step with an object's value by running the rules of its table row, and
 * connects those rules to the list a context holds. A missing context or list counts as empty, and
 * adds or deletes without a context answer 0.
 */
#include "toolbox/bus/pmlrules.h"

#include "toolbox/bus/context.h"
#include "toolbox/bus/eventlist.h"

bool CContextEventSink::IsPresent(uint32_t event) {
  CEventList* list = fContext ? fContext->Events() : nullptr;
  if (!list) return false;
  for (const EventData& record : list->Snapshot(EventListKind::kConditions))
    if (record.fType == event) return true;
  return false;
}

bool CContextEventSink::HasEvents() {
  CEventList* list = fContext ? fContext->Events() : nullptr;
  return list && !list->Snapshot(EventListKind::kConditions).empty();
}

int CContextEventSink::Add(uint32_t event) {
  return fContext ? fContext->EventOperation(kEventOperationAdd, event, 0, nullptr) : 0;
}

int CContextEventSink::Delete(uint32_t event) {
  return fContext ? fContext->EventOperation(kEventOperationDelete, event, 0, nullptr) : 0;
}

int ApplyPMLEventRules(const PMLObjectEntry& row, uint32_t value, bool forced,
                       CPMLEventSink& events) {
  int result = 0;
  for (uint16_t i = 0; i < row.fRuleCount; ++i) {
    const PMLEventRule& rule = row.fRules[i];
    // Asked anew for each rule, so a rule sees what the rules before it added or deleted.
    const bool present = events.IsPresent(rule.fEvent);
    const bool holds = PMLRuleHolds(rule, value, forced);
    const bool notified = rule.fTest == kPMLRuleNotification && holds;
    // When the event is already in its right state, the result of the previous change stands.
    if (present && !holds)
      result = events.Delete(rule.fEvent);
    else if ((!present && holds) || notified)
      result = events.Add(rule.fEvent);
    else
      continue;
    if (result < 0) return result;
  }
  return result;
}
