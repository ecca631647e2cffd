#pragma once

// The event rules of PML rows: they keep an event list in step with an
// object's value. The list is reached through CPMLEventSink, which the
// session implements over its context and tests over a fake.

#include <cstdint>

#include "toolbox/bus/pmltables.h"

class CContext;

class CPMLEventSink {
 public:
  virtual ~CPMLEventSink() = default;
  virtual bool IsPresent(uint32_t event) = 0;
  // Whether any event is pending.
  virtual bool HasEvents() = 0;
  // The event list's results: negative on failure.
  virtual int Add(uint32_t event) = 0;
  virtual int Delete(uint32_t event) = 0;
};

// The context's event list: presence among its conditions, adds and
// deletes through its event operations (with the model's event rows).
class CContextEventSink final : public CPMLEventSink {
 public:
  explicit CContextEventSink(CContext* context) : fContext(context) {}
  bool IsPresent(uint32_t event) override;
  bool HasEvents() override;
  int Add(uint32_t event) override;
  int Delete(uint32_t event) override;

 private:
  CContext* fContext;
};

// Runs a row's rules in order: an event present whose rule does not hold is
// deleted, one absent whose rule holds is added; a notification rule (test
// 4) adds on every notification, present or not. Stops at the first
// negative result and answers it; else the last result (0 with none).
int ApplyPMLEventRules(const PMLObjectEntry& row, uint32_t value, bool forced,
                       CPMLEventSink& events);

// The new-supply row: the low four bits of its value, one per supply, a 0
// marking a new supply.
inline constexpr int kPMLNewSuppliesRow = 55;
inline constexpr uint32_t kPMLSupplyBitsRearmed = 15;
inline constexpr uint32_t kEventNewAgentSupplies = 116;

// The supplies the new-supply row's value marks as new, as a bit set.
constexpr uint32_t NewSupplies(uint32_t value) { return ~value & 0xF; }

// The three new-supply events of supply s (0 to 3): not ours, another
// maker's, ours; and the one a supply of a kind posts.
constexpr uint32_t NewSupplyEventNonKv(int s) { return 95 + s; }
constexpr uint32_t NewSupplyEventOem(int s) { return 99 + s; }
constexpr uint32_t NewSupplyEventKv(int s) { return 103 + s; }
constexpr uint32_t NewSupplyEventOfKind(uint32_t kind, int s) {
  return kind == 2   ? NewSupplyEventKv(s)
         : kind == 3 ? NewSupplyEventOem(s)
                     : NewSupplyEventNonKv(s);
}
