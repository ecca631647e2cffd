// The status queries of a PML session: each id fills its zeroed record from
// the object rows, and the level queries fall back on the device status
// string (and the "Ink level" cache) where the objects give nothing. Every
// write is bounded by the record's size.
#include <algorithm>
#include <cstring>

#include "platform/win32/base/sysinfo.h"
#include "support/lebytes.h"
#include "toolbox/bus/inklevelcache.h"
#include "toolbox/bus/pmlsession.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/bus/statusfallback.h"
#include "toolbox/bus/supplyexpiry.h"

namespace {

// These row lists run in parallel: index i is the same supply in both, with the text row right
// after the kind row (42 and 43, 45 and 46).
constexpr uint16_t kSupplyTextRows[] = {43, 46, 49, 52};
constexpr uint16_t kSupplyKindRows[] = {42, 45, 48, 51};
constexpr uint16_t kLevelRows[] = {71, 72, 73, 74};
constexpr uint16_t kHeadRows[] = {33, 35, 37, 39};
constexpr uint16_t kHeadStateRow = 14;
constexpr uint32_t kAnySize = 0;
// Marks a level that could not be read, as opposed to a level of 0.
constexpr uint8_t kLevelUnknown = 0xFE;

// The record size each answered id requires (kAnySize: none); 0 for the
// ids the session does not answer.
struct QuerySize {
  uint16_t fFirst;
  uint16_t fLast;
  uint32_t fSize;
};
constexpr QuerySize kQuerySizes[] = {
    {101, 101, 168}, {102, 102, 20},       {103, 103, 40},       {109, 114, 240},
    {116, 120, 200}, {122, 122, 200},      {133, 133, 200},      {123, 124, 32},
    {132, 132, 32},  {136, 136, 262},      {137, 137, kAnySize}, {138, 138, kAnySize},
    {139, 139, 18},  {146, 147, 16},       {148, 148, kAnySize}, {154, 154, 32},
    {158, 158, 12},  {159, 159, kAnySize}, {160, 160, 40},       {161, 161, 18},
    {162, 162, 12},
};

// The ranges do not overlap, so the first match is the only one. Ids in the gaps, such as 115 or
// 121, get null and are refused by Query.
const QuerySize* SizeOf(uint16_t id) {
  for (const QuerySize& q : kQuerySizes)
    if (id >= q.fFirst && id <= q.fLast) return &q;
  return nullptr;
}

// The record of one query: reads of the session's rows into fields that
// never reach past the record.
class Record {
 public:
  Record(const CPMLSession& session, uint8_t* bytes, uint32_t size)
      : fSession(session), fBytes(bytes), fSize(size) {}

  // Sends a get to the device through the object. On failure *value is 0, whether the row has no
  // object or the read failed, so callers may store it without looking at the result.
  bool Value(uint16_t row, uint32_t* value) const {
    *value = 0;
    CPMLObject* object = fSession.Object(row);
    return object && object->GetValue(value, nullptr) == 0;
  }
  // The row's text into the field at `at` of `capacity` bytes.
  bool Text(uint16_t row, uint32_t at, uint32_t capacity) const {
    CPMLObject* object = fSession.Object(row);
    if (!object || at >= fSize) return false;
    // The field shrinks to what is left of the record: at 160 in a record of 168, a capacity of 32
    // becomes 8. The check of at above keeps the subtraction from wrapping. Text that does not fit
    // makes the call fail.
    return object->GetString(reinterpret_cast<char*>(fBytes + at), std::min(capacity, fSize - at),
                             nullptr) == 0;
  }
  void Byte(uint32_t at, uint8_t value) const {
    if (at < fSize) fBytes[at] = value;
  }
  void U16(uint32_t at, uint16_t value) const {
    // A word is written whole or not at all. Queries without a required size count on this, as
    // fields beyond a short record are silently dropped.
    if (at + 2 <= fSize) StoreU16(fBytes + at, value);
  }
  void U32(uint32_t at, uint32_t value) const {
    if (at + 4 <= fSize) StoreU32(fBytes + at, value);
  }
  void Put(uint32_t at, const char* text) const {
    if (at >= fSize) return;
    const size_t room = fSize - at;
    // The early return leaves room at 1 or more, so there is a place for the terminator. Longer
    // text is cut.
    const size_t length = std::min(std::strlen(text), room - 1);
    std::memcpy(fBytes + at, text, length);
    fBytes[at + length] = 0;
  }
  uint8_t* Bytes() const { return fBytes; }
  uint32_t Size() const { return fSize; }

