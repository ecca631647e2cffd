// The watermark details dialog played as a user from the Effects tab's
// Edit button: typing, New, Delete, the attribute edits, its help, cursor
// and preview, and what OK and Cancel leave in the tab's list and the
// working device mode.
#include "oem/oemui/watermarkdetails.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "oem/oemui/pages/effectstest.h"
#include "oem/oemui/pages/pagekit.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/localeinfo.h"
#include "platform/win32/window/comboex.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

namespace {

constexpr char16_t kStringLibrary[] = u"C:\\drivers\\3\\kvsvctab.DLL";

// The none entry's name in each of the 25 interface languages, in the
// order of the language table.
constexpr const char16_t* kNoneTexts[kLanguageRows] = {u" [none]",
                                                       u" [\u0644\u0627 \u0634\u064A\u0621]",
                                                       u" [\u017E\u00E1dn\u00FD]",
                                                       u" [\u65E0]",
                                                       u" [\u7121]",
                                                       u" [ingen]",
                                                       u" [kein]",
                                                       u" [ninguna]",
                                                       u" [aucun]",
                                                       u" [\u05DC\u05DC\u05D0]",
                                                       u" [nessuno]",
                                                       u" [\u306A\u3057]",
                                                       u" [\uC5C6\uC74C]",
                                                       u" [nincs]",
                                                       u" [geen]",
                                                       u" [ingen]",
                                                       u" [brak]",
                                                       u" [nenhum]",
                                                       u" [\u043D\u0435\u0442]",
                                                       u" [ei mit\u00E4\u00E4n]",
                                                       u" [ingen]",
                                                       u" [\u0E44\u0E21\u0E48\u0E21\u0E35]",
                                                       u" [yok]",
                                                       u" [\u03BA\u03B1\u03BC\u03AF\u03B1]",
                                                       u" [\u017Eiadny]"};

// A string library that names the none entry in every language.
class StringLibrary {
 public:
  StringLibrary() {
    KvRegisterModule(kStringLibrary, {});
    for (int row = 0; row < kLanguageRows; ++row)
      KvSetModuleStrings(kStringLibrary, LanguageTable[row].fullId, {{kIdsNone, kNoneTexts[row]}});
    fModule = LoadLibraryExW(kStringLibrary, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  }
  ~StringLibrary() {
    FreeLibrary(fModule);
    KvUnregisterModule(kStringLibrary);
    KvClearModuleResources(kStringLibrary);
  }
  HMODULE Module() const { return fModule; }

 private:
  HMODULE fModule = nullptr;
};

// In the details dialog, typing over "Draft" renames it with its text;
// the name of another entry takes the first free number, and with all 29
// numbers taken the entry keeps its name; OK makes it the job's watermark.
TEST_F(EffectsPageTest, TypingAMessageRenamesTheEntry) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  Details([&](HWND dialog) {
    kvwin::TypeText(dialog, kWmMessage, u"Final");
    EXPECT_NE(Entry(u"Final"), nullptr);
    EXPECT_EQ(Entry(u"Draft"), nullptr);
    kvwin::TypeText(dialog, kWmMessage, u"Confidential");
    EXPECT_EQ(Names(dialog),
              (std::vector<std::u16string>{u" [none]", u"Confidential", u"Confidential #2"}));
    ASSERT_NE(Entry(u"Confidential #2"), nullptr);
    EXPECT_EQ(Entry(u"Confidential #2")->text, u"Confidential");
    kvwin::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(OemFieldText(W().wmName), u"Confidential #2");
  EXPECT_EQ(OemFieldText(W().wmText), u"Confidential");
  EXPECT_EQ(W().wmSelected, 1u);
  EXPECT_EQ(Find(kFxWatermark, u"Confidential #2"),
            static_cast<LONG>(SendMessageW(Item(kFxWatermark), CB_GETCURSEL, 0, 0)));
  EXPECT_EQ(LastSheetMessage(), static_cast<UINT>(PSM_CHANGED));
  // Every number of "Draft" taken: typing "Draft" over "Final" changes
  // nothing rather than give two entries one name.
  CWatermarkEditor& list = fPageObject.Watermarks();
  for (const char16_t* name : {u"Draft", u"Final"}) list.AppendEntry()->name = name;
  for (int n = 2; n <= 30; ++n)
    list.AppendEntry()->name = u"Draft #" + KvFromUtf8(std::to_string(n));
  Choose(kFxWatermark, Find(kFxWatermark, u"Final"));
  Details([&](HWND dialog) {
    Pick(dialog, u"Final");
    kvwin::TypeText(dialog, kWmMessage, u"Draft");
    EXPECT_NE(Entry(u"Final"), nullptr);
    size_t drafts = 0;
    for (const WatermarkEntry& e : list.entries) drafts += e.name == u"Draft";
    EXPECT_EQ(drafts, 1u);
    kvwin::ClickButton(dialog, IDCANCEL);
  });
}

// Emptying the message takes the entry out of the list box and disables
// Delete, but keeps the entry under its name until the next character.
TEST_F(EffectsPageTest, AnEmptiedMessageKeepsTheEntryUntilTheNextCharacter) {
  Open({}, OpenOfficePrinter());
  Details([&](HWND dialog) {
    Pick(dialog, u"Draft");
    kvwin::TypeText(dialog, kWmMessage, u"");
    EXPECT_EQ(Names(dialog), (std::vector<std::u16string>{u" [none]", u"Confidential"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmDelete)));
    ASSERT_NE(Entry(u"Draft"), nullptr);
    EXPECT_EQ(Entry(u"Draft")->text, u"Draft");
    kvwin::TypeText(dialog, kWmMessage, u"F");
    EXPECT_EQ(Entry(u"Draft"), nullptr);
    ASSERT_NE(Entry(u"F"), nullptr);
    EXPECT_EQ(Names(dialog), (std::vector<std::u16string>{u" [none]", u"Confidential", u"F"}));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kWmDelete)));
    kvwin::ClickButton(dialog, IDCANCEL);
  });
}

