/*
 * Drives toolbox pages and modal dialogs with window messages and checks what they leave behind in
 * controls, application state and recorded help calls. The fixture registers a module with
 * strings, templates and a help map, then builds a main window and a sheet with three buttons and
 * hands them to the application. Most page tests queue printer records, link them into the shared
 * list and only then open a page, because opening it fills the combo box from that list. The page
 * travels to its window procedure through the descriptor record, just as a property sheet passes
 * it. The remaining tests cover help map and option table lookups and the dialog class.
 */
#include "toolbox/app/toolboxpage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/module.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/windowansi.h"
#include "support/lebytes.h"
#include "testing/dialogtemplate.h"
#include "toolbox/app/helpmap.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxdialog.h"
#include "toolbox/bus/bus.h"

namespace {

constexpr const char16_t* kModulePath = u"C:\\KV\\Toolbox\\kvlocale.dll";
constexpr uint16_t kPageTemplate = 587;
constexpr uint16_t kDialogTemplate = 160;
constexpr uint16_t kHelpMapId = 1678;
constexpr int kStatusText = 956;
constexpr int kOtherControl = 957;

// Builds a help map resource: four bytes a pair, the control id first and its help id second.
std::vector<uint8_t> Pairs16(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  std::vector<uint8_t> b;
  for (auto [c, h] : pairs) {
    AppendU16(b, c);
    AppendU16(b, h);
  }
  return b;
}

// Builds an option table resource: eight bytes a pair, the key first and its value second.
std::vector<uint8_t> Pairs32(const std::vector<std::pair<uint32_t, uint32_t>>& pairs) {
  std::vector<uint8_t> b;
  for (auto [k, v] : pairs) {
    AppendU32(b, k);
    AppendU32(b, v);
  }
  return b;
}

// An application whose model data and ports the test chooses.
class TestApp : public CToolboxApp {
 public:
  // Becomes word 0 of the capability record; the other 19 words stay zero. In the tests below
  // 0x200 drops printers on local ports, while 0 and 0x100 keep them.
  uint32_t fCap0 = 0;
  int GetCapabilityRecord(const char*, uint32_t words[20]) override {
    std::memset(words, 0, 20 * sizeof(uint32_t));
    words[0] = fCap0;
    return 1;
  }
};

// The record starts zeroed and each copy stops one byte short of its field, so the names stay
// terminated even when they are cut.
PrinterPortInfo Record(const char* printer, const char* port) {
  PrinterPortInfo r{};
  r.fOpenGuard = kPortInfoOpenGuard;
  r.fCloseGuard = kPortInfoCloseGuard;
  std::strncpy(r.fPrinterName, printer, sizeof r.fPrinterName - 1);
  std::strncpy(r.fRealName, "KV Corvid 4400", sizeof r.fRealName - 1);
  std::strncpy(r.fPortName, port, sizeof r.fPortName - 1);
  return r;
}

class ToolboxPageTest : public ::testing::Test {
 protected:
  // Also called by hand from the local port test, which needs the windows built anew for each of
  // its cases.
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ClearWinHelpCalls();
    KvRegisterModule(kModulePath, {});
    fModule = LoadLibraryW(kModulePath);
    KvSetModuleStrings(kModulePath, 0, {{1575, u"Hide"}, {1556, u"Close"}, {1549, u"Help"}});
    std::vector<uint8_t> page = KvDialogTemplate(
        u"Information", {{0, u"ComboBox", kPrinterCombo, u"", CBS_DROPDOWNLIST, 5, 6, 120, 12},
                         {0x82, u"", kStatusText, u"Ready", SS_LEFT, 5, 30, 60, 10},
                         {0x82, u"", kOtherControl, u"", SS_LEFT, 5, 60, 60, 10}});
    // The style is the first 32-bit field of a dialog template, so this overwrites it in place and
    // makes the template a child page that can live inside the sheet.
    StoreU32(page.data(), WS_CHILD | DS_CONTROL | DS_SETFONT);
    KvSetModuleResource(kModulePath, {kRtDialog, u""}, {kPageTemplate, u""}, 0, page);
    KvSetModuleResource(kModulePath, {kRtDialog, u""}, {kDialogTemplate, u""}, 0,
                        KvDialogTemplate(u"About", {{0x80, u"", IDOK, u"OK", BS_PUSHBUTTON}}));
    // kOtherControl is left out of the map on purpose of the help test, which needs a control
    // without a help id.
    KvSetModuleResource(kModulePath, {kRtRcData, u""}, {kHelpMapId, u""}, 0,
                        Pairs16({{kPrinterCombo, 3001}, {kStatusText, 3002}}));
    fApp.SetResourceModule(fModule);
    fApp.SetHelpFilePath("C:\\KV\\Toolbox\\kvtoolbox.hlp");
    fMain = CreateWindowExW(0, u"Main", u"kvtoolbox", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    fApp.SetMainWindow(fMain);
    fSheet = CreateWindowExW(0, u"Sheet", u"Toolbox", WS_VISIBLE, 0, 0, 0, 0, nullptr, 0, nullptr,
                             nullptr);
    // For a child window the menu argument carries the control id, which is how GetDlgItem finds
    // these buttons later. The "?" text lets a test see that page initialisation replaced it.
    for (int id : {IDOK, IDCANCEL, IDHELP})
      CreateWindowExW(0, u"Button", u"?", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, fSheet,
                      static_cast<uintptr_t>(id), nullptr, nullptr);
    fApp.SetSheetWindow(fSheet);
    fApp.SetPrinterList(&fList);
  }
  void TearDown() override {
    kvwin::ResetWindows();
    KvClearModuleResources(kModulePath);
    FreeLibrary(fModule);
    KvUnregisterModule(kModulePath);
  }

