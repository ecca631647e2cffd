// The DIMM font installer dialog: a folder of metric files, the fonts found
// there and the fonts installed, moved between the two lists and written
// to the printer's font file on OK.
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/fonts/fontinstaller.h"
#include "oem/oemui/fonts/mappedfile.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemoperations.h"
#include "oem/oemui/oemui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/filemap.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/listboxsel.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/shellfolder.h"

namespace {

// The dialog procedure works on one FontInstallerContext, which lives on the stack of
// OemRunFontInstaller, arrives with WM_INITDIALOG and is then kept in the window's DWLP_USER slot.
// User actions scan a folder or mark nodes of the context's font list through CFeatureRules, and
// FillFontLists rebuilds both list boxes from the node flags, so the boxes hold no state of their
// own beyond the selection. OK commits the marks unless the focus is in the folder edit, and
// Cancel discards them. Both ways out free the font list and clear fontDialog before the dialog
// ends.
constexpr int kFolderChars = 260;
// Compared with PRIMARYLANGID, which drops the region bits: 0x0401 and 0x0801 both give 0x01, so
// one value covers the Arabic regions.
constexpr WORD kLangArabic = 0x01, kLangHebrew = 0x0D;

// Control and help topic pairs, closed by a zero pair.
constexpr DWORD kHelpMap[] = {
    kIdFontFolder, 15109,      kIdFontBrowse, 15110,         kIdFontFound, 15111, kIdFontInstalled,
    15112,         kIdFontAdd, 15113,         kIdFontRemove, 15114,        0,     0};

struct ControlText {
  int id;
  UINT string;
  const char16_t* fallback;
};
constexpr ControlText kTexts[] = {
    {kIdFontFolderLabel, 1108, u"Printer Font File &Location:"},
    {kIdFontBrowse, 1113, u"&Browse..."},
    {kIdFontFoundLabel, 1109, u"Font(s) to be Added:"},
    {kIdFontInstalledLabel, 1110, u"Installed Font(s):"},
    {kIdFontAdd, 1111, u"&Add >>"},
    {kIdFontRemove, 1112, u"<< &Remove"},
    {IDOK, 849, u"OK"},
    {IDCANCEL, 850, u"Cancel"},
};

// Null until OnInitDialog has stored the pointer, so the result has to be checked.
FontInstallerContext* ContextOf(HWND window) {
  return reinterpret_cast<FontInstallerContext*>(GetWindowLongPtrW(window, DWLP_USER));
}

// The texts of the list's selected entries.
std::vector<std::u16string> SelectedNames(HWND list) {
  // A single-selection list box answers LB_ERR, which is -1, so the test covers that as well as an
  // empty selection.
  const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
  if (count <= 0) return {};
  std::vector<int> at(static_cast<size_t>(count));
  const LRESULT got = SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count),
                                   reinterpret_cast<LPARAM>(at.data()));
  std::vector<std::u16string> names;
  for (LRESULT i = 0; i < got; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(at[i]), 0);
    if (length < 0) continue;
    // One unit more than the length, for the terminator LB_GETTEXT writes. The resize below takes
    // it off again, and also any excess, as LB_GETTEXTLEN may report more than the text holds.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(at[i]),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(KvWideLength(text.c_str()));
    names.push_back(text);
  }
  return names;
}

void EnableMoves(HWND dialog, BOOL add, BOOL remove) {
  EnableWindow(GetDlgItem(dialog, kIdFontAdd), add);
  EnableWindow(GetDlgItem(dialog, kIdFontRemove), remove);
}

void OnInitDialog(HWND dialog, FontInstallerContext* c) {
  CFeatureRules& rules = *c->installer;
  // Must come first: FillFontLists returns at once while fontDialog is null.
  rules.fontDialog = dialog;
  rules.SetControlResText(kIdsFontInstaller, dialog, u"DIMM Font Installer");
  for (const ControlText& t : kTexts)
    rules.SetControlResText(t.string, GetDlgItem(dialog, t.id), t.fallback);
  LocalFree(c->fontFile);
  LocalFree(c->folder);
  c->fontFile = nullptr;
  c->folder = nullptr;
  // The limit excludes the terminator, which is why OnTypedFolder reads into kFolderChars + 1
  // units.
  SendDlgItemMessageW(dialog, kIdFontFolder, EM_LIMITTEXT, kFolderChars, 0);
  if (rules.ReadInstalledFonts(c)) rules.FillFontLists(c);
  // The conditional takes the whole && as its test, so a missing param makes the dialog read-only
  // just as a printer that is not local does.
  c->readOnly = c->param && rules.IsLocalPrinter(c->param->hPrinter) ? 0 : 1;
  EnableMoves(dialog, FALSE, FALSE);
  // Stored last: a command that arrives during the setup above finds no context and is refused by
  // the procedure.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(c));
}

