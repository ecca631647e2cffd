// The apply steps: the values an imported configuration left in printer
// data, set on the private device mode and the driver's option items; and
// the device mode's values read back for the store. Stored values are
// outside text: a value without a table row, a number that does not parse
// or lies outside its field's range leaves the field as it was.
#include <string>

#include "oem/oemui/cfximpl.h"
#include "oem/shared/oemdevmode.h"

using namespace cfxtables;

namespace {

// Moves named text values from printer data into the private device mode and the option items, and
// turns device mode values back into text. ApplyDevModeItems should run before ApplyOptItems,
// which reads the duplex, booklet, orientation and pages-per-sheet fields the former sets and
// derives item selections from them. ApplyPhysicalItems and ApplyLocks each work from a key of
// their own. Apply and export share kRowFields for plain table lookups and keep separate branches
// for names with further rules.
constexpr BYTE kPubOemOrientation = 103, kPubOemPageOrder = 104;
constexpr DWORD kPubNUp = 16, kPubPageOrder = 17, kPubMediaType = 12;
constexpr DWORD kLockHelpIndex = 15147;
constexpr long kMinScale = 25, kMaxScale = 400;
constexpr long kMaxCopies = 9999;

// The value of the last row whose store value is `value`.
bool Row(const CfxTable& t, std::u16string_view value, int* out, int* row = nullptr) {
  // The scan runs to the end, so a later duplicate wins. Without a match neither output is
  // written, which lets callers keep the field's old value.
  int found = -1;
  for (int i = 0; i < t.count; ++i)
    if (KvNameEquals(KvWide(t.rows[i].first), value)) found = i;
  if (found < 0) return false;
  *out = t.rows[found].value;
  // Some callers need the row's position as well as its value: orientation treats rows 2 and up as
  // rotated, so the order of the table's rows matters.
  if (row) *row = found;
  return true;
}

// The store value of the last row whose number is `value`.
std::u16string RowName(const CfxTable& t, long value) {
  // Stays empty when no row has the number, and the export then writes empty text.
  std::u16string name;
  for (int i = 0; i < t.count; ++i)
    if (t.rows[i].value == value) name = KvWide(t.rows[i].first);
  return name;
}

std::u16string Number(long n) { return KvFromUtf8(std::to_string(n)); }

// The fields that one value table fills: set from a row on apply (unless
// the name has a rule of its own there) and read back through the table on
// export.
struct RowField {
  const char16_t* name;
  const CfxTable* table;
  long (*get)(const OemPrivateDevmode&);
  void (*set)(OemPrivateDevmode&, long);
  // A name whose flag is false is passed over in that direction and falls to the caller's own
  // branches. WMColor, for example, is exported through its table but applied by a rule that also
  // looks at snapColor.
  bool applied, exported;
};
// Expands to two initialisers, the getter and the setter. The lambdas capture nothing, so they
// convert to the plain function pointers of RowField, and the decltype cast brings the long to the
// field's own type.
#define KV_CFX_FIELD(field)                                   \
  [](const OemPrivateDevmode& d) -> long { return d.field; }, \
      [](OemPrivateDevmode& d, long v) { d.field = static_cast<decltype(d.field)>(v); }
const RowField kRowFields[] = {
    {u"WMShadeLevel", &kWmShade, KV_CFX_FIELD(wmShadeLevel), true, true},
    {u"WMFontStyle", &kWmFontStyle, KV_CFX_FIELD(wmFontStyle), true, true},
    {u"DuplexEdge", &kDuplexEdge, KV_CFX_FIELD(duplex), true, true},
    {u"NUpChoice", &kPagesPerSheet, KV_CFX_FIELD(nupChoice), true, true},
    {u"NUpBordersChoice", &kNUpBorders, KV_CFX_FIELD(nupBorders), true, true},
    {u"NUpPageOrderChoice", &kNUpOrder, KV_CFX_FIELD(nupPageOrder), true, true},
    {u"JobRetentionModeChoice", &kRetentionMode, KV_CFX_FIELD(retentionMode), true, true},
    {u"FitToOtherSizeChoice", &kFitToSize, KV_CFX_FIELD(fitToOtherSize), true, true},
    {u"ScalePageChoice", &kScalePage, KV_CFX_FIELD(scaleToFit), true, true},
    {u"PageOrder", &kPageOrder, KV_CFX_FIELD(pageOrder), true, false},
    {u"EconoMode", &kEconoMode, KV_CFX_FIELD(econoMode), true, false},
    {u"ColorMode", &kColorMode, KV_CFX_FIELD(snapColor), true, false},
    {u"WMColor", &kWmColor, KV_CFX_FIELD(wmColor), false, true},
    {u"WMFontEscapement", &kWmDirection, KV_CFX_FIELD(wmDirection), false, true},
    {u"WMFirstPageOnly", &kWmPages, KV_CFX_FIELD(wmFirstPageOnly), false, true},
    {u"BookletPrintingChoice", &kBooklet, KV_CFX_FIELD(booklet), false, true}};
#undef KV_CFX_FIELD

const RowField* FindRowField(const std::u16string& name, bool apply) {
  for (const RowField& f : kRowFields)
    if ((apply ? f.applied : f.exported) && KvNameEquals(name, f.name)) return &f;
  return nullptr;
}

// Gives null both for missing parameters and for a missing private device mode, so callers need a
// single test.
OemPrivateDevmode* Devmode(OEMCUIPPARAM* p) {
  return p ? static_cast<OemPrivateDevmode*>(p->pOEMDM) : nullptr;
}

// Used when a booklet value is applied and again at the end of ApplyOptItems, because values
// applied in between may have changed the same fields.
void SetBookletConsequences(OemPrivateDevmode* dm) {
  dm->backCover = 0;
  dm->scalePercent = 100;
  dm->scaleToFit = 1;
  dm->fitToOtherSize = 1;
  dm->nupChoice = 2;
  dm->duplex = 3;
}

// Writes the selection straight into the item, so it has to set the changed flag itself. A driver
// without the item is left alone.
void SelectOwnItem(OEMCUIPPARAM* p, BYTE pubId, LONG selection) {
  OPTITEM* item = nullptr;
  if (FindOemOptItemByDMPubId(p, pubId, &item) != kOptionDone || !item) return;
  item->Sel = selection;
  item->Flags |= OPTIF_CHANGED;
}

// The index of `keyword` among the option keywords of an item's feature.
LONG IndexInItem(OEMCUIPPARAM* p, DWORD pubId, const std::u16string& keyword) {
  OPTITEM* item = nullptr;
  if (FindOptItemByDMPubId(p, pubId, -1, &item) != kOptionDone) return -1;
  // The feature name comes from the item itself, so the index found counts within the same option
  // list that the caller then selects from. A result of -1 means the item or the keyword is
  // missing.
  const std::u16string feature = cfx::ItemKeyword(item);
  cfx::Keywords keywords(p, feature.c_str(), 1);
  for (DWORD i = 0; i < keywords.count; ++i)
    if (KvNameEquals(KvWide(keywords[i]), keyword)) return static_cast<LONG>(i);
  return -1;
}

}  // namespace

