/*
 * Moves print settings between the exchanged "printing/..." texts and the attributes of the
 * settings tree, in both directions. Plain enumerations are pure table data found by name, while
 * settings with extra rules get a translator class from the factory at the end. SettingsToConfig
 * reads texts and writes attributes; ConfigToSettings reads attributes and exports texts, and both
 * answer 0 when the attributes they need are absent. Print quality may spread over many
 * attributes, which are copied from or compared with a preset of the printer's configuration.
 * Colour matching works in two stages, first the mode and then a table of details held by one of
 * two attribute classes.
 */
#include "driverui/cfx/printing.h"

#include <iterator>

#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/store/setstore.h"

namespace {
using namespace cfxnode;

// Each value has two texts, and their order matters: the export loop of
// GPrintColorAsGrayTranslator starts at the first row, so 1 goes out as "Enable" and "TRUE" is
// tried just when that export fails.
constexpr GCfxRow kGray[] = {{0, u"Disable"}, {1, u"Enable"}, {0, u"FALSE"}, {1, u"TRUE"}};
constexpr GCfxRow kGrayOptions[] = {{1, u"BlackOnly"}, {0, u"HighQuality"}};
constexpr GCfxRow kTrueFalse[] = {{0, u"FALSE"}, {1, u"TRUE"}};
constexpr GCfxRow kTrueType[] = {{0, u"TTModeOutline"}, {1, u"TTModeBitmap"}};
constexpr GCfxRow kRet[] = {{-1, u"NotSupported"}, {0, u"OFF"},     {1, u"Light"},
                            {2, u"Medium"},        {3, u"Dark"},    {4, u"ON"},
                            {-1, u"MinValue"},     {4, u"MaxValue"}};
constexpr GCfxRow kMet[] = {{-1, u"NotSupported"},
                            {1, u"ON"},
                            {0, u"OFF"},
                            {2, u"PageProtOff"},
                            {3, u"PageProtLetter"},
                            {4, u"PageProtLegal"},
                            {5, u"PageProtA4"},
                            {-1, u"MinValue"},
                            {5, u"MaxValue"}};
constexpr GCfxRow kRaster[] = {{0, u"RasterizationAuto"},
                               {1, u"RasterizationVector"},
                               {2, u"RasterizationGRaster"},
                               {3, u"RasterizationRaster"}};
constexpr GCfxRow kPattern[] = {{0, u"NeverScalePatterns"}, {1, u"AlwaysScalePatterns"}};
constexpr GCfxRow kEdge[] = {{-1, u"NotSupported"}, {2, u"Supported"}, {0, u"OFF"}, {1, u"ON"}};
constexpr GCfxRow kRetention[] = {{-1, u"NotSupported"}, {0, u"OFF"},      {1, u"QuickCopy"},
                                  {2, u"ProofNHold"},    {3, u"StoreJob"}, {4, u"PrivatePrint"}};
// The values do not follow the resolution: 0 and 1 are both 1200 texts, while "600dpi" is 2.
// GResolutionTranslator gives value 0 a special meaning for a third attribute, so renumbering a
// row changes more than its text.
constexpr GCfxRow kResolution[] = {{2, u"600dpi"},
                                   {3, u"300dpi"},
                                   {0, u"QUICKGRAIN_1200"},
                                   {1, u"FINEGRAIN_1200"},
                                   {4, u"FINEGRAIN_1200_141"},
                                   {5, u"FINEGRAIN_1200_180"},
                                   {6, u"FINEGRAIN_1200_212"}};

constexpr GCfxRow kQuality[] = {
    {-2, u"Fast"}, {-1, u"FastNormal"}, {0, u"Normal"}, {1, u"Best"}, {99, u"Custom"}};

// Preset attribute to tree attribute, in copy order; node 0 of the preset
// side is the preset itself.
struct PresetPair {
  // A presetNode other than 0 is looked up below the preset. A treeNode of 249 is looked up below
  // the printing node, not directly below the tree.
  uint32_t presetNode, presetId, treeNode, treeId;
};
// One table serves both copying and comparing, so a pair added here is written on import and also
// becomes a condition for recognising the preset on export. Example: {222, 223, 249, 323} links
// attribute 223 in the preset's node 222 with attribute 323 in the tree's resolution node.
constexpr PresetPair kPresetPairs[] = {
    {0, 218, 362, 250},   {0, 221, 362, 277}, {0, 443, 362, 442},   {0, 219, 362, 251},
    {0, 242, 364, 255},   {0, 220, 364, 293}, {0, 589, 364, 585},   {0, 586, 364, 582},
    {0, 587, 364, 583},   {0, 588, 364, 584}, {0, 402, 362, 245},   {0, 409, 362, 405},
    {0, 705, 362, 703},   {0, 404, 364, 900}, {222, 223, 249, 323}, {222, 224, 249, 324},
    {222, 225, 249, 325}, {0, 913, 364, 910}, {0, 912, 362, 911}};

// Expands to two initialisers, the table and its row count, so a spec cannot keep an outdated
// count when rows are added.
#define KV_ROWS(t) t, static_cast<uint16_t>(std::size(t))
const GCfxEnumSpec kGraySpec = {u"printing/PrintColorAsGray",
                                u"printing/PrintColorAsGray",
                                kDocument,
                                296,
                                KV_ROWS(kGray),
                                254,
                                296};
const GCfxEnumSpec kGrayOptionsSpec = {u"printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions",
                                       u"printing/PrintColorAsGray[TRUE]/PrintColorAsGrayOptions",
                                       kPrinting,
                                       410,
                                       KV_ROWS(kGrayOptions),
                                       254,
                                       0};

// PrintColorAsGray, its options and PrintQuality are left out on purpose of lookup: their specs
// are handed straight to translators that add steps of their own. TextAsBlack and
// TTAsBitmapSetting must stay in this table, because the print quality import dereferences their
// lookup results without a null test.
const GCfxNamedEnum kEnums[] = {
    {u"TextAsBlack",
     {u"printing/TextAsBlack", u"printing/TextAsBlack", kPrinting, 585, KV_ROWS(kTrueFalse), 254,
      0}},
    {u"TTAsBitmapSetting",
     {u"printing/TTAsBitmapSetting", u"printing/TTAsBitmapSetting", kDocument, 293,
      KV_ROWS(kTrueType), 254, 0}},
    {u"EconoMode",
     {u"printing/EconoMode", u"printing/EconoMode", kPrinting, 252, KV_ROWS(kTrueFalse), 254, 0}},
    {u"RetChoice",
     {u"printing/RetChoice", u"printing/RetChoice", kPrinting, 250, KV_ROWS(kRet), 127, 0}},
    {u"MetChoice",
     {u"printing/MetChoice", u"printing/MetChoice", kPrinting, 251, KV_ROWS(kMet), 127, 0}},
    {u"RasterizationChoice",
     {u"printing/RasterizationChoice", u"printing/RasterizationChoice", kPrinting, 255,
      KV_ROWS(kRaster), 127, 0}},
    {u"PatternScalingChoice",
     {u"printing/PatternScalingChoice", u"printing/PatternScalingChoice", kPrinting, 277,
      KV_ROWS(kPattern), 127, 0}},
    {u"EdgeToEdge",
     {u"printing/EdgeToEdge", u"printing/EdgeToEdge", kPrinting, 442, KV_ROWS(kEdge), 254, 0}},
    {u"JobRetentionModeChoice",
     {u"printing/JobRetentionModeChoice", u"printing/JobRetentionModeChoice", kPrinting, 287,
      KV_ROWS(kRetention), 254, 0}},
};
#undef KV_ROWS

// The index plus 1 is the stored code, so the order of the entries is part of the stored format.
// Inserting a value in the middle would change the meaning of codes already in a tree.
constexpr int16_t kDrySeconds[10] = {-15, -10, -5, 0, 5, 10, 15, 20, 25, 30};
constexpr uint32_t kResolutionNode = 249;
}  // namespace

