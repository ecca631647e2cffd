// The toolbox bus's road per status poll: requests through the bus
// manager's queue and worker (10,000 a run, on a channel that answers at
// once), and ticketed queries spread over 50 connected contexts. Reports
// requests and queries per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/win32/base/module.h"
#include "testing/busmechanism.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/busmanager.h"
#include "toolbox/bus/context.h"
#include "toolbox/bus/iochannel.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/services/module.h"

namespace {

class TrivialChannel : public CIOChannel {
 public:
  TrivialChannel() : CIOChannel("USB001") {}
  // Writes one byte into the request and returns without any port I/O, so the time measured is the
  // queue's and the worker's.
  int Transact(CIORequest* request) override {
    request->Data()[0] = 1;
    return 1;
  }
  int ReadStatus(char*, uint32_t, uint32_t*, const char*) override { return 0; }
};

void EnqueueRequests(benchmark::State& state) {
  CBusManager* manager = CBusManager::Instance();
  if (!manager || !manager->Start()) {
    state.SkipWithError("the bus manager did not start");
    return;
  }
  // The channel, the data and the result word are locals, and the request is built from their
  // addresses. They must stay in scope until DeleteInstance has run below.
  TrivialChannel channel;
  int ok = 0;
  const uint8_t data[16] = {};
  CIORequest request(data, sizeof data, 340, &channel, nullptr, nullptr, &ok);
  // The same request object goes in every time, which keeps its construction out of the timing.
  // The 10000 here must match the factor in SetItemsProcessed.
  for (auto _ : state)
    for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(manager->Enqueue(&request));
  CBusManager::DeleteInstance();
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(EnqueueRequests)->Unit(benchmark::kMillisecond);

BOOL ServicesMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) return OnProcessAttach(module);
  if (reason == DLL_PROCESS_DETACH) OnProcessDetach();
  return TRUE;
}

void TicketedQueries(benchmark::State& state) {
  const char16_t path[] = u"C:\\Toolbox\\kvservices.dll";
  // Registration comes before LoadLibraryW, which is given the same path, and ServicesMain stands
  // in as that module's DllMain.
  KvRegisterModule(path, {{"DllMain", reinterpret_cast<FARPROC>(&ServicesMain)}});
  HMODULE services = LoadLibraryW(reinterpret_cast<LPCWSTR>(path));
  CContext::SetConnector(&kvbustest::TestConnect);
  Bus* bus = Bus::Instance();
  std::vector<uint32_t> tickets;
  for (int i = 0; i < 50; ++i) {
    PrinterPortInfo info{};
    info.fOpenGuard = kPortInfoOpenGuard;
    info.fCloseGuard = kPortInfoCloseGuard;
    // Gives USB000 to USB049, so each of the 50 contexts has its own port name.
    std::snprintf(info.fPortName, sizeof info.fPortName, "USB%03d", i);
    const uint32_t ticket = bus->GetTicket(&info);
    DiscoverInfo found;
    // A failure does not leave the function: the measuring loop then makes no passes, and the
    // teardown below still runs. The ticket is stored either way, so the modulo in the loop never
    // divides by zero.
    if (bus->Connect(ticket, &found, "Corvid", info.fPortName, kvbustest::kRealName) != CONNECT_OK)
      state.SkipWithError("a context did not connect");
    tickets.push_back(ticket);
  }
  uint8_t record[kEventDataSize];
  size_t n = 0;
  for (auto _ : state) {
    // Goes round the tickets in turn: n = 0 takes the first, n = 49 the last, n = 50 the first
    // again.
    const uint32_t ticket = tickets[n++ % tickets.size()];
    benchmark::DoNotOptimize(bus->QueryPrinter(ticket, 112, 0, record, 240));
    benchmark::DoNotOptimize(
        bus->QueryPrinter(ticket, kQueryPendingEvent, 0, record, sizeof record));
  }
  state.SetItemsProcessed(state.iterations() * 2);
  // Undoes the set-up in reverse: the bus goes first, while the connector and the services module
  // are still in place.
  Bus::DeleteInstance();
  CContext::SetConnector(nullptr);
  FreeLibrary(services);
  KvUnregisterModule(path);
}
BENCHMARK(TicketedQueries);

}  // namespace