  void Add(const char* printer, const char* port) { fRecords.push_back(Record(printer, port)); }
  // The list takes the addresses of the vector's elements, so every Add must come before Link: a
  // later push_back may move the records and leave the list pointing at freed memory.
  void Link() {
    CSListIterator it(fList);
    for (PrinterPortInfo& r : fRecords) {
      // Going to the tail before each append keeps the list in the order of the Add calls, and the
      // combo box tests count on that order.
      it.Tail();
      fList.Append(it, &r);
    }
  }

  // The page's window, made as the property sheet makes it.
  HWND Open(CToolboxPage& page) {
    // The descriptor is a fixture member, so its address stays valid while the window procedure
    // reads the page pointer from it during initialisation.
    page.FillPageDescriptor(&fDescriptor);
    return CreateDialogParamW(fModule, MAKEINTRESOURCEW(kPageTemplate), fSheet,
                              &CToolboxPage::PageProc, reinterpret_cast<LPARAM>(&fDescriptor));
  }

  std::vector<std::u16string> ComboItems(HWND page) {
    HWND combo = GetDlgItem(page, kPrinterCombo);
    std::vector<std::u16string> items;
    const auto n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[600] = {};
      // CB_GETLBTEXT takes no buffer length, so the array has to be larger than the longest
      // "printer on port" text.
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      items.emplace_back(text);
    }
    return items;
  }

