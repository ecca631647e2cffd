#include "platform/win32/gdi/printerdc.h"

#include <gtest/gtest.h>

#include "platform/spool/winspool.h"
#include "platform/win32/gdi/screen.h"
#include "testing/testmachine.h"

namespace {

// The saved state of a printer context: levels counted from 1, a negative
// level counts back from the top, and what was changed after a save comes
// back at its restore; the clip narrows and reports an empty rectangle.
TEST(GdiContextStateTest, SaveAndRestoreTheStateAroundChanges) {
  KvFreshMachine machine;
  kvwin::ResetGdi();
  KvPrinterSetup p;
  p.fName = u"Plain Office";
  p.fDriver = u"Not Installed";
  KvAddPrinter(p);
  HDC dc = CreateDCA(nullptr, "Plain Office", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetTextColor(dc), 0u);
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetGraphicsMode(dc), GM_COMPATIBLE);
  EXPECT_EQ(SaveDC(dc), 1);
  SetTextColor(dc, 0x123456);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_BASELINE);
  SetTextCharacterExtra(dc, 3);
  EXPECT_EQ(IntersectClipRect(dc, 10, 10, 100, 100), SIMPLEREGION);
  EXPECT_EQ(SaveDC(dc), 2);
  EXPECT_EQ(IntersectClipRect(dc, 200, 200, 300, 300), NULLREGION);
  SetTextColor(dc, 0xFF);
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetTextColor(dc), 0x123456u);
  EXPECT_EQ(IntersectClipRect(dc, 150, 150, 160, 160), NULLREGION) << "the first clip came back";
  EXPECT_TRUE(RestoreDC(dc, 1));
  EXPECT_EQ(GetTextColor(dc), 0u);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetTextAlign(dc), TA_LEFT);
  EXPECT_EQ(GetTextCharacterExtra(dc), 0);
  EXPECT_FALSE(RestoreDC(dc, 1)) << "level 1 is gone";
  EXPECT_FALSE(RestoreDC(dc, -1));
  EXPECT_FALSE(RestoreDC(dc, 0));
  // A context without a driver takes no escapes.
  EXPECT_EQ(ExtEscape(dc, 0x303EB8EF, 4, "ABC", 0, nullptr), 0);
  DeleteDC(dc);
  EXPECT_EQ(SaveDC(dc), 0);
  EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
}

}  // namespace
