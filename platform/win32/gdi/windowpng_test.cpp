/*
 * Paints a running dialog and a message box record into PNG files, then reads them back and checks
 * their size and a few pixels. The dialog is painted from the idle hook while its modal call runs,
 * and the same hook ends it. The pixels lie away from the letters of the texts, so the checks do
 * not depend on the font. Each test works in a temporary folder of its own.
 */
#include "platform/win32/gdi/windowpng.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/win32/window/controls.h"
#include "testing/dialogtemplate.h"

namespace {

constexpr int kDuplex = 102, kName = 101;

// Text and check mark are set at run time, so the picture has to show the controls' state and not
// just the template.
INT_PTR FormProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return FALSE;
  SetDlgItemTextW(dialog, kName, u"Draft");
  CheckDlgButton(dialog, kDuplex, BST_CHECKED);
  return TRUE;
}

struct Png {
  explicit Png(const std::string& path)
      : fSurface(cairo_image_surface_create_from_png(path.c_str())) {}
  ~Png() { cairo_surface_destroy(fSurface); }
  // Cairo returns a surface in an error state, not null, for a file it cannot read, so this must
  // hold before pixels are read.
  bool Ok() const { return cairo_surface_status(fSurface) == CAIRO_STATUS_SUCCESS; }
  int Width() const { return cairo_image_surface_get_width(fSurface); }
  int Height() const { return cairo_image_surface_get_height(fSurface); }
  uint32_t At(int x, int y) const {
    // Rows lie a stride apart, which is counted in bytes and may exceed the width times four. The
    // mask drops the top byte, which holds no colour.
    const auto* row = cairo_image_surface_get_data(fSurface) +
                      static_cast<size_t>(y) * cairo_image_surface_get_stride(fSurface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  }
  cairo_surface_t* fSurface;
};

class WindowPngTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    // mkdtemp writes the folder's name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/kvpng-XXXXXX";
    fDir = ::mkdtemp(pattern);
  }
  void TearDown() override {
    // The hook captures a test's locals by reference and must not outlive them.
    kvwin::SetDialogIdleHook(nullptr);
    std::filesystem::remove_all(fDir);
  }
  std::string fDir;
};

TEST_F(WindowPngTest, ADialogIsPaintedWithItsFrameTitleAndControlsWhereTheTemplatePutsThem) {
  // Units are two pixels: the dialog is 400 by 200 below a 24-pixel title.
  const std::vector<uint8_t> form = KvDialogTemplate(
      u"Settings", {{0x81, u"", kName, u"", ES_AUTOHSCROLL, 10, 10, 80, 12},
                    {0x80, u"", kDuplex, u"Duplex", BS_AUTOCHECKBOX, 10, 40, 80, 12},
                    {0x80, u"", IDOK, u"OK", BS_DEFPUSHBUTTON, 140, 80, 50, 14}});
  const std::string path = fDir + "/dialog.png";
  bool painted = false;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    painted = kvwin::PaintWindowPng(dialog, nullptr, path);
    // Without this the modal call below would not return.
    EndDialog(dialog, IDOK);
  });
  DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(form.data()), nullptr,
                          FormProc, 0);
  ASSERT_TRUE(painted);
  const Png png(path);
  ASSERT_TRUE(png.Ok());
  EXPECT_EQ(png.Width(), 400);
  EXPECT_EQ(png.Height(), 224);
  const uint32_t face = png.At(300, 150), title = png.At(390, 2);
  EXPECT_NE(title, face);
  // The edit is white inside its border (x 20-180, y 24+20 to 24+44), past its text.
  EXPECT_EQ(png.At(170, 56), 0xFFFFFFu);
  // The checked box holds ink at its centre (20 + 6, 24 + 80 + 12).
  EXPECT_NE(png.At(26, 116), 0xFFFFFFu);
  EXPECT_NE(png.At(26, 116), face);
  // The default button has a black frame (x 280-380, y 24+160 to 24+188).
  EXPECT_EQ(png.At(281, 200), 0u);
  EXPECT_EQ(png.At(330, 185), 0u);
}

TEST_F(WindowPngTest, AMessageBoxIsPaintedWithItsIconAndButtonsAndAnUnwritablePathFails) {
  const kvwin::MessageBoxRecord box{u"Remove the printer?\nIt has jobs.", u"Scrub",
                                    MB_YESNO | MB_ICONQUESTION, IDYES};
  const std::string path = fDir + "/box.png";
  ASSERT_TRUE(kvwin::PaintWindowPng(nullptr, &box, path));
  const Png png(path);
  ASSERT_TRUE(png.Ok());
  EXPECT_GE(png.Width(), 200);
  // The question icon's blue at its centre, off its mark.
  EXPECT_EQ(png.At(26, 24 + 36), 0x2659BFu);
  EXPECT_FALSE(kvwin::PaintWindowPng(nullptr, &box, fDir + "/no/such/folder/box.png"));
  EXPECT_FALSE(kvwin::PaintWindowPng(nullptr, nullptr, path)) << "no window, no picture";
}

}  // namespace