  LRESULT Notify(HWND page, UINT code) {
    PSHNOTIFY n{};
    n.hdr.hwndFrom = fSheet;
    n.hdr.code = code;
    // The procedure is called directly rather than through SendMessageW, because the dialog
    // manager would return the DWLP_MSGRESULT value in place of the procedure's own result. Tests
    // read that value separately.
    return CToolboxPage::PageProc(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  }

  TestApp fApp;
  HMODULE fModule = nullptr;
  HWND fMain = nullptr;
  HWND fSheet = nullptr;
  CSList fList;
  std::vector<PrinterPortInfo> fRecords;
  PROPSHEETPAGEA fDescriptor{};
};

// The smallest usable page: the base class with a template, a title id and a help map. The map is
// loaded in the constructor, so help works as soon as the window exists.
class InformationPage : public CToolboxPage {
 public:
  explicit InformationPage(HINSTANCE module) : CToolboxPage(kPageTemplate, 8, module) {
    fHelpMap.Load(module, kHelpMapId);
  }
};

TEST_F(ToolboxPageTest, PageDescriptorIsTheSheetsFortyByteRecord) {
  InformationPage page(fModule);
  // Filling the record with 0xA5 first shows that the null callback and icon are really written
  // and not left over from a zeroed structure.
  std::memset(&fDescriptor, 0xA5, sizeof fDescriptor);
  page.FillPageDescriptor(&fDescriptor);
  EXPECT_EQ(fDescriptor.dwSize, 40u);
  EXPECT_EQ(fDescriptor.dwFlags, 0x28u);
  EXPECT_EQ(fDescriptor.hInstance, fModule);
  // Template and title are integer ids carried in pointer fields, so they are compared as numbers
  // and must not be read as strings.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fDescriptor.pszTemplate), kPageTemplate);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(fDescriptor.pszTitle), 8u);
  EXPECT_EQ(fDescriptor.pfnDlgProc, &CToolboxPage::PageProc);
  EXPECT_EQ(fDescriptor.lParam, reinterpret_cast<LPARAM>(&page));
  EXPECT_EQ(fDescriptor.pfnCallback, nullptr);
  EXPECT_EQ(fDescriptor.hIcon, nullptr);
}

TEST_F(ToolboxPageTest, InitialisationNamesTheSheetButtonsAndListsThePrinters) {
  // The capability words are all zero here, so the printer on the local port LPT1: is listed as
  // well.
  Add("Corvid A", "LPT1:");
  Add("Corvid B", "IP_10.0.0.7");
  Link();
  InformationPage page(fModule);
  HWND window = Open(page);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(page.IsInitialised());
  EXPECT_EQ(page.GetWindow(), window);
  EXPECT_EQ(kvwin::WindowText(GetDlgItem(fSheet, IDOK)), u"Hide");
  EXPECT_EQ(kvwin::WindowText(GetDlgItem(fSheet, IDCANCEL)), u"Close");
  EXPECT_EQ(kvwin::WindowText(GetDlgItem(fSheet, IDHELP)), u"Help");
  EXPECT_EQ(ComboItems(window),
            (std::vector<std::u16string>{u"Corvid A on LPT1:", u"Corvid B on IP_10.0.0.7"}));
  EXPECT_EQ(SendDlgItemMessageW(window, kPrinterCombo, CB_GETCURSEL, 0, 0), 0);
  EXPECT_TRUE(fApp.IsPrinterListed());
}

TEST_F(ToolboxPageTest, LocalPortsAreLeftOutWhenTheModelAsks) {
  struct Case {
    uint32_t cap0;
    std::vector<std::pair<const char*, const char*>> printers;
    std::vector<std::u16string> listed;
    bool flag;
  };
  // With 0x200 the LPT, COM, USB and DOT4 ports all drop out, which leaves the first list empty
  // and the flag false. In the second case only P5 on the IP port remains. With 0x100 the USB
  // printer is kept.
  const Case cases[] = {
      {0x200, {{"P1", "LPT1:"}, {"P2", "COM2:"}, {"P3", "USB001"}, {"P4", "DOT4_001"}}, {}, false},
      {0x200, {{"P1", "USB001"}, {"P5", "IP_10.0.0.9"}}, {u"P5 on IP_10.0.0.9"}, true},
      {0x100, {{"P1", "USB001"}}, {u"P1 on USB001"}, true},
  };
  Bus::Instance();
  for (const Case& c : cases) {
    kvwin::ResetWindows();
    // The reset above destroyed the fixture's windows, so they are made again and handed to the
    // application before a page is opened.
    SetUp();
    fRecords.clear();
    // The list still holds addresses of the records just cleared. Assigning an empty list in place
    // keeps the pointer that the application was given valid.
    fList = CSList();
    fApp.fCap0 = c.cap0;
    // The application outlives each round, so the flag is cleared to keep a true from an earlier
    // case out of the next check.
    fApp.SetPrinterListed(false);
    for (auto [printer, port] : c.printers) Add(printer, port);
    Link();
    InformationPage page(fModule);
    HWND window = Open(page);
    EXPECT_EQ(ComboItems(window), c.listed) << c.cap0;
    EXPECT_EQ(fApp.IsPrinterListed(), c.flag) << c.cap0;
  }
  Bus::DeleteInstance();
}

TEST_F(ToolboxPageTest, ASelectionAtOrPastTheListSelectsTheFirstPrinter) {
  Add("P1", "IP_1");
  Add("P2", "IP_2");
  Add("P3", "IP_3");
  Link();
  InformationPage page(fModule);
  HWND window = Open(page);
  // With three printers the valid positions are 0 to 2: 2 is taken as it is, while 3 and 4 fall
  // back to 0. The case {1, 1} has to stay last, because the check after the loop expects position
  // 1 to be selected still.
  for (auto [selection, chosen] : {std::pair{2, 2}, {3, 0}, {4, 0}, {1, 1}}) {
    page.RefillPrinterCombo(&fList, selection);
    // The count stays at three after every refill, since the old entries are removed before the
    // new ones go in.
    EXPECT_EQ(ComboItems(window).size(), 3u);
    EXPECT_EQ(SendDlgItemMessageW(window, kPrinterCombo, CB_GETCURSEL, 0, 0), chosen) << selection;
  }
  // 0 keeps what is selected.
  page.RefillPrinterCombo(&fList, 0);
  EXPECT_EQ(SendDlgItemMessageW(window, kPrinterCombo, CB_GETCURSEL, 0, 0), 1);
}

TEST_F(ToolboxPageTest, OkHidesTheSheetAndCancelClosesTheToolbox) {
  Link();
  InformationPage page(fModule);
  HWND window = Open(page);
  fApp.SetCurrentPrinterIndex(0);
  EXPECT_EQ(Notify(window, PSN_SETACTIVE), 1);
  EXPECT_TRUE(page.IsActive());
  EXPECT_EQ(Notify(window, PSN_APPLY), 1);
  // PSNRET_INVALID_NOCHANGEPAGE tells the sheet that the apply failed, so OK does not close it.
  // The sheet is only hidden, and the page keeps its window and stays active until PSN_KILLACTIVE
  // arrives.
  EXPECT_EQ(GetWindowLongPtrW(window, DWLP_MSGRESULT), PSNRET_INVALID_NOCHANGEPAGE);
  EXPECT_FALSE(IsWindowVisible(fSheet));
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(page.IsActive());
  EXPECT_EQ(Notify(window, PSN_KILLACTIVE), 1);
  EXPECT_FALSE(page.IsActive());

  // Static because the window procedure below is a lambda without captures, as its conversion to a
  // plain function pointer requires. It is cleared since its contents would survive a repeated
  // run.
  static std::vector<UINT> mainMessages;
  mainMessages.clear();
  SetWindowLongPtrW(fMain, GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
                      mainMessages.push_back(m);
                      return 0;
                    }));
  // The preset 5 proves that the handler writes the 0 itself. A result of 0 lets the cancel go
  // ahead, and the WM_CLOSE to the main window ends the toolbox.
  SetWindowLongPtrW(window, DWLP_MSGRESULT, 5);
  EXPECT_EQ(Notify(window, PSN_QUERYCANCEL), 0);
  EXPECT_EQ(GetWindowLongPtrW(window, DWLP_MSGRESULT), 0);
  EXPECT_EQ(mainMessages, std::vector<UINT>{WM_CLOSE});
  EXPECT_EQ(Notify(window, kNotifyCode(-299)), 1);
}

