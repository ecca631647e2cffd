// The document sheet's working device mode: its refresh when the sheet is
// built (print path, groups, the automatic job name) and the commit of the
// pages' groups on Apply, with the user's job-storage dialog choice.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/oemui.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/xmlrules.h"
#include "oem/shared/oemhelper.h"
#include "platform/outside/kvsvctab.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "testing/testmachine.h"

namespace {

// Holds a sheet on the office printer. The item list's parameter block and fSheet point at the
// same fPublic and fDm, so a refresh and a commit work on the same record, which the tests then
// read directly.
class RefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    fHeap = HeapCreate(0, 0, 0);
    // The sheet's record and the working copy both start zeroed or default, so each gets its size,
    // signature and version here.
    for (OemPrivateDevmode* dm : {&fDm, &fUi.FeatureRules().workingDevmode}) {
      dm->dwSize = kOemDevmodeSize;
      dm->dwSignature = kOemSignature;
      dm->dwVersion = kOemVersion;
    }
    fItems = std::make_unique<KvUniItems>(
        std::vector<KvUniFeature>{Feature("", DMPUB_ORIENTATION, {"Portrait", "Landscape"})},
        std::vector<KvUniConstraint>{}, std::vector<KvUniSetting>{});
    OEMCUIPPARAM* p = fItems->Param();
    p->hPrinter = fPrinter;
    p->pPrinterName = const_cast<LPWSTR>(u"Office");
    p->hOEMHeap = fHeap;
    p->pPublicDM = &fPublic;
    p->pOEMDM = &fDm;
    // Both the refresh and the helper-file load return at once while this pointer is null.
    fUi.FeatureRules().sheetParam = p;
    fSheet.hPrinter = fPrinter;
    fSheet.pPublicDM = &fPublic;
    fSheet.pOEMDM = &fDm;
    fSheet.hOEMHeap = fHeap;
  }
  // The pointer is cleared before fItems frees the block it points to, and the heap and printer
  // handles outlive the items that were given them.
  void TearDown() override {
    fUi.FeatureRules().sheetParam = nullptr;
    fItems.reset();
    HeapDestroy(fHeap);
    ClosePrinter(fPrinter);
  }
  // The per-user value, or -1 when it is not there.
  int ShowValue(const std::u16string& guid) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (u"Software\\Kelvane\\" + guid).c_str(), 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
      return -1;
    BYTE data[8] = {};
    DWORD type = 0, size = sizeof data;
    const LONG status = RegQueryValueExW(key, u"ShowJobStorageDlg", nullptr, &type, data, &size);
    RegCloseKey(key);
    // Only a value of exactly one byte is accepted; any other size reads as -1, like a missing
    // value.
    return status == ERROR_SUCCESS && size == 1 ? data[0] : -1;
  }

  // Declared first, so it is built before the other members and destroyed after them.
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  HANDLE fHeap = nullptr;
  COemUI fUi;
  std::unique_ptr<KvUniItems> fItems;
  OemPrivateDevmode fDm{};
  DEVMODEW fPublic{};
  OEMUIPSPARAM fSheet{};
};

TEST_F(RefreshTest, TheRefreshWorksOutThePrintPathAndTheAutomaticJobName) {
  fDm.orientation = 2;
  fDm.colorAdjustment = 9;
  // Fills the printer record that DetectPrintPath reads during the refresh; without it the
  // processor name would not be WinPrint's.
  fUi.ReadPrinterContext(fPrinter);
  fUi.RefreshWorkingDevmode();
  // A reference, so the checks after the second refresh see its new values.
  const OemPrivateDevmode& working = fUi.FeatureRules().workingDevmode;
  // A local printer on WinPrint: level 2; the header words follow.
  EXPECT_EQ(fDm.printProcessor, 2u);
  EXPECT_EQ(fDm.printPathLevel, 2u);
  EXPECT_EQ(working.printPathLevel, 2u);
  EXPECT_EQ(working.colorAdjustment, 9u);
  EXPECT_EQ(OemFieldText(fDm.jobName), u"<Automatic>");
  EXPECT_EQ(OemFieldText(working.jobName), u"<Automatic>");
  // A name of the user's own stays.
  OemSetFieldText(fDm.jobName, u"Budget");
  // The name is no longer empty, so the automatic text is skipped and the merges carry "Budget"
  // across.
  fUi.RefreshWorkingDevmode();
  EXPECT_EQ(OemFieldText(working.jobName), u"Budget");
  // Without a record nothing happens; without "KVXMLFileUsed" no file.
  fUi.LoadXmlHelperFile();
  EXPECT_EQ(fUi.XmlFileInUse(), 0);
}

