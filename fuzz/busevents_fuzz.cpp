// Arbitrary event records and operation sequences through a printer's
// pending-event list: whatever comes, the conditions stay ordered by
// priority with no type twice, every read answers a valid record, and
// nothing leaks, overruns or crashes.
//
// Input: steps of four bytes (operation, type, priority, attributes:
// bit 0 a condition, bit 1 kind 2, bit 2 a broken guard); operation 6
// takes the next 296 bytes as an event record as it would cross, decoded
// and added when the decoder accepts it. Operations 8-15 run on a printer's
// context through the bus, as the toolbox calls it: trap registrations
// added and removed with arbitrary masks, events added, deleted and
// answered, and queries of arbitrary ids and lengths, whose answers must
// never reach past the record and leave a refused caller's buffer as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32/base/module.h"
#include "platform/win32/base/windef.h"
#include "testing/busmechanism.h"
#include "testing/busservices.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/busrecords.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/eventlist.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/services/module.h"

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

// The services' model table (the event tables) and the test mechanism.
Bus* TheBus() { return kvbustest::ServicesBus(); }

const char* const kNames[] = {nullptr, "", "KvFuzzTrap", "KvFuzzOther"};

void BusStep(Bus* bus, uint32_t ticket, const uint8_t* step, const EventData& e) {
  const uint32_t mask = static_cast<uint32_t>(step[1]) << (step[2] & 7) | (step[3] & 0x3);
  const char* name = kNames[step[3] >> 6];
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(step[2] >> 4));
  switch (step[0] & 7) {
    case 0:
      bus->EnableTrap(ticket, window, step[2], name, mask, nullptr, nullptr, nullptr);
      break;
    case 1:
      if (bus->DisableTrap(ticket, window, step[2], name, mask, nullptr, nullptr, nullptr) != 1)
        std::abort();
      break;
    case 2:
      bus->AddEvent(ticket, step[1], (step[3] & 8) ? &e : nullptr, kEventDataSize);
      break;
    case 3:
      bus->DeleteEvent(ticket, step[1]);
      break;
    case 4:
      bus->RespondToEvent(ticket, &e, (step[3] & 8) ? kEventDataSize : step[2]);
      break;
    default: {
      // Ids around the table's, lengths around the row's.
      const uint16_t id = static_cast<uint16_t>(100 + step[1]);
      const QueryRow* row = FindQueryRow(id);
      const uint32_t length = row && (step[3] & 8) ? row->fSize + (step[3] & 3) - 1u : step[2];
      auto buffer = std::make_unique<uint8_t[]>(length + 1);
      std::memset(buffer.get(), 0xA5, length + 1);
      const int answered = bus->QueryPrinter(ticket, id, step[2], buffer.get(), length);
      if (buffer[length] != 0xA5) std::abort();
      if (answered && (!row || length != row->fSize)) std::abort();
      if (!answered)
        for (uint32_t i = 0; i < length; ++i)
          if (buffer[i] != 0xA5) std::abort();
      if (answered && (id == kQueryPendingEvent || id == kQueryEventInfo)) {
        EventData read;
        if (!DecodeEventData(buffer.get(), length, &read) || !IsValidEventData(&read)) std::abort();
      }
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CountingTraps traps;
  CEventList list(&traps);
  Bus* bus = TheBus();
  PrinterPortInfo port{};
  port.fOpenGuard = kPortInfoOpenGuard;
  port.fCloseGuard = kPortInfoCloseGuard;
  std::strcpy(port.fPortName, "USB001");
  const uint32_t ticket = bus->GetTicket(&port);
  DiscoverInfo found;
  bus->Connect(ticket, &found, "Corvid", "USB001", kvbustest::kRealName);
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
    if (step[0] & 8) {
      BusStep(bus, ticket, step, e);
      continue;
    }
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
  bus->ClearTicket(ticket);
  return 0;
}
