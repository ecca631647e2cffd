// Usage counters and supply states of the printer-information document.
//
// Usage counter block (query 138: byte 0, then 512 block bytes; numbers
// unsigned big-endian, offsets into the block):
//   4 legal | 8, 12 letter_a4 | 20 others | 28 32 36 40 ink counts of pens 1-4
//   60 64 68 plain | 84 88 trays 1, 2  (all 32-bit)
//   257 + 4k application ids 1-9 | 295 inkjet | 339 photo | 345 transparency
//   353 357 361 365 369 users 1-5 | 377 379 381 job types 1-3 | 473 user 6
//   (all 16-bit)
// Query 162: 16-bit capacity codes of pens 1-4 at bytes 2, 4, 6, 8 (host
// order). Query 161: flags at 1-4 missing, 5-8 low, 9-12 out, 13-16 faulty.
// Query 102: levels at 1-4. Query 103: 32-bit states at 4, 8, 12, 16 and
// missing marks at 20, 24, 28, 32.
// Device status text: printheads at characters 17, 21, 25, 29 and
// cartridges at 33, 37, 41, 45, four hexadecimal characters each.
#include "toolbox/app/usagecounters.h"

#include <cstdio>
#include <cstring>

#include "support/lebytes.h"
#include "toolbox/app/pmlnumber.h"
#include "toolbox/app/printerinfodocument.h"
#include "toolbox/app/printerstatus.h"

namespace {

// Indexed by pen number minus one; the collectors loop from 1 to 4 and subtract one here and in
// UsagePens.
const char* const kColorIds[4] = {"black", "cyan", "magenta", "yellow"};
const char* const kPrintheadNumbers[4] = {"K5121A", "K5122A", "K5123A", "K5124A"};
constexpr const char* kSupplyUnits = "microliters";
// Microlitres per raw ink count: the black pen's, and the colour pens'.
constexpr double kBlackInkFactor = 4.608;
// Raw counts differ in scale by pen: 1000 counts are 4608 microlitres for black and 1024 for a
// colour.
constexpr double kColorInkFactor = 1.024;

// Zero-based index of the first cartridge's group; pen i starts at 33 + 4 * (i - 1), so pen 4
// starts at 45.
constexpr size_t kCartridgeChars = 33;
// Four groups of four characters from 17 end at 32, directly before the cartridges.
constexpr size_t kPrintheadChars = 17;

// Ties a PJL counter to the id and name its count gets in the document. Table order is both the
// order of asking and the order of the items.
struct Counted {
  int counter;
  int32_t id;
  const char* name;
};
// Ids and names must match those CollectNetworkCounters writes out by hand, so that both port
// kinds give the same items.
const Counted kLocalSizes[] = {{210, 1, "letter_a4"}, {211, 2, "legal"}, {212, 3, "others"}};
const Counted kLocalTypes[] = {
    {90, 1, "plain"}, {91, 2, "inkjet"}, {92, 3, "photo"}, {93, 4, "transparency"}};
// This counter's text is read character by character, one type digit per pen, and not as a number.
constexpr int kTypeDigitsCounter = 250;
constexpr int kFirstInkCounter = 120;
constexpr int kFirstUserCounter = 221;
constexpr int kUsers = 6;
constexpr int kFirstApplicationCounter = 231;
constexpr int kApplications = 9;
constexpr int kFirstTrayCounter = 214;
constexpr int kFirstJobTypeCounter = 216;

// The sixth user does not follow the step of 4 of the first five, hence a table and not a formula.
const size_t kBlockUserOffsets[kUsers] = {353, 357, 361, 365, 369, 473};
constexpr size_t kBlockFirstApplication = 257;

// The leading decimal number of a counter text (0 for none), kept inside
// 32 bits.
int64_t LeadingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // At most one sign is consumed, so "+-5" has no digits after its sign and gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication far inside 64 bits, however long the
    // text. "99999999999" ends as 4294967295.
    if (value > 0xFFFFFFFFll) value = 0xFFFFFFFFll;
  }
  return negative ? -value : value;
}

