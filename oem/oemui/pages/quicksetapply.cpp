// A Quick Set captured from, applied to and compared with the sheet's
// settings: the settings block is a fixed copy of device-mode fields, the
// entries the driver's feature settings.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/recentmedia.h"
#include "oem/oemui/watermarkeditor.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/wstr.h"
#include "support/lebytes.h"

namespace {

// FindOemOptItemByDMPubId takes the two kPubOem ids and SelectOptionByDMPubId the other two. Page
// order has an id of each kind because ApplyEntries sets it in both places.
constexpr DWORD kPubOemOrientation = 103, kPubOemPageOrder = 104, kPubPageOrder = 17,
                kPubPagesPerSheet = 16;

// The block's fields: block offset, device-mode offset and width in bytes.
// A text field is copied up to its terminator.
struct BlockField {
  // Several methods below read the block by bare offset (36, 40, 76, 1644, 1648, 1664, 1668), so a
  // field moved in these tables has to be moved there as well.
  WORD block;
  WORD devmode;
  WORD bytes;
  bool text;
};
// The two are crossed: block 0 holds the duplex value and block 2 the orientation, while the
// device mode has them the other way round at 50 and 48.
constexpr BlockField kLayout[] = {{0, 50, 2, false}, {2, 48, 2, false}};
// Kept apart from kLayout, so LayoutDiffers does not look at it.
constexpr BlockField kLayoutValue = {4, 52, 2, false};
constexpr BlockField kPaper[] = {{8, 2964, 4, false},  {12, 2968, 4, false}, {16, 2972, 4, false},
                                 {20, 2976, 4, false}, {24, 2980, 4, false}, {28, 2992, 4, false},
                                 {32, 2996, 4, false}, {36, 3000, 4, false}, {40, 3004, 4, false}};
constexpr BlockField kFinishing[] = {
    {44, 1776, 4, false}, {48, 1780, 4, false}, {52, 1784, 4, false}, {56, 1788, 4, false},
    {60, 1792, 4, false}, {64, 1796, 4, false}, {68, 1800, 4, false}, {72, 1804, 4, false}};
// 512 bytes are 256 UTF-16 units, terminator included; the field ends at 76 + 512 = 588, where
// kEffects begins.
constexpr BlockField kWatermarkName = {76, 172, 512, true};
constexpr BlockField kEffects[] = {{588, 1752, 4, false},
                                   {592, 1756, 4, false},
                                   {596, 1760, 4, false},
                                   {600, 1764, 4, false},
                                   {604, 1768, 4, false}};
constexpr BlockField kPinRequired = {608, 1836, 4, false};
// Capture stores 0 here and apply leaves the field out, so this word carries nothing from one user
// to the next.
constexpr BlockField kPin = {612, 1840, 4, false};
constexpr BlockField kUserName = {616, 1844, 514, true};
constexpr BlockField kJobName = {1130, 2358, 514, true};
constexpr BlockField kJobWords[] = {
    {1644, 2872, 4, false}, {1648, 2944, 4, false}, {1652, 2948, 4, false}, {1656, 2952, 4, false}};
constexpr BlockField kColor[] = {{1660, 108, 4, false}, {1664, 164, 4, false}};
// 25 words of 4 bytes, a 5 x 5 grid stored row by row. The copy takes them all; FinishingDiffers
// compares only the part in use.
constexpr BlockField kTiles = {1668, 4632, 100, false};

// A text copy includes the terminator but leaves the bytes after it in the destination as they
// were. "AB" stops the scan at n = 4 and copies 6 bytes; the rest of the field may still hold the
// tail of a longer, older text.
void CopyField(const BlockField& f, const BYTE* from, BYTE* to) {
  if (!f.text) {
    std::memcpy(to, from, f.bytes);
    return;
  }
  size_t n = 0;
  while (n + 2 <= f.bytes && (from[n] | from[n + 1]) != 0) n += 2;
  // Text that fills the field without a terminator ends the scan at n = f.bytes, and the limit
  // keeps the two extra bytes from running into the next field: 512 + 2 is cut back to 512.
  std::memcpy(to, from, std::min<size_t>(n + 2, f.bytes));
}

// The offset is applied to the raw structure, so a member moved in OemPrivateDevmode makes the
// tables address the wrong bytes without any compile error.
BYTE* At(OemPrivateDevmode* dm, const BlockField& f) {
  return reinterpret_cast<BYTE*>(dm) + f.devmode;
}
const BYTE* At(const OemPrivateDevmode& dm, const BlockField& f) {
  return reinterpret_cast<const BYTE*>(&dm) + f.devmode;
}

template <size_t N>
void ToDevmode(const BlockField (&fields)[N], const BYTE* block, OemPrivateDevmode* dm) {
  for (const BlockField& f : fields) CopyField(f, block + f.block, At(dm, f));
}

// Text is compared only up to its terminator, because CopyField leaves old bytes behind it and a
// plain memcmp would report equal names as different.
bool Differs(const BlockField& f, const OemPrivateDevmode& dm, const QuickSet& set) {
  if (!f.text) return std::memcmp(At(dm, f), set.block.data() + f.block, f.bytes) != 0;
  const auto text = [&](const BYTE* p) {
    std::u16string s;
    for (size_t i = 0; i + 1 < f.bytes; i += 2) {
      // Joined from single bytes, low byte first, so the block needs no alignment: 0x41 0x00 gives
      // "A".
      const char16_t c = static_cast<char16_t>(p[i] | p[i + 1] << 8);
      if (!c) break;
      s.push_back(c);
    }
    return s;
  };
  return text(At(dm, f)) != text(set.block.data() + f.block);
}

template <size_t N>
bool AnyDiffers(const BlockField (&fields)[N], const OemPrivateDevmode& dm, const QuickSet& set) {
  return std::any_of(std::begin(fields), std::end(fields),
                     [&](const BlockField& f) { return Differs(f, dm, set); });
}

// Owns the two arrays that a settings call fills and frees them on every way out, including the
// early returns of FeaturesDiffer. It must not be copied, as both copies would free the same
// arrays.
struct StringList {
  LPWSTR* names = nullptr;
  LPWSTR* values = nullptr;
  DWORD count = 0;
  ~StringList() {
    OemHelper().FreeStringList(reinterpret_cast<void**>(names), count);
    OemHelper().FreeStringList(reinterpret_cast<void**>(values), count);
  }
};

DWORD BlockWord(const QuickSet& set, size_t at) { return LoadU32(set.block.data() + at); }

}  // namespace

