// The value tables, the keyword table and the look-ups between the
// configuration store's names, the driver's option keywords and the
// device mode's numbers.
#include "oem/oemui/cfxitemmap.h"

#include <algorithm>
#include <string>

#include "oem/oemui/cfximpl.h"
#include "oem/oemui/optitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace cfxtables {
namespace {
// Takes the array by reference so the compiler supplies the row count. The result only points at
// the rows, so they must be static, as all the tables here are.
template <int N>
constexpr CfxTable Of(const CfxValueRecord (&rows)[N]) {
  return {rows, N};
}

// A row holds the store's value, the driver's option and a device mode number. Where the option
// column is u"NULL" it is that four-letter text and not a null pointer, so a look-up by store
// value would copy the word out. The rotated forms share the numbers of the plain ones, so the
// number alone can't tell them apart.
constexpr CfxValueRecord kOrientationRows[] = {{u"Portrait", u"NULL", 1},
                                               {u"Landscape", u"NULL", 2},
                                               {u"RotatedPortrait", u"NULL", 1},
                                               {u"RotatedLandscape", u"NULL", 2}};
// Three tables deal with installed state, and they differ in direction and wording. Here the store
// says "Installed" and the driver "TRUE"; in the next table it is the other way round, and in the
// third the store says "Enabled". InstallableTable picks one by feature, and a wrong pick would
// match nothing.
constexpr CfxValueRecord kInstalledARows[] = {{u"NotInstalled", u"FALSE", 0},
                                              {u"Installed", u"TRUE", 0}};
constexpr CfxValueRecord kInstalledBRows[] = {{u"FALSE", u"NotInstalled", 0},
                                              {u"TRUE", u"Installed", 0}};
constexpr CfxValueRecord kInstalledCRows[] = {{u"Enabled", u"Installed", 0},
                                              {u"Disabled", u"NotInstalled", 0}};
constexpr CfxValueRecord kManualDuplexRows[] = {{u"Enabled", u"True", 0},
                                                {u"Disabled", u"False", 0}};
constexpr CfxValueRecord kRetentionModeRows[] = {{u"OFF", u"NULL", 0},
                                                 {u"ProofNHold", u"NULL", 1},
                                                 {u"PrivatePrint", u"NULL", 2},
                                                 {u"QuickCopy", u"NULL", 3},
                                                 {u"StoreJob", u"NULL", 4}};
// The numbers are those of the public duplex setting: 1 for simplex, 2 for vertical binding and 3
// for horizontal.
constexpr CfxValueRecord kDuplexEdgeRows[] = {
    {u"OFF", u"NULL", 1}, {u"LongEdge", u"NULL", 2}, {u"ShortEdge", u"NULL", 3}};
constexpr CfxValueRecord kEconoModeRows[] = {{u"FALSE", u"OFF", 2}, {u"TRUE", u"ON", 3}};
constexpr CfxValueRecord kRetChoiceRows[] = {{u"ON", u"TRUE", 0}, {u"OFF", u"FALSE", 0}};
constexpr CfxValueRecord kColorModeRows[] = {{u"Mono", u"NULL", 1}, {u"24bpp", u"NULL", 2}};
constexpr CfxValueRecord kMetChoiceRows[] = {{u"ON", u"TRUE", 0}, {u"OFF", u"FALSE", 0}};
constexpr CfxValueRecord kRasterizationRows[] = {
    {u"RasterizationAuto", u"Automatic", 0},
    {u"RasterizationVector", u"KVGL2MODE", 0},
    {u"RasterizationGRaster", u"RASTERMODE", 0},
    {u"RasterizationRaster", u"Send Page as Raster", 0}};
constexpr CfxValueRecord kNUpOrderRows[] = {{u"RightThenDown", u"NULL", 0},
                                            {u"DownThenRight", u"NULL", 1},
                                            {u"LeftThenDown", u"NULL", 2},
                                            {u"DownThenLeft", u"NULL", 3}};
constexpr CfxValueRecord kNUpBordersRows[] = {{u"NoBorders", u"NULL", 0},
                                              {u"PrintBorders", u"NULL", 1}};
constexpr CfxValueRecord kWmColorRows[] = {
    {u"Gray", u"NULL", 0}, {u"Red", u"NULL", 1},  {u"Yellow", u"NULL", 2}, {u"Green", u"NULL", 3},
    {u"Cyan", u"NULL", 4}, {u"Blue", u"NULL", 5}, {u"Magenta", u"NULL", 6}};
constexpr CfxValueRecord kWmShadeRows[] = {
    {u"Lightest", u"NULL", 0},    {u"VeryLight", u"NULL", 1}, {u"Light", u"NULL", 2},
    {u"MediumLight", u"NULL", 3}, {u"Medium", u"NULL", 4},    {u"MediumDark", u"NULL", 5},
    {u"Dark", u"NULL", 6},        {u"VeryDark", u"NULL", 7},  {u"Darkest", u"NULL", 8}};
constexpr CfxValueRecord kWmFontStyleRows[] = {{u"Regular", u"NULL", 0},
                                               {u"Bold", u"NULL", 1},
                                               {u"Italic", u"NULL", 2},
                                               {u"BoldItalic", u"NULL", 3}};
// Vertical and Custom share the number 2, so going back from the number needs something else to
// tell them apart.
constexpr CfxValueRecord kWmDirectionRows[] = {{u"Diagonal", u"NULL", 0},
                                               {u"Horizontal", u"NULL", 1},
                                               {u"Vertical", u"NULL", 2},
                                               {u"Custom", u"NULL", 2}};
// NoPages and AllPages both give 0; this number doesn't say whether there is a watermark at all.
constexpr CfxValueRecord kWmPagesRows[] = {
    {u"NoPages", u"NULL", 0}, {u"AllPages", u"NULL", 0}, {u"FirstPageOnly", u"NULL", 1}};
constexpr CfxValueRecord kFitToSizeRows[] = {{u"PrintActualSize", u"NULL", 0},
                                             {u"FitToOtherSize", u"NULL", 1}};
constexpr CfxValueRecord kScalePageRows[] = {{u"FitWithoutScaling", u"NULL", 0},
                                             {u"ScaleToFit", u"NULL", 1}};
constexpr CfxValueRecord kBookletRows[] = {
    {u"Off", u"NULL", 0}, {u"LeftEdge", u"NULL", 1}, {u"RightEdge", u"NULL", 2}};
constexpr CfxValueRecord kBookletAltRows[] = {
    {u"OFF", u"NULL", 0}, {u"ON", u"NULL", 1}, {u"Reverse", u"NULL", 2}};
// The bare names mean different sizes on the two sides: the store's "B4" is the driver's "B4_ISO",
// while the driver's "B4" is the store's "B4_JIS". A value must therefore be translated only once,
// as a second pass would turn "B4_JIS" into "B4" and then "B4_ISO". Sizes not listed have no row,
// and the look-up reports that.
constexpr CfxValueRecord kPaperSizeRows[] = {
    {u"DBL_JAPANESE_POSTCARD", u"DBL_JAPANESE_POSTCARD_ROTATED", 0},
    {u"B4", u"B4_ISO", 0},
    {u"B4_JIS", u"B4", 0},
    {u"B5", u"B5_ISO", 0},
    {u"B5_JIS", u"B5", 0},
    {u"A6_CARD", u"A6", 0},
    {u"CUSTOMIZE", u"Custom", 0}};
// The number is a position in the list and not the pages on a sheet: FourUp is 3 and SixteenUp is
// 6.
constexpr CfxValueRecord kPagesPerSheetRows[] = {
    {u"OneUp", u"NULL", 1}, {u"TwoUp", u"NULL", 2},  {u"FourUp", u"NULL", 3},
    {u"SixUp", u"NULL", 4}, {u"NineUp", u"NULL", 5}, {u"SixteenUp", u"NULL", 6}};
constexpr CfxValueRecord kPageOrderRows[] = {{u"FrontToBack", u"0", 0}, {u"BackToFront", u"1", 1}};
// The sign becomes a letter in the driver's keyword, M for minus and P for plus: "-5" is DTM5 and
// "5" is DTP5, while zero has neither.
constexpr CfxValueRecord kDryTimeRows[] = {
    {u"-15", u"DTM15", 0}, {u"-10", u"DTM10", 0}, {u"-5", u"DTM5", 0},  {u"0", u"DT0", 0},
    {u"5", u"DTP5", 0},    {u"10", u"DTP10", 0},  {u"15", u"DTP15", 0}, {u"20", u"DTP20", 0},
    {u"25", u"DTP25", 0},  {u"30", u"DTP30", 0}};
constexpr CfxValueRecord kOutputBinRows[] = {
    {u"Auto", u"Auto", 0},           {u"Top", u"Upper", 0},
    {u"Left", u"Left", 0},           {u"Mailbox1", u"OutputBin1", 0},
    {u"Mailbox2", u"OutputBin2", 0}, {u"Mailbox3", u"OutputBin3", 0},
    {u"Mailbox4", u"OutputBin4", 0}, {u"Mailbox5", u"OutputBin5", 0},
    {u"Mailbox6", u"OutputBin6", 0}, {u"Mailbox7", u"OutputBin7", 0},
    {u"Mailbox8", u"OutputBin8", 0}, {u"Stapler", u"Stapler", 0},
    {u"Stacker", u"Stacker", 0},     {u"Collator", u"Collator", 0},
    {u"Separator", u"Seperator", 0}, {u"Stacker-Stapled", u"StackerStapled", 0}};
// The accessories by the product numbers the store names them with.
constexpr CfxValueRecord kAccessoryRows[] = {{u"NotInstalled", u"NotInstalled", 0},
                                             {u"KV4461A", u"500Stacker", 0},
                                             {u"KV4461B", u"500Stacker", 0},
                                             {u"KV4462A", u"500Stapler", 0},
                                             {u"KV4462B", u"500Stapler", 0},
                                             {u"KV4463A", u"XBX5S", 0},
                                             {u"KV4464A", u"3000Stacker", 0},
                                             {u"KV4464B", u"3000Stacker", 0},
                                             {u"KV4465A", u"3000Stapler", 0},
                                             {u"KV4465B", u"3000Stapler", 0},
                                             {u"KV4466A", u"XBX7", 0},
                                             {u"KV4467A", u"XBX8", 0},
                                             {u"KV4468A", u"MultiFunctionFinisher", 0}};
}  // namespace