TEST_F(ToolboxPageTest, MinimisingHidesTheSheet) {
  Link();
  InformationPage page(fModule);
  HWND window = Open(page);
  // SC_CLOSE goes first, while the sheet is still visible, to show that a command other than
  // minimising is left to default handling.
  EXPECT_EQ(CToolboxPage::PageProc(window, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
  EXPECT_TRUE(IsWindowVisible(fSheet));
  EXPECT_EQ(CToolboxPage::PageProc(window, WM_SYSCOMMAND, SC_MINIMIZE, 0), 1);
  EXPECT_FALSE(IsWindowVisible(fSheet));
}

TEST_F(ToolboxPageTest, HelpMapsHoldAPairForEveryFourBytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t count;
  };
  std::vector<uint8_t> odd = Pairs16({{1, 11}, {2, 12}, {3, 13}});
  // Copied before the two extra bytes are added: 12 bytes give three pairs, and 14 bytes also give
  // three because the last two cannot form a pair. Three bytes or none give an empty map.
  const std::vector<uint8_t> twelve = odd;
  odd.push_back(0x44);
  odd.push_back(0x55);
  const Case cases[] = {{twelve, 3}, {odd, 3}, {{1, 2, 3}, 0}, {{}, 0}};
  for (const Case& c : cases) {
    KvSetModuleResource(kModulePath, {kRtRcData, u""}, {1700, u""}, 0, c.bytes);
    CHelpMap map;
    map.Load(fModule, 1700);
    EXPECT_EQ(map.Count(), c.count) << c.bytes.size();
    if (c.count == 3) {
      EXPECT_EQ(map.Find(2), 12u);
      EXPECT_EQ(map.Find(3), 13u);
      EXPECT_EQ(map.Find(4), 0u);
    }
  }
  CHelpMap missing;
  // No resource has this id, so the map stays empty and a lookup gives 0, the same answer as for
  // an unmapped control.
  missing.Load(fModule, 1701);
  EXPECT_EQ(missing.Count(), 0u);
  EXPECT_EQ(missing.Find(0), 0u);
}

TEST_F(ToolboxPageTest, OptionWordsComeFromTheFirstMatchingPair) {
  // Runs before the table is registered, so it covers the missing resource, which reads as 0.
  EXPECT_EQ(LookupOptionWord(fModule, kResourceOptionTable, kOptionFeatureBits), 0u);
  // Key 178 occurs twice and the lookup stops at the first, giving 0xBEEF and not 7.
  std::vector<uint8_t> table =
      Pairs32({{178, 0x0000BEEF}, {kOptionFeatureBits, 0x1000}, {178, 7}, {5, 9}});
  table.resize(table.size() + 4, 0x66);  // half a pair: ignored
  KvSetModuleResource(kModulePath, {kRtRcData, u""}, {kResourceOptionTable, u""}, 0, table);
  EXPECT_EQ(LookupOptionWord(fModule, kResourceOptionTable, 178), 0xBEEFu);
  EXPECT_EQ(LookupOptionWord(fModule, kResourceOptionTable, kOptionFeatureBits), 0x1000u);
  EXPECT_EQ(LookupOptionWord(fModule, kResourceOptionTable, 5), 9u);
  // The trailing four bytes would read as this key, but no value follows them, so the lookup must
  // not match it.
  EXPECT_EQ(LookupOptionWord(fModule, kResourceOptionTable, 0x66666666), 0u);
  EXPECT_EQ(LookupOptionWord(fModule, kResourceOptionTable, 6), 0u);
  EXPECT_EQ(LookupOptionWord(nullptr, kResourceOptionTable, 178), 0u);
}

TEST_F(ToolboxPageTest, HelpGoesToTheMappedControlOnly) {
  Link();
  InformationPage page(fModule);
  HWND window = Open(page);
  HWND text = GetDlgItem(window, kStatusText);
  // Four help requests follow and only this one may reach WinHelp. The others fail on an unmapped
  // control, on a context type that is not a window, and on a hidden control.
  HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, kStatusText, text, 0, {0, 0}};
  SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  info.iCtrlId = kOtherControl;
  info.hItemHandle = GetDlgItem(window, kOtherControl);
  SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  info = {sizeof(HELPINFO), 2, kStatusText, text, 0, {0, 0}};  // a menu's help
  SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  // The control keeps its place in the help map; being hidden is all that stops the request. This
  // comes last because the first request needs it visible.
  ShowWindow(text, SW_HIDE);
  info.iContextType = HELPINFO_WINDOW;
  SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fWindow, text);
  EXPECT_EQ(calls[0].fFile, "C:\\KV\\Toolbox\\kvtoolbox.hlp");
  EXPECT_EQ(calls[0].fCommand, HELP_WM_HELP);
  EXPECT_EQ(calls[0].fPairs, (std::vector<std::pair<DWORD, DWORD>>{{kStatusText, 3002}}));
}