// A folder typed into the edit and confirmed with Enter.
void OnTypedFolder(HWND dialog, FontInstallerContext* c) {
  CFeatureRules& rules = *c->installer;
  WCHAR typed[kFolderChars + 1] = {};
  GetDlgItemTextW(dialog, kIdFontFolder, typed, kFolderChars + 1);
  WCHAR saved[MAX_PATH] = {};
  const DWORD savedLength = GetCurrentDirectoryW(MAX_PATH, saved);
  // Changing into the folder is the test that it exists. The old directory comes back before the
  // scan; otherwise a relative "fonts" would be looked up as fonts\fonts.
  if (typed[0] && SetCurrentDirectoryW(typed)) {
    // A length of 0 is a failure, and one of MAX_PATH or more means the buffer was too small, so
    // saved holds a path only between the two.
    if (savedLength > 0 && savedLength < MAX_PATH) SetCurrentDirectoryW(saved);
    rules.SetFontFolder(c, typed);
    rules.ScanFontFolder(c);
    rules.FillFontLists(c);
    return;
  }
  rules.ShowFontMessage(kIdsFontFolderNotFound, nullptr, MB_ICONERROR, typed);
  // Puts back the folder the found list still belongs to; before any folder is set, the typed text
  // stays.
  if (c->folder) SetDlgItemTextW(dialog, kIdFontFolder, c->folder);
}

void MoveSelected(HWND dialog, FontInstallerContext* c, int from, bool add) {
  CFeatureRules& rules = *c->installer;
  for (const std::u16string& name : SelectedNames(GetDlgItem(dialog, from))) {
    if (add)
      rules.MarkFontToAdd(c, name.c_str());
    else
      rules.MarkFontToRemove(c, name.c_str());
  }
  rules.FillFontLists(c);
  // The refill disabled the button just clicked, so the keyboard focus goes to the list the fonts
  // came from.
  SetFocus(GetDlgItem(dialog, from));
}

void ShowHelp(HWND window, UINT command, const FontInstallerContext* c) {
  const std::string file = KvToCodePage(CP_ACP, KvWide(c->helpFile));
  WinHelpA(window, file.c_str(), command, reinterpret_cast<ULONG_PTR>(kHelpMap));
}

}  // namespace

void CFeatureRules::FillFontLists(FontInstallerContext* c) {
  if (!c || !fontDialog) return;
  HWND found = GetDlgItem(fontDialog, kIdFontFound);
  HWND installed = GetDlgItem(fontDialog, kIdFontInstalled);
  SendMessageW(found, LB_RESETCONTENT, 0, 0);
  SendMessageW(installed, LB_RESETCONTENT, 0, 0);
  for (const FontNode* n = c->head; n; n = n->next) {
    // The two tests are independent: a node with neither flag stays in memory but shows in neither
    // box.
    if (n->flags & kFontInAddList)
      SendMessageW(found, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n->name));
    if (n->flags & kFontInInstalledList)
      SendMessageW(installed, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n->name));
  }
  EnableMoves(fontDialog, FALSE, FALSE);
}

void CFeatureRules::BrowseFontFolder(FontInstallerContext* c) {
  if (!c || !fontDialog) return;
  WCHAR title[kUiTextChars] = {};
  if (!LoadResString(kIdsFontChooseFolder, title))
    KvCopyWide(u"Choose a Folder:", title, kUiTextChars);
  WCHAR display[MAX_PATH] = {};
  BROWSEINFOW info{fontDialog, nullptr, display, title, BIF_RETURNONLYFSDIRS, nullptr, 0, 0};
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (!chosen) return;
  WCHAR path[MAX_PATH] = {};
  if (SHGetPathFromIDListW(chosen, path)) {
    SetDlgItemTextW(fontDialog, kIdFontFolder, path);
    SetFontFolder(c, path);
    ScanFontFolder(c);
    FillFontLists(c);
  }
  // The caller owns the item list, so it is freed whether or not it had a file system path.
  ILFree(chosen);
}