// Capture (direction 0) copies every field, except that the job PIN is
// never stored: printer data is readable by every user of the printer.
// Apply (direction 1) sets the driver's items too and keeps the working PIN.
void CQuickSets::CopySettingsBlock(OemPrivateDevmode* dm, BYTE* block, int direction) {
  if (!dm || !block) return;
  // The fields that stand outside the arrays. The list serves capture only; apply goes field by
  // field, because some copies must come before the item calls that use them.
  const BlockField* all[] = {&kLayout[0],     &kLayout[1],   &kLayoutValue,
                             &kWatermarkName, &kPinRequired, &kPin,
                             &kUserName,      &kJobName,     &kTiles};
  if (direction == 0) {
    for (const BlockField* f : all) CopyField(*f, At(dm, *f), block + f->block);
    for (const BlockField& f : kPaper) CopyField(f, At(dm, f), block + f.block);
    for (const BlockField& f : kFinishing) CopyField(f, At(dm, f), block + f.block);
    for (const BlockField& f : kEffects) CopyField(f, At(dm, f), block + f.block);
    for (const BlockField& f : kJobWords) CopyField(f, At(dm, f), block + f.block);
    for (const BlockField& f : kColor) CopyField(f, At(dm, f), block + f.block);
    // Has to follow the loop above, which has just copied the working PIN into the block.
    StoreU32(block + kPin.block, 0);
    return;
  }
  // Comes first because the orientation and duplex selections below read their values back from
  // dm.
  ToDevmode(kLayout, block, dm);
  OPTITEM* item = nullptr;
  if (FindOemOptItemByDMPubId(sheetParam, kPubOemOrientation, &item) == kOptionDone) {
    // The device mode counts orientations from 1 and the item's selection from 0, so orientation 2
    // becomes selection 1.
    item->Sel = dm->orientation - 1;
    item->Flags |= OPTIF_CHANGED;
    SelectOptionByDMPubId(sheetParam, DMPUB_ORIENTATION, 0, dm->orientation - 1);
  }
  CopyField(kLayoutValue, block + kLayoutValue.block, At(dm, kLayoutValue));
  ToDevmode(kPaper, block, dm);
  ToDevmode(kFinishing, block, dm);
  // The item takes 0 for one-sided, 1 for duplex 2 and 2 for duplex 3. Where neither a duplex unit
  // nor manual duplex is available, the value just copied is overridden: a set stored with 3
  // leaves dm->duplex at 1.
  if (IsDuplexUnitInstalled() || IsManualDuplexAvailable())
    ForceSelectOptionByDMPubId(sheetParam, DMPUB_DUPLEX, 0,
                               dm->duplex == 2   ? 1
                               : dm->duplex == 3 ? 2
                                                 : 0);
  else
    dm->duplex = 1;
  SelectOptionByDMPubId(sheetParam, kPubPagesPerSheet, 0,
                        static_cast<LONG>(OemHelper().NUpChoiceToIndex(dm->nupChoice)));
  // The block holds only the watermark's name; ApplyWatermarkByName fills in its text, font and
  // other properties afterwards.
  CopyField(kWatermarkName, block + kWatermarkName.block, At(dm, kWatermarkName));
  ToDevmode(kEffects, block, dm);
  // kPin is left out on purpose: its word in a captured block is 0 and would wipe the working PIN.
  for (const BlockField* f : {&kPinRequired, &kUserName, &kJobName})
    CopyField(*f, block + f->block, At(dm, *f));
  ToDevmode(kJobWords, block, dm);
  ToDevmode(kColor, block, dm);
  CopyField(kTiles, block + kTiles.block, At(dm, kTiles));
}