// Duplex 1 gives 0, and an unknown duplex or orientation gives 1. The caller passes nupChoice as
// the first argument. With 2, portrait and duplex 2, portrait and twoOrSix are both true, so flip
// is true and the result is 1; duplex 3 turns the same case into 0.
DWORD CCfxItemMap::FlipPagesUp(DWORD pagesPerSheet, int orientation, int duplex) {
  if (duplex == 1) return 0;
  if (duplex != 2 && duplex != 3) return 1;
  if (orientation != 1 && orientation != 2) return 1;
  const bool twoOrSix = pagesPerSheet == 2 || pagesPerSheet == 4;
  const bool portrait = orientation == 1;
  // Long edge flips portrait pages in one and six, landscape in the others;
  // short edge the other way round.
  const bool flip = (portrait == twoOrSix);
  return duplex == 2 ? (flip ? 1 : 0) : (flip ? 0 : 1);
}

// Table fields are tried first, then the names with rules of their own; an unknown name changes
// nothing. Some rules read fields that other names set: Watermarks needs wmSelected, WMColor looks
// at snapColor, and ScaleChoice at nupChoice and booklet. The order in which values arrive can
// therefore change the outcome.
void CCfxItemMap::ApplyDevModeItem(OemPrivateDevmode* dm, LPCWSTR nameText,
                                   LPCWSTR valueText) const {
  if (!dm || !nameText || !valueText) return;
  const std::u16string name = KvWide(nameText), value = KvWide(valueText);
  const auto is = [&](const char16_t* n) { return KvNameEquals(name, n); };
  const auto valueIs = [&](const char16_t* v) { return KvNameEquals(value, v); };
  long number = 0;
  int v = 0, row = 0;
  if (const RowField* f = FindRowField(name, true)) {
    // A known name with an unknown value stops here and does not reach the later branches.
    if (Row(*f->table, value, &v)) f->set(*dm, v);
  } else if (is(u"Collate")) {
    dm->snapCollate = valueIs(u"True") ? 1 : 0;
  } else if (is(u"Orientation")) {
    if (Row(kOrientation, value, &v, &row)) {
      dm->orientation = static_cast<SHORT>(v);
      dm->rotatedOrientation = row >= 2 ? 1 : 0;
    }
  } else if (is(u"WMFirstPageOnly")) {
    if (Row(kWmPages, value, &v, &row)) {
      dm->wmFirstPageOnly = static_cast<DWORD>(v);
      // The first row switches the watermark off and any other row switches it on, whatever number
      // the row holds.
      dm->wmSelected = row == 0 ? 0 : 1;
    }
  } else if (is(u"Watermarks")) {
    // A watermark's text is taken only while wmSelected is 1, so WMFirstPageOnly has to come first
    // when the watermark is off.
    if (dm->wmSelected != 1) return;
    if (valueIs(u"None")) {
      OemSetFieldText(dm->wmName, u" [none]");
      OemSetFieldText(dm->wmText, u" [none]");
      dm->wmSelected = 0;
    } else if (valueIs(u"SAMPLE") || valueIs(u"Confidential") || valueIs(u"Draft")) {
      const std::u16string text = valueIs(u"SAMPLE") ? u"SAMPLE" : value;
      dm->wmSelected = 1;
      OemSetFieldText(dm->wmName, text);
      OemSetFieldText(dm->wmText, text);
    }
  } else if (is(u"WMColor")) {
    // While snapColor is 1 the colour is forced to the table's first value, but the stored name
    // must still be in the table for anything to change.
    if (Row(kWmColor, value, &v)) dm->wmColor = dm->snapColor == 1 ? kWmColor.rows[0].value : v;
  } else if (is(u"WMFontEscapement")) {
    if (Row(kWmDirection, value, &v, &row)) {
      dm->wmDirection = static_cast<DWORD>(v);
      // Rows 1 and 2 fix the angle at 0 and 90. Other rows leave wmAngle for WMCustomAngle to set.
      if (row == 1) dm->wmAngle = 0;
      if (row == 2) dm->wmAngle = 90;
    }
  } else if (is(u"WMCustomAngle")) {
    // Read as the ANSI text the field was made from: at most 256 bytes.
    if (cfx::Decimal(std::u16string_view(value).substr(0, 256), &number))
      dm->wmAngle = static_cast<DWORD>(number);
  } else if (is(u"WMFont")) {
    OemSetFieldText(dm->wmFont, value);
  } else if (is(u"WMFontSize")) {
    // A negative size is refused because the field is unsigned: -1 would become 4294967295.
    if (cfx::Decimal(value, &number) && number >= 0) dm->wmFontSize = static_cast<DWORD>(number);
  } else if (is(u"PrintColorAsGray")) {
    const bool gray = valueIs(u"True");
    dm->printAsGray = gray ? 1 : 0;
    // Also overrides what ColorMode set, and a WMColor applied later follows the new value.
    dm->snapColor = gray ? 1 : 2;
  } else if (is(u"UseDiffFirstPageChoice")) {
    dm->differentFirstPage = valueIs(u"DifferentFirstPage") ? 1 : 0;
  } else if (is(u"BackCoverChoice")) {
    dm->backCover = valueIs(u"NoBackPage") ? 0 : 1;
  } else if (is(u"KVTintwise")) {
    dm->colorAdjustment = valueIs(u"Automatic") ? 1 : 0;
  } else if (is(u"ScaleChoice")) {
    // A free scale holds only for nupChoice 1. A stored 75 gives scalePercent 75 and scaleFactor
    // 0.75; 25 and 400 are still accepted, while 24 or 401 returns before any field changes. With
    // another nupChoice the percentage goes back to 100.
    if (dm->nupChoice == 1) {
      if (!cfx::Decimal(value, &number) || number < kMinScale || number > kMaxScale) return;
      dm->scalePercent = static_cast<DWORD>(number);
    } else {
      dm->scalePercent = 100;
      if (dm->booklet == 0) dm->fitToOtherSize = 0;
    }
    if (dm->scalePercent != 100) dm->scaleFactor = static_cast<float>(dm->scalePercent) * 0.01f;
    if (dm->fitToOtherSize == 1 && dm->scaleToFit == 0) dm->scaleFactor = 1.0f;
  } else if (is(u"BookletPrintingChoice")) {
    // A name may come from either table. Turning the booklet off clears only its own field and
    // does not restore what turning it on changed.
    if (!Row(kBooklet, value, &v) && !Row(kBookletAlt, value, &v)) return;
    dm->booklet = static_cast<DWORD>(v);
    if (v != 0) SetBookletConsequences(dm);
  }
}

