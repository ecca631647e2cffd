// The watermark details dialog over the Effects page's watermark list.
#include "oem/oemui/watermarkdetails.h"

#include <algorithm>
#include <string>

#include "oem/oemui/effectspage.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/shared/oemdevmode.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/comboex.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/windowansi.h"
#include "platform/win32/window/winuser.h"

namespace {

// Runs the dialog that edits the watermark list and picks the one to print. The dialog procedure
// finds the page's CWatermarkDetails and hands it each message; OnMessage and OnCommand pass the
// work on. Three copies of the data must agree: the entries in fEditor, the list box rows, and
// `descriptor`, which holds the values on screen for the entry fCurrent points to. ShowEntry loads
// an entry into the descriptor and controls, StoreDescriptor writes it back, and only OK copies it
// to the working device mode. While fQuiet is set, edit notifications caused by the code itself
// are ignored.
bool Checked(HWND control) { return SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED; }
void Check(HWND control, bool on) { SendMessageW(control, BM_SETCHECK, on ? BST_CHECKED : 0, 0); }
void Enable(HWND control, bool on) { EnableWindow(control, on ? TRUE : FALSE); }
LONG ComboSelected(HWND combo) {
  return static_cast<LONG>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

// Reads up to 256 characters plus the terminator; longer text is cut off there.
std::u16string WindowTextOf(HWND window) {
  WCHAR text[257] = {};
  GetWindowTextW(window, text, 257);
  return text;
}

std::u16string Digits(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Reads the leading digits and stops at the first other character: "12a" gives 12, and empty text
// gives 0. The cap is applied at each digit, so a long run of digits cannot overflow: 99999
// followed by 9 would be 999999 and becomes 100000.
int NumberOf(const std::u16string& text) {
  long value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = std::min(value * 10 + (c - u'0'), 100000L);
  }
  return static_cast<int>(value);
}

// Font enumeration callback. It returns 1 for skipped fonts as well, because 0 would end the
// enumeration. The exact search before adding keeps a face from being listed twice.
int AddFace(const ENUMLOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM param) {
  if (type != TRUETYPE_FONTTYPE) return 1;
  HWND combo = reinterpret_cast<HWND>(param);
  const WCHAR* face = font->elfLogFont.lfFaceName;
  if (SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                   reinterpret_cast<LPARAM>(face)) < 0)
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(face));
  return 1;
}

// Gives the face's row in the combo, or a negative value when it is not listed. Starting at -1
// searches the combo from its first row.
LONG FindFace(HWND combo, const std::u16string& face) {
  return static_cast<LONG>(SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>(face.c_str())));
}

}  // namespace

// WM_INITDIALOG brings the page context in lParam, and it is kept in DWLP_USER for the messages
// after it. A message that arrives earlier finds no context there and is refused. The checks cover
// the page, feature rules, sheet and its device mode, which the handlers use without testing
// again; the preview may be null and is tested in PaintPreview.
INT_PTR CWatermarkDetails::WatermarkDetailsDlgProc(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam) {
  PageContext* context = message == WM_INITDIALOG
                             ? reinterpret_cast<PageContext*>(lParam)
                             : reinterpret_cast<PageContext*>(GetWindowLongPtrW(window, DWLP_USER));
  auto* page = context ? dynamic_cast<CEffectsPage*>(context->page) : nullptr;
  if (!page || !context->featureRules || !page->Sheet() || !page->Sheet()->pOEMDM) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  CWatermarkDetails& d = page->Details();
  d.fWindow = window;
  if (message == WM_INITDIALOG) SetWindowLongPtrW(window, DWLP_USER, lParam);
  return d.OnMessage(*context, message, wParam, lParam);
}

LONG CWatermarkDetails::SelectedItem() const {
  return static_cast<LONG>(SendMessageW(Control(kWmList), LB_GETCURSEL, 0, 0));
}