// Driver features go in first and public items after them. FeaturesDiffer relies on this order to
// find the right entry when a key occurs in both lists. If one call fails, the entries of the
// other are still captured.
void CQuickSets::CaptureEntries(QuickSet* set) {
  set->entries.clear();
  StringList features;
  if (GetAllFeatureSettings(sheetParam, &features.names, &features.values, &features.count) ==
      kOptionDone)
    for (DWORD i = 0; i < features.count; ++i)
      set->entries.push_back({KvWide(features.names[i]), KvWide(features.values[i])});
  StringList items;
  if (GetPublicItemSettings(sheetParam, &items.names, &items.values, &items.count) == kOptionDone)
    for (DWORD i = 0; i < items.count; ++i)
      set->entries.push_back({KvWide(items.names[i]), KvWide(items.values[i])});
}

void CQuickSets::CaptureSet(const OemPrivateDevmode& devmode, QuickSet* set) {
  // CopySettingsBlock takes a pointer it may write through, so the caller's const device mode is
  // copied first.
  OemPrivateDevmode copy = devmode;
  CopySettingsBlock(&copy, set->block.data(), 0);
  CaptureEntries(set);
}

// Tells the driver UI that an item has changed. The caller must already have set the new Sel and
// OPTIF_CHANGED; previous is the selection before that.
void CQuickSets::NotifyItem(OPTITEM* item, LONG previous) const {
  if (!sheetParam || !sheetParam->poemuiobj || !sheetParam->poemuiobj->pOemUIProcs) return;
  sheetParam->poemuiobj->pOemUIProcs->DrvUpdateUISetting(sheetParam->poemuiobj, item,
                                                         static_cast<DWORD>(previous), 1);
}

