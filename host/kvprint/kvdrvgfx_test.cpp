// The driver as a module: it exports its two entries and the extensions'
// job-side entries only, and takes the
// engine and the simulated machine from its host (it defines neither).
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

// Runs nm on the built module at KV_DRVGFX and checks its symbol tables against what the driver
// may export and must import. Symbols cuts each output line down to the name after the last blank;
// the tests then compare or search these sets. If nm fails, its message is discarded and the set
// comes back empty.
std::set<std::string> Symbols(const std::string& options) {
  std::set<std::string> names;
  const std::string command = "nm " + options + " '" KV_DRVGFX "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return names;
  char line[4096];
  while (fgets(line, sizeof line, pipe.get())) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t last = s.rfind(' ');
    names.insert(last == std::string::npos ? s : s.substr(last + 1));
  }
  return names;
}

TEST(KvdrvgfxTest, ExportsOnlyTheDriverAndExtensionEntries) {
  std::set<std::string> exported = Symbols("-D --defined-only");
  // An empty set means nm gave no names, which is reported separately from a wrong export list.
  ASSERT_FALSE(exported.empty()) << "nm found nothing in " << KV_DRVGFX;
  EXPECT_EQ(exported, (std::set<std::string>{"DrvEnableDriver", "DrvDisableDriver",
                                             "KVDrv_QueryInterface", "KVDrv_GetValue",
                                             "KVDrv_GetExtSettings", "KVDrv_SetExtSettings"}));
}

// Searches for a part of the name, so mangled C++ names and names with a version suffix match as
// well.
bool Mentions(const std::set<std::string>& symbols, const std::string& name) {
  for (const std::string& s : symbols)
    if (s.find(name) != std::string::npos) return true;
  return false;
}

TEST(KvdrvgfxTest, TakesTheEngineAndTheMachineFromItsHost) {
  const std::set<std::string> undefined = Symbols("-D --undefined-only");
  // Without -D this reads the full symbol table, so a copy linked into the driver is found even
  // when it is not exported.
  const std::set<std::string> defined = Symbols("--defined-only");
  for (const char* name :
       {"EngWritePrinter", "EngCreateDeviceSurface", "EngSetLastError", "PATHOBJ_bEnum",
        "CLIPOBJ_cEnumStart", "EngGetPrinterDataFileName", "GetPrinterW"}) {
    EXPECT_TRUE(Mentions(undefined, name)) << name << " should come from the host";
    EXPECT_FALSE(Mentions(defined, name)) << name << " is defined in the driver";
  }
  EXPECT_FALSE(Mentions(defined, "KvMachine")) << "the simulated machine lives in the host";
}

}  // namespace
