/*
 * Runs the printer-defaults, password and link-settings dialogs modally against a fake printer and
 * checks what they write to it. A test puts raw records into fPrinter, wraps it in a
 * SettingStatus, hands that to the dialog with SetStatus and calls DoModal. Because DoModal
 * returns only once the dialog has closed, the idle hook has to be installed first: it plays the
 * user, reading the controls, changing them and clicking OK. Afterwards the test compares the
 * status object's fSet, the list of value numbers and bytes written, with what was expected.
 */
#include "toolbox/app/servicesdialogs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/windowansi.h"
#include "testing/dialogtemplate.h"
#include "toolbox/app/statustest.h"

namespace {

using kvstatustest::SettingStatus;

// Gives the four bytes of a value in the machine's own byte order, so on a little-endian machine
// Word(0x8F) is 8F 00 00 00.
std::vector<uint8_t> Word(uint32_t v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}

class ServicesDialogsTest : public kvstatustest::StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    KvSetModuleResource(
        kvstatustest::kLocalePath, {kRtDialog, u""}, {kPrinterDefaultsTemplate, u""}, 0,
        KvDialogTemplate(u"Defaults", {{0, u"Button", kDefaultsLightest, u"", BS_AUTORADIOBUTTON},
                                       {0, u"Button", kDefaultsNormal, u"", BS_AUTORADIOBUTTON},
                                       {0, u"Button", kDefaultsDarkest, u"", BS_AUTORADIOBUTTON},
                                       {0, u"ComboBox", kDefaultsFirstList, u"", 0x3},
                                       {0, u"ComboBox", kDefaultsSecondList, u"", 0x3},
                                       {0, u"Button", IDOK, u"OK", 0}}));
    KvSetModuleResource(kvstatustest::kLocalePath, {kRtDialog, u""}, {kPasswordTemplate, u""}, 0,
                        KvDialogTemplate(u"Password", {{0, u"Edit", kPasswordEntry, u"", 0},
                                                       {0, u"Edit", kPasswordAgain, u"", 0},
                                                       {0, u"Button", IDOK, u"OK", 0},
                                                       {0, u"Button", IDCANCEL, u"", 0}}));
    KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                       {{2953, u"Password"}, {2954, u"The two passwords differ."}});
  }
  void TearDown() override {
    // The hooks capture the locals of their test by reference, so none may stay installed once
    // that test has returned.
    kvwin::SetDialogIdleHook(nullptr);
    StatusTest::TearDown();
  }
};

TEST_F(ServicesDialogsTest, PrinterDefaultsShowThePrintersAndSendTheChoice) {
  // The levels sit on the edges of the ranges: 0x21 is the last darkest one and 0x43 the first
  // lightest one. 0x22, just past the darkest range, and 0x65, just past the lightest, both fall
  // to normal.
  const std::pair<uint8_t, int> levels[] = {{0x21, kDefaultsDarkest},
                                            {0x43, kDefaultsLightest},
                                            {0x22, kDefaultsNormal},
                                            {0x65, kDefaultsNormal}};
  for (auto [level, radio] : levels) {
    SCOPED_TRACE(level);
    // In these three records the value is in byte 1: the darkness in 155, the first list's value
    // in 156 and the second list's in 157.
    fPrinter.fRecords[155] = {0, level, 0};
    fPrinter.fRecords[156] = {0, 25, 0};
    fPrinter.fRecords[157] = {0, 6, 0};
    SettingStatus status(ePort_SNMP, &fPrinter);
    CPrinterDefaultsDialog dialog(fPage);
    dialog.SetStatus(&status);
    int checked = 0;
    // Starting at -1 keeps a hook that never ran from passing for a selection of entry 0.
    LRESULT first = -1, second = -1;
    kvwin::SetDialogIdleHook([&](HWND w) {
      for (int id : {kDefaultsLightest, kDefaultsNormal, kDefaultsDarkest})
        if (IsDlgButtonChecked(w, id) == BST_CHECKED) checked = id;
      first = SendDlgItemMessageA(w, kDefaultsFirstList, CB_GETCURSEL, 0, 0);
      second = SendDlgItemMessageA(w, kDefaultsSecondList, CB_GETCURSEL, 0, 0);
      kvwin::ClickButton(w, IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), 2);
    EXPECT_EQ(checked, radio);
    // Selections count from 0: 25 is the fifth entry of kFirstDefaults, hence 4, and 6 is the
    // third of kSecondDefaults, hence 2.
    EXPECT_EQ(first, 4);   // value 25
    EXPECT_EQ(second, 2);  // value 6
    // What is sent follows the radio button, not the level that was read: 0x22 and 0x65 both come
    // back as 66.
    const uint32_t darkness = radio == kDefaultsDarkest ? 0 : radio == kDefaultsLightest ? 100 : 66;
    using Set = std::vector<std::pair<uint16_t, std::vector<uint8_t>>>;
    // Comparing the whole list also fixes the order of the writes: 602, then 604, then 603.
    EXPECT_EQ(status.fSet, (Set{{602, Word(darkness)}, {604, Word(6)}, {603, Word(25)}}));
  }
}

TEST_F(ServicesDialogsTest, TwoDifferentPasswordsSendNothing) {
  SettingStatus status(ePort_SNMP, &fPrinter);
  CPasswordDialog dialog(fPage);
  dialog.SetStatus(&status);
  int round = 0;
  kvwin::SetDialogIdleHook([&](HWND w) {
    // The hook may be called again while the dialog is open; the counter keeps the typing and the
    // clicks to the first call.
    if (round++ == 0) {
      SetDlgItemTextA(w, kPasswordEntry, "first");
      SetDlgItemTextA(w, kPasswordAgain, "second");
      kvwin::ClickButton(w, IDOK);  // stays open
      // Only the second entry is corrected; the first still holds its text from before the refused
      // click.
      SetDlgItemTextA(w, kPasswordAgain, "first");
      kvwin::ClickButton(w, IDOK);
    }
  });
  EXPECT_EQ(dialog.DoModal(), 1);
  ASSERT_FALSE(kvwin::MessageBoxRecords().empty());
  EXPECT_EQ(kvwin::MessageBoxRecords().back().text, u"The two passwords differ.");
  // A single write after two clicks on OK shows that the refused attempt sent nothing.
  ASSERT_EQ(status.fSet.size(), 1u);
  EXPECT_EQ(status.fSet[0].first, 608);
  // The password travels as 16 bytes filled up with zeros: "first" takes 5 and the other 11 stay
  // 0.
  std::vector<uint8_t> expected(16, 0);
  std::memcpy(expected.data(), "first", 5);
  EXPECT_EQ(status.fSet[0].second, expected);
}

}  // namespace

