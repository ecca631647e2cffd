// Dialogs and property pages of the sheets: message routing to wrappers,
// the action cycle, help, and the modal and timed dialogs.
#include "driverui/pages/gdialog.h"

#include <utility>

#include "driverui/pages/feature.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/pipeline/store/kvextension.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"

// --- GDialog --------------------------------------------------------------

GDialog::GDialog(uint16_t templateId, GUIContext* context, int32_t, uint16_t helpContext)
    : fContext(context), fTemplateId(templateId), fHelpContext(helpContext) {
  if (fContext) fHelpFile = fContext->GetHelpFilePath();
}

GDialog::~GDialog() = default;

void GDialog::AddWrapper(GWrapper* wrapper) {
  // The vector owns the wrapper from here on; a null one is ignored. The order of adding is also
  // the order of attaching, refreshing and searching for an owner.
  if (wrapper) fWrappers.emplace_back(wrapper);
}

void GDialog::InitWrappers() {
  for (auto& w : fWrappers) {
    w->Attach(fWindow);
    w->Update(0);
  }
}

void GDialog::RefreshWrappers(int32_t force) {
  for (auto& w : fWrappers) w->Update(force);
}

int32_t GDialog::DispatchToAll(UINT message, WPARAM wParam, LPARAM lParam) {
  fContext->BeginUpdate(fWindow);
  int32_t changed = 0;
  // The |= calls OnCommand on every wrapper, even after one has reported a change; a logical or
  // would stop at the first.
  for (auto& w : fWrappers) changed |= w->OnCommand(message, wParam, lParam);
  return FinishAction(changed);
}

int32_t GDialog::DispatchToOwner(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  fContext->BeginUpdate(fWindow);
  GWrapper* owner = FindWrapperForWindow(control);
  // Without an owner the action counts as unchanged, but it still goes through FinishAction,
  // because the update opened above has to be closed.
  const int32_t changed = owner ? owner->OnCommand(message, wParam, lParam) : 0;
  return FinishAction(changed);
}

int32_t GDialog::DispatchById(uint32_t id, UINT message, WPARAM wParam, LPARAM lParam) {
  return DispatchToOwner(GetDlgItem(fWindow, static_cast<int>(id)), message, wParam, lParam);
}

INT_PTR GDialog::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      InitWrappers();
      // The rules need the wrappers attached, and the forced refresh comes last so that the
      // controls show what the rules changed.
      fContext->RunRules(1);
      RefreshWrappers(1);
      return 1;
    case WM_COMMAND:
    case WM_DRAWITEM:
      if (LOWORD(wParam) == 9) {
        WinHelpA(fWindow, fHelpFile.c_str(), HELP_CONTEXT, fHelpContext);
        return 0;
      }
      DispatchById(LOWORD(wParam), message, wParam, lParam);
      return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return 0;
      if (header->code == UDN_DELTAPOS) {
        DispatchById(LOWORD(wParam), message, wParam, lParam);
      } else if (header->code == PSN_HELP) {
        WinHelpA(fWindow, fHelpFile.c_str(), HELP_CONTEXT, fHelpContext);
        return 1;
      } else if (header->code == PSN_KILLACTIVE) {
        DispatchToAll(message, wParam, lParam);
      } else if (header->code == PSN_SETACTIVE) {
        fContext->RunRules(1);
        RefreshWrappers(1);
      }
      return 0;
    }
    case WM_VKEYTOITEM:
      DispatchToAll(message, wParam, lParam);
      // A dialog procedure returns this message's result directly; -2 tells the list box that the
      // key is dealt with and needs no default action.
      return -2;
    case WM_SETCURSOR: {
      // The cursor message opens no update and skips FinishAction, so it runs no rules and the
      // owner's own answer goes back to the system.
      GWrapper* owner = FindWrapperForWindow(reinterpret_cast<HWND>(wParam));
      return owner ? owner->OnCommand(message, wParam, lParam) : 0;
    }
    case WM_HELP: {
      const auto* info = reinterpret_cast<const HELPINFO*>(lParam);
      if (info) ShowHelp(static_cast<HWND>(info->hItemHandle), HELP_WM_HELP);
      return 0;
    }
    case WM_CONTEXTMENU:
      if (!ShowHelp(reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU))
        DispatchToOwner(reinterpret_cast<HWND>(wParam), message, wParam, lParam);
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      DispatchToOwner(reinterpret_cast<HWND>(lParam), message, wParam, lParam);
      return 0;
    default:
      if (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) {
        // The coordinates are signed 16-bit values: 0xFFFF has to become -1, not 65535, when the
        // point lies left of or above the client area.
        const POINT at{static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                       static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)))};
        if (HWND child = ChildWindowFromPoint(fWindow, at))
          DispatchToOwner(child, message, wParam, lParam);
      }
      return 0;
  }
}