TEST_F(ToolboxPageTest, RightClickOnTheEmptyAreaFindsTheControlBelow) {
  Link();
  InformationPage page(fModule);
  HWND window = Open(page);
  RECT frame{};
  GetWindowRect(GetDlgItem(window, kStatusText), &frame);
  // A point two pixels inside the status text, in screen coordinates. Static text lets the mouse
  // through, so a real right click there names the page as the clicked window and the page must
  // look for the control itself.
  const LPARAM at = MAKELPARAM(static_cast<WORD>(frame.left + 2), static_cast<WORD>(frame.top + 2));
  SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), at);
  // Straight on a control.
  SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(window, kPrinterCombo)),
               at);
  // On no control at all.
  RECT page0{};
  GetWindowRect(window, &page0);
  SendMessageW(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window),
               MAKELPARAM(static_cast<WORD>(page0.right - 1), static_cast<WORD>(page0.bottom - 1)));
  const auto calls = kvwin::WinHelpCalls();
  // Three clicks give two calls. The second click names the combo box although its point lies over
  // the status text, and the named window wins. The third hits the page's bottom right corner,
  // where there is no control.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].fCommand, HELP_CONTEXTMENU);
  EXPECT_EQ(calls[0].fWindow, GetDlgItem(window, kStatusText));
  EXPECT_EQ(calls[0].fPairs, (std::vector<std::pair<DWORD, DWORD>>{{kStatusText, 3002}}));
  EXPECT_EQ(calls[1].fPairs, (std::vector<std::pair<DWORD, DWORD>>{{kPrinterCombo, 3001}}));
}