// The match is on the feature name alone, such as "EconoMode", not on the "printing/" path inside
// the spec.
const GCfxEnumSpec* FindPrintingEnum(const RWWString& name) {
  return FindEnumSpec(kEnums, std::size(kEnums), name);
}

GCopiesTranslator::GCopiesTranslator(GCfxLibrary* library)
    : GPhysicalCountTranslator(library, u"printing/Copies", kDocument, 291, 254) {}

GDryTimeTranslator::GDryTimeTranslator(GCfxLibrary* library)
    : GNumberTranslator(library, u"printing/DryTime", kPrinting, 1133, 254) {}

// Turns seconds into a code by position: 10 is found at index 5 and gives code 6, and -15 gives
// code 1. Zero is refused before the search although the table holds it, and a number between the
// steps, such as 7, is refused too. On refusal the value is left untouched.
bool GDryTimeTranslator::Accept(int64_t number, int16_t& value) const {
  if (number == 0) return false;
  for (int i = 0; i < 10; ++i) {
    if (kDrySeconds[i] == number) {
      value = static_cast<int16_t>(i + 1);
      return true;
    }
  }
  return false;
}

// The reverse of Accept: code 6 reads index 5 and gives 10. The range test keeps the index within
// the ten entries; a code outside 1 to 10 gives 0, the same result as code 4.
int64_t GDryTimeTranslator::Exported(int16_t value) const {
  return value >= 1 && value <= 10 ? kDrySeconds[value - 1] : 0;
}

