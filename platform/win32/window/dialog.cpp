// Modal dialogs of the stand-in layer: the template's tree of windows, the
// dialog procedure and the modal loop with its idle hook.
#include <cstring>
#include <limits>

#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowtable.h"
#include "support/lebytes.h"

namespace {

// The number of rounds in a row without a message or a due timer before RunModal cancels the
// dialog. It keeps a hook that does nothing from holding the loop forever.
constexpr int kIdleRounds = 64;

std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}

// Read or replace the hook only while holding HookMutex. Both statics are built on first use, so
// they are ready even for a caller that runs during static initialisation.
kvwin::IdleHook& Hook() {
  static kvwin::IdleHook hook;
  return hook;
}

// A bounded reader of a template.
class TemplateReader {
 public:
  TemplateReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
  // A failed read is final: every later read gives zero and the position stays put. The parser can
  // therefore read straight through and ask once at the end.
  bool Ok() const { return fOk; }
  uint16_t U16() {
    if (!Need(2)) return 0;
    const uint16_t v = LoadU16(fData + fAt);
    fAt += 2;
    return v;
  }
  uint32_t U32() {
    // The low word is read in a statement of its own because the operands of | have no fixed order
    // of evaluation.
    const uint32_t low = U16();
    return low | static_cast<uint32_t>(U16()) << 16;
  }
  std::u16string Text() {
    std::u16string s;
    for (uint16_t c = U16(); fOk && c != 0; c = U16()) s.push_back(c);
    return s;
  }
  // None, an ordinal (0xFFFF then the number) or a text.
  std::u16string TextOrOrdinal(uint16_t* ordinal) {
    *ordinal = 0;
    // Looks at the first word without consuming it, since it may already be the first character of
    // the text that Text() reads.
    if (!Need(2)) return {};
    const uint16_t first = LoadU16(fData + fAt);
    if (first == 0) return U16(), std::u16string();
    if (first == 0xFFFF) {
      U16();
      *ordinal = U16();
      return {};
    }
    return Text();
  }
  void Skip(size_t n) {
    if (Need(n)) fAt += n;
  }
  // Aligns by the offset from the template's start, not by address: at offset 30 it skips 2 bytes,
  // at 32 none.
  void Align4() { Skip((4 - fAt % 4) % 4); }
  size_t At() const { return fAt; }

 private:
  bool Need(size_t n) {
    // fAt never passes fSize, so the subtraction can't wrap, whereas fAt + n could overflow for a
    // large n.
    if (!fOk || n > fSize - fAt) fOk = false;
    return fOk;
  }
  const uint8_t* fData;
  size_t fSize;
  size_t fAt = 0;
  bool fOk = true;
};

// Ordinals outside the six predefined classes become a name of their own, such as "#134" for 0x86,
// so the item keeps a non-empty class.
std::u16string ClassOfOrdinal(uint16_t ordinal) {
  switch (ordinal) {
    case 0x80:
      return u"Button";
    case 0x81:
      return u"Edit";
    case 0x82:
      return u"Static";
    case 0x83:
      return u"ListBox";
    case 0x84:
      return u"ScrollBar";
    case 0x85:
      return u"ComboBox";
    default:
      std::u16string name = u"#";
      name += KvFromUtf8(std::to_string(ordinal));
      return name;
  }
}

