// The retailer choice and links dialogs.
#include "toolbox/app/retailerdialogs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/gdi/drawtext.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/retailerdownload.h"
#include "toolbox/app/retailerlist.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/webforms.h"
#include "toolbox/services/captable.h"

namespace {

// A cursor resource in the dialog's own module; the links dialog falls back to the system hand if
// it cannot be loaded.
constexpr uint16_t kHandCursor = 2645;
constexpr UINT kChoiceTitle = 1580;
constexpr UINT kLinksTitle = 1583;
constexpr int kTrainingCardEnd = 8;
// The same names serve as keys in a retailer's section of the list file and as names in the store,
// so SaveChoice can copy them in one loop.
const char* const kRetailerKeys[] = {"DisplayName", "DisplayNumber", "DisplayURL", "JumpURL"};

// Picks the dialog template for the reading direction. Without an application object the normal
// one is used.
uint32_t Mirrored(uint32_t normal, uint32_t mirrored) {
  CToolboxApp* app = CToolboxApp::Instance();
  return app && app->IsRightToLeft() ? mirrored : normal;
}

// The window that handles the supplies help (1824) and whose close ends
// the program: the application's main window, wherever the dialog ran.
HWND MainWindow() {
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->GetMainWindow() : nullptr;
}

// Null when the application, its status page or the page's status is absent, so callers test the
// result before using it.
CPrinterStatus* CurrentStatus() {
  CToolboxApp* app = CToolboxApp::Instance();
  CStatusPage* page = app ? app->GetStatusPage() : nullptr;
  return page ? page->CurrentStatus() : nullptr;
}

// A store that cannot be opened reads as 0. For "Supplyway" that means no choice has been made
// yet, and for "ShowStoreDialog" it means that the page opens without a dialog.
uint16_t StoredWord(const char* name) {
  int error = 1;
  PerToolbox store(&error);
  return error == 0 ? store.RetrieveOrStoreWord(name, 0) : 0;
}

// Empty for a failed read as well as for an empty value; CreateLabels leaves out such texts in
// either case.
std::string StoredText(const char* name) {
  int error = 1;
  PerToolbox store(&error);
  char text[kRetailerTextLimit + 1] = {};
  if (error != 0 || store.RetrieveStr(name, text, sizeof text) != 0) return {};
  return text;
}

std::string ControlText(HWND window, int id, size_t limit) {
  // One byte more than the limit leaves room for the terminator, and the zero fill yields an empty
  // text if nothing is copied. Longer input is cut to `limit` characters.
  std::vector<char> text(limit + 1, '\0');
  GetDlgItemTextA(window, id, text.data(), static_cast<int>(text.size()));
  return text.data();
}

bool Checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

// Arabic or Hebrew as the system's language, without mirrored templates:
// the title reads right to left.
bool TitleRightToLeft() {
  const LANGID language = GetSystemDefaultLangID();
  // The low ten bits of a language identifier are the primary language, 1 for Arabic and 13 for
  // Hebrew: 0x040D & 0x3FF is 13, whatever the country.
  const int primary = language & 0x3FF;
  CToolboxApp* app = CToolboxApp::Instance();
  // With a mirrored template in use the title is not reversed here as well.
  return (primary == 1 || primary == 13) && !(app && app->IsRightToLeft());
}

// The dialog's font at `points` (proof quality), heavier by `extraWeight`.
HFONT DialogFontAt(HWND window, HDC dc, int points, LONG extraWeight, bool underline) {
  LOGFONTA face{};
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0));
  // Without a usable dialog font the face stays zeroed, apart from a normal weight, and Windows
  // picks a default.
  if (!font || !GetObjectA(font, sizeof face, &face)) face.lfWeight = FW_NORMAL;
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  // A negative height asks for the character height without internal leading. Adding 36 before
  // dividing by 72 rounds to the nearest pixel: 20 points at 96 dpi is 1956 / 72, so -27.
  face.lfHeight = -static_cast<LONG>((static_cast<int64_t>(points) * dpi + 36) / 72);
  // 1000 is the top of the font weight scale, which the title's growing extra weight could
  // otherwise pass.
  face.lfWeight = std::min<LONG>(face.lfWeight + extraWeight, 1000);
  face.lfUnderline = underline ? 1 : 0;
  face.lfQuality = 2;  // proof quality
  // The caller owns the font and has to select it out of the device context before deleting it.
  return CreateFontIndirectA(&face);
}