// Gives empty text when no row is selected (index -1) or the list box reports an error. The buffer
// has one extra character for the terminator LB_GETTEXT writes, which the final resize removes.
std::u16string CWatermarkDetails::ItemText(LONG index) const {
  HWND list = Control(kWmList);
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (index < 0 || length < 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// The row is looked up at each call because adding and deleting rows can move it.
LONG CWatermarkDetails::NoneItem() const {
  return fEditor.FindListIndex(Control(kWmList), fEditor.noneText);
}

// Also false when there is no current entry, so callers need no null test of their own.
bool CWatermarkDetails::Editable() const {
  return fCurrent && !(fCurrent->flags & kWatermarkReadOnly);
}

// Setting an edit's text sends EN_CHANGE before the call returns. Without fQuiet, OnType would
// take this for typing and rename the current entry.
void CWatermarkDetails::SetMessage(const std::u16string& text) {
  fQuiet = TRUE;
  SetWindowTextW(Control(kWmMessage), text.c_str());
  fQuiet = FALSE;
}

// The array is cleared first so that nothing of a longer old text remains behind a shorter new
// one. textLength gets the number of characters copied, and ApplyToDevmode uses it to tell whether
// there is a message.
void CWatermarkDetails::SetDescriptorText(const std::u16string& text) {
  std::fill(std::begin(descriptor.text), std::end(descriptor.text), u'\0');
  const size_t n = std::min<size_t>(text.size(), 255);
  std::copy_n(text.begin(), n, descriptor.text);
  descriptor.textLength = static_cast<int32_t>(n);
}

// Muted for the same reason as SetMessage: OnNumber would otherwise handle the new text as typed
// input.
void CWatermarkDetails::SetNumber(int id, int value) {
  fQuiet = TRUE;
  SetWindowTextW(Control(id), Digits(value).c_str());
  fQuiet = FALSE;
}

// The up-down beside an edit moves from the edit's value.
void CWatermarkDetails::FollowEdit(int id, int value) {
  SendMessageW(Control(id == kWmSize ? kWmSizeSpin : kWmAngleSpin), UDM_SETPOS, 0,
               static_cast<LPARAM>(value));
}

// Tries the wanted face, then the dialog's own font, then the first face in the combo. Only when
// the combo is empty does the wanted name come back although it is not listed.
std::u16string CWatermarkDetails::FaceOrFallback(const std::u16string& face) const {
  HWND faces = Control(kWmFace);
  if (FindFace(faces, face) >= 0) return face;
  WCHAR dialogFace[kUiTextChars] = {};
  fEditor.GetDialogFontName(dialogFace);
  if (FindFace(faces, dialogFace) >= 0) return dialogFace;
  const LRESULT length = SendMessageW(faces, CB_GETLBTEXTLEN, 0, 0);
  if (length <= 0) return face;
  std::u16string first(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(faces, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first.data()));
  first.resize(static_cast<size_t>(length));
  return first;
}

// The rows of the style, shade and colour combos double as the stored values: ShowEntry selects by
// value, and OnCommand stores the selected row. The order in which texts are added here must
// therefore stay as it is.
void CWatermarkDetails::FillLists(PageContext& context) {
  WCHAR text[kUiTextChars];
  HDC screen = GetDC(nullptr);
  // With no face name given, EnumFontsW calls AddFace once for each face on the screen device,
  // which fills the font combo.
  EnumFontsW(screen, nullptr, &AddFace, reinterpret_cast<LPARAM>(Control(kWmFace)));
  ReleaseDC(nullptr, screen);
  static const char16_t* const kShades[] = {u"Lightest",     u"Lighter", u"Light",
                                            u"Medium Light", u"Medium",  u"Medium Dark",
                                            u"Dark",         u"Darker",  u"Darkest"};
  static const char16_t* const kStyles[] = {u"Regular", u"Bold", u"Italic", u"Bold Italic"};
  static const char16_t* const kColours[] = {u"Gray", u"Red",  u"Yellow", u"Green",
                                             u"Cyan", u"Blue", u"Magenta"};
  // Uses the resource string when it loads and the built-in English text otherwise. Shades take
  // strings 730 to 738 and styles 739 to 742.
  auto add = [&](int id, UINT string, const char16_t* fallback) {
    const WCHAR* shown = fEditor.LoadResString(string, text) ? text : fallback;
    SendMessageW(Control(id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
  };
  for (UINT i = 0; i < 9; ++i) add(kWmShade, 730 + i, kShades[i]);
  for (UINT i = 0; i < 4; ++i) add(kWmStyle, 739 + i, kStyles[i]);
  // A device printing in grey alone offers grey alone; each colour shows
  // its swatch.
  const int colours = context.featureRules->workingDevmode.colorMode == 1 ? 1 : 7;
  // A list left from an earlier filling is freed before its handle is overwritten.
  FreeSwatches();
  fSwatches = ImageList_Create(41, 11, ILC_COLOR16, 0, 1);
  SendMessageW(Control(kWmColour), CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(fSwatches));
  for (int i = 0; i < colours; ++i) {
    const WCHAR* shown =
        fEditor.LoadResString(754 + static_cast<UINT>(i), text) ? text : kColours[i];
    const int image = ImageList_Add(
        fSwatches, LoadBitmapW(OemModuleInstance(), MAKEINTRESOURCEW(static_cast<WORD>(194 + i))),
        nullptr);
    COMBOBOXEXITEMW item{};
    item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    // -1 appends the item at the end, so the row equals the colour code: the third item added gets
    // row 2.
    item.iItem = -1;
    item.pszText = const_cast<LPWSTR>(shown);
    // The normal and the selected image are the same, so the swatch stays unchanged when its row
    // is selected.
    item.iImage = item.iSelectedImage = image;
    SendMessageW(Control(kWmColour), CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
}

// The bitmaps are fetched through the image list, so they have to be deleted before the list is
// destroyed. Clearing the handle makes a second call do nothing.
void CWatermarkDetails::FreeSwatches() {
  if (!fSwatches) return;
  for (int i = 0; i < ImageList_GetImageCount(fSwatches); ++i)
    DeleteObject(KvImageListImage(fSwatches, i));
  ImageList_Destroy(fSwatches);
  fSwatches = nullptr;
}

// Direction 0 is diagonal, 1 horizontal and 2 a custom angle. The angle edit and its up-down are
// enabled for direction 2 alone, and only on an editable entry, but the number is shown in each
// case: a horizontal entry shows 0 in a disabled edit.
void CWatermarkDetails::ShowDirection(DWORD direction, DWORD angle) {
  Check(Control(kWmDiagonal), direction == 0);
  Check(Control(kWmHorizontal), direction == 1);
  Check(Control(kWmCustom), direction == 2);
  const bool custom = direction == 2 && Editable();
  Enable(Control(kWmAngle), custom);
  Enable(Control(kWmAngleSpin), custom);
  SetNumber(kWmAngle, static_cast<int>(angle));
  SendMessageW(Control(kWmAngleSpin), UDM_SETPOS, 0, static_cast<LPARAM>(angle));
}

// Delete is off for the None entry, for a read-only entry and when there is no current entry. The
// test for at >= 0 matters because both lookups can be negative: with nothing selected and no None
// row, -1 would equal -1.
void CWatermarkDetails::UpdateDeleteButton() {
  const LONG at = SelectedItem();
  const bool off = (at >= 0 && at == NoneItem()) || !fCurrent ||
                   fCurrent->name == fEditor.noneText || !Editable();
  Enable(Control(kWmDelete), !off);
}

// This also switches the Delete button, so OnSelect calls UpdateDeleteButton afterwards to turn it
// off again for None. The two angle controls depend on the descriptor's direction, so the
// descriptor must already describe the entry being shown.
void CWatermarkDetails::EnableAttributeControls(bool enable) {
  for (int id :
       {kWmDelete, kWmMessage, kWmDiagonal, kWmHorizontal, kWmCustom, kWmFace, kWmColour, kWmShade,
        kWmStyle, kWmSize, kWmSizeSpin, kWmMessageGroup, kWmAngleGroup, kWmFontGroup, kWmNameLabel,
        kWmShadeLabel, kWmSizeLabel, kWmStyleLabel, kWmColourLabel})
    Enable(Control(id), enable);
  Enable(Control(kWmAngle), enable && descriptor.direction == 2);
  Enable(Control(kWmAngleSpin), enable && descriptor.direction == 2);
}

// Loads the current entry into the descriptor and the controls. The combos must be filled before
// this runs, because faces are searched in them and the other values are set as row numbers.
void CWatermarkDetails::ShowEntry() {
  if (!fCurrent) return;
  WatermarkEntry& e = *fCurrent;
  descriptorName = e.name;
  SetDescriptorText(e.text);
  // The replacement is written to the entry itself, so a face that is not installed is lost from
  // it as soon as the entry is shown.
  e.font = FaceOrFallback(e.font);
  std::fill(std::begin(descriptor.fontFace), std::end(descriptor.fontFace), u'\0');
  std::copy_n(e.font.begin(), std::min<size_t>(e.font.size(), 255), descriptor.fontFace);
  descriptor.direction = static_cast<int32_t>(e.direction);
  // Only a custom direction uses the entry's saved angle. Diagonal takes the editor's
  // diagonalAngle and horizontal takes 0, whatever the entry holds.
  descriptor.angle = static_cast<int32_t>(e.direction == 0   ? fEditor.diagonalAngle
                                          : e.direction == 1 ? 0
                                                             : static_cast<LONG>(e.angle));
  descriptor.size = static_cast<int32_t>(e.size);
  descriptor.shadeIndex = static_cast<int32_t>(e.shade);
  descriptor.style = static_cast<int32_t>(e.style);
  descriptor.colourCode = static_cast<int32_t>(e.colour);
  SetMessage(e.text);
  ShowDirection(e.direction, static_cast<DWORD>(descriptor.angle));
  // `spare` holds the row of the face in the font combo.
  descriptor.spare = FindFace(Control(kWmFace), e.font);
  SendMessageW(Control(kWmFace), CB_SETCURSEL, static_cast<WPARAM>(descriptor.spare), 0);
  SendMessageW(Control(kWmColour), CB_SETCURSEL, e.colour, 0);
  // Nine shades use rows 0 to 8 and four styles rows 0 to 3. A larger stored value, such as shade
  // 9, becomes -1 and leaves the combo with no selection.
  SendMessageW(Control(kWmShade), CB_SETCURSEL, e.shade <= 8 ? e.shade : WPARAM(-1), 0);
  SendMessageW(Control(kWmStyle), CB_SETCURSEL, e.style <= 3 ? e.style : WPARAM(-1), 0);
  SetNumber(kWmSize, static_cast<int>(e.size));
  SendMessageW(Control(kWmSizeSpin), UDM_SETPOS, 0, static_cast<LPARAM>(e.size));
}

// Writes the attributes on screen back to the current entry. It must run while fCurrent still
// points to the entry being left. Name and text are not written here, since OnType changes them in
// the entry during typing.
void CWatermarkDetails::StoreDescriptor() {
  if (!fCurrent) return;
  WatermarkEntry& e = *fCurrent;
  e.direction = static_cast<DWORD>(std::clamp(descriptor.direction, 0, 2));
  e.font = FaceOrFallback(descriptor.fontFace);
  // The descriptor takes over the face that was settled on, so that CheckChanged and
  // ApplyToDevmode, which follow in OnOk, see the same font as the entry.
  std::fill(std::begin(descriptor.fontFace), std::end(descriptor.fontFace), u'\0');
  std::copy_n(e.font.begin(), std::min<size_t>(e.font.size(), 255), descriptor.fontFace);
  e.colour = static_cast<DWORD>(descriptor.colourCode);
  e.shade = static_cast<DWORD>(descriptor.shadeIndex);
  e.style = static_cast<DWORD>(descriptor.style);
  e.angle = static_cast<DWORD>(descriptor.angle);
  e.size = static_cast<DWORD>(descriptor.size);
}

// Gives a new entry the look of the current one, with its own name and text. Flags are not copied,
// so a copy of a read-only entry does not become read-only; callers set kWatermarkEditable
// themselves. Without a current entry the attributes stay as they were.
void CWatermarkDetails::CopyCurrentAttributes(WatermarkEntry* entry, const std::u16string& name,
                                              const std::u16string& text) const {
  entry->name = name;
  entry->text = text;
  if (!fCurrent) return;
  entry->font = fCurrent->font;
  entry->angle = fCurrent->angle;
  entry->direction = fCurrent->direction;
  entry->size = fCurrent->size;
  entry->shade = fCurrent->shade;
  entry->style = fCurrent->style;
  entry->colour = fCurrent->colour;
}

// Fills the list and selects the watermark named in the working device mode. The None entry is
// ensured first because it is the fallback for fCurrent further down.
void CWatermarkDetails::InitDialog(PageContext& context) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  HWND list = Control(kWmList);
  fEditor.EnsureNoneEntry();
  for (auto it = fEditor.entries.begin(); it != fEditor.entries.end();) {
    if (it->name.empty()) {
      // erase returns the following entry, so the loop continues without a step; stepping as well
      // would skip one.
      it = fEditor.entries.erase(it);
      continue;
    }
    // Hidden entries get no row but remain in fEditor.entries, and OnSelect adds them to the row
    // count when it checks the limit.
    if (!(it->flags & kWatermarkHidden))
      SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(it->name.c_str()));
    ++it;
  }
  const std::u16string name = OemFieldText(w.wmName);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(fEditor.FindListIndex(list, name)), 0);
  descriptorName = fPreviousName = name;
  fCurrent = fEditor.FindEntry(name);
  // A name that matches no entry falls back to None, so that ShowEntry has something to show.
  if (!fCurrent) fCurrent = fEditor.FindEntry(fEditor.noneText);
  SendMessageW(Control(kWmMessage), EM_LIMITTEXT, kMessageChars, 0);
  SendMessageW(Control(kWmSize), EM_LIMITTEXT, 3, 0);
  // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word: angles run
  // from 0 to kMaxAngle and sizes from 1 to kMaxSize.
  SendMessageW(Control(kWmAngleSpin), UDM_SETRANGE, 0, MAKELPARAM(kMaxAngle, 0));
  SendMessageW(Control(kWmSizeSpin), UDM_SETRANGE, 0, MAKELPARAM(kMaxSize, 1));
  // The order matters: ShowEntry selects rows in the combos that FillLists has just filled, and
  // UpdateDeleteButton then goes by the entry shown.
  FillLists(context);
  ShowEntry();
  UpdateDeleteButton();
  // Typing over None creates an entry, so the message edit is disabled when the list is already
  // full.
  if (SendMessageW(list, LB_GETCOUNT, 0, 0) > kWatermarkUserValues && name == fEditor.noneText)
    Enable(Control(kWmMessage), false);
  if (!Editable()) EnableAttributeControls(false);
  SendMessageW(Control(kWmMessage), EM_SETSEL, 0, -1);
  SetFocus(Control(kWmMessage));
  fEditor.MarkUsedUntitledNames(list);
  fEditor.RemoveDuplicateNone(list);
  // Set whatever row is selected. OnType tests the selected row as well before it treats typing as
  // a new watermark.
  fNoneSelected = fNoneWasSelected = TRUE;
  fNewPending = FALSE;
  currentGone = FALSE;
}

// A watermark and poster printing are not kept on together: selecting a watermark, typing a
// message and New each come here and select option 0 of the poster feature. Nothing is done when
// the feature is not available.
void CWatermarkDetails::PosterOff(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  if (r.IsPosterPrintingAvailable())
    SelectFeatureOption(r.sheetParam, u"KVPosterPrinting", 0, OEMCUIP_DOCPROP);
}

// Moves from one entry to another. StoreDescriptor has to come before fCurrent changes; called
// later, it would write the old entry's attributes into the newly selected one.
void CWatermarkDetails::OnSelect(PageContext& context) {
  HWND list = Control(kWmList);
  const LRESULT count =
      SendMessageW(list, LB_GETCOUNT, 0, 0) + static_cast<LRESULT>(fEditor.CountHiddenEntries());
  fNoneWasSelected = FALSE;
  fEditor.RemoveDuplicateNone(list);
  // Choosing another row makes a new entry permanent: Cancel no longer drops it.
  fNewPending = FALSE;
  fQuiet = TRUE;
  StoreDescriptor();
  const std::u16string name = ItemText(SelectedItem());
  fNameBefore = fPreviousName;
  fPreviousName = name;
  fCurrent = fEditor.FindEntry(name);
  if (!fCurrent) fCurrent = fEditor.FindEntry(fEditor.noneText);
  ShowEntry();
  fQuiet = FALSE;
  // Done after ShowEntry, because the angle controls follow the direction that has just been
  // loaded.
  EnableAttributeControls(Editable());
  UpdateDeleteButton();
  const LONG at = SelectedItem();
  if (at >= 0 && at == NoneItem()) {
    // None has been chosen. Its message edit stays usable while there is room, as typing there
    // starts a new watermark; poster printing is left as it is.
    fNoneWasSelected = TRUE;
    if (count > kWatermarkUserValues) Enable(Control(kWmMessage), false);
    fNoneSelected = TRUE;
  } else {
    if (at < 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(NoneItem() + 1), 0);
    if (Editable()) Enable(Control(kWmMessage), true);
    fNoneSelected = FALSE;
    PosterOff(context);
  }
  RepaintPreview(FALSE);
}

// Runs at each change of the message and keeps the entry, its list row and the descriptor in step.
// A name not yet listed replaces the old row: with "Draft" selected, typing "Drafts" deletes the
// "Draft" row, adds "Drafts" and selects it. A name that another row holds is made unique first.
// Texts that are refused leave the entry as it was.
void CWatermarkDetails::OnType(PageContext& context) {
  if (fQuiet || !fCurrent) return;
  HWND list = Control(kWmList);
  const std::u16string text = WindowTextOf(Control(kWmMessage));
  if (MatchesLocalizedNone(text.c_str(), fEditor.hStringLibrary)) {
    WCHAR message[kUiTextChars], caption[kUiTextChars];
    const WCHAR* shown = fEditor.LoadResString(875, message)
                             ? message
                             : u"This name can not be saved because the name is either reserved, "
                               u"in use or zero-length.";
    MessageBoxW(nullptr, shown, fEditor.LoadResString(876, caption) ? caption : u"Warning",
                MB_ICONWARNING);
    return;
  }
  const LONG none = NoneItem();
  // Typing over None must not rename None. A new entry is made with None's attributes, and
  // clearing fNoneSelected lets the next keystroke edit that entry and not create another.
  if (fNoneSelected && SelectedItem() == none && !text.empty()) {
    WatermarkEntry* made = fEditor.AppendEntry();
    CopyCurrentAttributes(made, text, text);
    made->flags = kWatermarkEditable;
    fCurrent = made;
    fNoneSelected = FALSE;
  }
  // A row's text is changed by deleting the row and adding a new one. The None row is spared, so
  // it stays in the list when a new entry is typed over it.
  auto dropSelected = [&] {
    const LONG at = SelectedItem();
    if (at >= 0 && at != none) SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
  };
  std::u16string name = text, shownText = text;
  bool keep = false;  // the entry keeps its previous name
  if (fEditor.FindListIndex(list, text) < 0) {
    dropSelected();
  } else if (!text.empty() && ItemText(SelectedItem()) == text) {
    keep = true;  // the same name again
  } else {
    // Another entry has the name: it takes a free number; when all are
    // taken the entry keeps the name it had.
    if (!fEditor.MakeUniqueName(&name)) keep = true;
    if (!keep) {
      dropSelected();
      // The list needs the numbered name to tell entries apart, but the message to print is stored
      // without the number.
      shownText = name;
      StripNumberSuffix(&shownText);
    }
  }
  // An emptied edit must not leave an entry without a name, so the entry falls back to the last
  // accepted name as both name and text. The descriptor's text becomes empty, which sends
  // ApplyToDevmode to the entry's name.
  if (text.empty()) {
    fCurrent->name = fCurrent->text = fPreviousName;
    Enable(Control(kWmDelete), false);
    SetDescriptorText(u"");
    descriptorName.clear();
  } else if (!keep) {
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    fCurrent->name = name;
    fCurrent->text = shownText;
    // The row is searched again after adding, since the list box decides where the new string
    // goes.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(fEditor.FindListIndex(list, name)), 0);
    Enable(Control(kWmDelete), true);
    SetDescriptorText(shownText);
    descriptorName = name;
    fPreviousName = name;
  }
  PosterOff(context);
  RepaintPreview(FALSE);
}

// Creates an entry under a free untitled name with the attributes now on screen. StoreDescriptor
// runs first, so that changes not yet saved stay with the current entry and also reach the copy.
void CWatermarkDetails::OnNew(PageContext& context) {
  WCHAR text[kUiTextChars], caption[kUiTextChars];
  if (fEditor.CountEntries() > kWatermarkUserValues) {
    MessageBoxW(fWindow,
                fEditor.LoadResString(3827, text)
                    ? text
                    : u"The maximum number of watermarks has been saved on your computer.  You "
                      u"must delete some before more can be saved.",
                fEditor.LoadResString(851, caption) ? caption : u"Watermark Details",
                MB_ICONWARNING);
    return;
  }
  StoreDescriptor();
  HWND list = Control(kWmList);
  std::u16string name;
  // With no untitled name free, nothing is created and the current entry stays selected.
  if (!fEditor.TakeUntitledName(list, &name)) return;
  std::u16string message = name;
  StripNumberSuffix(&message);
  fNoneSelected = FALSE;
  fQuiet = TRUE;
  SetMessage(message);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(fEditor.FindListIndex(list, name)), 0);
  WatermarkEntry* made = fEditor.AppendEntry();
  // The copy reads fCurrent, so it has to come before fCurrent is moved to the new entry.
  CopyCurrentAttributes(made, name, message);
  made->flags = kWatermarkEditable;
  fCurrent = made;
  fPreviousName = name;
  ShowEntry();
  UpdateDeleteButton();
  // Until another row is chosen, the entry is deleted or OK is pressed, Cancel and closing the
  // dialog remove the new entry again.
  fNewPending = TRUE;
  fQuiet = FALSE;
  // The entry left behind may have been None or read-only with its controls disabled; the new one
  // is editable.
  EnableAttributeControls(true);
  SendMessageW(Control(kWmMessage), EM_SETSEL, 0, -1);
  SetFocus(Control(kWmMessage));
  PosterOff(context);
  RepaintPreview(FALSE);
}

// Deletes the selected watermark after asking, then falls back to None. Read-only entries are
// refused even if the command arrives while the button is disabled.
void CWatermarkDetails::OnDelete(PageContext& context) {
  (void)context;
  WCHAR text[kUiTextChars], caption[kUiTextChars];
  if (!fCurrent || !Editable()) return;
  fQuiet = TRUE;
  OEMCUIPPARAM* p = fEditor.pageSheetParam;
  HANDLE writer = nullptr;
  int reopened = 0;
  // The printer is opened only to learn whether writing to it is restricted; without a sheet, that
  // is assumed. If so, the deleted name is recorded further down.
  const int restricted = p ? fEditor.OpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM,
                                                         &writer, &reopened)
                           : 1;
  // The handle is closed only when the call reports that it opened one; otherwise it is not this
  // method's to close.
  if (reopened && writer) ClosePrinter(writer);
  const int answer = MessageBoxW(
      fWindow,
      fEditor.LoadResString(877, text) ? text : u"Are you sure want to delete the selected item?",
      fEditor.LoadResString(876, caption) ? caption : u"Warning", MB_ICONWARNING | MB_OKCANCEL);
  if (answer != IDOK) {
    fQuiet = FALSE;
    return;
  }
  HWND list = Control(kWmList);
  // The name is read before the row goes, because the entry and its untitled name are both found
  // by it.
  const LONG at = SelectedItem();
  const std::u16string name = ItemText(at);
  fEditor.ReleaseUntitledName(name);
  SendMessageW(list, LB_DELETESTRING, static_cast<WPARAM>(at), 0);
  if (WatermarkEntry* gone = fEditor.FindEntry(name)) {
    if (restricted) fEditor.AppendDeletedName(name);
    fEditor.RemoveEntry(gone);
  }
  // The old pointer referred to the entry just removed, so it must be replaced before ShowEntry or
  // UpdateDeleteButton uses it.
  fCurrent = fEditor.FindEntry(fEditor.noneText);
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(NoneItem()), 0);
  UpdateDeleteButton();
  ShowEntry();
  fNewPending = FALSE;
  fNoneSelected = fNoneWasSelected = TRUE;
  fPreviousName = fEditor.noneText;
  SendMessageW(Control(kWmMessage), EM_SETSEL, 0, -1);
  SetFocus(Control(kWmMessage));
  fQuiet = FALSE;
  RepaintPreview(FALSE);
}

