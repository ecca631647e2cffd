// The scripted printer behind the universal printer's port, for kvunihost.
#include "host/unidrv/unibidi.h"

#include <memory>

#include "langmon/lmentry.h"
#include "langmon/lmport.h"
#include "platform/com/bidispl.h"
#include "platform/spool/portpath.h"
#include "platform/spool/router.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/machine.h"
#include "testing/port/scriptedport.h"

namespace unihost {

namespace {

constexpr char16_t kMonitorModule[] = u"C:\\Windows\\System32\\kvlangmon.dll";
constexpr char16_t kMonitorKey[] =
    u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\KV Language "
    u"Monitor";

// The spooler is given fPrinter's table and handle, so this object has to outlive the port's use
// of them.
struct Connection {
  std::u16string fPort;
  std::u16string fMonitor;
  KvScriptedPortMonitor fPrinter;
};
// Null means not connected, which is what each function below tests first.
std::unique_ptr<Connection> gConnection;

}  // namespace

const std::u16string& ScriptedPrinterMonitor() {
  // Gives the unconnected case a string to refer to. While connected, the returned reference is
  // good until the disconnect.
  static const std::u16string kNone;
  return gConnection ? gConnection->fMonitor : kNone;
}

void ConnectScriptedPrinter(const std::u16string& port) {
  // A second connect changes nothing, even when it names another port.
  if (gConnection) return;
  // The router and the bidi spooler are registered once and stay so across disconnects; hence this
  // flag is never reset.
  static bool routed = false;
  if (!routed) {
    KvRegisterSpoolerRouter();
    KvRegisterBidiSpooler();
    routed = true;
  }
  KvRegisterModule(kMonitorModule, {{"DllMain", reinterpret_cast<FARPROC>(&LmDllMain)},
                                    {"InitializePrintMonitor2",
                                     reinterpret_cast<FARPROC>(&LmInitializePrintMonitor2)}});
  KvMachineSetString(kMonitorKey, u"Driver", kMonitorModule);
  gConnection = std::make_unique<Connection>();
  gConnection->fPort = port;
  gConnection->fMonitor = u"KV Language Monitor";
  KvSetPortMonitor(port, gConnection->fPrinter.Table(), gConnection->fPrinter.Handle());
}

bool SetScriptedPrinterStatus(const std::string& status) {
  if (!gConnection) return false;
  // The status text goes into the device ID as given, between "VSTATUS:" and the closing
  // semicolon.
  gConnection->fPrinter.SetReply(
      gConnection->fPort,
      KvScriptedPortMonitor::DeviceId("MFG:Kelvane;MDL:Corvid 4400;VSTATUS:" + status + ";", true));
  return true;
}

void DisconnectScriptedPrinter() {
  if (!gConnection) return;
  // Takes things down from the user's end: the open paths, the port's monitor, the module, and
  // last the object they worked on.
  KvClosePortPaths();
  KvSetPortMonitor(gConnection->fPort, nullptr, nullptr);
  KvUnregisterModule(kMonitorModule);
  gConnection.reset();
}

}  // namespace unihost
