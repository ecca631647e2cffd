// The five PML object tables, written once as the catalogue of rows with
// the variants that carry each, and the rule lists with theirs; each
// variant's 89 rows are built from them when the program is compiled.
#include "toolbox/bus/pmltables.h"

#include <array>

#include "toolbox/bus/bus.h"
#include "toolbox/bus/eventtype.h"
#include "toolbox/bus/pmlcodec.h"

namespace {

// The variants, one bit each.
enum : uint8_t {
  // A row or rule list belongs to a variant when its fTables mask shares that variant's bit; Build
  // is called with exactly one of these bits at a time.
  k200 = 1 << 0,
  k2000 = 1 << 1,
  k20000 = 1 << 2,
  k40000 = 1 << 3,
  k80000 = 1 << 4,
  kAll = k200 | k2000 | k20000 | k40000 | k80000,
  kNot200 = kAll & ~k200,
  // Masks for the common groups: kAll is 0x1F, so dropping 0x04 leaves 0x1B here, and dropping
  // 0x01 gives 0x1E for kNot200.
  kNot20000 = kAll & ~k20000,
  kLate = k2000 | k40000 | k80000,  // the supply-aware variants
};

// Short names for the codec's types, so that a catalogue row stays on one line.
constexpr uint8_t kEnum = kPMLEnumeration;
constexpr uint8_t kInt = kPMLSignedInteger;
constexpr uint8_t kStr = kPMLString;
constexpr uint8_t kBin = kPMLBinary;
constexpr uint8_t kSet = kPMLCollection;

// One catalogue row before it is placed. The same fRow may be listed several times as long as the
// masks do not overlap: row 75 has three entries, for k2000, k40000 and k80000, each with a
// different object id.
struct RowSpec {
  // Index into the finished table, 0 to 88. Numbers that no entry uses for a variant stay as empty
  // rows there, so the gaps must not be closed up.
  int fRow;
  // SetId accepts four to eight arcs, each from 0 to 255. An id may occur twice in one variant:
  // k20000 has 2.11.1.1.9.1.1 in both row 41 and row 71, so look objects up by row, not by id.
  const char* fId;  // dotted arcs
  uint8_t fType;
  // Sum of the kPMLReadable, kPMLWritable and kPMLNotifies bits: 5 is readable and notifying, 3 is
  // readable and writable, 2 is writable only.
  uint16_t fFlags;
  uint8_t fTables;
};

// clang-format off
constexpr RowSpec kRows[] = {
    {0, "1.1.2.4", kSet, 1, kAll},
    {1, "1.1.2.6", kEnum, 2, kAll},
    {2, "1.1.2.11", kEnum, 2, kAll},
    {3, "1.1.2.21", kInt, 1, k200 | k40000},
    {4, "1.1.3.2", kStr, 1, kAll},
    {5, "1.1.3.6", kStr, 1, kAll},
    {6, "1.4.1.2.1", kSet, 5, kAll},
    {7, "1.4.1.2.5", kInt, 1, kAll},
    {8, "1.4.1.5.4.1.6", kInt, 5, k200},
    {8, "1.4.1.5.4.1.6", kInt, 1, k20000},
    {9, "1.4.1.5.4.2.6", kInt, 5, k200},
    {9, "1.4.1.5.4.2.6", kInt, 1, k20000},
    {10, "1.4.1.2.19", kInt, 5, kNot20000},
    {11, "1.4.1.2.20", kEnum, 3, k200},
    {12, "1.4.1.5.1.1", kEnum, 3, kAll},
    {14, "1.4.1.5.2.3", kSet, 5, kNot20000},
    {15, "1.4.1.5.2.4", kSet, 5, kNot20000},
    {19, "1.4.1.5.2.10", kSet, 5, k200},
    {19, "1.4.1.5.2.10", kSet, 1, k20000},
    {20, "1.4.1.5.2.11", kSet, 5, kNot20000},
    {21, "1.4.1.5.3.1.1", kStr, 1, k200},
    {22, "1.4.1.5.3.2.1", kStr, 1, k200},
    {23, "1.4.1.2.4", kSet, 1, kAll},
    {25, "1.4.1.3.2.2", kSet, 5, kLate},
    {26, "1.4.1.3.2.3", kSet, 1, kLate},
    {27, "1.4.1.5.2.13", kSet, 5, kLate},
    {28, "1.4.1.5.2.15", kSet, 5, kLate},
    {29, "1.4.1.5.2.16", kSet, 5, kLate},
    {30, "1.4.1.5.2.17", kSet, 5, kLate},
    {31, "1.4.1.5.2.18", kSet, 5, kLate},
    {32, "1.4.1.5.2.19", kSet, 5, kLate},
    {33, "1.4.1.5.3.1.9", kEnum, 1, kNot200},
    {35, "1.4.1.5.3.2.9", kEnum, 1, kNot200},
    {37, "1.4.1.5.3.3.9", kEnum, 1, kNot200},
    {39, "1.4.1.5.3.4.9", kEnum, 1, kNot200},
    {41, "1.4.1.5.4.1.1", kInt, 1, k200},
    {41, "2.11.1.1.9.1.1", kInt, 1, k20000},
    {42, "1.4.1.5.4.1.2", kEnum, 1, kNot200},
    {43, "1.4.1.5.4.1.4", kStr, 1, kAll},
    {44, "1.4.1.5.4.2.1", kInt, 1, k200},
    {44, "2.11.1.1.9.1.2", kInt, 1, k20000},
    {45, "1.4.1.5.4.2.2", kEnum, 1, kNot200},
    {46, "1.4.1.5.4.2.4", kStr, 1, kAll},
    {47, "2.11.1.1.9.1.3", kInt, 1, k20000},
    {48, "1.4.1.5.4.3.2", kEnum, 1, kNot200},
    {49, "1.4.1.5.4.3.4", kStr, 1, kNot200},
    {50, "2.11.1.1.9.1.4", kInt, 1, k20000},
    {51, "1.4.1.5.4.4.2", kEnum, 1, kNot200},
    {52, "1.4.1.5.4.4.4", kStr, 1, kNot200},
    {53, "1.4.1.2.11", kSet, 5, kLate},
    {54, "1.1.3.3", kStr, 1, kAll},
    {55, "1.4.1.5.1.8", kSet, 3, kLate},
    {56, "1.4.1.1.8", kStr, 1, kAll},
    {57, "1.4.1.2.30", kStr, 1, kAll},
    {58, "1.1.6.2.2.1.2.1", kStr, 1, kAll},
    {59, "1.1.6.2.3.2.1", kStr, 1, kAll},
    {60, "1.1.2.8", kStr, 3, kAll},
    {61, "1.4.1.2.31", kBin, 1, kAll},
    {62, "1.1.5.2", kEnum, 2, kNot200},
    {63, "1.4.1.2.33", kBin, 1, kNot200},
    {66, "1.4.1.4.1.2", kEnum, 1, kLate},
    {67, "1.4.1.5.2.24", kSet, 5, kLate},
    {68, "2.8.2.1.2.1.1", kEnum, 1, kNot200},
    {69, "2.8.2.1.2.1.2", kEnum, 1, kNot200},
    {70, "2.8.2.1.2.1.3", kEnum, 1, kNot200},
    {71, "1.1.2.39", kInt, 5, k2000},
    {71, "2.11.1.1.9.1.1", kInt, 1, k20000 | k40000 | k80000},
    {72, "2.11.1.1.9.1.1", kInt, 1, k2000},
    {72, "2.11.1.1.9.1.2", kInt, 1, k20000 | k40000 | k80000},
    {73, "2.11.1.1.9.1.2", kInt, 1, k2000},
    {73, "2.11.1.1.9.1.3", kInt, 1, k20000 | k40000 | k80000},
    {74, "2.11.1.1.9.1.3", kInt, 1, k2000},
    {74, "2.11.1.1.9.1.4", kInt, 1, k20000 | k40000 | k80000},
    {75, "2.11.1.1.9.1.4", kInt, 1, k2000},
    {75, "1.1.2.39", kInt, 5, k40000},
    {75, "1.4.1.3.1.6", kSet, 3, k80000},
    {76, "1.4.1.3.1.6", kSet, 3, k2000 | k40000},
    {76, "1.4.1.3.1.1", kEnum, 3, k80000},
    {77, "1.4.1.3.1.1", kEnum, 3, k2000 | k40000},
    {77, "1.1.1.7", kEnum, 3, k80000},
    {78, "1.1.1.7", kEnum, 3, k2000 | k40000},
    {79, "2.11.1.1.8.1.1", kInt, 1, k40000},
    {80, "2.11.1.1.8.1.2", kInt, 1, k40000},
    {81, "2.11.1.1.8.1.3", kInt, 1, k40000},
    {82, "2.11.1.1.8.1.4", kInt, 1, k40000},
    {84, "2.10.2.1.15.1.1", kInt, 1, k20000},
    {85, "2.10.2.1.15.1.2", kInt, 1, k20000},
    {86, "2.10.2.1.15.1.3", kInt, 1, k20000},
    {87, "2.8.2.1.11.1.1", kInt, 1, k40000},
    {88, "2.8.2.1.11.1.2", kInt, 1, k40000},
};
// clang-format on

// A rule of test 1 with mask = match = the bit.
constexpr PMLEventRule Bit(uint32_t event, uint32_t bit) {
  // Other bits of the value do not matter: with bit 0x20, a value of 0x21 masks to 0x20 and holds,
  // while 0x41 masks to 0 and fails.
  return {event, kPMLRuleMasked, bit, bit, 0};
}
// Match must lie within mask, since a match bit outside it can never survive the AND and the rule
// would never hold. With several bits in both, all of them must be set.
constexpr PMLEventRule Masked(uint32_t event, uint32_t mask, uint32_t match) {
  return {event, kPMLRuleMasked, mask, match, 0};
}
// Compares the whole value, so an object that packs several conditions into bits needs Bit or
// Masked instead. The mask is not read for this test and stays 0.
constexpr PMLEventRule Equal(uint32_t event, uint32_t match) {
  return {event, kPMLRuleEqual, 0, match, 0};
}
constexpr PMLEventRule NotEqual(uint32_t event, uint32_t match) {
  return {event, kPMLRuleNotEqual, 0, match, 0};
}
// The value plays no part: PMLRuleHolds answers with its forced argument, so mask and match stay
// 0.
constexpr PMLEventRule Notified(uint32_t event) { return {event, kPMLRuleNotification, 0, 0, 0}; }

// The rules of one condition of the four supplies: supply n's event on bit
// 1 << (n - 1).
constexpr std::array<PMLEventRule, 4> PerSupply(uint32_t first, uint32_t second, uint32_t third,
                                                uint32_t fourth) {
  // A std::array is returned because a function cannot return a built-in array; this is why Rules
  // has a second overload.
  return {Bit(first, 0x1), Bit(second, 0x2), Bit(third, 0x4), Bit(fourth, 0x8)};
}

// Each bit has a rule of its own, so conditions can hold together: 0x4001 holds both
// EVENT_DOOR_OPEN and EVENT_MEDIA_OUT. The finished tables point into these arrays rather than
// copying them, so the arrays must stay at namespace scope.
constexpr PMLEventRule kRow6Of200[] = {Bit(EVENT_DOOR_OPEN, 0x1),
                                       Bit(EVENT_MANUAL_FEED_MEDIA, 0x20),
                                       Bit(EVENT_PREMATURE_PAGE_EJECT, 0x400),
                                       Bit(EVENT_MEDIA_BIN_JAM, 0x1000),
                                       Bit(EVENT_MEDIA_OUT, 0x4000),
                                       Bit(EVENT_BLOCKED_ON_PAUSE, 0x1000000)};
// Row 6 needs a list per group because a bit can change its event: 0x400 stands for event 143 here
// but for EVENT_PREMATURE_PAGE_EJECT in the other two lists. The door event is absent because
// these variants take it from row 53.
constexpr PMLEventRule kRow6OfLate[] = {Bit(EVENT_MARKING_AGENT_MISSING, 0x40),
                                        Bit(EVENT_MARKING_AGENT_INCORRECT, 0x100),
                                        Bit(142, 0x200),
                                        Bit(143, 0x400),
                                        Bit(EVENT_MEDIA_BIN_JAM, 0x1000),
                                        Bit(146, 0x2000),
                                        Bit(EVENT_MEDIA_OUT, 0x4000),
                                        Bit(144, 0x8000),
                                        Bit(EVENT_MARKING_AGENT_FAILURE, 0x40000),
                                        Bit(EVENT_BLOCKED_ON_PAUSE, 0x1000000),
                                        Bit(145, 0x80000000)};
// The only rule list k20000 has. Rows 10, 14, 15 and 20 do not exist in that variant and its row
// 19 has no rules, so the page eject and supply events all come from this one value.
constexpr PMLEventRule kRow6Of20000[] = {Bit(EVENT_DOOR_OPEN, 0x1),
                                         Bit(EVENT_CARRIAGE_STALL, 0x2),
                                         Bit(EVENT_MARKING_AGENT_BAD_INSTALL, 0x10),
                                         Bit(EVENT_MANUAL_FEED_MEDIA, 0x20),
                                         Bit(EVENT_MARKING_AGENT_MISSING, 0x40),
                                         Bit(EVENT_MARKING_AGENT_OUT, 0x80),
                                         Bit(EVENT_MARKING_AGENT_INCORRECT, 0x100),
                                         Bit(EVENT_PREMATURE_PAGE_EJECT, 0x400),
                                         Bit(EVENT_MEDIA_JAM, 0x800),
                                         Bit(EVENT_MEDIA_OUT, 0x4000),
                                         Bit(EVENT_MARKING_AGENT_FAILURE, 0x40000),
                                         Bit(145, 0x80000000)};
// Holds for any value but zero; a zero makes the rule fail.
constexpr PMLEventRule kRow8[] = {NotEqual(135, 0)};
constexpr PMLEventRule kRow9[] = {NotEqual(136, 0)};
// Whatever the value, this holds when it came by notification and fails on a polled one. In k200
// the same event is also driven by bit 0x400 of row 6.
constexpr PMLEventRule kRow10[] = {Notified(EVENT_PREMATURE_PAGE_EJECT)};
// k200 has rules for two supplies only, hence a separate list from the four-supply one below.
constexpr PMLEventRule kRow14Of200[] = {Bit(EVENT_MARKING_AGENT1_MISSING, 0x1),
                                        Bit(EVENT_MARKING_AGENT2_MISSING, 0x2)};
constexpr auto kRow14OfLate = PerSupply(EVENT_MARKING_AGENT1_MISSING, EVENT_MARKING_AGENT2_MISSING,
                                        EVENT_MARKING_AGENT3_MISSING, EVENT_MARKING_AGENT4_MISSING);
constexpr PMLEventRule kRow15Of200[] = {Bit(EVENT_MARKING_AGENT1_INCORRECT, 0x1),
                                        Bit(EVENT_MARKING_AGENT2_INCORRECT, 0x2)};
constexpr auto kRow15OfLate =
    PerSupply(EVENT_MARKING_AGENT1_INCORRECT, EVENT_MARKING_AGENT2_INCORRECT,
              EVENT_MARKING_AGENT3_INCORRECT, EVENT_MARKING_AGENT4_INCORRECT);
constexpr PMLEventRule kRow19Of200[] = {Bit(EVENT_MARKING_AGENT1_BAD_INSTALL, 0x1),
                                        Bit(EVENT_MARKING_AGENT2_BAD_INSTALL, 0x2)};
constexpr PMLEventRule kRow20Of200[] = {Bit(EVENT_MARKING_AGENT1_FAILURE, 0x1),
                                        Bit(EVENT_MARKING_AGENT2_FAILURE, 0x2)};
// The first rule needs all four low bits. A value of 0x7 holds the first three supply events but
// not EVENT_INK_SHORT; 0xF holds all five rules at once.
constexpr PMLEventRule kRow20OfLate[] = {
    Masked(EVENT_INK_SHORT, 0xF, 0xF), Bit(EVENT_MARKING_AGENT1_FAILURE, 0x1),
    Bit(EVENT_MARKING_AGENT2_FAILURE, 0x2), Bit(EVENT_MARKING_AGENT3_FAILURE, 0x4),
    Bit(EVENT_MARKING_AGENT4_FAILURE, 0x8)};
constexpr PMLEventRule kRow25Of2000[] = {
    Bit(EVENT_TRAY1_MEDIA_OUT, 0x1), Bit(EVENT_TRAY2_MEDIA_OUT, 0x2), Bit(EVENT_MEDIA_OUT, 0x4)};
// The k2000 list plus the third tray on bit 0x20. EVENT_MEDIA_OUT is also in row 6 of these
// variants, on bit 0x4000, so two objects drive that event.
constexpr PMLEventRule kRow25Of40000[] = {
    Bit(EVENT_TRAY1_MEDIA_OUT, 0x1), Bit(EVENT_TRAY2_MEDIA_OUT, 0x2), Bit(EVENT_MEDIA_OUT, 0x4),
    Bit(EVENT_TRAY3_MEDIA_OUT, 0x20)};
constexpr auto kRow27 = PerSupply(EVENT_AGENT_SUPPLY1_OUT, EVENT_AGENT_SUPPLY2_OUT,
                                  EVENT_AGENT_SUPPLY3_OUT, EVENT_AGENT_SUPPLY4_OUT);
constexpr auto kRow28 = PerSupply(EVENT_AGENT_SUPPLY1_MISSING, EVENT_AGENT_SUPPLY2_MISSING,
                                  EVENT_AGENT_SUPPLY3_MISSING, EVENT_AGENT_SUPPLY4_MISSING);
constexpr auto kRow29 = PerSupply(EVENT_AGENT_SUPPLY1_INCORRECT, EVENT_AGENT_SUPPLY2_INCORRECT,
                                  EVENT_AGENT_SUPPLY3_INCORRECT, EVENT_AGENT_SUPPLY4_INCORRECT);
constexpr auto kRow30 = PerSupply(EVENT_AGENT_SUPPLY1_FAILURE, EVENT_AGENT_SUPPLY2_FAILURE,
                                  EVENT_AGENT_SUPPLY3_FAILURE, EVENT_AGENT_SUPPLY4_FAILURE);
constexpr auto kRow31 = PerSupply(EVENT_AGENT_SUPPLY1_NEAR_EXPIRY, EVENT_AGENT_SUPPLY2_NEAR_EXPIRY,
                                  EVENT_AGENT_SUPPLY3_NEAR_EXPIRY, EVENT_AGENT_SUPPLY4_NEAR_EXPIRY);
constexpr auto kRow32 = PerSupply(EVENT_AGENT_SUPPLY1_EXPIRED, EVENT_AGENT_SUPPLY2_EXPIRED,
                                  EVENT_AGENT_SUPPLY3_EXPIRED, EVENT_AGENT_SUPPLY4_EXPIRED);
// The door is bit 0x2 of this object, not bit 0x1 as in the row 6 lists of k200 and k20000.
constexpr PMLEventRule kRow53[] = {Bit(EVENT_DOOR_OPEN, 0x2), Bit(EVENT_BACK_DOOR_OPEN, 0x4),
                                   Bit(EVENT_LATCH_OPEN, 0x8)};
constexpr auto kRow67 = PerSupply(EVENT_AGENT_SUPPLY1_LOW, EVENT_AGENT_SUPPLY2_LOW,
                                  EVENT_AGENT_SUPPLY3_LOW, EVENT_AGENT_SUPPLY4_LOW);
// The first two rules are opposites, so exactly one of them holds for any value. At 28 only event
// 147 holds; at 38 both 148 and EVENT_MANUAL_FEED_MEDIA hold.
constexpr PMLEventRule kRow71Of2000[] = {Equal(147, 28), NotEqual(148, 28),
                                         Equal(EVENT_MANUAL_FEED_MEDIA, 38)};
constexpr PMLEventRule kRow75Of40000[] = {Equal(147, 28), Equal(EVENT_OUTPUT_BIN_FULL, 34)};

// Attaches one rule list to a row in the variants of its mask. Build copies the pointer and count,
// not the rules, so several variants share one array.
struct RuleSpec {
  int fRow;
  uint8_t fTables;
  const PMLEventRule* fRules;
  uint16_t fCount;
};

// The length is deduced from the array, so adding a rule to a list needs no count changed by hand.
template <size_t N>
constexpr RuleSpec Rules(int row, uint8_t tables, const PMLEventRule (&rules)[N]) {
  return {row, tables, rules, static_cast<uint16_t>(N)};
}
// Takes the lists made by PerSupply. The argument has to be a named static array: a pointer into a
// temporary result could not be kept in a constexpr table.
template <size_t N>
constexpr RuleSpec Rules(int row, uint8_t tables, const std::array<PMLEventRule, N>& rules) {
  return {row, tables, rules.data(), static_cast<uint16_t>(N)};
}

// The order of entries is free, but a row may get at most one list per variant, and that row must
// be filled in every variant the mask names. Row 25 shows the split: one entry for k2000, one for
// k40000 and k80000.
constexpr RuleSpec kRuleLists[] = {
    Rules(6, k200, kRow6Of200),
    Rules(6, kLate, kRow6OfLate),
    Rules(6, k20000, kRow6Of20000),
    Rules(8, k200, kRow8),
    Rules(9, k200, kRow9),
    Rules(10, kNot20000, kRow10),
    Rules(14, k200, kRow14Of200),
    Rules(14, kLate, kRow14OfLate),
    Rules(15, k200, kRow15Of200),
    Rules(15, kLate, kRow15OfLate),
    Rules(19, k200, kRow19Of200),
    Rules(20, k200, kRow20Of200),
    Rules(20, kLate, kRow20OfLate),
    Rules(25, k2000, kRow25Of2000),
    Rules(25, k40000 | k80000, kRow25Of40000),
    Rules(27, kLate, kRow27),
    Rules(28, kLate, kRow28),
    Rules(29, kLate, kRow29),
    Rules(30, kLate, kRow30),
    Rules(31, kLate, kRow31),
    Rules(32, kLate, kRow32),
    Rules(53, kLate, kRow53),
    Rules(67, kLate, kRow67),
    Rules(71, k2000, kRow71Of2000),
    Rules(75, k40000, kRow75Of40000),
};

using Table = std::array<PMLObjectEntry, kPMLTableRows>;

// Parses dotted arcs into the row's id; a malformed id stops the build.
constexpr void SetId(PMLObjectEntry& entry, const char* dotted) {
  int arcs = 0;
  unsigned arc = 0;
  bool digits = false;
  for (const char* p = dotted;; ++p) {
    // Digits build up the current arc; a dot or the terminating zero falls through and stores it,
    // so the last arc needs no code of its own after the loop.
    if (*p >= '0' && *p <= '9') {
      arc = arc * 10 + static_cast<unsigned>(*p - '0');
      digits = true;
      // Tested after each digit, so arc cannot grow far enough to wrap: "256" goes 2, 25, 256 and
      // stops there. A throw reached during constant evaluation is a compile error, not an
      // exception at run time.
      if (arc > 255) throw "an arc over one byte";
      continue;
    }
    // The digits flag rejects an empty arc, as in "1..2", a leading or trailing dot, or an empty
    // string.
    if ((*p != '.' && *p != '\0') || !digits) throw "a malformed object id";
    // Must come before the store, as arcs would otherwise index past the eight bytes of fId.
    if (arcs == kPMLMaxIdLength) throw "an object id over 8 arcs";
    entry.fId[arcs++] = static_cast<uint8_t>(arc);
    arc = 0;
    digits = false;
    if (*p == '\0') break;
  }
  if (arcs < 4) throw "an object id under 4 arcs";
  entry.fIdLength = static_cast<uint8_t>(arcs);
}

// One variant's rows; a row filled twice, or a rule list on an empty row,
// stops the build.
constexpr Table Build(uint8_t variant) {
  // Value-initialised, so rows that no entry fills keep length 0, a null rule pointer and a count
  // of 0.
  Table table{};
  for (const RowSpec& spec : kRows) {
    if (!(spec.fTables & variant)) continue;
    if (spec.fRow < 0 || spec.fRow >= kPMLTableRows) throw "a row out of the table";
    PMLObjectEntry& entry = table[static_cast<size_t>(spec.fRow)];
    // Catches two entries for the same row whose masks overlap; without it the later one would
    // silently replace the earlier.
    if (entry.Filled()) throw "a row filled twice";
    SetId(entry, spec.fId);
    entry.fType = spec.fType;
    entry.fFlags = spec.fFlags;
  }
  // Runs after all rows are placed, because a rule list is accepted only on a filled row.
  for (const RuleSpec& spec : kRuleLists) {
    if (!(spec.fTables & variant)) continue;
    // An index beyond the array is not a constant expression, so a wrong row number here also
    // fails the build.
    PMLObjectEntry& entry = table[static_cast<size_t>(spec.fRow)];
    if (!entry.Filled() || entry.fRules) throw "a rule list on an empty or ruled row";
    entry.fRules = spec.fRules;
    entry.fRuleCount = spec.fCount;
  }
  return table;
}

// Declaring the tables constexpr forces Build to run in the compiler, which turns its throws into
// build errors. They have static storage, so the pointers handed out below stay valid for the
// whole run.
constexpr Table kTable200 = Build(k200);
constexpr Table kTable2000 = Build(k2000);
constexpr Table kTable20000 = Build(k20000);
constexpr Table kTable40000 = Build(k40000);
constexpr Table kTable80000 = Build(k80000);

}  // namespace

