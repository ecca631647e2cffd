// Arbitrary bytes as the input private block and public device mode of the
// plug-ins' device-mode core: CONVERT and MERGE write an exact header, keep
// every copied text terminated inside its field, and write nothing past the
// 4,732-byte block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oem/shared/oemhelper.h"
#include "platform/unidrv/printoem.h"

namespace {

template <size_t N>
void CheckTerminated(const BYTE (&field)[N]) {
  for (size_t i = 0; i + 1 < N; i += 2)
    if (field[i] == 0 && field[i + 1] == 0) return;
  std::abort();
}

void CheckTexts(const OemPrivateDevmode& dm) {
  CheckTerminated(dm.wmName);
  CheckTerminated(dm.wmText);
  CheckTerminated(dm.wmFont);
  CheckTerminated(dm.jobUserName);
  CheckTerminated(dm.jobName);
  CheckTerminated(dm.resolutionName);
  for (const auto& name : dm.keptNames) CheckTerminated(name);
  CheckTerminated(dm.quickSetName);
  if (std::memchr(dm.hostApp, 0, kOemHostAppBytes) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Bytes beyond the input repeat it, so that short inputs still reach
  // every field; byte 0 picks the input's version.
  std::vector<uint8_t> in(kOemDevmodeSize);
  for (size_t i = 0; i < in.size(); ++i) in[i] = data[i % size];
  if (data[0] & 1) {
    const DWORD version = kOemVersion;
    std::memcpy(in.data() + 8, &version, 4);
  }
  DEVMODEW publicIn{}, publicOut{};
  std::memcpy(&publicIn, data, std::min(size, sizeof publicIn));
  publicIn.dmSize = sizeof(DEVMODEW);
  const OemHelper helper;
  for (DWORD mode : {OEMDM_CONVERT, OEMDM_MERGE}) {
    // The output starts as a default block, as the driver hands it over.
    auto* out = static_cast<uint8_t*>(std::malloc(kOemDevmodeSize));
    std::memset(out, 0, kOemDevmodeSize);
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = reinterpret_cast<HANDLE>(1);
    param.hModule = reinterpret_cast<HANDLE>(1);
    param.pPublicDMIn = &publicIn;
    param.pPublicDMOut = &publicOut;
    param.pOEMDMOut = out;
    param.cbBufSize = kOemDevmodeSize;
    if (!helper.OemDevMode(OEMDM_DEFAULT, &param)) std::abort();
    param.pOEMDMIn = in.data();
    if (!helper.OemDevMode(mode, &param)) std::abort();
    OemPrivateDevmode dm;
    std::memcpy(&dm, out, sizeof dm);
    if (dm.dwSize != kOemDevmodeSize || dm.dwSignature != kOemSignature ||
        dm.dwVersion != kOemVersion)
      std::abort();
    CheckTexts(dm);
    std::free(out);
  }
  return 0;
}