// The order matters. The block has to be in the device mode before the watermark and media type
// steps read it, and the entries come after it, so their selections have the last word. The
// Tintwise values are read from items that the entries may have changed, so they are refreshed
// last.
void CQuickSets::ApplySet(const QuickSet& set) {
  OemPrivateDevmode* dm = Working();
  QuickSet copy = set;
  CopySettingsBlock(dm, copy.block.data(), 1);
  ApplyWatermarkByName(dm);
  if (UseMediaTypeTreePopup()) PushRecentMediaType(dm);
  ApplyEntries(set);
  RefreshTintwiseValues();
}

// Looks the applied name up in the watermark list, so the set gets the watermark's present
// properties rather than those at capture. A name no longer in the list falls back to the "none"
// entry.
void CQuickSets::ApplyWatermarkByName(OemPrivateDevmode* dm) {
  const WatermarkEntry* found = nullptr;
  const WatermarkEntry* none = nullptr;
  if (fWatermarks) {
    const std::u16string name = OemFieldText(dm->wmName);
    for (const WatermarkEntry& e : fWatermarks->entries) {
      // With duplicate names the first entry wins.
      if (!found && e.name == name) found = &e;
      if (!none && e.name == fWatermarks->noneText) none = &e;
    }
  }
  const WatermarkEntry* e = found ? found : none;
  // With no list, or neither entry in it, only the name and the selected flag are reset; the text,
  // font and colour fields keep their values.
  if (!e) {
    OemSetFieldText(dm->wmName, fWatermarks ? fWatermarks->noneText : u" [none]");
    dm->wmSelected = 0;
    return;
  }
  OemSetFieldText(dm->wmName, e->name);
  OemSetFieldText(dm->wmText, e->text);
  OemSetFieldText(dm->wmFont, e->font);
  dm->wmAngle = e->angle;
  dm->wmFontSize = e->size;
  dm->wmDirection = e->direction;
  dm->wmShadeLevel = e->shade;
  dm->wmFontStyle = e->style;
  dm->wmColor = e->colour;
  // If the stored name is the "none" text itself, found and none point to the same entry, so this
  // also gives 0.
  dm->wmSelected = e == none ? 0 : 1;
}

// Finds the media type's id in the printer's id table, takes the option at the same index for its
// name, enters that name among the recent ones and selects the option that carries it. This
// depends on the id table and the item's options being in the same order.
void CQuickSets::PushRecentMediaType(OemPrivateDevmode* dm) {
  OPTITEM* item = nullptr;
  if (!fUi || FindOptItemByDMPubId(sheetParam, DMPUB_MEDIATYPE, 0, &item) != kOptionDone ||
      !item->pOptType)
    return;
  const PrinterContext& c = fUi->Printer();
  DWORD at = 0;
  while (at < c.fMediaTypeCount && c.fMediaTypeIds[at] != dm->otherPagesMediaType) ++at;
  // An id that is not in the table leaves at equal to fMediaTypeCount. The test against the option
  // count keeps the index inside pOptParam when the item has fewer options than the table has ids.
  if (dm->otherPagesMediaType == dm->rememberedMediaType || at >= c.fMediaTypeCount ||
      at >= item->pOptType->Count)
    return;
  const LPWSTR data = item->pOptType->pOptParam[at].pData;
  // Windows passes a string resource id in place of a pointer as a value below 0x10000; reading it
  // as text would fault.
  if (!data || reinterpret_cast<uintptr_t>(data) < 0x10000) return;
  // Cut to leave room for the terminator in a short name field.
  const std::u16string name = KvWide(data).substr(0, kOemShortNameChars - 1);
  if (!IsRecentMediaName(dm->keptNames, name)) EnterRecentMediaName(dm->keptNames, name);
  for (WORD i = 0; i < item->pOptType->Count; ++i) {
    const LPWSTR option = item->pOptType->pOptParam[i].pData;
    if (!option || reinterpret_cast<uintptr_t>(option) < 0x10000 || KvWide(option) != name)
      continue;
    item->Sel = i;
    item->Flags |= OPTIF_CHANGED;
    NotifyItem(item, 0);
    break;
  }
}

