// Arbitrary bytes as the printer data an agent leaves: records of
// (value name index, type, length, bytes) are written when the agent is
// asked, then the configuration takes what it finds. Nothing is read past a
// value, and every setting it changes stays within its attribute's range.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driverui/ext/bidiconfig.h"
#include "driverui/ext/nraprovider.h"
#include "fuzz/fuzzsupport.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/window/winuser.h"
#include "testing/agenttest.h"
#include "testing/devmodetest.h"

namespace {

// The first byte of a record picks a name modulo the array's size, so adding, removing or
// reordering entries changes what an existing input means.
const char16_t* const kNames[] = {
    u"MODEL_NAME",
    u"HOST-APPLICATION-AVAILABLE-MEMORY",
    u"prtMediaPathType2",
    u"hrMemorySize",
    u"MOPY_MODE",
    u"prtInputMaxCapacity1",
    u"NOT-READY-SOURCE-SCANNER",
    u"HELD-JOB-ENABLE",
    u"hrDiskStorageMedia1",
    u"hrDiskStorageMedia2",
    u"Media-Names-Available",
    u"MEDIA1-NAME",
    u"MEDIA2-NAME",
    u"MEDIA3-NAME",
    u"MEDIA4-NAME",
    u"PHD1-MODEL",
    u"PHD2-MODEL",
    u"PHD1-DEVICE-MEMORY",
    u"PHD2-DEVICE-MEMORY",
    u"prtInputMaxCapacity2",
    u"prtInputMaxCapacity3",
    u"prtInputModel2",
    u"prtOutputName1",
    u"prtOutputName2",
    u"prtOutputName3",
    u"KvrdbUpdateRequest",
};
constexpr DWORD kTypes[] = {REG_SZ, REG_DWORD, REG_BINARY, REG_NONE};

// Borrowed view of the current input, set before Configure so that AgentProc can replay the bytes
// when the request message arrives.
const uint8_t* sData = nullptr;
size_t sSize = 0;
UINT sRequest = 0;

// The agent: writes the records of the input into the printer's data.
LRESULT AgentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != sRequest) return DefWindowProcW(window, message, wParam, lParam);
  // Only a request with lParam 6 writes records; other values are answered with 0 and leave the
  // printer data alone.
  if (lParam != 6) return 0;
  std::u16string name = u"Corvid";
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &defaults)) return 1;
  size_t at = 0;
  // A record needs its three header bytes; one or two leftover bytes end the loop.
  while (at + 3 <= sSize) {
    std::u16string value = kNames[sData[at] % std::size(kNames)];
    const DWORD type = kTypes[sData[at + 1] % std::size(kTypes)];
    // The claimed length is cut to what is left: with 5 bytes remaining and a length byte of 200,
    // the value gets 2. The loop condition keeps the subtraction from wrapping.
    const size_t length = std::min<size_t>(sData[at + 2], sSize - at - 3);
    std::vector<uint8_t> bytes(sData + at + 3, sData + at + 3 + length);
    bytes.push_back(0);  // a real buffer behind a zero length
    // Passes length rather than bytes.size(), so the extra zero is not part of the stored value
    // and texts may arrive unterminated.
    SetPrinterDataW(printer, value.data(), type, bytes.data(), static_cast<DWORD>(length));
    at += 3 + length;
  }
  ClosePrinter(printer);
  return 0;
}

// Traps instead of returning an error, so that the fuzzer records a broken rule as a crash.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// A missing attribute, or one of another type, fails the check just as an out-of-range value does.
void CheckRange(MPersistentObject* tree, uint32_t key) {
  auto* range = dynamic_cast<GRangeAttribute*>(StoreFind(tree, key));
  Check(range && range->Contains(range->GetValue()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseInMemoryMachine();
  // Runs once per process. The driver is added before the printer that names it, and sRequest is
  // set before the window exists, so AgentProc never compares against zero.
  static const bool ready = [] {
    KvMachine::Get().Reset();
    KvDriverSetup driver;
    driver.fName = u"Corvid 4400";
    driver.fDriverPath = u"kvdrvgfx";
    KvAddPrinterDriver(driver);
    KvPrinterSetup printer;
    printer.fName = u"Corvid";
    printer.fPort = u"FILE:";
    printer.fDriver = u"Corvid 4400";
    KvAddPrinter(printer);
    agenttest::RegisterAgentProgram();
    sRequest = RegisterWindowMessageW(u"KVNRA_CLIENT_REQUEST");
    WNDCLASSW wc{};
    wc.lpfnWndProc = AgentProc;
    wc.lpszClassName = u"kvnra";
    RegisterClassW(&wc);
    CreateWindowExW(0, u"kvnra", nullptr, 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    return true;
  }();
  (void)ready;
  sData = data;
  sSize = size;

  TestStore store;
  GNRAProvider provider;
  GAttributeComposite tree;
  tree.AddChild(agenttest::MakeDeviceRoot());
  // Both passes share the tree and store, so the second starts from settings the first left. The
  // callback 1 is merely non-null and must not be called or dereferenced.
  for (void* callback : {static_cast<void*>(nullptr), reinterpret_cast<void*>(1)}) {
    GBidiConfiguration session(&provider, "KVNRA 1.0", &store, u"FILE:");
    const uint16_t result = session.Configure(&tree, callback);
    Check(result == 0 || result == 1 || result == 8);
    const int16_t configured = TreeValue(&tree, 313);
    // Attribute 313 has to follow the latest result: if the first pass leaves 2 and the second
    // fails, it must be back at 1.
    Check(configured == (result == 0 ? 2 : 1));
    CheckRange(&tree, 202);
    Check(TreeValue(&tree, 201) >= 0);
    for (uint32_t flag : {204u, 231u, 980u, 1011u}) {
      const int16_t v = TreeValue(&tree, flag);
      Check(v == 0 || v == 1);
    }
    Check(TreeValue(&tree, 226) >= 0 && TreeValue(&tree, 226) <= 7);
    for (uint32_t key : {1001u, 1002u, 1003u, 1004u, 1005u}) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(StoreFind(&tree, key));
      // Whatever the records said, the selected id must still name one of the device's children.
      Check(device && device->HasChild(device->GetSelectedId()));
    }
  }
  return 0;
}
