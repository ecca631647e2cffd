// The device-status decoder: the "S" value of the printer's IEEE 1284
// device identifier, read by position as hexadecimal digits, becomes bus
// events that are added while a condition holds and deleted once it is gone.
//
// A field is decoded only when every one of its characters lies inside the
// value and is a hexadecimal digit; the events of a field that is not there
// are neither added nor deleted.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "toolbox/app/deviceid.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/usageworker.h"
#include "toolbox/bus/bus.h"

namespace {

// Events the bus gives no name.
constexpr uint32_t kEventHead1Condition = 135;
constexpr uint32_t kEventHead2Condition = 136;
constexpr uint32_t kEventStateCondition = 147;

constexpr uint32_t kJobPaperOut = 0x40;

// One row of the state table: the state and the event it adds.
struct StateEvent {
  uint32_t state;
  uint32_t event;
};
constexpr StateEvent kStateEvents[] = {
    {0x09, EVENT_TRAY1_MEDIA_OUT},
    {0x27, EVENT_TRAY1_MEDIA_OUT},
    {0x0E, EVENT_MEDIA_JAM},
    {0x10, EVENT_MEDIA_JAM},
    {0x0F, EVENT_CARRIAGE_STALL},
    {0x16, EVENT_OUTPUT_BIN_FULL},
    {0x17, EVENT_PREMATURE_PAGE_EJECT},
    {0x20, EVENT_LATCH_OPEN},
    {0x24, EVENT_MANUAL_FEED_MEDIA},
    {0x26, EVENT_TRAY2_MEDIA_OUT},
    {0x28, kEventStateCondition},
};
// Deleted, in this order, for a state the table does not hold.
constexpr uint32_t kStateEventsCleared[] = {
    EVENT_TRAY1_MEDIA_OUT,
    EVENT_MEDIA_OUT,
    EVENT_MEDIA_JAM,
    EVENT_CARRIAGE_STALL,
    EVENT_PREMATURE_PAGE_EJECT,
    EVENT_TRAY2_MEDIA_OUT,
    kEventStateCondition,
    EVENT_MANUAL_FEED_MEDIA,
    EVENT_LATCH_OPEN,
    EVENT_OUTPUT_BIN_FULL,
};

// Where the fields of the value lie.
constexpr size_t kVersionAt = 0;
constexpr size_t kStateDigitAt = 2;
constexpr size_t kHeadsAt = 17;      // layout 8: four digits per head
constexpr size_t kSuppliesAt = 33;   // layout 8: four digits per supply
constexpr size_t kWideHeadsAt = 19;  // layout 2: eight digits per head

}  // namespace

void CPrinterStatus::DecodeDeviceStatus() {
  if (IsUsageWorkerBusy()) return;
  char record[kDeviceIdSize] = {};
  if (!Query(kQueryDeviceId, record, sizeof record)) return;
  const char* text = record + 1;
  const void* nul = std::memchr(text, 0, sizeof record - 1);
  const size_t length =
      nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : sizeof record - 1;
  if (const auto value = FindStatusValue(std::string_view(text, length))) DecodeStatusValue(*value);
}

