// The media-type tree pop-up of the Paper/Quality page: every media type
// under the helper file's group headings; OK selects the chosen type and
// enters it into the recently used types.
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/paperqualitypage.h"
#include "oem/oemui/tilingdialog.h"
#include "oem/oemui/xmlrules.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/treeview.h"

namespace {

// Runs the tree pop-up as a modal dialog whose static procedure reaches the page through the
// context passed at its start. Start-up writes the texts, fills the tree from the helper file's
// groups and then keeps the context in the window for later messages. OK turns the selected item's
// text back into a driver option and, if there is one, a recent type. Once the dialog has closed,
// the page brings its short list in line with the result.
constexpr DWORD kPubMediaType = 12;
// The tree's topic when the driver has no media-type item.
constexpr DWORD kNoHelp = static_cast<DWORD>(-1);

// The dialog's context: kept at WM_INITDIALOG; null, with
// ERROR_INVALID_DATA, when it or its page is missing.
PageContext* TreeContext(HWND dialog) {
  // Zero until WM_INITDIALOG has stored the context, so messages that arrive earlier end here with
  // null.
  auto* context = reinterpret_cast<PageContext*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (context && context->page && context->featureRules && context->xmlRules) return context;
  SetLastError(ERROR_INVALID_DATA);
  return nullptr;
}

// The selected tree item's text, at most 49 characters.
std::u16string SelectedText(HWND tree) {
  WCHAR text[kOemShortNameChars] = {};
  TVITEMW item{};
  item.mask = TVIF_HANDLE | TVIF_TEXT;
  // The caret item is the selected one. With none selected the result is an empty name.
  item.hItem = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  item.pszText = text;
  // The size counts the terminator: 50 leaves room for 49 characters, as many as a slot keeps.
  item.cchTextMax = static_cast<int>(kOemShortNameChars);
  if (!item.hItem || !SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
    return {};
  return KvWide(text);
}

}  // namespace

void CPaperQualityPage::SetTreeDialogTexts(HWND dialog) const {
  SetControlResText(849, GetDlgItem(dialog, IDOK), u"OK");
  SetControlResText(850, GetDlgItem(dialog, IDCANCEL), u"Cancel");
  // The dialog itself is passed as the control, so this text becomes its title.
  SetControlResText(3152, dialog, u"Type is:");
}

// Makes a table of one pair, the tree's id and the media item's own help index, so the tree shows
// the same topic as the driver's item. WinHelp reads pairs until it meets a zero id, hence the two
// zeros at the end.
void CPaperQualityPage::BuildTreeHelpMap(PageContext& context, DWORD (&map)[4]) const {
  OPTITEM* media = nullptr;
  map[0] = kMediaTree;
  map[1] = FindOptItemByDMPubId(context.featureRules->sheetParam, kPubMediaType, -1, &media) ==
                   kOptionDone
               ? media->HelpIndex
               : kNoHelp;
  map[2] = map[3] = 0;
}

BOOL CPaperQualityPage::RunMediaTypeTree(PageContext& context) {
  const int id = IsRightToLeftUiLanguage() ? kTreeTemplateMirrored : kTreeTemplate;
  INT_PTR end;
  {
    // Lasts only for the inner block, so the activation ends before the page's list is touched.
    OemActivation activation(OemSheet::kDocument);
    end = DialogBoxParamW(OemModuleInstance(), MAKEINTRESOURCEW(static_cast<WORD>(id)), fWindow,
                          &MediaTypeTreeDlgProc, reinterpret_cast<LPARAM>(&context));
  }
  // After OK the recent types may have changed, so the list is built anew. Otherwise "More..." is
  // still selected in it and the current type has to be shown again; a dialog that failed to open
  // (0 or -1) takes this path too.
  if (end == IDOK)
    FillShortMediaList(Control(kPqType), context);
  else
    ShowCurrentMediaType(Control(kPqType), context);
  return end == IDOK ? TRUE : FALSE;
}

INT_PTR CPaperQualityPage::MediaTypeTreeDlgProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* context = reinterpret_cast<PageContext*>(lParam);
    if (!context || !context->page || !context->featureRules || !context->xmlRules) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    auto* page = static_cast<CPaperQualityPage*>(context->page);
    page->SetTreeDialogTexts(window);
    context->xmlRules->FillMediaTypeTree(GetDlgItem(window, kMediaTree), context->featureRules);
    // Stored last: messages that filling the tree sends to this procedure still find no context
    // and are left to the default handling.
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(context));
    return FALSE;
  }
  PageContext* context = TreeContext(window);
  if (!context) return FALSE;
  auto* page = static_cast<CPaperQualityPage*>(context->page);
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // A group heading is no media type: nothing changes, and the
        // pop-up still ends with OK.
        const std::u16string name = SelectedText(GetDlgItem(window, kMediaTree));
        // Selecting comes first and decides: only a name the driver knows as an option may enter
        // the recent slots.
        if (page->SelectMediaTypeByName(*context, name.c_str()))
          page->RememberMediaType(*context, name.c_str());
        EndDialog(window, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(window, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_HELP:
    case WM_CONTEXTMENU: {
      DWORD map[4];
      page->BuildTreeHelpMap(*context, map);
      const auto* sheetDm = static_cast<const OemPrivateDevmode*>(page->Sheet()->pOEMDM);
      const std::string file = sheetDm ? KvToUtf8(OemFieldText(sheetDm->helpFile)) : std::string();
      // A HELPINFO only for WM_HELP. For WM_CONTEXTMENU lParam holds the pointer's position, so
      // `info` must not be read in that branch.
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (message == WM_HELP)
        WinHelpA(info ? static_cast<HWND>(info->hItemHandle) : window, file.c_str(), HELP_WM_HELP,
                 reinterpret_cast<ULONG_PTR>(map));
      else
        WinHelpA(reinterpret_cast<HWND>(wParam), file.c_str(), HELP_CONTEXTMENU,
                 reinterpret_cast<ULONG_PTR>(map));
      return TRUE;
    }
    default:
      return FALSE;
  }
}
