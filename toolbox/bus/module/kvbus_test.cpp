// The bus library as the toolbox uses it: loaded by name beside the
// services, it takes tickets, connects through a mechanism the host plays,
// answers records and keeps events whose traps post their messages; it
// exports only its public face and takes the platform from its host.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/window/winuser.h"
#include "testing/modulesymbols.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/busexports.h"
#include "toolbox/bus/querytable.h"
#include "toolbox/bus/statusmechanism.h"

namespace {

// Runs the built library through C entries fetched by name, with direct Bus calls only for the
// instance handle and the connector. The first test takes one ticket from the port list through
// connection, queries, trap and event to its removal and the unload. HostConnect is set before the
// connection is made, so the bytes HostMechanism writes come back out of the library's query
// entry. The second test reads the library's symbol tables with nm.
constexpr char kRealName[] = "kv corvid 4400 PCL6";

// Each char becomes one char16_t by value, with no decoding, so the path must be plain ASCII.
std::u16string Wide(const char* path) { return std::u16string(path, path + std::strlen(path)); }

// The host's mechanism: query 116 answers a page count of 4,321.
class HostMechanism : public CStatusMechanism {
 public:
  explicit HostMechanism(CContext* context) : CStatusMechanism(eStatus_LocalPML, context) {}
  // Ids other than 116 get 0. The count is stored low byte first: 0xE1 + 0x10 * 256 = 225 + 4096 =
  // 4321.
  int Query(CQuery* query, uint16_t) override {
    if (query->Id() != 116) return 0;
    query->Buffer()[4] = 0xE1;
    query->Buffer()[5] = 0x10;
    return 1;
  }
  int SetValue(uint16_t, const void*, uint32_t) override { return 0; }
  int PollForTraps() override { return 1; }
  int StartTraps() override { return ++sStarts; }
  int StopTraps() override { return 1; }
  int ResetIO() override { return 1; }
  // Static because ownership of the mechanism leaves HostConnect in a unique_ptr and the test
  // keeps no pointer to ask.
  static inline int sStarts = 0;
};

// Plays a successful detection: both names go into the caller's record, and the test reads the
// model back after BusConnect. The result argument stays untouched.
std::unique_ptr<CStatusMechanism> HostConnect(CContext& context, DiscoverInfo& info,
                                              EnumConnectResult*) {
  std::strcpy(info.fDetectedModel, "Corvid 4400");
  std::strcpy(info.fDetectedRealName, kRealName);
  return std::make_unique<HostMechanism>(&context);
}

template <class F>
F Entry(HMODULE module, const char* name) {
  // GetProcAddress gives null for a name that is not exported; the test checks the pointers
  // together before the first call. F must match the entry's signature, since the cast checks
  // nothing.
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

TEST(KvbusModuleTest, TheToolboxRoadThroughTheLoadedLibrary) {
  KvMachine::Get().Reset();
  KvMachineSetComputerName(u"OFFICE7");
  KvAddPrinterDriver({u"kv corvid 4400 PCL6", u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg",
                      u"C:\\drv\\kvdrvui.dll"});
  KvPrinterSetup printer;
  printer.fName = u"Corvid";
  printer.fPort = u"USB001";
  printer.fDriver = u"kv corvid 4400 PCL6";
  KvAddPrinter(printer);
  const std::u16string services = Wide(KV_SERVICES), bus = Wide(KV_BUS);
  HMODULE servicesModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(services.c_str()));
  ASSERT_NE(nullptr, servicesModule);
  HMODULE busModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(bus.c_str()));
  ASSERT_NE(nullptr, busModule);
  // DllMain stored this handle during the load, so equality also shows that the test's own Bus
  // calls reach the loaded library's state.
  EXPECT_EQ(busModule, Bus::GetInstanceHandle());
  Bus::SetConnector(&HostConnect);