void CCfxItemMap::ApplyDevModeItems(OEMCUIPPARAM* p) {
  OemPrivateDevmode* dm = Devmode(p);
  if (!dm) return;
  for (const cfx::Value& v : cfx::EnumValues(p->hPrinter, kCfxDevModeItemsKey))
    ApplyDevModeItem(dm, v.name.c_str(), v.data.c_str());
  // These names are also kept under the option items key. They are applied second, so they win
  // over the same name under the device mode key. PrintColorAsGray comes after ColorMode because
  // both write snapColor and the last one decides.
  for (const char16_t* name : {u"EconoMode", u"NUpChoice", u"Orientation", u"PageOrder",
                               u"ColorMode", u"PrintColorAsGray"}) {
    std::u16string value;
    if (cfx::ReadText(p->hPrinter, cfx::kOptItemsKey, name, &value))
      ApplyDevModeItem(dm, name, value.c_str());
  }
}

// The stored values are applied one by one, and then selections are derived from the device mode,
// so the device mode has the last word on duplex and orientation.
void CCfxItemMap::ApplyOptItems(OEMCUIPPARAM* p) {
  OemPrivateDevmode* dm = Devmode(p);
  if (!dm) return;
  for (const cfx::Value& v : cfx::EnumValues(p->hPrinter, cfx::kOptItemsKey)) {
    if (v.data.empty()) continue;
    WCHAR option[kCfxTextChars] = {};
    // A value without a mapping is used as it was stored.
    if (!MapOptionValue(v.name.c_str(), v.data.c_str(), option)) cfx::Put(option, v.data);
    WCHAR keyword[kCfxTextChars] = {};
    int kind = 0;
    // A result of 1 means the name has a public id, given in kind. Otherwise the keyword goes to
    // ApplySpecialItem, and only its answer 1 leads to a plain selection by keyword.
    if (FindDriverKeyword(p, v.name.c_str(), keyword, &kind) == 1) {
      ApplyPublicItem(p, kind, option);
    } else if (ApplySpecialItem(p, keyword, option) == 1) {
      SelectOptionByKeywordValue(p, keyword, option, 1);
    }
  }
  // Duplex 2 selects option 1, duplex 3 selects option 2, and any other value selects option 0.
  SelectOptionByDMPubId(p, DMPUB_DUPLEX, -1, dm->duplex == 2 ? 1 : dm->duplex == 3 ? 2 : 0);
  if (dm->booklet) SetBookletConsequences(dm);
  // dmPaperSize is a signed short. The step through WORD keeps 0x8000 as 0x8000; a direct cast
  // would extend the sign to 0xFFFF8000.
  if (dm->fitToOtherSize == 0 && p->pPublicDM)
    dm->fitPaperSize = static_cast<DWORD>(static_cast<WORD>(p->pPublicDM->dmPaperSize));
  SelectOptionByDMPubId(p, DMPUB_ORIENTATION, -1, dm->orientation == 1 ? 0 : 1);
  SelectOwnItem(p, kPubOemOrientation, dm->orientation - 1);
  // Comes last because the booklet step may have changed nupChoice and duplex. A portrait booklet
  // has 2 and 3 there, which gives 0.
  dm->flipPagesUp = FlipPagesUp(dm->nupChoice, dm->orientation, dm->duplex);
}