// Handles the size and angle edits in two ways. While the user types, an empty or unfinished
// number is tolerated; when the focus leaves, the edit is given a complete value. In both cases
// the up-down follows the number and the preview is repainted.
void CWatermarkDetails::OnNumber(PageContext& context, int id, bool leaving) {
  if (fQuiet) return;
  const bool size = id == kWmSize;
  const int limit = size ? kMaxSize : kMaxAngle;
  const std::u16string text = WindowTextOf(Control(id));
  int value = NumberOf(text);
  if (!leaving) {
    // Text with anything but digits is replaced by the last good value from the descriptor.
    // Position 3 puts the caret behind the longest size, which has three digits.
    if (!text.empty() && !IsAllDigits(text.c_str())) {
      value = size ? descriptor.size : descriptor.angle;
      SetNumber(id, value);
      SendMessageW(Control(id), EM_SETSEL, 3, 3);
    } else if (value > limit) {
      value = limit;
      SetNumber(id, value);
    }
    if (!text.empty()) FollowEdit(id, value);
    if (!size) {
      // An empty edit counts as angle 0 for now, and the preview waits until a digit is typed or
      // the focus leaves.
      descriptor.angle = value;
      if (text.empty()) return;
    } else {
      // No watermark has size 0: the job's size stands in while typing.
      descriptor.size = value == 0
                            ? static_cast<int32_t>(context.featureRules->workingDevmode.wmFontSize)
                            : value;
    }
  } else {
    // A size left empty or at 0 goes back to the size last stored in the entry, or 80 without an
    // entry. Angle 0 is valid, so only an empty angle edit is filled this way.
    if (size && (text.empty() || value == 0))
      value = fCurrent ? static_cast<int>(fCurrent->size) : 80;
    else if (!size && text.empty())
      value = fCurrent ? static_cast<int>(fCurrent->angle) : 0;
    value = std::min(value, limit);
    SetNumber(id, value);
    FollowEdit(id, value);
    if (size)
      descriptor.size = value;
    else
      descriptor.angle = value;
  }
  RepaintPreview(FALSE);
}