void CQuickSets::ApplyEntries(const QuickSet& set) {
  if (!sheetParam || !sheetParam->poemuiobj) return;
  for (const QuickSetEntry& e : set.entries) {
    OPTITEM* item = nullptr;
    // Text that is not a number gives 0. Only the PageOrder and Copies branches use the result.
    const LONG number = static_cast<LONG>(std::strtol(KvToUtf8(e.value).c_str(), nullptr, 10));
    if (e.key == u"Orientation") {
      if (FindOemOptItemByDMPubId(sheetParam, kPubOemOrientation, &item) == kOptionDone) {
        // Any value other than PORTRAIT selects 1.
        item->Sel = KvNameEquals(e.value, u"PORTRAIT") ? 0 : 1;
        item->Flags |= OPTIF_CHANGED;
      }
    } else if (e.key == u"PageOrder") {
      if (FindOemOptItemByDMPubId(sheetParam, kPubOemPageOrder, &item) == kOptionDone) {
        item->Sel = number;
        item->Flags |= OPTIF_CHANGED;
      }
      SelectOptionByDMPubId(sheetParam, kPubPageOrder, 0, number);
    } else if (e.key == u"Copies") {
      if (FindOptItemByDMPubId(sheetParam, DMPUB_COPIES_COLLATE, 0, &item) == kOptionDone) {
        // Read before Sel is overwritten, since NotifyItem needs the old selection.
        const LONG previous = item->Sel;
        item->Sel = number;
        item->Flags |= OPTIF_CHANGED;
        NotifyItem(item, previous);
      }
    } else if (e.key != u"Duplex") {
      // Keys without a branch of their own go to the driver by keyword. Duplex is passed over
      // because CopySettingsBlock has already selected it with regard to what the printer can do.
      SelectOptionByKeywordValue(sheetParam, e.key.c_str(), e.value.c_str(), 1);
    }
  }
}

// The list is flat: a record of kind 1 sets the prefix for the kind 2 records after it, so their
// order matters. Kind 1 "A" followed by kind 2 "B" looks up KVTintwise_A_B. A record whose item is
// not found keeps its value.
void CQuickSets::RefreshTintwiseValues() {
  std::u16string prefix;
  for (TintwiseRecord* r = TintwiseHead(); r; r = r->next) {
    const std::u16string name(r->name, std::find(std::begin(r->name), std::end(r->name), u'\0'));
    if (r->kind == 1) {
      prefix = u"KVTintwise_" + name;
    } else if (r->kind == 2) {
      OPTITEM* item = nullptr;
      const std::u16string keyword = prefix + u"_" + name;
      if (FindOptItemByKeyword(sheetParam, keyword.c_str(), &item) == kOptionDone)
        r->value = item->Sel - 3;
    }
  }
}

BOOL CQuickSets::ColorDiffers(OemPrivateDevmode dm, const QuickSet& set) const {
  return AnyDiffers(kColor, dm, set);
}

// The job PIN is never stored, so it takes no part in the compare.
BOOL CQuickSets::JobStorageDiffers(OemPrivateDevmode dm, const QuickSet& set) const {
  if (Differs(kPinRequired, dm, set) || AnyDiffers(kJobWords, dm, set) ||
      Differs(kJobName, dm, set))
    return TRUE;
  // The user name counts only if the device mode or the set uses a custom one; otherwise two
  // different names still match.
  if (dm.customUserName != 0 || BlockWord(set, 1648) != 0) return Differs(kUserName, dm, set);
  return FALSE;
}

// Two different watermark names still count as equal when MatchesLocalizedNone accepts both, so
// "none" stored in one wording matches "none" in another.
BOOL CQuickSets::EffectsDiffer(OemPrivateDevmode dm, const QuickSet& set) const {
  if (AnyDiffers(kEffects, dm, set)) return TRUE;
  if (!Differs(kWatermarkName, dm, set)) return FALSE;
  std::u16string stored;
  for (size_t i = 0; i + 1 < 512; i += 2) {
    const char16_t c = static_cast<char16_t>(set.block[76 + i] | set.block[77 + i] << 8);
    if (!c) break;
    stored.push_back(c);
  }
  const std::u16string name = OemFieldText(dm.wmName);
  return !(MatchesLocalizedNone(name.c_str(), hStringLibrary) &&
           MatchesLocalizedNone(stored.c_str(), hStringLibrary));
}