// The count passed to the base must be that of kResolution, since both passes search that table up
// to fRowCount.
GResolutionTranslator::GResolutionTranslator(GCfxLibrary* library)
    : GSettingsTranslator(library, static_cast<uint16_t>(std::size(kResolution))) {}

namespace {
// Walks from the tree through the printing node to node 249 and collects attributes 323, 324 and
// 325 into out[0] to out[2]. All three must exist and be value attributes. On false the array may
// be partly filled or not set at all, so callers must not read it.
bool ResolutionAttributes(MPersistentObject* tree, GValueAttribute* out[3]) {
  uint32_t printing = kPrinting, node = kResolutionNode;
  MPersistentObject* p = tree ? tree->FindByKey(&printing) : nullptr;
  MPersistentObject* r = p ? p->FindByKey(&node) : nullptr;
  if (!r) return false;
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t id = 323 + i;
    out[i] = dynamic_cast<GValueAttribute*>(r->FindByKey(&id));
    if (!out[i]) return false;
  }
  return true;
}
}  // namespace

int32_t GResolutionTranslator::SettingsToConfig(MPersistentObject* tree, GAttributeComposite*) {
  GValueAttribute* a[3];
  RWWString text;
  // The attributes are checked first, so no text is read for a tree that could not take it.
  if (!ResolutionAttributes(tree, a) || !ReadFeature(u"printing/Resolution", 127, text)) return 0;
  const GCfxRow* row = RowOfText(kResolution, fRowCount, text);
  if (!row) return 0;
  // Attribute 325 is derived rather than read: it is 2 for value 0 and 1 for every other row.
  // "QUICKGRAIN_1200" therefore sets 323, 324 and 325 to 0, 0 and 2, while "600dpi" sets them to
  // 2, 2 and 1.
  a[2]->SetValue(row->value == 0 ? 2 : 1);
  a[0]->SetValue(row->value);
  a[1]->SetValue(row->value);
  return 1;
}

int32_t GResolutionTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* a[3];
  if (!ResolutionAttributes(tree, a)) return 0;
  // Attribute 323 alone decides the text; 324 and 325 must be present but their values are not
  // compared. A value without a row exports nothing.
  const GCfxRow* row = RowOfValue(kResolution, fRowCount, a[0]->GetValue());
  if (!row) return 0;
  Export(u"printing/Resolution", RWWString(row->text));
  return 1;
}

