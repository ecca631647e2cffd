// The engine's printer services under the printer object base: the level-2
// printer query, the forms list and micrometre conversions of the engine.
#include <cstring>
#include <vector>

#include "driverui/server/prtservices.h"
#include "platform/ddi/winddi.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "render/kernel/kminit.h"

namespace {

// Engine answers larger than this are not believed.
constexpr DWORD kMaxAnswer = 1u << 24;

// The size query must succeed or fail for a short buffer; then the answer.
template <class Call>
bool Query(Call&& call, std::vector<BYTE>* buffer) {
  DWORD needed = 0;
  if (!call(nullptr, 0, &needed) && EngGetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
  if (needed == 0 || needed > kMaxAnswer) return false;
  buffer->assign(needed, 0);
  return call(buffer->data(), needed, &needed) != 0;
}

class GEnginePrinterServices : public GPrinterServices {
 public:
  bool IsRenderer() const override { return true; }

  int32_t IsRemote(void* printer) override {
    std::vector<BYTE> buffer;
    if (!printer ||
        !Query([&](BYTE* data, DWORD size,
                   DWORD* needed) { return EngGetPrinter(printer, 2, data, size, needed); },
               &buffer) ||
        buffer.size() < sizeof(PRINTER_INFO_2W))
      return 0;
    PRINTER_INFO_2W info;
    std::memcpy(&info, buffer.data(), sizeof info);
    return info.pServerName && info.pServerName[0] ? 1 : 0;
  }

  std::vector<GSpoolerForm> EnumForms(void* printer) override {
    std::vector<GSpoolerForm> forms;
    std::vector<BYTE> buffer;
    DWORD count = 0;
    if (!printer ||
        !Query([&](BYTE* data, DWORD size,
                   DWORD* needed) { return EngEnumForms(printer, 1, data, size, needed, &count); },
               &buffer))
      return forms;
    if (count > buffer.size() / sizeof(FORM_INFO_1W)) return forms;
    for (DWORD i = 0; i < count; ++i) {
      FORM_INFO_1W info;
      std::memcpy(&info, buffer.data() + i * sizeof info, sizeof info);
      forms.push_back({info.Flags, KvWide(info.pName), static_cast<int32_t>(info.Size.cx),
                       static_cast<int32_t>(info.Size.cy)});
    }
    return forms;
  }

  int32_t DotsToMicrons(int32_t dots, uint16_t resolution) override {
    return resolution ? EngMulDiv(dots, 25400, resolution) : 0;
  }
};

GEnginePrinterServices sEngine;

}  // namespace

void InitializePrinterServicesUnit() {
  SetPrinterServices(&sEngine);
  RegisterExitRoutine([] { SetPrinterServices(nullptr); });
}
