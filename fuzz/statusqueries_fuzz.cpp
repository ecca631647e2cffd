// Device status strings and cached level texts as a printer or another
// program could leave them: the S and Z values stay inside their fields,
// the level texts and the levels read back stay inside the query records,
// and a part-number text is cut inside its field.
//
// The same bytes also go as notification groups (an id length, the id, a
// four-byte value) through a PML session's notification handler, whose
// rules must hold for any id and value.
//
// The status string and the cached text then reach a session whose
// printer answers no object, through the queries that fall back on the
// string (102, 137, 146, 147, 154, 158), each into a record of its size.
//
// Input: byte 0 splits the rest into the status string (the first n bytes,
// n = byte 0 scaled to the rest) and a cached text (the remainder).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/lebytes.h"
#include "toolbox/bus/inklevelcache.h"
#include "toolbox/bus/iochannel.h"
#include "toolbox/bus/pmlsession.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/bus/statusstring.h"
#include "toolbox/bus/supplyexpiry.h"

namespace {

// A record of exactly the query's size on the heap, so that a store past
// its end is caught.
void IntoRecord(size_t size, void (*store)(uint32_t, uint8_t*), uint32_t number) {
  std::unique_ptr<uint8_t[]> record(new uint8_t[size]());
  store(number, record.get());
}

// A printer that answers nothing, and an event list that takes anything.
class SilentChannel final : public CIOChannel {
 public:
  SilentChannel() : CIOChannel("silent") {}
  int Submit(CIORequest*) override { return 0; }
  int Transact(CIORequest*) override { return 0; }
  int ReadStatus(char*, uint32_t, uint32_t*, const char*) override { return 0; }
};

// A printer that answers no object but reads the given status string, and
// has a job queued when the string is empty.
class StatusChannel final : public CIOChannel {
 public:
  StatusChannel() : CIOChannel("USB001") {}
  int Submit(CIORequest*) override { return 0; }
  int Transact(CIORequest*) override { return 0; }
  int ReadStatus(char* buffer, uint32_t capacity, uint32_t* length, const char*) override {
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(fText.size()), capacity);
    std::memcpy(buffer, fText.data(), n);
    *length = static_cast<uint32_t>(fText.size());
    return 1;
  }
  int HasQueuedJob() override { return fText.empty() ? 1 : 0; }
  std::string fText;
};

class AnyEvents final : public CPMLEventSink {
 public:
  bool IsPresent(uint32_t event) override { return event % 2 == 0; }
  bool HasEvents() override { return true; }
  int Add(uint32_t event) override { return event == 116 ? -1 : 1; }
  int Delete(uint32_t) override { return 1; }
};

CPMLSession& Session() {
  static AnyEvents events;
  static CPMLSession* session = [] {
    int ok = 0;
    auto* s =
        new CPMLSession(eStatus_NetworkPML, &events, CIOChannelRef(new SilentChannel),
                        CreatePMLCodec(eStatus_NetworkPML), PMLObjectTable(kPMLMib40000), &ok);
    s->StartTraps();
    return s;
  }();
  return *session;
}

StatusChannel* sStatus = nullptr;

CPMLSession& FallbackSession() {
  static AnyEvents events;
  static CPMLSession* session = [] {
    int ok = 0;
    sStatus = new StatusChannel;
    auto* s = new CPMLSession(eStatus_LocalPML, &events, CIOChannelRef(sStatus),
                              CreatePMLCodec(eStatus_LocalPML), PMLObjectTable(kPMLMib40000), &ok);
    s->SetPrinterName("Corvid");
    return s;
  }();
  return *session;
}

void AskFallbacks(const std::string& status, const std::string& cached) {
  CPMLSession& session = FallbackSession();
  sStatus->fText = status;
  for (const char* key : {kInkLevelKeySupply, kInkLevelKeyTwo, kInkLevelKeyThree})
    CInkLevelCache(key, "Corvid").Write(cached);
  for (uint16_t id : {102, 137, 146, 147, 154, 158}) {
    CQuery query(*FindQueryRow(id));
    if (session.Query(&query, 0) > 1) std::abort();
  }
}

void Notify(const uint8_t* data, size_t size) {
  while (size >= 1) {
    const size_t length = std::min<size_t>(data[0], size - 1);
    const uint8_t* id = data + 1;
    size -= 1 + length;
    data += 1 + length;
    uint8_t value[4] = {};
    std::memcpy(value, data, std::min<size_t>(size, 4));
    const size_t taken = std::min<size_t>(size, 4);
    Session().HandleNotification(id, static_cast<uint32_t>(length), LoadU32(value), 4);
    size -= taken;
    data += taken;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  const size_t rest = size - 1;
  const size_t split = rest * data[0] / 255;
  const char* text = reinterpret_cast<const char*>(data + 1);

  Notify(data + 1, rest);

  const DeviceStatusValues v = ParseDeviceStatus(text, split);
  if (strnlen(v.fS, kStatusValueField) == kStatusValueField ||
      strnlen(v.fZ, kStatusValueField) == kStatusValueField)
    std::abort();

  const std::string cached(text + split, rest - split);
  AskFallbacks(std::string(text, split), cached);
  std::string texts[3] = {SupplyLevelText(v.fS), "", ThreeLevelText(v.fS)};
  TwoLevelText(v.fS, &texts[1]);
  for (const std::string& t : {texts[0], texts[1], texts[2], cached}) {
    IntoRecord(20, StoreSupplyLevels, CachedLevelNumber(t.c_str(), kSupplyLevelReadSize));
    IntoRecord(8, StoreTwoLevels, CachedLevelNumber(t.c_str(), kTwoLevelReadSize));
    IntoRecord(32, StoreThreeLevels, CachedLevelNumber(t.c_str(), kThreeLevelReadSize));
  }

  std::unique_ptr<uint8_t[]> duplex(new uint8_t[16]()), tray2(new uint8_t[16]()),
      trays(new uint8_t[12]());
  StoreDuplexFlag(v.fS, duplex.get());
  StoreTray2Flag(v.fS, tray2.get());
  StoreTrayStatus(v.fS, v.fZ, trays.get());

  // The cached text as a part number in its 32-byte field, unterminated.
  std::unique_ptr<char[]> part(new char[32]);
  const size_t n = std::min<size_t>(cached.size(), 32);
  std::memcpy(part.get(), cached.data(), n);
  const SupplyExpiry e = CutPartNumber(part.get(), n);
  if (e.fHasDate && (e.fDate.fMonth < 1 || e.fDate.fMonth > 12 || e.fDate.fDay < 1 ||
                     e.fDate.fDay > 31 || e.fDate.fYear < 1994))
    std::abort();
  return 0;
}