// Brings both edits into range and plain form without waiting for a focus change. Comparing text
// also removes leading zeros: "007" reads as 7, differs from "7" and is rewritten.
void CWatermarkDetails::LimitNumbers() {
  for (int id : {kWmAngle, kWmSize}) {
    const std::u16string text = WindowTextOf(Control(id));
    if (text.empty()) continue;  // the edit's focus loss fills it
    const int value = std::min(NumberOf(text), id == kWmSize ? kMaxSize : kMaxAngle);
    if (Digits(value) != text) SetNumber(id, value);
  }
}

// The map is a row of pairs, control id and then help topic, ended by two zeros; a new control
// needs both numbers before that end. Settings that can be locked on the printer get their topic
// through LockableTopic.
void CWatermarkDetails::OnHelp(PageContext& context, HWND control, UINT command) {
  HANDLE printer = static_cast<CEffectsPage*>(context.page)->Sheet()->hPrinter;
  auto topic = [&](LPCWSTR setting, DWORD plain) {
    return pagekit::LockableTopic(printer, setting, plain);
  };
  const DWORD none = pagekit::kNoHelp;
  const DWORD map[] = {
      kWmListGroup,
      none,
      kWmList,
      14017,
      kWmNew,
      14094,
      kWmDelete,
      15296,
      kWmMessageGroup,
      none,
      kWmMessage,
      topic(u"WMText", 15055),
      kWmAngleGroup,
      none,
      kWmDiagonal,
      14018,
      kWmHorizontal,
      14037,
      kWmCustom,
      14004,
      kWmAngle,
      14073,
      kWmAngleSpin,
      14073,
      kWmFontGroup,
      none,
      kWmNameLabel,
      none,
      kWmFace,
      topic(u"WMFont", 14093),
      kWmColourLabel,
      none,
      kWmColour,
      topic(u"WMColor", 14096),
      kWmShadeLabel,
      none,
      kWmShade,
      topic(u"WMShadeLevel", 14095),
      kWmSizeLabel,
      none,
      kWmSize,
      topic(u"WMFontSize", 15057),
      kWmSizeSpin,
      topic(u"WMFontSize", 14097),
      kWmStyleLabel,
      none,
      kWmStyle,
      topic(u"WMFontStyle", 14098),
      static_cast<DWORD>(pagekit::ShownPreviewFrame(context.featureRules->workingDevmode)),
      14060,
      0,
      0};
  const auto& sheetDm = *static_cast<const OemPrivateDevmode*>(
      static_cast<CEffectsPage*>(context.page)->Sheet()->pOEMDM);
  pagekit::OpenHelp(control, sheetDm, command, reinterpret_cast<ULONG_PTR>(map));
}

