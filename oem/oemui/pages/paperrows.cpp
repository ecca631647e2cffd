// The Paper/Quality page's rows: First Page, Other Pages and Back Cover,
// each with a source and a media type, shown one at a time in the shared
// source and type lists; their conversions to the device mode's bins and
// media values, and the lists' owner drawing.
#include <algorithm>
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagekit.h"
#include "oem/oemui/paperqualitypage.h"
#include "oem/oemui/printercontext.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

namespace {

using pagekit::Checked;

constexpr BYTE kPubSource = DMPUB_DEFSOURCE;
// Both ids go to PublicItem, and OptionIndexFromCombo also compares against kPubSource to pick out
// the source list's special first entry.
constexpr BYTE kPubMediaType = 12;

// Gives an item only when the lookup succeeds and the item carries an option type, so callers test
// the one pointer for null and may then read pOptType freely.
OPTITEM* PublicItem(OEMCUIPPARAM* param, BYTE id) {
  OPTITEM* item = nullptr;
  return FindOptItemByDMPubId(param, id, -1, &item) == kOptionDone && item && item->pOptType
             ? item
             : nullptr;
}

// Takes a signed index so that a negative one, or one past the last option, gives null instead of
// reading outside the array. The result points into the item's own options and is not a copy.
const OPTPARAM* OptionOf(const OPTITEM* item, LONG index) {
  return item && index >= 0 && index < item->pOptType->Count ? &item->pOptType->pOptParam[index]
                                                             : nullptr;
}

// An option's pData may hold a resource id in place of a string pointer. This test has to come
// before pData is read as text; it also turns away a null option, so OptionOf's result can be
// passed straight in.
bool HasText(const OPTPARAM* option) { return option && !IsResourceName(option->pData); }

bool Constrained(const OPTPARAM* option) {
  return option && (option->Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
}

// An entry that doesn't exist makes the length message return CB_ERR, which is negative, so it
// reads as empty text just like an entry without characters.
std::u16string EntryText(HWND combo, LRESULT entry) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(entry), 0);
  if (length <= 0) return {};
  // One character more than the length, because CB_GETLBTEXT also writes the terminator. For a
  // four-letter entry the buffer holds 5, the terminator is found at 4, and the text is cut to 4.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(entry),
               reinterpret_cast<LPARAM>(text.data()));
  text.resize(std::min(text.find(u'\0'), text.size()));
  return text;
}

// The entry of `combo` whose text is `text`, ignoring case when asked;
// -1 when none.
LONG FindEntry(HWND combo, std::u16string_view text, bool anyCase) {
  const LONG count = static_cast<LONG>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (LONG i = 0; i < count; ++i) {
    const std::u16string entry = EntryText(combo, i);
    if (anyCase ? KvNameEquals(entry, text) : entry == text) return i;
  }
  return -1;
}

}  // namespace

// The names lie in one block of fixed-width slots, so slot `at` starts at `at` times
// kBinNameChars. The search for the terminator stops at the slot's end, which keeps a name that
// fills its whole slot from running into the next one.
std::u16string CPaperQualityPage::BinName(PageContext& context, DWORD at) const {
  const PrinterContext* p = context.printer;
  if (!p || !p->fBinNames || at >= p->fBinCount) return {};
  const WCHAR* name = p->fBinNames + size_t(at) * PrinterContext::kBinNameChars;
  return std::u16string(name, std::find(name, name + PrinterContext::kBinNameChars, u'\0'));
}

// Option 0 of the source item is the first bin, whose name heads the source
// list; every other bin is the option that bears its name. The source
// item's first option is normally named by a resource id, so this is "one
// plus the bin's place among the named options"; where the driver names
// that option too, counting places would land one option too far.
LONG CPaperQualityPage::SourceIndexFromBin(PageContext& context, DWORD bin) const {
  const PrinterContext* p = context.printer;
  if (!p || !p->fBinIds || p->fBinCount == 0) return 0;
  // The first bin is looked up in the list control and not among the options. Its name normally
  // heads the list, giving 0; a list not yet filled gives -1, which is raised to 0.
  if (bin == p->fBinIds[0])
    return std::max<LONG>(FindEntry(Control(kPqSource), BinName(context, 0), true), 0);
  const OPTITEM* source = PublicItem(context.featureRules->sheetParam, kPubSource);
  for (DWORD k = 1; k < p->fBinCount && source; ++k) {
    if (p->fBinIds[k] != bin) continue;
    const std::u16string name = BinName(context, k);
    // The name decides, not the place. With bins A, B, C and options named by a resource id, "C",
    // "B", bin C sits at place 2 but the result is option 1. A bin without a matching option
    // leaves the loop and ends as option 0.
    for (WORD j = 1; j < source->pOptType->Count; ++j) {
      const OPTPARAM* option = OptionOf(source, j);
      if (HasText(option) && KvNameEquals(KvWide(option->pData), name)) return j;
    }
    break;
  }
  return 0;
}