INT_PTR DimmFontInstallerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* c = reinterpret_cast<FontInstallerContext*>(lParam);
    if (!c || !c->installer) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    OnInitDialog(window, c);
    return TRUE;
  }
  FontInstallerContext* c = ContextOf(window);
  // Other messages leave before the context check, so those sent ahead of WM_INITDIALOG do not
  // touch the last error.
  if (message != WM_COMMAND && message != WM_HELP && message != WM_CONTEXTMENU) return FALSE;
  if (!c || !c->installer) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CFeatureRules& rules = *c->installer;
  switch (message) {
    case WM_HELP: {
      const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
      if (help) ShowHelp(static_cast<HWND>(help->hItemHandle), HELP_WM_HELP, c);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      ShowHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU, c);
      return TRUE;
    default:
      break;
  }
  const int id = LOWORD(wParam);
  const WORD code = HIWORD(wParam);
  switch (id) {
    case kIdFontBrowse:
      if (code == BN_CLICKED) rules.BrowseFontFolder(c);
      return TRUE;
    case kIdFontAdd:
      // readOnly is tested here too, since a click message can reach the procedure although the
      // button is disabled.
      if (code == BN_CLICKED && !c->readOnly) MoveSelected(window, c, kIdFontFound, true);
      return TRUE;
    case kIdFontRemove:
      if (code == BN_CLICKED && !c->readOnly) MoveSelected(window, c, kIdFontInstalled, false);
      return TRUE;
    case kIdFontFound:
    case kIdFontInstalled:
      if (code == LBN_SELCHANGE) {
        const bool any = SendDlgItemMessageW(window, id, LB_GETSELCOUNT, 0, 0) > 0;
        EnableWindow(GetDlgItem(window, id == kIdFontFound ? kIdFontAdd : kIdFontRemove),
                     any && !c->readOnly);
      }
      return TRUE;
    case IDOK:
      // Enter in the edit presses the default button, so focus there means a typed folder to scan,
      // and the dialog stays open.
      if (GetFocus() == GetDlgItem(window, kIdFontFolder)) {
        OnTypedFolder(window, c);
        return TRUE;
      }
      // The commit works from the marks on the nodes, so it has to precede the free.
      rules.CommitFonts(c);
      rules.FreeFontList(c);
      rules.fontDialog = nullptr;
      EndDialog(window, IDOK);
      return TRUE;
    case IDCANCEL:
      rules.FreeFontList(c);
      rules.fontDialog = nullptr;
      EndDialog(window, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

namespace {

// The position is the number stored in pdlType, so the order matters: "PDL_PCL6" gives 2.
constexpr const char16_t* kPdlNames[] = {u"INVALID_PDL", u"PDL_PCL5", u"PDL_PCL6", u"PDL_PS",
                                         u"PDL_PCL3"};

// The printer's name and help file from its records.
void ReadPrinterNames(HANDLE printer, std::u16string* name, std::u16string* help) {
  DWORD needed = 0;
  // The first call has no buffer and serves to learn the size. An unreadable printer leaves needed
  // at 0 and the name empty.
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed >= sizeof(PRINTER_INFO_2W)) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterW(printer, 2, buffer.data(), needed, &needed))
      *name = KvWide(reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data())->pPrinterName);
  }
  // Cleared so that a failed driver query cannot pass off the printer record's size as its own.
  needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed >= sizeof(DRIVER_INFO_3W)) {
    std::vector<BYTE> buffer(needed);
    if (GetPrinterDriverW(printer, nullptr, 3, buffer.data(), needed, &needed))
      *help = KvWide(reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data())->pHelpFile);
  }
}

}  // namespace

void OemRunFontInstaller(COemUI* ui, HWND parent, OEMFONTINSTPARAM* param) {
  if (!ui || !parent || !param) return;
  CFeatureRules rules;
  char pdl[64] = {};
  if (OemReadDriverFeature(ui, "KVPDLType", pdl, sizeof pdl)) {
    const std::u16string text = KvFromUtf8(pdl);
    for (DWORD i = 0; i < std::size(kPdlNames); ++i)
      if (text == kPdlNames[i]) rules.pdlType = i;
  }
  std::u16string name, help;
  ReadPrinterNames(param->hPrinter, &name, &help);
  if (!name.empty() && ui->EnsureStringLibrary(name.c_str()))
    rules.hStringLibrary = ui->StringLibrary();
  // The context borrows help's buffer, which works because DialogBoxParamW returns only after the
  // dialog has ended.
  FontInstallerContext context{param, &rules, nullptr, nullptr, nullptr, 0, help.c_str()};
  const WORD primary = PRIMARYLANGID(GetUserDefaultUILanguage());
  const int id =
      primary == kLangArabic || primary == kLangHebrew ? kIdFontDialogRtl : kIdFontDialog;
  DialogBoxParamW(OemModuleInstance(), MAKEINTRESOURCEW(id), parent, DimmFontInstallerProc,
                  reinterpret_cast<LPARAM>(&context));
  // Covers a dialog that could not be created. After OK or Cancel the list is already freed, so a
  // second call has to be harmless.
  rules.FreeFontList(&context);
}
