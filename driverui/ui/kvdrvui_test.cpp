// The user-interface library as a module: it exports its entry point and
// the printer-driver user-interface entries only, and takes the spooler and
// the machine from the process that loads it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testing/modulesymbols.h"

namespace {

// Hands nm's options to the helper for the module KV_DRVUI. The options choose the symbol table,
// with -D for the dynamic one, and whether defined or undefined names are listed.
std::set<std::string> Symbols(const std::string& options) {
  return ModuleSymbols(KV_DRVUI, options);
}

TEST(KvdrvuiTest, ExportsOnlyItsEntryPoints) {
  const std::set<std::string> exported = Symbols("-D --defined-only");
  // An empty list stops the test here with its own message, rather than as a long list of missing
  // names.
  ASSERT_FALSE(exported.empty()) << "nm found nothing in " << KV_DRVUI;
  const std::set<std::string> expected = {"DllMain",
                                          "DrvDeviceCapabilities",
                                          "DrvDocumentProperties",
                                          "DrvAdvancedDocumentProperties",
                                          "PrinterProperties",
                                          "DrvDocumentPropertySheets",
                                          "DrvDevicePropertySheets",
                                          "DrvConvertDevMode",
                                          "DevQueryPrintEx",
                                          "DrvUpgradePrinter",
                                          "DrvPrinterEvent",
                                          "DrvDocumentEvent",
                                          "KVDrv_RegisterExtension",
                                          "DlgProcHook",
                                          "PropPageCallback",
                                          "NonPropPageSheet",
                                          "KVDrv_QueryInterface",
                                          "KVDrv_GetValue",
                                          "KVDrv_GetExtSettings",
                                          "KVDrv_SetExtSettings",
                                          "KVDrv_UIGetValue",
                                          "KVDrv_UIGetExtSettings",
                                          "KVDrv_UISetExtSettings",
                                          "UI_INTERFACEVERSION",
                                          "UI_INITIALIZE",
                                          "UI_DESTROY",
                                          "UI_CONFIGTOSETTINGS",
                                          "UI_SETTINGSTOCONFIG",
                                          "KvOrdinalTable"};
  // The sets must be equal, so a missing export fails and so does an extra one. Adding or removing
  // an export means changing the list above as well.
  EXPECT_EQ(exported, expected);
}

TEST(KvdrvuiTest, TakesTheSpoolerAndTheMachineFromItsHost) {
  const std::set<std::string> undefined = Symbols("-D --undefined-only");
  // Without -D this reads the full symbol table, so a definition that is present but not exported
  // is found too.
  const std::set<std::string> defined = Symbols("--defined-only");
  // Matches any part of a symbol, so a decorated name such as _Z11GetPrinterWPv still counts as
  // GetPrinterW. A longer name that merely contains one of those below counts as well.
  auto mentions = [](const std::set<std::string>& symbols, const std::string& name) {
    for (const std::string& s : symbols)
      if (s.find(name) != std::string::npos) return true;
    return false;
  };
  for (const char* name :
       {"GetPrinterW", "SetPrinterW", "OpenPrinterW", "LoadLibraryExW", "CommonPropertySheetUIW"}) {
    // Being undefined shows that the library refers to the function and leaves it to be resolved
    // at load. The second check rules out a copy of its own. Neither stops the loop, so one run
    // reports every failing name.
    EXPECT_TRUE(mentions(undefined, name)) << name << " should come from the host";
    EXPECT_FALSE(mentions(defined, name)) << name << " is defined in the library";
  }
}

}  // namespace
