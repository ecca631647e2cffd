// The bus's records against bytes written by hand from their layouts, and
// the inputs their decoders must refuse without touching the record.
#include "toolbox/bus/busrecords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters without a NUL and without a bounds check, so offset plus length must stay
// inside b. The NUL comes from the zeros the golden buffers are filled with beforehand.
void Place(Bytes& b, size_t offset, const std::string& text) {
  std::memcpy(b.data() + offset, text.data(), text.size());
}

// Writes the low byte first by shifting, so the goldens do not depend on the byte order of the
// machine running the test. 0x30000123 becomes 23 01 00 30.
void PlaceU32(Bytes& b, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

template <size_t N>
void Set(char (&field)[N], const char* text) {
  // strncpy fills the rest of the field with zeros, which the whole-record memcmp in CheckFormat
  // relies on. A text of N or more characters would be left without its NUL.
  std::strncpy(field, text, N);
}

// The offsets are running sums of the field sizes after the one guard byte: 1, 65, 129, 257, 513,
// 641, then 770 for the shared word and 772 for the closing guard.
Bytes PortInfoGolden() {
  Bytes b(774, 0);
  b[0] = 17;
  Place(b, 1, "Corvid");
  Place(b, 65, "kv corvid 4400");
  Place(b, 129, "office");
  Place(b, 257, "USB001");
  Place(b, 513, "corvid");
  Place(b, 641, "PRINTHOST");
  // The word 0x0108 has two different bytes, so an encoder that swapped them would not match.
  b[770] = 0x08;
  b[771] = 0x01;
  b[772] = 18;
  return b;
}

// The guards come from the member initialisers of PrinterPortInfo; the empty braces zero
// everything else, the pad byte included.
PrinterPortInfo PortInfoRecord() {
  PrinterPortInfo p{};
  Set(p.fPrinterName, "Corvid");
  Set(p.fRealName, "kv corvid 4400");
  Set(p.fShareName, "office");
  Set(p.fPortName, "USB001");
  Set(p.fRemoteShareName, "corvid");
  Set(p.fRemoteHostName, "PRINTHOST");
  p.fShared = 0x108;
  return p;
}

Bytes DiscoverGolden() {
  Bytes b(1140, 0);
  const char* texts[] = {"Corvid",      "LPT1:",     "kv corvid 4400", "corvid", "HOST",
                         "CORVID 4400", "kv corvid", "ncacn_ip_tcp",   "public", "10.0.0.7"};
  // Each offset is the one before plus that field's size: 64, then 64 + 256 = 320, 384, 512 and so
  // on to 864, whose 256 bytes end at 1120, where the five words begin.
  size_t offsets[] = {0, 64, 320, 384, 512, 640, 704, 768, 800, 864};
  for (int i = 0; i < 10; ++i) Place(b, offsets[i], texts[i]);
  PlaceU32(b, 1120, 2);
  PlaceU32(b, 1124, 4);
  PlaceU32(b, 1128, 1);
  PlaceU32(b, 1132, 3);
  // No enumerator has this value. The coder must carry the word through unchanged, and its four
  // different bytes show their order.
  PlaceU32(b, 1136, 0x01020304);
  return b;
}

DiscoverInfo DiscoverRecord() {
  DiscoverInfo d{};
  Set(d.fFriendlyName, "Corvid");
  Set(d.fPortName, "LPT1:");
  Set(d.fRealName, "kv corvid 4400");
  Set(d.fRemoteSharedName, "corvid");
  Set(d.fRemoteHostName, "HOST");
  Set(d.fDetectedModel, "CORVID 4400");
  Set(d.fDetectedRealName, "kv corvid");
  Set(d.fDetectedProtocol, "ncacn_ip_tcp");
  Set(d.fSNMPCommunityName, "public");
  Set(d.fSNMPPortName, "10.0.0.7");
  d.fSNMPAddressType = TCP_IP;
  d.fPortType = ePort_SNMP;
  d.fPrintServer = ePServer_KVNetVane;
  d.fIOBidiLevel = eBidi_Level_Moderate;
  d.fStatusMechanism = 0x01020304;
  return d;
}

Bytes MachineGolden() {
  // Byte 0 stays zero for fZero, so the first text starts at 1; the last starts at 209 and its 41
  // bytes end the record at 250.
  Bytes b(250, 0);
  Place(b, 1, "WORKSTATION");
  Place(b, 129, "ada");
  Place(b, 209, "0000012A");
  return b;
}

MachineData MachineRecord() {
  MachineData m{};
  Set(m.fComputerName, "WORKSTATION");
  Set(m.fUserName, "ada");
  Set(m.fJobTag, "0000012A");
  return m;
}

Bytes JobTimeGolden() {
  // Six little-endian words: 0x0B is 11, 0x1D is 29, 0x07E7 is 2023, 0x17 is 23, 0x3B is 59, and
  // 7.
  return {0x0B, 0x00, 0x1D, 0x00, 0xE7, 0x07, 0x17, 0x00, 0x3B, 0x00, 0x07, 0x00};
}

JobTime JobTimeRecord() { return JobTime{11, 29, 2023, 23, 59, 7}; }

Bytes EventGolden() {
  Bytes b(296, 0);
  b[0] = 'a';
  PlaceU32(b, 4, 111);
  PlaceU32(b, 8, 80);
  PlaceU32(b, 12, 2);
  PlaceU32(b, 16, 0x30000123);
  PlaceU32(b, 20, 1);
  b[294] = 'b';
  return b;
}

// The local record starts uninitialised, so InitEventData has to set all of its 296 bytes, padding
// and spare included; CheckFormat compares the whole record with memcmp.
EventData EventRecord() {
  EventData e;
  InitEventData(&e);
  e.fType = EVENT_TRAY1_MEDIA_OUT;
  e.fPriority = 80;
  e.fKind = 2;
  e.fMessage = 0x30000123;
  e.fFlags = 1;
  return e;
}

// One record type: its golden, a record equal to it, its coder pair, and
// the offsets of its guard bytes and of one text field's first byte.
template <typename Record>
struct Format {
  const char* name;
  Bytes golden;
  Record record;
  bool (*encode)(const Record&, uint8_t*, size_t);
  bool (*decode)(const uint8_t*, size_t, Record*);
  std::vector<size_t> guards;
  size_t textField;
  // Zero means the record has no text field, and the missing-NUL case is then skipped.
  size_t textLength;
};

template <typename Record>
void CheckFormat(const Format<Record>& f) {
  SCOPED_TRACE(f.name);
  // The 0xEE fill exposes any byte that the encoder leaves unwritten, since the goldens have zeros
  // in their padding.
  Bytes out(f.golden.size(), 0xEE);
  ASSERT_TRUE(f.encode(f.record, out.data(), out.size()));
  EXPECT_EQ(out, f.golden);

  Record decoded{};
  ASSERT_TRUE(f.decode(f.golden.data(), f.golden.size(), &decoded));
  EXPECT_EQ(std::memcmp(&decoded, &f.record, sizeof(Record)), 0);

  // A size one byte off either way: nothing written, nothing read.
  for (size_t size : {f.golden.size() - 1, f.golden.size() + 1, size_t{0}}) {
    // The buffer is one byte longer than the record, so the call with size + 1 still names memory
    // that exists, and a stray write shows up as a changed 0xEE.
    Bytes big(f.golden.size() + 1, 0xEE);
    EXPECT_FALSE(f.encode(f.record, big.data(), size)) << size;
    EXPECT_EQ(big, Bytes(big.size(), 0xEE)) << size;
    Bytes in = f.golden;
    in.push_back(0);
    Record kept = f.record;
    EXPECT_FALSE(f.decode(in.data(), size, &kept)) << size;
    EXPECT_EQ(std::memcmp(&kept, &f.record, sizeof(Record)), 0) << size;
  }
  EXPECT_FALSE(f.encode(f.record, nullptr, f.golden.size()));
  EXPECT_FALSE(f.decode(nullptr, f.golden.size(), &decoded));
  EXPECT_FALSE(f.decode(f.golden.data(), f.golden.size(), nullptr));

  // A bad guard, and a text that fills its field without a NUL.
  std::vector<Bytes> bad;
  for (size_t offset : f.guards) {
    bad.push_back(f.golden);
    // One flipped bit is enough to spoil a guard: 17 becomes 81, 'a' becomes '!', and the zero
    // byte of MachineData becomes 0x40.
    bad.back()[offset] ^= 0x40;
  }
  if (f.textLength) {
    bad.push_back(f.golden);
    // Covers the field up to and including its last byte, so no NUL is left within it.
    std::memset(bad.back().data() + f.textField, 'x', f.textLength);
  }
  for (const Bytes& in : bad) {
    Record kept = f.record;
    EXPECT_FALSE(f.decode(in.data(), in.size(), &kept));
    EXPECT_EQ(std::memcmp(&kept, &f.record, sizeof(Record)), 0);
  }
}

TEST(BusRecords, EachRecordMatchesItsLayoutAndRefusesBadInput) {
  // The record type is named explicitly because it cannot be deduced from a braced list.
  CheckFormat<PrinterPortInfo>({"PrinterPortInfo",
                                PortInfoGolden(),
                                PortInfoRecord(),
                                EncodePrinterPortInfo,
                                DecodePrinterPortInfo,
                                {0, 772},
                                641,
                                129});
  CheckFormat<DiscoverInfo>({"DiscoverInfo",
                             DiscoverGolden(),
                             DiscoverRecord(),
                             EncodeDiscoverInfo,
                             DecodeDiscoverInfo,
                             {},
                             864,
                             256});
  // Byte 0 is listed as a guard: the decoder must refuse a MachineData whose fZero is not zero.
  CheckFormat<MachineData>({"MachineData",
                            MachineGolden(),
                            MachineRecord(),
                            EncodeMachineData,
                            DecodeMachineData,
                            {0},
                            209,
                            41});
  CheckFormat<EventData>({"EventData",
                          EventGolden(),
                          EventRecord(),
                          EncodeEventData,
                          DecodeEventData,
                          {0, 294},
                          0,
                          0});
}

TEST(BusRecords, JobTimeIsSixWordsMonthFirst) {
  Bytes out(12, 0xEE);
  ASSERT_TRUE(EncodeJobTime(JobTimeRecord(), out.data(), out.size()));
  EXPECT_EQ(out, JobTimeGolden());
  JobTime t{};
  Bytes golden = JobTimeGolden();
  ASSERT_TRUE(DecodeJobTime(golden.data(), golden.size(), &t));
  const JobTime expected = JobTimeRecord();
  EXPECT_EQ(std::memcmp(&t, &expected, sizeof t), 0);
  JobTime kept = JobTimeRecord();
  // 11 and 13 are one byte either side of the record's 12.
  EXPECT_FALSE(DecodeJobTime(golden.data(), 11, &kept));
  EXPECT_FALSE(EncodeJobTime(kept, out.data(), 13));
}

TEST(BusRecords, EncodersWriteTheFormatNotStaleBytes) {
  // Bytes after a text's NUL and in the padding are written as zeros; a text
  // as long as its field keeps its last byte for the NUL.
  PrinterPortInfo p = PortInfoRecord();
  // The q's from index 7 to 63 stand for leftovers behind the NUL at index 6; they must not reach
  // the output.
  std::memset(p.fPrinterName, 'q', sizeof p.fPrinterName);
  p.fPrinterName[6] = 0;
  // All 129 bytes are 'h' with no NUL. The encoder writes 128 of them and a zero in the last byte,
  // at 641 + 128 = 769.
  std::memset(p.fRemoteHostName, 'h', sizeof p.fRemoteHostName);
  p.fPad = 0x55;
  Bytes out(774);
  ASSERT_TRUE(EncodePrinterPortInfo(p, out.data(), out.size()));
  Bytes expected = PortInfoGolden();
  // Six q's cover the six letters of "Corvid" exactly, so nothing of the old name remains in the
  // expected bytes.
  Place(expected, 1, "qqqqqq");
  Place(expected, 641, std::string(128, 'h'));
  expected[769] = 0;
  EXPECT_EQ(out, expected);

  p = PortInfoRecord();
  p.fCloseGuard = 0;
  EXPECT_FALSE(EncodePrinterPortInfo(p, out.data(), out.size()));
  EventData e = EventRecord();
  // Guards are compared exactly; the capital letter is refused.
  e.fOpenGuard = 'A';
  EXPECT_FALSE(EncodeEventData(e, out.data(), 296));
}

TEST(BusRecords, EventValidityFollowsGuardsTypeAndPriority) {
  EventData empty;
  InitEventData(&empty);
  Bytes bytes(296);
  ASSERT_TRUE(EncodeEventData(empty, bytes.data(), bytes.size()));
  Bytes golden(296, 0);
  golden[0] = 'a';
  // Byte 20 is the low byte of fFlags, the one field besides the guards that an empty event sets.
  golden[20] = 1;
  golden[294] = 'b';
  EXPECT_EQ(bytes, golden);

  // The first four rows sit on both sides of the limits, 171 against 172 and 200 against 201. The
  // last two have a valid type and priority, so one wrong guard alone decides the result.
  struct Case {
    uint32_t type, priority;
    uint8_t open, close;
    int valid;
  } cases[] = {
      {0, 0, 'a', 'b', 1},   {171, 200, 'a', 'b', 1}, {172, 0, 'a', 'b', 0},
      {0, 201, 'a', 'b', 0}, {5, 50, 'b', 'b', 0},    {5, 50, 'a', 'a', 0},
  };
  for (const Case& c : cases) {
    EventData e = empty;
    e.fType = c.type;
    e.fPriority = c.priority;
    e.fOpenGuard = c.open;
    e.fCloseGuard = c.close;
    EXPECT_EQ(IsValidEventData(&e), c.valid) << c.type << " " << c.priority;
  }
  EXPECT_EQ(IsValidEventData(nullptr), 0);
}

}  // namespace