// The picture's place in the dialog's client area.
RECT PictureRect(HWND window) {
  RECT r{};
  HWND picture = GetDlgItem(window, kRetailerPicture);
  // A template without the picture gives an empty rectangle at the origin, and the callers then
  // lay out from there.
  if (!picture) return r;
  GetWindowRect(picture, &r);
  // GetWindowRect answers in screen coordinates, so both corners are converted to the dialog's
  // client area.
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(window, &a);
  ScreenToClient(window, &b);
  return {a.x, a.y, b.x, b.y};
}

// Measures `text` in `font`: the widest line and the height broken into
// `width` (with `wrap`).
SIZE Measure(HDC dc, HFONT font, const std::string& text, LONG width, bool wrap) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE widest{0, 0};
  size_t at = 0;
  // Each line between newlines is measured unwrapped. The test is <= so that an empty text still
  // gets one pass; since `at` ends one past the size, the loop always stops. "ab\ncd" is measured
  // at 0 and at 3, and ends with `at` at 6.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    RECT line{0, 0, 0, 0};
    DrawTextA(dc, text.data() + at, static_cast<int>(end - at), &line, DT_CALCRECT | DT_SINGLELINE);
    widest.cx = std::max(widest.cx, line.right - line.left);
    at = end + 1;
  }
  RECT all{0, 0, width, 0};
  // DT_CALCRECT only computes the rectangle and draws nothing. Without `wrap` the width does not
  // break the text, which is why CreateLabels can pass 0.
  DrawTextA(dc, text.c_str(), -1, &all, DT_CALCRECT | (wrap ? DT_WORDBREAK : 0));
  widest.cy = all.bottom - all.top;
  // The previous font goes back in because the callers delete `font` next, and a font must not be
  // deleted while it is selected.
  SelectObject(dc, old);
  return widest;
}

}  // namespace

// Tries sizes downwards from startPoints and answers the first that fits. The smallest answer, 1,
// is returned without being measured, so a very long title may still overflow.
int FittingTitlePoints(HWND window, HDC dc, const std::string& text, const RECT& area,
                       int startPoints, bool wrap) {
  const LONG width = area.right - area.left;
  const LONG height = area.bottom - area.top;
  int points = startPoints;
  // Each point lost adds 30 to the weight, so a smaller title is also a bolder one: going from 20
  // to 17 points adds 90. Weight changes the text's width, so it has to be part of the
  // measurement.
  for (LONG weight = 0; points > 1; --points, weight += 30) {
    HFONT font = DialogFontAt(window, dc, points, weight, false);
    const SIZE size = Measure(dc, font, text, width, wrap);
    DeleteObject(font);
    // The widest unbroken line must fit the width even with `wrap`; wrapping only adds the limit
    // on the height.
    if (size.cx <= width && (!wrap || size.cy <= height)) break;
  }
  return points;
}

namespace {

// Draws the title at the size that fits the area, transparent, broken into
// lines (`wrap`) or on one; right-aligned and read right to left with
// `rtl`. Answers the size.
int DrawTitle(HWND window, HDC dc, const std::string& title, RECT area, int startPoints, bool wrap,
              bool rtl) {
  const int points = FittingTitlePoints(window, dc, title, area, startPoints, wrap);
  // Repeats the weight step of FittingTitlePoints, 30 for each point lost. With another weight the
  // drawn title would differ in width from the one that was measured.
  HFONT font = DialogFontAt(window, dc, points, 30 * (startPoints - points), false);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  DrawTextA(dc, title.c_str(), -1, &area,
            (wrap ? DT_WORDBREAK : DT_SINGLELINE) | (rtl ? DT_RIGHT | DT_RTLREADING : 0));
  SelectObject(dc, old);
  DeleteObject(font);
  return points;
}

}  // namespace