// New adds the first free untitled name with its message, up to 31
// entries; Cancel takes back the new entry but keeps an earlier rename and
// deletion.
TEST_F(EffectsPageTest, NewAddsAnUntitledEntryUntilTheListIsFull) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  fEditEnd = Details([&](HWND dialog) {
    kvwin::TypeText(dialog, kWmMessage, u"Final");
    Pick(dialog, u"Confidential");
    kvwin::QueueMessageBoxAnswer(IDOK);
    kvwin::ClickButton(dialog, kWmDelete);
    kvwin::ClickButton(dialog, kWmNew);
    ASSERT_NE(Entry(u"Untitled"), nullptr);
    EXPECT_EQ(Entry(u"Untitled")->text, u"Untitled");
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmMessage)), u"Untitled");
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(Entry(u"Untitled"), nullptr);
  EXPECT_NE(Entry(u"Final"), nullptr);
  EXPECT_EQ(Entry(u"Confidential"), nullptr);
  CWatermarkEditor& list = fPageObject.Watermarks();
  while (list.CountEntries() < 30)
    list.AppendEntry()->name = u"Extra " + KvFromUtf8(std::to_string(list.CountEntries()));
  kvwin::ResetMessageBoxes();
  Details([&](HWND dialog) {
    kvwin::ClickButton(dialog, kWmNew);  // the 31st
    EXPECT_EQ(list.CountEntries(), 31u);
    kvwin::ClickButton(dialog, kWmNew);
    EXPECT_EQ(list.CountEntries(), 31u);
    kvwin::ClickButton(dialog, IDOK);
  });
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
  EXPECT_EQ(kvwin::MessageBoxRecords()[0].caption, u"Watermark Details");
  EXPECT_NE(kvwin::MessageBoxRecords()[0].text.find(u"maximum number of watermarks"),
            std::u16string::npos);
}

// A read-only entry is shown but cannot be edited or deleted; the
// attribute edits keep their limits, and OK carries them into the job.
TEST_F(EffectsPageTest, TheDetailsKeepTheirLimitsAndReadOnlyEntries) {
  Open({}, OpenOfficePrinter());
  Entry(u"Confidential")->flags = kWatermarkReadOnly;
  Choose(kFxWatermark, Find(kFxWatermark, u"Confidential"));
  Details([&](HWND dialog) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmDelete)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmMessage)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmSize)));
    Pick(dialog, u"Draft");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kWmDelete)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kWmSize)));
    kvwin::ClickButton(dialog, kWmCustom);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kWmAngle)));
    struct Case {
      int id;
      const char16_t* typed;
      const char16_t* shown;
    } cases[] = {{kWmSize, u"5000", u"500"},
                 {kWmSize, u"12", u"12"},
                 {kWmAngle, u"720", u"360"},
                 {kWmAngle, u"x", u"360"},
                 {kWmAngle, u"45", u"45"}};
    for (const Case& c : cases) {
      kvwin::TypeText(dialog, c.id, c.typed);
      EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, c.id)), c.shown) << KvToUtf8(c.typed);
    }
    kvwin::Spin(dialog, kWmSizeSpin, 1);  // the up-down writes into its edit
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmSize)), u"13");
    kvwin::TypeText(dialog, kWmSize, u"");
    kvwin::MoveFocus(dialog, kWmMessage);  // an emptied size takes the entry's back
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmSize)), u"80");
    kvwin::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(OemFieldText(W().wmName), u"Draft");
  EXPECT_EQ(W().wmDirection, 2u);
  EXPECT_EQ(W().wmAngle, 45u);
  EXPECT_EQ(W().wmFontSize, 80u);
}