HWND GDialog::GetWindow() { return fWindow; }

int32_t GDialog::ShowHelp(HWND window, UINT command) {
  const GControlPair* data = nullptr;
  if (!fHelpMap.empty()) {
    data = fHelpMap.data();
  } else if (GWrapper* owner = FindWrapperWithHelp(window)) {
    data = owner->GetControlIds();
  }
  if (!data) return 0;
  WinHelpA(window, fHelpFile.c_str(), command, reinterpret_cast<ULONG_PTR>(data));
  return 1;
}

GWrapper* GDialog::FindWrapperForWindow(HWND window) {
  for (auto& w : fWrappers)
    if (w->OwnsWindow(window)) return w.get();
  return nullptr;
}

GWrapper* GDialog::FindWrapperWithHelp(HWND window) {
  for (auto& w : fWrappers) {
    if (!w->OwnsWindow(window)) continue;
    // The pairs end at control id 0. One pair with a topic is enough for the whole wrapper, so a
    // control without one can still bring up its neighbour's topic list.
    for (const GControlPair* p = w->GetControlIds(); p->controlId != 0; ++p)
      if (p->helpId != 0 && p->helpId != kNoHelp) return w.get();
  }
  return nullptr;
}

void GDialog::BuildHelpMap() {
  fHelpMap.clear();
  for (auto& w : fWrappers)
    for (const GControlPair* p = w->GetControlIds(); p->controlId != 0; ++p) fHelpMap.push_back(*p);
  // WinHelp reads pairs up to a zero id, so the list needs this end mark. Wrappers added later are
  // missing until the map is built again.
  fHelpMap.push_back({0, 0});
}

void GDialog::SetWindow(HWND window) { fWindow = window; }

int32_t GDialog::FinishAction(int32_t changed) {
  if (changed) {
    fContext->RunRules(fContext->IsDirty());
    RefreshWrappers(fContext->IsDirty());
  } else if (fContext->IsDirty() == 1) {
    // No wrapper reported a change, yet the context is marked, as RunModalDialog leaves it; the
    // rules and the controls then get a forced pass.
    fContext->RunRules(1);
    RefreshWrappers(1);
  }
  // The update the dispatch opened is closed whatever the wrappers did.
  fContext->EndUpdate();
  // Cleared last, since the branches above read the mark to choose between a forced and a normal
  // pass.
  fContext->SetDirty(0);
  return 0;
}

// --- GPropertyPage --------------------------------------------------------

GPropertyPage::GPropertyPage(PROPSHEETPAGEW* entry, HINSTANCE resources, uint16_t templateId,
                             GUIContext* context, int32_t withHelp, uint16_t helpContext)
    : GDialog(templateId, context, withHelp, helpContext), fEntry(entry) {
  if (!fEntry) return;
  // The flags are assigned, not added, so a caller's extra flags such as PSP_USECALLBACK must be
  // set after the construction.
  fEntry->dwFlags = PSP_RTLREADING | (withHelp ? PSP_HASHELP : 0);
  fEntry->hInstance = resources;
  fEntry->pszTemplate = MAKEINTRESOURCEW(templateId);
  fEntry->pfnDlgProc = PropertyPageProc;
  // The caller has to put the record's address in lParam before constructing the page;
  // PropertyPageProc finds the page only through that record.
  if (auto* own = reinterpret_cast<PageExtensionPageRecord*>(fEntry->lParam))
    own->pageObject = this;
}

