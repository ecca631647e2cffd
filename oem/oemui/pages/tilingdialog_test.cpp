// The poster tiling dialog played as a user: the grid it builds over the
// template, the captions and counter it draws, and what OK and Cancel leave
// in the working device mode.
#include "oem/oemui/tilingdialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/win32/gdi/screenpaint.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/window/commctrl.h"

// Plays the tiling dialog against simulated windows: the fixture opens it over a working and a
// sheet device mode, and a script passed to Run clicks buttons and reads controls while it is
// open. Results are then checked in three places: the recorded drawing of each tile, the captions
// and counter, and the flags left in fWorking with fTilesChanged. Each script must end with OK or
// Cancel, because Open returns its result to the test only then.
void RegisterOemUiResources();

namespace {

class TilingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    RegisterOemUiResources();
  }
  // The hook goes first because its lambda refers to locals of Run, which no longer exist once Run
  // has returned. The interface language is machine-wide state, so it is put back to 1033 for the
  // tests that follow.
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    KvMachineSetUILanguage(1033);
    kvwin::ResetWindowSurfaces();
    kvwin::ResetWindows();
  }
  // Opens the dialog for the poster kind; `play` runs once it is idle.
  INT_PTR Run(DWORD kind, std::function<void(HWND)> play) {
    bool played = false;
    // The dialog can go idle more than once, so `played` keeps the script to a single run. It is
    // set before the call because clicks inside the script may make the dialog idle again.
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      if (played) return;
      played = true;
      play(dialog);
    });
    return fDialog.Open(nullptr, &fWorking, &fSheet, kind);
  }
  static std::u16string Text(HWND window) {
    WCHAR text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
  }
  OemPrivateDevmode fWorking{};
  OemPrivateDevmode fSheet{};
  CTilingDialog fDialog;
};

// Kind 1 is 3 x 3: tiles 417-425 share the placeholders' area, (7, 20) to
// (157, 170) dialog units, 300 pixels each way, so 100 x 100 pixels each.
TEST_F(TilingDialogTest, AThreeByThreePosterHasNineNumberedTiles) {
  // Only the middle tile, index 4, starts cleared, so the counter must read 8 at first.
  for (int i = 0; i < 9; ++i) fWorking.posterTiles[i] = i == 4 ? 0 : 1;
  const INT_PTR result = Run(1, [&](HWND dialog) {
    EXPECT_EQ(Text(dialog), u"Tiling Selection");
    EXPECT_EQ(Text(GetDlgItem(dialog, kTilingSelectAll)), u"&Select All");
    for (int i = 0; i < 9; ++i) {
      HWND tile = GetDlgItem(dialog, kTilingFirstTile + i);
      ASSERT_NE(tile, nullptr) << i;
      EXPECT_TRUE(IsWindowVisible(tile));
      RECT r;
      GetWindowRect(tile, &r);
      EXPECT_EQ(r.right - r.left, 100);
      EXPECT_EQ(r.bottom - r.top, 100);
      // Only tile 0 is drawn with the focus state, which gives it the third rectangle checked
      // below.
      kvwin::DrawOwnerDrawnButton(tile, i == 0 ? ODS_FOCUS : 0);
      const auto records = kvwin::WindowDrawRecords(tile);
      const std::string caption = "\"Page " + std::to_string(i + 1) + "\"";
      EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const std::string& line) {
        return line.find(caption) != std::string::npos;
      })) << i;
    }
    // Nine tiles take the ids from first + 0 to first + 8, so the next id must have no control.
    EXPECT_EQ(GetDlgItem(dialog, kTilingFirstTile + 9), nullptr);
    // A selected tile: black edge, light grey inside 10 / 3 = 3 pixels in;
    // tile 5 is not selected: the grey pen on white.
    const auto selected = kvwin::WindowDrawRecords(GetDlgItem(dialog, kTilingFirstTile));
    EXPECT_EQ(selected[0], "Rectangle 0 0 100 100 #FFFFFF #000000 0");
    EXPECT_EQ(selected[1], "Rectangle 3 3 97 97 #C0C0C0 #FFFFFF 0");
    EXPECT_EQ(selected[2], "Rectangle 4 4 96 96 - #000000 2");  // the focus
    const auto left = kvwin::WindowDrawRecords(GetDlgItem(dialog, kTilingFirstTile + 4));
    EXPECT_EQ(left[0], "Rectangle 0 0 100 100 #FFFFFF #969696 0");
    EXPECT_EQ(Text(GetDlgItem(dialog, kTilingCounter)), u"Number of tiles selected: 8");
    // A click flips the tile from 0 to 1. The count goes from 8 to 9, and OK then carries the 1
    // into posterTiles[4].
    kvwin::ClickButton(dialog, kTilingFirstTile + 4);
    kvwin::DrawOwnerDrawnButton(GetDlgItem(dialog, kTilingFirstTile + 4), 0);
    EXPECT_EQ(Text(GetDlgItem(dialog, kTilingCounter)), u"Number of tiles selected: 9");
    kvwin::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(fWorking.posterTiles[4], 1u);
  EXPECT_TRUE(fDialog.fTilesChanged);
}

