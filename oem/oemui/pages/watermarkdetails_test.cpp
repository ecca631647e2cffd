// The watermark details dialog played as a user from the Effects tab's
// Edit button: typing, New, Delete, the attribute edits, its help, cursor
// and preview, and what OK and Cancel leave in the tab's list and the
// working device mode.
#include "oem/oemui/watermarkdetails.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oem/oemui/pages/effectstest.h"
#include "platform/win32/window/comboex.h"
#include "platform/win32/window/messagebox.h"

namespace {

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

// New adds the first free untitled name with its message, up to 31
// entries; Cancel takes back the new entry but keeps an earlier rename.
TEST_F(EffectsPageTest, NewAddsAnUntitledEntryUntilTheListIsFull) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  fEditEnd = Details([&](HWND dialog) {
    kvwin::TypeText(dialog, kWmMessage, u"Final");
    kvwin::ClickButton(dialog, kWmNew);
    ASSERT_NE(Entry(u"Untitled"), nullptr);
    EXPECT_EQ(Entry(u"Untitled")->text, u"Untitled");
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmMessage)), u"Untitled");
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(Entry(u"Untitled"), nullptr);
  EXPECT_NE(Entry(u"Final"), nullptr);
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