BOOL CQuickSets::FinishingDiffers(OemPrivateDevmode dm, const QuickSet& set) const {
  if (AnyDiffers(kFinishing, dm, set)) return TRUE;
  // The clamp keeps the largest index at 4 * 5 + 4 = 24, the last tile. A side of 0 compares no
  // tiles.
  const int side = std::clamp(posterGridSide, 0, 5);
  for (int row = 0; row < side; ++row)
    for (int column = 0; column < side; ++column) {
      // Rows are always 5 apart, whatever the side: side 2 compares tiles 0, 1, 5 and 6, at block
      // offsets 1668, 1672, 1688 and 1692.
      const size_t i = static_cast<size_t>(row * 5 + column);
      if (dm.posterTiles[i] != BlockWord(set, 1668 + 4 * i)) return TRUE;
    }
  return FALSE;
}

BOOL CQuickSets::PaperDiffers(OemPrivateDevmode dm, const QuickSet& set) const {
  return AnyDiffers(kPaper, dm, set);
}

BOOL CQuickSets::LayoutDiffers(OemPrivateDevmode dm, const QuickSet& set) const {
  return AnyDiffers(kLayout, dm, set);
}

// Compares the sheet's present settings with the set's entries. A setting for which the set has no
// entry is not a difference.
BOOL CQuickSets::FeaturesDiffer(const QuickSet& set) {
  StringList features;
  GetAllFeatureSettings(sheetParam, &features.names, &features.values, &features.count);
  StringList items;
  GetPublicItemSettings(sheetParam, &items.names, &items.values, &items.count);
  // Duplex is left to LayoutDiffers, which compares it through the block.
  const char16_t* skipped[] = {u"KVStaplingOpposed", u"Duplex", u"KVPrintOnBothSidesManually",
                               u"JCLKVPrintOnBothSidesManually"};
  const char16_t* firstPage[] = {u"MediaType", u"InputBin", u"InputSlot"};
  for (DWORD i = 0; i < features.count; ++i) {
    const std::u16string key = KvWide(features.names[i]);
    const auto named = [&](const char16_t* n) { return KvNameEquals(key, n); };
    if (std::any_of(std::begin(skipped), std::end(skipped), named)) continue;
    if (differentFirstPage && std::any_of(std::begin(firstPage), std::end(firstPage), named))
      continue;
    // Searched from the front, where CaptureEntries put the driver features.
    for (const QuickSetEntry& e : set.entries) {
      if (e.key != key) continue;
      if (!KvNameEquals(e.value, KvWide(features.values[i]))) return TRUE;
      break;
    }
  }
  for (DWORD i = 0; i < items.count; ++i) {
    const std::u16string key = KvWide(items.names[i]);
    if (key == u"Duplex") continue;
    // Searched from the back, where the public items are, so a feature entry with the same key is
    // not taken by mistake. These values must match exactly, unlike the feature values above.
    for (auto e = set.entries.rbegin(); e != set.entries.rend(); ++e) {
      if (e->key != key) continue;
      if (e->value != KvWide(items.values[i])) return TRUE;
      break;
    }
  }
  OPTITEM* orientation = nullptr;
  if (FindOemOptItemByDMPubId(sheetParam, kPubOemOrientation, &orientation) == kOptionDone &&
      orientation->Sel + 1 != static_cast<SHORT>(LoadU16(set.block.data() + 2)))
    return TRUE;
  return FALSE;
}

// FeaturesDiffer reads the sheet's items and not dm, so the answer is only meaningful while the
// two are in step. It stands last, so its driver queries are skipped once a block field differs.
BOOL CQuickSets::MatchesDevmode(OemPrivateDevmode dm, const QuickSet& set) {
  return !ColorDiffers(dm, set) && !JobStorageDiffers(dm, set) && !EffectsDiffer(dm, set) &&
         !FinishingDiffers(dm, set) && !PaperDiffers(dm, set) && !LayoutDiffers(dm, set) &&
         !FeaturesDiffer(set);
}

