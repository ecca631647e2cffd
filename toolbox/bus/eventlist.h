// A printer's pending events: condition events (lasting states, highest
// priority first) and notification events (newest first), each change
// announced to the printer's trap registrations.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "toolbox/bus/busrecords.h"
#include "toolbox/bus/list.h"

// What a change of the lists is announced as.
enum EventOperationCode : int {
  kEventAdd = 1,
  kEventDelete = 2,
  kEventClear = 3,
};

// The trap bits that the event list notifies.
inline constexpr uint32_t kTrapConditions = 0x1;
inline constexpr uint32_t kTrapNotifications = 0x400;
// A trap registration is accepted only with a bit of either group; of
// these only the two above are ever notified.
inline constexpr uint32_t kTrapAcceptedLow = 0xC3;
inline constexpr uint32_t kTrapAcceptedHigh = 0x1F00;
inline bool IsAcceptedTrapMask(uint32_t mask) {
  return (mask & kTrapAcceptedLow) != 0 || (mask & kTrapAcceptedHigh) != 0;
}

// Whom the event list announces its changes to (the printer's trap list).
// Each call answers 1, or 0 when a notification failed.
class CEventObserver {
 public:
  virtual ~CEventObserver() = default;
  // The registrations with bit 0x1 (kTrapConditions).
  virtual int NotifyConditions(int operation, const EventData* record) = 0;
  // The registrations with bit 0x400 (kTrapNotifications).
  virtual int NotifyNotifications(int operation, const EventData* record) = 0;
};

enum class EventListKind { kConditions, kNotifications };

class CEventList {
 public:
  // The observer is not owned and may be null (nothing is announced).
  explicit CEventList(CEventObserver* traps);
  CEventList(const CEventList&) = delete;
  CEventList& operator=(const CEventList&) = delete;
  // Frees both lists' records without announcing it.
  ~CEventList();

  // Keeps the record and answers 1; 0 (the record freed, nothing announced)
  // for an invalid record, a type outside 1-170, a type already pending as
  // a condition, or no memory.
  int Add(std::unique_ptr<EventData> record);
  // Removes the first pending event of the record's type from the list
  // that its flags select; always 1, also when nothing was pending.
  int Delete(const EventData& record);
  // Frees every record of one list; announces it when `notify` is set.
  void Clear(bool notify, EventListKind which);
  // The highest condition event (an empty record when there is none) into
  // `current`; an event of kind 2 is deleted once it has been read.
  void ReadPending(EventData* current);
  // Deletes the event that the toolbox answered; 0 when its type is not an
  // event's.
  int Respond(const EventData& record);

  // Copies of one list's records, in list order.
  std::vector<EventData> Snapshot(EventListKind which) const;

 private:
  static bool IsEventType(uint32_t type) { return type >= 1 && type < EVENT_ALL_EVENTS; }
  List& Records(EventListKind which) {
    return which == EventListKind::kConditions ? fConditions : fNotifications;
  }
  int DeleteLocked(const EventData& record);
  void ClearLocked(bool notify, EventListKind which);
  EventData* FindType(List& list, uint32_t type);
  void Announce(uint32_t bit, int operation, const EventData* record);

  List fConditions;
  List fNotifications;
  CEventObserver* fTraps;
  mutable std::mutex fMutex;
};