// The way back from SourceIndexFromBin: option index to name, name to bin id. Whatever can't be
// resolved, be it index 0, an index at or past the bin count, or an option without text, falls
// back to the first bin; 0 comes back only when there are no bins.
DWORD CPaperQualityPage::BinFromSourceIndex(PageContext& context, LONG index) const {
  const PrinterContext* p = context.printer;
  if (!p || !p->fBinIds || p->fBinCount == 0) return 0;
  if (index <= 0 || static_cast<DWORD>(index) >= p->fBinCount) return p->fBinIds[0];
  const OPTPARAM* option =
      OptionOf(PublicItem(context.featureRules->sheetParam, kPubSource), index);
  if (!HasText(option)) return p->fBinIds[0];
  const std::u16string name = KvWide(option->pData);
  for (DWORD k = 0; k < p->fBinCount; ++k)
    if (BinName(context, k) == name) return p->fBinIds[k];
  return p->fBinIds[0];
}

// Unlike sources, media types need no name matching: a type's place among the printer's ids is its
// option index. With ids 1, 7, 9, type 9 gives index 2, provided option 2 has text. An unknown
// type, or a missing media item, gives 0.
LONG CPaperQualityPage::MediaIndexFromType(PageContext& context, DWORD type) const {
  const PrinterContext* p = context.printer;
  if (!p || !p->fMediaTypeIds) return 0;
  const OPTITEM* media = PublicItem(context.featureRules->sheetParam, kPubMediaType);
  for (DWORD k = 0; k < p->fMediaTypeCount; ++k)
    if (p->fMediaTypeIds[k] == type)
      return HasText(OptionOf(media, static_cast<LONG>(k))) ? static_cast<LONG>(k) : 0;
  return 0;
}

DWORD CPaperQualityPage::MediaTypeFromIndex(PageContext& context, LONG index) const {
  const PrinterContext* p = context.printer;
  if (!p || !p->fMediaTypeIds || index < 0 || static_cast<DWORD>(index) >= p->fMediaTypeCount)
    return 0;
  return p->fMediaTypeIds[index];
}

// The page list's selection counts only while different paper is ticked; otherwise, or with
// nothing selected, the answer is Other Pages. The result is therefore always a valid index into
// fRows, and callers use it without checking.
int CPaperQualityPage::ShownRow() const {
  if (!Checked(Control(kPqDifferentPaper))) return kRowOtherPages;
  const LRESULT row = SendMessageW(Control(kPqPageList), LB_GETCURSEL, 0, 0);
  return row >= kRowFirstPage && row <= kRowBackCover ? static_cast<int>(row) : kRowOtherPages;
}

// Reads the stored rows and not the type list, so a new choice in the list shows here only after
// StoreRowSelection has run.
LONG CPaperQualityPage::GetRowMediaIndex() const {
  if (Checked(Control(kPqDifferentPaper))) {
    const LRESULT row = SendMessageW(Control(kPqPageList), LB_GETCURSEL, 0, 0);
    if (row == kRowFirstPage) return fRows[kRowFirstPage].media;
    if (row == kRowBackCover) return fRows[kRowBackCover].media;
  }
  return fRows[kRowOtherPages].media;
}

// Turns the selected entry into an option index by its text, since the lists leave options out and
// an entry's position is not its option's index.
LONG CPaperQualityPage::OptionIndexFromCombo(PageContext& context, HWND combo, BYTE pubId) const {
  const OPTITEM* item = PublicItem(context.featureRules->sheetParam, pubId);
  if (!item) return 0;
  const LRESULT entry = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  const std::u16string text = entry >= 0 ? EntryText(combo, entry) : std::u16string();
  // The head of the source list shows the first bin's name, which option 0 itself need not bear,
  // so it is settled before the search by text.
  if (pubId == kPubSource && entry == 0 && text == BinName(context, 0)) return 0;
  for (WORD j = 0; j < item->pOptType->Count; ++j) {
    const OPTPARAM* option = OptionOf(item, j);
    if (HasText(option) && KvWide(option->pData) == text) return j;
  }
  // No option bears the text, or nothing is selected: the first option that is neither hidden nor
  // constrained stands in, and option 0 if there is none.
  for (WORD j = 0; j < item->pOptType->Count; ++j) {
    const OPTPARAM* option = OptionOf(item, j);
    if (!(option->Flags & OPTPF_HIDE) && !Constrained(option)) return j;
  }
  return 0;
}

