// The Destination tab (output bin, destination feature, stapler rule,
// change state, lock) and job storage on the Job Storage tab and in the
// settings dialog (mode rules, retention constraints, names, PIN).
#include "oem/oemui/destinationpage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/preview.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/sheets.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/testsheetjob.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "testing/testmachine.h"

// Drives the Destination and Job Storage pages as real dialogs on a simulated printer and checks
// what they leave behind. A test edits the sheet's private device mode, builds the driver's items
// (which also copies that device mode into the rules as the working one), then opens a page
// through a hand-made page record. Clicks, typing and notifications go in. Results are read from
// the controls, the working device mode, the driver's items and the changed or unchanged messages
// that the parent window collects. The order matters, because device mode edits made after the
// items are built do not reach the working copy. The last test runs the complete property sheet
// instead and follows its settings into a print job.
void RegisterOemUiResources();

namespace {

using Page = CDestinationPage;

// Global because a window procedure is a plain function with no route to the fixture. SetUp
// empties it, and a test that reads it within a loop clears it again so that a message from an
// earlier round cannot satisfy a later check.
std::vector<UINT> gSheetMessages;

// Procedure of the window that stands in for the property sheet. A page reports edits to its
// parent, so this is where the two messages arrive; they are noted and then still get default
// handling.
LRESULT SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == Page::kPsmChanged || message == Page::kPsmUnchanged)
    gSheetMessages.push_back(message);
  return DefWindowProcW(window, message, wParam, lParam);
}

class DestinationPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterOemUiResources();
    KvMachineSetUserName(u"kvuser");
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = SheetProc;
    wc.lpszClassName = u"KvDestinationSheet";
    RegisterClassW(&wc);
    fParent = CreateWindowExW(0, u"KvDestinationSheet", u"Office Properties", 0, 0, 0, 400, 300,
                              nullptr, 0, nullptr, nullptr);
    gSheetMessages.clear();
    fHeap = HeapCreate(0, 0, 0);
    // The sheet can retain jobs (no hard disk needed); the names are the
    // defaults the pages compute.
    fDm.jobRetentionAvailable = 1;
    // With the value 2 the five modes are offered whatever the disk. The disk test uses 1 instead,
    // which makes the installed list decide.
    fDm.hardDiskConstraint = 2;
    OemSetFieldText(fDm.jobUserName, u"KVUSER");
    OemSetFieldText(fDm.jobName, u"<Automatic>");
  }
  // The idle hook and message box records are process-wide, so they are dropped here even when a
  // test stopped early at an assertion. Windows are reset before the printer and heap go, since
  // the pages were given both handles.
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    kvwin::ResetMessageBoxes();
    kvwin::ClearWinHelpCalls();
    kvwin::ResetWindows();
    ClosePrinter(fPrinter);
    HeapDestroy(fHeap);
  }
  // The driver's items with the encoding and the output accessory.
  void Items(const char* encoding = "", const char* accessory = "None", LONG stapling = 0) {
    // The stapling argument is the index of the current option, so 0 is "None" and 1 is "One".
    // Calling this again replaces the previous items and overwrites the working device mode with
    // fDm, so an open page should be destroyed first. The sheet parameter points at fDm itself
    // while the rules hold a copy; comparing the two is what tells a changed page from an
    // unchanged one.
    std::vector<KvUniFeature> f;
    f.push_back(Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower", "Stacker"}));
    f.push_back(Feature("Stapling", DMPUB_NONE, {"None", "One"}, stapling));
    fItems = std::make_unique<KvUniItems>(
        std::move(f), std::vector<KvUniConstraint>{},
        std::vector<KvUniSetting>{{"KVPJLEncoding", encoding}, {"AccessoryOutputBins", accessory}});
    fItems->Param()->pOEMDM = &fDm;
    fItems->Param()->hPrinter = fPrinter;
    fRules.sheetParam = fItems->Param();
    fRules.workingDevmode = fDm;
  }
  // Builds default items only if the test has not made its own, so a second Open in one test keeps
  // the items and working device mode of the first. Anything the page reads while it initialises,
  // such as the preview, printer or ui pointers in the context, must be set before this call.
  HWND Open(int entry) {
    if (!fItems) Items();
    fSheet.cbSize = sizeof fSheet;
    fSheet.hPrinter = fPrinter;
    fSheet.hOEMHeap = fHeap;
    fSheet.pOEMDM = &fDm;
    fPage.Attach(&fSheet, nullptr, 0, nullptr);
    fContext.page = &fPage;
    fContext.featureRules = &fRules;
    fContext.entry = entry;
    fContext.titleId = entry == Page::kJobStorageTab ? Page::kJobStorageTitleId : Page::kTitleId;
    fRecord.dwSize = sizeof fRecord;
    fRecord.lParam = reinterpret_cast<LPARAM>(&fContext);
    const WORD id = entry == Page::kJobStorageTab ? 170 : 121;
    // A property sheet hands a page its PROPSHEETPAGE record in the lParam of WM_INITDIALOG.
    // Passing fRecord the same way lets the page find its context as it would in a real sheet, and
    // fParent receives what it sends to the sheet.
    return CreateDialogParamW(nullptr, MAKEINTRESOURCEW(id), fParent, fPage.Procedure(entry),
                              reinterpret_cast<LPARAM>(&fRecord));
  }
  static void Notify(HWND page, UINT code) {
    NMHDR note{nullptr, 0, code};
    SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
  }
  // A control that does not exist also reads as disabled here and as hidden in Shown, because both
  // Win32 calls return FALSE for a null window. Tests that care about removal compare GetDlgItem
  // with nullptr instead.
  static bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
  static bool Shown(HWND page, int id) { return IsWindowVisible(GetDlgItem(page, id)) != FALSE; }
  static bool Checked(HWND page, int id) {
    return SendDlgItemMessageW(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
  }
  static std::u16string Text(HWND page, int id) { return kvwin::WindowText(GetDlgItem(page, id)); }
  // Gives the control's rectangle relative to the top left of the page's window, frame included.
  // The values suit comparisons between controls of one page, not drawing in client coordinates.
  static RECT Place(HWND page, int id) {
    RECT r{}, frame{};
    GetWindowRect(GetDlgItem(page, id), &r);
    GetWindowRect(page, &frame);
    return {r.left - frame.left, r.top - frame.top, r.right - frame.left, r.bottom - frame.top};
  }
  // Returns 0 when the page has sent neither message, which matches neither expected constant.
  UINT LastSheetMessage() const { return gSheetMessages.empty() ? 0 : gSheetMessages.back(); }

  // Declared first, so it is constructed before the other members and destroyed after them.
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  HWND fParent = nullptr;
  HANDLE fHeap = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  // Its workingDevmode is what the user edits on a page, while fDm below is what the sheet holds.
  // Tests look at the first for edits and at the second for values that were applied or forced.
  CFeatureRules fRules;
  OemPrivateDevmode fDm{};
  OEMUIPSPARAM fSheet{};
  Page fPage;
  PageContext fContext;
  PROPSHEETPAGEW fRecord{};
};

// The cases run on one page and build on each other. The row that requires a PIN clicks the check
// box instead of a radio button, so it relies on the row before it having chosen the stored job.
TEST_F(DestinationPageTest, TheModesEnableTheirGroupsAndTellTheSheet) {
  HWND page = Open(Page::kJobStorageTab);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Checked(page, Page::kIdModeOff));
  EXPECT_EQ(Text(page, Page::kIdModeProof), u"Proof and &Hold");
  EXPECT_EQ(Text(page, Page::kIdUserName), u"KVUSER");
  EXPECT_EQ(Text(page, Page::kIdJobName), u"<Automatic>");
  EXPECT_TRUE(Shown(page, Page::kIdUserHint));
  struct Case {
    int radio;
    bool requirePin;
    bool names, pinBox, pin;
  };
  for (const Case& c : {Case{Page::kIdModeProof, false, true, false, false},
                        Case{Page::kIdModePrivate, false, true, false, true},
                        Case{Page::kIdModeQuickCopy, false, true, false, false},
                        Case{Page::kIdModeStored, false, true, true, false},
                        Case{Page::kIdModeStored, true, true, true, true},
                        Case{Page::kIdModeOff, false, false, false, false}}) {
    SCOPED_TRACE(c.radio * 10 + c.requirePin);
    if (c.requirePin)
      SendDlgItemMessageW(page, Page::kIdRequirePin, BM_CLICK, 0, 0);
    else
      kvwin::ClickButton(page, c.radio);
    EXPECT_TRUE(Checked(page, c.radio));
    for (int id : {Page::kIdUserName, Page::kIdCustomJob, Page::kIdShowJobId})
      EXPECT_EQ(Enabled(page, id), c.names) << id;
    EXPECT_EQ(Enabled(page, Page::kIdRequirePin), c.pinBox);
    EXPECT_EQ(Enabled(page, Page::kIdPin), c.pin);
    // The radio button ids run in the order of the mode values, so the difference is the mode:
    // private is kIdModeOff + 2 and is stored as 2, a stored job is stored as 4.
    EXPECT_EQ(fRules.workingDevmode.retentionMode, DWORD(c.radio - Page::kIdModeOff));
    // Back at the sheet's mode (off, no PIN) nothing differs.
    EXPECT_EQ(LastSheetMessage(), c.radio == Page::kIdModeOff && !Checked(page, Page::kIdRequirePin)
                                      ? Page::kPsmUnchanged
                                      : Page::kPsmChanged);
    // Clears the PIN box again so the final row, off, starts from the sheet's own state. Left
    // checked, it would still count as a difference and the expected message would be the changed
    // one.
    if (c.requirePin) SendDlgItemMessageW(page, Page::kIdRequirePin, BM_CLICK, 0, 0);
  }
}

