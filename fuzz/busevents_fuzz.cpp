// Arbitrary event records and operation sequences through a printer's
// pending-event list: whatever comes, the conditions stay ordered by
// priority with no type twice, every read answers a valid record, and
// nothing leaks, overruns or crashes.
//
// Input: steps of four bytes (operation, type, priority, attributes:
// bit 0 a condition, bit 1 kind 2, bit 2 a broken guard); operation 6
// takes the next 296 bytes as an event record as it would cross, decoded
// and added when the decoder accepts it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "toolbox/bus/busrecords.h"
#include "toolbox/bus/eventlist.h"

namespace {

class CountingTraps : public CEventObserver {
 public:
  int NotifyConditions(int operation, const EventData* record) override {
    return Check(operation, record);
  }
  int NotifyNotifications(int operation, const EventData* record) override {
    return Check(operation, record);
  }

 private:
  // An add or delete names a valid record; a clear names none.
  static int Check(int operation, const EventData* record) {
    if ((operation == kEventClear) != (record == nullptr)) std::abort();
    if (record && !IsValidEventData(record)) std::abort();
    return operation != kEventDelete;
  }
};

void CheckConditions(const CEventList& list) {
  std::vector<EventData> conditions = list.Snapshot(EventListKind::kConditions);
  bool seen[256] = {};
  for (size_t i = 0; i < conditions.size(); ++i) {
    const EventData& e = conditions[i];
    if (!IsValidEventData(&e) || e.fType == 0 || e.fType > 170 || seen[e.fType]) std::abort();
    seen[e.fType] = true;
    if (i > 0 && conditions[i - 1].fPriority < e.fPriority) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CountingTraps traps;
  CEventList list(&traps);
  size_t at = 0;
  while (at + 4 <= size) {
    const uint8_t* step = data + at;
    at += 4;
    EventData e;
    InitEventData(&e);
    e.fType = step[1];
    e.fPriority = step[2];
    e.fFlags = step[3] & 1;
    e.fKind = (step[3] & 2) ? 2 : 1;
    if (step[3] & 4) e.fCloseGuard = step[3];
    switch (step[0] & 7) {
      case 0:
        list.Add(std::make_unique<EventData>(e));
        break;
      case 1:
        if (list.Delete(e) != 1) std::abort();
        break;
      case 2:
        list.Clear(step[1] & 1, EventListKind::kConditions);
        break;
      case 3:
        list.Clear(step[1] & 1, EventListKind::kNotifications);
        break;
      case 4: {
        EventData current;
        list.ReadPending(&current);
        if (!IsValidEventData(&current)) std::abort();
        break;
      }
      case 5:
        list.Respond(e);
        break;
      case 6: {
        size_t length = size - at < kEventDataSize ? size - at : kEventDataSize;
        EventData decoded = e;
        if (DecodeEventData(data + at, length, &decoded)) {
          uint8_t again[kEventDataSize];
          if (!EncodeEventData(decoded, again, sizeof again)) std::abort();
          list.Add(std::make_unique<EventData>(decoded));
        } else if (std::memcmp(&decoded, &e, sizeof e) != 0) {
          std::abort();  // a refused record is left as it was
        }
        at += length;
        break;
      }
      default:
        list.Delete(e);
        list.Add(std::make_unique<EventData>(e));
        break;
    }
    CheckConditions(list);
  }
  return 0;
}