namespace {

TEST_F(ServicesDialogsTest, TheLinkModeByteSetsTheControlsAndEveryWriteMarksIt) {
  KvSetModuleResource(
      kvstatustest::kLocalePath, {kRtDialog, u""}, {kLinkSettingsTemplate, u""}, 0,
      KvDialogTemplate(u"Link", {{0, u"Static", kLinkText, u"", 0},
                                 {0, u"Static", kLinkSendable, u"", 0},
                                 {0, u"Edit", kLinkName, u"", 0},
                                 {0, u"Button", kLinkModeTwo, u"", BS_AUTORADIOBUTTON},
                                 {0, u"Button", kLinkModeFifteen, u"", BS_AUTORADIOBUTTON},
                                 {0, u"Button", kLinkModeZero, u"", BS_AUTORADIOBUTTON},
                                 {0, u"Button", kLinkBoth, u"", BS_AUTOCHECKBOX},
                                 {0, u"Button", IDOK, u"OK", 0}}));
  // In record 149 the link's name starts at byte 1 and the mode byte is byte 64.
  std::vector<uint8_t> record(72, 0);
  std::memcpy(&record[1], "Lobby link", 10);
  record[64] = 0xB2;  // 0x80 | 0x30 | 2
  fPrinter.fRecords[149] = record;
  SettingStatus status(ePort_SNMP, &fPrinter);
  CLinkSettingsDialog dialog(fPage, "Link 1");
  dialog.SetStatus(&status);
  std::vector<UINT> checks;
  std::string text, name;
  kvwin::SetDialogIdleHook([&](HWND w) {
    // The order of these ids is the order of the expected list below: mode 2, mode 15, mode 0,
    // both ways.
    for (int id : {kLinkModeTwo, kLinkModeFifteen, kLinkModeZero, kLinkBoth})
      checks.push_back(IsDlgButtonChecked(w, id));
    char buffer[80] = {};
    GetDlgItemTextA(w, kLinkText, buffer, sizeof buffer);
    text = buffer;
    GetDlgItemTextA(w, kLinkName, buffer, sizeof buffer);
    name = buffer;
    // Mode 15 and one way only.
    CheckRadioButton(w, kLinkModeTwo, kLinkModeZero, kLinkModeFifteen);
    CheckDlgButton(w, kLinkBoth, 0);
    // Queued ahead of the click, so that the answer is ready for a message box opened while the
    // click is handled.
    kvwin::QueueMessageBoxAnswer(IDOK);
    kvwin::ClickButton(w, IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), 2);
  // 0xB2 has 2 in its low four bits and both bits of 0x30, so the first radio button and the check
  // box are set. The hook appends four entries per call, so an exact match also means it ran once.
  EXPECT_EQ(checks, (std::vector<UINT>{1, 0, 0, 1}));
  EXPECT_EQ(text, "Link 1");
  EXPECT_EQ(name, "Lobby link");
  ASSERT_EQ(status.fSet.size(), 2u);
  EXPECT_EQ(status.fSet[0].first, 605);
  // 0x8F is 0x80 for the write plus 15 for the mode; bits 0x30 are clear because the check box was
  // cleared.
  EXPECT_EQ(status.fSet[0].second, Word(0x8F));
  EXPECT_EQ(status.fSet[1].first, 607);
  // The name is sent as a block of 60 bytes whatever its length; the string built below ends at
  // the first zero byte in it.
  EXPECT_EQ(status.fSet[1].second.size(), 60u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(status.fSet[1].second.data())), "Lobby link");
}

}  // namespace
