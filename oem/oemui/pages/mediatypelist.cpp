// The Paper/Quality page's media-type short list: the base media type, the
// recently used types kept in the working device mode's three name slots
// (oldest first, each at most 49 characters), and "More...".
#include <algorithm>
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/paperqualitypage.h"
#include "oem/oemui/recentmedia.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/controls.h"

namespace {

// Fills a combo box with the few media types worth offering and keeps its selection in step with
// the media option. RememberMediaType puts a new name in the working devmode's slots, then has
// FillShortMediaList rebuild the list from those slots and the option item. SelectMediaTypeByName
// changes the option itself and touches neither list nor slots. The "More..." entry must stay
// last, because RememberMediaType recognises it by position alone.
constexpr DWORD kPubMediaType = 12;
constexpr UINT kIdsMore = 3119;

OPTITEM* MediaItem(OEMCUIPPARAM* param) {
  OPTITEM* item = nullptr;
  return FindOptItemByDMPubId(param, kPubMediaType, -1, &item) == kOptionDone && item->pOptType
             ? item
             : nullptr;
}

// An option's name; empty for one named by a resource id.
std::u16string OptionName(const OPTITEM& item, LONG index) {
  // Option indexes can be negative, as can a failed search, so both ends are checked before the
  // array is read.
  if (index < 0 || index >= item.pOptType->Count) return {};
  const LPWSTR name = item.pOptType->pOptParam[index].pData;
  return IsResourceName(name) ? std::u16string() : KvWide(name);
}

void Add(HWND list, const std::u16string& text) {
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void SelectText(HWND list, const std::u16string& text) {
  // A negative CB_SETCURSEL index would clear the selection, so text that isn't found selects the
  // first entry instead.
  const int at = FindComboText(text.c_str(), list);
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(std::max(at, 0)), 0);
}

}  // namespace

std::u16string RecentMediaName(const RecentMediaSlot& slot) {
  return OemFieldText(slot).substr(0, kOemShortNameChars - 1);
}

// Empty slots are skipped, so an empty name never counts as recent.
bool IsRecentMediaName(const RecentMediaSlots& slots, const std::u16string& name) {
  return std::any_of(std::begin(slots), std::end(slots), [&](const RecentMediaSlot& slot) {
    return !RecentMediaName(slot).empty() && RecentMediaName(slot) == name;
  });
}

// Takes the first empty slot, or drops the oldest name when all are full: A, B, C plus D becomes
// B, C, D. It doesn't look for duplicates; the caller checks first.
void EnterRecentMediaName(RecentMediaSlots& slots, const std::u16string& name) {
  auto empty = std::find_if(std::begin(slots), std::end(slots), [](const RecentMediaSlot& slot) {
    return RecentMediaName(slot).empty();
  });
  if (empty == std::end(slots)) {
    // Slot 1 must be copied down before the next line overwrites it.
    OemSetFieldText(slots[0], RecentMediaName(slots[1]));
    OemSetFieldText(slots[1], RecentMediaName(slots[2]));
    empty = &slots[2];
  }
  OemSetFieldText(*empty, name);
}

void CPaperQualityPage::FillShortMediaList(HWND list, PageContext& context) {
  if (!fShortMediaList || !list) return;
  CFeatureRules& r = *context.featureRules;
  const OemPrivateDevmode& w = r.workingDevmode;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  if (const OPTITEM* media = MediaItem(r.sheetParam)) {
    const WORD count = media->pOptType->Count;
    LONG base = -1;
    const PrinterContext* printer = context.printer;
    // The position of the remembered id serves as an option index, so the search stops at the
    // shorter of the two tables. With no match, base stays -1 and option 0 leads the list.
    for (DWORD i = 0; printer && i < printer->fMediaTypeCount && i < count && base < 0; ++i)
      if (printer->fMediaTypeIds[i] == w.rememberedMediaType) base = static_cast<LONG>(i);
    const std::u16string first = OptionName(*media, base < 0 ? 0 : base);
    if (!first.empty()) Add(list, first);
    // Walking the options rather than the slots gives option order, not order of use, and hides
    // kept names the current printer doesn't offer.
    for (WORD i = 0; i < count; ++i) {
      const std::u16string name = OptionName(*media, i);
      if (name.empty()) continue;
      if (std::any_of(std::begin(w.keptNames), std::end(w.keptNames),
                      [&](const auto& slot) { return RecentMediaName(slot) == name; }))
        Add(list, name);
    }
  }
  WCHAR more[kUiTextChars] = {};
  Add(list, LoadResString(kIdsMore, more) ? KvWide(more) : std::u16string(u"More..."));
  ShowCurrentMediaType(list, context);
}

void CPaperQualityPage::ShowCurrentMediaType(HWND list, PageContext& context) {
  const OPTITEM* media = MediaItem(context.featureRules->sheetParam);
  SelectText(list, media ? OptionName(*media, media->Sel) : std::u16string());
}

BOOL CPaperQualityPage::SelectMediaTypeByName(PageContext& context, LPCWSTR name) {
  OEMCUIPPARAM* p = context.featureRules->sheetParam;
  OPTITEM* media = MediaItem(p);
  return media && name && SelectOptionByDisplayName(p, media, name, OEMCUIP_DOCPROP) == kOptionDone
             ? TRUE
             : FALSE;
}

void CPaperQualityPage::RememberMediaType(PageContext& context, LPCWSTR name) {
  HWND list = Control(kPqType);
  const std::u16string wanted = name ? KvWide(name).substr(0, kOemShortNameChars - 1) : u"";
  if (fShortMediaList && name) {
    auto& slots = context.featureRules->workingDevmode.keptNames;
    // Look the name up before the refill below, which empties the list.
    const int listed = FindComboText(name, list);
    const LONG count = static_cast<LONG>(SendMessageW(list, CB_GETCOUNT, 0, 0));
    // The last entry is excluded: of 4 entries, only indexes 0 to 2 count as known. The slots are
    // also checked, since a kept name may be absent from the list.
    const bool known = (listed >= 0 && listed < count - 1) || IsRecentMediaName(slots, wanted);
    if (!known) EnterRecentMediaName(slots, wanted);
    FillShortMediaList(list, context);
  }
  // Runs after the refill, which selects the option's current value, so that the given name has
  // the final say.
  SelectText(list, name ? KvWide(name) : std::u16string());
}
