// The PJL counter exchange over a printer's raw-job path and its device
// identifier (query 136: the text from byte 1, NUL-terminated).
#include "toolbox/app/pjlcounter.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "toolbox/app/deviceid.h"
#include "toolbox/app/firmwarecodes.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/services/rawsend.h"

namespace {

constexpr size_t kValueMax = 255;
// The value follows the counter's three digits and one separator.
constexpr size_t kValueStart = 4;

// The token after the last "CTR" key; false when there is none.
bool LastCounterToken(std::string_view id, std::string_view& token) {
  const std::vector<std::string_view> tokens = DeviceIdTokens(id);
  for (size_t i = tokens.size(); i-- > 1;)
    if (tokens[i - 1] == "CTR") {
      token = tokens[i];
      return true;
    }
  return false;
}

}  // namespace

bool ReadCounterAnswer(std::string_view id, int counter, std::string& value) {
  std::string_view token;
  if (!LastCounterToken(id, token) || DecimalAt(token, 0, 3) != counter) return false;
  value = token.size() > kValueStart ? std::string(token.substr(kValueStart, kValueMax)) : "";
  return true;
}

std::string BuildCounterJob(int counter) {
  char job[256];
  const int n =
      std::snprintf(job, sizeof job, "\033%%-12345X@PJL SET COUNTER=%d\n\033%%-12345X", counter);
  return std::string(job, n > 0 ? static_cast<size_t>(n) : 0);
}

int RunPjlCounterExchange(CPrinterLink& link, int counter, std::string& value) {
  value.clear();
  std::string id;
  if (!ReadDeviceId(link, id)) return 0;
  const std::string job = BuildCounterJob(counter);
  link.SendRawJob(reinterpret_cast<const uint8_t*>(job.data()), static_cast<uint32_t>(job.size()));
  for (int poll = 0; poll < kPjlCounterPolls; ++poll) {
    Sleep(kPjlCounterPollMs);
    if (ReadDeviceId(link, id) && ReadCounterAnswer(id, counter, value)) return 1;
  }
  return 0;
}

int CPrinterLink::SendRawJob(const uint8_t*, uint32_t) { return 0; }

int CPrinterLink::QueryPjlCounter(int counter, std::string& value) {
  return RunPjlCounterExchange(*this, counter, value);
}

int CSpoolerPrinterLink::SendRawJob(const uint8_t* bytes, uint32_t length) {
  return !fPrinter.empty() && ::SendRawJob(fPrinter.c_str(), bytes, length) ? 1 : 0;
}