// Shows the hand over either preview frame, because a click there turns the page. Cursor position
// and window rectangles are both in screen coordinates and can be compared directly. A dialog
// returns its result through DWLP_MSGRESULT; TRUE there keeps default handling from setting the
// cursor again.
void CWatermarkDetails::ShowCursor() const {
  POINT at{};
  GetCursorPos(&at);
  bool over = false;
  for (int id : {kPreviewPortraitFrame, kPreviewLandscapeFrame}) {
    RECT frame{};
    over = over || (GetWindowRect(Control(id), &frame) && PtInRect(&frame, at));
  }
  SetCursor(LoadCursorW(nullptr, over ? IDC_HAND : IDC_ARROW));
  SetWindowLongPtrW(fWindow, DWLP_MSGRESULT, TRUE);
}

// Compares the descriptor with the sheet's device mode and not with the working one. It only ever
// sets `changed`; the flag is cleared when the dialog opens. With neither Diagonal nor Horizontal
// checked, the direction counts as custom, 2.
void CWatermarkDetails::CheckChanged(PageContext& context) {
  (void)context;
  const auto& s = *static_cast<const OemPrivateDevmode*>(
      static_cast<CEffectsPage*>(context.page)->Sheet()->pOEMDM);
  const DWORD direction = Checked(Control(kWmDiagonal))     ? 0
                          : Checked(Control(kWmHorizontal)) ? 1
                                                            : 2;
  if (descriptorName != OemFieldText(s.wmName) ||
      std::u16string(descriptor.fontFace) != OemFieldText(s.wmFont) ||
      static_cast<DWORD>(descriptor.colourCode) != s.wmColor ||
      static_cast<DWORD>(descriptor.shadeIndex) != s.wmShadeLevel ||
      static_cast<DWORD>(descriptor.size) != s.wmFontSize ||
      static_cast<DWORD>(descriptor.style) != s.wmFontStyle ||
      static_cast<DWORD>(descriptor.angle) != s.wmAngle || direction != s.wmDirection)
    changed = TRUE;
}