const CfxTable kOrientation = Of(kOrientationRows), kInstalledA = Of(kInstalledARows),
               kInstalledB = Of(kInstalledBRows), kInstalledC = Of(kInstalledCRows),
               kManualDuplex = Of(kManualDuplexRows), kRetentionMode = Of(kRetentionModeRows),
               kDuplexEdge = Of(kDuplexEdgeRows), kEconoMode = Of(kEconoModeRows),
               kRetChoice = Of(kRetChoiceRows), kColorMode = Of(kColorModeRows),
               kMetChoice = Of(kMetChoiceRows), kRasterization = Of(kRasterizationRows),
               kNUpOrder = Of(kNUpOrderRows), kNUpBorders = Of(kNUpBordersRows),
               kWmColor = Of(kWmColorRows), kWmShade = Of(kWmShadeRows),
               kWmFontStyle = Of(kWmFontStyleRows), kWmDirection = Of(kWmDirectionRows),
               kWmPages = Of(kWmPagesRows), kFitToSize = Of(kFitToSizeRows),
               kScalePage = Of(kScalePageRows), kBooklet = Of(kBookletRows),
               kBookletAlt = Of(kBookletAltRows), kPaperSize = Of(kPaperSizeRows),
               kPagesPerSheet = Of(kPagesPerSheetRows), kPageOrder = Of(kPageOrderRows),
               kDryTime = Of(kDryTimeRows), kOutputBin = Of(kOutputBinRows),
               kAccessory = Of(kAccessoryRows);