// An unanswered counter counts as 0. The optional flag tells that apart from a counter that
// answered with 0 or with an empty text.
int32_t Counter32(CPrinterStatus& status, int counter, bool* answered = nullptr) {
  std::string text;
  const int ok = status.QueryPjlCounter(counter, text);
  if (answered) *answered = ok != 0;
  return CounterNumber(text);
}

// An id as at least four lower-case hexadecimal digits.
std::string HexId(uint32_t value) {
  // Eight digits and the terminator fit easily. The width is a minimum: 10 gives "000a", while a
  // negative counter such as -1 gives "ffffffff".
  char text[16];
  std::snprintf(text, sizeof text, "%04lx", static_cast<unsigned long>(value));
  return text;
}

// Offsets count from the start of the block, so the record's leading byte is not part of them.
// User 6 at 473 is read as base 256 plus 217, which is byte 474 of the record.
uint32_t Block(const uint8_t* record, int kind, size_t offset) {
  // The first 256 block bytes are read with base 0, the rest with base 256.
  const size_t base = offset >= 256 ? 256 : 0;
  return ReadPmlNumber(record, kUsageCountersSize, kind, offset - base, base);
}

// Here pen counts from 0, so black and cyan share one standard code and magenta and yellow the
// other. Code 265 on black gives 28000 and not 26500, but on yellow it is an ordinary code and
// gives 26500. The largest code gives 6553500, well inside 32 bits.
int32_t NetworkCapacity(int pen, uint16_t code) {
  // The printer reports the standard pens by a code of their own.
  const uint16_t standard = pen < 2 ? 0x109 : 0x1A;
  return code == standard ? 28000 : int32_t{code} * 100;
}

