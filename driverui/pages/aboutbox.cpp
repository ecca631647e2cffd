// The About box.
#include "driverui/pages/aboutbox.h"

#include <algorithm>
#include <memory>

#include "driverui/pages/settingsaccessor.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/displaystring.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/kvextension.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"

namespace {

// The settings the box reads.
constexpr uint32_t kModelTexts[] = {515, 516, 517};  // display strings
constexpr uint32_t kExtensionList = 987;
constexpr uint32_t kAutoConfigInUse = 1025;
constexpr uint32_t kAdminPreferencesInUse = 1100;

// An extension record's texts with the width of their line fields (bytes
// with the terminating zero): name, version, file, support, fifth text.
struct ExtensionField {
  uint32_t key;
  size_t width;
};
// The order is that of the texts array in CollectExtensionLines, not of the key numbers: 988
// stands third because the file name is shown after the name and version.
constexpr ExtensionField kFields[] = {{989, 40}, {990, 32}, {988, 40}, {993, 40}, {994, 60}};

constexpr int kVersionLine = 11521;
constexpr int kExtensionBox = 11522;
constexpr int kFirstModelLine = 11523;
constexpr int kSecondModelLine = 11524;
constexpr int kPicture = 11527;
constexpr int kStatusBox = 11539;

// The load's result is not checked here; InitBox relies on an empty text to tell that the optional
// suffix is absent.
std::u16string String(uint32_t id) {
  std::u16string text;
  LoadUIString(id, &text);
  return text;
}

// The text widened, cut to what fits a field of the width in the code
// page, never inside a character.
std::u16string FieldText(const std::string& narrow, size_t width) {
  const unsigned codePage = GetACP();
  const std::u16string wide = KvFromCodePage(codePage, narrow);
  size_t bytes = 0, end = 0;
  while (end < wide.size()) {
    // A surrogate pair is measured and kept as one character, so the cut cannot leave half of it
    // behind.
    const bool pair = end + 1 < wide.size() && wide[end] >= 0xD800 && wide[end] < 0xDC00;
    const size_t length = pair ? 2 : 1;
    const size_t size =
        KvToCodePage(codePage, std::u16string_view(wide).substr(end, length)).size();
    // One byte of the width is kept for the terminating zero. In a field of 32, fifteen
    // double-byte characters take 30 bytes; a sixteenth would make 32, more than the 31 allowed,
    // so the text ends after fifteen.
    if (bytes + size > width - 1) break;
    bytes += size;
    end += length;
  }
  return wide.substr(0, end);
}

// A display string: the resource module's string by its id, else its own
// text.
std::u16string ModelText(const GDisplayString& text) {
  std::u16string loaded;
  // Id 0 means there is no resource string. An id whose string loads empty also falls through to
  // the attribute's own text.
  if (text.GetStringId() && LoadUIString(text.GetStringId(), &loaded) > 0) return loaded;
  return KvFromCodePage(GetACP(), std::string_view(text.GetText().data(), text.GetText().length()));
}

// Sends the lines in vector order and then empties the vector, so they must be collected again
// before another box is filled.
void MoveIntoList(HWND window, int id, std::vector<std::u16string>* lines) {
  for (const std::u16string& line : *lines)
    SendDlgItemMessageW(window, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  lines->clear();
}

}  // namespace

// Reads one named value of the current printer. A missing context, record, store or factory, and a
// null value, all give "FAILED", so callers handle an unreadable value and a stored "FAILED"
// alike.
std::u16string GAboutFeature::PrinterString(const char16_t* name) {
  const std::u16string fallback = u"FAILED";
  GOSFactory* factory = GOSFactory::Instance();
  GUISettingsStore* store = fContext && fContext->Record() ? fContext->Record()->printer : nullptr;
  if (!factory || !store) return fallback;
  const RWWString value = factory->ReadPrinterString(store, name, fallback);
  return value.isNull() ? fallback : value.str();
}

void GAboutFeature::CollectExtensionLines() {
  MPersistentObject* list = fContext->Settings().FindComposite(kExtensionList);
  if (!list) return;
  // Next is called before the first Current, so the iterator starts ahead of the first record.
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();) {
    GSettingsAccessor record(it->Current(), fContext, 1);
    std::u16string texts[5];
    for (size_t i = 0; i < 5; ++i) {
      // Declared inside the loop so that a text the record lacks reads empty instead of repeating
      // the field before it.
      std::string narrow;
      record.GetString(kFields[i].key, &narrow);
      texts[i] = FieldText(narrow, kFields[i].width);
    }
    // The name decides whether a record is shown: without one its other texts are dropped, while a
    // named record keeps its five lines even when the rest are empty.
    if (texts[0].empty()) continue;
    fExtensionLines.push_back(texts[0] + u"   " + texts[1]);
    fExtensionLines.push_back(u"   " + texts[2]);
    fExtensionLines.push_back(u"   Extension support: " + texts[3]);
    fExtensionLines.push_back(u"   " + texts[4]);
    fExtensionLines.push_back(std::u16string(70, u'-'));
  }
}

