// A printer for the usage report's tests: the bus records and PJL counters
// it answers, set by the test, and a log of what it was asked.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/lebytes.h"
#include "toolbox/app/printerlink.h"

class UsageTestPrinter : public CPrinterLink {
 public:
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    fQueries.push_back(query);
    auto it = fRecords.find(query);
    if (it == fRecords.end() || it->second.size() != size) return 0;
    std::memcpy(buffer, it->second.data(), size);
    return 1;
  }
  int QueryPjlCounter(int counter, std::string& value) override {
    fCounters.push_back(counter);
    auto it = fCounterTexts.find(counter);
    if (it == fCounterTexts.end()) return 0;
    value = it->second;
    return 1;
  }

  // A zeroed record of `size` bytes that the printer answers for `query`.
  std::vector<uint8_t>& Answer(uint16_t query, size_t size) {
    auto& r = fRecords[query];
    r.assign(size, 0);
    return r;
  }
  void Text(uint16_t query, size_t size, size_t at, const std::string& text) {
    auto& r = Answer(query, size);
    std::memcpy(r.data() + at, text.data(), text.size());
  }
  void Counter(int counter, std::string text) { fCounterTexts[counter] = std::move(text); }

  std::map<uint16_t, std::vector<uint8_t>> fRecords;
  std::map<int, std::string> fCounterTexts;
  std::vector<uint16_t> fQueries;
  std::vector<int> fCounters;
};

// Big-endian numbers of the usage counter block, at block offsets.
inline void PutBlock32(std::vector<uint8_t>& record, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) record[1 + offset + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutBlock16(std::vector<uint8_t>& record, size_t offset, uint16_t v) {
  record[1 + offset] = static_cast<uint8_t>(v >> 8);
  record[2 + offset] = static_cast<uint8_t>(v);
}