// Copies the descriptor into the working device mode. When the message is empty, the entry's name
// serves as both name and text, so an emptied edit does not store an empty watermark.
void CWatermarkDetails::ApplyToDevmode(PageContext& context) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  if (descriptor.textLength > 0) {
    OemSetFieldText(w.wmName, descriptorName);
    OemSetFieldText(w.wmText, std::u16string(descriptor.text));
  } else if (fCurrent) {
    OemSetFieldText(w.wmName, fCurrent->name);
    OemSetFieldText(w.wmText, fCurrent->name);
  }
  OemSetFieldText(w.wmFont, std::u16string(descriptor.fontFace));
  w.wmAngle = static_cast<DWORD>(descriptor.angle);
  w.wmFontSize = static_cast<DWORD>(descriptor.size);
  w.wmDirection = static_cast<DWORD>(descriptor.direction);
  w.wmShadeLevel = static_cast<DWORD>(descriptor.shadeIndex);
  w.wmFontStyle = static_cast<DWORD>(descriptor.style);
  w.wmColor = static_cast<DWORD>(descriptor.colourCode);
}

// Applies the orientation, then the watermark. StoreDescriptor settles the font face, so it must
// come before CheckChanged and ApplyToDevmode, which both read it.
void CWatermarkDetails::OnOk(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  const SHORT o = previewOrientation;
  r.workingDevmode.orientation = o;
  OPTITEM* item = nullptr;
  if (FindOemOptItemByDMPubId(r.sheetParam, 103, &item) == kOptionDone) {
    // Orientation values start at 1 and option rows at 0, so landscape, 2, selects row 1.
    item->Sel = o - 1;
    item->Flags |= OPTIF_CHANGED;
  }
  SelectOptionByDMPubId(r.sheetParam, DMPUB_ORIENTATION, -1, o - 1);
  // An angle edit still empty at OK has left 0 in the descriptor, so a custom direction takes the
  // entry's stored angle back.
  const std::u16string angle = WindowTextOf(Control(kWmAngle));
  if (angle.empty() && descriptor.direction == 2)
    descriptor.angle = fCurrent ? static_cast<int32_t>(fCurrent->angle) : 0;
  descriptor.angle = std::min(descriptor.angle, static_cast<int32_t>(kMaxAngle));
  fNewPending = FALSE;
  StoreDescriptor();
  CheckChanged(context);
  ApplyToDevmode(context);
  FreeSwatches();
  EndDialog(fWindow, IDOK);
}

