// The services library as a module: it exports its entries only, and
// takes the platform from its host.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/modulesymbols.h"

namespace {

// Checks the built library from outside by listing its symbols with nm rather than calling it.
// Each listing becomes a set of names, so order and repeats do not matter. One test compares the
// exported names with the full list of entries, the other looks for platform functions among the
// undefined and the defined symbols.
std::set<std::string> Symbols(const std::string& options) {
  return ModuleSymbols(KV_SERVICES, options);
}

TEST(KvservicesModuleTest, ExportsOnlyItsEntries) {
  const std::set<std::string> exported = Symbols("-D --defined-only -C");
  // Stops here when the listing itself failed, so that the cause is reported instead of a long
  // difference between sets.
  ASSERT_FALSE(exported.empty()) << "nm found nothing in " << KV_SERVICES;
  std::set<std::string> plain;
  for (const std::string& name : exported)
    if (name.find("CToolboxCap::") == std::string::npos &&
        name.find("_EventDataInfo::") == std::string::npos)
      plain.insert(name);
  // Set equality works both ways: a lost entry fails, and so does a helper that becomes visible by
  // accident. A new export has to be added here.
  EXPECT_EQ(plain, (std::set<std::string>{"DllMain",
                                          "AlignPenService",
                                          "CleanPenService",
                                          "PrintDiagPage",
                                          "SetLCDLanguage",
                                          "PrintSelfTest",
                                          "CalibrateColor",
                                          "PrintInkGauge",
                                          "DisplayHardwareInfo",
                                          "DisplayCommTestResult",
                                          "DoCableTest",
                                          "LaunchUrlBrowser",
                                          "ServiceFunctions",
                                          "PrinterService",
                                          "ShowDriverInfo",
                                          "LaunchToolbox",
                                          "GetAllSupportedRealnames",
                                          "GetDataSize",
                                          "GetDataFromSPC",
                                          "GetStrDataFromSPC",
                                          "GetMibTypeFromSPC",
                                          "GetRealnameFromModel",
                                          "LoadEventTableFromSPC",
                                          "GetServiceDlgRes",
                                          "SendRawJob"}));
  // The class members filtered out above are not ignored altogether: at least these two must be
  // exported.
  bool instance = false, assign = false;
  for (const std::string& name : exported) {
    instance = instance || name.find("CToolboxCap::Instance") != std::string::npos;
    assign = assign || name.find("_EventDataInfo::operator=") != std::string::npos;
  }
  EXPECT_TRUE(instance);
  EXPECT_TRUE(assign);
}

TEST(KvservicesModuleTest, TakesThePlatformFromItsHost) {
  const std::set<std::string> undefined = Symbols("-D --undefined-only");
  // Without -D this reads the full symbol table, so a platform function linked in but not exported
  // is found too.
  const std::set<std::string> defined = Symbols("--defined-only");
  // Matches a part of the name, so a symbol with a decoration or version suffix still counts.
  auto mentions = [](const std::set<std::string>& symbols, const std::string& name) {
    for (const std::string& s : symbols)
      if (s.find(name) != std::string::npos) return true;
    return false;
  };
  for (const char* name : {"WritePrinter", "StartDocPrinterA", "DialogBoxIndirectParamA",
                           "FindResourceExW", "LoadImageA"}) {
    EXPECT_TRUE(mentions(undefined, name)) << name << " should come from the host";
    EXPECT_FALSE(mentions(defined, name)) << name << " is defined in the library";
  }
}

}  // namespace