// Parses a template into the dialog's and its items' specifications.
bool ParseTemplate(const uint8_t* data, size_t size, kvwin::WindowSpec* dialog,
                   std::vector<kvwin::WindowSpec>* items, RECT* frame,
                   std::vector<RECT>* itemFrames) {
  // On failure the outputs may be partly filled and must be dropped. Items and itemFrames grow
  // together, one entry each per item, so an index is good for both.
  TemplateReader r(data, size);
  dialog->fStyle = r.U32();
  dialog->fExStyle = r.U32();
  const uint16_t count = r.U16();
  // x, y, cx, cy in dialog units, two pixels each.
  const auto x = static_cast<int16_t>(r.U16()), y = static_cast<int16_t>(r.U16());
  const auto cx = static_cast<int16_t>(r.U16()), cy = static_cast<int16_t>(r.U16());
  *frame = {2 * x, 2 * y, 2 * (x + cx), 2 * (y + cy)};
  uint16_t ordinal = 0;
  r.TextOrOrdinal(&ordinal);  // menu
  // Overwrites the menu's ordinal, which was read only to get past it. A class given by ordinal
  // leaves the text empty, so the dialog falls back to #32770.
  std::u16string cls = r.TextOrOrdinal(&ordinal);
  dialog->fClass = cls.empty() ? u"#32770" : cls;
  dialog->fText = r.Text();
  // The font's size and face name are present only with this style. They must be consumed, or the
  // first item would be read from the wrong offset.
  if (dialog->fStyle & DS_SETFONT) {
    r.U16();
    r.Text();
  }
  // Checking Ok() here stops a large count from adding empty items once the data has run out.
  for (uint16_t i = 0; i < count && r.Ok(); ++i) {
    r.Align4();
    kvwin::WindowSpec item;
    item.fStyle = r.U32();
    item.fExStyle = r.U32();
    // In dialog units from the dialog's corner.
    const auto ix = static_cast<int16_t>(r.U16()), iy = static_cast<int16_t>(r.U16());
    const auto icx = static_cast<int16_t>(r.U16()), icy = static_cast<int16_t>(r.U16());
    // With ix = 10 and icx = 20 the left edge is 20 and the right edge 60. The values are signed,
    // so an item may start left of or above the dialog's corner.
    itemFrames->push_back({2 * ix, 2 * iy, 2 * (ix + icx), 2 * (iy + icy)});
    // The sign is kept so that 0xFFFF becomes -1, the usual id of labels nobody looks up.
    item.fId = static_cast<int16_t>(r.U16());
    std::u16string itemClass = r.TextOrOrdinal(&ordinal);
    item.fClass = itemClass.empty() ? ClassOfOrdinal(ordinal) : itemClass;
    uint16_t titleOrdinal = 0;
    // A title given by ordinal leaves the text empty, and its number is not kept.
    item.fText = r.TextOrOrdinal(&titleOrdinal);
    // Creation data is a byte count followed by that many bytes. It is skipped so that the next
    // item starts in the right place.
    r.Skip(r.U16());
    items->push_back(std::move(item));
  }
  return r.Ok();
}

// Finds a dialog template: neutral language, the user's interface
// language, else the first language the module has.
struct Found {
  // Stays null when no language has the template, which callers must check before using the size.
  const uint8_t* fData = nullptr;
  DWORD fSize = 0;
};

// Returning FALSE stops the enumeration after the first language, which goes into the int whose
// address came in param.
BOOL FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  *reinterpret_cast<int*>(param) = language;
  return FALSE;
}