// Hides a set that this printer or its locked settings cannot carry out. It only ever sets
// kQuickSetHidden, so a caller that checks again has to clear the flag first.
void CQuickSets::CheckAvailability(QuickSet* set) {
  if (!sheetParam) return;
  const auto hide = [set] { set->flags |= kQuickSetHidden; };
  if (!IsDuplexUnitInstalled() && !IsManualDuplexAvailable() &&
      static_cast<SHORT>(LoadU16(set->block.data())) != 1)
    return hide();
  BOOL readable = FALSE;
  const BOOL retention = SettingInstalled(u"JobRetention", &readable);
  // A JobRetention setting that cannot be read does not hide the set.
  if (readable && !retention && BlockWord(*set, 1644) != 0) return hide();
  // A trial run on the live items: options are selected in turn until the driver reports the
  // stored value, the warning mark on that option tells of a conflict, and the old selection is
  // then restored.
  for (const char16_t* feature :
       {u"OutputBin", u"Stapling", u"StapleLocation", u"InputBin", u"InputSlot"}) {
    OPTITEM* item = nullptr;
    if (FindOptItemByKeyword(sheetParam, feature, &item) != kOptionDone || !item->pOptType)
      continue;
    const auto entry = std::find_if(set->entries.begin(), set->entries.end(),
                                    [&](const QuickSetEntry& e) { return e.key == feature; });
    if (entry == set->entries.end()) continue;
    const LONG before = item->Sel;
    bool conflict = false;
    for (WORD i = 0; i < item->pOptType->Count; ++i) {
      OPTPARAM& option = item->pOptType->pOptParam[i];
      // The mark is taken off for the driver's update and put back before the test below, so an
      // option marked before the trial counts as a conflict too.
      const BYTE mark = option.Flags & OPTPF_OVERLAY_WARNING_ICON;
      const LONG previous = item->Sel;
      item->Sel = i;
      item->Flags |= OPTIF_CHANGED;
      option.Flags &= static_cast<BYTE>(~OPTPF_OVERLAY_WARNING_ICON);
      NotifyItem(item, previous);
      option.Flags |= mark;
      if (!KvNameEquals(Setting(feature), entry->value)) continue;
      conflict = (option.Flags & OPTPF_OVERLAY_WARNING_ICON) != 0;
      break;
    }
    // Restored before the return for a conflict, so the user's own selection survives the check
    // either way.
    if (item->Sel != before) {
      const LONG previous = item->Sel;
      item->Sel = before;
      item->Flags |= OPTIF_CHANGED;
      NotifyItem(item, previous);
    }
    if (conflict) return hide();
  }
  // The lock checks compare with the default set; without one they are skipped.
  const QuickSet* def = FindDefaultSet();
  if (!def) return;
  const auto locked = [&](LPCWSTR name) {
    return IsSettingLocked(sheetParam->hPrinter, u"CFXLockData\\Printing", name, nullptr) != 0;
  };
  const auto entryOf = [](const QuickSet& s, const char16_t* key) {
    for (const QuickSetEntry& e : s.entries)
      if (e.key == key) return e.value;
    return std::u16string();
  };
  // Only one-sided against two-sided counts for the lock: a set with duplex 2 passes beside a
  // default with 3.
  const bool oneSided = LoadU16(set->block.data()) == 1;
  const bool defaultOneSided = LoadU16(def->block.data()) == 1;
  if ((locked(u"InputBin") && BlockWord(*set, 36) != BlockWord(*def, 36)) ||
      (locked(u"MediaType") && BlockWord(*set, 40) != BlockWord(*def, 40)) ||
      (locked(u"PrintColorAsGray") && BlockWord(*set, 1664) != BlockWord(*def, 1664)) ||
      (locked(u"Duplex") && oneSided != defaultOneSided) ||
      (locked(u"OutputBin") &&
       !KvNameEquals(entryOf(*set, u"OutputBin"), entryOf(*def, u"OutputBin"))))
    hide();
}