// A store name may appear more than once, and the order then matters: FindDriverKeyword takes the
// first row whose driver keyword is on the sheet. "Stapling" is tried as StaplerChoice and only
// then as Stapling. Several store names may also lead to one driver keyword, as RETChoice and
// JCLRETChoice do.
const CfxNamePair kKeywords[] = {
    {u"KVTintwise_Text_NeutralGrays", u"KVTintwise_Text_NeutralGrays"},
    {u"KVTintwise_Text_Halftone", u"KVTintwise_Text_Halftone"},
    {u"KVTintwise_Graphics_Halftone", u"KVTintwise_Graphics_Halftone"},
    {u"KVTintwise_Graphics_NeutralGrays", u"KVTintwise_Graphics_NeutralGrays"},
    {u"KVTintwise_Photo_Halftone", u"KVTintwise_Photo_Halftone"},
    {u"KVTintwise_Photo_NeutralGrays", u"KVTintwise_Photo_NeutralGrays"},
    {u"KVTintwise_ColorOptions_EdgeControl", u"KVTintwise_ColorOptions_EdgeControl"},
    {u"KVTintwise_Photo_RGBColor", u"KVTintwise_Photo_SRGBColor"},
    {u"KVTintwise_Text_RGBColor", u"KVTintwise_Text_SRGBColor"},
    {u"KVTintwise_Graphics_RGBColor", u"KVTintwise_Graphics_SRGBColor"},
    {u"ColorMode", u"PrintColorAsGray"},
    {u"KVPrintInGrayScale", u"Option"},
    {u"JCLKVPrintInGrayScale", u"Option"},
    {u"RETChoice", u"RetChoice"},
    {u"JCLRETChoice", u"RetChoice"},
    {u"PrintAllTextAsBlack", u"TextAsBlack"},
    {u"TTAsBitmapsSetting", u"TTAsBitmapSetting"},
    {u"MEt", u"MetChoice"},
    {u"GraphicsMode", u"RasterizationChoice"},
    {u"Stapling", u"StaplerChoice"},
    {u"Stapling", u"Stapling"},
    {u"StapleLocation", u"Stapling"},
    {u"Mirrored Output", u"MirrorPrint"},
    {u"Economode", u"EconoMode"},
    {u"KVEmulateTarnelMargins", u"KVEmulateTNMargins"},
    {u"KVSymmetricMargins", u"KVSymmetricalMargins"},
    {u"KVDryTime", u"DryTime"},
    {u"JCLKVDryTime", u"DryTime"},
    {u"JCLEconomode", u"EconoMode"}};