// The helper file's rules look their headings and preset names up in the
// plug-in's string library.
TEST_F(RefreshTest, TheHelperFilesRulesTakeThePluginsStringLibrary) {
  // The module has to be in place before the string library is asked for.
  KvInstallSvcTabModule(u"C:\\drivers\\3");
  ASSERT_TRUE(fUi.EnsureStringLibrary(u"Office"));
  // Replacing the items destroys the block that sheetParam points to, so the pointer is moved to
  // the new block before the load uses it.
  fItems = std::make_unique<KvUniItems>(
      std::vector<KvUniFeature>{Feature("KVXMLFileUsed", DMPUB_NONE, {"kvmissing.xml"})},
      std::vector<KvUniConstraint>{}, std::vector<KvUniSetting>{});
  fItems->Param()->hPrinter = fPrinter;
  fUi.FeatureRules().sheetParam = fItems->Param();
  fUi.LoadXmlHelperFile();
  // The option names a file that cannot be loaded, so the flag stays 0, yet the rules have already
  // been given the library.
  EXPECT_EQ(fUi.XmlFileInUse(), 0);
  EXPECT_EQ(fUi.XmlRules().strings.hStringLibrary, fUi.StringLibrary());
  KvRemoveSvcTabModule(u"C:\\drivers\\3");
}

TEST_F(RefreshTest, ThePrintPathByProcessorPortAndAttributes) {
  struct Case {
    const char16_t* fProcessor;
    const char16_t* fPort;
    DWORD fAttributes;
    DWORD fKind, fLevel;
  };
  // The rows cover each processor kind, then three ways kvprintproc.dll drops from level 3 to 1:
  // the port and the two attribute bits. Lower-case "file:" matches only because the port is
  // upper-cased first, and "other.dll" is kind 3, which alone forces level 1.
  const Case cases[] = {
      {u"kvprintproc.dll", u"LPT1:", 0, 1, 3},   {u"WinPrint.DLL", u"LPT1:", 0, 2, 2},
      {u"other.dll", u"LPT1:", 0, 3, 1},         {u"kvprintproc.dll", u"file:", 0, 1, 1},
      {u"kvprintproc.dll", u"LPT1:", 0x2, 1, 1}, {u"kvprintproc.dll", u"LPT1:", 0x1000, 1, 1},
  };
  for (const Case& c : cases) {
    PrinterContext& context = fUi.Printer();
    std::u16string(c.fProcessor).copy(context.fPrintProcessorFile, 255);
    // copy() writes no terminator. Without this line "WinPrint.DLL" after "kvprintproc.dll" would
    // read "WinPrint.DLLdll" and count as kind 3.
    context.fPrintProcessorFile[std::u16string(c.fProcessor).size()] = 0;
    std::u16string(c.fPort).copy(context.fPortName, 255);
    context.fPortName[std::u16string(c.fPort).size()] = 0;
    context.fAttributes = c.fAttributes;
    fUi.DetectPrintPath(&fDm);
    EXPECT_EQ(fDm.printProcessor, c.fKind) << KvToUtf8(c.fProcessor);
    EXPECT_EQ(fDm.printPathLevel, c.fLevel) << KvToUtf8(c.fProcessor) << KvToUtf8(c.fPort);
  }
}

TEST_F(RefreshTest, CommitMergesThePresentPagesAndKeepsTheUsersChoice) {
  struct Case {
    const char* fName;
    DWORD fColor;
    bool fGuid;
    DWORD fShow;
  };
  // The row without a GUID must come first, because the GUID stored by the second row stays in the
  // printer data for the third.
  const Case cases[] = {
      {"no GUID", 2, false, 0},
      {"colour, choice off", 2, true, 0},
      {"monochrome, choice on", 1, true, 1},
  };
  for (const Case& c : cases) {
    const std::u16string guid = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
    // The size is in bytes and includes the terminator: 38 characters give 78.
    if (c.fGuid)
      SetPrinterDataExW(fPrinter, u"KVPresetRoot", u"KVRestrictedUserGuid", REG_SZ,
                        reinterpret_cast<const BYTE*>(guid.c_str()), 2 * guid.size() + 2);
    fDm.colorMode = c.fColor;
    // Set again in each pass, since a colour commit leaves 5 here and the monochrome row expects
    // to find 1 untouched.
    fDm.colorAdjustment = 1;
    fDm.hasOutputBin = 1;
    fUi.SetDocumentSheet(&fSheet);
    // The page values start from the working device mode of the sheet just set, so only the three
    // fields changed below are the test's own.
    OemPrivateDevmode groups = fUi.FeatureRules().workingDevmode;
    groups.orientation = 2;
    groups.colorAdjustment = 5;
    groups.showJobStorageDlg = c.fShow;
    // All five pages get the same values, so the result does not depend on which page a group is
    // taken from.
    for (CPageBase* page : std::initializer_list<CPageBase*>{
             &fUi.PaperQualityPage(), &fUi.FinishingPage(), &fUi.EffectsPage(),
             &fUi.DestinationPage(), &fUi.ColorPage()})
      page->Groups() = groups;
    fUi.CommitPageSettings();
    EXPECT_EQ(fDm.orientation, 2) << c.fName;
    // The colour group of a monochrome printer stays as it was.
    EXPECT_EQ(fDm.colorAdjustment, c.fColor == 2 ? 5u : 1u) << c.fName;
    // Expects -1, 0 and 1 in turn: nothing is written without a GUID, and a choice of 0 is stored
    // as a value, not left out.
    EXPECT_EQ(ShowValue(guid), c.fGuid ? static_cast<int>(c.fShow) : -1) << c.fName;
  }
  // Detaches the sheet while fSheet still exists; as a later member it is destroyed before fUi.
  fUi.SetDocumentSheet(nullptr);
}

}  // namespace