  auto getTicket = Entry<uint32_t (*)(const PrinterPortInfo*)>(busModule, "BusGetTicket");
  auto connect =
      Entry<uint32_t (*)(uint32_t, DiscoverInfo*, const char*, const char*, const char*)>(
          busModule, "BusConnect");
  auto query =
      Entry<int (*)(uint32_t, uint16_t, uint32_t, void*, uint32_t)>(busModule, "BusQueryPrinter");
  auto addEvent =
      Entry<int (*)(uint32_t, uint32_t, const EventData*, uint32_t)>(busModule, "BusAddEvent");
  auto deleteEvent = Entry<int (*)(uint32_t, uint32_t)>(busModule, "BusDeleteEvent");
  auto enableTrap = Entry<int (*)(uint32_t, HWND, uint16_t, const char*, uint32_t, const char*,
                                  const char*, const char*)>(busModule, "BusEnableTrap");
  auto clearTicket = Entry<int (*)(uint32_t)>(busModule, "BusClearTicket");
  auto startSystem = Entry<int (*)()>(busModule, "BusStartStatusSystem");
  auto stopSystem = Entry<int (*)()>(busModule, "BusStopStatusSystem");
  auto enumPorts = Entry<int (*)(CSList*)>(busModule, "BusEnumPrinterPortList");
  auto destroyPorts = Entry<int (*)(CSList*)>(busModule, "BusDestroyPrinterPortList");
  ASSERT_TRUE(getTicket && connect && query && addEvent && deleteEvent && enableTrap &&
              clearTicket && startSystem && stopSystem && enumPorts && destroyPorts);

  EXPECT_EQ(1, startSystem());
  CSList ports;
  ASSERT_EQ(1, enumPorts(&ports));
  CSListIterator it(ports);
  // The pointer refers to a record held by the list, so the ticket is taken before
  // BusDestroyPrinterPortList empties it.
  const auto* listed = static_cast<const PrinterPortInfo*>(it[0]);
  EXPECT_STREQ("Corvid", listed->fPrinterName);
  EXPECT_STREQ("USB001", listed->fPortName);
  const uint32_t ticket = getTicket(listed);
  ASSERT_NE(0u, ticket);
  EXPECT_EQ(1, destroyPorts(&ports));
  EXPECT_EQ(0u, ports.Count());
  DiscoverInfo found{};
  ASSERT_EQ(uint32_t{CONNECT_OK}, connect(ticket, &found, "Corvid", "USB001", kRealName));
  EXPECT_STREQ("Corvid 4400", found.fDetectedModel);

  uint8_t engine[200] = {};
  ASSERT_EQ(1, query(ticket, 116, 0, engine, sizeof engine));
  EXPECT_EQ(4321u, static_cast<uint32_t>(engine[4] | engine[5] << 8));
  uint8_t machine[kMachineDataSize];
  ASSERT_EQ(1, query(ticket, kQueryMachineData, 0, machine, sizeof machine));
  // The computer name starts at byte 1 of the machine record.
  EXPECT_STREQ("OFFICE7", reinterpret_cast<const char*>(machine + 1));