const int kKeywordCount = static_cast<int>(sizeof kKeywords / sizeof kKeywords[0]);
}  // namespace cfxtables

using namespace cfxtables;

namespace {

// The device feature names the store and the driver spell differently.
constexpr CfxNamePair kPhysicalNames[] = {{u"MailboxModes", u"MailboxModes"}};

struct PublicKind {
  const char16_t* keyword;
  int kind;
};
// The keywords are the driver's, compared after the store's name has been translated. The kinds
// agree with the public item ids, such as 7 for Duplex and 12 for MediaType.
constexpr PublicKind kPublicKinds[] = {{u"PaperSize", 9}, {u"NUpChoice", 16}, {u"PageOrder", 17},
                                       {u"Duplex", 7},    {u"MediaType", 12}, {u"InputBin", 4},
                                       {u"Copies", 3}};

}  // namespace

namespace {

// The last row whose store value (or, with `bySecond`, driver option) is
// `key`; -1 when none is.
int LastRow(const CfxValueRecord* table, int rows, LPCWSTR key, bool bySecond) {
  // The search doesn't stop at a match, so the last of several equal rows wins. By driver option
  // "500Stacker" both KV4461A and KV4461B fit, and the row of KV4461B is returned.
  int found = -1;
  for (int i = 0; i < rows && key; ++i)
    if (cfx::Same(bySecond ? table[i].second : table[i].first, key)) found = i;
  return found;
}

}  // namespace

// Reports 1 even without a match, in which case out keeps the text it had. Callers who need to
// know whether a row was found use LookupSecondOrFail.
int LookupSecond(LPCWSTR key, LPWSTR out, const CfxValueRecord* table, int rows) {
  LookupSecondOrFail(key, out, table, rows);
  return 1;
}

int LookupSecondOrFail(LPCWSTR key, LPWSTR out, const CfxValueRecord* table, int rows) {
  // A null out is treated like a missing row, so the result is 0 and nothing is written.
  const int row = out ? LastRow(table, rows, key, false) : -1;
  if (row < 0) return 0;
  cfx::Put(out, table[row].second);
  return 1;
}

int LookupFirst(LPWSTR inOut, const CfxValueRecord* table, int rows) {
  // Passing one buffer as both key and output works because the row is found before anything is
  // written. On a miss the text stays as it was.
  LookupFirstOrFail(inOut, inOut, table, rows);
  return 1;
}

// Takes the first match at or after start, unlike the other look-ups, so a caller can step through
// the store names that share a driver option. For "500Stacker", start 0 gives KV4461A in row 1 and
// start 2 gives KV4461B in row 2. The buffer is overwritten with the result, so the caller must
// put the driver option back before asking again.
int LookupFirstFrom(LPWSTR inOut, const CfxValueRecord* table, int rows, int start, int* outRow) {
  // A negative start counts as 0; one past the end finds nothing and returns 0.
  for (int i = std::max(start, 0); inOut && i < rows; ++i) {
    if (!cfx::Same(table[i].second, inOut)) continue;
    cfx::Put(inOut, table[i].first);
    if (outRow) *outRow = i;
    return 1;
  }
  return 0;
}

