// Fuzz target: any bytes as the printer's installed-font file, listed by
// the font installer and rewritten with one font removed; the new file's
// directory and blocks lie inside it and every entry it counts is whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/fonts/fontinstaller.h"
#include "oem/oemui/fonts/ufffile.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "testing/fontprinter.h"

namespace {

namespace fs = std::filesystem;

struct Printer {
  // The process id in the directory name keeps fuzzers running side by side from overwriting each
  // other's file.
  Printer() {
    root = fs::temp_directory_path() / ("kvuff-" + std::to_string(::getpid()));
    fs::create_directories(root / "drivers/unifont");
    handle = kvtest::AddDriverPathPrinter(u"FuzzFonts",
                                          KvFromUtf8(root.string()) + u"\\drivers\\3\\unidrv.dll");
    // This path and the member file must name the same file: the installer gets it from the
    // printer data, while the target writes and rereads it through the member.
    const std::u16string path = KvFromUtf8((root / "drivers/unifont").string()) + u"\\f.uff";
    SetPrinterDataW(handle, const_cast<LPWSTR>(u"ExternalFontFile"), REG_SZ,
                    reinterpret_cast<LPBYTE>(const_cast<char16_t*>(path.c_str())),
                    static_cast<DWORD>((path.size() + 1) * 2));
    file = root / "drivers/unifont/f.uff";
  }
  fs::path root, file;
  HANDLE handle = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Printer printer;
  // The stream is a temporary, closed at the end of this statement and so before the installer
  // reads the file; trunc drops what a longer earlier input left.
  std::ofstream(printer.file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  OEMFONTINSTPARAM param{sizeof param, printer.handle, nullptr, nullptr, FG_CANCHANGE, nullptr};
  CFeatureRules rules;
  rules.pdlType = PDL_PCL5;
  FontInstallerContext context{};
  context.param = &param;
  context.installer = &rules;
  if (rules.ReadInstalledFonts(&context) && context.head) {
    DWORD listed = 0;
    for (FontNode* n = context.head; n; n = n->next) ++listed;
    rules.MarkFontToRemove(&context, context.head->name);
    // The list has a head, so listed is at least 1 and listed - 1 cannot wrap; a single font gives
    // 0.
    if (rules.RewriteFontFile(&context, 0, listed - 1)) {
      std::ifstream in(printer.file, std::ios::binary);
      const std::vector<uint8_t> out{std::istreambuf_iterator<char>(in), {}};
      std::vector<kvfonts::UffEntry> entries;
      if (!kvfonts::ReadUffDirectory(out.data(), out.size(), &entries)) std::abort();
      // The count is stored low byte first: 02 01 00 00 is 258. The cast keeps a top byte of 0x80
      // or more out of an int's sign bit.
      const uint32_t count = out[12] | out[13] << 8 | out[14] << 16 | uint32_t(out[15]) << 24;
      if (count != entries.size() || count > listed) std::abort();
    }
  }
  // This runs also when reading failed or listed nothing, as context lasts for one input only.
  rules.FreeFontList(&context);
  return 0;
}