INT_PTR GPropertyPage::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The wrappers and rules act first, so the message is forwarded with their results already in
  // the settings. The forwarding does not alter the answer.
  const INT_PTR answer = GDialog::DialogProc(message, wParam, lParam);
  fContext->ForwardMessage(fWindow, message, wParam, lParam);
  return answer;
}

void GPropertyPage::SetWindow(HWND window) { GDialog::SetWindow(window); }

void GPropertyPage::SetTitle(std::u16string title) {
  fTitle = std::move(title);
  // The entry points into fTitle's buffer, so the pointer is renewed with each title and the page
  // must outlive the entry's use.
  if (fEntry) fEntry->pszTitle = fTitle.c_str();
}

INT_PTR PropertyPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const PROPSHEETPAGEW* entry = nullptr;
  if (message == WM_INITDIALOG) {
    // For a sheet's page WM_INITDIALOG brings the page entry in lParam; later messages read it
    // back from DWLP_USER. Messages that come earlier find 0 there and are answered with 0.
    entry = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
    SetWindowLongPtrW(window, DWLP_USER, reinterpret_cast<LONG_PTR>(entry));
  } else {
    entry = reinterpret_cast<const PROPSHEETPAGEW*>(GetWindowLongPtrW(window, DWLP_USER));
  }
  const auto* own =
      entry ? reinterpret_cast<const PageExtensionPageRecord*>(entry->lParam) : nullptr;
  auto* page = own ? static_cast<GPropertyPage*>(own->pageObject) : nullptr;
  if (!page) return 0;
  if (message == WM_INITDIALOG) page->SetWindow(window);
  const INT_PTR answer = page->DialogProc(message, wParam, lParam);
  if (message == WM_DESTROY) SetWindowLongPtrW(window, DWLP_USER, 0);
  return answer;
}

// --- Modal dialogs --------------------------------------------------------

INT_PTR RunModalDialog(GDialog* dialog, HWND parent, int32_t withSnapshot, DLGPROC proc) {
  GUIContext* context = dialog->Context();
  HWND owner = context->GetOwnerWindow();
  context->RunRules(0);
  // The dialog's own actions are updates of their own: every open one is
  // closed for its run and reopened after.
  int closed = 0;
  do {
    // With two updates open, EndUpdate returns 1 and then 0, so closed ends at 2 and the loop
    // after the run reopens two for the enclosing dispatch to close.
    ++closed;
  } while (context->EndUpdate() > 0);
  if (withSnapshot) context->PushSnapshot();
  EnableWindow(parent, FALSE);
  const INT_PTR result = DialogBoxParamW(UIResourceModule(), MAKEINTRESOURCEW(dialog->TemplateId()),
                                         parent, proc, reinterpret_cast<LPARAM>(dialog));
  EnableWindow(parent, TRUE);
  // Only IDCANCEL asks the snapshot to undo; OK, 8 and a dialog that failed to start (-1) pass 0.
  if (withSnapshot) context->PopSnapshot(result == IDCANCEL ? 1 : 0);
  for (int i = 0; i < closed; ++i) context->BeginUpdate(owner);
  // The mark makes the enclosing FinishAction do a forced pass, so the parent's controls show what
  // the dialog changed.
  context->SetDirty(1);
  return result;
}

namespace {

// The export procedures' shared part: the object lives in DWLP_USER from
// WM_INITDIALOG to WM_DESTROY.
template <class Dialog, class Handler>
INT_PTR RouteModal(HWND window, UINT message, LPARAM lParam, Handler handler) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    if (auto* self = reinterpret_cast<Dialog*>(lParam)) self->SetWindow(window);
  }
  auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self) return 0;
  const INT_PTR answer = handler(self);
  if (message == WM_DESTROY) SetWindowLongPtrW(window, DWLP_USER, 0);
  return answer;
}

