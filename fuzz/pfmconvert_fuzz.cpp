// Fuzz target: any bytes as a font's metric file (a PFM, or a PCM of
// several) in PCL 5 and PCL 6: the accepted fonts' names, the cartridge
// walk and each accepted font's metrics record read only the bytes given.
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
#include "oem/oemui/fonts/fontmetrics.h"
#include "platform/win32/base/wstr.h"

namespace {

void Convert(const uint8_t* data, size_t size, DWORD pdl, const kvfonts::AnsiTable& ansi) {
  const kvfonts::PfmReader pfm(data, size);
  std::string name;
  if (!kvfonts::PfmDisplayName(pfm, pdl, &name)) return;
  if (name.size() > kvfonts::kFaceNameChars + 16) std::abort();
  const std::vector<BYTE> ufm = kvfonts::BuildUfm(pfm, pdl, ansi, ansi.Convert(name));
  if (ufm.empty()) return;
  const uint32_t total = ufm[0] | ufm[1] << 8 | ufm[2] << 16 | uint32_t(ufm[3]) << 24;
  if (total != ufm.size() || total % 8) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const kvfonts::AnsiTable ansi = kvfonts::AnsiTable::Current();
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("kvpfm-" + std::to_string(::getpid()));
  static const bool made = std::filesystem::create_directories(folder) || true;
  (void)made;
  // A copy of exactly the input's size, so that reading past it is caught.
  const std::vector<uint8_t> bytes(data, data + size);
  std::string title;
  std::vector<kvfonts::PcmMember> members;
  for (DWORD pdl : {DWORD{1}, DWORD{2}}) {
    Convert(bytes.data(), bytes.size(), pdl, ansi);
    if (kvfonts::ReadPcm(bytes.data(), bytes.size(), &title, &members))
      for (const kvfonts::PcmMember& m : members) {
        if (m.offset > size || m.size > size - m.offset) std::abort();
        const std::vector<uint8_t> member(bytes.begin() + m.offset,
                                          bytes.begin() + m.offset + m.size);
        Convert(member.data(), member.size(), pdl, ansi);
      }
  }
  // The same bytes as files of a folder, read by the installer.
  std::ofstream(folder / "f.pfm", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  std::ofstream(folder / "f.pcm", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  CFeatureRules rules;
  rules.pdlType = size % 2 ? PDL_PCL6 : PDL_PCL5;
  const std::u16string path = KvFromUtf8(folder.string());
  FontInstallerContext context{};
  context.installer = &rules;
  rules.SetFontFolder(&context, path.c_str());
  rules.ReadFontFile(&context, u"f.pfm", 1);
  rules.ReadFontFile(&context, u"f.pcm", 2);
  rules.FreeFontList(&context);
  return 0;
}
