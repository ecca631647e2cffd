// The PJL counter answers and what the information page makes of them,
// over arbitrary device identifiers and counter values: the "CTR" answer
// is a part of the identifier, the firmware revision and date code keep
// their forms, and the printhead states are those the rules can give.
//
// Input: a counter byte, then the rest split by its first NUL into the
// device identifier and a counter value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolbox/app/firmwarecodes.h"
#include "toolbox/app/informationpage.h"
#include "toolbox/app/pjlcounter.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"

namespace {

// Answers the device identifier and every counter with the same value.
class FuzzPrinter : public CPrinterLink {
 public:
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    if (query != kQueryDeviceId || size != kDeviceIdSize) return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = 0;
    for (size_t i = 0; i < fId.size() && 1 + i < size; ++i)
      bytes[1 + i] = static_cast<uint8_t>(fId[i]);
    return 1;
  }
  int QueryPjlCounter(int, std::string& value) override {
    value = fValue;
    return 1;
  }
  std::string fId;
  std::string fValue;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int counter = data[0];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = rest.find('\0');
  const std::string id(rest.substr(0, cut));
  const std::string value(cut == std::string_view::npos ? std::string_view()
                                                        : rest.substr(cut + 1));

  std::string answer = "unchanged";
  if (ReadCounterAnswer(id, counter, answer)) {
    if (answer.size() > 255) std::abort();
    if (!answer.empty() && id.find(answer) == std::string::npos) std::abort();
  } else if (answer != "unchanged") {
    std::abort();
  }

  const std::string revision = FormatFirmwareRevision(value);
  if (revision.empty() || revision[0] != 'R') std::abort();
  const std::string code = CounterDateCode(value);
  if (!value.empty() && code.size() < 5) std::abort();

  FuzzPrinter printer;
  printer.fId = id;
  printer.fValue = value;
  CPrinterStatus status(ePort_LocalUSB, &printer);
  std::string model, serial;
  ReadDeviceIdModel(status, model, serial);
  if (model.size() > id.size() || serial.size() > id.size()) std::abort();
  int32_t states[4] = {};
  if (ReadPrintheadStates(status, states))
    for (int32_t s : states)
      if (s < -4 || s > 2) std::abort();
  if (HardwareInformationText(status).size() > 1024) std::abort();
  return 0;
}