void CCfxItemMap::ApplyPublicItem(OEMCUIPPARAM* p, int kind, LPCWSTR valueText) {
  OemPrivateDevmode* dm = Devmode(p);
  if (!dm || !valueText) return;
  const std::u16string value = KvWide(valueText);
  long number = 0;
  switch (kind) {
    case DMPUB_COPIES_COLLATE:
      // The copies item holds the count itself.
      if (cfx::Decimal(value, &number) && number >= 1 && number <= kMaxCopies)
        SelectOptionByDMPubId(p, kind, -1, number);
      return;
    case DMPUB_DEFSOURCE:
    case kPubMediaType: {
      // Paper source and media type follow the same rules and differ only in the lookup and the
      // fields they fill.
      const bool bin = kind == DMPUB_DEFSOURCE;
      DWORD id = 0;
      std::u16string diff, back;
      const bool hasDiff =
          cfx::ReadText(p->hPrinter, kCfxDevModeItemsKey, u"UseDiffFirstPageChoice", &diff);
      const bool hasBack =
          cfx::ReadText(p->hPrinter, kCfxDevModeItemsKey, u"BackCoverChoice", &back);
      // A missing choice counts as the same first page.
      const bool same = !hasDiff || KvNameEquals(diff, u"SameFirstPage");
      if (bin ? BinIdByName(p, valueText, &id) : MediaIdByName(p, valueText, &id)) {
        (bin ? dm->firstPageSource : dm->firstPageMediaType) = id;
        // The other pages follow the first page only when it is not set apart, and the back cover
        // follows only when the store says UseFirstPage.
        if (same) (bin ? dm->otherPagesSource : dm->otherPagesMediaType) = id;
        if (hasBack && KvNameEquals(back, u"UseFirstPage"))
          (bin ? dm->backCoverSource : dm->backCoverMediaType) = id;
      }
      // The driver's item stands for the remaining pages. If the first page differs, the keyword
      // is read from InputBinRest or MediaTypeRest, and without that value the selection stays as
      // it is. The first page's own id has already been stored above.
      std::u16string keyword = value;
      if (!same && !cfx::ReadText(p->hPrinter, cfx::kOptItemsKey,
                                  bin ? u"InputBinRest" : u"MediaTypeRest", &keyword))
        return;
      const LONG index = IndexInItem(p, static_cast<DWORD>(kind), keyword);
      if (index >= 0) SelectOptionByDMPubId(p, static_cast<DWORD>(kind), -1, index);
      return;
    }
    case DMPUB_FORMNAME: {
      cfx::PaperKeywords keywords(p);
      // The position in the list is the option's index, and the first match wins. An unknown form
      // leaves the selection alone.
      for (size_t i = 0; i < keywords.cut.size(); ++i) {
        if (KvNameEquals(keywords.cut[i], value)) {
          SelectOptionByDMPubId(p, DMPUB_FORMNAME, -1, static_cast<LONG>(i));
          return;
        }
      }
      return;
    }
    case kPubNUp: {
      const DWORD n = dm->nupChoice;
      // The stored text is not used here; the index comes from the device mode. A booklet selects
      // 6, nupChoice 4 selects 3, and 1 or a value outside 2 to 6 selects 0.
      const LONG index = dm->booklet ? 6 : (n >= 2 && n <= 6) ? static_cast<LONG>(n - 1) : 0;
      SelectOptionByDMPubId(p, kPubNUp, -1, index);
      return;
    }
    case kPubPageOrder:
      // The driver's own page order item follows only if the public item took the selection, so
      // the two don't drift apart on a refused number.
      if (cfx::Decimal(value, &number) &&
          SelectOptionByDMPubId(p, kPubPageOrder, -1, number) == kOptionDone)
        SelectOwnItem(p, kPubOemPageOrder, number);
      return;
    default:
      return;
  }
}