TEST_F(DestinationPageTest, ThePrinterAndItsDiskDecideTheControls) {
  // A printer of code 4 has no PIN; with a partly usable disk only the
  // allowed modes stay, moved up, and a stored job falls back to off.
  fDm.printerCode = 4;
  fDm.hardDiskConstraint = 1;
  fDm.hardDiskInstalled = 1;
  // Indexed by mode value: off, proof and quick copy (0, 1 and 3) are allowed, private (2) and
  // stored (4) are not. The stored job set below is therefore a mode this printer cannot offer.
  const DWORD allowed[5] = {1, 1, 0, 1, 0};
  std::memcpy(fDm.hdInstalledList, allowed, sizeof allowed);
  fDm.retentionMode = 4;
  Items();
  fRules.workingDevmode.retentionMode = 4;
  HWND page = Open(Page::kJobStorageTab);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetDlgItem(page, Page::kIdModePrivate), nullptr);
  EXPECT_EQ(GetDlgItem(page, Page::kIdModeStored), nullptr);
  EXPECT_EQ(GetDlgItem(page, Page::kIdRequirePin), nullptr);
  // Quick copy takes the third slot, private job's.
  const LONG off = Place(page, Page::kIdModeOff).top, proof = Place(page, Page::kIdModeProof).top;
  // The slots are evenly spaced, so the third lies at off + 2 * (proof - off), which is 2 * proof
  // - off. With off at 20 and proof at 36, for example, quick copy must be at 52.
  EXPECT_EQ(Place(page, Page::kIdModeQuickCopy).top, 2 * proof - off);
  // The fallback is written to the sheet's device mode as well as to the working copy, so the two
  // agree on the mode and the forced change does not stand as a difference between them.
  EXPECT_EQ(fDm.retentionMode, 0u);
  EXPECT_EQ(fRules.workingDevmode.retentionMode, 0u);
  EXPECT_TRUE(Checked(page, Page::kIdModeOff));
  for (int id : {Page::kIdPin, Page::kIdPinLabel, Page::kIdPinGroup}) {
    EXPECT_FALSE(Shown(page, id)) << id;
    EXPECT_FALSE(Enabled(page, id)) << id;
  }
  // The PIN the user cannot see is kept.
  fRules.workingDevmode.jobPin = 1234;
  // Leaving the page stores its fields. The number was set after the page was filled, so it would
  // be lost if the hidden box were read back.
  Notify(page, PSN_KILLACTIVE);
  EXPECT_EQ(fRules.workingDevmode.jobPin, 1234u);
  EXPECT_EQ(fDm.startTab, static_cast<LONG>(Page::kJobStorageTitleId));
}

// In each row, shown is both the text left in the box and the name stored; custom tells whether
// the user's own name survived, and told whether a message appeared. With no encoding, É and the
// quotation mark become "~", so JOSÉ turns into JOS~. For ÉÉ nothing legible would remain, so the
// default KVUSER returns and the custom box is cleared.
TEST_F(DestinationPageTest, NamesTheControlPanelCannotShowAreReplacedOrRefused) {
  struct Case {
    const char* encoding;
    const char16_t* typed;
    const char16_t* shown;
    bool custom, told;
  };
  for (const Case& c :
       {Case{"", u"JOSÉ", u"JOS~", true, true}, Case{"", u"ÉÉ", u"KVUSER", false, true},
        Case{"", u"\"ME\"", u"~ME~", true, true},
        // Under 8-bit encoding É can be shown but not stored:
        // the default is taken, and the user is told.
        Case{"8bitEncoding", u"JOSÉ", u"KVUSER", false, true},
        Case{"UTF8", u"JOSÉ", u"JOSÉ", true, false}, Case{"", u"MARIA", u"MARIA", true, false}}) {
    SCOPED_TRACE(std::string(c.encoding) + " " + KvToUtf8(c.typed));
    kvwin::ResetMessageBoxes();
    Items(c.encoding);
    HWND page = Open(Page::kJobStorageTab);
    ASSERT_NE(page, nullptr);
    kvwin::ClickButton(page, Page::kIdModeProof);
    kvwin::TypeText(page, Page::kIdUserName, c.typed);
    EXPECT_TRUE(Checked(page, Page::kIdCustomUser));
    // The name is checked when the box loses the focus, not while it is typed, so the focus has to
    // move before the text, check box and message records are read.
    kvwin::MoveFocus(page, Page::kIdPin);
    EXPECT_EQ(Text(page, Page::kIdUserName), c.shown);
    EXPECT_EQ(Checked(page, Page::kIdCustomUser), c.custom);
    ASSERT_EQ(kvwin::MessageBoxRecords().size(), c.told ? 1u : 0u);
    if (c.told) {
      EXPECT_EQ(kvwin::MessageBoxRecords()[0].caption, u"Error");
      EXPECT_EQ(kvwin::MessageBoxRecords()[0].type, static_cast<UINT>(MB_ICONINFORMATION));
    }
    Notify(page, PSN_KILLACTIVE);
    EXPECT_EQ(OemFieldText(fRules.workingDevmode.jobUserName), c.shown);
    EXPECT_EQ(fRules.workingDevmode.customUserName, c.custom ? 1u : 0u);
    EXPECT_EQ(Shown(page, Page::kIdUserHint), std::string(c.encoding) != "UTF8");
    // The next round's Items() frees the items this page was opened on, so the page must be gone
    // by then.
    DestroyWindow(page);
  }
}

