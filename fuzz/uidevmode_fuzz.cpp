// Arbitrary bytes as an application's device mode handed to the exports of
// the user-interface library, in an allocation of exactly the size the
// device mode declares (dmSize + dmDriverExtra): the document properties,
// the capabilities, the conversion and the print query read nothing past
// it and write no more than the sizes they answer.
//
// The printer is installed once and serves every input. Each call selects
// the device mode anew, so one input asks one document-properties mode and
// one capability, which its last byte picks (the replay of every prefix of
// a corpus file asks them all).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driverui/ui/nt40qddi.h"
#include "fuzz/shippedprinter.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "support/lebytes.h"

namespace {

std::u16string gPrinter = fuzz::kShippedPrinter;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HANDLE printer = fuzz::InstallShippedPrinter();
  static const LONG needed =
      DocumentPropertiesW(nullptr, printer, gPrinter.data(), nullptr, nullptr, 0);
  if (needed <= 0 || needed > 0x10000) std::abort();
  if (size < 72) return 0;
  const size_t declared = size_t(LoadU16(data + 68)) + LoadU16(data + 70);
  if (declared < 72) return 0;
  std::unique_ptr<uint8_t[]> dm(new uint8_t[declared]());
  std::memcpy(dm.get(), data, std::min(size, declared));
  auto* mode = reinterpret_cast<DEVMODEW*>(dm.get());
  const uint8_t pick = data[size - 1];

  std::unique_ptr<uint8_t[]> out(new uint8_t[static_cast<size_t>(needed)]());
  auto* outMode = reinterpret_cast<DEVMODEW*>(out.get());
  const DWORD kFlags[] = {DM_IN_BUFFER | DM_OUT_BUFFER, DWORD{0x100A}, DM_IN_BUFFER | DM_IN_PROMPT};
  for (size_t i = 0; i < std::size(kFlags); ++i)
    if (i == pick % std::size(kFlags))
      DocumentPropertiesW(nullptr, printer, gPrinter.data(), outMode, mode, kFlags[i]);

  const WORD kIndices[] = {DC_FIELDS, DC_PAPERS,      DC_BINNAMES, DC_ENUMRESOLUTIONS,
                           DC_SIZE,   DC_ORIENTATION, WORD{0x564B}};
  for (size_t i = 0; i < std::size(kIndices); ++i) {
    if (i != pick / std::size(kFlags) % std::size(kIndices)) continue;
    const WORD index = kIndices[i];
    const int count = DeviceCapabilitiesW(gPrinter.c_str(), u"FILE:", index, nullptr, mode);
    if (count <= 0) continue;
    const size_t element = index == DC_PAPERS            ? 2
                           : index == DC_BINNAMES        ? 48
                           : index == DC_ENUMRESOLUTIONS ? 8
                                                         : 1;
    std::unique_ptr<uint8_t[]> caps(new uint8_t[static_cast<size_t>(count) * element]);
    DeviceCapabilitiesW(gPrinter.c_str(), u"FILE:", index, reinterpret_cast<LPWSTR>(caps.get()),
                        mode);
  }

  LONG capacity = needed;
  DrvConvertDevMode(gPrinter.data(), nullptr, outMode, &capacity, CDM_DRIVER_DEFAULT);
  capacity = needed;
  DrvConvertDevMode(gPrinter.data(), mode, outMode, &capacity, CDM_CONVERT);

  WCHAR message[64];
  DEVQUERYPRINT_INFO query{kDevQueryPrintInfoSize, 1, printer, mode, message, 64, 0};
  DevQueryPrintEx(&query);
  return 0;
}