// Appends two to four lines: one for each flag that is set to exactly 1, then the two about the
// last configuration, which are added in every case. Nothing is cleared first, so a second call on
// the same feature would add the lines again.
void GAboutFeature::CollectStatusLines() {
  int16_t flag = 0;
  if (fContext->Settings().GetInt(kAutoConfigInUse, &flag) && flag == 1) {
    const std::u16string v = PrinterString(u"AQCLastUpdate");
    // "ERROR" and "FAILED" select whole sentences; other values are taken as display text and
    // follow the label, as in "Auto-Configured 2026-03-01 10:00".
    fStatusLines.push_back(v == u"ERROR"    ? String(14115)
                           : v == u"FAILED" ? String(14114)
                                            : String(14113) + u" " + v);
  }
  // Reset so that the first setting's value cannot pass for the second's.
  flag = 0;
  if (fContext->Settings().GetInt(kAdminPreferencesInUse, &flag) && flag == 1) {
    const std::u16string v = PrinterString(u"CFXLastUpdate");
    fStatusLines.push_back(v == u"ERROR"    ? String(14112)
                           : v == u"FAILED" ? String(14111)
                                            : String(14110) + u" " + v);
  }
  fStatusLines.push_back(String(14116) + u" " + PrinterString(u"LastUpdated"));
  const std::u16string kind = PrinterString(u"LastUpdateType");
  // The comparison is exact, so "auto" in lower case gets the default text 14117, as does the
  // "FAILED" of a value that could not be read.
  fStatusLines.push_back(String(kind == u"User"    ? 14118
                                : kind == u"Auto"  ? 14113
                                : kind == u"Admin" ? 14119
                                                   : 14117));
}

// The lines are collected before the box exists because InitBox takes them while handling
// WM_INITDIALOG. The feature travels as the dialog's lParam and must live until the box closes,
// which the modal call ensures by not returning earlier.
INT_PTR GAboutFeature::ShowAboutBox(HWND parent, uint16_t dialogId) {
  CollectExtensionLines();
  CollectStatusLines();
  const INT_PTR answer = DialogBoxParamW(UIResourceModule(), MAKEINTRESOURCEW(dialogId), parent,
                                         AboutBoxProc, reinterpret_cast<LPARAM>(this));
  // A box that did not open leaves nothing for the next one.
  fExtensionLines.clear();
  fStatusLines.clear();
  return answer;
}

// Fills the box from the context and the collected lines. The first two model texts are joined
// without a space, so a separating blank must be part of the texts themselves: "Corvid " and
// "4400" give "Corvid 4400".
void GAboutFeature::InitBox(HWND window) {
  std::u16string build = String(11017);
  if (int16_t upgrade = 0;
      fContext->Configuration().GetInt(kvkeys::kUpgradeAllowed, &upgrade) && upgrade == 1)
    build += u" (OPK 2.0)";
  SetDlgItemTextW(window, kVersionLine, (String(11015) + String(11016) + u" " + build).c_str());
  std::u16string models[3];
  for (size_t i = 0; i < 3; ++i) {
    const uint32_t key = kModelTexts[i];
    MPersistentObject* tree = fContext->SettingsTree();
    // A missing tree, a missing key or an attribute of another type ends as a null pointer here,
    // and that model text stays empty.
    if (auto* text = dynamic_cast<GDisplayStringAttribute*>(tree ? tree->FindByKey(&key) : nullptr))
      models[i] = ModelText(text->GetDisplayString());
  }
  if (const std::u16string suffix = String(13620); !suffix.empty()) models[2] += u" - " + suffix;
  SetDlgItemTextW(window, kFirstModelLine, (models[0] + models[1]).c_str());
  SetDlgItemTextW(window, kSecondModelLine, models[2].c_str());
  MoveIntoList(window, kExtensionBox, &fExtensionLines);
  MoveIntoList(window, kStatusBox, &fStatusLines);
}

