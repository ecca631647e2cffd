// The services' modal dialogs.
#include "toolbox/services/dialogs.h"

#include <algorithm>
#include <cstring>

#include "platform/outside/kvcommon.h"
#include "platform/spool/rawprint.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/messagebox.h"
#include "toolbox/services/captable.h"
#include "toolbox/services/module.h"
#include "toolbox/services/services.h"

namespace {

// Runs the modal dialogs of the printer services, from finding a template to returning the command
// that ended it. RunServiceDialog opens the template with a procedure from DialogProcOf; that
// procedure looks up its slot's object in ServiceDialogCache, makes it if it can, and hands each
// message to Dispatch, which calls the virtual handlers. The objects stay in the cache between
// openings, so fonts and pictures are reused while per-run state is reset in OnInitDialog. Answers
// go back through the init parameter, usually a record of the caller's that must outlive the
// dialog. The shared background brush has to be made with CreateBrush before a dialog can paint
// with it.
constexpr int kMarkA = 0xFFFFFE, kMarkB = 0xFFFFFF, kMarkC = 0xFFFFFE, kMarkD = 0xFFFFFF;
// The marks mean "nothing chosen yet". They lie far outside what the radio groups can store (-24
// to 24), so a field that still equals its mark has had no button pressed. Some marks are equal to
// each other, so a field may only be compared with the mark it was set to.
constexpr int kMarkE = 0xFFFFFA;

// Id 0 stands for "no picture" and gives null. The DIB section keeps the colours stored in the
// resource instead of mapping them to the display, which the exact match on the key colour in
// MakeColorTransparent relies on. The caller owns the bitmap and must delete it.
HBITMAP LoadPicture(WORD id) {
  if (!id) return nullptr;
  return static_cast<HBITMAP>(LoadImageA(ServicesModule(), reinterpret_cast<LPCSTR>(uintptr_t{id}),
                                         IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

struct BitmapSize {
  int fWidth = 0, fHeight = 0;
};
// A null or unreadable bitmap gives 0 by 0, which the drawing code takes as "nothing to draw".
BitmapSize SizeOf(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return {};
  return {info.bmWidth, info.bmHeight};
}

// Copies the bitmap (or a scaled copy) into the item's context.
void Blit(HDC dc, HBITMAP bitmap, int x, int y, int width, int height) {
  const BitmapSize size = SizeOf(bitmap);
  if (!size.fWidth || width <= 0 || height <= 0) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  if (width == size.fWidth && height == size.fHeight)
    BitBlt(dc, x, y, width, height, memory, 0, 0, SRCCOPY);
  else
    StretchBlt(dc, x, y, width, height, memory, 0, 0, size.fWidth, size.fHeight, SRCCOPY);
  // The bitmap has to leave the memory context before that is deleted; a bitmap still selected
  // into a context cannot be deleted by its owner.
  if (old) SelectObject(memory, old);
  DeleteDC(memory);
}

// Draws a bitmap of this library made transparent, as the picture buttons do.
void DrawTransparent(HDC dc, const RECT& item, WORD id) {
  HBITMAP bitmap = LoadPicture(id);
  if (!bitmap) return;
  CSMakeTransparentBitmap(dc, bitmap);
  CSDrawBitmap(dc, bitmap, item.left, item.top);
  DeleteObject(bitmap);
}

AlignmentValues* ValuesOf(LPARAM param) { return reinterpret_cast<AlignmentValues*>(param); }

}  // namespace

// --- Drawing helpers -------------------------------------------------------

void MakeColorTransparent(HBITMAP bitmap, COLORREF from, COLORREF to) {
  // The top byte of a COLORREF is not part of the colour, so it is masked off. Equal colours would
  // cost a full pixel scan and change nothing.
  if (!bitmap || (from & 0xFFFFFF) == (to & 0xFFFFFF)) return;
  const BitmapSize size = SizeOf(bitmap);
  HDC memory = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // Selecting fails, for instance, when the bitmap is already selected into another context; the
  // pixels are then left as they are. The change is made in the bitmap itself, so a second call
  // with the same key finds nothing more to replace.
  if (old) {
    for (int y = 0; y < size.fHeight; ++y)
      for (int x = 0; x < size.fWidth; ++x)
        if (GetPixel(memory, x, y) == (from & 0xFFFFFF)) SetPixel(memory, x, y, to);
    SelectObject(memory, old);
  }
  DeleteDC(memory);
}

// The 400 in the percentage keeps 4 pixels of the item free. A 200 by 100 picture in a 100 by 80
// item gives min(9600 / 200, 7600 / 100) = 48 percent, so 96 by 48 pixels, drawn 2 from the left
// and 16 from the top. Using the smaller percentage for both sides keeps the proportions, apart
// from rounding.
void DrawDialogPicture(HDC dc, const RECT& item, HBITMAP picture) {
  const BitmapSize size = SizeOf(picture);
  if (!size.fWidth || !size.fHeight) return;
  const int width = item.right - item.left, height = item.bottom - item.top;
  int w = size.fWidth, h = size.fHeight;
  if (w > width - 3 || h > height - 3) {
    const int percent =
        std::min((width * 100 - 400) / size.fWidth, (height * 100 - 400) / size.fHeight);
    // An item of 4 pixels or less in either direction leaves no room, so nothing is drawn. A very
    // thin picture can also round down to a side of 0, which Blit ignores.
    if (percent <= 0) return;
    w = size.fWidth * percent / 100;
    h = size.fHeight * percent / 100;
  }
  Blit(dc, picture, item.left + (width - w) / 2, item.top + (height - h) / 2, w, h);
}

void DrawEtchedLine(HDC dc, const RECT& item) {
  HBRUSH shadow = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
  HBRUSH light = CreateSolidBrush(GetSysColor(COLOR_BTNHIGHLIGHT));
  // The dark row lies at the middle and the light row directly below it, which gives the engraved
  // look. An item from 10 to 14 gets its shadow in row 12 and its highlight in row 13, since
  // FillRect leaves out the bottom edge.
  const LONG y = item.top + (item.bottom - item.top) / 2;
  const RECT first{item.left, y, item.right, y + 1};
  const RECT second{item.left, y + 1, item.right, y + 2};
  FillRect(dc, &first, shadow);
  FillRect(dc, &second, light);
  DeleteObject(shadow);
  DeleteObject(light);
}

void CenterWindowOnParent(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  // GetParent is the second choice for a dialog without an owner. If neither gives a live window
  // with a readable rectangle, the desktop's rectangle is used.
  if (!owner) owner = GetParent(dialog);
  RECT outer{};
  if (!owner || !IsWindow(owner) || !GetWindowRect(owner, &outer))
    GetWindowRect(GetDesktopWindow(), &outer);
  RECT own{};
  GetWindowRect(dialog, &own);
  const LONG width = own.right - own.left, height = own.bottom - own.top;
  LONG x = outer.left + (outer.right - outer.left - width) / 2;
  LONG y = outer.top + (outer.bottom - outer.top - height) / 2;
  // A dialog larger than its owner would start further left or higher than the owner does. With an
  // owner from 50 to 450 and a dialog 600 wide, x is 50 - 100 = -50 and becomes 0, which keeps the
  // title bar within reach.
  x = std::max<LONG>(x, 0);
  y = std::max<LONG>(y, 0);
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

// The caller owns the returned module and must free it with FreeLibrary; null means that no
// strings are available, and callers have to allow for that.
HMODULE LoadStringLibrary() {
  char path[1024];
  const DWORD n = GetModuleFileNameA(ServicesModule(), path, sizeof path);
  // A return equal to the buffer size means the path was cut off, and a cut path would name the
  // wrong folder.
  if (n == 0 || n >= sizeof path) return nullptr;
  std::string folder(path, n);
  const size_t cut = folder.find_last_of("\\/");
  // The separator is kept, so "C:\app\x.dll" becomes "C:\app\" and the file name can be appended
  // directly. A path without a separator leaves the bare file name, for which LoadLibraryW uses
  // its normal search order.
  folder = cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
  const std::u16string full = KvFromCodePage(CP_ACP, folder + "kvlocale.DLL");
  return LoadLibraryW(full.c_str());
}

// --- The base ------------------------------------------------------------

CServiceDialog::CServiceDialog(WORD pictureId, std::vector<WORD> fontControls,
                               std::vector<WORD> endCommands)
    : fPictureId(pictureId),
      fFontControls(std::move(fontControls)),
      fEndCommands(std::move(endCommands)) {}

// The font and the picture belong to the object, not to one opening of the dialog. Controls keep
// using the font by its handle, so the object must not be destroyed while its dialog is open.
CServiceDialog::~CServiceDialog() {
  if (fNormalFont) DeleteObject(fNormalFont);
  if (fPicture) DeleteObject(fPicture);
}

bool CServiceDialog::Ends(WORD id) const {
  return std::find(fEndCommands.begin(), fEndCommands.end(), id) != fEndCommands.end();
}

// Handlers return nonzero for a message they have dealt with and 0 to let the system's dialog
// handling go on. The colour messages are the exception: there the return value is the brush
// itself.
INT_PTR CServiceDialog::Dispatch(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DRAWITEM:
      return OnDrawItem(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_INITDIALOG:
      return OnInitDialog(dialog, lParam);
    case WM_COMMAND:
      return OnCommand(dialog, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
    case WM_SYSCOMMAND:
      return OnSysCommand(dialog, wParam);
    default:
      // The colour messages have consecutive numbers, so one range test covers message boxes,
      // edits, list boxes, buttons, dialogs, scroll bars and statics.
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        return OnCtlColor(dialog, message, reinterpret_cast<HDC>(wParam),
                          reinterpret_cast<HWND>(lParam));
      return 0;
  }
}

// Derived classes do their own setup and call this as well. The parameter is taken as a pointer to
// a window handle and written through at once, so whoever passes a record must have that handle as
// its first member, and whoever uses the parameter for something else must pass 0 or another
// pointer.
INT_PTR CServiceDialog::OnInitDialog(HWND dialog, LPARAM param) {
  fResult = reinterpret_cast<HWND*>(param);
  if (fResult) *fResult = dialog;
  // Created at the first opening only; later openings of the same cached object reuse it.
  if (!fNormalFont) fNormalFont = CreateNormalFont(dialog);
  if (fNormalFont && !fFontControls.empty()) SetControlsFont(dialog);
  CenterWindowOnParent(dialog);
  SetForegroundWindow(dialog);
  return 1;
}

INT_PTR CServiceDialog::OnCommand(HWND dialog, WORD id, HWND, WORD) {
  if (Ends(id)) EndServiceDialog(dialog, id);
  return 1;
}

INT_PTR CServiceDialog::OnCtlColor(HWND, UINT message, HDC dc, HWND) {
  // Edits and list boxes keep their default colours. For the rest, text is drawn without its own
  // background so that the brush shows through; if the cache has no brush yet, the null return
  // also means default colours.
  if (message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX) return 0;
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<INT_PTR>(ServiceDialogCache::Get().Brush());
}

INT_PTR CServiceDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT* item) {
  if (!item) return 0;
  switch (item->CtlID) {
    case kSeparatorItem:
      DrawEtchedLine(item->hDC, item->rcItem);
      return 1;
    // For these three items the control id is also the id of the bitmap resource. The bitmap is
    // loaded for each drawing and painted unscaled from the item's top left corner, unlike the
    // dialog's main picture, which is kept and fitted.
    case 1664:
    case 1667:
    case 1668: {
      HBITMAP bitmap = LoadPicture(static_cast<WORD>(item->CtlID));
      if (!bitmap) return 1;
      MakeColorTransparent(bitmap, kPictureKey, GetSysColor(COLOR_BTNFACE));
      const BitmapSize size = SizeOf(bitmap);
      Blit(item->hDC, bitmap, item->rcItem.left, item->rcItem.top, size.fWidth, size.fHeight);
      DeleteObject(bitmap);
      return 1;
    }
    case kPictureItem:
      return DrawIconInto(item);
    default:
      return 0;
  }
}

// The picture is loaded and recoloured at the first drawing and then kept, so it holds the button
// face colour of that moment. With picture id 0 nothing is drawn, but the item still counts as
// handled.
BOOL CServiceDialog::DrawIconInto(const DRAWITEMSTRUCT* item) {
  if (!fPicture) {
    fPicture = LoadPicture(fPictureId);
    if (fPicture) MakeColorTransparent(fPicture, kPictureKey, GetSysColor(COLOR_BTNFACE));
  }
  if (fPicture) DrawDialogPicture(item->hDC, item->rcItem, fPicture);
  return TRUE;
}

INT_PTR CServiceDialog::OnSysCommand(HWND dialog, WPARAM command) {
  // The system uses the low four bits of the command for itself, so they must be masked off before
  // the comparison.
  if ((command & 0xFFF0) != SC_CLOSE) return 0;
  EndServiceDialog(dialog, IDCANCEL);
  return 1;
}

// The caller's window handle is cleared before EndDialog, so the record no longer names a window
// that is about to go. Dropping fResult as well keeps the cached object from holding a pointer
// into a record whose caller may have returned. `result` becomes the return value of
// RunServiceDialog.
void CServiceDialog::EndServiceDialog(HWND dialog, INT_PTR result) {
  if (fResult) *fResult = nullptr;
  fResult = nullptr;
  EndDialog(dialog, result);
}

HFONT CServiceDialog::CreateNormalFont(HWND dialog) {
  LOGFONTA font{};
  const auto current = reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  // WM_GETFONT returns null when the dialog uses the system font, so a face and height are then
  // filled in here. The negative height asks for characters 11 units high rather than for a line
  // cell of that height.
  if (!current || !GetObjectA(current, sizeof font, &font)) {
    font = LOGFONTA{};
    font.lfHeight = -11;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
  }
  // Only the weight is changed, so the listed controls get the dialog's own face and size without
  // bold.
  font.lfWeight = FW_NORMAL;
  return CreateFontIndirectA(&font);
}

// Ids that the template does not contain are skipped, so one list can serve templates that differ.
// The final 1 asks the control to redraw at once.
void CServiceDialog::SetControlsFont(HWND dialog) {
  for (WORD id : fFontControls)
    if (HWND control = GetDlgItem(dialog, id))
      SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(fNormalFont), 1);
}

// --- Five-group alignment ---------------------------------------------------

CAlignFiveDialog::CAlignFiveDialog() : CServiceDialog(0, {853, 854, 855, 856}, {}) {}

// The same record serves as fValues here and as the base's window pointer. The marks are set again
// at each opening, so choices from an earlier run cannot count as made.
INT_PTR CAlignFiveDialog::OnInitDialog(HWND dialog, LPARAM param) {
  fValues = ValuesOf(param);
  if (fValues) {
    fValues->fA = kMarkA;
    fValues->fB = kMarkB;
    fValues->fC = kMarkC;
    fValues->fD = kMarkD;
    fValues->fE = kMarkE;
  }
  return CServiceDialog::OnInitDialog(dialog, param);
}

bool CAlignFiveDialog::AllChosen() const {
  return fValues && fValues->fA != kMarkA && fValues->fB != kMarkB && fValues->fC != kMarkC &&
         fValues->fD != kMarkD && fValues->fE != kMarkE;
}

INT_PTR CAlignFiveDialog::OnCommand(HWND dialog, WORD id, HWND, WORD) {
  // Without a record there is nowhere to store a choice, so only Cancel has an effect.
  if (!fValues) {
    if (id == IDCANCEL) EndServiceDialog(dialog, IDCANCEL);
    return 1;
  }
  struct Group {
    int fFirst, fLast;
    int32_t* fValue;
    int fScale, fOffset;
  };
  // Each group has five buttons, and scale and offset put 0 on the middle one. In the first group
  // 1410 gives 1410 - 1412 = -2 and 1414 gives 2; in the second, 1415 gives 4 * 1415 - 5668 = -8
  // and 1419 gives 8. Moving a range of control ids means changing its offset too.
  const Group groups[] = {
      {1410, 1414, &fValues->fA, 1, -1412}, {1415, 1419, &fValues->fB, 4, -5668},
      {1420, 1424, &fValues->fC, 1, -1422}, {1425, 1429, &fValues->fD, 4, -5708},
      {1432, 1436, &fValues->fE, 4, -5736},
  };
  for (const Group& g : groups)
    if (id >= g.fFirst && id <= g.fLast) {
      CheckRadioButton(dialog, g.fFirst, g.fLast, id);
      *g.fValue = g.fScale * id + g.fOffset;
      return 1;
    }
  if (id == kContinue) {
    if (AllChosen()) {
      // The averages are only formed once the marks are gone, as a mark would spoil them. Integer
      // division drops the half toward zero: fA = 1 and fC = 2 give 1. fB and fD are multiples of
      // 4, so their average is exact.
      fValues->fAC = (fValues->fA + fValues->fC) / 2;
      fValues->fBD = (fValues->fD + fValues->fB) / 2;
      EndServiceDialog(dialog, kContinue);
    }
  } else if (id == IDCANCEL) {
    EndServiceDialog(dialog, IDCANCEL);
  }
  return 1;
}

INT_PTR CAlignFiveDialog::OnSysCommand(HWND dialog, WPARAM command) {
  if ((command & 0xFFF0) != SC_CLOSE) return 0;
  // The close box only works once all five groups have a choice. Returning 1 in the other case
  // matters: the default handling would turn the close into an IDCANCEL command, and OnCommand
  // ends the dialog on that.
  if (AllChosen()) EndServiceDialog(dialog, IDCANCEL);
  return 1;
}

// --- Nine-way alignment -----------------------------------------------------

CAlignNineDialog::CAlignNineDialog() : CServiceDialog(0, {853, 854, 855, 856}, {}) {}

INT_PTR CAlignNineDialog::OnInitDialog(HWND dialog, LPARAM param) {
  fValues = ValuesOf(param);
  // fZ1 has no mark of its own and borrows kMarkE, so the test for Continue must compare it with
  // kMarkE as well.
  if (fValues) {
    fValues->fA = kMarkA;   // P3
    fValues->fB = kMarkB;   // P4
    fValues->fE = kMarkE;   // P1
    fValues->fZ1 = kMarkE;  // P2
  }
  return CServiceDialog::OnInitDialog(dialog, param);
}

INT_PTR CAlignNineDialog::OnCommand(HWND dialog, WORD id, HWND, WORD) {
  // Handled before the check for a record, so the dialog can be cancelled without one.
  if (id == IDCANCEL) {
    EndServiceDialog(dialog, IDCANCEL);
    return 1;
  }
  // 9 is the standard IDHELP command. The library is released only after the message box has
  // closed, and the dialog itself stays open.
  if (id == 9) {
    if (HMODULE library = LoadStringLibrary()) {
      char text[512], caption[256];
      LoadStringA(library, 2960, text, sizeof text);
      LoadStringA(library, 2961, caption, sizeof caption);
      MessageBoxA(dialog, text, caption, MB_OK);
      FreeLibrary(library);
    }
    return 1;
  }
  if (!fValues) return 1;
  struct Group {
    int fFirst;
    int32_t* fValue;
    int fOffset;
  };
  // Here the values fall as the ids rise, in steps of 6 over nine buttons. In the first group 1410
  // gives 8484 - 8460 = 24, the middle button 1414 gives 0 and 1418 gives -24. Each offset is 6
  // times the id of the group's middle button.
  const Group groups[] = {
      {1410, &fValues->fE, 8484},
      {1419, &fValues->fZ1, 8538},
      {1428, &fValues->fB, 8592},
      {1437, &fValues->fA, 8646},
  };
  for (const Group& g : groups)
    if (id >= g.fFirst && id <= g.fFirst + 8) {
      CheckRadioButton(dialog, g.fFirst, g.fFirst + 8, id);
      *g.fValue = g.fOffset - 6 * id;
      return 1;
    }
  // Continue is ignored without any message until all four groups have a choice.
  if (id == kContinue && fValues->fE != kMarkE && fValues->fZ1 != kMarkE && fValues->fA != kMarkA &&
      fValues->fB != kMarkB)
    EndServiceDialog(dialog, kContinue);
  return 1;
}

// --- Print mode -----------------------------------------------------------

CPrintModeDialog::CPrintModeDialog() : CServiceDialog(0, {850, 851, 852}, {1409, 2}) {}

INT_PTR CPrintModeDialog::OnInitDialog(HWND dialog, LPARAM param) {
  fValues = ValuesOf(param);
  // The object outlives the dialog, so the choice is set back to match the first button, which is
  // checked on the next line.
  fChoice = 157;
  CheckRadioButton(dialog, 1446, 1447, 1446);
  return CServiceDialog::OnInitDialog(dialog, param);
}

INT_PTR CPrintModeDialog::OnCommand(HWND dialog, WORD id, HWND control, WORD notification) {
  switch (id) {
    case 1446:
      fChoice = 157;
      return 1;
    case 1447:
      fChoice = 158;
      return 1;
    case IDOK:
      // The mode is written only when the dialog ends, so changing between the buttons does not
      // touch the caller's record. Cancel stores 0, which differs from both modes.
      if (fValues) fValues->fMode = fChoice == 157 ? 157 : 158;
      EndServiceDialog(dialog, IDOK);
      return 1;
    case IDCANCEL:
      if (fValues) fValues->fMode = 0;
      EndServiceDialog(dialog, IDCANCEL);
      return 1;
    default:
      // Command 1409 arrives here and ends the dialog through the base's list, without writing
      // fMode.
      return CServiceDialog::OnCommand(dialog, id, control, notification);
  }
}

// --- Calibration choice ---------------------------------------------------

CCalibratePickDialog::CCalibratePickDialog() : CServiceDialog(0, {887}, {890, 2}) {}

INT_PTR CCalibratePickDialog::OnInitDialog(HWND dialog, LPARAM param) {
  fChosen = false;
  return CServiceDialog::OnInitDialog(dialog, param);
}

INT_PTR CCalibratePickDialog::OnCommand(HWND dialog, WORD id, HWND control, WORD notification) {
  // Only the fact that one of the nine buttons was pressed is remembered, not which one.
  if (id >= 1500 && id <= 1508) {
    fChosen = true;
    return 1;
  }
  // 890 is also in the list of ending commands, so it must be caught before the base sees it;
  // otherwise the dialog would end without a choice.
  if (id == 890) {
    if (fChosen) EndServiceDialog(dialog, 890);
    return 1;
  }
  return CServiceDialog::OnCommand(dialog, id, control, notification);
}

INT_PTR CCalibratePickDialog::OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  // These 18 items all show the same bitmap, stretched to each item's own size and without
  // replacing the key colour.
  if (item && item->CtlID >= 1511 && item->CtlID <= 1528) {
    HBITMAP sample = LoadPicture(75);
    if (sample) {
      Blit(item->hDC, sample, item->rcItem.left, item->rcItem.top,
           item->rcItem.right - item->rcItem.left, item->rcItem.bottom - item->rcItem.top);
      DeleteObject(sample);
    }
    return 1;
  }
  return CServiceDialog::OnDrawItem(dialog, item);
}

// --- Control-panel language -------------------------------------------------

namespace {
constexpr const char* kPanelLanguages[] = {
    "Cesky",      "Dansk", "Deutsch", "English",  "Espanol", "Francais", "Italiano", "Japanese",
    "Nederlands", "Norsk", "Polski",  "Portugus", "Russian", "Suomi",    "Svenska",
};
constexpr int kLanguageList = 1022;
constexpr int kPictureButton = 922;
}  // namespace

CPanelLanguageDialog::CPanelLanguageDialog() : CServiceDialog(76, {860, 861}, {1400, 2}) {}

INT_PTR CPanelLanguageDialog::OnInitDialog(HWND dialog, LPARAM param) {
  // The base runs first and its result is returned at the end. The list is emptied before filling,
  // so no name can appear twice.
  const INT_PTR result = CServiceDialog::OnInitDialog(dialog, param);
  HWND list = GetDlgItem(dialog, kLanguageList);
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  for (const char* name : kPanelLanguages)
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  // The -1 makes the search start at the first entry. CB_SELECTSTRING matches by beginning, so the
  // text must stay a prefix of an entry in kPanelLanguages.
  SendMessageA(list, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("English"));
  return result;
}

INT_PTR CPanelLanguageDialog::OnCommand(HWND dialog, WORD id, HWND control, WORD notification) {
  if (id == 4031) {
    // Room for 20 characters and the terminator; the longest name in the list, "Nederlands", has
    // 10.
    char name[21] = {};
    GetDlgItemTextA(dialog, kLanguageList, name, sizeof name);
    // The job is sent while the dialog and its list still exist. The dialog ends with IDCANCEL
    // whether or not a job was sent, so its result does not tell the two apart.
    if (name[0]) SendPanelLanguageJob(dialog);
    EndServiceDialog(dialog, IDCANCEL);
    return 1;
  }
  return CServiceDialog::OnCommand(dialog, id, control, notification);
}

INT_PTR CPanelLanguageDialog::OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (item && item->CtlID == kPictureButton) {
    DrawTransparent(item->hDC, item->rcItem, 76);
    return 1;
  }
  return CServiceDialog::OnDrawItem(dialog, item);
}

// --- Diagnostic page --------------------------------------------------------

CDiagPageDialog::CDiagPageDialog() : CServiceDialog(0, {860, 861}, {1400, 2}) {}

// This does not call the base, so the ending commands given to the constructor play no part: 1400
// is swallowed and only Cancel ends the dialog.
INT_PTR CDiagPageDialog::OnCommand(HWND dialog, WORD id, HWND, WORD) {
  if (id == IDCANCEL) EndServiceDialog(dialog, IDCANCEL);
  return 1;
}

INT_PTR CDiagPageDialog::OnDrawItem(HWND dialog, const DRAWITEMSTRUCT* item) {
  if (item && item->CtlID == kPictureButton) {
    DrawTransparent(item->hDC, item->rcItem, 2737);
    return 1;
  }
  return CServiceDialog::OnDrawItem(dialog, item);
}

// --- Text dialog ------------------------------------------------------------

CInfoTextDialog::CInfoTextDialog(WORD pictureId) : CServiceDialog(pictureId, {841}, {1}) {}

// The parameter is an InfoTextParam, not a window pointer. Passing it on unchanged would make the
// base write the window handle over fText, so the base gets fResult instead, or 0 when there is no
// parameter.
INT_PTR CInfoTextDialog::OnInitDialog(HWND dialog, LPARAM param) {
  const auto* p = reinterpret_cast<const InfoTextParam*>(param);
  if (!p) return CServiceDialog::OnInitDialog(dialog, 0);
  SetDlgItemTextA(dialog, 842, p->fText ? p->fText : "");
  SetWindowTextA(dialog, p->fTitle ? p->fTitle : "");
  return CServiceDialog::OnInitDialog(dialog, reinterpret_cast<LPARAM>(p->fResult));
}

// The texts and the window handle live on this stack frame, which is enough because the call
// returns only after the dialog has closed. The kInfoText slot must have been filled with Replace
// beforehand, since the cache cannot make that object itself. Strings from the library are cut to
// 79 characters for the title and 255 for the text.
INT_PTR ShowInfoTextDialog(HWND parent, UINT titleId, const char* text, UINT textId) {
  HMODULE library = LoadStringLibrary();
  if (!library) return 0;
  char title[80] = {}, own[256] = {};
  LoadStringA(library, titleId, title, sizeof title);
  if (!text) {
    LoadStringA(library, textId, own, sizeof own);
    text = own;
  }
  HWND window = nullptr;
  InfoTextParam param{text, title, &window};
  const INT_PTR result =
      RunServiceDialog(ServicesModule(), parent, RightToLeft() ? 580 : 180,
                       DialogProcOf(DialogSlot::kInfoText), reinterpret_cast<LPARAM>(&param));
  FreeLibrary(library);
  return result;
}

// --- Test page --------------------------------------------------------------

CTestPageDialog::CTestPageDialog(WORD title, WORD text, WORD button)
    : CServiceDialog(71, {841}, {1, 2}), fTitle(title), fText(text), fButton(button) {}

// An id of 0, a missing or empty string, or a missing library leaves the template's own wording in
// place. One buffer is enough for all three texts, because setting a window's text copies it.
INT_PTR CTestPageDialog::OnInitDialog(HWND dialog, LPARAM param) {
  if (HMODULE library = LoadStringLibrary()) {
    char text[256];
    if (fTitle && LoadStringA(library, fTitle, text, sizeof text) > 0) SetWindowTextA(dialog, text);
    if (fText && LoadStringA(library, fText, text, sizeof text) > 0)
      SetDlgItemTextA(dialog, 841, text);
    if (fButton && LoadStringA(library, fButton, text, sizeof text) > 0)
      SetDlgItemTextA(dialog, IDOK, text);
    FreeLibrary(library);
  }
  return CServiceDialog::OnInitDialog(dialog, param);
}

// --- Printer Services -----------------------------------------------------

CPrinterServicesDialog::CPrinterServicesDialog() : CServiceDialog(0, {}, {1}) {}

// The parameter is the printer's name here, so the base is given 0 and keeps no window pointer.
// The name is copied for the later commands, and the port stays empty when the printer cannot be
// opened or queried.
INT_PTR CPrinterServicesDialog::OnInitDialog(HWND dialog, LPARAM param) {
  fPrinter = param ? reinterpret_cast<const char*>(param) : "";
  fPort.clear();
  HANDLE printer = nullptr;
  if (OpenPrinterA(const_cast<LPSTR>(fPrinter.c_str()), &printer, nullptr)) {
    DWORD needed = 0;
    // The first call only asks for the size. The strings of the returned structure lie in the same
    // buffer, so the port name has to be copied before the vector goes out of scope.
    GetPrinterA(printer, 5, nullptr, 0, &needed);
    std::vector<uint8_t> info(needed);
    if (needed && GetPrinterA(printer, 5, info.data(), needed, &needed)) {
      const auto* five = reinterpret_cast<const PRINTER_INFO_5A*>(info.data());
      if (five->pPortName) fPort = five->pPortName;
    }
    ClosePrinter(printer);
  }
  const ModelCapabilityRecord record = ReadCapabilities(fPrinter.c_str());
  // Without this capability bit, control 4013, which starts the colour calibration, and control
  // 4020 are hidden.
  if (!(record.fWords[0] & 0x10)) {
    for (int id : {4013, 4020})
      if (HWND control = GetDlgItem(dialog, id)) ShowWindow(control, SW_HIDE);
  }
  return CServiceDialog::OnInitDialog(dialog, 0);
}

INT_PTR CPrinterServicesDialog::OnCommand(HWND dialog, WORD id, HWND control, WORD notification) {
  // Each service can be started from two control ids. The dialog stays open afterwards, so several
  // services can be run one after another; command 1 ends it through the base.
  switch (id) {
    case 4009:
    case 4076:
      AlignPenService(fPrinter.c_str(), fPort.c_str(), 0, dialog);
      return 1;
    case 4010:
    case 4077:
      CleanPenService(fPrinter.c_str(), fPort.c_str(), 0, dialog);
      return 1;
    case 4013:
    case 4078:
      CalibrateColor(fPrinter.c_str(), fPort.c_str(), 0, dialog);
      return 1;
    default:
      return CServiceDialog::OnCommand(dialog, id, control, notification);
  }
}

// --- The cache, the procedures and the runner ------------------------------

ServiceDialogCache& ServiceDialogCache::Get() {
  static ServiceDialogCache cache;
  return cache;
}

// Null until the slot has been created or filled. kCount is not a slot and would index past the
// end of the array.
CServiceDialog* ServiceDialogCache::At(DialogSlot slot) const {
  return fSlots[static_cast<size_t>(slot)].get();
}

CServiceDialog* ServiceDialogCache::Create(DialogSlot slot) {
  std::unique_ptr<CServiceDialog> made;
  // Dialogs that need nothing beyond the base are plain CServiceDialog objects, described by
  // picture id, controls to get the normal font, and ending commands. The first cleaning dialog,
  // for example, shows picture 69, resets the font of 860 and 861, and ends on 1400 or Cancel.
  switch (slot) {
    case DialogSlot::kAlignIntro:
      made = std::make_unique<CServiceDialog>(67, std::vector<WORD>{850, 851, 852},
                                              std::vector<WORD>{1409, 2});
      break;
    case DialogSlot::kAlignFive:
      made = std::make_unique<CAlignFiveDialog>();
      break;
    case DialogSlot::kAlignClosing11:
      made =
          std::make_unique<CServiceDialog>(68, std::vector<WORD>{857, 858}, std::vector<WORD>{1});
      break;
    case DialogSlot::kAlignClosing:
      made =
          std::make_unique<CServiceDialog>(73, std::vector<WORD>{857, 858}, std::vector<WORD>{1});
      break;
    case DialogSlot::kPrintMode:
      made = std::make_unique<CPrintModeDialog>();
      break;
    case DialogSlot::kAlignNine:
      made = std::make_unique<CAlignNineDialog>();
      break;
    case DialogSlot::kClean1:
      made = std::make_unique<CServiceDialog>(69, std::vector<WORD>{860, 861},
                                              std::vector<WORD>{1400, 2});
      break;
    case DialogSlot::kClean2:
      made = std::make_unique<CServiceDialog>(70, std::vector<WORD>{862, 863, 864},
                                              std::vector<WORD>{1401, 2});
      break;
    case DialogSlot::kClean3:
      made = std::make_unique<CServiceDialog>(70, std::vector<WORD>{865, 866, 867, 868},
                                              std::vector<WORD>{1402, 2});
      break;
    case DialogSlot::kCleanFinal:
      made =
          std::make_unique<CServiceDialog>(70, std::vector<WORD>{869, 870}, std::vector<WORD>{2});
      break;
    case DialogSlot::kPanelLanguage:
      made = std::make_unique<CPanelLanguageDialog>();
      break;
    case DialogSlot::kDiagPage:
      made = std::make_unique<CDiagPageDialog>();
      break;
    case DialogSlot::kCalibrateIntro:
      made = std::make_unique<CServiceDialog>(74, std::vector<WORD>{884, 885, 886},
                                              std::vector<WORD>{888, 889, 2});
      break;
    case DialogSlot::kCalibratePick:
      made = std::make_unique<CCalibratePickDialog>();
      break;
    case DialogSlot::kPrinterServices:
      made = std::make_unique<CPrinterServicesDialog>();
      break;
    case DialogSlot::kInfoText:
    case DialogSlot::kTestPage:
    case DialogSlot::kCount:
      // The text and test page objects take constructor arguments that vary with the use, so they
      // are not made here. Until Replace has filled the slot, its procedure answers every message
      // with 0.
      return nullptr;
  }
  fSlots[static_cast<size_t>(slot)] = std::move(made);
  return At(slot);
}

// The old object's font and picture go with it, so the slot's dialog must be closed at this point.
void ServiceDialogCache::Replace(DialogSlot slot, std::unique_ptr<CServiceDialog> object) {
  fSlots[static_cast<size_t>(slot)].reset();
  fSlots[static_cast<size_t>(slot)] = std::move(object);
}

void ServiceDialogCache::CreateBrush() {
  // Repeated calls keep the first brush, and with it the button face colour of that time, until
  // DestroyAll.
  if (!fBrush) fBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

// The brush is a plain handle that only this releases. It must not run while a dialog is open, as
// the controls still use the fonts and the brush. Afterwards the cache can be used again: SlotProc
// makes objects anew, but CreateBrush has to be called again.
void ServiceDialogCache::DestroyAll() {
  for (auto& slot : fSlots) slot.reset();
  if (fBrush) DeleteObject(fBrush);
  fBrush = nullptr;
}

namespace {

// A dialog procedure gets no object pointer, so each slot has its own instance of this template,
// with the slot fixed at compile time. The object is looked up for each message and made at the
// first one, which may come before WM_INITDIALOG.
template <DialogSlot kSlot>
INT_PTR SlotProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  ServiceDialogCache& cache = ServiceDialogCache::Get();
  CServiceDialog* object = cache.At(kSlot);
  if (!object) object = cache.Create(kSlot);
  if (!object) return 0;
  if (kSlot == DialogSlot::kPrinterServices && message == WM_INITDIALOG) {
    // On the desktop first, at its top left corner when larger than the screen.
    RECT own{}, screen{};
    GetWindowRect(dialog, &own);
    GetWindowRect(GetDesktopWindow(), &screen);
    const LONG width = own.right - own.left, height = own.bottom - own.top;
    SetWindowPos(dialog, nullptr, std::max<LONG>(0, (screen.right - width) / 2),
                 std::max<LONG>(0, (screen.bottom - height) / 2), 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  return object->Dispatch(dialog, message, wParam, lParam);
}

template <size_t... kIndex>
constexpr std::array<DLGPROC, sizeof...(kIndex)> MakeProcs(std::index_sequence<kIndex...>) {
  return {&SlotProc<static_cast<DialogSlot>(kIndex)>...};
}

// Entry n belongs to the slot with enum value n. A slot added before kCount gets its procedure
// automatically, but still needs a case in Create or a call of Replace.
constexpr auto kProcs =
    MakeProcs(std::make_index_sequence<static_cast<size_t>(DialogSlot::kCount)>());

}  // namespace

DLGPROC DialogProcOf(DialogSlot slot) { return kProcs[static_cast<size_t>(slot)]; }

INT_PTR RunServiceDialog(HINSTANCE module, HWND parent, int id, DLGPROC proc, LPARAM param) {
  // Resource ids have 16 bits. Without this check the cast below would wrap, and 65537 would open
  // dialog 1.
  if (id <= 0 || id > 0xFFFF) return kNoTemplate;
  HRSRC res = FindResourceExW(module, MAKEINTRESOURCEW(kRtDialog),
                              MAKEINTRESOURCEW(static_cast<WORD>(id)), 0);
  const void* dialogTemplate = res ? LockResource(LoadResource(module, res)) : nullptr;
  // Shorter than a template's header: as good as missing.
  if (!dialogTemplate || SizeofResource(module, res) < 18) return kNoTemplate;
  // Blocks until EndServiceDialog is called. A failure of the system call itself gives -1, which
  // differs from kNoTemplate.
  const INT_PTR result = DialogBoxIndirectParamA(
      module, static_cast<const DLGTEMPLATE*>(dialogTemplate), parent, proc, param);
  // The parent may have been destroyed while the dialog was running, hence the test. The update
  // repaints at once the area the dialog had covered.
  if (parent && IsWindow(parent)) UpdateWindow(parent);
  return result;
}