int LookupFirstOrFail(LPWSTR out, LPCWSTR key, const CfxValueRecord* table, int rows) {
  // Searches the driver column, and the last match wins here as well. On a miss out is left
  // untouched.
  const int row = out ? LastRow(table, rows, key, true) : -1;
  if (row < 0) return 0;
  cfx::Put(out, table[row].first);
  return 1;
}

// On success the caller owns the text and frees it with LocalFree. On failure *out is null,
// provided out itself isn't.
BOOL PlainPrinterName(LPCWSTR name, LPWSTR* out) {
  if (!out) return FALSE;
  *out = nullptr;
  if (!name) return FALSE;
  const std::u16string full = KvWide(name);
  // Keeps what follows the last backslash or comma: "\\server\Office" gives "Office". A name with
  // neither is kept whole, and one that ends in either leaves nothing and fails below.
  const size_t cut = full.find_last_of(u"\\,");
  const std::u16string last = cut == std::u16string::npos ? full : full.substr(cut + 1);
  if (last.empty()) return FALSE;
  // LPTR zeroes the block, which supplies the terminator; the copy writes only the characters
  // themselves.
  auto* copy = static_cast<LPWSTR>(LocalAlloc(LPTR, (last.size() + 1) * sizeof(WCHAR)));
  if (!copy) return FALSE;
  last.copy(copy, last.size());
  *out = copy;
  return TRUE;
}

namespace {

// The option table of a "Printing" feature; null for none.
const CfxTable* OptionTable(LPCWSTR feature, bool withDuplex) {
  // A null feature becomes an empty name, which matches none of the tests below, so callers
  // needn't check it first.
  const std::u16string f = feature ? KvWide(feature) : u"";
  const auto is = [&](const char16_t* name) { return KvNameEquals(f, name); };
  if (is(u"RetChoice")) return &kRetChoice;
  if (is(u"MetChoice")) return &kMetChoice;
  if (is(u"RasterizationChoice")) return &kRasterization;
  if (is(u"PaperSize") || is(u"TargetSizeChoice")) return &kPaperSize;
  if (is(u"PageOrder")) return &kPageOrder;
  if (is(u"OutputBin")) return &kOutputBin;
  if (is(u"DryTime")) return &kDryTime;
  if (withDuplex && is(u"Duplex")) return &kDuplexEdge;
  return nullptr;
}

// The installed-option table of a device feature; null for none.
const CfxTable* InstallableTable(LPCWSTR feature, bool withAccessory) {
  const std::u16string f = feature ? KvWide(feature) : u"";
  const auto is = [&](const char16_t* name) { return KvNameEquals(f, name); };
  if (is(u"BinderUnit") || is(u"ScannerChoice") || is(u"CollationUnit")) return &kInstalledA;
  // Left out for export, because two product numbers can share one driver option and a plain
  // look-up would give only the last. ExportAccessoryValue takes a starting row for that reason.
  if (withAccessory && is(u"AccessoryOutputBins")) return &kAccessory;
  if (is(u"JobRetention")) return &kInstalledC;
  if (is(u"ScaleFromLargePaper")) return &kInstalledB;
  if (is(u"ManualDuplex")) return &kManualDuplex;
  return nullptr;
}

}  // namespace

int CCfxItemMap::MapOptionValue(LPCWSTR feature, LPCWSTR value, LPWSTR out) const {
  // Duplex is kept out in this direction: its rows have only the word "NULL" as driver option, and
  // that would be copied to out as if it were a keyword.
  const CfxTable* table = OptionTable(feature, false);
  // Returns 0 and leaves out alone when the feature has no table or the value no row. PaperSize
  // with "B5_JIS" writes "B5" and returns 1.
  return table ? LookupSecondOrFail(value, out, table->rows, table->count) : 0;
}

// The way back from driver option to store value: DryTime with "DTM10" gives "-10". The result is
// 0, with nothing written, when no row fits.
int CCfxItemMap::ExportOptionValue(LPCWSTR feature, LPCWSTR option, LPWSTR out) const {
  const CfxTable* table = OptionTable(feature, true);
  return table ? LookupFirstOrFail(out, option, table->rows, table->count) : 0;
}

