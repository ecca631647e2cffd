// The PJL counter exchange of a printer on a local port: a raw job asks for
// one numbered counter, and the printer answers in its device identifier
// ("CTR:" then the counter's three digits, a separator and the value).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "toolbox/app/printerlink.h"

// Polls of the device identifier after the job, and the wait before each.
inline constexpr int kPjlCounterPolls = 15;
inline constexpr unsigned kPjlCounterPollMs = 500;

// The answer for the counter in a device identifier: the token after the
// last "CTR" key whose first three characters give the counter, with the
// value from its fifth character (at most 255). False, with the value as
// it was, when the identifier does not answer for the counter.
bool ReadCounterAnswer(std::string_view id, int counter, std::string& value);

// The job's bytes: ESC "%-12345X@PJL SET COUNTER=" n LF ESC "%-12345X".
std::string BuildCounterJob(int counter);

// Asks the printer for the counter and waits for its answer: 1 with the
// value text (at most 255 characters), 0 with an empty text when the
// device identifier cannot be read or does not name the counter within
// the polls.
int RunPjlCounterExchange(CPrinterLink& link, int counter, std::string& value);

// A printer reached through the bus: its queries go to `query` (a status
// object's), and its raw jobs to the printer's spooler queue as
// "Printer Services" documents.
class CSpoolerPrinterLink : public CPrinterLink {
 public:
  using Query = std::function<int(uint16_t query, void* buffer, uint32_t size)>;
  CSpoolerPrinterLink(Query query, std::string printer)
      : fQuery(std::move(query)), fPrinter(std::move(printer)) {}
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    return fQuery ? fQuery(query, buffer, size) : 0;
  }
  int SendRawJob(const uint8_t* bytes, uint32_t length) override;

 private:
  Query fQuery;
  std::string fPrinter;
};
