// The catalogue of PML objects through which the status session knows a
// printer: five variants of 89 rows, one per MIB type of the model family.
// The row number is the object's identity inside the bus; a row may carry
// event rules that turn the object's value into bus events.
#pragma once

#include <cstdint>

// How a rule's condition is tested against the object's value.
inline constexpr uint32_t kPMLRuleMasked = 1;        // (value & mask) == match
inline constexpr uint32_t kPMLRuleEqual = 2;         // value == match
inline constexpr uint32_t kPMLRuleNotEqual = 3;      // value != match
inline constexpr uint32_t kPMLRuleNotification = 4;  // the value arrived by notification

// One event rule: adds its event while the test holds, deletes it when the
// test fails (20 bytes, as in the table).
struct PMLEventRule {
  uint32_t fEvent;  // EVENT_TYPE
  uint32_t fTest;
  uint32_t fMask;
  uint32_t fMatch;
  uint32_t fSpare;  // always 0
};
static_assert(sizeof(PMLEventRule) == 20);

// Access flags of a row; only the notification bit is tested by the bus.
inline constexpr uint16_t kPMLReadable = 1;
inline constexpr uint16_t kPMLWritable = 2;
inline constexpr uint16_t kPMLNotifies = 4;

inline constexpr int kPMLMaxIdLength = 8;

// One row. A row without an object id (length 0) is empty: no object is
// made for it.
struct PMLObjectEntry {
  uint8_t fId[kPMLMaxIdLength];  // one byte per arc
  uint8_t fIdLength;
  uint8_t fType;  // kPMLEnumeration, kPMLSignedInteger, kPMLString, ...
  uint16_t fFlags;
  const PMLEventRule* fRules;
  uint16_t fRuleCount;

  constexpr bool Filled() const { return fIdLength != 0; }
};

inline constexpr int kPMLTableRows = 89;

// The MIB types that have a table of their own.
inline constexpr uint32_t kPMLMib200 = 0x200;
inline constexpr uint32_t kPMLMib2000 = 0x2000;
inline constexpr uint32_t kPMLMib20000 = 0x20000;
inline constexpr uint32_t kPMLMib40000 = 0x40000;
inline constexpr uint32_t kPMLMib80000 = 0x80000;
// The type a session assumes until the model's lookup answers.
inline constexpr uint32_t kPMLMibUnknown = 0x100;

// The 89 rows for a MIB type; table 0x2000 for any type without a table.
const PMLObjectEntry* PMLObjectTable(uint32_t mibType);

// The table of the model: its MIB type asked from the bus (Bus::GetPMLMIB),
// 0x100 where the lookup fails. The type used is stored in *mibType when
// it is given.
const PMLObjectEntry* SelectPMLObjectTable(const char* realName, uint32_t* mibType = nullptr);

// Whether a rule holds for a value; forced when the value arrived by
// notification. Any unknown test never holds.
constexpr bool PMLRuleHolds(const PMLEventRule& rule, uint32_t value, bool forced) {
  switch (rule.fTest) {
    case kPMLRuleMasked:
      return (value & rule.fMask) == rule.fMatch;
    case kPMLRuleEqual:
      return value == rule.fMatch;
    case kPMLRuleNotEqual:
      return value != rule.fMatch;
    case kPMLRuleNotification:
      return forced;
    default:
      return false;
  }
}