Found FindTemplate(HINSTANCE instance, LPCWSTR name) {
  const LPCWSTR type = MAKEINTRESOURCEW(kRtDialog);
  HRSRC res = FindResourceExW(instance, type, name, 0);
  if (!res) res = FindResourceExW(instance, type, name, GetUserDefaultUILanguage());
  if (!res) {
    // A language is an unsigned word, so -1 can only mean that none was reported.
    int language = -1;
    EnumResourceLanguagesW(instance, type, name, FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    if (language >= 0) res = FindResourceExW(instance, type, name, static_cast<WORD>(language));
  }
  Found f;
  if (!res) return f;
  f.fData = static_cast<const uint8_t*>(LockResource(LoadResource(instance, res)));
  f.fSize = SizeofResource(instance, res);
  return f;
}

// The dialog's window and its controls, framed from the template; a child
// dialog is framed inside its parent.
HWND BuildDialog(const uint8_t* data, size_t size, HWND parent, DLGPROC proc, bool modal) {
  kvwin::WindowSpec dialogSpec;
  std::vector<kvwin::WindowSpec> items;
  std::vector<RECT> itemFrames;
  RECT frame{};
  // Parsing finishes before the first window is made, so a malformed template leaves nothing to
  // destroy.
  if (!data || !ParseTemplate(data, size, &dialogSpec, &items, &frame, &itemFrames)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // DS_CONTROL makes a modeless dialog a child even without WS_CHILD, which is then added to the
  // style. A modal dialog is never a child, whatever its template says.
  const bool child = !modal && (dialogSpec.fStyle & (WS_CHILD | DS_CONTROL)) != 0;
  // A modal or popup dialog is owned, not a child, of the parent.
  dialogSpec.fParent = child ? parent : nullptr;
  if (child) dialogSpec.fStyle |= WS_CHILD;
  dialogSpec.fDialogProc = proc;
  HWND dialog = kvwin::CreateWindowFrom(dialogSpec);
  if (!dialog) return nullptr;
  if (child) {
    // The template places a child relative to its parent, while frames are kept in screen pixels:
    // 20 inside a parent at 100 becomes 120.
    RECT outer{};
    GetWindowRect(parent, &outer);
    frame = {outer.left + frame.left, outer.top + frame.top, outer.left + frame.right,
             outer.top + frame.bottom};
  }
  SetWindowPos(dialog, nullptr, frame.left, frame.top, frame.right - frame.left,
               frame.bottom - frame.top, SWP_NOZORDER);
  if (!child) kvwin::SetWindowOwner(dialog, parent);
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].fParent = dialog;
    items[i].fStyle |= WS_CHILD;
    // A control of a registered class gets the class's procedure.
    {
      kvwin::WindowTable& t = kvwin::Windows();
      // Held only for the class lookup and released at the end of this block, before the control
      // is created.
      std::lock_guard<std::recursive_mutex> lock(t.fMutex);
      for (const auto& c : t.fClasses)
        if (KvNameEquals(c.fName, items[i].fClass)) items[i].fProc = c.fProc;
    }
    // A control's frame is on the screen, as the dialog's is.
    const RECT& f = itemFrames[i];
    // A control that can't be created is left out, and the dialog still opens with the others.
    if (HWND control = kvwin::CreateWindowFrom(items[i]))
      SetWindowPos(control, nullptr, frame.left + f.left, frame.top + f.top, f.right - f.left,
                   f.bottom - f.top, SWP_NOZORDER);
  }
  return dialog;
}

// Builds the dialog, sends WM_INITDIALOG and then loops until EndDialog marks the window as ended.
// Each round takes one posted message, else due timers, else one turn of the hook. A failed build
// answers -1.
INT_PTR RunModal(const uint8_t* data, size_t size, HWND parent, DLGPROC proc, LPARAM param) {
  HWND dialog = BuildDialog(data, size, parent, proc, true);
  if (!dialog) return -1;
  // The shared pointer keeps the record readable after the window is destroyed, since the result
  // is taken from it at the end.
  std::shared_ptr<kvwin::Window> w = kvwin::FindWindowOf(dialog);
  // Comes before the loop, so a procedure that calls EndDialog here ends the dialog without a
  // single round.
  if (proc) SendMessageW(dialog, WM_INITDIALOG, 0, param);
  kvwin::IdleHook hook;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    // The hook is copied under the lock and called without it, so it may itself call
    // SetDialogIdleHook without deadlock. A hook set that way counts from the next dialog on.
    hook = Hook();
  }
  int idle = 0;
  kvwin::WindowTable& t = kvwin::Windows();
  auto ended = [&] {
    std::lock_guard<std::recursive_mutex> lock(t.fMutex);
    return w->fEnded;
  };
  // The procedure may also destroy the window without calling EndDialog, and then only IsWindow
  // ends the loop.
  while (!ended() && IsWindow(dialog)) {
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        // Ends the dialog; the quit stays for the program's own loop.
        PostQuitMessage(static_cast<int>(message.wParam));
        break;
      }
      DispatchMessageW(&message);
      idle = 0;
      continue;
    }
    if (idle >= kIdleRounds) {
      EndDialog(dialog, IDCANCEL);
      break;
    }
    // Due timers come before the user, as the system's queue has them.
    if (kvwin::DispatchDueTimers() > 0) {
      idle = 0;
      continue;
    }
    ++idle;
    if (hook)
      hook(dialog);
    else
      // Nobody plays the user: Enter, the default button's command.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  }
  INT_PTR result;
  {
    std::lock_guard<std::recursive_mutex> lock(t.fMutex);
    // A quit or a window destroyed early leaves fEnded unset and counts as a cancel.
    result = w->fEnded ? w->fResult : IDCANCEL;
  }
  if (IsWindow(dialog)) DestroyWindow(dialog);
  return result;
}

}  // namespace

