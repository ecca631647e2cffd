// Tests: a sheet's applied settings printed. The public part and the
// plug-in's block make the device mode the universal driver stores for the
// sheet (its private header between them); kvprint prints the pages job on
// a machine of its own through the universal driver with that device mode,
// and the job's spool file comes back.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/printoem.h"
#include "platform/unidrv/unidrvdm.h"
#include "platform/win32/base/wingdi.h"

// A sheet's public part as the driver's default fills it: Letter, portrait,
// one-sided.
inline DEVMODEW KvLetterPortrait(DEVMODEW dm) {
  constexpr DWORD kOrientation = 0x1, kPaperSize = 0x2, kDuplex = 0x1000;
  dm.dmOrientation = 1;
  dm.dmPaperSize = 1;
  dm.dmDuplex = 1;
  dm.dmFields |= kOrientation | kPaperSize | kDuplex;
  return dm;
}

// The universal driver's device mode of a sheet's public part and block.
inline std::vector<uint8_t> KvSheetDevMode(const DEVMODEW& publicPart,
                                           const OemPrivateDevmode& block) {
  DEVMODEW head = publicPart;
  head.dmSize = sizeof(DEVMODEW);
  head.dmDriverExtra = static_cast<WORD>(kUniDrvPrivHeader + sizeof block);
  const UNIDRV_PRIVATE_HEADER priv{kUniDrvPrivSignature, kUniDrvPrivVersion, 0, sizeof block};
  std::vector<uint8_t> dm(sizeof head + sizeof priv + sizeof block);
  std::memcpy(dm.data(), &head, sizeof head);
  std::memcpy(dm.data() + sizeof head, &priv, sizeof priv);
  std::memcpy(dm.data() + sizeof head + sizeof priv, &block, sizeof block);
  return dm;
}

struct KvSheetJob {
  int status = -1;     // kvprint's exit status
  std::string spool;   // the one spool file the printer kept
  std::string output;  // kvprint's messages
};

// Prints the pages job with `kvprint --universal --devmode` and the options
// given (--feature lines of the printer description).
inline KvSheetJob KvPrintWithSheetDevMode(const std::vector<uint8_t>& dm,
                                          const std::string& options) {
  namespace fs = std::filesystem;
  KvSheetJob job;
  char pattern[] = "/tmp/kvsheetjob-XXXXXX";
  const char* made = ::mkdtemp(pattern);
  if (!made) return job;
  const fs::path dir = made;
  {
    std::ofstream file(dir / "sheet.dm", std::ios::binary);
    file.write(reinterpret_cast<const char*>(dm.data()), std::streamsize(dm.size()));
  }
  const fs::path machine = dir / "machine", log = dir / "log.txt";
  fs::create_directory(machine);
  const std::string command = "KV_MACHINE_DIR='" + machine.string() + "' KV_UNATTENDED=1 '" +
                              KV_KVPRINT "' --universal --devmode '" + (dir / "sheet.dm").string() +
                              "' " + options + " '" KV_PAGES_JOB "' '" +
                              (dir / "out.prn").string() + "' >'" + log.string() + "' 2>&1";
  job.status = std::system(command.c_str());
  {
    std::ifstream in(log, std::ios::binary);
    job.output.assign(std::istreambuf_iterator<char>(in), {});
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(machine / "spool", ec))
    if (entry.path().filename().string().rfind("job", 0) == 0) {
      std::ifstream in(entry.path(), std::ios::binary);
      job.spool.assign(std::istreambuf_iterator<char>(in), {});
    }
  fs::remove_all(dir, ec);
  return job;
}