// A hexadecimal digit's value, or -1.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The hexadecimal number of up to four characters, stopping at the first
// one that is no digit.
uint32_t HexNumber(std::string_view chars) {
  uint32_t value = 0;
  for (size_t i = 0; i < chars.size() && i < 4; ++i) {
    const int digit = HexValue(chars[i]);
    // Digits already read are not shifted up to make four places: "1G3x" is 1, not 0x1000, and
    // "18" is 24.
    if (digit < 0) break;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// substr throws when its start lies beyond the text, so a short status text is caught first. The
// result may hold fewer than four characters, which the decoders accept.
std::string_view FourChars(std::string_view text, size_t at) {
  if (at >= text.size()) return {};
  return text.substr(at, 4);
}

}  // namespace

// Going through the unsigned type wraps counts of the upper half instead of clamping them:
// "4294967295" becomes -1, and "-5" stays -5.
int32_t CounterNumber(const std::string& text) {
  return static_cast<int32_t>(static_cast<uint32_t>(LeadingNumber(text)));
}

// Text "3177" of counter 250 gives 28000, 14000, 69000 and 69000 for pens 1 to 4.
int32_t CapacityOfTypeDigit(char digit) {
  switch (digit) {
    case '1':
      return 14000;
    case '2':
      return 19000;
    case '3':
      return 28000;
    case '4':
      return 42000;
    case '7':
      return 69000;
    default:
      return 0;
  }
}

// Here pen counts from 1. The two black capacities have separate numbers, while a colour pen has
// one number for both of its capacities. The result is never null and points to static text, so
// callers need not free or copy it.
const char* CartridgeProductNumber(int pen, int32_t capacity) {
  if (pen == 1) return capacity == 28000 ? "K5128A" : capacity == 69000 ? "K5129A" : "";
  static const char* const kColorNumbers[3] = {"K5125A", "K5126A", "K5127A"};
  if (pen >= 2 && pen <= 4 && (capacity == 14000 || capacity == 28000))
    return kColorNumbers[pen - 2];
  return "";
}

// Items are added whether or not their counters answer, so the document has the same shape for a
// silent printer. The order of the calls is the order in which the printer is asked, and the tests
// check it.
bool CollectLocalCounters(CPrinterInfoDocument& document, CPrinterStatus& status, UsagePens& pens) {
  std::string digits;
  // The result is not needed: without a text the capacities become 0, as they do for pens past the
  // end of a short one.
  status.QueryPjlCounter(kTypeDigitsCounter, digits);
  for (int pen = 0; pen < 4; ++pen)
    pens.fCapacity[pen] =
        static_cast<size_t>(pen) < digits.size() ? CapacityOfTypeDigit(digits[pen]) : 0;

  bool inkAnswered = false;
  // The black pen's counter alone decides the return value; passing the flag for the other pens
  // would let the last one overwrite it.
  for (int pen = 0; pen < 4; ++pen)
    pens.fInkCount[pen] =
        Counter32(status, kFirstInkCounter + pen, pen == 0 ? &inkAnswered : nullptr);

  for (const Counted& c : kLocalSizes)
    document.AddMediaSize(c.id, c.name, Counter32(status, c.counter));
  for (const Counted& c : kLocalTypes)
    document.AddMediaType(c.id, c.name, Counter32(status, c.counter));
  for (int k = 0; k < kUsers; ++k)
    document.AddUser(k + 1, HexId(static_cast<uint32_t>(Counter32(status, kFirstUserCounter + k))));
  for (int k = 0; k < kApplications; ++k)
    document.AddApplication(
        k + 1, HexId(static_cast<uint32_t>(Counter32(status, kFirstApplicationCounter + k))));
  for (int k = 0; k < 2; ++k) document.TrayPageCount[k] = Counter32(status, kFirstTrayCounter + k);
  for (int k = 0; k < 3; ++k)
    document.JobTypeCount[k] = Counter32(status, kFirstJobTypeCounter + k);
  return inkAnswered;
}

// Both queries' results are ignored because the buffers start zeroed: a failed query then reads as
// counts of 0, ids "0000" and capacities of 0. Items are added in any case.
void CollectNetworkCounters(CPrinterInfoDocument& document, CPrinterStatus& status,
                            UsagePens& pens) {
  uint8_t record[kUsageCountersSize] = {};
  status.Query(kQueryUsageCounters, record, sizeof record);
  auto u32 = [&](size_t offset) { return Block(record, kPmlNumber32, offset); };
  auto u16 = [&](size_t offset) { return Block(record, kPmlNumber16, offset); };
  auto count = [](uint32_t v) { return static_cast<int32_t>(v); };

  for (int pen = 0; pen < 4; ++pen) pens.fInkCount[pen] = u32(28 + 4 * static_cast<size_t>(pen));
  document.TrayPageCount[0] = count(u32(84));
  document.TrayPageCount[1] = count(u32(88));
  document.JobTypeCount[0] = count(u16(377));
  document.JobTypeCount[1] = count(u16(379));
  document.JobTypeCount[2] = count(u16(381));

  // The halves are added unsigned before the conversion, so a large sum wraps and is not a signed
  // overflow.
  document.AddMediaSize(1, "letter_a4", count(u32(12) + u32(8)));
  document.AddMediaSize(2, "legal", count(u32(4)));
  document.AddMediaSize(3, "others", count(u32(20)));
  document.AddMediaType(1, "plain", count(u32(68) + u32(64) + u32(60)));
  document.AddMediaType(2, "inkjet", count(u16(295)));
  document.AddMediaType(3, "photo", count(u16(339)));
  document.AddMediaType(4, "transparency", count(u16(345)));

  // Unlike the big-endian counter block, these codes are loaded in host order, from byte 2 on.
  uint8_t capacity[kSupplyCapacitySize] = {};
  status.Query(kQuerySupplyCapacity, capacity, sizeof capacity);
  for (int pen = 0; pen < 4; ++pen)
    pens.fCapacity[pen] = NetworkCapacity(pen, LoadU16(capacity + 2 + 2 * pen));

  for (int k = 0; k < kUsers; ++k) document.AddUser(k + 1, HexId(u16(kBlockUserOffsets[k])));
  for (int k = 0; k < kApplications; ++k)
    document.AddApplication(k + 1, HexId(u16(kBlockFirstApplication + 4 * static_cast<size_t>(k))));
}

// Character 0 tells whether the pen is there, character 1 holds ink and fault bits, character 2
// confirms a fault, and the low seven bits of the whole number are the level. Later tests
// overwrite earlier ones, so missing beats faulty and faulty beats the ink states.
void DecodeCartridgeState(std::string_view chars, CartridgeState& record) {
  auto at = [&](size_t i) { return i < chars.size() ? chars[i] : '\0'; };
  // The flags are the digits' values: a letter's character code would set
  // bits its digit does not have ('C' would read as low on ink).
  auto value = [&](size_t i) {
    const int v = HexValue(at(i));
    return v < 0 ? 0 : v;
  };
  record.fState.clear();
  // Bit 0 belongs to the fault test and is masked off. With bit 3 set no ink state applies: '7'
  // gives 6 and is out of ink, but 'C' gives 12 and is neither.
  const int low = value(1) & 0x0E;
  if (low == 2)
    record.fState = "low_on_ink";
  else if (low == 4 || low == 6)
    record.fState = "out_of_ink";
  // Both bits are needed: "1333" is faulty, while "1700" stays out of ink.
  if ((value(1) & 1) && (value(2) & 1)) record.fState = "faulty";
  // Compares the character itself, so an absent one is not taken for '0' and an empty text ends as
  // inserted.
  if (at(0) == '0') record.fState = "missing";
  // "1250" is 0x1250, whose low seven bits are 0x50, a level of 80.
  record.fLevel = static_cast<int32_t>(HexNumber(chars) & 0x7F);
  if (record.fState.empty()) record.fState = "inserted";
}

// A zero top digit wins over the fault bits. Short text is not padded, so "8" is 0x0008 and reads
// as missing, and so does an empty text.
void DecodePrintheadState(std::string_view chars, std::string& state) {
  const uint32_t v = HexNumber(chars);
  state = (v & 0xF000) == 0 ? "missing" : (v & 0x180) != 0 ? "faulty" : "inserted";
}

void CollectCartridges(CPrinterInfoDocument& document, CPrinterStatus& status,
                       std::string_view deviceStatus, const UsagePens& pens) {
  uint8_t flags[kSupplyFlagsSize] = {};
  uint8_t levels[kSupplyLevelsSize] = {};
  // Query 102 is sent only after 161 has succeeded. If either fails, all four pens come from the
  // text, so flags are never mixed with text levels.
  const bool fromFlags = status.Query(kQuerySupplyFlags, flags, sizeof flags) &&
                         status.Query(kQuerySupplyLevels, levels, sizeof levels);
  for (int i = 1; i <= 4; ++i) {
    CartridgeState state;
    if (fromFlags) {
      // The first match wins, and faulty comes last here, whereas in the status text it overrides
      // the ink states. Only the value 1 counts as set.
      state.fState = flags[i] == 1        ? "missing"
                     : flags[8 + i] == 1  ? "out_of_ink"
                     : flags[4 + i] == 1  ? "low_on_ink"
                     : flags[12 + i] == 1 ? "faulty"
                                          : "inserted";
      state.fLevel = levels[i];
    } else {
      DecodeCartridgeState(FourChars(deviceStatus, kCartridgeChars + 4 * (i - 1)), state);
    }
    const int32_t capacity = pens.fCapacity[i - 1];
    document.AddCartridge(i, kColorIds[i - 1], kSupplyUnits, CartridgeProductNumber(i, capacity),
                          state.fState, capacity, state.fLevel);
  }
  for (int i = 1; i <= 4; ++i)
    document.AddCartridgeUsage(
        i, kColorIds[i - 1], kSupplyUnits,
        pens.fInkCount[i - 1] * (i == 1 ? kBlackInkFactor : kColorInkFactor));
}

void CollectPrintheads(CPrinterInfoDocument& document, CPrinterStatus& status,
                       std::string_view deviceStatus) {
  uint8_t record[kPrintheadInfoSize] = {};
  const bool answered = status.Query(kQueryPrintheads, record, sizeof record) != 0;
  for (int i = 1; i <= 4; ++i) {
    std::string state;
    if (answered) {
      const size_t k = 4 * static_cast<size_t>(i - 1);
      // Only 1 marks a missing head and only state 6 a faulty one; other values read as inserted.
      // Missing is tested first and hides a fault.
      state = LoadU32(record + 20 + k) == 1  ? "missing"
              : LoadU32(record + 4 + k) == 6 ? "faulty"
                                             : "inserted";
    } else {
      DecodePrintheadState(FourChars(deviceStatus, kPrintheadChars + 4 * (i - 1)), state);
    }
    document.AddPrinthead(i, kColorIds[i - 1], kPrintheadNumbers[i - 1], state);
  }
}
