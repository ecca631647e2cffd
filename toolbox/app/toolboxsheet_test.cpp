/*
 * Opens the property sheet over a registered resource module and checks its pages, caption and
 * selection through the kvwin window queries. The fixture supplies the strings, the templates and
 * an application object whose capability word the tests choose. A test adds its printers, links
 * them into the list, builds a capability record and calls Show, in that order, because the list
 * points into the fixture's vector of records. The caption and tray tip tests at the end do
 * without the fixture and call the free functions directly.
 */
#include "toolbox/app/toolboxsheet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/propsheeta.h"
#include "support/lebytes.h"
#include "testing/dialogtemplate.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxpage.h"
#include "toolbox/bus/bus.h"

namespace {

constexpr const char16_t* kModulePath = u"C:\\KV\\Sheet\\kvlocale.dll";

// Answers every capability request with a record that is zero but for word 0, so a test sets the
// model's flags through fCap0 alone.
class SheetApp : public CToolboxApp {
 public:
  uint32_t fCap0 = 0;
  int GetCapabilityRecord(const char*, uint32_t words[20]) override {
    std::memset(words, 0, 20 * sizeof(uint32_t));
    words[0] = fCap0;
    return 1;
  }
};

class ToolboxSheetTest : public ::testing::Test {
 protected:
  // Registers templates 200 to 202 for the ordinary pages and 563, 587 and 588 for the mirrored
  // ones. They are alike, each with just a printer combo box, so tests tell them apart by number.
  void SetUp() override {
    kvwin::ResetWindows();
    KvRegisterModule(kModulePath, {});
    KvSetModuleStrings(
        kModulePath, 0,
        {{1574, u"%s Toolbox"}, {1601, u"Status"}, {1602, u"Information"}, {1603, u"Services"}});
    // Page templates as a sheet's pages are written: pop-up styles that
    // the sheet makes children.
    for (uint16_t id : {200, 201, 202, 563, 587, 588})
      KvSetModuleResource(kModulePath, {kRtDialog, u""}, {id, u""}, 0,
                          KvDialogTemplate(u"", {{0, u"ComboBox", kPrinterCombo, u"",
                                                  CBS_DROPDOWNLIST, 5, 6, 120, 12}}));
    // The application gets the list while it is still empty; Link fills the same object later.
    fApp.SetPrinterList(&fList);
    fMain = CreateWindowExW(0, u"Main", u"kvtoolbox", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    fApp.SetMainWindow(fMain);
  }
  void TearDown() override {
    kvwin::ResetWindows();
    KvClearModuleResources(kModulePath);
    KvUnregisterModule(kModulePath);
  }
  // Only stores the record. It is not linked here because a growing vector may move its elements
  // and leave the list with stale addresses.
  void Add(const char* printer, const char* port) {
    PrinterPortInfo r{};
    r.fOpenGuard = kPortInfoOpenGuard;
    r.fCloseGuard = kPortInfoCloseGuard;
    std::strncpy(r.fPrinterName, printer, 63);
    std::strncpy(r.fRealName, "KV Corvid 4400", 63);
    std::strncpy(r.fPortName, port, 255);
    fRecords.push_back(r);
  }
  // Puts the address of each stored record into the list, so it belongs after the last Add. Going
  // to the tail before each Append keeps the printers in the order they were added.
  void Link() {
    CSListIterator it(fList);
    for (PrinterPortInfo& r : fRecords) {
      it.Tail();
      fList.Append(it, &r);
    }
  }
  // Builds the record Show reads: the page count in word 1, templates from word 2, titles from
  // word 7 and the icon in word 12. The count is stored as given, and the title numbers match the
  // strings of SetUp.
  std::vector<uint32_t> Capability(uint32_t word0, uint32_t pages) {
    std::vector<uint32_t> cap(20, 0);
    cap[0] = word0;
    cap[1] = pages;
    cap[2] = 200, cap[3] = 201, cap[4] = 202;
    cap[7] = 1601, cap[8] = 1602, cap[9] = 1603;
    cap[12] = 2646;
    return cap;
  }

  SheetApp fApp;
  CSList fList;
  std::vector<PrinterPortInfo> fRecords;
  HWND fMain = nullptr;
};

TEST_F(ToolboxSheetTest, ThreePagesUnderTheSeriesTitle) {
  Add("Corvid", "USB001");
  Link();
  CToolboxSheet sheet(LoadLibraryW(kModulePath), nullptr);
  const auto cap = Capability(0, 3);
  HWND window = sheet.Show(cap.data());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(fApp.GetSheetWindow(), window);
  // The series name is empty here, so "%s Toolbox" leaves its leading space.
  EXPECT_EQ(kvwin::WindowText(window), u" Toolbox");
  EXPECT_EQ(kvwin::SheetTitles(window),
            (std::vector<std::string>{"Status", "Information", "Services"}));
  EXPECT_EQ(kvwin::SheetCurrentIndex(window), 0);
  EXPECT_TRUE(sheet.GetPage(kStatusPage)->IsInitialised());
  EXPECT_TRUE(sheet.GetPage(kStatusPage)->IsActive());
  // A page is initialised when it is first selected, so the information page is not yet made
  // although the sheet lists it.
  EXPECT_FALSE(sheet.GetPage(kInformationPage)->IsInitialised());
  EXPECT_EQ(sheet.GetPage(kStatusPage)->GetTemplateId(), 200u);
  // Selecting a page makes it, and the one it leaves is no longer active.
  SendMessageA(window, PSM_SETCURSEL, 2, 0);
  EXPECT_TRUE(sheet.GetPage(kServicesPage)->IsActive());
  EXPECT_FALSE(sheet.GetPage(kStatusPage)->IsActive());
  // OK hides the sheet and keeps every page.
  kvwin::ClickButton(window, IDOK);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(kvwin::SheetPages(window).size(), 3u);
}

// The record names templates 200 and 201, yet 563 and 587 must be used. With a page count of two
// the services page is never built.
TEST_F(ToolboxSheetTest, MirroredTemplatesOnARightToLeftSystem) {
  fApp.SetRightToLeft(true);
  Link();
  CToolboxSheet sheet(LoadLibraryW(kModulePath), nullptr);
  const auto cap = Capability(0, 2);
  ASSERT_NE(sheet.Show(cap.data()), nullptr);
  EXPECT_EQ(sheet.GetPage(kStatusPage)->GetTemplateId(), 563u);
  EXPECT_EQ(sheet.GetPage(kInformationPage)->GetTemplateId(), 587u);
  EXPECT_EQ(sheet.GetPage(kServicesPage), nullptr);
}

// The status page goes only when word 0 has bit 0x200 and the sole printer is on a local port; the
// other two cases each lack one of these conditions.
TEST_F(ToolboxSheetTest, OnlyLocalPrintersLeaveOutTheStatusPage) {
  struct Case {
    uint32_t word0;
    const char* port;
    std::vector<std::string> titles;
  };
  const Case cases[] = {
      {0x200, "USB001", {"Information", "Services"}},
      {0x200, "IP_10.0.0.5", {"Status", "Information", "Services"}},
      {0, "USB001", {"Status", "Information", "Services"}},
  };
  Bus::Instance();
  for (const Case& c : cases) {
    // The cases share one test, so the fixture is renewed by hand. SetUp leaves the records and
    // the list alone, and both are emptied here so that the last case's printer does not stay.
    TearDown();
    SetUp();
    fRecords.clear();
    fList = CSList();
    fApp.SetPrinterListed(false);
    fApp.fCap0 = c.word0;
    Add("Corvid", c.port);
    Link();
    CToolboxSheet sheet(LoadLibraryW(kModulePath), nullptr);
    const auto cap = Capability(c.word0, 3);
    HWND window = sheet.Show(cap.data());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(kvwin::SheetTitles(window), c.titles) << c.port;
    const auto pages = kvwin::SheetPages(window);
    EXPECT_NE(pages.at(0), nullptr) << c.port;
    // This is a position in the sheet and not a page number: with the status page gone, position 0
    // is the information page.
    EXPECT_EQ(kvwin::SheetCurrentIndex(window), 0);
    if (c.titles.size() == 2) {
      EXPECT_TRUE(sheet.GetPage(kInformationPage)->IsActive());
    }
  }
  Bus::DeleteInstance();
}

TEST_F(ToolboxSheetTest, AMissingTemplateOpensNoSheet) {
  Link();
  CToolboxSheet sheet(LoadLibraryW(kModulePath), nullptr);
  auto cap = Capability(0, 3);
  // No template 999 is registered, so the sheet cannot be made although the other two pages are
  // good. The second Show fails earlier, on a page count of zero.
  cap[4] = 999;
  EXPECT_EQ(sheet.Show(cap.data()), nullptr);
  EXPECT_EQ(sheet.Show(Capability(0, 0).data()), nullptr);
}

TEST_F(ToolboxSheetTest, DialogTemplatesByNumber) {
  HMODULE module = LoadLibraryW(kModulePath);
  const DLGTEMPLATE* found = LoadDialogTemplate(module, 587);
  ASSERT_NE(found, nullptr);
  // A dialog template begins with its 32-bit style, so the first four bytes identify the loaded
  // data.
  EXPECT_EQ(LoadU32(reinterpret_cast<const uint8_t*>(found)), WS_POPUP | WS_CAPTION | DS_SETFONT);
  EXPECT_EQ(LoadDialogTemplate(module, 160), nullptr);
  // The low word alone would be 587, which exists; the answer must still be null.
  EXPECT_EQ(LoadDialogTemplate(module, 0x10000 + 587), nullptr);
  EXPECT_EQ(LoadDialogTemplate(nullptr, 587), nullptr);
  FreeLibrary(module);
}

TEST(ToolboxSheetTitle, TheSeriesGoesIntoTheFormat) {
  KvRegisterModule(u"C:\\KV\\T\\kvlocale.dll", {});
  HMODULE module = LoadLibraryW(u"C:\\KV\\T\\kvlocale.dll");
  // Small on purpose: 32 bytes hold 31 characters and the terminator.
  char out[32];
  FormatSheetTitle(module, "Corvid 4400", out, sizeof out);
  EXPECT_STREQ(out, "Corvid 4400");  // no format string: "%s"
  KvSetModuleStrings(u"C:\\KV\\T\\kvlocale.dll", 0, {{1574, u"%s %d %s Toolbox"}});
  FormatSheetTitle(module, "Corvid %s", out, sizeof out);
  // Only the format's first %s is filled. The one brought in by the series name, and the format's
  // later %d and %s, stay as text.
  EXPECT_STREQ(out, "Corvid %s %d %s Toolbox");
  FormatSheetTitle(module, "A very long series name indeed", out, sizeof out);
  // The 30 characters of the name and the 14 that follow it make 44, which are cut to 31.
  EXPECT_EQ(std::strlen(out), 31u);
  KvClearModuleResources(u"C:\\KV\\T\\kvlocale.dll");
  FreeLibrary(module);
  KvUnregisterModule(u"C:\\KV\\T\\kvlocale.dll");
}

}  // namespace

namespace {

// The shortest name stands between two longer ones, so it must win by length and not by place. "kv
// corvid 44000" matches none and keeps its first 15 - 7 = 8 characters, "kv corvi".
TEST(DriverTrayTip, NamesThePrinterByItsModel) {
  CISStringList models;
  for (const char* name : {"kv corvid 4400 PCL6", "kv corvid 4400", "kv corvid 4400 PCL 6"})
    models.Add(name);
  const std::pair<const char*, const char*> cases[] = {
      {"kv corvid 4400 PCL6", "kv corvid 4400 Toolbox"},
      {"kv corvid 4400 PCL 5c", "kv corvid 4400 Toolbox"},
      {"kv corvid 4400", "kv corvid 4400 Toolbox"},
      {"kv corvid 44000", "kv corviToolbox"},  // no model: seven characters replaced
      {"Corvid Printer", "Corvid Toolbox"},
      {"Corvid", "Toolbox"},
      {"", "Toolbox"},
  };
  for (const auto& [driver, tip] : cases) EXPECT_EQ(tip, DriverTrayTip(driver, models)) << driver;
}

}  // namespace
