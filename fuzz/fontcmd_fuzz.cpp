// Fuzz target: the device font's selection command with any bytes and any
// font height and width; an expansion never passes its 100 bytes and is
// only written whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oem/render/fontcmd.h"
#include "oem/render/oempdev.h"

namespace {

struct Font {
  UNIFONTOBJ font{};
  LONG height = 0;
  LONG width = 0;
};

BOOL GetInfo(PUNIFONTOBJ f, DWORD, PVOID data, DWORD size, DWORD*) {
  if (size < sizeof(GETINFO_STDVAR)) std::abort();
  auto* query = static_cast<GETINFO_STDVAR*>(data);
  Font& font = *reinterpret_cast<Font*>(f);
  query->StdVar[0].lStdVariable =
      query->StdVar[0].dwStdVarID == FNT_INFO_FONTHEIGHT ? font.height : font.width;
  return TRUE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  Font font;
  font.font.pfnGetInfo = &GetInfo;
  std::memcpy(&font.height, data, 4);
  std::memcpy(&font.width, data + 4, 4);
  std::string written;
  static thread_local std::string* sink;
  sink = &written;
  DRVPROCS procs{};
  procs.DrvWriteSpoolBuf = [](PDEVOBJ, const void* bytes, DWORD n) -> DWORD {
    sink->append(static_cast<const char*>(bytes), n);
    return n;
  };
  OemPdev pdev;
  DEVOBJ device{};
  device.pdevOEM = &pdev;
  device.pDrvProcs = &procs;
  FINVOCATION invocation{DWORD(size - 8), data + 8};
  bool ok = SendFontCmd(&device, &font.font, &invocation);
  if (written.size() > kFontCommandCapacity || (!ok && !written.empty())) std::abort();
  return 0;
}
