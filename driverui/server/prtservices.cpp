// The spooler's printer services.
#include "driverui/server/prtservices.h"

#include <atomic>

#include "platform/spool/winspool.h"

namespace {

// Answering false to IsRenderer is what lets AddCustomForm and RemoveCustomForm change the
// spooler's forms.
class GSpoolerPrinterServices : public GPrinterServices {
 public:
  bool IsRenderer() const override { return false; }

  int32_t IsRemote(void* handle) override {
    DWORD needed = 0;
    if (!handle) return 0;
    // The first call only asks for the size. The strings of the second call's result lie inside
    // the same buffer, so it must stay alive while they are read.
    GetPrinterW(handle, 2, nullptr, 0, &needed);
    if (!needed) return 0;
    std::vector<uint8_t> info(needed);
    if (!GetPrinterW(handle, 2, info.data(), needed, &needed)) return 0;
    auto* p = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
    return p->pServerName && p->pServerName[0] ? 1 : 0;
  }

  // Names are copied out before the buffer goes. A failed call and a missing handle both give an
  // empty list.
  std::vector<GSpoolerForm> EnumForms(void* handle) override {
    std::vector<GSpoolerForm> forms;
    if (!handle) return forms;
    DWORD needed = 0, count = 0;
    EnumFormsW(handle, 1, nullptr, 0, &needed, &count);
    if (!needed) return forms;
    std::vector<uint8_t> buffer(needed);
    if (!EnumFormsW(handle, 1, buffer.data(), needed, &needed, &count)) return forms;
    auto* info = reinterpret_cast<FORM_INFO_1W*>(buffer.data());
    for (DWORD i = 0; i < count; ++i)
      forms.push_back({info[i].Flags, info[i].pName ? info[i].pName : u"",
                       static_cast<int32_t>(info[i].Size.cx),
                       static_cast<int32_t>(info[i].Size.cy)});
    return forms;
  }

  int32_t DotsToMicrons(int32_t dots, uint16_t resolution) override {
    // 25400 microns make an inch: 4960 dots at 600 give 209973, rounded down. The 64-bit product
    // avoids overflow beyond 84546 dots.
    return resolution ? static_cast<int32_t>(static_cast<int64_t>(dots) * 25400 / resolution) : 0;
  }
};

GSpoolerPrinterServices sSpooler;
std::atomic<GPrinterServices*> sServices{nullptr};

}  // namespace

GPrinterServices::~GPrinterServices() = default;

GPrinterServices& PrinterServices() {
  GPrinterServices* services = sServices.load(std::memory_order_acquire);
  return services ? *services : sSpooler;
}

// The pointer is not owned and must stay valid while installed; null brings back the spooler's
// services.
void SetPrinterServices(GPrinterServices* services) {
  sServices.store(services, std::memory_order_release);
}
