// The usage report's collectors over arbitrary printer answers: counter
// texts of a local printer, the counter block and supply records of a
// network printer, and the device status text. Whatever comes, every
// collector adds its items, each state is one of the document's words, a
// level read from the text stays within 0-127, and nothing is read past a
// text or record.
//
// Input: byte 0 picks the port (bit 0 network), which supply records answer
// (bit 1 flags and levels, bit 2 printheads) and whether the status text is
// the whole rest (bit 3). A network printer takes the next 514 bytes as its
// counter block and 12 as its capacity record (zeros past the input); a
// local one takes texts separated by '\n' for its counters in the order it
// asks them. The rest is the device status text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "toolbox/app/printerinfodocument.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/usagecounters.h"

namespace {

class FuzzPrinter : public CPrinterLink {
 public:
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    for (const auto& r : fRecords)
      if (r.query == query) {
        if (r.bytes.size() != size) std::abort();
        std::memcpy(buffer, r.bytes.data(), size);
        return 1;
      }
    return 0;
  }
  int QueryPjlCounter(int, std::string& value) override {
    if (fNext >= fTexts.size()) return 0;
    value = fTexts[fNext++];
    return 1;
  }
  struct Record {
    uint16_t query;
    std::vector<uint8_t> bytes;
  };
  std::vector<Record> fRecords;
  std::vector<std::string> fTexts;
  size_t fNext = 0;
};

std::vector<uint8_t> Take(const uint8_t*& p, const uint8_t* end, size_t n) {
  std::vector<uint8_t> out(n, 0);
  const size_t have = std::min<size_t>(n, static_cast<size_t>(end - p));
  std::memcpy(out.data(), p, have);
  p += have;
  return out;
}

bool IsState(const std::string& s) {
  for (const char* w : {"missing", "low_on_ink", "out_of_ink", "faulty", "inserted"})
    if (s == w) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const uint8_t* p = data + 1;
  const uint8_t* end = data + size;
  FuzzPrinter printer;
  const bool network = mode & 1;
  CPrinterStatus status(network ? ePort_SNMP : ePort_LocalLPT, &printer);
  if (mode & 2) {
    printer.fRecords.push_back({kQuerySupplyFlags, Take(p, end, kSupplyFlagsSize)});
    printer.fRecords.push_back({kQuerySupplyLevels, Take(p, end, kSupplyLevelsSize)});
  }
  if (mode & 4) printer.fRecords.push_back({kQueryPrintheads, Take(p, end, kPrintheadInfoSize)});
  if (network && !(mode & 8)) {
    printer.fRecords.push_back({kQueryUsageCounters, Take(p, end, kUsageCountersSize)});
    printer.fRecords.push_back({kQuerySupplyCapacity, Take(p, end, kSupplyCapacitySize)});
  } else if (!(mode & 8)) {
    // 36 counters, one text a line; what is left is the status text.
    for (int i = 0; i < 36 && p < end; ++i) {
      const uint8_t* nl = static_cast<const uint8_t*>(std::memchr(p, '\n', end - p));
      const uint8_t* stop = nl ? nl : end;
      printer.fTexts.emplace_back(reinterpret_cast<const char*>(p), stop - p);
      p = nl ? nl + 1 : end;
    }
  }
  // The status text as a heap block of its exact size.
  const size_t n = static_cast<size_t>(end - p);
  std::unique_ptr<char[]> text(new char[n ? n : 1]);
  std::memcpy(text.get(), p, n);
  const std::string_view deviceStatus(text.get(), n);

  CPrinterInfoDocument doc;
  UsagePens pens;
  if (network)
    CollectNetworkCounters(doc, status, pens);
  else
    CollectLocalCounters(doc, status, pens);
  CollectCartridges(doc, status, deviceStatus, pens);
  CollectPrintheads(doc, status, deviceStatus);

  if (doc.MediaSizes().Count() != 3 || doc.MediaTypes().Count() != 4 || doc.Users().Count() != 6 ||
      doc.Applications().Count() != 9 || doc.Cartridges().Count() != 4 ||
      doc.CartridgeUsages().Count() != 4 || doc.Printheads().Count() != 4)
    std::abort();
  for (size_t i = 0; i < 4; ++i) {
    const CCartridgeItem& c = doc.Cartridges()[i];
    if (!IsState(c.GetStatus()) || c.GetPercentLevel() < 0 || c.GetPercentLevel() > 255)
      std::abort();
    if (!(mode & 2) && c.GetPercentLevel() > 127) std::abort();
    const std::string& h = doc.Printheads()[i].GetStatus();
    if (h != "missing" && h != "faulty" && h != "inserted") std::abort();
  }
  for (size_t i = 0; i < 6; ++i)
    if (doc.Users()[i].GetUserId().size() < 4) std::abort();
  if (doc.ToXml().size() < 100) std::abort();
  return 0;
}