INT_PTR GAboutFeature::AboutBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* feature = reinterpret_cast<GAboutFeature*>(lParam);
      SetWindowLongPtrW(window, DWLP_USER, lParam);
      // Centres the box over its parent. With a parent from 100 to 500 and a box 200 wide, x is
      // 100 + (400 - 200) / 2 = 200; a box wider than the parent gets an offset to the left.
      if (HWND parent = GetParent(window)) {
        RECT outer{}, box{};
        GetWindowRect(parent, &outer);
        GetWindowRect(window, &box);
        const int x = outer.left + ((outer.right - outer.left) - (box.right - box.left)) / 2;
        const int y = outer.top + ((outer.bottom - outer.top) - (box.bottom - box.top)) / 2;
        SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
      }
      // The box can also be opened with a null lParam: it then shows the plain version line and
      // disables both lists, as there is nothing to fill them from.
      if (feature) {
        feature->InitBox(window);
      } else {
        SetDlgItemTextW(window, kVersionLine,
                        (String(11015) + String(11016) + u" " + String(11017)).c_str());
        EnableWindow(GetDlgItem(window, kExtensionBox), FALSE);
        EnableWindow(GetDlgItem(window, kStatusBox), FALSE);
      }
      // A nonzero answer lets the dialog manager set the initial focus itself.
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlID == kPicture && item->itemAction == ODA_DRAWENTIRE)
        DrawBitmap(item->hwndItem, 11255, 11256, 0, 2);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        // The button's id becomes the result of DialogBoxParamW, and so what ShowAboutBox returns.
        EndDialog(window, LOWORD(wParam));
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

// The buttons.

const GControlPair GAboutButtonWrapper::kControls[] = {{1050, 105}, {0, 0}};

GAboutButtonWrapper::GAboutButtonWrapper(GAboutFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

// The wrapper owns its feature, so one feature must not be given to two wrappers.
GAboutButtonWrapper::~GAboutButtonWrapper() { delete fFeature; }

int32_t GAboutButtonWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_COMMAND || LOWORD(wParam) != GetControlId(0) || HIWORD(wParam) != BN_CLICKED)
    return 0;
  static_cast<GAboutFeature*>(fFeature)->ShowAboutBox(fDialog, GAboutFeature::kAboutBox);
  // Runs once the modal box has closed and puts the focus back on the button that opened it.
  SetFocus(GetDlgItem(fDialog, GetControlId(0)));
  return 0;
}

void GAboutButtonWrapper::UpdateState() { SetVisibility(fFeature->GetState()); }

const GControlPair GAboutIconWrapper::kControls[] = {{11525, kNoHelp}, {0, 0}};

GAboutIconWrapper::GAboutIconWrapper(GAboutFeature* feature, const GControlPair* controls)
    : GWrapper(feature, controls) {}

// Owns its feature just as the push button's wrapper does, so the two need separate ones.
GAboutIconWrapper::~GAboutIconWrapper() { delete fFeature; }

int32_t GAboutIconWrapper::OnCommand(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DRAWITEM) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (!item || item->CtlID != GetControlId(0)) return 0;
    if (item->itemAction & ODA_DRAWENTIRE) {
      DrawBitmap(item->hwndItem, 11251, 11252, 1, 2);
      return 1;
    }
    // Reached when only the item's state changed. DrawFocusRect works by XOR, so drawing the same
    // rectangle a second time removes it; the rectangle must therefore be computed the same way
    // each time.
    RECT left = item->rcItem;
    // Limits the focus frame to the left 40 units: an item from 0 to 100 is framed from 0 to 40,
    // one from 0 to 30 over its full width.
    left.right = std::min<LONG>(left.right, left.left + 40);
    DrawFocusRect(item->hDC, &left);
    return 0;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == GetControlId(0) && HIWORD(wParam) == BN_CLICKED)
    static_cast<GAboutFeature*>(fFeature)->ShowAboutBox(fDialog, GAboutFeature::kAboutBox);
  return 0;
}
