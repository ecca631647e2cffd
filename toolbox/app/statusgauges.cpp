// The status page's gauge controls of a printer status object: which of
// them the model's display layout shows, and the notice shown in their
// place when the printer gives no status.
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "toolbox/app/gaugepictures.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"

namespace {

constexpr int kControlRefresh = 4;
constexpr int kControlNotice = 4014;
constexpr int kPortInfrared = 6;

// Without a page, or for a control the page's template lacks, this does nothing, so callers can
// list controls that not every layout has.
void Show(HWND page, int control, int show) {
  if (HWND item = page ? GetDlgItem(page, control) : nullptr) ShowWindow(item, show);
}

HINSTANCE ResourceModule() {
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->GetResourceModule() : nullptr;
}

void SetNotice(HWND page, UINT string) {
  SetDlgItemTextA(page, kControlNotice, ToolboxString(string).c_str());
}

}  // namespace

// Swaps the gauges for the notice; ShowStatusControls does the reverse. Capability word 13 picks
// the layout in both, through a separate function for each direction.
void CPrinterStatus::HideStatusControls() {
  HWND page = GetPageWindow();
  if (!page) return;
  for (uint16_t control : StatusControls(LayoutToHide(CapabilityWord(13))))
    Show(page, control, SW_HIDE);
  Show(page, kControlNotice, SW_SHOW);
  for (int control = 1027; control <= 1030; ++control) Show(page, control, SW_HIDE);
  // A printer on a file port does not get this control; for other ports it appears along with the
  // notice.
  Show(page, kControlRefresh, GetPortType() == ePort_FILE ? SW_HIDE : SW_SHOW);
}

void CPrinterStatus::ShowStatusControls() {
  HWND page = GetPageWindow();
  if (!page) return;
  const uint32_t layout = LayoutToShow(CapabilityWord(13));
  for (uint16_t control : StatusControls(layout)) Show(page, control, SW_SHOW);
  // The frame is shown separately, and for the ink gauge layout only.
  if (layout == kLayoutInkGauges) Show(page, kInkGaugeFrame, SW_SHOW);
  Show(page, kControlNotice, SW_HIDE);
  Show(page, kControlRefresh, SW_HIDE);
}

// Sets the notice's text by port type and then shows it. The infrared case also hides the refresh
// control, which HideStatusControls may have shown.
void CPrinterStatus::ShowNoStatusMessage(HWND page) {
  if (!page) return;
  if (GetPortType() == ePort_FILE) {
    SetNotice(page, 2313);
  } else if (GetPortType() == kPortInfrared) {
    SetNotice(page, 2935);
    Show(page, kControlRefresh, SW_HIDE);
  } else {
    SetNotice(page, 1807);
  }
  Show(page, kControlNotice, SW_SHOW);
}

namespace {

// Atomic, so one thread can set the module while another is drawing, without a lock.
std::atomic<HMODULE> sServices{nullptr};

// Slots index fGauges. The ink and two-gauge pictures use their gauge number, 0 to 3, so the
// levels start at 4.
constexpr unsigned kSlotLevels = 4;  // 4-6: levels A, B and C
// DrawPenType uses this slot as well, so a pen picture replaces a battery picture and the other
// way round.
constexpr unsigned kSlotBattery = 7;
constexpr int kLabelChars = 50;

// `format` with its first "%d" replaced by the number; any other '%' is
// text.
std::string WithNumber(const std::string& format, int value) {
  // "%d%%" with 60 becomes "60%%". The format is never given to printf, so a translated string
  // with a stray '%' cannot go wrong.
  const size_t at = format.find("%d");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + std::to_string(value) + format.substr(at + 2);
}

std::string LevelText(UINT label, int level) {
  return ToolboxString(label) + ":\r\n" + std::to_string(level) + "% ";
}

uint32_t Word32At(const uint8_t* record, size_t at) {
  // Copied rather than read through a cast pointer, since the offset in the byte record need not
  // be aligned for a 32-bit value.
  uint32_t v;
  std::memcpy(&v, record + at, sizeof v);
  return v;
}

}  // namespace