// Returns the first of kPMLTableRows rows, never null; the caller indexes it by row number and
// does not own it.
const PMLObjectEntry* PMLObjectTable(uint32_t mibType) {
  switch (mibType) {
    case kPMLMib200:
      return kTable200.data();
    case kPMLMib20000:
      return kTable20000.data();
    case kPMLMib40000:
      return kTable40000.data();
    case kPMLMib80000:
      return kTable80000.data();
    // kPMLMib2000 has no case of its own and lands here together with kPMLMibUnknown and every
    // unlisted value.
    default:
      return kTable2000.data();
  }
}

// Always yields a usable table: with no bus, no name, a failed lookup or a type of 0, the type
// stays kPMLMibUnknown, which maps to table 0x2000.
const PMLObjectEntry* SelectPMLObjectTable(const char* realName, uint32_t* mibType) {
  uint32_t type = kPMLMibUnknown;
  uint32_t found = 0;
  Bus* bus = Bus::Instance();
  // The null checks must precede the call, and found is trusted only after the call succeeds.
  if (bus && realName && bus->GetPMLMIB(realName, &found) && found != 0) type = found;
  // Reports the type looked up, not the table chosen: a model of type 0x30000 stores 0x30000 here
  // while the rows returned are those of 0x2000.
  if (mibType) *mibType = type;
  return PMLObjectTable(type);
}