GPrintColorAsGrayTranslator::GPrintColorAsGrayTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kGraySpec) {}

int32_t GPrintColorAsGrayTranslator::SettingsToConfig(MPersistentObject* tree,
                                                      GAttributeComposite* quickSet) {
  GValueAttribute* a = FindValue(tree, fSpec.node, fSpec.id);
  if (!a) return 0;
  int32_t result = ImportValue(a, quickSet);
  // Tests the attribute after the import instead of the imported text, so the gray options are
  // also read when the tree already held 1 and the import left it so.
  if (a->GetValue() == 1) {
    GEnumTranslator options(fLibrary, kGrayOptionsSpec);
    result |= options.SettingsToConfig(tree, quickSet) ? 1 : 0;
  }
  // Runs whenever the gray attribute exists, even if the import changed nothing, and comes after
  // the import so that the value is settled first.
  Lock(tree, fSpec.importPath, fSpec.lockId);
  return result;
}

int32_t GPrintColorAsGrayTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* a = FindValue(tree, fSpec.node, fSpec.id);
  int32_t result = 0;
  if (a) {
    // The loop ends at the first successful export. A failed one lets a later row with the same
    // value try: for 0 that is "Disable", then "FALSE".
    for (uint16_t i = 0; i < fRowCount && !result; ++i) {
      if (fSpec.rows[i].value == a->GetValue())
        result = Export(fSpec.exportPath, RWWString(fSpec.rows[i].text)) ? 1 : 0;
    }
  }
  // The options are exported whatever the gray value is, whereas the import reads them for value
  // 1. Either export succeeding makes the result 1.
  GEnumTranslator options(fLibrary, kGrayOptionsSpec);
  return (options.ConfigToSettings(tree) ? 1 : 0) | result;
}

namespace {
const GCfxEnumSpec kQualitySpec = {u"printing/PrintQuality",
                                   u"printing/PrintQuality",
                                   kPrinting,
                                   901,
                                   kQuality,
                                   static_cast<uint16_t>(std::size(kQuality)),
                                   254,
                                   0};
}  // namespace

GPrintQualityTranslator::GPrintQualityTranslator(GCfxLibrary* library, GSettingsStore* store)
    : GEnumTranslator(library, kQualitySpec), fStore(store) {}

// Gives null when there is no store or no configuration. Walk accepts a null preset, but its
// answer is then true, so a caller that compares must test the preset itself.
MPersistentObject* GPrintQualityTranslator::Preset(uint32_t id) const {
  GConfiguration* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  return configuration ? StoreFind(configuration, id) : nullptr;
}

// Goes through kPresetPairs once, either writing each preset value to the tree or comparing the
// two. When copying the result is true in every case; when comparing, the first difference ends
// the walk with false.
bool GPrintQualityTranslator::Walk(MPersistentObject* preset, MPersistentObject* tree,
                                   GAttributeComposite* quickSet, bool copy) const {
  MPersistentObject* printing = StoreFind(tree, kPrinting);
  MPersistentObject* document = StoreFind(tree, kDocument);
  // True here means there was nothing to do, not that values were found equal.
  if (!preset || !printing || !document) return true;
  auto* colour = dynamic_cast<GValueAttribute*>(StoreFind(preset, 593));
  // Without attribute 593, or with it at 0, the pairs for preset attributes 586 to 588 are skipped
  // in both modes. A preset copied without them can thus still be recognised when their values in
  // the tree differ.
  const bool withColour = colour && colour->GetValue() != 0;
  for (const PresetPair& p : kPresetPairs) {
    if (p.presetId >= 586 && p.presetId <= 588 && !withColour) continue;
    MPersistentObject* from = p.presetNode ? StoreFind(preset, p.presetNode) : preset;
    MPersistentObject* to = p.treeNode == 249         ? StoreFind(printing, 249)
                            : p.treeNode == kPrinting ? printing
                                                      : document;
    auto* a = dynamic_cast<GValueAttribute*>(StoreFind(from, p.presetId));
    auto* b = dynamic_cast<GValueAttribute*>(StoreFind(to, p.treeId));
    // A pair missing on either side is neither copied nor counted as a difference, which lets
    // presets and trees hold different subsets of the attributes.
    if (!a || !b) continue;
    if (copy) {
      b->SetValue(a->GetValue());
      // Follows SetValue so that the attribute already carries the preset's value when it is
      // handed on for the Quick Set.
      Remember(quickSet, b);
    } else if (a->GetValue() != b->GetValue()) {
      return false;
    }
  }
  return true;
}