// A dialog that records what reached it.
class AboutDialog : public CToolboxDialog {
 public:
  using CToolboxDialog::CToolboxDialog;
  // Returned by CanShow; 0 makes DoModal give up before a window is made.
  int fShow = 1;
  int fInits = 0;
  // Kept so that the test can delete the font once the dialog is done.
  HFONT fTemplateFont = nullptr;
  INT_PTR OnInitDialog(HWND window, HWND, LPARAM) override {
    ++fInits;
    // The template's font, as the dialog manager would have made it.
    LOGFONTA bold{};
    bold.lfHeight = -11;
    bold.lfWeight = FW_BOLD;
    std::strcpy(bold.lfFaceName, "Sans");
    fTemplateFont = CreateFontIndirectA(&bold);
    SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(fTemplateFont), 0);
    // Has to follow WM_SETFONT, because the common initialisation derives the dialog's own font
    // from the one the window holds: same height and face, but normal weight.
    return InitDialogCommon(window);
  }
  int CanShow() override { return fShow; }
};

TEST_F(ToolboxPageTest, DialogsEndWithOneForOkAndTwoForCancel) {
  for (auto [button, result] : {std::pair{IDOK, 1}, {IDCANCEL, 2}}) {
    AboutDialog about(nullptr, kDialogTemplate, nullptr);
    // The hook is set before DoModal, which does not return until a button ends the dialog. The
    // binding is copied by name because a lambda cannot portably capture a structured binding in
    // C++17.
    kvwin::SetDialogIdleHook(
        [button = button](HWND dialog) { kvwin::ClickButton(dialog, button); });
    EXPECT_EQ(about.DoModal(), result);
    EXPECT_EQ(about.fInits, 1);
    ASSERT_NE(about.GetDialogFont(), nullptr);
    LOGFONTA font{};
    ASSERT_NE(GetObjectA(about.GetDialogFont(), sizeof font, &font), 0);
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_STREQ(font.lfFaceName, "Sans");
    DeleteObject(about.fTemplateFont);
  }
  kvwin::SetDialogIdleHook(nullptr);
}

TEST_F(ToolboxPageTest, DialogsThatCannotShowMakeNoWindow) {
  AboutDialog refused(nullptr, kDialogTemplate, nullptr);
  refused.fShow = 0;
  // The fixture already has windows of its own, so the count is compared with this value and not
  // with zero.
  const size_t before = kvwin::TopLevelWindows().size();
  EXPECT_EQ(refused.DoModal(), -1);
  EXPECT_EQ(refused.fInits, 0);
  EXPECT_EQ(kvwin::TopLevelWindows().size(), before);
  // CanShow allows this dialog, so the -1 comes from the template id, which the module does not
  // have.
  AboutDialog missing(nullptr, 999, nullptr);
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_EQ(missing.fInits, 0);
}

TEST_F(ToolboxPageTest, NamesAreCutToTheirFields) {
  AboutDialog about(nullptr, kDialogTemplate, nullptr);
  const std::string longName(100, 'n');
  about.SetPrinterName(longName.c_str());
  // The field holds 63 characters and a terminator, so a name of 100 is cut to 63. A null name
  // below leaves the earlier one in place.
  EXPECT_EQ(std::string(about.GetPrinterName()), std::string(63, 'n'));
  about.SetPrinterName(nullptr);
  EXPECT_EQ(std::strlen(about.GetPrinterName()), 63u);
  about.SetPortName("IP_10.1.2.3");
  EXPECT_STREQ(about.GetPortName(), "IP_10.1.2.3");
}

}  // namespace