// Emptying a list also drops its selection, so callers select the row's entries again afterwards
// with SelectSourceAndType.
void CPaperQualityPage::FillSourceAndTypeLists(PageContext& context) {
  CFeatureRules& r = *context.featureRules;
  HWND list = Control(kPqSource);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  const std::u16string first = BinName(context, 0);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(first.c_str()));
  // The first entry stands for option 0; the others follow without the
  // options the driver's constraints forbid.
  if (const OPTITEM* source = PublicItem(r.sheetParam, kPubSource))
    for (WORD j = 1; j < source->pOptType->Count; ++j) {
      const OPTPARAM* option = OptionOf(source, j);
      // Skipped options shift the later entries up. With options 0 to 3 and option 2 constrained,
      // option 3 becomes entry 2.
      if (!HasText(option) || (option->Flags & OPTPF_HIDE) || Constrained(option)) continue;
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(option->pData));
    }
  if (fShortMediaList)
    FillShortMediaList(Control(kPqType), context);
  else
    r.SyncFeatureControl(kPubMediaType, nullptr, Control(kPqType), nullptr, OEMCUIP_DOCPROP,
                         kSyncFill, FALSE, 0, nullptr);
}

void CPaperQualityPage::RefreshSourceList(PageContext& context) {
  const LONG source = fRows[ShownRow()].source;
  const OPTPARAM* option =
      OptionOf(PublicItem(context.featureRules->sheetParam, kPubSource), source);
  LONG entry = 0;
  // A constrained option was left out when the list was filled, so the first entry is shown in its
  // place; the row's stored source stays as it was.
  if (source > 0 && HasText(option) && !Constrained(option))
    entry = std::max<LONG>(FindEntry(Control(kPqSource), KvWide(option->pData), false), 0);
  SendMessageW(Control(kPqSource), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
}

// Changes only what the two lists show; rows, device mode and driver stay untouched. CB_SETCURSEL
// sends no selection-change notification, so calling this doesn't set off another round of
// handling.
void CPaperQualityPage::SelectSourceAndType(PageContext& context, LONG source, LONG media) {
  OEMCUIPPARAM* p = context.featureRules->sheetParam;
  const OPTPARAM* from = OptionOf(PublicItem(p, kPubSource), source);
  LONG entry = 0;
  if (source > 0 && HasText(from) && !Constrained(from))
    entry = std::max<LONG>(FindEntry(Control(kPqSource), KvWide(from->pData), false), 0);
  SendMessageW(Control(kPqSource), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
  const OPTPARAM* type = OptionOf(PublicItem(p, kPubMediaType), media);
  entry = HasText(type) ? std::max<LONG>(FindEntry(Control(kPqType), KvWide(type->pData), false), 0)
                        : 0;
  SendMessageW(Control(kPqType), CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
}

// Carries the lists' choices into the shown row and that row's fields of the working device mode.
// If the driver lacks the source or media item, the row keeps its earlier value, and that value is
// what gets written.
void CPaperQualityPage::StoreRowSelection(PageContext& context) {
  OEMCUIPPARAM* p = context.featureRules->sheetParam;
  PaperRow& row = fRows[ShownRow()];
  if (PublicItem(p, kPubSource))
    row.source = OptionIndexFromCombo(context, Control(kPqSource), kPubSource);
  if (PublicItem(p, kPubMediaType)) {
    row.media = OptionIndexFromCombo(context, Control(kPqType), kPubMediaType);
    row.mediaType = MediaTypeFromIndex(context, row.media);
  }
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  const DWORD bin = BinFromSourceIndex(context, row.source);
  switch (ShownRow()) {
    case kRowFirstPage:
      w.firstPageSource = bin;
      w.firstPageMediaType = row.mediaType;
      break;
    case kRowBackCover:
      w.backCoverSource = bin;
      w.backCoverMediaType = row.mediaType;
      break;
    // Other Pages, which is also the row ShownRow reports while different paper is unticked.
    default:
      w.otherPagesSource = bin;
      w.otherPagesMediaType = row.mediaType;
  }
}

// An index outside the printer's bins is dropped and the driver keeps its selection; with 3 bins,
// only 0 to 2 pass.
void CPaperQualityPage::SelectDriverSource(PageContext& context, LONG source) {
  if (!context.printer || source < 0 || static_cast<DWORD>(source) >= context.printer->fBinCount)
    return;
  SelectOptionByDMPubId(context.featureRules->sheetParam, kPubSource, -1, source);
}

void CPaperQualityPage::SelectDriverMediaType(PageContext& context, LONG media) {
  SelectOptionByDMPubId(context.featureRules->sheetParam, kPubMediaType, -1, media);
}

// Where different paper is offered, the size can be changed only with the list's first entry
// selected. This reads the list's selection, so it must run after that selection has been set.
void CPaperQualityPage::EnableSizeControls(PageContext& context) {
  const bool enabled = !DifferentPaperOffered(context) ||
                       SendMessageW(Control(kPqPageList), LB_GETCURSEL, 0, 0) == 0;
  EnableWindow(Control(kPqSize), enabled);
  EnableWindow(Control(kPqSizeLabel), enabled);
  EnableWindow(Control(kPqSizeText), TRUE);
}

void CPaperQualityPage::LoadRows(PageContext& context) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  PaperRow& first = fRows[kRowFirstPage];
  PaperRow& rest = fRows[kRowOtherPages];
  PaperRow& cover = fRows[kRowBackCover];
  first.source = SourceIndexFromBin(context, w.firstPageSource);
  rest.source = SourceIndexFromBin(context, w.otherPagesSource);
  cover.source = SourceIndexFromBin(context, w.backCoverSource);
  rest.media = MediaIndexFromType(context, w.otherPagesMediaType);
  // Converting to an index and back exposes an unlisted type: stored 9 with ids 1 and 7 gives
  // index 0, then type 1, which differs from 9.
  rest.mediaType = MediaTypeFromIndex(context, rest.media);
  // A stored type the printer doesn't list: the driver takes the row's.
  if (rest.mediaType != w.otherPagesMediaType) SelectDriverMediaType(context, rest.media);
  HWND pages = Control(kPqPageList);
  pagekit::Check(Control(kPqBackCover), w.backCover != 0);
  if (w.backCover) {
    cover.media = MediaIndexFromType(context, w.backCoverMediaType);
    FillSourceAndTypeLists(context);
  } else {
    // With the back cover off, the remembered source replaces the one read above, and the media
    // type comes from the remembered value too.
    cover.source = SourceIndexFromBin(context, w.rememberedSource);
    cover.media = MediaIndexFromType(context, w.rememberedMediaType);
  }
  cover.mediaType = MediaTypeFromIndex(context, cover.media);
  pagekit::Check(Control(kPqDifferentPaper), w.differentFirstPage != 0);
  SendMessageW(pages, LB_SETCURSEL, 0, 0);
  EnableWindow(pages, w.differentFirstPage != 0);
  if (w.differentFirstPage) {
    first.media = MediaIndexFromType(context, w.firstPageMediaType);
    SelectSourceAndType(context, first.source, first.media);
  } else {
    // Without a different first page the first row copies the other pages, so WriteRows stores the
    // same paper for both.
    SelectSourceAndType(context, rest.source, rest.media);
    first.source = rest.source;
    first.media = rest.media;
  }
  // Waits until here because both branches above set the media index it is derived from.
  first.mediaType = MediaTypeFromIndex(context, first.media);
}

// Works from the rows and not from the lists, so the shown row's choice must already have been
// stored. Sources are converted back to bin ids, while each media type is written as the row holds
// it.
void CPaperQualityPage::WriteRows(PageContext& context) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  w.firstPageSource = BinFromSourceIndex(context, fRows[kRowFirstPage].source);
  w.otherPagesSource = BinFromSourceIndex(context, fRows[kRowOtherPages].source);
  w.backCoverSource = BinFromSourceIndex(context, fRows[kRowBackCover].source);
  w.firstPageMediaType = fRows[kRowFirstPage].mediaType;
  w.otherPagesMediaType = fRows[kRowOtherPages].mediaType;
  w.backCoverMediaType = fRows[kRowBackCover].mediaType;
  w.differentFirstPage = Checked(Control(kPqDifferentPaper)) ? 1 : 0;
  w.backCover = Checked(Control(kPqBackCover)) ? 1 : 0;
}

// Puts the back cover row back to its remembered paper and the first page's to that of the other
// pages. The different-paper box and its device mode flag are left to the caller.
void CPaperQualityPage::ResetDifferentPaper(PageContext& context) {
  OemPrivateDevmode& w = context.featureRules->workingDevmode;
  PaperRow& cover = fRows[kRowBackCover];
  cover.source = SourceIndexFromBin(context, w.rememberedSource);
  cover.media = MediaIndexFromType(context, w.rememberedMediaType);
  cover.mediaType = MediaTypeFromIndex(context, cover.media);
  pagekit::Check(Control(kPqBackCover), false);
  w.backCover = 0;
  fRows[kRowFirstPage] = fRows[kRowOtherPages];
}

void CPaperQualityPage::DifferentPaperClicked(PageContext& context) {
  const bool on = Checked(Control(kPqDifferentPaper));
  // Must come before ShownRow is asked below: with the box ticked, selecting entry 0 makes First
  // Page the shown row.
  SendMessageW(Control(kPqPageList), LB_SETCURSEL, 0, 0);
  EnableWindow(Control(kPqPageList), on);
  // Ticking starts the first page from the other pages' paper; the assignment copies source, media
  // index and media type together, so they stay in step.
  if (on)
    fRows[kRowFirstPage] = fRows[kRowOtherPages];
  else
    ResetDifferentPaper(context);
  const PaperRow& shown = fRows[ShownRow()];
  SelectSourceAndType(context, shown.source, shown.media);
  context.featureRules->workingDevmode.differentFirstPage = on ? 1 : 0;
  EnableSizeControls(context);
  LayoutPaperOptions(context);
}

void CPaperQualityPage::RowChosen(PageContext& context) {
  const LRESULT at = SendMessageW(Control(kPqPageList), LB_GETCURSEL, 0, 0);
  const int row =
      at >= kRowFirstPage && at <= kRowBackCover ? static_cast<int>(at) : kRowOtherPages;
  const PaperRow& chosen = fRows[row];
  const PaperRow& rest = fRows[kRowOtherPages];
  SelectDriverMediaType(context, chosen.media);
  SelectDriverSource(context, chosen.source);
  // The back cover's choices mark the driver's constraints; the driver
  // itself keeps the other pages' paper.
  if (row == kRowBackCover) {
    SelectDriverMediaType(context, rest.media);
    SelectDriverSource(context, rest.source);
  }
  // Filled only after the driver's selection has changed, because the options' constraint flags
  // decide which sources are listed.
  FillSourceAndTypeLists(context);
  SelectSourceAndType(context, chosen.source, chosen.media);
  OEMCUIPPARAM* p = context.featureRules->sheetParam;
  if (PublicItem(p, kPubMediaType) && chosen.media != rest.media)
    SelectDriverMediaType(context, chosen.media);
  EnableSizeControls(context);
  RefreshSourceList(context);
  LayoutPaperOptions(context);
}

// The order matters: the choice is stored first, since refilling empties the lists it is read
// from, and the driver gets the new source before the refill, so that the lists follow its
// constraints.
void CPaperQualityPage::SourceChosen(PageContext& context) {
  StoreRowSelection(context);
  PaperRow& row = fRows[ShownRow()];
  SelectDriverSource(context, row.source);
  FillSourceAndTypeLists(context);
  // The type's id, not its list position, carries the media choice across the refill; an id that
  // isn't found gives index 0.
  row.media = MediaIndexFromType(context, row.mediaType);
  SelectSourceAndType(context, row.source, row.media);
}

// Entries of lists other than size and source are drawn as media types. While First Page or Back
// Cover is shown, the driver's source is switched for the length of the drawing.
BOOL CPaperQualityPage::DrawListEntry(PageContext& context, const DRAWITEMSTRUCT* draw) {
  CFeatureRules& r = *context.featureRules;
  const BYTE id = draw->CtlID == kPqSize     ? DMPUB_FORMNAME
                  : draw->CtlID == kPqSource ? kPubSource
                                             : kPubMediaType;
  // The media types' warning marks belong to the shown row's source.
  const int row = ShownRow();
  const bool switched = row != kRowOtherPages;
  if (switched) SelectDriverSource(context, fRows[row].source);
  const BOOL drawn = r.DrawConstrainedComboItem(nullptr, id, draw, draw->hwndItem);
  // Must follow the drawing on every path, so that painting a list leaves the driver on the other
  // pages' source.
  if (switched) SelectDriverSource(context, fRows[kRowOtherPages].source);
  return drawn;
}
