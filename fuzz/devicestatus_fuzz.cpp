// The device-status decoder over arbitrary device identifiers: only the
// decoder's own events are ever added or deleted, a paper-out job never lets
// a tray event be deleted, and nothing is read past the identifier's record.
//
// Input: byte 0 picks the spooler's first job (bit 0: a job; bit 1: its
// paper-out bit); the rest is the identifier's text from the record's byte
// 1, cut to the record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"

namespace {

class FuzzPrinter : public CPrinterLink {
 public:
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    if (query != kQueryDeviceId || size != kDeviceIdSize) std::abort();
    std::memcpy(buffer, fRecord, size);
    return 1;
  }
  uint8_t fRecord[kDeviceIdSize] = {};
};

class FuzzStatus : public CPrinterStatus {
 public:
  explicit FuzzStatus(CPrinterLink* link) : CPrinterStatus(ePort_LocalUSB, link) {}
  int ReadFirstJob(uint32_t& status) override {
    status = fPaperOut ? 0x40 : 0x10;
    return fHasJob ? 1 : 0;
  }
  int AddEvent(uint32_t type) override { return Record('+', type); }
  int DeleteEvent(uint32_t type) override { return Record('-', type); }

  bool fHasJob = false, fPaperOut = false;
  std::vector<std::pair<char, uint32_t>> fCalls;

 private:
  int Record(char sign, uint32_t type) {
    const bool own = type == 1 || type == 2 || type == 3 || type == 9 || type == 13 || type == 33 ||
                     type == 34 || type == 36 || (type >= 58 && type <= 70) ||
                     (type >= 79 && type <= 98) || (type >= 107 && type <= 112) ||
                     (type >= 131 && type <= 136) || type == 147 || type == 170;
    if (!own) std::abort();
    fCalls.emplace_back(sign, type);
    return 1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  FuzzPrinter printer;
  std::memcpy(printer.fRecord + 1, data + 1, std::min<size_t>(size - 1, kDeviceIdSize - 1));
  FuzzStatus status(&printer);
  status.fHasJob = data[0] & 1;
  status.fPaperOut = data[0] & 2;
  status.DecodeDeviceStatus();
  if (status.fHasJob && status.fPaperOut) {
    // The job either ends the decoding or is never asked (states 0x09 and
    // 0x24, or no state): the tray events are not deleted either way.
    for (const auto& [sign, type] : status.fCalls)
      if (sign == '-' && (type == 111 || type == 112)) std::abort();
  }
  return 0;
}
