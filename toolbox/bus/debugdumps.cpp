// The dumps of the status records the debug window asks for. Offsets are
// from the record's start, values little-endian; a text runs to its NUL or
// to the end of its field, whichever comes first.
#include "toolbox/bus/debugdumps.h"

#include <cstdio>
#include <string>
#include <vector>

#include "support/lebytes.h"
#include "toolbox/bus/debuglog.h"

namespace {

// Turns raw status records into labelled lines in a debug log, driven by a table instead of code
// for each record. FindDump picks the layout by query id, DumpQueryRecord walks its fields for
// each supply, and Value decodes one value at a computed offset. Reads are checked against the
// record's size, so a short record loses values but not labels. Id 125 has no fields and is
// written as rows of hex.
enum class Kind : uint8_t { kU8, kU16, kU32, kS32, kText, kBit4 };

// A value sits at fOffset + supply * fPerSupply + k * fStep, where k counts the values on the
// line. PartNum starts at 14 with 32 bytes a supply, so supply 2 begins at 78. fWidth matters only
// for text, and being 8 bits it can't exceed 255.
struct Field {
  const char* fLabel;
  Kind fKind;
  uint16_t fOffset;
  uint8_t fCount = 1;      // values on the line
  uint8_t fStep = 0;       // bytes between them
  uint8_t fWidth = 0;      // a text's field
  uint8_t fPerSupply = 0;  // bytes between the supplies' values
};

// With fSupplies 4 the whole field list is written four times. A record that puts four values on
// one line uses fCount instead and keeps fSupplies at 1.
struct Dump {
  uint16_t fId;
  const char* fHeading;
  uint8_t fSupplies;  // the fields repeat for each supply
  std::vector<Field> fFields;
};

// Built on the first call and kept until the program ends, so pointers into it stay good. Id 125
// needs its entry despite the empty field list: without it there would be no heading and the dump
// would stop at the lookup.
const std::vector<Dump>& Dumps() {
  static const std::vector<Dump> kDumps = {
      {101,
       "Supply info: ",
       4,
       {{"NearExp: \t", Kind::kU16, 2, 1, 0, 0, 2},
        {"Source:  \t", Kind::kU8, 10, 1, 0, 0, 1},
        {"PartNum: \t", Kind::kText, 14, 1, 0, 32, 32},
        {"ExpDay:  \t", Kind::kU16, 142, 1, 0, 0, 2},
        {"ExpMonth:\t", Kind::kU16, 150, 1, 0, 0, 2},
        {"ExpYear: \t", Kind::kU16, 158, 1, 0, 0, 2}}},
      {102,
       "Supply info 2: ",
       1,
       {{"Level:   \t", Kind::kU8, 1, 4, 1}, {"Near Expiry:   \t", Kind::kU16, 10, 4, 2}}},
      {103, "PrintHeadInfo info: ", 1, {{"IsWarningOrFailed:\t", Kind::kU16, 4, 4, 4}}},
      {104, "DVCInfo info: ", 1, {{"PenDropVolumes: \t", Kind::kU32, 4, 4, 4}}},
      {110, "HardwareInfo info: ", 1, {{"PrintModel:     \t", Kind::kText, 40, 1, 0, 200}}},
      {116,
       "PrintEngineInfo info: ",
       1,
       {{"PageCount:     \t", Kind::kU32, 4},
        {"IsReady:       \t", Kind::kU16, 8},
        {"IsBusy:        \t", Kind::kU16, 10},
        {"BlockMessage:  \t", Kind::kText, 12, 1, 0, 64},
        {"CurrentJob:    \t", Kind::kText, 76, 1, 0, 40},
        {"PreviousJob:   \t", Kind::kText, 116, 1, 0, 40},
        {"LastJob:       \t", Kind::kText, 156, 1, 0, 44}}},
      {123,
       "PSInfo info: ",
       1,
       {{"PSMemory:   \t", Kind::kU32, 4}, {"PSDateCode: \t", Kind::kText, 8, 1, 0, 24}}},
      {126,
       "RequiredMediaInfo info: ",
       1,
       {{"MediaSize:\t", Kind::kU16, 2}, {"MediaType:\t", Kind::kU16, 4}}},
      {127,
       "Tray2MediaInfo info: ",
       1,
       {{"MediaSize:  \t", Kind::kU16, 2},
        {"MediaType:  \t", Kind::kU16, 4},
        {"IsTrayEmpty:\t", Kind::kBit4, 8}}},
      {128,
       "Tray3MediaInfo info: ",
       1,
       {{"MediaSize:  \t", Kind::kU16, 2},
        {"MediaType:  \t", Kind::kU16, 4},
        {"IsTrayEmpty:\t", Kind::kBit4, 8}}},
      {129,
       "LCDPanelInfo info: ",
       1,
       {{"Line1:\t", Kind::kText, 1, 1, 0, 20}, {"Line2:\t", Kind::kText, 21, 1, 0, 21}}},
      {130,
       "PrintJob info: ",
       1,
       {{"PagePosition:\t", Kind::kU16, 2}, {"CurrentPDL:  \t", Kind::kU16, 4}}},
      {134,
       "PagesPrintedInfo info: ",
       1,
       {{"Line1:\t", Kind::kU16, 2}, {"Line2:\t", Kind::kU16, 4}}},
      {135,
       "PagesPrintedInfo info: ",
       1,
       {{"Line1:\t", Kind::kU16, 0}, {"Line2:\t", Kind::kU16, 2}}},
      {143,
       "One Pen Printer Info:",
       1,
       {{"Battery Level: \t", Kind::kS32, 4},
        {"Power mode:    \t", Kind::kS32, 8},
        {"Pen Type:      \t", Kind::kText, 12, 1, 0, 12}}},
      {125, "NVRAMInfo info: ", 1, {}},
  };
  return kDumps;
}

// Null means the id has no dump.
const Dump* FindDump(uint16_t id) {
  for (const Dump& d : Dumps())
    if (d.fId == id) return &d;
  return nullptr;
}

// Bytes a number takes, for the bounds check in Value. Text would fall to the default of 4, but
// Value handles it before asking.
size_t Width(Kind kind) {
  switch (kind) {
    case Kind::kU8:
    case Kind::kBit4:
      return 1;
    case Kind::kU16:
      return 2;
    default:
      return 4;
  }
}

void Value(CDebugLog& log, const Field& f, const uint8_t* record, size_t size, size_t at) {
  if (f.fKind == Kind::kText) {
    std::string text;
    // Three limits end the text: the field's width, the record's end and a NUL. LastJob at 156 is
    // 44 wide, but a 180-byte record yields at most 24 characters.
    for (size_t i = 0; i < f.fWidth && at + i < size && record[at + i]; ++i)
      text += static_cast<char>(record[at + i]);
    log.Text(text.c_str());
    return;
  }
  // A number must fit whole or nothing is written: a 32-bit value at 16 needs a record of at least
  // 20 bytes.
  if (at + Width(f.fKind) > size) return;
  switch (f.fKind) {
    case Kind::kU8:
      log.Unsigned(record[at]);
      break;
    case Kind::kBit4:
      // Only the bit with value 4 counts: 0x06 gives 1 and 0x03 gives 0.
      log.Unsigned((record[at] & 0x4) ? 1 : 0);
      break;
    case Kind::kU16:
      log.Unsigned(LoadU16(record + at));
      break;
    case Kind::kU32:
      log.Unsigned(LoadU32(record + at));
      break;
    case Kind::kS32:
      log.Signed(static_cast<int32_t>(LoadU32(record + at)));
      break;
    // Text has already returned above; the case keeps the switch complete.
    case Kind::kText:
      break;
  }
}

}  // namespace

