// Runs the uninstaller's steps, either build, over a hostile command line
// (the input's first line) and removal script (the rest), on a small
// machine: a Windows folder with a few files, a file outside it and keys
// outside the package's. Every file it touches lies inside the Windows
// folder, and nothing outside survives less.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/system/ansiinfo.h"
#include "tools/scrub/scrub.h"
#include "tools/scrub/scrubtraits.h"

namespace {

namespace fs = std::filesystem;

const char16_t kOutsideKey[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Spooler";

const std::string& Drive() {
  static const fuzz::TempFolder drive("kvscrubfuzz");
  return drive.Path();
}

std::u16string Win(const std::string& host) {
  std::u16string path = KvFromUtf8(host);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

void Fill() {
  const std::string windows = Drive() + "/WINDOWS";
  for (const char* folder : {"/system32/Drivers", "/SYSTEM", "/SYSTEM32/Drivers", "/INF/OTHER"})
    fs::create_directories(windows + folder);
  for (const char* file : {"/system32/a.dll", "/SYSTEM/a.dll", "/INF/oem1.inf", "/INF/oem1.PNF",
                           "/system32/Drivers/a.sys"})
    std::ofstream(windows + file) << "[Version]\nSignature=$Windows NT$\n";
  std::ofstream(Drive() + "/outside.dll") << "keep";
  KvMachineSetString(kOutsideKey, u"Start", u"2");
  KvMachineSetDirectories(Win(windows), Win(windows + "/system32"));
}

bool Inside(const std::string& host, const std::string& folder) {
  std::error_code ec;
  fs::path parent = fs::weakly_canonical(fs::path(host).parent_path(), ec);
  std::string p = parent.string(), f = fs::weakly_canonical(folder, ec).string();
  return p == f || p.rfind(f + "/", 0) == 0;
}

template <class T>
void Run(const std::string& line, int osClass, const std::string& script) {
  using String = typename T::String;
  kvscrub::Scrubber<T> scrubber;
  scrubber.SetClass(osClass);
  scrubber.RecordPaths(true);
  const std::string text = line;
  if constexpr (T::kWide)
    scrubber.ParseCommandLine(KvFromUtf8(text));
  else
    scrubber.ParseCommandLine(text);
  if (!scrubber.ExplicitScript()) scrubber.SetScript(T::Text(Win(script)));
  // An explicit script elsewhere is read as it is named; it may not exist.
  scrubber.RunSteps();
  for (const String& path : scrubber.TouchedPaths()) {
    std::string host = KvHostPath(T::Wide(path));
    if (!Inside(host, Drive() + "/WINDOWS")) {
      fprintf(stderr, "outside: %s\n", host.c_str());
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseInMemoryMachine();
  KvMachine::Get().Reset();
  Fill();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t cut = input.find('\n');
  std::string line = cut == std::string::npos ? input : input.substr(0, cut);
  std::string body = cut == std::string::npos ? std::string() : input.substr(cut + 1);
  const std::string script = Drive() + "/scrub.ini";
  std::ofstream(script, std::ios::binary) << body;
  const bool wide = size > 0 && (data[0] & 1);
  if (wide)
    Run<kvscrub::WideCalls>(line, size > 1 && (data[1] & 1) ? 3 : 4, script);
  else
    Run<kvscrub::AnsiCalls>(line, size > 1 && (data[1] & 1) ? 1 : 2, script);
  struct stat st {};
  if (::stat((Drive() + "/outside.dll").c_str(), &st) != 0) std::abort();
  KvRegValue v;
  if (!KvMachineGetValue(kOutsideKey, u"Start", &v)) std::abort();
  return 0;
}