// Translates a store name to the driver's keyword. With valid arguments keyword is filled in every
// case, and the result says only what sort it is: 1 for a public feature, with its number in kind,
// and 0 for any other. A null param gives 5.
int CCfxItemMap::FindDriverKeyword(OEMCUIPPARAM* param, LPCWSTR name, LPWSTR keyword,
                                   int* kind) const {
  if (kind) *kind = 0;
  if (!param) return 5;
  if (!name || !keyword) return 0;
  bool found = false;
  for (int i = 0; i < kKeywordCount && !found; ++i) {
    if (!cfx::Same(kKeywords[i].configName, name)) continue;
    OPTITEM* item = nullptr;
    // A row counts only if the sheet really has an item with that keyword, so one table can serve
    // drivers that name the same feature differently.
    if (FindOptItemByKeyword(param, kKeywords[i].driverKeyword, &item) == kOptionDone) {
      cfx::Put(keyword, kKeywords[i].driverKeyword);
      found = true;
    }
  }
  // With no usable row the store's own name is taken as the driver's keyword. No check is made
  // that the sheet has such an item.
  if (!found) cfx::Put(keyword, name);
  for (const PublicKind& p : kPublicKinds) {
    if (cfx::Same(p.keyword, keyword)) {
      if (kind) *kind = p.kind;
      return 1;
    }
  }
  return 0;
}

// Unlike FindDriverKeyword, this writes nothing for a name without a row, so the caller must fall
// back to the name it passed in.
int CCfxItemMap::MapPhysicalName(LPCWSTR name, LPWSTR out) const {
  for (const CfxNamePair& p : kPhysicalNames) {
    if (cfx::Same(p.configName, name)) {
      cfx::Put(out, p.driverKeyword);
      return 1;
    }
  }
  return 0;
}

// The accessories are included here, since each product number leads to just one driver option:
// "KV4462B" under AccessoryOutputBins gives "500Stapler".
int CCfxItemMap::MapInstallableValue(LPCWSTR feature, LPCWSTR value, LPWSTR inOut) const {
  const CfxTable* table = InstallableTable(feature, true);
  return table ? LookupSecondOrFail(value, inOut, table->rows, table->count) : 0;
}

int CCfxItemMap::ExportInstallableValue(LPCWSTR feature, LPWSTR inOut) const {
  const CfxTable* table = InstallableTable(feature, false);
  // LookupFirst reports 1 even without a match, so 1 means only that the feature has a table; the
  // text may be unchanged. For BinderUnit "TRUE" becomes "Installed".
  return table ? LookupFirst(inOut, table->rows, table->count) : 0;
}

int CCfxItemMap::ExportAccessoryValue(LPWSTR inOut, int start, int* outRow) const {
  return LookupFirstFrom(inOut, kAccessory.rows, kAccessory.count, start, outRow);
}

// Keywords and bin ids come from separate lists with no common index, so the display name links
// them: keyword to name, then name to bin. A result of 0 leaves *id unset.
int CCfxItemMap::BinIdByName(OEMCUIPPARAM* param, LPCWSTR keyword, DWORD* id) const {
  if (!param || !keyword || !id) return 0;
  OPTITEM* item = nullptr;
  // The item is found by its public id and its keyword read from it, so the code doesn't depend on
  // what the driver calls its paper source feature.
  if (FindOptItemByDMPubId(param, DMPUB_DEFSOURCE, -1, &item) != kOptionDone) return 0;
  const std::u16string feature = cfx::ItemKeyword(item);
  if (feature.empty()) return 0;
  cfx::BinList bins(param);
  if (!bins.ok) return 0;
  cfx::Keywords keywords(param, feature.c_str(), 1);
  cfx::Names names(param, feature.c_str());
  // The keyword list is one entry ahead of the names: keyword 1 goes with name 0. Entry 0 has no
  // partner and is skipped.
  for (DWORD k = 1; k < keywords.count; ++k) {
    if (!cfx::Same(keywords[k], keyword)) continue;
    // A keyword beyond the end of the name list can't be linked to a bin.
    if (k - 1 >= names.count) return 0;
    for (DWORD b = 0; b < bins.count; ++b) {
      if (bins.Name(b) == KvWide(names[k - 1])) {
        *id = bins.ids[b];
        return 1;
      }
    }
    // The keyword was found but no bin bears its name, so going through the remaining keywords
    // would not help.
    return 0;
  }
  return 0;
}