// Returns 1 to let the caller select by keyword, 0 when the name was dealt with here even if its
// value was unknown, and 5 without a device mode. ApplyOptItems does nothing more for 0 or 5.
int CCfxItemMap::ApplySpecialItem(OEMCUIPPARAM* p, LPCWSTR keywordText, LPCWSTR valueText) {
  OemPrivateDevmode* dm = Devmode(p);
  if (!p || !dm) return 5;
  if (!keywordText || !valueText) return 1;
  const std::u16string keyword = KvWide(keywordText), value = KvWide(valueText);
  const auto is = [&](const char16_t* n) { return KvNameEquals(keyword, n); };
  DWORD id = 0;
  if (is(u"InputBinRest") || is(u"BackCoverTrayChoice")) {
    if (BinIdByName(p, valueText, &id))
      (is(u"InputBinRest") ? dm->otherPagesSource : dm->backCoverSource) = id;
    return 0;
  }
  if (is(u"MediaTypeRest") || is(u"BackCoverMediaTypeSetting")) {
    if (MediaIdByName(p, valueText, &id))
      (is(u"MediaTypeRest") ? dm->otherPagesMediaType : dm->backCoverMediaType) = id;
    return 0;
  }
  if (is(u"TargetSizeChoice") || is(u"BookletTargetSize")) {
    // An id of 0 means no such paper, and the earlier size is kept.
    if (const DWORD paper = PaperIdByName(p, valueText)) dm->fitPaperSize = paper;
    return 0;
  }
  if (is(u"MirrorPrint") || is(u"NegativePrint") || is(u"LanguageLevel")) {
    // Other page description languages still get 0, so the caller does not try these names as
    // ordinary keywords.
    if (pdlType == PDL_PS) ApplyPostScriptItem(p, keywordText, valueText);
    return 0;
  }
  if (is(u"Orientation")) {
    int v = 0, row = 0;
    if (Row(kOrientation, value, &v, &row)) {
      SelectOwnItem(p, kPubOemOrientation, v == 1 ? 0 : 1);
      dm->rotatedOrientation = row >= 2 ? 1 : 0;
      if (row >= 2) SelectOptionByKeywordValue(p, u"KVOrientRotate180", u"True", 1);
    }
    return 0;
  }
  if (is(u"OutputBin")) {
    OPTITEM* item = nullptr;
    // Only records that the driver has such an item. The 1 returned below leaves the selection
    // itself to the caller.
    if (FindOptItemByKeyword(p, u"OutputBin", &item) == kOptionDone) dm->hasOutputBin = 1;
    return 1;
  }
  return 1;
}

