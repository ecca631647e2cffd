// The Effects page's watermark list: its load and save, and its links to
// the working device mode and the page's watermark combo box.
#include "oem/oemui/effectspage.h"
#include "oem/shared/oemdevmode.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

namespace {

// Copies the entry's look and text but leaves wmSelected and wmFirstPageOnly alone, so a caller
// that changes those must set them itself.
void TakeEntry(OemPrivateDevmode* dm, const WatermarkEntry& e) {
  OemSetFieldText(dm->wmName, e.name);
  OemSetFieldText(dm->wmText, e.text);
  OemSetFieldText(dm->wmFont, e.font);
  dm->wmAngle = e.angle;
  dm->wmFontSize = e.size;
  dm->wmDirection = e.direction;
  dm->wmShadeLevel = e.shade;
  dm->wmFontStyle = e.style;
  dm->wmColor = e.colour;
}

}  // namespace

// Sets up the string source, the none text and the untitled names, then loads the pool. If the
// pool can't be loaded, the default entries take its place. A null p is passed on as null printer
// details.
void CEffectsPage::LoadWatermarks(OemPrivateDevmode* dm, OEMCUIPPARAM* p, BOOL restricted,
                                  HMODULE strings) {
  CWatermarkEditor& w = fWatermarks;
  w.hStringLibrary = strings;
  WCHAR none[kUiTextChars] = {};
  w.noneText = w.LoadResString(kIdsNone, none) ? KvWide(none) : u" [none]";
  w.InitUntitledNames();
  if (w.LoadPool(p, restricted))
    w.LoadNoneEntry(p ? p->hPrinter : nullptr, p ? p->pPrinterName : nullptr, dm,
                    p ? p->pPublicDM : nullptr);
  else
    w.ResetDefaultEntries();
  // Runs after both branches, so default entries are written back just as a loaded pool is.
  w.SavePool(p);
}

// Falls back to the none watermark when the list has no entry of the name in the device mode. A
// name that is still listed leaves the device mode as it is.
void CEffectsPage::ResetMissingWatermark(OemPrivateDevmode* dm, const PrinterContext* context) {
  if (!dm || fWatermarks.HasEntry(OemFieldText(dm->wmName))) return;
  CWatermarkEditor& w = fWatermarks;
  WCHAR text[kUiTextChars] = {};
  const std::u16string none = w.LoadResString(kIdsNone, text) ? KvWide(text) : u" [none]";
  WCHAR face[kUiTextChars] = {};
  w.GetDialogFontName(face);
  WatermarkEntry e;
  e.name = e.text = none;
  e.font = KvWide(face);
  e.angle = static_cast<DWORD>(w.GetDiagonalAngle(context));
  e.size = 80;
  e.shade = 1;
  TakeEntry(dm, e);
  dm->wmSelected = 0;
  dm->wmFirstPageOnly = 0;
}

void CEffectsPage::FillWatermarkCombo(HWND combo) {
  fWatermarks.EnsureNoneEntry();
  for (const WatermarkEntry& e : fWatermarks.entries) {
    if ((e.flags & kWatermarkHidden) || e.name.empty()) continue;
    // A name already in the combo is skipped, so filling the same combo twice adds no second copy.
    if (FindWatermarkComboIndex(combo, e.name) >= 0) continue;
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
  }
}

// Compares the whole text exactly, case included, which CB_FINDSTRINGEXACT would not do. Returns
// -1 when no entry matches.
int CEffectsPage::FindWatermarkComboIndex(HWND combo, const std::u16string& name) const {
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    // CB_GETLBTEXT also writes a terminator, so the buffer has room for one more character, which
    // the second resize cuts off.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    if (text == name) return static_cast<int>(i);
  }
  return -1;
}

void CEffectsPage::ApplySelectedWatermark(HWND combo, OemPrivateDevmode* dm) {
  const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (!dm || at < 0) return;
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
  std::u16string name(static_cast<size_t>(length < 0 ? 0 : length) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(name.data()));
  name.resize(name.size() - 1);
  WatermarkEntry* e = fWatermarks.FindEntry(name);
  if (!e || (e->flags & kWatermarkHidden)) return;
  TakeEntry(dm, *e);
  // Direction 0 means diagonal: the stored angle gives way to the current diagonal one, in the
  // list entry as well as in the device mode.
  if (dm->wmDirection == 0) dm->wmAngle = e->angle = static_cast<DWORD>(fWatermarks.diagonalAngle);
}

// Refreshes the entries of direction 0 for the context's paper; entries with another direction
// keep their own angle.
void CEffectsPage::UpdateDiagonalAngles(const PrinterContext* context) {
  const auto angle = static_cast<DWORD>(fWatermarks.GetDiagonalAngle(context));
  for (WatermarkEntry& e : fWatermarks.entries)
    if (e.direction == 0) e.angle = angle;
}