int32_t GPrintQualityTranslator::SettingsToConfig(MPersistentObject* tree,
                                                  GAttributeComposite* quickSet) {
  MPersistentObject* printing = StoreFind(tree, kPrinting);
  if (!printing) return 0;
  // The presence of attribute 901 picks the whole method: with it, quality is a plain enumeration
  // using kQuality; without it, the preset route below is taken.
  if (dynamic_cast<GValueAttribute*>(StoreFind(printing, 901)))
    return GEnumTranslator::SettingsToConfig(tree, quickSet);
  int32_t result = 0;
  GCfxBuffer buffer(GCfxBuffer::kValue);
  RWWString text;
  if (fLibrary && fLibrary->CFXGet(u"printing/PrintQuality", buffer.data()) == 1 &&
      buffer.Text(GCfxBuffer::kValue, text)) {
    // Just two of the quality texts have a preset. Any other, such as "Fast", gives 0 and leaves
    // the preset step out, but the two enumerations below are still imported.
    uint32_t preset = text == RWWString(u"Best") ? 326 : text == RWWString(u"Normal") ? 327 : 0;
    if (preset) {
      // The preset is copied into the tree when a Quick Set is given; a recognised text counts as
      // handled either way.
      if (quickSet) Walk(Preset(preset), tree, quickSet, true);
      result = 1;
    }
  }
  // These imports come after the preset copy because the order decides who wins: the preset also
  // writes attribute 293, and the exchanged TTAsBitmapSetting text must be able to replace that
  // value.
  GEnumTranslator textAsBlack(fLibrary, *FindPrintingEnum(RWWString(u"TextAsBlack")));
  GEnumTranslator trueType(fLibrary, *FindPrintingEnum(RWWString(u"TTAsBitmapSetting")));
  result |= textAsBlack.SettingsToConfig(tree, quickSet) ? 1 : 0;
  result |= trueType.SettingsToConfig(tree, quickSet) ? 1 : 0;
  return result;
}

// Without a quality attribute the export mirrors the import: the tree that
// holds preset 326 is "Best", preset 327 "Normal"; any other exports nothing.
int32_t GPrintQualityTranslator::ConfigToSettings(MPersistentObject* tree) {
  MPersistentObject* printing = StoreFind(tree, kPrinting);
  if (!printing) return 0;
  if (dynamic_cast<GValueAttribute*>(StoreFind(printing, 901)))
    return GEnumTranslator::ConfigToSettings(tree);
  MPersistentObject* best = Preset(326);
  MPersistentObject* normal = Preset(327);
  // The null test is needed because Walk answers true for a missing preset. "Best" is tried first,
  // so it is exported when the tree agrees with both presets.
  if (best && Walk(best, tree, nullptr, false))
    return Export(u"printing/PrintQuality", RWWString(u"Best")) ? 1 : 0;
  if (normal && Walk(normal, tree, nullptr, false))
    return Export(u"printing/PrintQuality", RWWString(u"Normal")) ? 1 : 0;
  return 0;
}