// The PIN is kept as a number and padded to four digits for display. Typing 0042 stores 42, and
// activating the page again shows 0042 rather than 42.
TEST_F(DestinationPageTest, ThePinIsFourDigits) {
  fDm.printerCode = 3;
  HWND page = Open(Page::kJobStorageTab);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, Page::kIdPin), u"0000");
  kvwin::ClickButton(page, Page::kIdModePrivate);
  kvwin::TypeText(page, Page::kIdPin, u"0042");
  Notify(page, PSN_KILLACTIVE);
  EXPECT_EQ(fRules.workingDevmode.jobPin, 42u);
  EXPECT_EQ(fRules.workingDevmode.retentionMode, 2u);
  EXPECT_TRUE(fPage.JobStorageChangedFlag());
  Notify(page, PSN_SETACTIVE);
  EXPECT_EQ(Text(page, Page::kIdPin), u"0042");
  // A character that is not a digit resets the box to 0000 at once, with no change of focus. An
  // empty box, tried next, is filled in once the focus leaves it.
  kvwin::TypeText(page, Page::kIdPin, u"4a");
  EXPECT_EQ(Text(page, Page::kIdPin), u"0000");
  kvwin::TypeText(page, Page::kIdPin, u"");
  kvwin::MoveFocus(page, Page::kIdUserName);
  EXPECT_EQ(Text(page, Page::kIdPin), u"0000");
  EXPECT_EQ(fRules.workingDevmode.jobPin, 0u);
}

TEST_F(DestinationPageTest, OlderSystemsWithAPrivateDefaultHideTheJobNotification) {
  // The printer's default device mode carries "PRIV" after its public part.
  std::vector<uint8_t> dm(sizeof(DEVMODEW) + 8, 0);
  // The buffer is a public device mode followed by 8 driver bytes, of which the first four hold
  // the mark. Both dmSize and dmDriverExtra must be right, because they tell a reader where the
  // private part starts and how long it is.
  auto* pub = reinterpret_cast<DEVMODEW*>(dm.data());
  pub->dmSize = sizeof(DEVMODEW);
  pub->dmDriverExtra = 8;
  std::memcpy(dm.data() + sizeof(DEVMODEW), "PRIV", 4);
  KvPrinterSetup printer;
  printer.fName = u"Office";
  printer.fPort = u"LPT1:";
  printer.fDriver = u"Universal";
  printer.fDevMode = dm;
  // The handle from SetUp is exchanged for one opened on the newly set up printer. This must come
  // before Open, which passes fPrinter on to the items and the sheet record; TearDown closes the
  // new handle.
  ClosePrinter(fPrinter);
  KvAddPrinter(printer);
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = u"Office";
  ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, &all));
  EXPECT_TRUE(PrinterHasPrivDevmode(fPrinter));
  // The job notification box is expected on system version 5.1 and hidden on 5.0, with the same
  // private default device mode in both rounds.
  for (DWORD minor : {1u, 0u}) {
    KvMachineSetVersion(2, 5, minor, 2195);
    HWND page = Open(Page::kJobStorageTab);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Shown(page, Page::kIdShowJobId), minor == 1) << minor;
    DestroyWindow(page);
  }
}