// These features have no public id, so the number n tells them apart in the call that selects the
// option.
void CCfxItemMap::ApplyPostScriptItem(OEMCUIPPARAM* p, LPCWSTR nameText, LPCWSTR valueText) const {
  if (!nameText || !valueText) return;
  const std::u16string name = KvWide(nameText), value = KvWide(valueText);
  int n = 0;
  long selection = 0;
  if (KvNameEquals(name, u"MirrorPrint")) {
    n = 6;
  } else if (KvNameEquals(name, u"NegativePrint")) {
    n = 7;
  } else if (KvNameEquals(name, u"LanguageLevel")) {
    n = 4;
  } else {
    return;
  }
  if (n == 4) {
    // The stored number is used directly as the option's index.
    if (!cfx::Decimal(value, &selection)) return;
  } else {
    // True is the first option here, so it selects 0 and any other text selects 1.
    selection = KvNameEquals(value, u"True") ? 0 : 1;
  }
  SelectOptionByDMPubId(p, DMPUB_NONE, n, selection);
}

// Returns 1 only when the name is not Memory, which sends the caller on to an ordinary selection.
// A Memory value that cannot be used still gives 0.
int CCfxItemMap::ApplyMemory(OEMCUIPPARAM* p, LPCWSTR nameText, LPCWSTR valueText) const {
  if (!nameText || !KvNameEquals(KvWide(nameText), u"Memory")) return 1;
  long wanted = 0;
  if (!valueText || !cfx::Decimal(KvWide(valueText), &wanted) || wanted < 0) return 0;
  const bool ps = pdlType == PDL_PS;
  const char16_t* feature = ps ? u"InstalledMemory" : u"Memory";
  cfx::Keywords keywords(p, feature, 2);
  DWORD count = keywords.count;
  // A trailing HelpIndex entry is not a memory size and must not be chosen as one.
  if (ps && count && KvNameEquals(KvWide(keywords[count - 1]), u"HelpIndex")) --count;
  // Without this, count - 1 would wrap round and bounds[0] would not exist.
  if (count == 0) return 0;
  // The lower bound of each option: the size before a "-", or its one size.
  std::vector<DWORD> bounds;
  for (DWORD i = 0; i < count; ++i) {
    const std::u16string k = KvWide(keywords[i]);
    const size_t dash = k.find(u'-');
    bounds.push_back(ps && dash != std::u16string::npos
                         ? MemoryKeywordSize(k.substr(0, dash).c_str(), false)
                         : MemoryKeywordSize(k.c_str(), ps));
  }
  const DWORD size = static_cast<DWORD>(wanted);
  // Sizes are rounded down to an option's lower bound, except that those below the first bound
  // take the first option. With bounds 16, 32 and 64, a size of 40 selects index 1, 8 selects 0,
  // and 64 or more keeps this default, the last option.
  DWORD chosen = count - 1;
  if (size <= bounds[0]) {
    chosen = 0;
  } else {
    for (DWORD i = 0; i + 1 < count; ++i) {
      if (bounds[i] <= size && size < bounds[i + 1]) {
        chosen = i;
        break;
      }
    }
  }
  SelectOptionByKeywordValue(p, feature, keywords[chosen], 2);
  return 0;
}