const char* QueryDumpHeading(uint16_t id) {
  const Dump* d = FindDump(id);
  return d ? d->fHeading : nullptr;
}

// Writes nothing for an unknown id or a null record. The heading isn't written here;
// QueryDumpHeading supplies it.
void DumpQueryRecord(CDebugLog& log, uint16_t id, const uint8_t* record, size_t size) {
  const Dump* d = FindDump(id);
  if (!d || !record) return;
  if (id == 125) {
    char byte[8];
    // Only full 64-byte rows are written, up to 16 of them or 1024 bytes. A 200-byte record gives
    // three rows, and its last 8 bytes are left out.
    for (size_t row = 0; row < 16 && (row + 1) * 64 <= size; ++row) {
      log.Text("Row ").Unsigned(static_cast<uint32_t>(row)).Text("\t:");
      for (size_t i = 0; i < 64; ++i) {
        std::snprintf(byte, sizeof byte, "%02x ", record[row * 64 + i]);
        log.Text(byte);
      }
      log.Line();
    }
    return;
  }
  for (size_t supply = 0; supply < d->fSupplies; ++supply) {
    for (const Field& f : d->fFields) {
      log.Text(f.fLabel);
      for (size_t k = 0; k < f.fCount; ++k) {
        if (k) log.Text(" ");
        // For NearExp the third supply reads 2 + 2 * 2 = 6. For Near Expiry, with one supply and a
        // step of 2, the four values come from 10, 12, 14 and 16.
        Value(log, f, record, size, f.fOffset + supply * f.fPerSupply + k * f.fStep);
      }
      log.Line();
    }
  }
}