void CPrinterStatus::SetServicesModule(HMODULE services) { sServices = services; }
HMODULE CPrinterStatus::ServicesModule() { return sServices.load(); }

void CPrinterStatus::SetControlText(int control, const std::string& text) const {
  if (fPageWindow) SetDlgItemTextA(fPageWindow, control, text.c_str());
}

// Each slot owns the bitmap last drawn in it. Returns 0 when there is nothing to draw, the slot is
// out of range or the picture cannot be loaded, and then the slot keeps its old bitmap.
int CPrinterStatus::DrawPicture(const DRAWITEMSTRUCT* item, unsigned slot, HINSTANCE module,
                                uint16_t picture) {
  if (!item || slot >= kGaugeBitmaps) return 0;
  auto* bitmap = static_cast<HBITMAP>(
      LoadImageA(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(picture)), IMAGE_BITMAP, 0,
                 0, LR_DEFAULTCOLOR));
  if (!bitmap) return 0;
  CSMakeTransparentBitmap(item->hDC, bitmap);
  const int drawn = CSDrawBitmap(item->hDC, bitmap, item->rcItem.left, item->rcItem.top);
  // The previous picture goes once the new one is on the screen.
  if (fGauges[slot]) DeleteObject(fGauges[slot]);
  fGauges[slot] = bitmap;
  fGaugePictures[slot] = picture;
  return drawn;
}

// Gauge, level, control and label all step together: gauge 2 reads fInkLevels[3], writes control
// 993 and uses string 1571.
int CPrinterStatus::DrawInkGauge(const DRAWITEMSTRUCT* item, int gauge) {
  if (!fLevelData || gauge < 0 || gauge > 3) return 0;
  const int level = fInkLevels[1 + gauge];
  const int drawn = DrawPicture(item, static_cast<unsigned>(gauge), ResourceModule(),
                                InkGaugePicture(gauge, level));
  SetControlText(991 + gauge, LevelText(static_cast<UINT>(1569 + gauge), level));
  // One text serves all the gauges, so only the first one sets it.
  if (gauge == 0) SetControlText(1040, ToolboxString(1612));
  return drawn;
}

int CPrinterStatus::DrawTwoGauges(const DRAWITEMSTRUCT* item, int gauge) {
  if (!fTwoGaugeData || gauge < 0 || gauge > 1) return 0;
  // The level is two bytes, low byte first: gauge 1 uses bytes 4 and 5, and 0x3C, 0x00 gives 60.
  const int level = fTwoGauges[2 + 2 * gauge] | fTwoGauges[3 + 2 * gauge] << 8;
  const int drawn = DrawPicture(item, static_cast<unsigned>(gauge), sServices.load(),
                                TwoGaugePicture(gauge, static_cast<uint32_t>(level)));
  if (gauge == 0) {
    SetControlText(991, LevelText(1569, level));
    SetControlText(1040, ToolboxString(1612));
  } else {
    SetControlText(995, LevelText(1578, level));
  }
  return drawn;
}

// Gauge 1 shows level b. The others show a, or c when a is missing: with a equal to kNoLevel and c
// at 40, slot 6 gets the picture for 40 and label 1606. If both are missing nothing is drawn and 0
// is returned, but the power mode text is still set.
int CPrinterStatus::DrawLevelGauge(const DRAWITEMSTRUCT* item, int gauge) {
  if (!fLevelData || gauge < 0 || gauge > 2) return 0;
  const uint8_t a = fOnePenLevels[12], b = fOnePenLevels[13], c = fOnePenLevels[14];
  int drawn = 0;
  if (gauge == 1) {
    SetControlText(1040, ToolboxString(1612));
    if (b != kNoLevel) {
      drawn = DrawPicture(item, kSlotLevels + 1, ResourceModule(), LevelGaugePicture(160, b));
      SetControlText(1038, ToolboxString(1605, kLabelChars));
    }
  } else if (a == kNoLevel && c != kNoLevel) {
    drawn = DrawPicture(item, kSlotLevels + 2, ResourceModule(), LevelGaugePicture(170, c));
    SetControlText(1037, ToolboxString(1606, kLabelChars));
  } else if (a != kNoLevel) {
    drawn = DrawPicture(item, kSlotLevels, ResourceModule(), LevelGaugePicture(150, a));
    SetControlText(1037, ToolboxString(1604, kLabelChars));
  }
  ShowPowerMode(1627, 1626);
  return drawn;
}