INT_PTR DialogBoxIndirectParamW(HINSTANCE, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) {
  // The caller's template carries no size: it is read up to its last item.
  return RunModal(reinterpret_cast<const uint8_t*>(dialogTemplate),
                  std::numeric_limits<uint32_t>::max(), parent, proc, param);
}

INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) {
  // Template texts are UTF-16 in both variants, so nothing needs converting.
  return DialogBoxIndirectParamW(instance, dialogTemplate, parent, proc, param);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) {
  Found f = FindTemplate(instance, templateName);
  if (!f.fData) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  return RunModal(f.fData, f.fSize, parent, proc, param);
}

INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) {
  const auto raw = reinterpret_cast<uintptr_t>(templateName);
  // A value that fits in 16 bits is a resource number, not a pointer: 900 >> 16 is 0. Converting
  // it as a string would read from address 900.
  if (raw >> 16 == 0)
    return DialogBoxParamW(instance, MAKEINTRESOURCEW(static_cast<WORD>(raw)), parent, proc, param);
  const std::u16string name = KvFromCodePage(CP_ACP, templateName);
  return DialogBoxParamW(instance, name.c_str(), parent, proc, param);
}

HWND CreateDialogIndirectParamW(HINSTANCE, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param) {
  // There is no loop here: the call returns once WM_INITDIALOG has been handled, and the caller
  // must dispatch the dialog's messages.
  HWND dialog = BuildDialog(reinterpret_cast<const uint8_t*>(dialogTemplate),
                            std::numeric_limits<uint32_t>::max(), parent, proc, false);
  if (dialog && proc) SendMessageW(dialog, WM_INITDIALOG, 0, param);
  return dialog;
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param) {
  Found f = FindTemplate(instance, templateName);
  if (!f.fData) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  HWND dialog = BuildDialog(f.fData, f.fSize, parent, proc, false);
  if (dialog && proc) SendMessageW(dialog, WM_INITDIALOG, 0, param);
  return dialog;
}

// Only marks the dialog as ended. RunModal destroys the window after the current message returns,
// so the procedure can still read its controls after this call. A second call replaces the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<kvwin::Window> w = kvwin::FindWindowOf(dialog);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::recursive_mutex> lock(kvwin::Windows().fMutex);
  w->fEnded = true;
  w->fResult = result;
  return TRUE;
}

namespace kvwin {

// Parses the template without creating a window. A missing or malformed template gives an empty
// text, as one without a caption does.
std::u16string DialogTemplateCaption(HINSTANCE instance, LPCWSTR name) {
  const Found f = FindTemplate(instance, name);
  kvwin::WindowSpec dialog;
  std::vector<kvwin::WindowSpec> items;
  std::vector<RECT> itemFrames;
  RECT frame{};
  if (!f.fData || !ParseTemplate(f.fData, f.fSize, &dialog, &items, &frame, &itemFrames)) return {};
  return dialog.fText;
}

// An empty hook makes RunModal press Enter for the user. A dialog already running keeps the copy
// it took at its start.
void SetDialogIdleHook(IdleHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  Hook() = std::move(hook);
}

}  // namespace kvwin