// --- The choice dialog ---------------------------------------------------

CRetailerChoiceDialog::CRetailerChoiceDialog(HWND parent)
    : CToolboxDialog(nullptr, Mirrored(1625, 1820), parent), fListFile(RetailerListFile()) {}

// The last accepted download is a temporary file that belongs to this dialog and goes with it.
// fFetched stays empty if nothing was accepted, so the program's own list is not touched.
CRetailerChoiceDialog::~CRetailerChoiceDialog() {
  if (!fFetched.empty()) DeleteFileA(fFetched.c_str());
}

// Answers 0 to keep the dialog from opening. It also acts: it may store the default retailer and
// ask the main window for the supplies help in the dialog's place.
int CRetailerChoiceDialog::CanShow() {
  if (GetFileAttributesA(fListFile.c_str()) == INVALID_FILE_ATTRIBUTES) {
    PostMessageA(MainWindow(), kMsgSuppliesHelpOnce, 0, 0);
    return 0;
  }
  const uint16_t way = StoredWord("Supplyway");
  if (way == 0) {
    // The list is asked only while no choice is stored. A missing key counts as 1, so the dialog
    // is shown unless the list switches it off with 0.
    if (ReadListNumber(fListFile, "Retailers", "ShowThankyouDialog", 1) != 0) return 1;
    StoreDefaultRetailer();
    PostMessageA(MainWindow(), kMsgSuppliesHelpOnce, 0, 0);
    return 0;
  }
  // A stored default, 4, ends the matter without a message. Other values, such as 2 for the user's
  // own retailer, let the dialog open again.
  return (way & kSupplywayDefaultStored) ? 0 : 1;
}

INT_PTR CRetailerChoiceDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  // This has to come before FillLists, which reaches the controls through fWindow.
  fWindow = window;
  CISStringList names;
  GetAllSupportedRealnames(&names);
  const char* first = names.Find(1);
  fModel = first ? first : "";
  SetWindowTextA(window, fModel.c_str());
  FillLists();
  // Marks the store as open until OnDestroy clears it again, so the two calls must stay paired.
  if (CPrinterStatus* status = CurrentStatus()) status->SetStoreOpen(true);
  return 1;
}

void CRetailerChoiceDialog::FillRetailers(const std::string& section) {
  // The list is refilled after a country change or a download, and without the reset the old names
  // would stay in front of the new ones.
  SendDlgItemMessageA(fWindow, kRetailerList, LB_RESETCONTENT, 0, 0);
  for (const std::string& name : ReadNumberedNames(fListFile, section.c_str()))
    SendDlgItemMessageA(fWindow, kRetailerList, LB_ADDSTRING, 0,
                        reinterpret_cast<LPARAM>(name.c_str()));
  // Selects the first retailer. In an empty list nothing gets selected, and SaveChoice then finds
  // LB_ERR.
  SendDlgItemMessageA(fWindow, kRetailerList, LB_SETCURSEL, 0, 0);
}