int CPrinterStatus::DrawBatteryGauge(const DRAWITEMSTRUCT* item) {
  HWND page = GetPageWindow();
  // The battery controls mean something only in power mode 2; otherwise they are hidden and
  // nothing is drawn.
  if (!IsPowerMode2()) {
    for (int control : {1624, 1628, 1625}) Show(page, control, SW_HIDE);
    return 0;
  }
  const int level = static_cast<int>(Word32At(fOnePenLevels, 4));
  const int drawn = DrawPicture(item, kSlotBattery, sServices.load(), BatteryPicture(level, 25));
  SetControlText(1628, ToolboxString(1608));
  SetControlText(1624, WithNumber(ToolboxString(1607), level));
  return drawn;
}

// Works like DrawBatteryGauge but takes the level from fOnePenPrinter and sets no texts.
int CPrinterStatus::DrawOnePenBattery(const DRAWITEMSTRUCT* item) {
  HWND page = GetPageWindow();
  if (!IsPowerMode2()) {
    for (int control : {1624, 1622, 1623, 1625}) Show(page, control, SW_HIDE);
    return 0;
  }
  const int level = static_cast<int>(Word32At(fOnePenPrinter, 4));
  return DrawPicture(item, kSlotBattery, sServices.load(), BatteryPicture(level, 20));
}

int CPrinterStatus::DrawPenType(const DRAWITEMSTRUCT* item) {
  const char letter = static_cast<char>(fOnePenPrinter[12]);
  // A zero letter means no pen type to show, and the power mode text is left alone too.
  if (!letter) return 0;
  int drawn = 0;
  PenTypeShown pen{};
  // A letter that PenTypeOf does not know draws nothing, but the power mode below is still
  // written.
  if (PenTypeOf(letter, &pen)) {
    drawn = DrawPicture(item, kSlotBattery, sServices.load(), pen.picture);
    SetControlText(1621, ToolboxString(pen.string));
  }
  ShowPowerMode(1626);
  return drawn;
}

// Writes the label and the mode into two controls. Mode 1 is tested first, so it wins if both
// tests hold; string 1568 stands when neither does.
void CPrinterStatus::ShowPowerMode(int label, int mode) {
  SetControlText(label, ToolboxString(2929));
  UINT text = 1568;
  if (IsPowerMode1()) {
    text = 2930;
  } else if (IsPowerMode2()) {
    text = 2931;
    if (HWND battery = fPageWindow ? GetDlgItem(fPageWindow, 1625) : nullptr) {
      // Invalidated as well as shown, so that a battery control already on the screen is painted
      // again.
      InvalidateRect(battery, nullptr, TRUE);
      ShowWindow(battery, SW_SHOW);
    }
  }
  SetControlText(mode, ToolboxString(text));
}

// The form for a page with a single control: label and mode are joined into one text.
void CPrinterStatus::ShowPowerMode(int mode) {
  const UINT text = IsPowerMode1() ? 2930 : IsPowerMode2() ? 2931 : 1568;
  std::string both = ToolboxString(2929) + ToolboxString(text);
  // At most 127 bytes are kept; a longer text loses its end.
  if (both.size() > 127) both.resize(127);
  SetControlText(mode, both);
}