 private:
  const CPMLSession& fSession;
  uint8_t* fBytes;
  uint32_t fSize;
};

CalendarDate Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

int SupplyInfo(const Record& r) {
  uint32_t value = 0;
  // Only whether row 31 can be read matters here. Its value is not used, and the variable is
  // reused below.
  if (!r.Value(31, &value)) return 0;
  const CalendarDate today = Today();
  for (uint32_t i = 0; i < 4; ++i) {
    r.U16(2 + 2 * i, 0);
    const uint32_t at = 14 + 32 * i;
    if (!r.Text(kSupplyTextRows[i], at, 32)) return 0;
    // Works in place on the text just read: "K5128A~3652" leaves "K5128A" in the field and gives
    // the date back. It has to follow the Text call for the same supply.
    const SupplyExpiry expiry = CutPartNumber(reinterpret_cast<char*>(r.Bytes() + at), 32);
    // Without a date the day, month and year fields keep the zeros the record came with.
    if (!expiry.fHasDate) continue;
    r.U16(142 + 2 * i, expiry.fDate.fDay);
    r.U16(150 + 2 * i, expiry.fDate.fMonth);
    r.U16(158 + 2 * i, static_cast<uint16_t>(expiry.fDate.fYear));
    if (NearExpiry(today, expiry.fDate)) r.U16(2 + 2 * i, 1);
  }
  for (uint32_t i = 0; i < 4; ++i) {
    // The part numbers are already in the record by now, so an answer of 0 does not mean the
    // record is still empty.
    if (!r.Value(kSupplyKindRows[i], &value)) return 0;
    r.Byte(10 + i, static_cast<uint8_t>(value));
  }
  return 1;
}

// Id 103 asks with values and id 160 without, which leaves bytes 4 to 19 alone. Each of the low
// four state bits has its own 32-bit word: a state of 5 sets the words at 20 and 28.
int HeadInfo(const Record& r, bool values) {
  uint32_t value = 0;
  if (values) {
    for (uint32_t i = 0; i < 4; ++i) {
      if (!r.Value(kHeadRows[i], &value)) return 0;
      r.U32(4 + 4 * i, value);
    }
  }
  if (!r.Value(kHeadStateRow, &value)) return 0;
  for (uint32_t bit = 0; bit < 4; ++bit)
    if (value & (1u << bit)) r.U32(20 + 4 * bit, 1);
  return 1;
}

// Id 109 runs the five steps and the other ids just their own. The word at 4 collects the flags of
// the steps that worked, so if row 54 alone can be read, 109 gives flags 1.
int HardwareInfo(const Record& r, uint16_t id) {
  struct Step {
    uint16_t fId;
    uint16_t fRow;
    uint32_t fAt;
    uint32_t fCapacity;  // 0: a value into the 32-bit word at fAt
    uint16_t fFlag;
  };
  static constexpr Step kSteps[] = {{110, 4, 40, 64, 2},
                                    {111, 5, 104, 64, 4},
                                    {112, 54, 8, 32, 1},
                                    {113, 3, 168, 0, 8},
                                    {114, 60, 172, 64, 16}};
  uint16_t flags = 0;
  int failures = 0;
  r.U32(4, 0);
  for (const Step& step : kSteps) {
    if (id != 109 && id != step.fId) continue;
    bool ok = false;
    if (step.fCapacity) {
      ok = r.Text(step.fRow, step.fAt, step.fCapacity);
    } else {
      uint32_t value = 0;
      ok = r.Value(step.fRow, &value);
      if (ok) r.U32(step.fAt, value);
    }
    if (ok) {
      flags = static_cast<uint16_t>(flags | step.fFlag);
    } else {
      ++failures;
      // Ids 111 to 114 fail along with their step. Id 110 goes on and answers 1 with flags 0,
      // while 109 fails only when none of its steps worked.
      if (id >= 111) return 0;
    }
  }
  r.U32(4, flags);
  if (id == 109) return failures == 5 ? 0 : 1;
  return 1;
}

// Id 116 runs the steps in the order written here, the others only their own. A failed step ends
// the query, except 118, which only records its outcome in last; under 116 step 133 then
// overwrites it.
int EngineInfo(const Record& r, uint16_t id) {
  const auto runs = [id](uint16_t step) { return id == 116 || id == step; };
  uint32_t value = 0;
  int last = 1;
  if (runs(117)) {
    last = r.Value(7, &value) ? 1 : 0;
    if (!last) return 0;
    r.U32(4, value);
  }
  if (runs(119)) {
    last = r.Text(57, 12, 64) ? 1 : 0;
    if (!last) return 0;
  }
  if (runs(120)) {
    last = r.Text(58, 76, 40) ? 1 : 0;
    if (!last) return 0;
  }
  if (runs(122)) {
    r.Put(156, "unsupported");
    last = 1;
  }
  if (runs(118)) {
    r.U16(8, 1);
    // Row 23 is asked only when row 6 cannot be read. The flag at 8 starts at 1 and is cleared by
    // a nonzero value from whichever row answered, so with neither it stays 1.
    last = r.Value(6, &value) || r.Value(23, &value) ? 1 : 0;
    if (last && value != 0) r.U16(8, 0);
  }
  if (runs(133)) {
    r.U16(10, 0);
    if (!r.Value(0, &value)) return 0;
    if (value & 1) r.U16(10, 1);
    last = 1;
  }
  return last;
}

// The text takes bytes 1 to 256, its terminator goes no further than byte 257 and the length
// follows at 258. These writes bypass the bounded setters and rely on Query having checked the
// size of 262.
int StatusString(const Record& r, CIOChannel* channel) {
  if (!channel) return 0;
  uint32_t length = 0;
  char* text = reinterpret_cast<char*>(r.Bytes() + 1);
  if (!channel->ReadStatus(text, 256, &length, "")) return 0;
  // Clamped again before it is used as an index, so the terminator stays in front of the length
  // field whatever the channel reports.
  length = std::min<uint32_t>(length, 256);
  text[length] = '\0';
  if (text[0] == '\0') return 0;
  r.U16(258, static_cast<uint16_t>(length));
  return 1;
}

}  // namespace