// Runs when the dialog opens and again after a press of the download button. It therefore also
// sets the radio buttons back to the stored choice, and with an own retailer stored it replaces
// the typed fields too.
void CRetailerChoiceDialog::FillLists() {
  HWND countries = GetDlgItem(fWindow, kCountryList);
  std::string section = "Retailers";
  if (countries) {
    SendMessageA(countries, CB_RESETCONTENT, 0, 0);
    const std::vector<std::string> names = ReadNumberedNames(fListFile, "Country");
    for (const std::string& name : names)
      SendMessageA(countries, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendMessageA(countries, CB_SETCURSEL, 0, 0);
    // In a template with a country list, each country's name is also the section that holds its
    // retailers. Without any countries the section name is empty.
    section = names.empty() ? std::string() : names.front();
  }
  FillRetailers(section);
  if (StoredWord("Supplyway") & kSupplywayOwnRetailer) {
    SetDlgItemTextA(fWindow, kOwnName, StoredText("DisplayName").c_str());
    SetDlgItemTextA(fWindow, kOwnNumber, StoredText("DisplayNumber").c_str());
    SetDlgItemTextA(fWindow, kOwnAddress, StoredText("DisplayURL").c_str());
    CheckDlgButton(fWindow, kChooseOwn, BST_CHECKED);
    CheckDlgButton(fWindow, kChooseFromList, BST_UNCHECKED);
    EnableChoiceControls(kChooseOwn);
  } else {
    CheckDlgButton(fWindow, kChooseOwn, BST_UNCHECKED);
    CheckDlgButton(fWindow, kChooseFromList, BST_CHECKED);
    EnableChoiceControls(kChooseFromList);
  }
}

void CRetailerChoiceDialog::EnableChoiceControls(int radio) {
  EnableWindow(GetDlgItem(fWindow, kRetailerList), radio == kChooseFromList);
  for (int id : {kOwnName, kOwnNumber, kOwnAddress})
    EnableWindow(GetDlgItem(fWindow, id), radio == kChooseOwn);
}

// The cases that break go on to the base class, while those that return leave the dialog open. OK
// and Cancel store their result first, while the controls can still be read.
void CRetailerChoiceDialog::OnCommand(HWND window, int id, HWND control, UINT code) {
  switch (id) {
    case IDOK:
      SaveChoice();
      break;
    case IDCANCEL:
      StoreDefaultRetailer();
      break;
    case kChooseFromList:
    case kChooseOwn:
      EnableChoiceControls(id);
      return;
    case kDownloadList:
      DownloadRetailerList(RetailerListAddress().c_str());
      // Refills even after a failed download; fListFile then still names the list that was in use
      // before.
      FillLists();
      return;
    case kCountryList: {
      if (code != CBN_SELCHANGE) return;
      const LRESULT at = SendDlgItemMessageA(window, kCountryList, CB_GETCURSEL, 0, 0);
      char country[kRetailerNameLimit + 1] = {};
      // CB_GETLBTEXT takes no buffer size, so the length is checked before copying. A name that is
      // too long, or no selection, leaves `country` empty.
      if (at != CB_ERR &&
          SendDlgItemMessageA(window, kCountryList, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) <=
              static_cast<LRESULT>(kRetailerNameLimit))
        SendDlgItemMessageA(window, kCountryList, CB_GETLBTEXT, static_cast<WPARAM>(at),
                            reinterpret_cast<LPARAM>(country));
      FillRetailers(country);
      return;
    }
    default:
      return;
  }
  CToolboxDialog::OnCommand(window, id, control, code);
}

// Stores what the controls show. The flags are changed bit by bit, so the other bits of
// "Supplyway" survive: from 0, a list with AddQuery=1 gives 0x10, and choosing an own retailer as
// well gives 0x12.
void CRetailerChoiceDialog::SaveChoice() {
  if (!StoreRetailerBasics(fListFile)) return;
  int error = 1;
  PerToolbox store(&error);
  if (error != 0) return;
  uint16_t way = store.RetrieveOrStoreWord("Supplyway", 0);
  if (static_cast<uint16_t>(ReadListNumber(fListFile, "Retailers", "AddQuery", 0)) == 1)
    way |= kSupplywayAddQuery;
  if (Checked(fWindow, kChooseFromList)) {
    store.StoreWord("Supplyway", static_cast<uint16_t>(way & ~kSupplywayOwnRetailer));
    const LRESULT at = SendDlgItemMessageA(fWindow, kRetailerList, LB_GETCURSEL, 0, 0);
    // No selection: the word is kept, the retailer is not changed.
    if (at == LB_ERR ||
        SendDlgItemMessageA(fWindow, kRetailerList, LB_GETTEXTLEN, static_cast<WPARAM>(at), 0) >
            static_cast<LRESULT>(kRetailerNameLimit))
      return;
    char name[kRetailerNameLimit + 1] = {};
    SendDlgItemMessageA(fWindow, kRetailerList, LB_GETTEXT, static_cast<WPARAM>(at),
                        reinterpret_cast<LPARAM>(name));
    for (const char* key : kRetailerKeys) {
      // The retailer's own name stands in for any key missing from its section, so a shop without
      // "DisplayNumber" shows its name there.
      std::string value = ReadListText(fListFile, name, key, name, kRetailerTextLimit);
      if (std::strcmp(key, "JumpURL") == 0) value = EscapeSpaces(value);
      store.StoreStr(key, value.c_str());
    }
  } else if (Checked(fWindow, kChooseOwn)) {
    store.StoreWord("Supplyway", static_cast<uint16_t>(way | kSupplywayOwnRetailer));
    // Templates differ in the fields for an own retailer. With the name-only field, the other
    // values come from the list's "Others" section.
    if (GetDlgItem(fWindow, kOwnNameOnly)) {
      const std::string name = ControlText(fWindow, kOwnNameOnly, kRetailerNameLimit);
      store.StoreStr("DisplayName", name.c_str());
      for (const char* key : {"DisplayNumber", "DisplayURL", "JumpURL"}) {
        std::string value = ReadListText(fListFile, "Others", key, "", kRetailerTextLimit);
        // A key that "Others" leaves empty is not written, so the store keeps what it held under
        // that name.
        if (value.empty()) continue;
        if (std::strcmp(key, "JumpURL") == 0) value = EscapeSpaces(value + name);
        store.StoreStr(key, value.c_str());
      }
    } else if (GetDlgItem(fWindow, kOwnName)) {
      store.StoreStr("DisplayName", ControlText(fWindow, kOwnName, kRetailerNameLimit).c_str());
      store.StoreStr("DisplayNumber", ControlText(fWindow, kOwnNumber, kRetailerNameLimit).c_str());
      // One typed address serves both as the page to open and as the text shown, so the two are
      // stored alike.
      const std::string address =
          EscapeSpaces(ControlText(fWindow, kOwnAddress, kRetailerTextLimit));
      store.StoreStr("JumpURL", address.c_str());
      store.StoreStr("DisplayURL", address.c_str());
    }
  }
}

// The leading :: selects the free function; without it the name would find this member, which
// takes no argument.
void CRetailerChoiceDialog::StoreDefaultRetailer() { ::StoreDefaultRetailer(fListFile); }

// Runs however the dialog was closed. Both messages are posted, not sent, so they wait in the main
// window's queue, with the close ahead of the help request.
void CRetailerChoiceDialog::OnDestroy(HWND) {
  if (CPrinterStatus* status = CurrentStatus()) status->SetStoreOpen(false);
  CToolboxApp* app = CToolboxApp::Instance();
  if (app && app->Options().fCloseAfterOrder) PostMessageA(MainWindow(), WM_CLOSE, 0, 0);
  PostMessageA(MainWindow(), kMsgSuppliesHelpOnce, 0, 0);
}

void CRetailerChoiceDialog::OnPaint(HWND window, HDC dc) { PaintTitle(window, dc); }

void CRetailerChoiceDialog::PaintTitle(HWND window, HDC dc) {
  const std::string format = ToolboxString(kChoiceTitle, 512);
  // Room for the format, one model name and the terminator, which is enough because "%s" is
  // replaced once.
  std::vector<char> text(format.size() + fModel.size() + 16);
  std::snprintf(text.data(), text.size(),
                format.find("%s") != std::string::npos ? format.c_str() : "%s", fModel.c_str());
  const std::string title = text.data();
  const RECT picture = PictureRect(window);
  RECT client{};
  GetClientRect(window, &client);
  const LONG margin = picture.left;
  // The gap left of the picture is repeated on both sides of the title. With the picture from 10
  // to 110 in a client area 400 wide, the title gets 120 to 390. Reading right to left, it takes
  // the picture's other side.
  RECT area{picture.right + margin, picture.top, client.right - margin, picture.bottom};
  const bool rtl = TitleRightToLeft();
  if (rtl) area = {margin, picture.top, picture.left - margin, picture.bottom};
  fTitlePoints = DrawTitle(window, dc, title, area, 20, true, rtl);
}

// Fetches a list into a new temporary file and switches to it only if it is whole. It answers
// false with the current list unchanged; the caller has to call FillLists to show a new one.
bool CRetailerChoiceDialog::DownloadRetailerList(const char* address) {
  char target[300] = {};
  // A fresh file of the user's own: the program's list is never written.
  if (!CreateTemporaryFile(target, sizeof target, "KVI", "ini", false)) return false;
  CDownloadProgressDialog progress(fWindow, address ? address : "", target);
  progress.DoModal();
  // A complete transfer is not enough, as a server may answer with some other page; the content
  // must also be a retailer list.
  const bool complete = progress.Complete() && IsRetailerList(target);
  if (!complete) {
    DeleteFileA(target);
    return false;
  }
  // The earlier download is deleted only now that its successor has been accepted, because until
  // this point fListFile may still name it.
  if (!fFetched.empty()) DeleteFileA(fFetched.c_str());
  fFetched = target;
  fListFile = target;
  return true;
}

// --- The links dialog ----------------------------------------------------

CRetailerLinksDialog::CRetailerLinksDialog(HWND parent)
    : CToolboxDialog(nullptr, Mirrored(1630, 1821), parent) {
  fHand = LoadCursorW(fModule, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(kHandCursor)));
  if (!fHand) fHand = LoadCursorW(nullptr, IDC_HAND);
}