void CCfxItemMap::ApplyPhysicalItems(OEMCUIPPARAM* p) {
  if (!p) return;
  for (const cfx::Value& v : cfx::EnumValues(p->hPrinter, cfx::kPhysicalKey)) {
    WCHAR feature[kCfxTextChars] = {};
    if (!MapPhysicalName(v.name.c_str(), feature)) cfx::Put(feature, v.name);
    WCHAR option[kCfxTextChars] = {};
    // DeviceVal marks the value as not yet mapped. If it is still there after the mapping call,
    // the stored text is used instead.
    cfx::Put(option, u"DeviceVal");
    MapInstallableValue(feature, v.data.c_str(), option);
    if (KvWide(option) == u"DeviceVal") cfx::Put(option, v.data);
    // ApplyMemory goes first because an installed size need not equal a keyword; everything else
    // is matched by its keyword.
    if (ApplyMemory(p, feature, option) == 1) SelectOptionByKeywordValue(p, feature, option, 2);
  }
}

// Any text that is not empty locks the item, whatever it says. The item is found by public id
// where the name has one, otherwise by keyword.
void CCfxItemMap::ApplyLocks(OEMCUIPPARAM* p) {
  if (!p) return;
  for (const cfx::Value& v : cfx::EnumValues(p->hPrinter, cfx::kLockPrintingKey)) {
    if (v.data.empty()) continue;
    WCHAR keyword[kCfxTextChars] = {};
    int kind = 0;
    OPTITEM* item = nullptr;
    if (FindDriverKeyword(p, v.name.c_str(), keyword, &kind) == 1) {
      // The help index changes only once the item has really been disabled, so an item that stays
      // usable keeps its own help.
      if (DisableOptItemByDMPubId(p, static_cast<DWORD>(kind), -1) == kOptionDone &&
          FindOptItemByDMPubId(p, static_cast<DWORD>(kind), -1, &item) == kOptionDone)
        item->HelpIndex = kLockHelpIndex;
    } else if (DisableOptItemByKeyword(p, keyword, 1) == kOptionDone &&
               FindOptItemByKeyword(p, keyword, &item) == kOptionDone) {
      item->HelpIndex = kLockHelpIndex;
    }
  }
}