  const HWND window =
      CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Static"), reinterpret_cast<LPCWSTR>(u"status"),
                      0, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(1, enableTrap(ticket, window, 1030, nullptr, 1, nullptr, nullptr, nullptr));
  // One start shows that enabling the trap reached the mechanism HostConnect made.
  EXPECT_EQ(1, HostMechanism::sStarts);
  EventData jam{};
  jam.fOpenGuard = kEventOpenGuard;
  jam.fCloseGuard = kEventCloseGuard;
  jam.fFlags = 1;
  jam.fType = EVENT_MEDIA_JAM;
  jam.fPriority = 90;
  jam.fKind = 1;
  ASSERT_EQ(1, addEvent(ticket, 0, &jam, kEventDataSize));
  MSG m{};
  // PM_REMOVE takes the message off the queue, so the peek after the deletion cannot be satisfied
  // by this one again.
  ASSERT_TRUE(PeekMessageW(&m, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(1030u, m.message);
  EXPECT_EQ(1u, m.wParam);
  uint8_t pending[kEventDataSize];
  ASSERT_EQ(1, query(ticket, kQueryPendingEvent, 0, pending, sizeof pending));
  // Compares a single byte of the type, which is enough while the event's code is below 256.
  EXPECT_EQ(uint32_t{EVENT_MEDIA_JAM}, static_cast<uint32_t>(pending[4]));
  ASSERT_EQ(1, deleteEvent(ticket, EVENT_MEDIA_JAM));
  ASSERT_TRUE(PeekMessageW(&m, window, 0, 0, PM_REMOVE));
  // With no event left the query still answers 1; the zero in byte 4 says that nothing is pending.
  ASSERT_EQ(1, query(ticket, kQueryPendingEvent, 0, pending, sizeof pending));
  EXPECT_EQ(0, pending[4]);

  EXPECT_EQ(1, clearTicket(ticket));
  EXPECT_EQ(0, clearTicket(ticket));
  EXPECT_EQ(1, stopSystem());
  Bus::SetConnector(nullptr);
  DestroyWindow(window);
  EXPECT_TRUE(FreeLibrary(busModule));
  // Unloading runs the detach branch of DllMain, which deletes the bus instance and clears the
  // handle.
  EXPECT_EQ(nullptr, Bus::GetInstanceHandle());
  FreeLibrary(servicesModule);
}

TEST(KvbusModuleTest, ExportsOnlyItsPublicFace) {
  // -D reads the dynamic symbol table, --defined-only keeps what the library itself provides, and
  // -C demangles, so members can be told by their class prefix.
  const std::set<std::string> exported = ModuleSymbols(KV_BUS, "-D --defined-only -C");
  ASSERT_FALSE(exported.empty()) << "nm found nothing in " << KV_BUS;
  std::set<std::string> plain;
  // rfind at position 0 is a prefix test. Members of the three classes are set aside; another C++
  // symbol, such as a vtable, would stay in and break the comparison.
  for (const std::string& name : exported)
    if (name.rfind("Bus::", 0) != 0 && name.rfind("List::", 0) != 0 &&
        name.rfind("_EventDataInfo::", 0) != 0)
      plain.insert(name);
  // Equality fails on a missing entry and on an extra one, so a new C export has to be listed here
  // too.
  EXPECT_EQ(plain,
            (std::set<std::string>{
                "DllMain", "DebugWindow", "BusGetTicket", "BusClearTicket", "BusConnect",
                "BusDisconnect", "BusStartBusMan", "BusStartInterBusMan", "BusStartStatusSystem",
                "BusStopStatusSystem", "BusAddEvent", "BusDeleteEvent", "BusClearEventList",
                "BusRespondToEvent", "BusQueryPrinter", "BusEnableTrap", "BusDisableTrap",
                "BusEnumPrinterPortList", "BusDestroyPrinterPortList"}));
  // The classes filtered out above are checked by one member each, by substring because demangled
  // names carry parameter lists.
  bool assign = false, instance = false, add = false;
  for (const std::string& name : exported) {
    assign = assign || name.find("_EventDataInfo::operator=") != std::string::npos;
    instance = instance || name.find("Bus::Instance") != std::string::npos;
    add = add || name.find("List::AddTail") != std::string::npos;
  }
  EXPECT_TRUE(assign);
  EXPECT_TRUE(instance);
  EXPECT_TRUE(add);
  // The platform comes from the host.
  const std::set<std::string> undefined = ModuleSymbols(KV_BUS, "-D --undefined-only");
  // Undefined symbols are those the loader must find outside the library; threads, registry and
  // windowing are sampled by one name each.
  for (const char* name : {"CreateThread", "RegOpenKeyExA", "PostMessageW"}) {
    bool found = false;
    for (const std::string& s : undefined) found = found || s.find(name) != std::string::npos;
    EXPECT_TRUE(found) << name << " should come from the host";
  }
}

}  // namespace