int CCfxItemMap::MediaIdByName(OEMCUIPPARAM* param, LPCWSTR keyword, DWORD* id) const {
  if (!param || !keyword || !id) return 0;
  cfx::Keywords keywords(param, u"MediaType", 1);
  DWORD* ids = nullptr;
  DWORD count = 0;
  OemHelper().GetMediaTypeIds(param->pPrinterName, u"LPT1:", param->pPublicDM, &ids, &count);
  int found = 0;
  // Here both lists share one index, without the shift used for the bins. The loop ends with the
  // shorter list, so a failed query that leaves the count at 0 simply finds nothing.
  for (DWORD i = 0; i < keywords.count && i < count && !found; ++i) {
    if (cfx::Same(keywords[i], keyword)) {
      *id = ids[i];
      found = 1;
    }
  }
  LocalFree(ids);
  return found;
}

// Returns the id directly, with 0 for not found, so unlike the two look-ups above it has no
// separate success result.
DWORD CCfxItemMap::PaperIdByName(OEMCUIPPARAM* param, LPCWSTR keyword) const {
  if (!param || !keyword) return 0;
  cfx::PaperKeywords keywords(param);
  WORD* ids = nullptr;
  DWORD count = 0;
  OemHelper().GetPaperIds(param->pPrinterName, u"LPT1:", param->pPublicDM, &ids, &count);
  DWORD id = 0;
  // The search ends at the first non-zero id. A matching entry whose id is 0 doesn't end it, since
  // 0 means that nothing has been found yet.
  for (DWORD i = 0; i < keywords.cut.size() && i < count && !id; ++i)
    if (KvNameEquals(keywords.cut[i], KvWide(keyword))) id = ids[i];
  LocalFree(ids);
  return id;
}

// Returns 1 and fills out only if the imported configuration holds a PrintQuality text; otherwise
// out is untouched. RunInstallTimeQualityRules uses the 0 to skip its rules, and passes a buffer
// of kCfxTextChars characters.
int CCfxItemMap::ReadStoredPrintQuality(OEMCUIPPARAM* param, LPWSTR out) const {
  LPWSTR value = nullptr;
  if (!param || !out ||
      !ReadPrinterDataExString(param->hPrinter, kCfxDevModeItemsKey, u"PrintQuality", &value))
    return 0;
  cfx::Put(out, value);
  LocalFree(value);
  return 1;
}

// Gets the number out of a memory option's keyword, in the unit the keyword uses: "128MB" gives
// 128. Null, or a keyword with no digits where they are looked for, gives 0.
DWORD CCfxItemMap::MemoryKeywordSize(LPCWSTR keyword, bool postScript) {
  if (!keyword) return 0;
  const std::u16string k = KvWide(keyword);
  const auto number = [](std::u16string_view digits) {
    DWORD n = 0;
    for (char16_t c : digits) {
      // Stops at the first character that isn't a digit, which drops a unit such as "MB". The
      // limit is tested before multiplying, so the largest result is 1000000009 and DWORD can't
      // overflow.
      if (c < u'0' || c > u'9' || n > 100000000) break;
      n = n * 10 + static_cast<DWORD>(c - u'0');
    }
    return n;
  };
  const size_t m = k.find_first_of(u"Mm");
  if (postScript) {
    // A dash before the first M, or with no M at all, means that the size follows it: "4-8MB"
    // gives 8. A dash after the M belongs to later text, so "8MB-2" is read from the start and
    // gives 8.
    const size_t dash = k.find(u'-');
    if (dash != std::u16string::npos && (m == std::u16string::npos || dash < m))
      return number(std::u16string_view(k).substr(dash + 1));
    return number(k);
  }
  // Outside PostScript a keyword that starts with a letter is taken to have a two-character
  // prefix: "XY64MB" gives 64. With two characters or fewer nothing is left to read, and the
  // result is 0.
  if (!k.empty() && ((k[0] >= u'a' && k[0] <= u'z') || (k[0] >= u'A' && k[0] <= u'Z')))
    return k.size() > 2 ? number(std::u16string_view(k).substr(2)) : 0;
  return number(k);
}