TEST_F(TilingDialogTest, SelectAllAndOkSetEveryFlagOfTheDeviceMode) {
  const INT_PTR result = Run(0, [&](HWND dialog) {
    // Kind 0 shows four tiles: the id at offset 3 exists and the one at offset 4 does not.
    EXPECT_NE(GetDlgItem(dialog, kTilingFirstTile + 3), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, kTilingFirstTile + 4), nullptr);
    kvwin::ClickButton(dialog, kTilingSelectAll);
    kvwin::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  // The loop covers the whole array, so Select All must reach the flags beyond the four visible
  // tiles too.
  for (size_t i = 0; i < kOemPosterTiles; ++i) EXPECT_EQ(fWorking.posterTiles[i], 1u) << i;
  EXPECT_TRUE(fDialog.fTilesChanged);
}

TEST_F(TilingDialogTest, CancelAndAnUntouchedOkChangeNothing) {
  // Both modes start with the same flags, so a change can come only from the dialog.
  std::fill(std::begin(fWorking.posterTiles), std::end(fWorking.posterTiles), 1u);
  std::fill(std::begin(fSheet.posterTiles), std::end(fSheet.posterTiles), 1u);
  EXPECT_EQ(Run(2,
                [](HWND dialog) {
                  kvwin::ClickButton(dialog, kTilingFirstTile);
                  kvwin::ClickButton(dialog, kTilingRemoveAll);
                  kvwin::ClickButton(dialog, IDCANCEL);
                }),
            IDCANCEL);
  EXPECT_EQ(fWorking.posterTiles[0], 1u);
  EXPECT_FALSE(fDialog.fTilesChanged);
  // The dialog keeps its flags between openings, but re-reads the shown ones.
  EXPECT_EQ(Run(2, [](HWND dialog) { kvwin::ClickButton(dialog, IDOK); }), IDOK);
  EXPECT_EQ(fWorking.posterTiles[0], 1u);
  EXPECT_EQ(fWorking.posterTiles[15], 1u);
  EXPECT_EQ(fWorking.posterTiles[16], 0u);  // outside 4 x 4: Remove All's zero
  EXPECT_FALSE(fDialog.fTilesChanged);
}

TEST_F(TilingDialogTest, AMessageWithoutItsDialogObjectIsRefused) {
  HWND window =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  // The last error is cleared first, so the code read below must have been set by this call.
  SetLastError(0);
  EXPECT_EQ(TilingDialogProc(window, WM_COMMAND, IDOK, 0), FALSE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(TilingDialogProc(window, WM_INITDIALOG, 0, 0), FALSE);
}

TEST_F(TilingDialogTest, AnArabicInterfaceOpensTheMirroredTemplate) {
  // The language is set before Open, since the template is chosen while the dialog opens.
  KvMachineSetUILanguage(0x0401);
  Run(0, [](HWND dialog) {
    EXPECT_TRUE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    EXPECT_NE(GetDlgItem(dialog, kTilingFirstTile), nullptr);
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  // The same fDialog object opens again without mirroring, so the layout must be chosen anew at
  // each opening.
  KvMachineSetUILanguage(1033);
  Run(0, [](HWND dialog) {
    EXPECT_FALSE(GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
    kvwin::ClickButton(dialog, IDCANCEL);
  });
}

}  // namespace