void CPrinterStatus::DecodeStatusValue(std::string_view s) {
  const auto version = HexField(s, kVersionAt, 2);
  if (!version) return;
  std::optional<uint32_t> state;
  std::optional<uint32_t> layout;
  if (*version == 2) {
    state = HexField(s, 14, 2);
    layout = HexField(s, 16, 1);
  } else if (*version == 3) {
    state = HexField(s, 16, 2);
    layout = HexField(s, 18, 1);
  } else {
    state = HexField(s, kStateDigitAt, 1);
    layout = 0;
  }
  const bool hasDoorFlag = s.size() > kStateDigitAt;
  const bool doorOpen = hasDoorFlag && s[kStateDigitAt] == '9';

  if (state) {
    if (*state != 0x09 && *state != 0x24) {
      uint32_t jobStatus = 0;
      if (ReadFirstJob(jobStatus)) {
        if (jobStatus & kJobPaperOut) {
          AddEvent(EVENT_TRAY1_MEDIA_OUT);
          return;
        }
        DeleteEvent(EVENT_TRAY1_MEDIA_OUT);
      } else {
        DeleteEvent(EVENT_TRAY1_MEDIA_OUT);
        DeleteEvent(EVENT_TRAY2_MEDIA_OUT);
      }
    }
    const StateEvent* row = nullptr;
    for (const StateEvent& r : kStateEvents)
      if (r.state == *state) row = &r;
    if (row) {
      AddEvent(row->event);
    } else {
      for (const uint32_t event : kStateEventsCleared) DeleteEvent(event);
    }
  }

  const auto set = [this](bool holds, uint32_t event) {
    if (holds)
      AddEvent(event);
    else
      DeleteEvent(event);
  };
  if (layout == 8u) {
    for (uint32_t n = 4; n >= 1; --n) {
      const auto v = HexField(s, kSuppliesAt + 4 * (n - 1), 4);
      if (!v) continue;
      const uint32_t present = *v & 0xF000, make = *v & 0x180, level = *v & 0xE00;
      set(present == 0, EVENT_AGENT_SUPPLY1_MISSING + n - 1);
      set(make == 0x180 && present != 0 && level != 0x600 && level != 0x800,
          EVENT_AGENT_SUPPLY1_FAILURE + n - 1);
      set(make == 0x100, EVENT_AGENT_SUPPLY1_NEW_NON_KV + n - 1);
      set(make == 0x080, EVENT_AGENT_SUPPLY1_NEAR_EXPIRY + n - 1);
      set(level == 0x200 || level == 0x400, EVENT_AGENT_SUPPLY1_LOW + n - 1);
      set(level == 0x600, EVENT_AGENT_SUPPLY1_OUT + n - 1);
      set(level == 0x800, EVENT_AGENT_SUPPLY1_EXPIRED + n - 1);
    }
    for (uint32_t n = 4; n >= 1; --n) {
      const auto v = HexField(s, kHeadsAt + 4 * (n - 1), 4);
      if (!v) continue;
      const uint32_t present = *v & 0xF000, make = *v & 0x180;
      set(present == 0, EVENT_MARKING_AGENT1_MISSING + n - 1);
      set(make == 0x100 || make == 0x080 || (make == 0x180 && present != 0),
          EVENT_MARKING_AGENT1_FAILURE + n - 1);
    }
  } else if (layout == 2u) {
    for (uint32_t n = 2; n >= 1; --n) {
      const auto v = HexField(s, kWideHeadsAt + 8 * (n - 1), 8);
      if (!v) continue;
      const uint32_t seat = *v & 0xC000;
      set((*v & 0x70000) >= 0x50000, n == 1 ? kEventHead1Condition : kEventHead2Condition);
      set(seat == 0xC000 || seat == 0x8000, EVENT_MARKING_AGENT1_FAILURE + n - 1);
      set(seat == 0x4000, EVENT_MARKING_AGENT1_BAD_INSTALL + n - 1);
      set((*v & 0x3FF80000) == 0, EVENT_MARKING_AGENT1_MISSING + n - 1);
      set((*v & 0x800) != 0, EVENT_MARKING_AGENT1_INCORRECT + n - 1);
    }
  }

  if (hasDoorFlag) set(doorOpen, EVENT_DOOR_OPEN);
}

int CPrinterStatus::AddEvent(uint32_t type) {
  Bus* bus = Bus::Instance();
  return bus ? bus->AddEvent(fTicket, type, nullptr, 0) : 0;
}

int CPrinterStatus::DeleteEvent(uint32_t type) {
  Bus* bus = Bus::Instance();
  return bus ? bus->DeleteEvent(fTicket, type) : 0;
}
