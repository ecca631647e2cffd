// A printer's pending events.
#include "toolbox/bus/eventlist.h"

#include <utility>

namespace {

// Keeps two lists of event records under one mutex and tells an observer about changes while that
// mutex is held, so an observer must not call back into the list from its callback. Bit 0 of
// fFlags picks the list, for adding as well as deleting. The public methods take the lock and the
// Locked ones expect it held, which lets ReadPending delete without locking twice. The lists own
// their records: Add takes them over, and deleting, clearing or destroying frees them.
bool IsCondition(const EventData& record) { return (record.fFlags & 1) != 0; }

EventData* At(List& list, uint16_t index) { return static_cast<EventData*>(list.Peek(index)); }

}  // namespace

CEventList::CEventList(CEventObserver* traps) : fTraps(traps) {}

CEventList::~CEventList() {
  ClearLocked(false, EventListKind::kConditions);
  ClearLocked(false, EventListKind::kNotifications);
}

EventData* CEventList::FindType(List& list, uint32_t type) {
  for (uint16_t i = 0; EventData* e = At(list, i); ++i)
    if (e->fType == type) return e;
  return nullptr;
}

void CEventList::Announce(uint32_t bit, int operation, const EventData* record) {
  if (!fTraps) return;
  // A failed notification leaves the change as it is: the receiver reads
  // the lists again at its next notification.
  if (bit == kTrapConditions)
    fTraps->NotifyConditions(operation, record);
  else
    fTraps->NotifyNotifications(operation, record);
}

int CEventList::Add(std::unique_ptr<EventData> record) {
  std::lock_guard lock(fMutex);
  if (!record || !IsValidEventData(record.get()) || !IsEventType(record->fType) ||
      FindType(fConditions, record->fType))
    return 0;
  EventData* e = record.get();
  int inserted;
  if (IsCondition(*e)) {
    // Before the first record of the same or a lower priority: among equal
    // priorities the newest comes first.
    EventData* before = nullptr;
    for (uint16_t i = 0; EventData* c = At(fConditions, i); ++i) {
      if (c->fPriority <= e->fPriority) {
        before = c;
        break;
      }
    }
    inserted = before ? fConditions.AddBefore(before, e) : fConditions.AddTail(e);
  } else {
    inserted = fNotifications.AddHead(e);
  }
  if (inserted != 0) return 0;
  // Ownership passes only after the insertion answered 0; until then each refusal frees the record
  // through the unique_ptr. The list now keeps it alive, so e stays usable below.
  record.release();
  if (!IsCondition(*e)) Announce(kTrapNotifications, kEventAdd, e);
  Announce(kTrapConditions, kEventAdd, e);
  return 1;
}

int CEventList::Delete(const EventData& record) {
  std::lock_guard lock(fMutex);
  return DeleteLocked(record);
}

int CEventList::DeleteLocked(const EventData& record) {
  if (!IsValidEventData(&record) || !IsEventType(record.fType)) return 1;
  bool condition = IsCondition(record);
  List& list = condition ? fConditions : fNotifications;
  EventData* found = FindType(list, record.fType);
  if (!found) return 1;
  std::unique_ptr<EventData> removed(static_cast<EventData*>(list.GetEntry(found)));
  // Observers get the caller's record, not the removed one, so its other fields may differ from
  // what was pending.
  if (!condition) Announce(kTrapNotifications, kEventDelete, &record);
  Announce(kTrapConditions, kEventDelete, &record);
  return 1;
}

void CEventList::Clear(bool notify, EventListKind which) {
  std::lock_guard lock(fMutex);
  ClearLocked(notify, which);
}

void CEventList::ClearLocked(bool notify, EventListKind which) {
  List& list = Records(which);
  while (void* e = list.GetHead()) delete static_cast<EventData*>(e);
  // One announcement covers the whole list, without a record. Unlike an add or delete, clearing
  // notifications is not announced to the condition registrations too.
  if (notify)
    Announce(which == EventListKind::kConditions ? kTrapConditions : kTrapNotifications,
             kEventClear, nullptr);
}

void CEventList::ReadPending(EventData* current) {
  if (!current) return;
  std::lock_guard lock(fMutex);
  const EventData* head = static_cast<const EventData*>(fConditions.PeekHead());
  if (!head) {
    InitEventData(current);
    return;
  }
  *current = *head;
  if (current->fType == EVENT_NO_EVENTS) current->fMessage = 0;
  // The copy is made first because this frees the head. A type is pending at most once as a
  // condition, so the search by type finds that same head.
  if (current->fType != EVENT_NO_EVENTS && current->fKind == 2) DeleteLocked(*current);
}

int CEventList::Respond(const EventData& record) {
  if (!IsEventType(record.fType)) return 0;
  return Delete(record);
}

std::vector<EventData> CEventList::Snapshot(EventListKind which) const {
  std::lock_guard lock(fMutex);
  const List& list = which == EventListKind::kConditions ? fConditions : fNotifications;
  std::vector<EventData> out;
  for (const void* e = list.PeekHead(); e; e = list.PeekNext(e))
    out.push_back(*static_cast<const EventData*>(e));
  return out;
}