TEST_F(DestinationPageTest, TheDestinationFeatureGivesWayToTheJobStorageTab) {
  for (DWORD tab : {0u, 1u}) {
    SCOPED_TRACE(tab);
    fDm.jobRetentionInstalled = tab;
    Items();
    HWND page = Open(Page::kDestinationTab);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Shown(page, Page::kIdFeature), tab == 0);
    EXPECT_EQ(Shown(page, Page::kIdSettings), tab == 0);
    EXPECT_EQ(Shown(page, Page::kIdFeatureGroup), tab == 0);
    EXPECT_FALSE(Enabled(page, Page::kIdOptionsLabel));
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(page, Page::kIdFeature)), u"Job Retention");
    const RECT group = Place(page, Page::kIdBinGroup), bin = Place(page, Page::kIdBin);
    // With job storage on its own tab the feature controls are hidden and the bin controls move up
    // into their space: the group to the feature group's top, the label to the feature's, and the
    // list 4 below the label.
    if (tab) {
      const RECT label = Place(page, Page::kIdBinLabel);
      EXPECT_EQ(group.top, Place(page, Page::kIdFeatureGroup).top);
      EXPECT_EQ(label.top, Place(page, Page::kIdFeature).top);
      EXPECT_EQ(bin.top, label.bottom + 4);
    } else {
      EXPECT_GT(group.top, Place(page, Page::kIdSettings).bottom);
    }
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(page, Page::kIdBin)), u"Upper");
    DestroyWindow(page);
  }
}

// The stapler rule acts when the page is left, not when a bin is chosen. Even with a stapler and
// stapling on, Lower first reaches the driver's items; deactivation then puts Upper back. The
// 3000stapler row has stapling off and so keeps Lower.
TEST_F(DestinationPageTest, TheOutputBinReachesTheDriverAndTheSheetsState) {
  struct Case {
    const char* accessory;
    LONG stapling;
    const char* leaving;
  };
  // Codes 10, 3, 6 and 8 staple; 5 (a mailbox without stapler) and 1 do not.
  for (const Case& c :
       {Case{"MultiFunctionFinisher", 1, "Upper"}, Case{"XBX5S", 1, "Upper"},
        Case{"3000Stapler", 1, "Upper"}, Case{"500Stapler", 1, "Upper"},
        Case{"3000stapler", 0, "Lower"}, Case{"XBX7", 1, "Lower"}, Case{"None", 1, "Lower"}}) {
    SCOPED_TRACE(c.accessory);
    gSheetMessages.clear();
    Items("", c.accessory, c.stapling);
    HWND page = Open(Page::kDestinationTab);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(kvwin::ChooseListItem(page, Page::kIdBin, u"Lower"));
    EXPECT_EQ(fItems->Current("OutputBin"), "Lower");
    EXPECT_EQ(LastSheetMessage(), Page::kPsmChanged);
    ASSERT_TRUE(kvwin::ChooseListItem(page, Page::kIdBin, u"Upper"));
    // Upper is the bin the items started with, so choosing it again leaves no difference from the
    // sheet. Lower is then chosen once more to give the stapler rule something to act on.
    EXPECT_EQ(LastSheetMessage(), Page::kPsmUnchanged);
    ASSERT_TRUE(kvwin::ChooseListItem(page, Page::kIdBin, u"Lower"));
    Notify(page, PSN_KILLACTIVE);
    EXPECT_EQ(fItems->Current("OutputBin"), c.leaving);
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(page, Page::kIdBin)), KvFromUtf8(c.leaving));
    EXPECT_EQ(fDm.startTab, static_cast<LONG>(Page::kTitleId));
    DestroyWindow(page);
  }
}

TEST_F(DestinationPageTest, ALockedOutputBinIsDisabledWithItsOwnHelp) {
  // Registry string sizes are in bytes and include the terminator: "lock" takes 2 * (4 + 1) = 10
  // bytes, and "1" below takes 4.
  auto data = [&](const char16_t* key, const char16_t* value, const std::u16string& text) {
    SetPrinterDataExW(fPrinter, key, value, REG_SZ,
                      reinterpret_cast<LPBYTE>(const_cast<char16_t*>(text.c_str())),
                      static_cast<DWORD>(2 * (text.size() + 1)));
  };
  data(u"CFXLockData\\Printing", u"OutputBin", u"lock");
  HWND page = Open(Page::kDestinationTab);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(Enabled(page, Page::kIdBin));  // no configuration file, no lock
  DestroyWindow(page);
  const std::u16string one = u"1";
  SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"CFXExist"), REG_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(one.c_str())), 4);
  page = Open(Page::kDestinationTab);
  ASSERT_NE(page, nullptr);
  for (int id : {Page::kIdBin, Page::kIdBinLabel, Page::kIdBinGroup})
    EXPECT_FALSE(Enabled(page, id)) << id;
  kvwin::ClearWinHelpCalls();
  // The help call carries pairs of control id and topic for the page's controls. The locked list
  // must be paired with topic 15147, so the pairs are searched instead of relying on their order.
  SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(page, Page::kIdBin)), 0);
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fCommand, HELP_CONTEXTMENU);
  bool found = false;
  for (const auto& [control, topic] : calls[0].fPairs)
    if (control == DWORD(Page::kIdBin)) found = topic == 15147;
  EXPECT_TRUE(found);
}

