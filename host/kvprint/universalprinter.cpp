// kvprint's universal printer.
#include "host/kvprint/universalprinter.h"

#include <cstddef>
#include <filesystem>
#include <system_error>

#include "host/kvprint/printjob.h"
#include "host/unidrv/uniinstall.h"
#include "platform/outside/kvjobstore.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/unidesc.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace kvprint {
namespace {

// A terminated UTF-16 field of a dialog record.
std::string RecordText(const std::vector<BYTE>& record, size_t offset, size_t chars) {
  return KvToUtf8(LoadUtf16Field(record, offset, chars));
}

}  // namespace

std::string InstallUniversalPrinter(const std::u16string& printer, const std::string& description,
                                    const std::string& plugin, const std::string& features) {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(plugin, missing))
    return plugin + ": the universal driver's user-interface plug-in is not built";
  KvUniDescription read;
  std::string error;
  if (!KvLoadUniDescription(description, &read, &error))
    return description + ": the printer description was refused (" + error + ")";
  KvUniDriverSetDescription(read);
  // A printer of the same name on another driver or road is replaced; the
  // universal one is set up anew, so each run starts from its defaults.
  KvDeletePrinter(printer);
  if (!KvIsPrintProcessor(u"kvprintproc")) KvAddSystemPrintProcessor();
  const PrinterRoad road = UniversalPrinterRoad();
  KvPrinterSetup setup;
  setup.fName = printer;
  setup.fPort = road.port;
  setup.fPrintProcessor = road.printProcessor;
  setup.fAttributes = road.attributes;
  KvInstallUniversalPrinterIn(setup, KvPrepareUniversalDriverFolder(plugin), {u"kvcorvid.hlp"});
  // As the spooler does once a printer is added: the driver and its
  // plug-in set it up.
  KvPrinterEvent(printer, PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0);
  HANDLE handle = nullptr;
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = printer, value = KvFromUtf8(features), key = u"UniFeatures";
  const bool set =
      OpenPrinterW(name.data(), &handle, &access) &&
      SetPrinterDataW(handle, key.data(), REG_SZ, reinterpret_cast<LPBYTE>(value.data()),
                      DWORD((value.size() + 1) * 2)) == 0;
  if (handle) ClosePrinter(handle);
  return set ? "" : "the printer's description options could not be set";
}

std::vector<std::string> TakeShownDialogs() {
  std::vector<std::string> shown;
  for (const KvJobStoreCall& call : KvTakeJobStoreCalls()) {
    std::string line = call.fEntry;
    if (call.fEntry == "VJobStorageDialog")
      line += " (user " + RecordText(call.fRecord, offsetof(JobStorageDialogRecord, userName), 17) +
              ", job " + RecordText(call.fRecord, offsetof(JobStorageDialogRecord, jobName), 17) +
              ")";
    shown.push_back(std::move(line));
  }
  return shown;
}

}  // namespace kvprint