bool IsEndingCommand(UINT message, WPARAM wParam) {
  const WORD id = LOWORD(wParam);
  // Id 8 is IDCLOSE. The message is tested too, since the low word of another message's wParam can
  // hold the same number by chance.
  return message == WM_COMMAND && (id == IDOK || id == IDCANCEL || id == 8);
}

// Ends the dialog on OK, Cancel and 8, after the control's own dispatch.
void EndOnCommand(GDialog* dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const WORD id = LOWORD(wParam);
  // Escape sends IDCANCEL even when the dialog has no such button; the dispatch is then skipped,
  // but the dialog still ends.
  if (GetDlgItem(dialog->GetWindow(), id)) dialog->DispatchById(id, message, wParam, lParam);
  EndDialog(dialog->GetWindow(), static_cast<INT_PTR>(wParam));
}

}  // namespace

GModalDialog::~GModalDialog() = default;

INT_PTR GModalDialog::DialogProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsEndingCommand(message, wParam)) {
    EndOnCommand(this, message, wParam, lParam);
    return 0;
  }
  return GDialog::DialogProc(message, wParam, lParam);
}

INT_PTR GModalDialog::Run(HWND parent, int32_t withSnapshot) {
  return RunModalDialog(this, parent, withSnapshot, ModalDlgProc);
}

INT_PTR GModalDialog::ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RouteModal<GModalDialog>(window, message, lParam, [&](GModalDialog* self) {
    return self->DialogProc(message, wParam, lParam);
  });
}

GTimedModalDialog::GTimedModalDialog(uint16_t templateId, GUIContext* context, int32_t flag,
                                     uint16_t helpContext, uint32_t shownKey,
                                     uint16_t timeoutSeconds)
    : GDialog(templateId, context, flag, helpContext),
      fShownKey(shownKey),
      fTimeout(timeoutSeconds) {}

INT_PTR GTimedModalDialog::TimedDialogProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      int16_t shown = 0;
      fContext->Settings().GetInt(fShownKey, &shown);
      if (shown != 0) {
        fOpened = KvClock::NowMs();
        SetTimer(window, kTimerId, kTimerInterval, nullptr);
      } else {
        // The user asked not to see it again.
        EndDialog(window, IDOK);
      }
      return GDialog::DialogProc(message, wParam, lParam);
    }
    case WM_TIMER:
      fLastTimer = KvClock::NowMs();
      // Whole seconds are compared: with a time-out of 5, 4750 ms gives 4 and the dialog stays,
      // 5000 ms gives 5 and it closes.
      if ((fLastTimer - fOpened) / 1000 >= fTimeout) EndDialog(window, IDOK);
      return 0;
    case WM_DESTROY:
      KillTimer(window, kTimerId);
      // WM_DESTROY arrives while the child controls still exist, so the box can be read here for
      // every way of closing, the time-out included. A template without the box is skipped.
      if (GetDlgItem(window, kDontShowAgain) && IsDlgButtonChecked(window, kDontShowAgain))
        fContext->Settings().SetInt(fShownKey, 0);
      return GDialog::DialogProc(message, wParam, lParam);
    default:
      if (IsEndingCommand(message, wParam)) {
        EndOnCommand(this, message, wParam, lParam);
        return 0;
      }
      return GDialog::DialogProc(message, wParam, lParam);
  }
}

INT_PTR GTimedModalDialog::Run(HWND parent, int32_t withSnapshot) {
  return RunModalDialog(this, parent, withSnapshot, ModalDlgProc);
}

INT_PTR GTimedModalDialog::ModalDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return RouteModal<GTimedModalDialog>(window, message, lParam, [&](GTimedModalDialog* self) {
    return self->TimedDialogProc(window, message, wParam, lParam);
  });
}