TEST_F(DestinationPageTest, ThePreviewShowsTheWorkingSettingsBesideTheLogo) {
  // Asymmetric settings, each from the working device mode.
  OemPrivateDevmode& w = fDm;
  w.printPathLevel = 3;
  w.orientation = 2;
  w.duplex = 3;
  w.nupChoice = 4;
  w.nupBorders = 1;
  w.nupPageOrder = 1;
  w.rotatedOrientation = 1;
  w.printAsGray = 1;
  w.scalePercent = 150;
  w.colorMode = 2;
  OemSetFieldText(w.wmName, u"Draft");
  OemSetFieldText(w.wmFont, u"Courier");
  w.wmDirection = 1;
  w.wmAngle = 30;
  w.wmFontSize = 480;
  w.wmShadeLevel = 4;
  w.wmColor = 5;
  w.wmFontStyle = 2;
  Items();
  CPreview preview;
  fContext.preview = &preview;
  // Letter paper in the printer's list, as the public device mode names it.
  WORD ids[] = {1};
  OemPoint sizes[] = {{2159, 2794}};
  // Ids and sizes are parallel arrays, with sizes in tenths of a millimetre. The public device
  // mode names paper 1, found at index 0, so the preview should receive 2159 by 2794, that is
  // 215.9 by 279.4 mm.
  PrinterContext printer;
  printer.fPaperIds = ids;
  printer.fPaperSizes = sizes;
  printer.fPaperCount = 1;
  fContext.printer = &printer;
  DEVMODEW publicDm{};
  publicDm.dmPaperSize = 1;
  fSheet.pPublicDM = &publicDm;
  HWND page = Open(Page::kDestinationTab);
  ASSERT_NE(page, nullptr);
  SendMessageW(page, WM_PAINT, 0, 0);
  const PreviewDescriptor& d = preview.Request();
  EXPECT_EQ(d.orientation, 2);
  EXPECT_EQ(d.duplex, 3);
  EXPECT_EQ(d.pagesPerSheet, 4);
  EXPECT_EQ(d.pageBorders, 1);
  EXPECT_EQ(d.pageOrder, 1);
  EXPECT_EQ(d.rotate180, 1);
  EXPECT_EQ(d.grayscale, 1);
  EXPECT_EQ(d.scale, 150);
  EXPECT_EQ(d.colourDevice, 1);
  EXPECT_EQ(d.posterOn, 0);
  EXPECT_EQ(d.letterOrA4, 1);
  EXPECT_EQ(d.paperWidth, 2159);
  EXPECT_EQ(d.paperHeight, 2794);
  EXPECT_EQ(KvWide(d.watermark.text), u"Draft");
  EXPECT_EQ(KvWide(d.watermark.fontFace), u"Courier");
  EXPECT_EQ(d.watermark.textLength, 5);
  EXPECT_EQ(d.watermark.angle, 30);
  EXPECT_EQ(d.watermark.size, 480);
  EXPECT_EQ(d.watermark.shadeIndex, 4);
  EXPECT_EQ(d.watermark.colourCode, 5);
  EXPECT_EQ(d.watermark.style, 2);
  EXPECT_EQ(d.noWatermark, 0);
  EXPECT_EQ(d.portraitFrame, GetDlgItem(page, kPreviewPortraitFrame));
  EXPECT_EQ(d.landscapeFrame, GetDlgItem(page, kPreviewLandscapeFrame));
  // The name with its leading space stands for no watermark. Changing the working copy without
  // telling the page shows that each paint builds the preview request afresh.
  OemSetFieldText(fRules.workingDevmode.wmName, u" [none]");
  SendMessageW(page, WM_PAINT, 0, 0);
  EXPECT_EQ(preview.Request().noWatermark, 1);

  // Erasing the background repaints the preview; its help is topic 14060 on
  // the frame shown (six pages across a landscape sheet stand upright).
  const size_t before = kvwin::InvalidatedCount(page);
  SendMessageW(page, WM_ERASEBKGND, 0, 0);
  EXPECT_EQ(kvwin::InvalidatedCount(page), before + 1);
  kvwin::ClearWinHelpCalls();
  SendMessageW(page, WM_CONTEXTMENU,
               reinterpret_cast<WPARAM>(GetDlgItem(page, kPreviewPortraitFrame)), 0);
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  std::vector<std::pair<DWORD, DWORD>> previewPairs;
  for (const auto& pair : calls[0].fPairs)
    if (pair.first == DWORD(kPreviewPortraitFrame) || pair.first == DWORD(kPreviewLandscapeFrame))
      previewPairs.push_back(pair);
  // Comparing the complete list also proves that the landscape frame, which is not shown, has no
  // help entry of its own.
  EXPECT_EQ(previewPairs, (std::vector<std::pair<DWORD, DWORD>>{{kPreviewPortraitFrame, 14060}}));
  DestroyWindow(page);
}

