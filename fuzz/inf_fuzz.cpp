// Parses hostile bytes as an INF file and asks whether it is an installed
// copy of the package (both builds); a copy that matches names one of the
// held ids whole, once the quotes that join a field's parts are gone.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/setup/infreader.h"
#include "tools/scrub/scrub.h"
#include "tools/scrub/scrubtraits.h"

namespace {

// The text as the INF reader sees its fields: upper case, and without the
// double quotes, which only join the parts of a field (USB"\VID_1E0A...
// reads as USB\VID_1E0A...).
std::u16string Unquoted(std::u16string s) {
  std::u16string out;
  for (char16_t c : s) {
    if (c == u'"') continue;
    out += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseInMemoryMachine();
  std::vector<uint8_t> bytes(data, data + size);
  KvInfFile inf = KvParseInf(bytes);
  volatile size_t lines = 0;
  for (const auto& s : inf.fSections) lines = lines + s.fLines.size();
  static const fuzz::TempFolder folder("kvinffuzz");
  static const std::string path = folder.Path() + "/oem9.inf";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  kvscrub::Scrubber<kvscrub::WideCalls> wide;
  wide.SetHeldIds(u"USB\\VID_1E0A&PID_4400", u"DOT4\\KELVANECORVID_4400");
  const bool matched = wide.InfMatchesIds(KvFromUtf8(path));
  if (matched) {
    const std::u16string text = Unquoted(KvDecodeTextFile(bytes));
    if (text.find(u"USB\\VID_1E0A&PID_4400") == std::u16string::npos &&
        text.find(u"DOT4\\KELVANECORVID_4400") == std::u16string::npos)
      std::abort();
  }
  kvscrub::Scrubber<kvscrub::AnsiCalls> ansi;
  ansi.SetHeldIds("USB\\VID_1E0A&PID_4400", "");
  ansi.InfMatchesIds(path);
  return 0;
}