// The colour list shows a swatch with each colour, and grey alone on a
// device that prints in grey.
TEST_F(EffectsPageTest, TheColourListShowsSwatches) {
  Open({}, OpenOfficePrinter());
  for (DWORD mode : {2u, 1u}) {
    W().colorMode = mode;
    Details([&](HWND dialog) {
      HWND colours = GetDlgItem(dialog, kWmColour);
      EXPECT_EQ(kvwin::WindowClass(colours), u"ComboBoxEx32");
      const LRESULT count = SendMessageW(colours, CB_GETCOUNT, 0, 0);
      EXPECT_EQ(count, mode == 1 ? 1 : 7);
      auto* images = reinterpret_cast<HIMAGELIST>(SendMessageW(colours, CBEM_GETIMAGELIST, 0, 0));
      EXPECT_EQ(ImageList_GetImageCount(images), static_cast<int>(count));
      WCHAR text[32] = {};
      COMBOBOXEXITEMW item{CBEIF_TEXT, static_cast<intptr_t>(count - 1), text, 32, 0, 0, 0, 0, 0};
      ASSERT_TRUE(SendMessageW(colours, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
      EXPECT_EQ(std::u16string(text), mode == 1 ? u"Gray" : u"Magenta");
      EXPECT_EQ(item.iImage, static_cast<int>(count - 1));
      kvwin::ClickButton(dialog, IDCANCEL);
    });
  }
}

// Typing the none entry's name of any interface language, in any case,
// warns and changes nothing; another text renames the entry.
TEST_F(EffectsPageTest, TheNoneNameOfAnyLanguageIsReserved) {
  StringLibrary strings;
  ASSERT_NE(strings.Module(), nullptr);
  Open({}, OpenOfficePrinter());
  fPageObject.Watermarks().hStringLibrary = strings.Module();
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  struct Case {
    const char16_t* typed;
    bool reserved;
  } cases[] = {{u" [kein]", true},        {u" [\u043D\u0435\u0442]", true},
               {u" [NONE]", true},        {u" [ei mit\u00E4\u00E4n]", true},
               {u" [\u017Eiadny]", true}, {u" [nothing]", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KvToUtf8(c.typed));
    kvwin::ResetMessageBoxes();
    Details([&](HWND dialog) {
      Pick(dialog, u"Draft");
      kvwin::TypeText(dialog, kWmMessage, c.typed);
      if (c.reserved) {
        ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
        EXPECT_EQ(kvwin::MessageBoxRecords()[0].caption, u"Warning");
        EXPECT_NE(kvwin::MessageBoxRecords()[0].text.find(u"reserved"), std::u16string::npos);
        EXPECT_EQ(kvwin::MessageBoxRecords()[0].type & MB_ICONWARNING, MB_ICONWARNING);
        ASSERT_NE(Entry(u"Draft"), nullptr);
        EXPECT_EQ(Entry(u"Draft")->text, u"Draft");
        EXPECT_EQ(Names(dialog),
                  (std::vector<std::u16string>{u" [none]", u"Confidential", u"Draft"}));
      } else {
        EXPECT_TRUE(kvwin::MessageBoxRecords().empty());
        EXPECT_EQ(Entry(u"Draft"), nullptr);
        EXPECT_NE(Entry(c.typed), nullptr);
      }
      kvwin::ClickButton(dialog, IDCANCEL);
    });
  }
}

// The dialog's help: each control's topic, the lock's topic for a locked
// font setting, 14060 for the preview frame that shows the page; the hand
// over either frame's rectangle and the arrow elsewhere; WM_CTLCOLORDLG
// repaints the preview.
TEST_F(EffectsPageTest, TheDetailsHelpCursorAndRepaint) {
  HANDLE printer = OpenOfficePrinter();
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(LockSetting(printer, u"WMFontSize"));
  OemSetFieldText(fSheetDm.helpFile, u"kvhelp.hlp");
  Open({}, printer);
  W().nupChoice = 2;  // two pages a sheet in portrait: the landscape frame shows
  Details([&](HWND dialog) {
    kvwin::ClearWinHelpCalls();
    SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(dialog, kWmSize)), 0);
    const auto calls = kvwin::WinHelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fCommand, static_cast<UINT>(HELP_CONTEXTMENU));
    EXPECT_EQ(calls[0].fFile, "kvhelp.hlp");
    std::map<DWORD, DWORD> topics(calls[0].fPairs.begin(), calls[0].fPairs.end());
    EXPECT_EQ(topics[kWmSize], 15147u);
    EXPECT_EQ(topics[kWmSizeSpin], 15147u);
    EXPECT_EQ(topics[kWmFace], 14093u);
    EXPECT_EQ(topics[kWmList], 14017u);
    EXPECT_EQ(topics[kWmDelete], 15296u);
    EXPECT_EQ(topics[kWmListGroup], pagekit::kNoHelp);
    EXPECT_EQ(topics[kPreviewLandscapeFrame], 14060u);
    EXPECT_EQ(topics.count(kPreviewPortraitFrame), 0u);
    EXPECT_EQ(calls[0].fPairs.size(), 25u);

    RECT frame{};
    ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, kPreviewPortraitFrame), &frame));
    ASSERT_LT(frame.left, frame.right);
    for (const POINT at :
         {POINT{frame.left + 1, frame.top + 1}, POINT{frame.right + 40, frame.top}}) {
      const bool inside = at.x < frame.right;
      SetCursorPos(at.x, at.y);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
      EXPECT_EQ(SendMessageW(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(dialog), 0), TRUE);
      EXPECT_EQ(kvwin::CurrentCursor(), LoadCursorW(nullptr, inside ? IDC_HAND : IDC_ARROW));
      EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_MSGRESULT), TRUE);
    }
    const size_t before = kvwin::InvalidatedCount(dialog);
    EXPECT_EQ(SendMessageW(dialog, WM_CTLCOLORDLG, 0, 0), TRUE);
    EXPECT_EQ(kvwin::InvalidatedCount(dialog), before + 1);
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  ClosePrinter(printer);
}

