// The timed job-name dialog and the Quick Set name dialog.
#include "driverui/pages/smalldialogs.h"

#include "driverui/pages/uiutil.h"
#include "platform/win32/base/module.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/commctrl.h"

namespace {

// Runs two modal dialogs, one showing five texts and one asking for a name. In both, Run passes
// the object as the dialog's lParam, and a static procedure stores it in the window at
// WM_INITDIALOG, hands the messages to DialogProc and clears the pointer after WM_DESTROY. The
// object must therefore outlive Run. What the user did is kept in its fields, to be read along
// with the button id that Run returns.
constexpr int kFirstText = 11541;
constexpr int kBoldTexts[] = {11543, 11542, 11545};

// A control the template lacks reads as empty text.
std::u16string ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? kvwin::WindowText(item) : std::u16string();
}

}  // namespace

GTimedDialog::GTimedDialog(uint16_t templateId, uint32_t intervalMs,
                           std::array<std::u16string, 5> texts, std::string helpFile)
    : fTemplateId(templateId),
      fInterval(intervalMs),
      fTexts(std::move(texts)),
      fHelpFile(std::move(helpFile)) {}

// Controls do not own a font set with WM_SETFONT, so it must outlast them. Run is modal, which
// means the window is gone before the object can be destroyed.
GTimedDialog::~GTimedDialog() {
  if (fFont) DeleteObject(fFont);
  if (fBold) DeleteObject(fBold);
}

INT_PTR GTimedDialog::Run(HWND parent, const std::u16string& resourceModule) {
  // Without a sheet built yet the own module is the program's file.
  HMODULE module = LoadResourceModule(resourceModule);
  // The same answer DialogBoxParamW gives when it cannot create a dialog, so callers see one
  // failure value.
  if (!module) return -1;
  EnableWindow(parent, FALSE);
  const INT_PTR result = DialogBoxParamW(module, MAKEINTRESOURCEW(fTemplateId), parent,
                                         ModalDlgProc, reinterpret_cast<LPARAM>(this));
  EnableWindow(parent, TRUE);
  // Released only after the dialog has closed, since its template comes from this module.
  FreeResourceModule();
  return result;
}

INT_PTR GTimedDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      SetDlgItemTextW(window, kFirstText, fTexts[0].c_str());
      // A bold copy of the first text's font for the three rich edits.
      LOGFONTW font{};
      // The fallback height, used when WM_GETFONT answers 0 because the control has no font of its
      // own. Otherwise only height and weight are taken over.
      font.lfHeight = -11;
      if (auto handle = reinterpret_cast<HGDIOBJ>(
              SendDlgItemMessageW(window, kFirstText, WM_GETFONT, 0, 0))) {
        LOGFONTA a{};
        if (GetObjectA(handle, sizeof a, &a))
          font.lfHeight = a.lfHeight, font.lfWeight = a.lfWeight;
      }
      fFont = CreateFontIndirectW(&font);
      font.lfWeight |= FW_BOLD;
      font.lfQuality = 2;  // proof quality
      fBold = CreateFontIndirectW(&font);
      for (int id : kBoldTexts) {
        SendDlgItemMessageW(window, id, WM_SETFONT, reinterpret_cast<WPARAM>(fBold), 0);
        SendDlgItemMessageW(window, id, EM_SETBKGNDCOLOR, 0,
                            static_cast<LPARAM>(GetSysColor(COLOR_BTNFACE)));
      }
      SetDlgItemTextW(window, 11544, fTexts[1].c_str());
      SetDlgItemTextW(window, 11542, fTexts[2].c_str());
      SetDlgItemTextW(window, 11543, fTexts[3].c_str());
      SetDlgItemTextW(window, 11546, fTexts[4].c_str());
      fOpened = KvClock::NowMs();
      SetTimer(window, kTimerId, fInterval, nullptr);
      return 1;
    }
    case WM_DESTROY:
      KillTimer(window, kTimerId);
      // The child controls still exist when their dialog gets WM_DESTROY, so the box can be read
      // here however the dialog was closed. A template without the box leaves fShowAgain alone.
      if (GetDlgItem(window, kDontShowAgain) && IsDlgButtonChecked(window, kDontShowAgain))
        fShowAgain = false;
      return 0;
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      if (id == IDOK || id == IDCANCEL || id == 8) {
        // The id becomes Run's result, so the caller can tell the three ways out apart.
        EndDialog(window, id);
        return 1;
      }
      if (id == 9) WinHelpA(window, fHelpFile.c_str(), HELP_CONTEXT, 0);
      return 0;
    }
    default:
      // Its timer only keeps the opening time company: nothing reacts to it.
      return 0;
  }
}

INT_PTR GTimedDialog::ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  auto* self = reinterpret_cast<GTimedDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  // Some messages, such as WM_SETFONT, arrive before WM_INITDIALOG, when no object is stored yet.
  if (!self) return 0;
  const INT_PTR answer = self->DialogProc(window, message, wParam, lParam);
  // Cleared only after DialogProc has handled the message, which needs the object; anything later
  // finds null and is left to the default handling.
  if (message == WM_DESTROY) SetWindowLongPtrW(window, DWLP_USER, 0);
  return answer;
}

GGetStringDialog::GGetStringDialog(HWND parent, uint32_t promptId, uint32_t limit)
    : fParent(parent), fPromptId(promptId), fLimit(limit) {}

GGetStringDialog::~GGetStringDialog() = default;

INT_PTR GGetStringDialog::Run() {
  return DialogBoxParamW(UIResourceModule(), MAKEINTRESOURCEW(kTemplate), fParent, GetStrDlgProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR GGetStringDialog::DialogProc(UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      std::u16string prompt;
      // If the string cannot be loaded, the prompt keeps the template's text.
      if (LoadUIString(fPromptId, &prompt) > 0) SetItemTextIfChanged(fWindow, kPrompt, prompt);
      // A limit of 0 leaves the edit control's own limit in force.
      if (fLimit) SendDlgItemMessageW(fWindow, kEdit, EM_LIMITTEXT, fLimit, 0);
      // OK stays off until an EN_CHANGE finds a character other than a blank: three blanks keep it
      // off, " a" turns it on.
      EnableWindow(GetDlgItem(fWindow, IDOK), FALSE);
      return 1;
    }
    case WM_COMMAND: {
      const WORD id = LOWORD(wParam);
      if (id == kEdit && HIWORD(wParam) == EN_CHANGE) {
        // Blanks alone make no name.
        const std::u16string text = ItemText(fWindow, kEdit);
        const bool named = text.find_first_not_of(u' ') != std::u16string::npos;
        EnableWindow(GetDlgItem(fWindow, IDOK), named ? TRUE : FALSE);
        return 1;
      }
      if (id == IDOK || id == IDCANCEL) {
        // The text is kept as typed, leading blanks included, so " Default Print Settings" reaches
        // the caller unchanged. It is stored on Cancel as well, so the caller has to go by Run's
        // answer.
        fResult = ItemText(fWindow, kEdit);
        EndDialog(fWindow, id);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}

INT_PTR GGetStringDialog::GetStrDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    // DialogProc takes no window parameter and works on fWindow, so this must be set before
    // WM_INITDIALOG is passed on.
    if (auto* self = reinterpret_cast<GGetStringDialog*>(lParam)) self->fWindow = window;
  }
  auto* self = reinterpret_cast<GGetStringDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return 0;
  const INT_PTR answer = self->DialogProc(message, wParam, lParam);
  if (message == WM_DESTROY) SetWindowLongPtrW(window, DWLP_USER, 0);
  return answer;
}