// Undoes New. The pending entry is the last one, so it can be popped, and its untitled name is
// marked unused for the next New. fCurrent may point to the popped entry and is therefore cleared.
void CWatermarkDetails::DropPendingEntry() {
  if (!fNewPending || fEditor.entries.empty()) return;
  const std::u16string name = fEditor.entries.back().name;
  fEditor.entries.pop_back();
  for (auto& row : fEditor.untitled)
    if (row.name == name) {
      row.used = 0;
      break;
    }
  fNewPending = FALSE;
  fCurrent = nullptr;
}

// Invalidates only the area of the preview frames, so the other controls are not redrawn at each
// change.
void CWatermarkDetails::RepaintPreview(BOOL erase) const {
  const RECT area = CPreview::GetUpdateRect(fWindow, kPreviewPortraitFrame, kPreviewLandscapeFrame);
  InvalidateRect(fWindow, &area, erase);
}

// The page supplies the other print settings, and the watermark part is replaced by the
// descriptor, so changes show before they are saved. The direction is the exception: it keeps the
// value FillPreview gave, while the angle comes from the descriptor.
void CWatermarkDetails::PaintPreview(PageContext& context) {
  if (!context.preview) return;
  PreviewDescriptor d{};
  static_cast<CEffectsPage*>(context.page)->FillPreview(context, &d);
  d.orientation = previewOrientation;
  const int32_t direction = d.watermark.direction;
  d.watermark = descriptor;
  d.watermark.direction = direction;
  d.noWatermark = std::u16string(descriptor.text) == fEditor.noneText;
  d.portraitFrame = Control(kPreviewPortraitFrame);
  d.landscapeFrame = Control(kPreviewLandscapeFrame);
  context.preview->SetRequest(d);
  context.preview->Paint();
}