namespace {
// One colour-matching detail below "printing/KVTintwise/": its choice (a
// position and a table of the enhanced attribute), the generations that
// hold it, and its texts each way with the value or text for any other.
struct TintwiseText {
  const char16_t* text;
  uint8_t value;
};
// Both text lists may be shorter than three; unused entries have a null text. otherValue and
// otherText make each direction total, so any text gives a value and any value gives a text.
struct TintwiseDetail {
  const char16_t* path;
  int32_t position, table;
  bool first, second;  // held by the first generation, by the second
  TintwiseText in[3];
  uint8_t otherValue;
  TintwiseText out[3];
  const char16_t* otherText;
};
// A row's fallback often carries a real choice. For Text_SRGBColor "Vivid" is absent from the
// import list and becomes 101 through otherValue, and 102 is absent from the export list and
// becomes "Device". The neutral grays differ: an unknown text gives black only for text and
// graphics (70, 80) but four colours for photos (91).
constexpr TintwiseDetail kTintwiseDetails[] = {
    {u"printing/KVTintwise/KVTintwise_Text_Halftone",
     0,
     1,
     true,
     true,
     {{u"Smooth", 42}},
     41,
     {{u"Detail", 41}},
     u"Smooth"},
    {u"printing/KVTintwise/KVTintwise_Text_NeutralGrays",
     0,
     0,
     true,
     true,
     {{u"4-Color", 71}},
     70,
     {{u"BlackOnly", 70}},
     u"4-Color"},
    {u"printing/KVTintwise/KVTintwise_Graphics_Halftone",
     1,
     1,
     true,
     true,
     {{u"Smooth", 52}},
     51,
     {{u"Detail", 51}},
     u"Smooth"},
    {u"printing/KVTintwise/KVTintwise_Graphics_NeutralGrays",
     1,
     0,
     true,
     true,
     {{u"4-Color", 81}},
     80,
     {{u"BlackOnly", 80}},
     u"4-Color"},
    {u"printing/KVTintwise/KVTintwise_Photo_Halftone",
     2,
     1,
     true,
     true,
     {{u"Smooth", 62}},
     61,
     {{u"Detail", 61}},
     u"Smooth"},
    {u"printing/KVTintwise/KVTintwise_Photo_NeutralGrays",
     2,
     0,
     true,
     true,
     {{u"BlackOnly", 90}},
     91,
     {{u"4-Color", 91}},
     u"BlackOnly"},
    {u"printing/KVTintwise/KVTintwise_ColorOptions_RGBColor",
     3,
     3,
     true,
     false,
     {{u"Device", 99}},
     98,
     {{u"Default-sRGB", 98}},
     u"Device"},
    {u"printing/KVTintwise/KVTintwise_Text_SRGBColor",
     0,
     3,
     false,
     true,
     {{u"Default-sRGB", 100}, {u"Device", 102}},
     101,
     {{u"Default-sRGB", 100}, {u"Vivid", 101}},
     u"Device"},
    {u"printing/KVTintwise/KVTintwise_Graphics_SRGBColor",
     1,
     3,
     false,
     true,
     {{u"Default-sRGB", 103}, {u"Device", 105}},
     104,
     {{u"Default-sRGB", 103}, {u"Vivid", 104}},
     u"Device"},
    {u"printing/KVTintwise/KVTintwise_Photo_SRGBColor",
     2,
     3,
     false,
     true,
     {{u"Default-sRGB", 106}, {u"Device", 108}},
     107,
     {{u"Default-sRGB", 106}, {u"Vivid", 107}},
     u"Device"},
    {u"printing/KVTintwise/KVTintwise_ColorOptions_EdgeControl",
     3,
     2,
     true,
     true,
     {{u"Maximum", 96}, {u"Off", 93}, {u"Light", 94}},
     95,
     {{u"Maximum", 96}, {u"Off", 93}, {u"Light", 94}},
     u"Normal"},
};
// Sizes the working arrays and the required flags, which are matched to the rows by index. Moving
// a row means moving its flag, and a new row without a flag would count as optional. The required
// rows are those held by both generations.
constexpr size_t kTintwiseCount = std::size(kTintwiseDetails);
// The details that must all be there before the imported choices are kept:
// the halftones, the neutral grays and the edge control.
constexpr bool kTintwiseRequired[kTintwiseCount] = {true,  true,  true,  true,  true, true,
                                                    false, false, false, false, true};
constexpr uint32_t kColorMode = 304;
constexpr int16_t kManual = 6;

uint8_t ImportedChoice(const TintwiseDetail& d, const RWWString& text) {
  for (const TintwiseText& t : d.in) {
    if (t.text && RWWString(t.text) == text) return t.value;
  }
  return d.otherValue;
}

// The text test does more than skip empty entries: they are zero-filled, so a value of 0 would
// otherwise match one and return null instead of otherText.
const char16_t* ExportedText(const TintwiseDetail& d, uint8_t value) {
  for (const TintwiseText& t : d.out) {
    if (t.text && t.value == value) return t.text;
  }
  return d.otherText;
}

// Anything that is not the first class is judged by the second flag, so this suits just the
// attributes Details returns, and not null.
bool Holds(const GTintwiseAttribute* a, const TintwiseDetail& d) {
  return dynamic_cast<const GTintwiseEnhancedAttribute*>(a) ? d.first : d.second;
}

bool GetDetail(const GTintwiseAttribute* a, const TintwiseDetail& d, uint8_t& out) {
  if (auto* first = dynamic_cast<const GTintwiseEnhancedAttribute*>(a))
    return first->GetExtendedChoice(d.position, d.table, out) != 0;
  if (auto* second = dynamic_cast<const GTintwiseEnhancedAttributeVer2*>(a))
    return second->GetExtendedChoice(d.position, d.table, out) != 0;
  return false;
}

bool SetDetail(GTintwiseAttribute* a, const TintwiseDetail& d, uint8_t value) {
  if (auto* first = dynamic_cast<GTintwiseEnhancedAttribute*>(a))
    return first->SetExtendedChoice(d.position, d.table, value) != 0;
  if (auto* second = dynamic_cast<GTintwiseEnhancedAttributeVer2*>(a))
    return second->SetExtendedChoice(d.position, d.table, value) != 0;
  return false;
}

}  // namespace