// IsDevmodeSettingName holds the same names in a list of its own, so a name added here is not
// known there.
bool CCfxItemMap::IsDevModeExportItem(LPCWSTR name) {
  return cfx::IsOneOf(name, {u"Orientation", u"NUpChoice", u"PrintColorAsGray"});
}

bool CCfxItemMap::IsDevmodeSettingName(LPCWSTR name) {
  return cfx::IsOneOf(name, {u"Orientation", u"NUpChoice", u"PrintColorAsGray"});
}

// Besides the source, media and quality names, the list holds names that ApplySpecialItem answers
// with 0. Orientation and OutputBin, which it also handles, are not included.
bool CCfxItemMap::IsSourceOrSpecialItem(LPCWSTR name) {
  static constexpr const char16_t* kItems[] = {
      u"InputBin",     u"InputBinRest",     u"BackCoverTrayChoice",
      u"MediaType",    u"MediaTypeRest",    u"BackCoverMediaTypeSetting",
      u"PrintQuality", u"TargetSizeChoice", u"BookletTargetSize",
      u"MirrorPrint",  u"NegativePrint",    u"LanguageLevel"};
  for (const char16_t* item : kItems)
    if (cfx::Same(name, item)) return true;
  return false;
}

// The result is 1 in every case, so it does not tell success from failure. With a missing argument
// nothing is written; an unknown name writes empty text.
int CCfxItemMap::ExportDevModeItem(OEMCUIPPARAM* p, LPCWSTR nameText, LPWSTR out) const {
  const OemPrivateDevmode* dm = Devmode(p);
  if (!dm || !nameText || !out) return 1;
  const std::u16string name = KvWide(nameText);
  const auto is = [&](const char16_t* n) { return KvNameEquals(name, n); };
  std::u16string value;
  if (const RowField* f = FindRowField(name, false)) {
    value = RowName(*f->table, f->get(*dm));
  } else if (is(u"Orientation")) {
    if (p->pPublicDM) {
      // The direction comes from the public device mode and only the rotation from the private
      // one. With the rotated flag set, rows 2 and 3 are searched, otherwise rows 0 and 1.
      const int first = dm->rotatedOrientation == 1 ? 2 : 0;
      for (int i = first; i < first + 2; ++i)
        if (kOrientation.rows[i].value == p->pPublicDM->dmOrientation)
          value = KvWide(kOrientation.rows[i].first);
    }
  } else if (is(u"Collate")) {
    value = p->pPublicDM && p->pPublicDM->dmCollate == 1 ? u"True" : u"False";
  } else if (is(u"PageOrder")) {
    // The selection is read from the driver's item, so without that item the value stays empty.
    OPTITEM* item = nullptr;
    if (FindOptItemByDMPubId(p, kPubPageOrder, -1, &item) == kOptionDone)
      value = RowName(kPageOrder, item->Sel);
  } else if (is(u"ScaleChoice")) {
    // With another nupChoice the percentage has no meaning of its own, and empty text is exported.
    if (dm->nupChoice == 1) value = Number(dm->scalePercent);
  } else if (is(u"PrintColorAsGray")) {
    value = dm->printAsGray == 1 ? u"True" : u"False";
  } else if (is(u"UseDiffFirstPageChoice")) {
    value = dm->differentFirstPage ? u"DifferentFirstPage" : u"SameFirstPage";
  } else if (is(u"BackCoverChoice")) {
    value = dm->backCover ? u"UseAlternateSource" : u"NoBackPage";
  } else if (is(u"Watermarks")) {
    value = OemFieldText(dm->wmName);
  } else if (is(u"WMFont")) {
    value = OemFieldText(dm->wmFont);
  } else if (is(u"WMCustomAngle")) {
    value = Number(dm->wmAngle);
  } else if (is(u"WMFontSize")) {
    value = Number(dm->wmFontSize);
  } else if (is(u"KVTintwise")) {
    value = dm->colorAdjustment ? u"Automatic" : u"Manual";
  }
  cfx::Put(out, value);
  return 1;
}