// Attribute changes count only while a row is selected; `selected` is read once before the command
// is handled. For shade, style and colour, the combo row is itself the value stored.
void CWatermarkDetails::OnCommand(PageContext& context, int id, int code) {
  const bool selected = SelectedItem() >= 0;
  auto pick = [&](int control, int32_t* field) {
    if (code != CBN_SELCHANGE || !selected) return;
    *field = ComboSelected(Control(control));
    RepaintPreview(FALSE);
  };
  switch (id) {
    case kWmList:
      if (code == LBN_SELCHANGE) OnSelect(context);
      return;
    case kWmMessage:
      if (code == EN_CHANGE) OnType(context);
      return;
    case kWmNew:
      if (code == BN_CLICKED) OnNew(context);
      return;
    case kWmDelete:
      if (code == BN_CLICKED) OnDelete(context);
      return;
    case kWmFace:
      if (code == CBN_SELCHANGE && selected) {
        const LONG at = ComboSelected(Control(kWmFace));
        const LRESULT length = SendMessageW(Control(kWmFace), CB_GETLBTEXTLEN, at, 0);
        // The length is checked before the text is fetched, so that the name and its terminator
        // fit into 256 characters. A longer name leaves the old face in place.
        if (length > 0 && length < 256) {
          std::fill(std::begin(descriptor.fontFace), std::end(descriptor.fontFace), u'\0');
          SendMessageW(Control(kWmFace), CB_GETLBTEXT, at,
                       reinterpret_cast<LPARAM>(descriptor.fontFace));
          descriptor.spare = at;
        }
        RepaintPreview(FALSE);
      }
      return;
    case kWmShade:
      return pick(kWmShade, &descriptor.shadeIndex);
    case kWmStyle:
      return pick(kWmStyle, &descriptor.style);
    case kWmColour:
      return pick(kWmColour, &descriptor.colourCode);
    case kWmDiagonal:
    case kWmHorizontal:
    case kWmCustom:
      if (code != BN_CLICKED || !selected) return;
      descriptor.direction = id == kWmDiagonal ? 0 : id == kWmHorizontal ? 1 : 2;
      // Diagonal and horizontal fix the angle. Custom keeps the one in force, so switching from
      // horizontal starts at 0, and the preview needs no repaint until the number changes.
      if (id != kWmCustom)
        descriptor.angle = id == kWmDiagonal ? static_cast<int32_t>(fEditor.diagonalAngle) : 0;
      ShowDirection(static_cast<DWORD>(descriptor.direction), static_cast<DWORD>(descriptor.angle));
      if (id != kWmCustom) RepaintPreview(FALSE);
      return;
    case kWmSize:
    case kWmAngle:
      if (code == EN_CHANGE || code == EN_KILLFOCUS) OnNumber(context, id, code == EN_KILLFOCUS);
      return;
    case kPreviewPortraitFrame:
    case kPreviewLandscapeFrame:
      if (code != BN_CLICKED) return;
      // Only the dialog's own orientation flips here; the working device mode gets it in OnOk. The
      // page shape changes, so the background is erased with the repaint.
      previewOrientation = previewOrientation == 2 ? 1 : 2;
      RepaintPreview(TRUE);
      return;
    case IDOK:
      OnOk(context);
      return;
    case IDCANCEL: {
      DropPendingEntry();
      const std::u16string name = OemFieldText(context.featureRules->workingDevmode.wmName);
      // Cancel leaves the working device mode alone but does not undo deleted or renamed rows. The
      // watermark it names may therefore no longer be listed, and currentGone records that.
      currentGone =
          descriptorName == fEditor.noneText || fEditor.FindListIndex(Control(kWmList), name) < 0
              ? TRUE
              : FALSE;
      FreeSwatches();
      EndDialog(fWindow, IDCANCEL);
      return;
    }
    default:
      return;
  }
}

INT_PTR CWatermarkDetails::OnMessage(PageContext& context, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      CEffectsPage& page = *static_cast<CEffectsPage*>(context.page);
      fEditor.pageSheetParam = context.featureRules->sheetParam;
      // Taken from the job at each opening, so a preview turned before a Cancel does not carry
      // over.
      previewOrientation = context.featureRules->workingDevmode.orientation;
      changed = FALSE;
      fEditor.SetControlResText(851, fWindow, u"Watermark Details");
      const struct {
        int id;
        UINT text;
        const char16_t* fallback;
      } texts[] = {{kWmListGroup, 852, u"Current Watermarks"},
                   {kWmNew, 853, u"&New"},
                   {kWmDelete, 854, u"&Delete"},
                   {kWmMessageGroup, 855, u"Watermark Message"},
                   {kWmAngleGroup, 856, u"Message Angle"},
                   {kWmDiagonal, 857, u"Dia&gonal"},
                   {kWmHorizontal, 858, u"&Horizontal"},
                   {kWmCustom, 859, u"&Angle"},
                   {kWmFontGroup, 860, u"Font Attributes"},
                   {kWmNameLabel, 861, u"Name:"},
                   {kWmColourLabel, 862, u"Color:"},
                   {kWmShadeLabel, 863, u"Shading:"},
                   {kWmSizeLabel, 864, u"Size:"},
                   {kWmStyleLabel, 865, u"Style:"},
                   {IDOK, 849, u"OK"},
                   {IDCANCEL, 850, u"Cancel"}};
      for (const auto& t : texts) fEditor.SetControlResText(t.text, Control(t.id), t.fallback);
      (void)page;
      InitDialog(context);
      // FALSE tells the dialog manager not to set the focus, since InitDialog has already put it
      // in the message edit.
      return FALSE;
    }
    case WM_COMMAND:
      OnCommand(context, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_VSCROLL: {
      // The up-downs write their position into their edits.
      HWND from = reinterpret_cast<HWND>(lParam);
      const int id = from == Control(kWmSizeSpin)    ? kWmSize
                     : from == Control(kWmAngleSpin) ? kWmAngle
                                                     : 0;
      // Only SB_THUMBPOSITION carries the position in the high word; other scroll codes, such as
      // the end of scrolling, have none to copy.
      if (!id || LOWORD(wParam) != SB_THUMBPOSITION) return FALSE;
      SetWindowTextW(Control(id), Digits(static_cast<SHORT>(HIWORD(wParam))).c_str());
      OnNumber(context, id, false);
      return TRUE;
    }
    case WM_CLOSE:
      // Closing by the title bar sends no IDCANCEL through this switch, so the pending entry and
      // the swatches are released here as well.
      DropPendingEntry();
      FreeSwatches();
      EndDialog(fWindow, IDCANCEL);
      return TRUE;
    case WM_PAINT:
      PaintPreview(context);
      // FALSE leaves the message to default dialog handling after the preview has been drawn.
      return FALSE;
    case WM_CTLCOLORDLG:
      RepaintPreview(FALSE);
      return TRUE;
    case WM_LBUTTONDOWN:
      LimitNumbers();
      return FALSE;
    case WM_SETCURSOR:
      ShowCursor();
      return TRUE;
    default: {
      bool handled = false;
      return pagekit::HelpMessage(
          message, wParam, lParam, fWindow,
          [&](HWND control, UINT command) { OnHelp(context, control, command); }, &handled);
    }
  }
}
