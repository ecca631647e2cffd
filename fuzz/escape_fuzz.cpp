// Fuzz target: an application's escapes on a printer context of a
// PostScript job with form support — any code, input and output size,
// through the escape, drawing-escape and font-management entries, between
// the document and page calls.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/kvprint/printjob.h"
#include "platform/ddi/ddistate.h"
#include "platform/ddi/gdi/printdc.h"
#include "platform/spool/winspool.h"
#include "render/ddi/ddientry.h"
#include "render/ddi/ntpdev.h"
#include "render/device/ntdevice.h"
#include "testing/corvidvariant.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint16_t Short() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
  uint32_t Word() { return Short() | (static_cast<uint32_t>(Short()) << 16); }
  bool Done() const { return at >= size; }
};

// The codes worth reaching; any other 32-bit code is taken from the input.
constexpr uint32_t kCodes[] = {
    8,          17,         19,         20,         4099,       0x4A51,     0x303EB8E7,
    0x303EB8E8, 0x303EB8E9, 0x303EB8EB, 0x303EB8EC, 0x303EB8ED, 0x303EB8EE, 0x303EB8EF,
    0x303EB8F0, 0x303EB8F1, 0x303EB8F9, 33,         36,         37,         38,
    4096,       4097,       4098,       4110,       4111,       4112,       4113,
    4115,       0x564B,     0x564C,     0x564D,     0x564F,     0x5650};

struct Printer {
  std::unique_ptr<kvgdi::PrinterDriver> driver;
  HANDLE handle = nullptr;
};

Printer& Installed() {
  static Printer printer = [] {
    fuzz::UseInMemoryMachine();
    Printer p;
    // The installed printer reads its data file for the whole run.
    static const fuzz::TempFolder folder("kvescape");
    const std::string path = folder.Path() + "/corvid4400.kvd";
    const std::string bytes = Corvid4400DataFileWith(UsePostScriptWithForms);
    if (!(std::ofstream(path, std::ios::binary) << bytes)) std::abort();
    if (!kvprint::InstallCorvid4400(path).empty()) std::abort();
    p.driver = kvgdi::PrinterDriver::Enable(&DrvEnableDriver, &DrvDisableDriver);
    std::u16string name = kvprint::kPrinterName;
    if (!p.driver || !OpenPrinterW(name.data(), &p.handle, nullptr)) std::abort();
    return p;
  }();
  return printer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Printer& printer = Installed();
  static const std::vector<uint8_t> devmode = kvprint::MakeDevMode({});
  ULONG error = 0;
  auto dc = kvgdi::PrinterDC::Create(*printer.driver, printer.handle, kvprint::kPrinterName,
                                     devmode, &error);
  if (!dc) return 0;
  // The job asks for form support.
  GNTDevice* device = static_cast<NTPdev*>(dc->Pdev())->device;
  kvsettings::SetValue(device->DocumentNode(), 702, 1);
  Reader in{data, size};
  bool inDocument = false, inPage = false;
  while (!in.Done()) {
    const uint8_t op = in.Byte();
    const uint8_t pick = in.Byte();
    const uint32_t code = pick < std::size(kCodes) ? kCodes[pick] : in.Word();
    const uint16_t inSize = in.Short() % 512, outSize = in.Short() % 1024;
    // Exactly the sizes given, so that any read or write past them shows.
    std::vector<uint8_t> input(data + in.at, data + std::min(size, in.at + inSize));
    in.at += input.size();
    std::vector<uint8_t> output(outSize);
    const void* inPtr = (op & 0x10) || input.empty() ? nullptr : input.data();
    void* outPtr = (op & 0x20) || output.empty() ? nullptr : output.data();
    switch (op & 7) {
      case 0:
      case 1:
      case 2:
        dc->Escape(code, inPtr, static_cast<ULONG>(input.size()), outPtr, outSize);
        break;
      case 3:
        dc->DrawEscape(code, inPtr, static_cast<ULONG>(input.size()));
        break;
      case 4:
        dc->FontManagement(code, inPtr, static_cast<ULONG>(input.size()), outPtr, outSize);
        break;
      case 5:
        if (!inDocument) inDocument = dc->StartDoc(u"Fuzz", 1);
        break;
      case 6:
        if (inDocument && !inPage) inPage = dc->StartPage();
        break;
      case 7:
        if (inPage) dc->EndPage(), inPage = false;
        break;
    }
  }
  if (inPage) dc->EndPage();
  if (inDocument) dc->EndDoc();
  dc.reset();
  kvddi::ClearWrittenBytes(printer.handle);
  return 0;
}
