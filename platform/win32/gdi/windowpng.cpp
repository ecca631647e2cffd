// The screen drawing of the headless window model, with cairo.
#include "platform/win32/gdi/windowpng.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowtext.h"

namespace kvwin {
namespace {

constexpr int kTitleHeight = 24;
constexpr double kFontSize = 12;
constexpr int kLineHeight = 16;
constexpr int kButtonWidth = 80, kButtonHeight = 24, kButtonGap = 8;
// The low four bits of a button's style hold one type number, not separate flags, so they are
// masked out and compared whole: 0x7 is a group box although the bits of 0x2 and 0x4 are set in
// it.
constexpr DWORD kButtonTypeMask = 0xF, kCheckBox = 0x2, kRadioButton = 0x4, kGroupBox = 0x7;

struct Rgb {
  double r, g, b;
};
constexpr Rgb kFace{0.94, 0.94, 0.94}, kTitleBar{0.20, 0.36, 0.64}, kInk{0, 0, 0}, kWhite{1, 1, 1},
    kShadow{0.45, 0.45, 0.45}, kButtonFace{0.88, 0.88, 0.88};

struct Box {
  double x, y, w, h;
};

// The face of the pictures' texts, from the folder of the screen's fonts,
// through FreeType (no font configuration is read); null without the file.
cairo_font_face_t* TextFace() {
  // The lambda runs once, on the first call, and its result is kept, null included, so a later
  // change of KV_FONT_DIR has no effect. The FreeType library and face are not released, because
  // the cached cairo face goes on using them.
  static cairo_font_face_t* face = [] {
    static FT_Library library = nullptr;
    if (!library && FT_Init_FreeType(&library) != 0)
      return static_cast<cairo_font_face_t*>(nullptr);
    const char* dir = std::getenv("KV_FONT_DIR");
    const std::string path =
        std::string(dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu") + "/DejaVuSans.ttf";
    FT_Face ft = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &ft) != 0)
      return static_cast<cairo_font_face_t*>(nullptr);
    return cairo_ft_font_face_create_for_ft_face(ft, 0);
  }();
  return face;
}

class Canvas {
 public:
  // Without a face from TextFace the context keeps cairo's own default font. The whole surface is
  // filled first because a new image surface starts out black.
  Canvas(int width, int height)
      : fSurface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
        fCairo(cairo_create(fSurface)) {
    if (cairo_font_face_t* face = TextFace()) cairo_set_font_face(fCairo, face);
    cairo_set_font_size(fCairo, kFontSize);
    Fill({0, 0, double(width), double(height)}, kFace);
  }
  ~Canvas() {
    cairo_destroy(fCairo);
    cairo_surface_destroy(fSurface);
  }
  // The destructor releases both cairo objects, so a copy would release them a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Fill(const Box& b, Rgb c) {
    cairo_set_source_rgb(fCairo, c.r, c.g, c.b);
    cairo_rectangle(fCairo, b.x, b.y, b.w, b.h);
    cairo_fill(fCairo);
  }
  // Cairo centres a stroke on its path, so the path is drawn half a line width inside the box and
  // the border never spills over the edge. With x 280, w 100 and width 2 the path runs from 281 to
  // 379 and the ink covers 280-282 and 378-380.
  void Frame(const Box& b, Rgb c, double width = 1) {
    cairo_set_source_rgb(fCairo, c.r, c.g, c.b);
    cairo_set_line_width(fCairo, width);
    cairo_rectangle(fCairo, b.x + width / 2, b.y + width / 2, b.w - width, b.h - width);
    cairo_stroke(fCairo);
  }
  void Circle(double x, double y, double radius, Rgb c, bool fill) {
    cairo_set_source_rgb(fCairo, c.r, c.g, c.b);
    cairo_set_line_width(fCairo, 1);
    cairo_arc(fCairo, x, y, radius, 0, 6.283185307179586);
    fill ? cairo_fill(fCairo) : cairo_stroke(fCairo);
  }
  void Line(double x0, double y0, double x1, double y1, Rgb c) {
    cairo_set_source_rgb(fCairo, c.r, c.g, c.b);
    cairo_set_line_width(fCairo, 1.5);
    cairo_move_to(fCairo, x0, y0);
    cairo_line_to(fCairo, x1, y1);
    cairo_stroke(fCairo);
  }
  // The advance, not the inked width, so spaces at the end of a line count too.
  double Width(const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(fCairo, text.c_str(), &e);
    return e.x_advance;
  }
  // The text's lines from the top of the box, cut at its edges.
  void Text(const Box& b, const std::string& text, Rgb c, bool centred = false) {
    // A clip can only shrink until the state is restored. Without this pair of save and restore,
    // all later drawing would be cut to this box as well.
    cairo_save(fCairo);
    cairo_rectangle(fCairo, b.x, b.y, b.w, b.h);
    cairo_clip(fCairo);
    cairo_set_source_rgb(fCairo, c.r, c.g, c.b);
    double baseline = b.y + kFontSize;
    // Cairo places text by its baseline. In a box 24 high it lands at (24 + 12) / 2 - 2 = 16 below
    // the top. Only the first line is centred vertically; further lines follow below it.
    if (centred) baseline = b.y + (b.h + kFontSize) / 2 - 2;
    for (const std::string& line : Lines(text)) {
      cairo_move_to(fCairo, centred ? b.x + (b.w - Width(line)) / 2 : b.x, baseline);
      cairo_show_text(fCairo, line.c_str());
      baseline += kLineHeight;
    }
    cairo_restore(fCairo);
  }
  bool Save(const std::string& path) {
    // Cairo remembers an error in its objects and turns later calls on them into no-ops, so the
    // drawing methods check nothing: a surface that could not be made shows up here as false, like
    // a file that cannot be written.
    cairo_surface_flush(fSurface);
    return cairo_surface_write_to_png(fSurface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  }

  static std::vector<std::string> Lines(const std::string& text) {
    // Starting with one line means the result is never empty: "" gives one empty line, "a\r\nb"
    // gives "a" and "b", and a newline at the end adds an empty last line.
    std::vector<std::string> lines(1);
    for (char ch : text) {
      if (ch == '\r') continue;
      if (ch == '\n')
        lines.emplace_back();
      else
        lines.back() += ch;
    }
    return lines;
  }

 private:
  // Declared before the context, since members are initialised in this order and the context is
  // created from the surface.
  cairo_surface_t* fSurface;
  cairo_t* fCairo;
};

void PaintButton(Canvas& c, const Box& b, const std::string& label, bool isDefault) {
  c.Fill(b, kButtonFace);
  c.Frame(b, isDefault ? kInk : kShadow, isDefault ? 2 : 1);
  c.Text(b, label, kInk, true);
}

// Picks the drawing by window class. A class without a branch of its own still gets a frame and
// its label.
void PaintControl(Canvas& c, HWND control, const Box& b, int defaultId) {
  const std::u16string cls = WindowClass(control);
  const std::string label = WindowLabel(control);
  if (KvNameEquals(cls, u"Static")) {
    c.Text(b, label, kInk);
  } else if (KvNameEquals(cls, u"Edit") || KvNameEquals(cls, u"ComboBox")) {
    c.Fill(b, kWhite);
    c.Frame(b, kShadow);
    // Centres one line in the height: in an edit 24 high the text box starts 4 below the top.
    c.Text({b.x + 3, b.y + (b.h - kLineHeight) / 2, b.w - 6, b.h}, label, kInk);
    if (KvNameEquals(cls, u"ComboBox")) {
      const double ax = b.x + b.w - 12, ay = b.y + b.h / 2;
      c.Line(ax - 4, ay - 2, ax, ay + 2, kInk);
      c.Line(ax, ay + 2, ax + 4, ay - 2, kInk);
    }
  } else if (KvNameEquals(cls, u"Button")) {
    const DWORD type = WindowStyle(control) & kButtonTypeMask;
    // Asked of the control itself; a value other than BST_CHECKED, such as the undetermined state,
    // is drawn as an empty box.
    const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const double mid = b.y + b.h / 2;
    if (type == kGroupBox) {
      // The frame starts 6 below the top so that its upper edge runs through the label. The strip
      // in the face colour then wipes that edge behind the label, so frame, strip and text must
      // keep this order.
      c.Frame({b.x, b.y + 6, b.w, b.h - 6}, kShadow);
      c.Fill({b.x + 6, b.y, c.Width(label) + 6, kLineHeight}, kFace);
      c.Text({b.x + 9, b.y - 2, b.w - 12, kLineHeight}, label, kInk);
    } else if (type == kCheckBox || type == BS_AUTOCHECKBOX || type == 0x5 || type == 0x6) {
      c.Fill({b.x, mid - 6, 12, 12}, kWhite);
      c.Frame({b.x, mid - 6, 12, 12}, kShadow);
      if (checked) {
        c.Line(b.x + 3, mid - 3, b.x + 9, mid + 3, kInk);
        c.Line(b.x + 9, mid - 3, b.x + 3, mid + 3, kInk);
      }
      // The text box starts 9 above the middle, which puts the baseline 3 below it, level with the
      // 12-pixel box.
      c.Text({b.x + 16, mid - kLineHeight / 2.0 - 1, b.w - 16, b.h}, label, kInk);
    } else if (type == kRadioButton || type == BS_AUTORADIOBUTTON) {
      c.Circle(b.x + 6, mid, 6, kWhite, true);
      c.Circle(b.x + 6, mid, 6, kShadow, false);
      if (checked) c.Circle(b.x + 6, mid, 3, kInk, true);
      c.Text({b.x + 16, mid - kLineHeight / 2.0 - 1, b.w - 16, b.h}, label, kInk);
    } else {
      // The heavy frame follows the dialog's default id, not the button's own style.
      PaintButton(c, b, label, GetDlgCtrlID(control) == defaultId);
    }
  } else {
    c.Frame(b, kShadow);
    c.Text({b.x + 3, b.y + 2, b.w - 6, b.h}, label, kInk);
  }
}

void PaintTitle(Canvas& c, double width, const std::string& title) {
  c.Fill({0, 0, width, kTitleHeight}, kTitleBar);
  c.Text({8, 5, width - 16, kTitleHeight}, title, kWhite);
}

// The window's rectangle has no room for a title, so the title's height is added to the picture
// and to the top of each control: a dialog 200 high gives a picture 224 high. Controls are painted
// in the order ChildWindows gives them, later ones on top.
bool PaintDialog(HWND dialog, const std::string& path) {
  RECT frame{};
  GetWindowRect(dialog, &frame);
  const int width = std::max<int>(frame.right - frame.left, 160);
  const int height = std::max<int>(frame.bottom - frame.top, 40) + kTitleHeight;
  Canvas c(width, height);
  PaintTitle(c, width, WindowLabel(dialog));
  const int defaultId = DialogDefault(dialog);
  for (HWND control : ChildWindows(dialog)) {
    RECT r{};
    GetWindowRect(control, &r);
    // An empty or inverted rectangle has nothing to paint.
    if (r.right <= r.left || r.bottom <= r.top) continue;
    PaintControl(c, control,
                 {double(r.left - frame.left), double(r.top - frame.top + kTitleHeight),
                  double(r.right - r.left), double(r.bottom - r.top)},
                 defaultId);
  }
  return c.Save(path);
}

struct BoxIcon {
  UINT fIcon;
  Rgb fColour;
  const char* fMark;
};
constexpr BoxIcon kBoxIcons[] = {{MB_ICONERROR, {0.80, 0.10, 0.10}, "x"},
                                 {MB_ICONQUESTION, {0.15, 0.35, 0.75}, "?"},
                                 {MB_ICONWARNING, {0.90, 0.70, 0.05}, "!"},
                                 {MB_ICONINFORMATION, {0.15, 0.35, 0.75}, "i"}};

bool PaintMessageBox(const MessageBoxRecord& box, const std::string& path) {
  const std::string text = KvToUtf8(box.text);
  const std::vector<std::string> lines = Canvas::Lines(text);
  const std::vector<int> buttons = MessageBoxButtons(box.type);
  const BoxIcon* icon = nullptr;
  // The icon is a number within the masked bits, so it is compared for equality. Without a match
  // there is no disc and the text moves left.
  for (const BoxIcon& i : kBoxIcons)
    if ((box.type & MB_ICONMASK) == i.fIcon) icon = &i;
  const double textLeft = icon ? 64 : 20;
  double widest = 0;
  {
    // The picture's width depends on the text, so a throwaway canvas with the same font measures
    // the lines first.
    Canvas measure(1, 1);
    for (const std::string& line : lines) widest = std::max(widest, measure.Width(line));
  }
  // The last button has no gap after it, and 40 is a margin of 20 on each side: two buttons need 2
  // * 88 - 8 + 40 = 208.
  const double buttonsWidth =
      double(buttons.size()) * (kButtonWidth + kButtonGap) - kButtonGap + 40;
  // Lines too long for the limit of 1200 are cut by the clip in Text.
  const int width = int(std::clamp(std::max(textLeft + widest + 20, buttonsWidth), 200.0, 1200.0));
  // At least as high as the icon's disc, which is 32 across.
  const double textHeight = std::max<double>(double(lines.size()) * kLineHeight, 32);
  const int height = int(kTitleHeight + 20 + textHeight + 20 + kButtonHeight + 16);
  Canvas c(width, height);
  PaintTitle(c, width, KvToUtf8(box.caption));
  c.Fill({0, double(height - kButtonHeight - 32), double(width), double(kButtonHeight + 32)},
         kWhite);
  if (icon) {
    c.Circle(36, kTitleHeight + 36, 16, icon->fColour, true);
    c.Text({20, kTitleHeight + 20, 32, 32}, icon->fMark, kWhite, true);
  }
  c.Text({textLeft, kTitleHeight + 20, width - textLeft - 10, textHeight}, text, kInk);
  const int defaultAnswer = MessageBoxDefault(box.type);
  // Adding the 40 back centres the bare row of buttons: at width 300 two buttons start at (300 -
  // 208 + 40) / 2 = 66.
  double x = (width - buttonsWidth + 40) / 2;
  for (int answer : buttons) {
    PaintButton(c, {x, double(height - kButtonHeight - 16), kButtonWidth, kButtonHeight},
                AnswerName(answer), answer == defaultAnswer);
    x += kButtonWidth + kButtonGap;
  }
  return c.Save(path);
}

}  // namespace

// A box takes precedence and the dialog is then not looked at, so it may be null. Without a box, a
// handle that is no window gives false and no file is written.
bool PaintWindowPng(HWND dialog, const MessageBoxRecord* box, const std::string& path) {
  if (box) return PaintMessageBox(*box, path);
  return IsWindow(dialog) && PaintDialog(dialog, path);
}

}  // namespace kvwin
