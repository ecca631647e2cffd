// Random device answers (rows of a value number, a type byte, a length and
// bytes) stored as printer data and then applied to the device sheet's
// installable options: nothing is stored past 512 bytes, a stored text
// ends at its terminator, and the apply reads only what was stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/oemui/autoconfig.h"
#include "oem/oemui/testitems.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/wstr.h"

namespace {

HANDLE Printer() {
  static HANDLE printer = OpenOfficePrinter();
  return printer;
}

const char16_t* const kNames[] = {u"MODEL_NAME",           u"hrMemorySize",
                                  u"prtMediaPathType2",    u"hrDiskStorageMedia3",
                                  u"PHD1-MODEL",           u"PHD1-DEVICE-MEMORY",
                                  u"PHD2-MODEL",           u"prtInputModel1",
                                  u"prtInputMaxCapacity1", u"MEDIA13-NAME",
                                  u"MEDIA14-NAME",         u"MEDIA-NAMES-AVAILABLE",
                                  u"DevSetUpdate",         u"prtConsoleLocalization"};
constexpr size_t kNameCount = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = Printer();
  size_t at = 0;
  while (at + 4 <= size) {
    const char16_t* name = kNames[data[at] % kNameCount];
    const BYTE type = data[at + 1];
    // A length that may disagree with the bytes left: only those are given.
    const size_t claimed = data[at + 2] | (data[at + 3] & 0x03) << 8;
    at += 4;
    const size_t length = std::min(claimed, size - at);
    const std::vector<BYTE> bytes(data + at, data + at + length);
    at += length;
    StoreDeviceAnswer(name, printer, bytes.empty() ? nullptr : bytes.data(),
                      static_cast<DWORD>(bytes.size()), type);
    std::u16string n = name;
    DWORD stored = REG_NONE, needed = 0;
    GetPrinterDataW(printer, n.data(), &stored, nullptr, 0, &needed);
    if (needed > 1026) std::abort();  // 512 characters and a terminator at most
  }
  KvUniItems items({Feature("Memory", DMPUB_NONE, {"32MB", "64MB", "128MB"}),
                    Feature("DuplexUnit", DMPUB_NONE, {"NotInstalled", "Installed"}),
                    Feature("AccessoryOutputBins", DMPUB_NONE, {"NONE", "Mailbox5"}),
                    Feature("KVInstallableHCO", DMPUB_NONE, {"Mailbox5-MBX"}),
                    Feature("MailboxModes", DMPUB_NONE, {"MailboxModeStacker"})},
                   {}, {{"KVMediaPMLRange", "13-24"}});
  items.Param()->hPrinter = printer;
  CAutoConfig config;
  config.printerHandle = printer;
  config.sheetParam = items.Param();
  DWORD one = 1;
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"DevSetUpdate"), REG_DWORD,
                  reinterpret_cast<BYTE*>(&one), 4);
  config.ApplyAnswers();
  return 0;
}
