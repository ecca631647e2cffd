// A printer for the usage report's tests: the bus records and PJL counters
// it answers, set by the test, and a log of what it was asked.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// A printer on a local port that answers counter jobs as the printer does:
// after a job "@PJL SET COUNTER=n" its device identifier carries
// "CTR:nnn value;" from the `delay`th poll on (the value of `fCounterTexts`;
// a counter it does not know is never answered).
class PjlAnsweringPrinter : public UsageTestPrinter {
 public:
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    if (query != kQueryDeviceId) return UsageTestPrinter::QueryPrinter(query, buffer, size);
    fQueries.push_back(query);
    if (size != kDeviceIdSize || !fAnswersId) return 0;
    std::string id = fDeviceId;
    if (fPending >= 0 && fPollsSinceJob++ >= fDelay) {
      auto it = fCounterTexts.find(fPending);
      if (it != fCounterTexts.end()) fShown = FormatCtr(fPending) + it->second + ";";
    }
    id += fShown;
    std::memset(buffer, 0, size);
    std::memcpy(static_cast<uint8_t*>(buffer) + 1, id.data(), std::min<size_t>(id.size(), 256));
    return 1;
  }
  int SendRawJob(const uint8_t* bytes, uint32_t length) override {
    const std::string job(reinterpret_cast<const char*>(bytes), length);
    fJobs.push_back(job);
    const size_t at = job.find("@PJL SET COUNTER=");
    fPending = at == std::string::npos ? -1 : std::atoi(job.c_str() + at + 17);
    fPollsSinceJob = 0;
    return 1;
  }
  int QueryPjlCounter(int counter, std::string& value) override {
    fCounters.push_back(counter);
    return CPrinterLink::QueryPjlCounter(counter, value);
  }
  static std::string FormatCtr(int counter) {
    char text[16];
    std::snprintf(text, sizeof text, "CTR:%03d ", counter);
    return text;
  }

  std::string fDeviceId = "MFG:KV;MDL:X;";
  std::string fShown;  // the answer the identifier carries now
  bool fAnswersId = true;
  int fDelay = 0;
  int fPending = -1;
  int fPollsSinceJob = 0;
  std::vector<std::string> fJobs;
};