// Depends on fTree, so each pass must set it before calling the detail steps. The first class is
// looked up by id 797 and, failing that, the second by id 1201; null means the tree has neither.
GTintwiseAttribute* GTintwiseTranslator::Details() const {
  MPersistentObject* document = StoreFind(fTree, kDocument);
  if (!document) return nullptr;
  RWClassID first = 797, second = 1201;
  if (auto* a = dynamic_cast<GTintwiseEnhancedAttribute*>(document->FindByClass(&first))) return a;
  return dynamic_cast<GTintwiseEnhancedAttributeVer2*>(document->FindByClass(&second));
}

int32_t GTintwiseTranslator::SettingsToConfig(MPersistentObject* tree,
                                              GAttributeComposite* quickSet) {
  fTree = tree;
  fQuickSet = quickSet;
  GValueAttribute* mode = FindValue(tree, kDocument, kColorMode);
  RWWString text;
  // Any text but "Manual" leaves the mode as it is; "Automatic" does not reset it.
  if (!mode || !ReadFeature(u"printing/KVTintwise", 127, text) || text != RWWString(u"Manual"))
    return 0;
  mode->SetValue(kManual);
  Remember(quickSet, mode);
  // The result is not used: the mode stays manual and the pass reports 1 even if the details are
  // refused.
  ImportDetails();
  return 1;
}