// A click on the dialog rewrites the angle and size as plain numbers
// within their limits; a size typed as 0 shows the job's size until the
// edit is left.
TEST_F(EffectsPageTest, TheAngleAndSizeAreRewrittenAndAZeroSizeTakesTheJobs) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  W().wmFontSize = 120;
  Details([&](HWND dialog) {
    kvwin::ClickButton(dialog, kWmCustom);
    kvwin::TypeText(dialog, kWmAngle, u"045");
    kvwin::TypeText(dialog, kWmSize, u"007");
    SendMessageW(dialog, WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmAngle)), u"45");
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmSize)), u"7");
    kvwin::TypeText(dialog, kWmSize, u"0");
    SendMessageW(dialog, WM_PAINT, 0, 0);
    EXPECT_EQ(fPreview.Request().watermark.size, 120);
    EXPECT_EQ(fPreview.Request().watermark.angle, 45);
    kvwin::MoveFocus(dialog, kWmMessage);  // leaving it: the entry's size
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmSize)), u"80");
    kvwin::ClickButton(dialog, IDCANCEL);
  });
}

// Clicking the dialog's preview turns its orientation over; only OK hands
// it to the job and the driver.
TEST_F(EffectsPageTest, OnlyOkAppliesTheDetailsOrientation) {
  Open({}, OpenOfficePrinter());
  for (const int end : {IDCANCEL, IDOK}) {
    Details([&](HWND dialog) {
      kvwin::ClickButton(dialog, kPreviewPortraitFrame);
      SendMessageW(dialog, WM_PAINT, 0, 0);
      EXPECT_EQ(fPreview.Request().orientation, 2);
      kvwin::ClickButton(dialog, end);
    });
    OPTITEM* orientation = nullptr;
    ASSERT_EQ(FindOptItemByDMPubId(fItems->Param(), DMPUB_ORIENTATION, -1, &orientation),
              kOptionDone);
    EXPECT_EQ(W().orientation, end == IDOK ? 2 : 1);
    EXPECT_EQ(orientation->Sel, end == IDOK ? 1 : 0);
  }
}

// Delete asks first; the entry goes from the list, the none entry shows.
TEST_F(EffectsPageTest, DeleteAsksAndRemovesTheEntry) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  Details([&](HWND dialog) {
    kvwin::QueueMessageBoxAnswer(IDCANCEL);
    kvwin::ClickButton(dialog, kWmDelete);
    EXPECT_NE(Entry(u"Draft"), nullptr);
    kvwin::QueueMessageBoxAnswer(IDOK);
    kvwin::ClickButton(dialog, kWmDelete);
    EXPECT_EQ(Entry(u"Draft"), nullptr);
    EXPECT_EQ(Names(dialog), (std::vector<std::u16string>{u" [none]", u"Confidential"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmDelete)));
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  // The devmode's watermark is gone: First Page Only goes off.
  EXPECT_FALSE(IsWindowEnabled(Item(kFxFirstPageOnly)));
  EXPECT_EQ(W().wmSelected, 0u);
}

}  // namespace