INT_PTR CRetailerLinksDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  fWindow = window;
  // The labels are made first, since their absence also decides. With nothing to show, or the
  // dialog switched off, the page opens at once and the dialog ends during initialisation, before
  // the user can act on it.
  if (!CreateLabels(window) || StoredWord("ShowStoreDialog") == 0) {
    OpenRetailerPage();
    EndDialog(window, 1);
  }
  return 1;
}

// Puts the stored name, number and address below the picture, each centred on its own line.
// Answers 0 if no label was made, which OnInitDialog takes as a reason to skip the dialog.
int CRetailerLinksDialog::CreateLabels(HWND window) {
  const RECT picture = PictureRect(window);
  if (HWND note = GetDlgItem(window, 1631)) {
    // Only the position changes: the zero width and height are ignored because of SWP_NOSIZE.
    SetWindowPos(note, nullptr, picture.left, picture.bottom + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
  RECT client{};
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  LONG y = picture.bottom + 20;
  int made = 0;
  struct Label {
    const char* fName;
    int fPoints;
    bool fAddress;
  };
  for (const Label& label : {Label{"DisplayName", 15, false}, Label{"DisplayNumber", 10, false},
                             Label{"DisplayURL", 10, true}}) {
    const std::string text = StoredText(label.fName);
    // An empty text takes no space, so the labels below it move up.
    if (text.empty()) continue;
    HFONT font = DialogFontAt(window, dc, label.fPoints, 0, label.fAddress);
    const SIZE size = Measure(dc, font, text, 0, false);
    // The control is exactly as large as its text and centred by it: a label 100 wide in a client
    // area of 400 starts at 150. The address is owner-drawn and has its own identifier, by which
    // OnDrawItem, OverLink and OnSetCursor find it.
    HWND control = CreateWindowExA(
        0, "Static", text.c_str(), WS_CHILD | WS_VISIBLE | (label.fAddress ? SS_OWNERDRAW : 0),
        static_cast<int>((client.right - size.cx) / 2), static_cast<int>(y),
        static_cast<int>(size.cx), static_cast<int>(size.cy), window,
        static_cast<uintptr_t>(label.fAddress ? kRetailerLink : 0xFFFF), nullptr, nullptr);
    if (control) {
      SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
      ++made;
    }
    y += size.cy + 10;
  }
  ReleaseDC(window, dc);
  return made ? 1 : 0;
}

// Paints the address label in blue. Its identifier is the one CreateLabels gave it, and the base
// class still gets the call afterwards.
void CRetailerLinksDialog::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) {
  if (item && item->CtlID == static_cast<UINT>(kRetailerLink)) {
    char text[kRetailerTextLimit + 1] = {};
    GetWindowTextA(item->hwndItem, text, sizeof text);
    RECT r = item->rcItem;
    SetTextColor(item->hDC, RGB(0, 0, 200));
    SetBkMode(item->hDC, TRANSPARENT);
    DrawTextA(item->hDC, text, -1, &r, DT_CENTER | DT_SINGLELINE);
  }
  CToolboxDialog::OnDrawItem(window, item);
}

void CRetailerLinksDialog::OnCommand(HWND window, int id, HWND control, UINT code) {
  // The page opens before the base class handles the button; Cancel opens nothing.
  if (id == IDOK) OpenRetailerPage();
  CToolboxDialog::OnCommand(window, id, control, code);
}

// Compares in client coordinates, the ones a mouse message carries. False if the retailer has no
// address label.
bool CRetailerLinksDialog::OverLink(POINT client) const {
  HWND link = GetDlgItem(fWindow, kRetailerLink);
  if (!link) return false;
  RECT r{};
  GetWindowRect(link, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(fWindow, &a);
  ScreenToClient(fWindow, &b);
  const RECT inside{a.x, a.y, b.x, b.y};
  // PtInRect counts the left and top edges as inside and the right and bottom edges as outside.
  return PtInRect(&inside, client) != FALSE;
}

void CRetailerLinksDialog::OnLButtonDown(WPARAM, int x, int y) {
  if (OverLink({x, y})) OpenRetailerPage();
}

// Answers 1 only over the address label, to say that the cursor has been set; 0 leaves it to the
// default handling.
INT_PTR CRetailerLinksDialog::OnSetCursor(WPARAM window, int, int) {
  HWND link = GetDlgItem(fWindow, kRetailerLink);
  if (!link || reinterpret_cast<HWND>(window) != link) return 0;
  SetCursor(fHand);
  return 1;
}

// Builds the address from the store at the moment of opening, so the button, the link and the
// dialog that skips itself lead to the same page.
void CRetailerLinksDialog::OpenRetailerPage() {
  const std::string address = RetailerOrderAddress();
  OpenRetailerAddress(address.c_str());
}

void CRetailerLinksDialog::OnPaint(HWND window, HDC dc) { PaintTitle(window, dc); }

void CRetailerLinksDialog::PaintTitle(HWND window, HDC dc) {
  const std::string title = ToolboxString(kLinksTitle, 512);
  const RECT picture = PictureRect(window);
  RECT client{};
  GetClientRect(window, &client);
  const bool rtl = TitleRightToLeft();
  // The title runs from 10 pixels beside the picture to 20 pixels from the client edge, on the
  // picture's left when read right to left.
  RECT area = rtl ? RECT{20, picture.top + 2, picture.left - 10, picture.bottom}
                  : RECT{picture.right + 10, picture.top + 2, client.right - 20, picture.bottom};
  // Unlike the choice dialog's title, this one stays on a single line and starts at 25 points, so
  // only the width limits its size.
  fTitlePoints = DrawTitle(window, dc, title, area, 25, false, rtl);
}

// Runs the links dialog to its end and only then posts the training card message, so the window
// hears of it after the dialog has gone, even if it ended itself.
void RunRetailerLinks(HWND window) {
  CRetailerLinksDialog links(window);
  links.DoModal();
  PostMessageA(window, WM_TCARD, kTrainingCardEnd, 0);
}