// Works in three stages: read the current choices, overlay the imported ones, then write them
// back. Nothing is written until all required details have been found, so an incomplete set leaves
// the attribute unchanged.
int32_t GTintwiseTranslator::ImportDetails() {
  GTintwiseAttribute* a = Details();
  if (!a) return 0;
  // Holds the current values first, so an optional detail that is not in the exchange, such as the
  // first generation's RGBColor, is written back with the value it had.
  uint8_t working[kTintwiseCount] = {};
  for (size_t i = 0; i < kTintwiseCount; ++i) {
    if (Holds(a, kTintwiseDetails[i]) && !GetDetail(a, kTintwiseDetails[i], working[i])) return 0;
  }
  bool complete = true;
  for (size_t i = 0; i < kTintwiseCount; ++i) {
    const TintwiseDetail& d = kTintwiseDetails[i];
    // Selects the detail that the CFXGet call with a null name then reads, so the two must stay
    // together and in this order.
    if (!fLibrary->CFXSetContext(d.path)) {
      if (kTintwiseRequired[i]) complete = false;
      continue;
    }
    // A value the buffer cannot hold is a text like any other unknown one.
    GCfxBuffer buffer(GCfxBuffer::kValue);
    RWWString text;
    if (!fLibrary->CFXGet(nullptr, buffer.data()) || !buffer.Text(127, text)) text = RWWString();
    working[i] = ImportedChoice(d, text);
  }
  if (!complete) return 0;
  for (size_t i = 0; i < kTintwiseCount; ++i) {
    // Rows of the other generation were given a value above but are skipped here. A failed write
    // ends the step at once, with the earlier rows already set and no copy given to the Quick Set.
    if (Holds(a, kTintwiseDetails[i]) && !SetDetail(a, kTintwiseDetails[i], working[i])) return 0;
  }
  // Copied after the writes so that the Quick Set receives the new choices, while the tree keeps
  // its own attribute.
  if (fQuickSet) fQuickSet->AddChild(a->Copy());
  return 1;
}

int32_t GTintwiseTranslator::ConfigToSettings(MPersistentObject* tree) {
  fTree = tree;
  // An export has no Quick Set; clearing the field drops the pointer left by an earlier import on
  // the same object.
  fQuickSet = nullptr;
  GValueAttribute* mode = FindValue(tree, kDocument, kColorMode);
  if (!mode) return 0;
  // Every mode other than 6 goes out as "Automatic", and without details.
  if (mode->GetValue() != kManual) {
    Export(u"printing/KVTintwise", RWWString(u"Automatic"));
    return 1;
  }
  Export(u"printing/KVTintwise", RWWString(u"Manual"));
  ExportDetails();
  return 1;
}

int32_t GTintwiseTranslator::ExportDetails() {
  GTintwiseAttribute* a = Details();
  if (!a) return 0;
  uint8_t values[kTintwiseCount] = {};
  for (size_t i = 0; i < kTintwiseCount; ++i) {
    // All held details are read before the first is exported, so a failed read exports none of
    // them rather than a part.
    if (Holds(a, kTintwiseDetails[i]) && !GetDetail(a, kTintwiseDetails[i], values[i])) return 0;
  }
  int32_t result = 0;
  for (size_t i = 0; i < kTintwiseCount; ++i) {
    const TintwiseDetail& d = kTintwiseDetails[i];
    // The result is that of the last detail exported, not a sum over all of them.
    if (Holds(a, d)) result = Export(d.path, RWWString(ExportedText(d, values[i])));
  }
  return result;
}

// Names are compared exactly, and the caller owns the translator returned. The store is passed on
// to the print quality translator alone, which needs it to reach the presets. Names such as
// "EconoMode" give null here and are found through FindPrintingEnum.
std::unique_ptr<GSettingsTranslator> CreatePrintingTranslator(const RWWString& name,
                                                              GCfxLibrary* library,
                                                              GSettingsStore* store) {
  if (name == RWWString(u"PrintQuality"))
    return std::make_unique<GPrintQualityTranslator>(library, store);
  if (name == RWWString(u"Copies")) return std::make_unique<GCopiesTranslator>(library);
  if (name == RWWString(u"DryTime")) return std::make_unique<GDryTimeTranslator>(library);
  if (name == RWWString(u"Resolution")) return std::make_unique<GResolutionTranslator>(library);
  if (name == RWWString(u"PrintColorAsGray"))
    return std::make_unique<GPrintColorAsGrayTranslator>(library);
  if (name == RWWString(u"KVTintwise")) return std::make_unique<GTintwiseTranslator>(library);
  return nullptr;
}
