// The paper size choice of the Paper tab and its size text.
#include "driverui/pages/papersize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "driverui/pages/custompaper.h"
#include "driverui/pages/pagetext.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

using namespace kvkeys;

namespace {

// Offers the paper sizes in a combo box, stores the chosen one and shows the measurements of the
// sheet that will be printed. GPaperSizeFeature holds the logic on the settings, and
// GPaperSizeWrapper connects it to the dialog controls. A choice travels from OnCommand through
// Store to SetValue, which may ask the user to reset other settings and redirect an out-of-range
// size to a target size. Refresh then selects the stored value and rewrites the size text. The
// previous target and fit flag are kept in the feature, so returning to a normal size can bring
// them back.
constexpr uint32_t kDisplayUnit = 285;
constexpr uint32_t kListEveryForm = kScaleFromLargePaper;  // 915
constexpr uint32_t kFirstPageTab = 0x40000054;
// The media of these two ids serve as the upper and lower bounds in IsOutOfRange.
constexpr int16_t kTargetOnLimit = 17384;
constexpr int16_t kTargetOffLimit = 17385;
constexpr uint32_t kCapabilityRecord = kScalingModeCaps;  // 135; bit 0: TrueType bitmaps stay
constexpr RWClassID kCapabilitiesClass = 1003;

constexpr uint16_t kRequiresReset = 11014;
constexpr uint16_t kForYourInformation = 11909;
constexpr uint16_t kByText = 11020;
constexpr uint16_t kMillimetreText = 11021;
constexpr uint16_t kInchText = 11022;

constexpr const char16_t* kInternational = u"Control Panel\\International";

// A REG_SZ value of the regional settings into a buffer of `bytes` bytes;
// false when the key or value cannot be read or does not fit.
bool ReadRegional(const char16_t* name, DWORD bytes, std::u16string* out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kInternational, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  // One unit more than the registry may fill, so the buffer always ends in a zero: 4 bytes give
  // three units, of which two can be written.
  std::u16string buffer(bytes / 2 + 1, u'\0');
  DWORD size = bytes;
  DWORD type = 0;
  LSTATUS status =
      RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return false;
  // The returned size is in bytes, and registry strings may or may not include their terminator.
  // The text is therefore cut to the units received and then at the first zero.
  buffer.resize(std::min<size_t>(size / 2, buffer.size()));
  if (size_t end = buffer.find(u'\0'); end != std::u16string::npos) buffer.resize(end);
  *out = buffer;
  return true;
}

// Widens byte by byte, which is right for the ASCII digits and point it is used on.
std::u16string Widen(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// "%1.2lf" with trailing zeros and then a trailing point removed.
std::string InchNumber(double value) {
  // 8.5 becomes "8.50" and then "8.5"; 10 becomes "10.00", "10." and "10". The point stops the
  // removal of zeros before it reaches those of the whole number.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%1.2lf", value);
  std::string text = buffer;
  while (text.size() > 1 && text.back() == '0') text.pop_back();
  if (text.size() > 1 && text.back() == '.') text.pop_back();
  return text;
}

// Rounds to whole millimetres with halves going up: 8.5 inches are 215.9 mm and give 216, 11
// inches are 279.4 mm and give 279.
std::string MillimetreNumber(double inches) {
  double mm = inches * 25.4;
  double whole = std::floor(mm);
  int value = static_cast<int>(whole) + (mm - whole >= 0.5 ? 1 : 0);
  return std::to_string(value);
}

// The number with the regional separator in place of its point.
std::u16string LocalNumber(const std::string& number, char16_t separator) {
  std::u16string text = Widen(number.c_str());
  // Millimetre numbers have no point and pass through unchanged.
  if (size_t dot = text.find(u'.'); dot != std::u16string::npos) text[dot] = separator;
  return text;
}

}  // namespace

char16_t RegionalDecimalSeparator() {
  std::u16string text;
  // Room for one character and its end.
  if (!ReadRegional(u"sDecimal", 4, &text) || text.empty()) return u'.';
  return text[0];
}

bool RegionalUnitIsInches() {
  std::u16string text;
  // An unreadable value counts as metric.
  return ReadRegional(u"iMeasure", 128, &text) && text == u"1";
}

GPaperSizeFeature::GPaperSizeFeature(GUIContext* context) : GValueFeature(context, kPaperSize) {}

int16_t GPaperSizeFeature::Setting(uint32_t key) {
  // Starts at 0, so a key for which GetInt writes nothing reads as 0.
  int16_t value = 0;
  fContext->Settings().GetInt(key, &value);
  return value;
}

int16_t GPaperSizeFeature::GetState() {
  int16_t tab = 0;
  fContext->Constraints().GetInt(kFirstPageTab, &tab);
  return tab != 0 ? kStateHidden : kStateEnabled;
}

int32_t GPaperSizeFeature::HasChanged() {
  // Orientation and unit are included because the size text depends on them even when the paper
  // stays the same.
  GSettingsAccessor settings = fContext->Settings();
  return settings.HasChanged(kPaperSize) || settings.HasChanged(kOrientation) ||
         settings.HasChanged(kDisplayUnit) || settings.HasChanged(kDifferentFirstPage);
}

int32_t GPaperSizeFeature::ListSizes(GFormCallback callback, void* user) {
  // The flag is inverted: kListEveryForm at 0 passes 1 to the enumeration.
  return fContext->EnumPaperSizes(callback, user, Setting(kListEveryForm) == 0 ? 1 : 0);
}

bool GPaperSizeFeature::IsOutOfRange(int16_t id) {
  // An id of 0 stands for the size now stored, which SetValue uses to examine the old choice
  // before replacing it.
  if (id == 0) id = GetValue();
  const int16_t orientation = Setting(kOrientation);
  // All three media are looked up at the lower of the two resolutions in both directions, so that
  // their sizes are in the same units and can be compared.
  const auto r = static_cast<uint16_t>(std::min(Setting(kResolutionX), Setting(kResolutionY)));
  // Each lookup may replace the custom medium of the one before: take the
  // sizes at once.
  GSettingsAccessor config = fContext->Configuration();
  GMedia* medium = config.FindMedia(id, orientation, r, r);
  // If any of the three media is missing, the size counts as in range.
  if (!medium) return false;
  const GSize16 size = medium->GetPaperSize();
  GMedia* largest = config.FindMedia(kTargetOnLimit, orientation, r, r);
  if (!largest) return false;
  const GSize16 max = largest->GetPaperSize();
  GMedia* smallest = config.FindMedia(kTargetOffLimit, orientation, r, r);
  if (!smallest) return false;
  const GSize16 min = smallest->GetPaperSize();
  // A size equal to a limit is still in range; exceeding one limit in one direction is enough to
  // be out.
  return size.cx > max.cx || size.cy > max.cy || size.cx < min.cx || size.cy < min.cy;
}

int16_t GPaperSizeFeature::MapNamedSize(int16_t id) {
  ToFixedPaperId(fContext, &id);
  return id;
}

bool GPaperSizeFeature::IsCarriedByTray(int16_t id) {
  return MediaTrayCheck(fContext).IsOffered(id);
}

void GPaperSizeFeature::SetValuePlain(int16_t id) { fContext->Settings().SetInt(kPaperSize, id); }

// Expects a fixed id, which SetValue obtains from MapNamedSize. Sizes without an entry of their
// own go to the default paper size.
int16_t GPaperSizeFeature::TargetFor(int16_t id) {
  switch (id) {
    case 21:
    case 62:
      return 1;
    case 22:
    case 39:
    case 65:
    case 66:
      return 23;
    case 31:
      return 21;
    case 64:
      return 22;
    case 44: {
      // This result is a fixed id and must be converted back before it is stored; the other
      // results are returned as they stand.
      int16_t sixteenK = 43;
      FromFixedPaperId(fContext, &sixteenK);
      return sixteenK;
    }
    default:
      return fContext->GetDefaultPaperSize();
  }
}

void GPaperSizeFeature::SetValue(int16_t a) {
  GSettingsAccessor settings = fContext->Settings();
  // 0 is a request to go back: the target size becomes the paper size and the saved fit flag is
  // restored. Refresh uses it when the stored size is not in the list.
  if (a == 0) {
    fRestoreSize = Setting(kTargetPaperSize);
    settings.SetInt(kFitToOtherSize, fRestoreFlag);
    SetValuePlain(fRestoreSize);
    return;
  }
  if (a == GetValue()) return;
  const bool outOfRange = IsOutOfRange(a);
  if (fRestoreSize == 0 && !outOfRange) fRestoreSize = a;
  if (outOfRange) {
    const int16_t pages = Setting(kNUp);
    const int16_t scale = Setting(kScale);
    const int16_t bitmaps = Setting(kTTAsBitmap);
    const int16_t booklet = Setting(kBooklet);
    // The new size is not stored yet, so this tests the old one. Target and flag are saved only
    // when leaving a normal size; a move from one out-of-range size to another would otherwise
    // save the forced values.
    if (!IsOutOfRange(0)) {
      fRestoreSize = Setting(kTargetPaperSize);
      fRestoreFlag = Setting(kFitToOtherSize);
    }
    // Bitmaps need no reset if the option is off or the capability bit is set.
    bool bitmapsStay = bitmaps == 0;
    if (!bitmapsStay) {
      auto* caps = dynamic_cast<GCapabilities*>(
          fContext->Configuration().FindOfClass(kCapabilityRecord, kCapabilitiesClass));
      bitmapsStay = caps && caps->Test(0);
    }
    // The user is asked only if there is something to reset. Cancel returns before any of the
    // settings below are written.
    if (pages != 1 || scale != 100 || booklet != 0 || !bitmapsStay) {
      int answer = UIMessageBox(fContext->GetOwnerWindow(), UIText(kRequiresReset),
                                UIText(kForYourInformation), MB_ICONWARNING | MB_OKCANCEL);
      if (answer == IDCANCEL) {
        fContext->RevertChanges();
        return;
      }
      if (pages != 1) settings.SetInt(kNUp, 1);
      if (scale != 100) settings.SetInt(kScale, 100);
      if (!bitmapsStay) settings.SetInt(kTTAsBitmap, 0);
      if (booklet != 0) settings.SetInt(kBooklet, 0);
    }
    settings.SetInt(kFitToOtherSize, 1);
    // From a normal size with target 1 and flag 0, choosing a size with fixed id 66 saves 1 and 0,
    // then stores target 23 and flag 1. Choosing a normal size later restores 1 and 0 in the
    // branch below.
    settings.SetInt(kTargetPaperSize, TargetFor(MapNamedSize(a)));
  } else if (IsOutOfRange(0)) {
    settings.SetInt(kTargetPaperSize, fRestoreSize);
    settings.SetInt(kFitToOtherSize, fRestoreFlag);
  }
  // Stored last, because the calls of IsOutOfRange(0) above must still see the old size. A booklet
  // is switched off by any change of size.
  SetValuePlain(a);
  settings.SetInt(kBooklet, 0);
}

std::u16string GPaperSizeFeature::GetSizeText(bool target) {
  const int16_t pages = Setting(kNUp);
  // With two or six pages the dimensions of the target sheet are shown in swapped order.
  const bool rotated = pages == 2 || pages == 6;
  const auto r = static_cast<uint16_t>(std::min(Setting(kResolutionX), Setting(kResolutionY)));
  int16_t size = Setting(kPaperSize);
  int16_t orientation = Setting(kOrientation);
  if (target) {
    // Fitting to another size goes before a booklet. For a booklet the sheet is turned a quarter:
    // 0 and 180 become 90, other orientations become 0.
    if (Setting(kFitToOtherSize) == 1) {
      size = Setting(kTargetPaperSize);
    } else if (Setting(kBooklet) != 0) {
      size = Setting(kBookletPaperSize);
      orientation = orientation == 0 || orientation == 180 ? 90 : 0;
    }
  }
  GMedia* medium = fContext->Configuration().FindMedia(size, orientation, r, r);
  // Without a usable medium the text is empty, and the resolutions divided by below are known to
  // be nonzero.
  if (!medium || medium->GetXResolution() == 0 || medium->GetYResolution() == 0) return {};
  // Each dimension by the medium's own resolution in that direction.
  const double w = static_cast<double>(medium->GetPaperSize().cx) / medium->GetXResolution();
  const double h = static_cast<double>(medium->GetPaperSize().cy) / medium->GetYResolution();
  const bool landscape = orientation == 90 || orientation == 270;
  // Ordered by orientation, not by the medium's own axes: 8.5 by 11 at 90 gives 11 first, and with
  // two pages the swap makes it 8.5 by 11 again.
  double first = landscape ? std::max(w, h) : std::min(w, h);
  double second = landscape ? std::min(w, h) : std::max(w, h);
  if (target && rotated) std::swap(first, second);

  int16_t unit = Setting(kDisplayUnit);
  // 0 follows the regional setting, 1 means inches, and other values mean millimetres.
  const bool inches = unit == 1 || (unit == 0 && RegionalUnitIsInches());
  const char16_t separator = RegionalDecimalSeparator();
  auto number = [&](double value) {
    return LocalNumber(inches ? InchNumber(value) : MillimetreNumber(value), separator);
  };
  return number(first) + UIText(kByText) + number(second) +
         UIText(inches ? kInchText : kMillimetreText);
}

void GPaperSizeFeature::ToggleUnit() {
  int16_t unit = Setting(kDisplayUnit);
  // The regional default is resolved first, so that the first click really changes the display:
  // with inches in the region, 0 counts as 1 and 2 is stored. From then on the stored unit
  // decides.
  if (unit == 0) unit = RegionalUnitIsInches() ? 1 : 2;
  fContext->Settings().SetInt(kDisplayUnit, unit == 1 ? 2 : 1);
}

// The wrapper of the "Si&ze is:" combo.

namespace {

// Pairs of control and help id, ended by a pair of zeros.
const GControlPair kPaperSizeControls[] = {
    {GPaperSizeWrapper::kCombo, 202},
    {GPaperSizeWrapper::kSizeText, kNoHelp},
    {GPaperSizeWrapper::kLabel, 202},
    {0, 0},
};

}  // namespace

GPaperSizeWrapper::GPaperSizeWrapper(GPaperSizeFeature* feature, GCustomPaperFeature* custom)
    : GWrapper(feature, kPaperSizeControls), fCustom(custom) {}

GPaperSizeWrapper::~GPaperSizeWrapper() {
  // The wrapper owns both objects passed to its constructor, so callers must not delete them.
  delete fFeature;
  delete fCustom;
}

GPaperSizeFeature* GPaperSizeWrapper::Paper() const {
  // The cast holds because the constructor accepts no other kind of feature.
  return static_cast<GPaperSizeFeature*>(fFeature);
}

void GPaperSizeWrapper::InitControls() {
  // The combo must be bound before FillList adds to it.
  fCombo.Bind(fDialog, kCombo);
  FillList();
  fCursor = LoadCursorW(UIResourceModule(), MAKEINTRESOURCEW(kUnitCursor));
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

void GPaperSizeWrapper::FillList() {
  fCombo.Reset();
  Paper()->ListSizes(&GPaperSizeWrapper::MediaNameCallback, this);
  fCombo.FitDropDownWidth();
}

int32_t GPaperSizeWrapper::AddItem(int16_t paperId, const char16_t* formName) {
  // The tray check needs the fixed id, but the item carries the original one, since that is what
  // Store hands to SetValue. A form without a name is added with empty text.
  if (Paper()->IsCarriedByTray(Paper()->MapNamedSize(paperId)))
    fCombo.AddItem(formName ? std::u16string(formName) : std::u16string(), paperId);
  return 1;
}

int32_t GPaperSizeWrapper::MediaNameCallback(int32_t, int16_t paperId, const char16_t* formName,
                                             void* user) {
  // The user pointer is the wrapper that FillList passed to ListSizes.
  return static_cast<GPaperSizeWrapper*>(user)->AddItem(paperId, formName);
}

int32_t GPaperSizeWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  // While bit 0 of the lock flags is set, the base class handles the message, so neither the size
  // nor the unit can be changed here.
  if (fFeature->LockFlags() & 1) return GWrapper::OnCommand(message, wParam, lParam);
  if (message == WM_COMMAND && LOWORD(wParam) == kCombo) {
    // Other combo notifications change no setting and are reported as not handled.
    if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
    Store();
    return 1;
  }
  if (message == WM_MOUSEMOVE) {
    if (Paper()->GetState() == kStateEnabled && fCursor) SetCursor(fCursor);
    return 0;
  }
  if (message == WM_LBUTTONDOWN) {
    // A click on the size text switches the unit. The message counts as handled even when the
    // control is not enabled.
    if (Paper()->GetState() == kStateEnabled) {
      Paper()->ToggleUnit();
      if (fCursor) SetCursor(fCursor);
    }
    return 1;
  }
  return GWrapper::OnCommand(message, wParam, lParam);
}

void GPaperSizeWrapper::Refresh(int32_t force) {
  const bool customChanged = fCustom && fCustom->HasChanged();
  if (!force && !customChanged && !Paper()->HasChanged()) return;
  // Refilling is limited to a forced refresh or a custom paper change; for other changes selecting
  // the item and updating the text is enough.
  if (force || customChanged) FillList();
  // A stored size absent from the list falls back through SetValue(0), before the text is built
  // from the settings.
  if (fCombo.SelectByData(Paper()->GetValue()) < 0) Paper()->SetValue(0);
  SetItemTextIfChanged(fDialog, kSizeText, Paper()->GetSizeText(true));
}

void GPaperSizeWrapper::Store() {
  intptr_t data = fCombo.GetSelectedData();
  // Without a selection the combo reports -1, and paper id 1 is stored instead.
  Paper()->SetValue(static_cast<int16_t>(data == -1 ? 1 : data));
}

void GPaperSizeWrapper::UpdateState() { SetVisibility(Paper()->GetState()); }