int CPMLSession::Query(CQuery* query, uint16_t) {
  if (!query || !query->Buffer()) return 0;
  const QuerySize* size = SizeOf(query->Id());
  // The size has to match exactly. The branches that pass raw bytes on without a size depend on
  // this check, or on one of their own where the size is free.
  if (!size || (size->fSize != kAnySize && query->Size() != size->fSize)) return 0;
  return AnswerQuery(query->Id(), query->Buffer(), query->Size());
}

// Many branches write only the fields they have something for, so the record has to arrive zeroed.
int CPMLSession::AnswerQuery(uint16_t id, uint8_t* bytes, uint32_t size) {
  const Record r(*this, bytes, size);
  uint32_t value = 0;
  switch (id) {
    case 101:
      return SupplyInfo(r);
    case 102: {
      int levels = 0;
      int kinds = 0;
      for (uint32_t i = 0; i < 4; ++i) {
        levels += r.Value(kLevelRows[i], &value) ? 1 : 0;
        // Only the low byte is kept: a level of 0x70A is stored as 10. A level that cannot be read
        // is stored as 0.
        r.Byte(1 + i, static_cast<uint8_t>(value));
        r.U16(10 + 2 * i, 0);
        kinds += r.Value(kSupplyKindRows[i], &value) ? 1 : 0;
        r.Byte(5 + i, static_cast<uint8_t>(value));
      }
      // One level and one kind are enough to answer from the objects, with unread ones left at 0.
      // Otherwise the cache is used, which is keyed by printer name so that printers do not share
      // levels.
      if (levels && kinds) return 1;
      const CInkLevelCache cache(kInkLevelKeySupply, fPrinterName.c_str());
      return AnswerFromInkLevelCache(fChannel.get(), cache, InkLevelLayout::kSupply, bytes);
    }
    case 103:
      return HeadInfo(r, true);
    case 109:
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
      return HardwareInfo(r, id);
    case 116:
    case 117:
    case 118:
    case 119:
    case 120:
    case 122:
    case 133:
      return EngineInfo(r, id);
    case 123:
    case 124:
    case 132:
      // Id 123 gets both the zero word and the text, 124 only the word and 132 only the text.
      if (id != 132) r.U32(4, 0);
      if (id != 124) r.Put(8, "unsupported");
      return 1;
    case 136:
      return StatusString(r, fChannel.get());
    case 137: {
      // Row 41 decides the source. Once it has been read, a failure of row 44 fails the query
      // instead of falling back on the cache.
      if (r.Value(41, &value)) {
        r.U16(2, static_cast<uint16_t>(value));
        if (!r.Value(44, &value)) return 0;
        r.U16(4, static_cast<uint16_t>(value));
        return 1;
      }
      // This id has no required size and the call below is not told the size, so the minimum is
      // checked here.
      if (size < 6) return 0;
      const CInkLevelCache cache(kInkLevelKeyTwo, fPrinterName.c_str());
      return AnswerFromInkLevelCache(fChannel.get(), cache, InkLevelLayout::kTwo, bytes);
    }
    case 138: {
      if (!r.Text(61, 1, 512)) return 0;
      // The second text is optional: when row 63 gives nothing or the record ends by byte 257, the
      // answer is still 1.
      CPMLObject* object = Object(63);
      char buffer[kPMLObjectBufferSize] = {};
      if (object && object->GetString(buffer, sizeof buffer, nullptr) == 0 && size > 257)
        std::memcpy(bytes + 257, buffer, std::min<uint32_t>(sizeof buffer, size - 257));
      return 1;
    }
    case 139:
      return r.Text(60, 1, 16) ? 1 : 0;
    case 146:
      r.U16(8, 0);
      if (r.Value(66, &value)) {
        // A readable row settles the answer even when its value is not 2. The device status is
        // consulted only when the row cannot be read.
        if (value == 2) r.U16(8, 1);
        return 1;
      }
      return AnswerFromDeviceStatus(fChannel.get(), id, bytes);
    case 147:
      r.U16(8, 0);
      // Being readable is what counts for row 88; its value is not looked at.
      if (r.Value(88, &value)) {
        r.U16(8, 1);
        return 1;
      }
      return AnswerFromDeviceStatus(fChannel.get(), id, bytes);
    case 148:
      for (uint32_t i = 0; i < 4; ++i) {
        if (!r.Value(kSupplyKindRows[i], &value)) return 0;
        r.Byte(1 + i, static_cast<uint8_t>(value));
      }
      return 1;
    case 154: {
      int read = 0;
      for (uint32_t i = 0; i < 3; ++i) {
        r.U16(20 + 2 * i, 0);
        const bool ok = r.Value(kLevelRows[i], &value);
        read += ok ? 1 : 0;
        r.Byte(12 + i, ok ? static_cast<uint8_t>(value) : kLevelUnknown);
      }
      if (read) return 1;
      char model[64];
      // The model text is read and thrown away. It only shows that the objects do answer, in which
      // case the three unknown marks stand and the status string is not asked.
      CPMLObject* text = Object(4);
      if (text && text->GetString(model, sizeof model, nullptr) == 0) return 1;
      const CInkLevelCache cache(kInkLevelKeyThree, fPrinterName.c_str());
      return AnswerFromInkLevelCache(fChannel.get(), cache, InkLevelLayout::kThree, bytes);
    }
    case 158: {
      bool any = false;
      if (r.Value(76, &value)) {
        any = true;
        // Bit 0 wins over bit 1, so a value of 3 gives 1, and a value with neither bit gives 0.
        r.Byte(1, (value & 1) ? 1 : (value & 2) ? 2 : 0);
      }
      if (r.Value(77, &value)) {
        any = true;
        if (value == 1 || value == 2) r.Byte(2, static_cast<uint8_t>(value));
      }
      // Reading row 78 ends the query with 1 even if its value is neither 1 nor 2. The fallback
      // needs rows 76, 77 and 78 to be unreadable together.
      if (r.Value(78, &value)) {
        if (value == 2) r.U16(4, 1);
        if (value == 1) r.U16(4, 0);
        return 1;
      }
      if (any) return 1;
      return AnswerFromDeviceStatus(fChannel.get(), id, bytes);
    }
    case 159:
      if (!r.Text(21, 1, 10)) return 1;
      return r.Text(22, 11, 10) ? 1 : 0;
    case 160:
      return HeadInfo(r, false);
    case 161: {
      struct Group {
        uint16_t fRow;
        uint32_t fAt;
      };
      // Rows 30 and 29 share the field at 13, so their flags add up there; a bit is only ever set,
      // never cleared.
      static constexpr Group kGroups[] = {{28, 1}, {67, 5}, {27, 9}, {30, 13}, {29, 13}};
      bool ok = true;
      for (const Group& g : kGroups) {
        if (!r.Value(g.fRow, &value)) {
          // The remaining groups are still filled in after a failure, but the query then answers
          // 0.
          ok = false;
          continue;
        }
        for (uint32_t bit = 0; bit < 4; ++bit)
          if (value & (1u << bit)) r.Byte(g.fAt + bit, 1);
      }
      return ok ? 1 : 0;
    }
    case 162:
      for (uint32_t i = 0; i < 4; ++i) {
        if (!r.Value(static_cast<uint16_t>(79 + i), &value)) return 0;
        // Counters are cut to their low 16 bits: 0x10064 is stored as 100.
        r.U16(2 + 2 * i, static_cast<uint16_t>(value));
      }
      return 1;
    default:
      return 0;
  }
}
