// Arbitrary port answers through the language monitor: the device-status
// read (length field, counts, output buffer), the finder and both status
// parsers, the port-status rules and the three value queries.
//
// Input: byte 0 selects the output size (times 8) and whether bytes 1-2
// hold a claimed count (little-endian) that differs from the answer's
// size; the rest is the lower monitor's answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "langmon/lmbidi.h"
#include "langmon/lmentry.h"
#include "langmon/lmparse.h"
#include "langmon/lmport.h"
#include "langmon/lmstatus.h"
#include "platform/spool/router.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/diag/debugout.h"
#include "testing/port/scriptedport.h"

namespace {

struct Rig {
  Rig() {
    KvRegisterSpoolerRouter();
    KvPrinterSetup printer;
    printer.fName = u"Fuzz";
    printer.fPort = u"USB001";
    KvAddPrinter(printer);
    LmDllMain(nullptr, DLL_PROCESS_ATTACH, nullptr);
    MONITORINIT init{};
    init.hckRegistryRoot = reinterpret_cast<HKEY>(uintptr_t{1});
    HANDLE monitor = nullptr;
    fTable = LmInitializePrintMonitor2(&init, &monitor);
    std::u16string port(u"USB001"), name(u"Fuzz");
    fTable->pfnOpenPortEx(nullptr, fLower.Handle(), port.data(), name.data(), &fHandle,
                          fLower.Table());
    fPort = LmFindPort(fHandle);
    fPort->fKey = std::make_unique<LmRegistryKey>(LmDriverDataKeyPath(u"Fuzz"));
    fPort->fThread.fLowSupplyText = u"low";
  }
  KvScriptedPortMonitor fLower;
  MONITOR2* fTable = nullptr;
  HANDLE fHandle = nullptr;
  LmPort* fPort = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig* rig = new Rig();
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  size_t at = 1;
  KvScriptedPortMonitor::Reply reply;
  if ((mode & 1) && size >= 3) {
    reply.fClaimed = static_cast<DWORD>(data[1] | data[2] << 8);
    at = 3;
  }
  reply.fBytes.assign(data + at, data + size);
  rig->fLower.SetReply(u"USB001", reply);

  const DWORD outputSize = static_cast<DWORD>(mode >> 1) * 8;
  std::vector<char> output(outputSize + 1, 0);
  DWORD length = 0;
  LmReadDeviceStatus(rig->fPort, nullptr, 0, outputSize ? output.data() : nullptr, outputSize,
                     &length);

  // The status thread's parse of the text, and the answer as a bare value.
  std::string text(reply.fBytes.begin(), reply.fBytes.end());
  text.resize(strnlen(text.c_str(), text.size()));
  int flag = 0;
  _ProcessVSTATUSString(&rig->fPort->fThread, rig->fPort, text, &flag);
  VStatusRecord dollar, hex;
  LmParseDollarStatus(text.c_str(), &dollar);
  LmParseHexStatus(text.c_str(), &hex);
  LmDerivePortState(dollar);
  LmDerivePortState(hex);

  LmQueryPenStatus(rig->fPort);
  LmQueryDuplexUnit(rig->fPort);
  LmQueryInputBin(rig->fPort);
  KvTakePortStatusCalls();
  KvTakeDebugOutput();
  return 0;
}