TEST_F(DestinationPageTest, BothTabsPaintTheLogoInItsPlace) {
  for (int entry : {Page::kDestinationTab, Page::kJobStorageTab}) {
    SCOPED_TRACE(entry);
    HWND page = Open(entry);
    ASSERT_NE(page, nullptr);
    SendMessageW(page, WM_PAINT, 0, 0);
    // The mask keeps the page's colour at the corners; the picture shows
    // its tile and its cyan drop.
    RECT at{};
    int width = 0, height = 0;
    // The sample points are measured from the placeholder control, so the check follows the logo
    // if the layout moves.
    CUiHelper::GetControlRect(page, GetDlgItem(page, kLogoPlace), &at, &width, &height);
    EXPECT_EQ(kvwin::WindowPixel(page, at.left, at.top), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(kvwin::WindowPixel(page, at.left + 4, at.top + 4), RGB(0x1F, 0x3F, 0x7F));
    EXPECT_EQ(kvwin::WindowPixel(page, at.left + 8, at.top + 4), RGB(0x00, 0xA0, 0xE0));
    DestroyWindow(page);
  }
}

TEST_F(DestinationPageTest, PaperTooLargeForThePrinterTurnsThePosterOff) {
  // Tabloid against a largest paper of 300 by 400 mm is scaled down; Legal
  // fits and keeps the poster the sheet recorded.
  OemPoint sizes[] = {{2159, 3556}, {2794, 4318}};
  PrinterContext printer;
  printer.fPaperSizes = sizes;
  printer.fPaperCount = 2;
  // The index selects the current form and its entry in sizes, so both lists must keep the same
  // order. The range is in thousandths of a millimetre and the sizes in tenths: Legal at 215.9 by
  // 355.6 mm fits within 300 by 400, while Tabloid is 431.8 mm long and does not.
  for (LONG form : {0, 1}) {
    SCOPED_TRACE(form);
    std::vector<KvUniFeature> f;
    f.push_back(Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower"}));
    f.push_back(Feature("PaperSize", DMPUB_FORMNAME, {"Legal", "Tabloid"}, form));
    fItems = std::make_unique<KvUniItems>(
        std::move(f), std::vector<KvUniConstraint>{},
        std::vector<KvUniSetting>{{"ScaleFromLargePaper", "Installed"},
                                  {"ActualCustomRange", "300000_400000"}});
    fItems->Param()->pOEMDM = &fDm;
    fItems->Param()->hPrinter = fPrinter;
    fRules.sheetParam = fItems->Param();
    fRules.workingDevmode = fDm;
    COemUI ui;
    ui.FinishingPage().fPoster = TRUE;
    fContext.ui = &ui;
    fContext.printer = &printer;
    HWND page = Open(Page::kDestinationTab);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(ui.FinishingPage().fPoster, form == 0);
    DestroyWindow(page);
    // The ui object ends with this round, so the context must not keep its address.
    fContext.ui = nullptr;
  }
}

TEST_F(DestinationPageTest, TheSettingsDialogStoresOnlyOnOk) {
  Items();
  HWND page = Open(Page::kDestinationTab);
  ASSERT_NE(page, nullptr);
  // Cancel comes first because OK changes the working device mode; after it, the untouched values
  // expected from Cancel could no longer be seen.
  for (int button : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(button);
    gSheetMessages.clear();
    // The settings dialog is modal, so the click on the button below does not return until the
    // dialog closes. The hook has to be in place beforehand to fill in and close the dialog from
    // inside that call.
    kvwin::SetDialogIdleHook([&](HWND box) {
      EXPECT_EQ(kvwin::WindowText(box), u"Job Storage Settings");
      kvwin::ClickButton(box, Page::kIdModeProof);
      kvwin::TypeText(box, Page::kIdJobName, u"REPORT");
      EXPECT_TRUE(Checked(box, Page::kIdCustomJob));
      kvwin::ClickButton(box, button);
    });
    kvwin::ClickButton(page, Page::kIdSettings);
    kvwin::SetDialogIdleHook(nullptr);
    const OemPrivateDevmode& w = fRules.workingDevmode;
    if (button == IDCANCEL) {
      EXPECT_TRUE(gSheetMessages.empty());
      EXPECT_EQ(w.retentionMode, 0u);
      EXPECT_EQ(OemFieldText(w.jobName), u"<Automatic>");
    } else {
      EXPECT_EQ(gSheetMessages, std::vector<UINT>{Page::kPsmChanged});
      EXPECT_EQ(w.retentionMode, 1u);
      EXPECT_EQ(w.useCustomJobName, 1u);
      EXPECT_EQ(OemFieldText(w.jobName), u"REPORT");
      EXPECT_FALSE(fPage.JobStorageChangedFlag());  // read by the change check
    }
  }
}

// The document sheet of a printer that stores jobs: the user picks a
// private job with a PIN and a name on the Job Storage tab and presses OK;
// the sheet's device mode takes them.
class JobStorageSheetTest : public DestinationPageTest {
 protected:
  // Callback for the common property sheet. It has no place for a fixture pointer, so it finds the
  // running test through gSheetTest, which must be set before the sheet is opened. A failed call
  // is reported as 0, otherwise as the sheet's own result.
  static LONG Function(PROPSHEETUI_INFO* info, LPARAM lParam) {
    JobStorageSheetTest* t = gSheetTest;
    const LPARAM param = pagetest::SheetArgument(*info, lParam, &t->fSheet);
    const HRESULT hr = t->fUi.DocumentPropertySheets(info, param);
    return SUCCEEDED(hr) ? static_cast<LONG>(info->Result) : 0;
  }
  static inline JobStorageSheetTest* gSheetTest = nullptr;
  COemUI fUi;
  DEVMODEW fPublic{};
};

TEST_F(JobStorageSheetTest, ThePrivateJobTheUserSetsReachesTheSheetsDeviceMode) {
  pagetest::StampDevmode(&fDm);
  fDm.printPathLevel = 2;
  fDm.printerCode = 3;
  fDm.jobRetentionInstalled = 1;
  Items();
  // This ui object has feature rules of its own, separate from the fixture's fRules that Items()
  // fills, so the parameter and the working device mode must be set here too.
  fUi.FeatureRules().sheetParam = fItems->Param();
  fUi.FeatureRules().workingDevmode = fDm;
  pagetest::FillSheetRecord(&fSheet, fPrinter, u"Office", fHeap, &fPublic, &fDm);
  gSheetTest = this;
  std::vector<std::u16string> titles;
  // Runs while the sheet is open, inside CommonPropertySheetUIW. An assertion that fails here
  // leaves just this function, so the titles are copied out and checked after the call returns.
  kvwin::SetSheetWindowUser([&](HWND sheet) {
    titles = kvwin::SheetPageTitles(sheet);
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 2));
    HWND page = kvwin::SheetPageWindow(sheet, 2);
    ASSERT_NE(page, nullptr);
    kvwin::ClickButton(page, Page::kIdModePrivate);
    kvwin::TypeText(page, Page::kIdPin, u"0042");
    kvwin::ClickButton(page, Page::kIdCustomUser);
    kvwin::TypeText(page, Page::kIdUserName, u"ANNA");
    kvwin::PressSheetButton(sheet, IDOK);
  });
  DWORD result = 0;
  CommonPropertySheetUIW(nullptr, &Function, 0, &result);
  kvwin::SetSheetWindowUser(nullptr);
  gSheetTest = nullptr;
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[2], u"Job Storage");
  // These are read from fDm, not the working copy: pressing OK has to carry the edits into the
  // device mode the sheet was opened with.
  EXPECT_EQ(fDm.retentionMode, 2u);
  EXPECT_EQ(fDm.jobPin, 42u);
  EXPECT_EQ(fDm.customUserName, 1u);
  EXPECT_EQ(OemFieldText(fDm.jobUserName), u"ANNA");
  EXPECT_EQ(OemFieldText(fDm.jobName), u"<Automatic>");
  EXPECT_EQ(fDm.startTab, static_cast<LONG>(Page::kJobStorageTitleId));

  // The applied settings print: the job's PJL header holds the private job,
  // its PIN and the user's names.
  const KvSheetJob job = KvPrintWithSheetDevMode(KvSheetDevMode(KvLetterPortrait(fPublic), fDm),
                                                 "--feature JobRetention=INSTALLED");
  ASSERT_EQ(job.status, 0) << job.output;
  // The key is written with its leading zeros although 42 is stored. The job name was left
  // automatic, so its line is matched just up to the opening quotation mark.
  for (const char* line :
       {"@PJL SET HOLD=ON\n", "@PJL SET HOLDTYPE=PRIVATE\n", "@PJL SET HOLDKEY=\"0042\"\n",
        "@PJL SET USERNAME=\"ANNA\"\n", "@PJL SET JOBNAME=\""})
    EXPECT_NE(job.spool.find(line), std::string::npos) << line << "\n" << job.spool.substr(0, 600);
  // PJL commands count only ahead of ENTER LANGUAGE; what follows it goes to the page language, so
  // a hold command placed later would not hold the job.
  EXPECT_LT(job.spool.find("@PJL SET HOLD=ON"), job.spool.find("@PJL ENTER LANGUAGE"));
}

}  // namespace
