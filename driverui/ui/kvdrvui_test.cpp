// The user-interface library as a module: it exports its entry point and
// the printer-driver user-interface entries only, and takes the spooler and
// the machine from the process that loads it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

namespace {

std::set<std::string> Symbols(const std::string& options) {
  std::set<std::string> names;
  const std::string command = "nm " + options + " '" KV_DRVUI "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return names;
  char line[4096];
  while (fgets(line, sizeof line, pipe.get())) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    const size_t last = s.rfind(' ');
    names.insert(last == std::string::npos ? s : s.substr(last + 1));
  }
  return names;
}

TEST(KvdrvuiTest, ExportsOnlyItsEntryPoints) {
  const std::set<std::string> exported = Symbols("-D --defined-only");
  ASSERT_FALSE(exported.empty()) << "nm found nothing in " << KV_DRVUI;
  EXPECT_EQ(exported,
            (std::set<std::string>{"DllMain", "DrvDeviceCapabilities", "DrvDocumentProperties",
                                   "DrvAdvancedDocumentProperties", "PrinterProperties",
                                   "DrvDocumentPropertySheets", "DrvDevicePropertySheets",
                                   "DrvConvertDevMode", "DevQueryPrintEx", "DrvUpgradePrinter",
                                   "DrvPrinterEvent", "DrvDocumentEvent", "KVDrv_RegisterExtension",
                                   "DlgProcHook", "PropPageCallback", "NonPropPageSheet"}));
}

TEST(KvdrvuiTest, TakesTheSpoolerAndTheMachineFromItsHost) {
  const std::set<std::string> undefined = Symbols("-D --undefined-only");
  const std::set<std::string> defined = Symbols("--defined-only");
  auto mentions = [](const std::set<std::string>& symbols, const std::string& name) {
    for (const std::string& s : symbols)
      if (s.find(name) != std::string::npos) return true;
    return false;
  };
  for (const char* name :
       {"GetPrinterW", "SetPrinterW", "OpenPrinterW", "LoadLibraryExW", "CommonPropertySheetUIW"}) {
    EXPECT_TRUE(mentions(undefined, name)) << name << " should come from the host";
    EXPECT_FALSE(mentions(defined, name)) << name << " is defined in the library";
  }
}

}  // namespace
