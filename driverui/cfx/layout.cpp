/*
 * Carries the page layout and paper handling features between the CFX library and the attribute
 * tree. SettingsToConfig reads a feature's text, turns it into a value through a table of rows and
 * writes it to the attribute with the matching id and to the Quick Set; ConfigToSettings goes the
 * other way. Features that need just a table run on GEnumTranslator with an entry of kEnums, the
 * others have a class that adds conditions or further attributes. A choice with details, such as
 * duplex, n-up, stapler or first page, handles its own value first and then runs the detail
 * translators, which depend on it.
 */
#include "driverui/cfx/layout.h"

#include <cstdlib>
#include <iterator>
#include <vector>

#include "driverui/server/prtbase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"

namespace {
using namespace cfxnode;

// The values are angles in degrees, not positions in the table, so 270 stands in the third row and
// 180 in the fourth.
constexpr GCfxRow kOrientation[] = {
    {0, u"Portrait"}, {90, u"Landscape"}, {270, u"RotatedLandscape"}, {180, u"RotatedPortrait"}};
constexpr GCfxRow kPageOrder[] = {{0, u"FrontToBack"}, {1, u"BackToFront"}};
constexpr GCfxRow kOnOff[] = {{0, u"OFF"}, {1, u"ON"}};
constexpr GCfxRow kBinder[] = {{0, u"DontBindThisJob"}, {1, u"BindThisJob"}, {3, u"BindStacker"}};
// The values are the same paper codes that GPaperSizeTranslator::kRows uses, for example 23 for A4
// and 39 for B4_JIS. The two tables have to agree.
constexpr GCfxRow kBookletSize[] = {{1, u"LETTER"}, {21, u"11X17"},  {6, u"LEGAL"},  {23, u"A4"},
                                    {22, u"A3"},    {39, u"B4_JIS"}, {40, u"B5_JIS"}};
constexpr GCfxRow kScalePage[] = {{0, u"FitWithoutScaling"}, {1, u"ScaleToFit"}};
constexpr GCfxRow kBorders[] = {{0, u"NoBorders"}, {1, u"PrintBorders"}};
constexpr GCfxRow kNUpOrder[] = {
    {0, u"RightThenDown"}, {1, u"DownThenRight"}, {2, u"LeftThenDown"}, {3, u"DownThenLeft"}};
constexpr GCfxRow kTrueFalse[] = {{0, u"FALSE"}, {1, u"TRUE"}};
// There is no row for TRUE. The library splits duplex into a TRUE or FALSE feature and an edge
// feature, and ReadDuplex folds both into one text that fits these rows. A bare TRUE is dealt with
// in GDuplexTranslator::SettingsToConfig.
constexpr GCfxRow kDuplex[] = {{0, u"FALSE"}, {1, u"ShortEdge"}, {2, u"LongEdge"}};
// The sense is inverted: the attribute holds 1 when automatic scaling is off and 0 when it is on.
// Code that tests attribute 983 for 1 therefore asks whether scaling is off.
constexpr GCfxRow kAutoScaling[] = {{1, u"FALSE"}, {0, u"TRUE"}};

// Expands to two initializers, the row array and its length, so that a count cannot drift from its
// table. It needs a real array, because std::size does not accept a pointer.
#define KV_ROWS(t) t, static_cast<uint16_t>(std::size(t))
// One entry for each feature whose import and export need nothing beyond its rows. The two n-up
// details are kept here too, but FindLayoutEnum hides them and GNUpChoiceTranslator fetches them
// by name.
const GCfxNamedEnum kEnums[] = {
    {u"Orientation",
     {u"printing/Orientation", u"printing/Orientation", kPrinting, 265, KV_ROWS(kOrientation), 254,
      0}},
    {u"PageOrder",
     {u"printing/PageOrder", u"printing/PageOrder", kPrinting, 710, KV_ROWS(kPageOrder), 254, 0}},
    {u"IgnoreCollationChoice",
     {u"printing/IgnoreCollationChoice", u"printing/IgnoreCollationChoice", kDocument, 451,
      KV_ROWS(kOnOff), 63, 0}},
    {u"BinderChoice",
     {u"printing/BinderChoice", u"printing/BindChoice", kPrinting, 612, KV_ROWS(kBinder), 254, 0}},
    {u"BookletTargetSize",
     {u"printing/BookletTargetSize", u"printing/BookletTargetSize", kPrinting, 280,
      KV_ROWS(kBookletSize), 254, 0}},
    {u"ScalePageChoice",
     {u"printing/ScalePageChoice", u"printing/ScalePageChoice", kPrinting, 271, KV_ROWS(kScalePage),
      127, 0}},
    {u"NUpBordersChoice",
     {u"printing/NUpChoice/NUpBordersChoice", u"printing/NUpChoice/NUpBordersChoice", kPrinting,
      267, KV_ROWS(kBorders), 127, 0}},
    {u"NUpPageOrderChoice",
     {u"printing/NUpChoice/NUpPageOrderChoice", u"printing/NUpChoice/NUpPageOrderChoice", kPrinting,
      268, KV_ROWS(kNUpOrder), 254, 0}},
    {u"KVEmulateTNMargins",
     {u"printing/KVEmulateTNMargins", u"printing/KVEmulateTNMargins", kPrinting, 711,
      KV_ROWS(kTrueFalse), 254, 0}},
    {u"KVSymmetricalMargins",
     {u"printing/KVSymmetricalMargins", u"printing/KVSymmetricalMargins", kPrinting, 713,
      KV_ROWS(kTrueFalse), 254, 0}},
};
const GCfxEnumSpec kDuplexSpec = {
    u"printing/Duplex", u"printing/Duplex", kPrinting, 253, KV_ROWS(kDuplex), 254, 253};
const GCfxEnumSpec kAutoScalingSpec = {u"printing/Duplex/KVAutoDuplexScaling",
                                       u"printing/Duplex/KVAutoDuplexScaling",
                                       kPrinting,
                                       983,
                                       KV_ROWS(kAutoScaling),
                                       254,
                                       0};
// Several values share a text: 14, 9 and 3 are all Stacker-Stapled, and 13, 15 and 4 are all
// Stacker. Export can map each value to its text, but import cannot tell from the text alone which
// value the device needs, so GOutputBinTranslator corrects the value by the installed accessory.
constexpr GCfxRow kOutputBin[] = {{0, u"Auto"},
                                  {1, u"Top"},
                                  {2, u"Left"},
                                  {14, u"Stacker-Stapled"},
                                  {9, u"Stacker-Stapled"},
                                  {3, u"Stacker-Stapled"},
                                  {13, u"Stacker"},
                                  {15, u"Stacker"},
                                  {4, u"Stacker"},
                                  {12, u"StackerFaceDown"},
                                  {11, u"StackerFaceUp"},
                                  {10, u"Booklet"}};
constexpr GCfxRow kBooklet[] = {{0, u"OFF"}, {1, u"LeftEdge"}, {2, u"RightEdge"}};
// The value is the number of pages on a sheet, so 1 means that n-up is off. The booklet and n-up
// translators rely on that.
constexpr GCfxRow kNUp[] = {{1, u"OneUp"}, {2, u"TwoUp"},  {4, u"FourUp"},
                            {6, u"SixUp"}, {9, u"NineUp"}, {16, u"SixteenUp"}};
const GCfxEnumSpec kOutputBinSpec = {
    u"printing/OutputBin", u"printing/OutputBin", kPrinting, 248, KV_ROWS(kOutputBin), 254, 248};
const GCfxEnumSpec kStraightSpec = {u"printing/StraightPaperPath",
                                    u"printing/StraightPaperPath",
                                    kPrinting,
                                    905,
                                    KV_ROWS(kOnOff),
                                    254,
                                    0};
const GCfxEnumSpec kBookletSpec = {u"printing/BookletPrintingChoice",
                                   u"printing/BookletPrintingChoice",
                                   kPrinting,
                                   279,
                                   KV_ROWS(kBooklet),
                                   254,
                                   0};
const GCfxEnumSpec kNUpSpec = {
    u"printing/NUpChoice", u"printing/NUpChoice", kPrinting, 266, KV_ROWS(kNUp), 127, 0};
// Texts and values both repeat. 1parallel stands for 1 and for 8, 2parallel for 3 and for 9, and
// the import picks 8 or 9 for one accessory. Stitching has the value 1 as well, but that 1 is
// written to attribute 982 and not to the stapling attribute 289.
constexpr GCfxRow kStapling[] = {
    {0, u"Default"},   {1, u"1parallel"}, {2, u"1diagonal"}, {3, u"2parallel"}, {4, u"3parallel"},
    {5, u"6parallel"}, {1, u"Stitching"}, {8, u"1parallel"}, {9, u"2parallel"}, {7, u"None"}};
const GCfxEnumSpec kStaplerSpec = {u"printing/StaplerChoice",
                                   u"printing/StaplerChoice",
                                   kPrinting,
                                   278,
                                   KV_ROWS(kTrueFalse),
                                   254,
                                   0};
const GCfxEnumSpec kStaplingSpec = {u"printing/StaplerChoice/Stapling",
                                    u"printing/StaplerChoice/Stapling",
                                    kPrinting,
                                    289,
                                    KV_ROWS(kStapling),
                                    254,
                                    0};
constexpr GCfxRow kFirstPage[] = {{0, u"SameFirstPage"}, {1, u"DifferentFirstPage"}};
constexpr GCfxRow kBackCover[] = {
    {0, u"NoBackPage"}, {1, u"UseFirstPage"}, {2, u"UseAlternateSource"}};
const GCfxEnumSpec kFirstPageSpec = {u"printing/UseDiffFirstPageChoice",
                                     u"printing/UseDiffFirstPageChoice",
                                     kDocument,
                                     264,
                                     KV_ROWS(kFirstPage),
                                     254,
                                     0};
const GCfxEnumSpec kBackCoverSpec = {u"printing/UseDiffFirstPageChoice/BackCoverChoice",
                                     u"printing/UseDiffFirstPageChoice/BackCoverChoice",
                                     kPrinting,
                                     920,
                                     KV_ROWS(kBackCover),
                                     254,
                                     0};
constexpr GCfxRow kFit[] = {{0, u"PrintActualSize"}, {1, u"FitToOtherSize"}};
const GCfxEnumSpec kFitSpec = {u"printing/FitToOtherSizeChoice",
                               u"printing/FitToOtherSizeChoice",
                               kPrinting,
                               270,
                               KV_ROWS(kFit),
                               254,
                               0};
#undef KV_ROWS

// Where each variant of a translator works: its attribute and its feature.
struct Variant {
  uint32_t id;
  const char16_t* path;
};

// The attribute `id` found from the tree's top; null when it is missing or
// of another kind.
template <typename Attribute>
Attribute* RootAttribute(MPersistentObject* tree, uint32_t id) {
  // FindByKey takes the address of the id, which is why the callers need no variable of their own.
  // A null tree, a missing attribute and one of another type all come out as null.
  return tree ? dynamic_cast<Attribute*>(tree->FindByKey(&id)) : nullptr;
}

// With the same first page (264 = 0) the first page's choice is also that
// of the other pages and of the back cover (variants 1 and 2): `follow` is
// called with each of their attributes that the tree has.
template <typename Attribute, typename Follow>
void FollowFirstPage(MPersistentObject* tree, const Variant (&variants)[3], Follow follow) {
  // Attribute 264 is read as it stands at this moment, so a first page choice imported earlier
  // decides whether the other pages follow. If the tree lacks 264, nothing follows.
  GValueAttribute* different = RootAttribute<GValueAttribute>(tree, 264);
  if (!different || different->GetValue() != 0) return;
  // variants[0] is left out because the caller has already set the first page's own attribute.
  for (const Variant& other : {variants[1], variants[2]}) {
    if (Attribute* a = RootAttribute<Attribute>(tree, other.id)) follow(a);
  }
}

// The accessory's name is the text of attribute 316 under the physical node. An empty string comes
// back when the tree, the node or the attribute is missing, and it equals none of the names the
// callers compare with, so they keep the value from their table.
RWCString AccessoryOf(MPersistentObject* tree) {
  uint32_t physical = kPhysical, id = 316;
  MPersistentObject* node = tree ? tree->FindByKey(&physical) : nullptr;
  auto* a = node ? dynamic_cast<GStringAttribute*>(node->FindByKey(&id)) : nullptr;
  return a ? a->GetString() : RWCString();
}

// Reads "printing/Duplex" and, when it is "TRUE", the detail feature into
// the same text.
bool ReadDuplex(GCfxLibrary* library, const char16_t* detail, RWWString& text) {
  // Success is judged by whether the buffer yields a text. If the text is FALSE, the detail is not
  // asked for and FALSE is also the answer for the detail.
  GCfxBuffer buffer(GCfxBuffer::kValue);
  if (!library->CFXSetContext(u"printing/Duplex")) return false;
  library->CFXGet(nullptr, buffer.data());
  if (!buffer.Text(GCfxBuffer::kValue, text)) return false;
  // The detail replaces TRUE when it can be read: TRUE with the edge LongEdge ends as LongEdge. If
  // the detail's context cannot be set or its value cannot be fetched, the text stays TRUE and the
  // call still succeeds. Only a fetched value without a text makes it fail.
  if (text == RWWString(u"TRUE") && library->CFXSetContext(detail)) {
    GCfxBuffer again(GCfxBuffer::kValue);
    if (library->CFXGet(nullptr, again.data()) && !again.Text(GCfxBuffer::kValue, text))
      return false;
  }
  return true;
}
}  // namespace

const GCfxEnumSpec* FindLayoutEnum(const RWWString& name) {
  // The n-up details are run by the n-up choice only.
  if (name == RWWString(u"NUpBordersChoice") || name == RWWString(u"NUpPageOrderChoice"))
    return nullptr;
  // Null here tells CreateLayoutTranslator that the feature has no plain table entry, and it goes
  // on to the classes.
  return FindEnumSpec(kEnums, std::size(kEnums), name);
}

// Duplex is possible in two ways, by attribute 245 holding 3 or by attribute 308 holding 1, both
// under the physical node. Either is enough, and a missing attribute counts as not fulfilled. The
// duplex and the duplex scaling import both return 0 without touching the tree when this is false.
bool CfxCanDuplex(MPersistentObject* tree) {
  uint32_t physical = kPhysical, manual = 245, unit = 308;
  MPersistentObject* node = tree ? tree->FindByKey(&physical) : nullptr;
  if (!node) return false;
  auto* m = dynamic_cast<GValueAttribute*>(node->FindByKey(&manual));
  auto* u = dynamic_cast<GValueAttribute*>(node->FindByKey(&unit));
  return (m && m->GetValue() == 3) || (u && u->GetValue() == 1);
}

GScaleChoiceTranslator::GScaleChoiceTranslator(GCfxLibrary* library)
    : GNumberTranslator(library, u"printing/ScaleChoice", kPrinting, 269, 127) {}

bool GScaleChoiceTranslator::Accept(int64_t number, int16_t& value) const {
  // Both limits are allowed, so 25 and 400 pass while 24 and 401 do not. The test is made on the
  // 64-bit number before it is narrowed; otherwise 65636 would wrap to 100 and be accepted. A
  // refused number leaves value unchanged.
  if (number < 25 || number > 400) return false;
  value = static_cast<int16_t>(number);
  return true;
}

GDuplexTranslator::GDuplexTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kDuplexSpec) {}

// Imports the duplex mode, then the page order and the scaling that go with it. The result is 1
// when the text had a row or when the scaling import reports success.
int32_t GDuplexTranslator::SettingsToConfig(MPersistentObject* tree,
                                            GAttributeComposite* quickSet) {
  if (!CfxCanDuplex(tree) || !fLibrary) return 0;
  RWWString text;
  if (!ReadDuplex(fLibrary, u"printing/Duplex/DuplexEdge", text)) return 0;
  GValueAttribute* duplex = FindValue(tree, kPrinting, 253);
  if (!duplex) return 0;
  int32_t result = 0;
  if (const GCfxRow* row = RowOfText(fSpec.rows, fRowCount, text)) {
    duplex->SetValue(row->value);
    result = 1;
  } else if (text == RWWString(u"TRUE")) {
    // TRUE is left in the text when no edge could be read. Long edge, value 2, is then taken, and
    // this branch does not itself count as a success in the result.
    duplex->SetValue(2);
  }
  Remember(quickSet, duplex);
  // This tests the attribute and not the text, so a duplex value that was already set also counts
  // when the text matched no row.
  if (duplex->GetValue() != 0) {
    // Two-sided printing turns the page order from FrontToBack, 0, to BackToFront, 1. An order
    // that is already something else is left alone and not noted in the Quick Set.
    if (GValueAttribute* order = FindValue(tree, kPrinting, 710); order && order->GetValue() == 0) {
      order->SetValue(1);
      Remember(quickSet, order);
    }
    GAutoDuplexScalingTranslator scaling(fLibrary);
    result |= scaling.SettingsToConfig(tree, quickSet) ? 1 : 0;
  }
  Lock(tree, fSpec.importPath, fSpec.lockId);
  return result;
}

int32_t GDuplexTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* duplex = FindValue(tree, kPrinting, 253);
  int32_t result = 0;
  if (duplex) {
    if (const GCfxRow* row = RowOfValue(fSpec.rows, fRowCount, duplex->GetValue())) {
      // Value 0 is exported as FALSE with no edge. Value 1 becomes TRUE followed by ShortEdge, and
      // 2 becomes TRUE followed by LongEdge. The parent goes first because the edge has a meaning
      // only while duplex is TRUE, which is also how ReadDuplex reads the pair. The result of the
      // edge export is not counted.
      if (row->value == 0) {
        result = Export(u"printing/Duplex", RWWString(u"FALSE")) ? 1 : 0;
      } else {
        result = Export(u"printing/Duplex", RWWString(u"TRUE")) ? 1 : 0;
        Export(u"printing/Duplex/DuplexEdge", RWWString(row->text));
      }
    }
  }
  // The scaling is exported whatever the duplex value is, even if the tree has no duplex
  // attribute.
  GAutoDuplexScalingTranslator scaling(fLibrary);
  return result | (scaling.ConfigToSettings(tree) ? 1 : 0);
}

GAutoDuplexScalingTranslator::GAutoDuplexScalingTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kAutoScalingSpec) {}

int32_t GAutoDuplexScalingTranslator::SettingsToConfig(MPersistentObject* tree,
                                                       GAttributeComposite* quickSet) {
  if (!CfxCanDuplex(tree) || !fLibrary) return 0;
  GValueAttribute* scaling = FindValue(tree, kPrinting, 983);
  RWWString text;
  // ReadDuplex returns the parent's text when duplex is off, so FALSE here can mean either that
  // duplex is off or that scaling is off. Both lead to the row with value 1. A scaling feature
  // that cannot be read leaves TRUE, which gives 0.
  if (!scaling || !ReadDuplex(fLibrary, u"printing/Duplex/KVAutoDuplexScaling", text)) return 0;
  int32_t result = 0;
  if (const GCfxRow* row = RowOfText(fSpec.rows, fRowCount, text)) {
    scaling->SetValue(row->value);
    Remember(quickSet, scaling);
    result = 1;
  }
  // With scaling off, attribute 713, the symmetrical margins, is switched on as well. It is not
  // switched back when scaling is on, so 713 then keeps its value.
  if (scaling->GetValue() == 1) {
    if (GValueAttribute* margins = FindValue(tree, kPrinting, 713)) {
      margins->SetValue(1);
      Remember(quickSet, margins);
    }
  }
  return result;
}

GOutputBinTranslator::GOutputBinTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kOutputBinSpec) {}

// Imports the output bin in two steps: the table gives a first value, then the installed accessory
// replaces it where one text stands for several bins. The accessory has to come second, or the
// table's value would overwrite it.
int32_t GOutputBinTranslator::SettingsToConfig(MPersistentObject* tree,
                                               GAttributeComposite* quickSet) {
  GValueAttribute* bin = FindValue(tree, kPrinting, 248);
  RWWString text;
  if (!bin || !ReadFeature(fSpec.importPath, fSpec.limit, text)) return 0;
  int32_t result = 0;
  if (const GCfxRow* row = RowOfText(fSpec.rows, fRowCount, text)) {
    bin->SetValue(row->value);
    result = 1;
  }
  const RWCString accessory = AccessoryOf(tree);
  const bool k5107 = accessory == "K5107", k5109 = accessory == "K5109",
             k5112 = accessory == "K5112";
  // Stacker becomes 15 with K5102 and 4 with K5107, K5109 or K5112. Stacker-Stapled becomes 9 with
  // K5112 and 3 with K5107 or K5109. With another accessory, or none, the table's value stands.
  if (text == RWWString(u"Stacker")) {
    if (accessory == "K5102") bin->SetValue(15);
    if (k5107 || k5109 || k5112) bin->SetValue(4);
  } else if (text == RWWString(u"Stacker-Stapled")) {
    if (k5112) bin->SetValue(9);
    if (k5107 || k5109) bin->SetValue(3);
  }
  // The bin is noted and the lock handled even if the text had no row; the Quick Set then receives
  // the value the bin already had.
  Remember(quickSet, bin);
  Lock(tree, fSpec.importPath, fSpec.lockId);
  return result;
}

GStraightPaperPathTranslator::GStraightPaperPathTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kStraightSpec) {}

int32_t GStraightPaperPathTranslator::SettingsToConfig(MPersistentObject* tree,
                                                       GAttributeComposite* quickSet) {
  GValueAttribute* manual = FindValue(tree, kPhysical, 245);
  // The feature is imported only when attribute 245 under the physical node exists and is not 0.
  // The rest is the plain table import.
  if (!manual || manual->GetValue() == 0) return 0;
  return GEnumTranslator::SettingsToConfig(tree, quickSet);
}

GBookletPrintingChoiceTranslator::GBookletPrintingChoiceTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kBookletSpec) {}

// Imports the booklet choice and keeps booklet and n-up from being active together.
// GNUpChoiceTranslator holds the other half of this rule by refusing to import while a booklet is
// set. With a booklet and four pages per sheet requested, either order of the two imports ends
// with 266 at 1.
int32_t GBookletPrintingChoiceTranslator::SettingsToConfig(MPersistentObject* tree,
                                                           GAttributeComposite* quickSet) {
  GValueAttribute* booklet = FindValue(tree, kPrinting, 279);
  if (!booklet) return 0;
  int32_t result = ImportValue(booklet, quickSet);
  GValueAttribute* nup = FindValue(tree, kPrinting, 266);
  // The booklet attribute is tested after the import whether or not that succeeded, so a booklet
  // that was already set also resets n-up.
  if (booklet->GetValue() != 0 && nup && nup->GetValue() != 1) {
    nup->SetValue(1);
    uint32_t id = 266;
    if (quickSet) {
      // Only an entry that the Quick Set already has is changed to 1. None is added, unlike in the
      // other places that note a changed attribute.
      if (auto* entry = dynamic_cast<GValueAttribute*>(quickSet->FindByKey(&id)))
        entry->SetValue(1);
    }
  }
  return result;
}

GNUpChoiceTranslator::GNUpChoiceTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kNUpSpec) {}

int32_t GNUpChoiceTranslator::SettingsToConfig(MPersistentObject* tree,
                                               GAttributeComposite* quickSet) {
  GValueAttribute* booklet = FindValue(tree, kPrinting, 279);
  // A booklet takes precedence, and the n-up value and its details are then left untouched. A tree
  // without the booklet attribute counts as no booklet.
  if (booklet && booklet->GetValue() != 0) return 0;
  GValueAttribute* nup = FindValue(tree, kPrinting, 266);
  if (!nup) return 0;
  int32_t result = ImportValue(nup, quickSet);
  for (const char16_t* detail : {u"NUpPageOrderChoice", u"NUpBordersChoice"}) {
    // The specification found by name is dereferenced at once, so both names must keep their
    // entries in kEnums. The details are imported even for one page per sheet, and their results
    // do not affect the return value.
    GEnumTranslator t(fLibrary, *FindEnumSpec(kEnums, std::size(kEnums), RWWString(detail)));
    t.SettingsToConfig(tree, quickSet);
  }
  return result;
}

int32_t GNUpChoiceTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* nup = FindValue(tree, kPrinting, 266);
  int32_t result = GEnumTranslator::ConfigToSettings(tree);
  // Page order and borders are exported only when n-up is in use. For the value 4 they follow the
  // parent, for 1 they are not written at all.
  if (nup && nup->GetValue() != 1) {
    for (const char16_t* detail : {u"NUpPageOrderChoice", u"NUpBordersChoice"}) {
      GEnumTranslator t(fLibrary, *FindEnumSpec(kEnums, std::size(kEnums), RWWString(detail)));
      t.ConfigToSettings(tree);
    }
  }
  return result;
}

GStaplerChoiceTranslator::GStaplerChoiceTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kStaplerSpec) {}

// Imports the stapler switch and then the kind of stapling. Nothing happens unless attribute 311
// under the physical node is present and not 0. The return value speaks for attribute 278 only and
// does not include the detail's result.
int32_t GStaplerChoiceTranslator::SettingsToConfig(MPersistentObject* tree,
                                                   GAttributeComposite* quickSet) {
  GValueAttribute* stapler = FindValue(tree, kPhysical, 311);
  GValueAttribute* choice = FindValue(tree, kPrinting, 278);
  if (!stapler || stapler->GetValue() == 0 || !choice) return 0;
  RWWString text;
  if (!ReadFeature(fSpec.importPath, fSpec.limit, text)) return 0;
  RWWString stapling;
  // The stapling text is looked at in advance because stitching is kept in attribute 982. In that
  // case 278 keeps its value, whatever the text of the stapler choice says.
  const bool stitching =
      ReadFeature(kStaplingSpec.importPath, 254, stapling) && stapling == RWWString(u"Stitching");
  int32_t result = 0;
  if (!stitching) {
    if (const GCfxRow* row = RowOfText(fSpec.rows, fRowCount, text)) {
      choice->SetValue(row->value);
      Remember(quickSet, choice);
      result = 1;
    }
  }
  // The detail must run after 278 is set, because it consults 278 when no stapling text can be
  // read.
  GStaplingTranslator detail(fLibrary);
  detail.SettingsToConfig(tree, quickSet);
  return result;
}

int32_t GStaplerChoiceTranslator::ConfigToSettings(MPersistentObject* tree) {
  int32_t result = GEnumTranslator::ConfigToSettings(tree);
  GStaplingTranslator detail(fLibrary);
  detail.ConfigToSettings(tree);
  return result;
}

GStaplingTranslator::GStaplingTranslator(GCfxLibrary* library)
    : GEnumTranslator(library, kStaplingSpec) {}

int32_t GStaplingTranslator::SettingsToConfig(MPersistentObject* tree,
                                              GAttributeComposite* quickSet) {
  GValueAttribute* stapling = FindValue(tree, kPrinting, 289);
  if (!stapling) return 0;
  RWWString text;
  if (!ReadFeature(fSpec.importPath, fSpec.limit, text)) {
    // Without a stapling text the stapler choice decides: if 278 is 1, a single parallel staple,
    // value 1, is assumed and counted as a success. Otherwise nothing changes.
    GValueAttribute* choice = FindValue(tree, kPrinting, 278);
    if (!choice || choice->GetValue() != 1) return 0;
    stapling->SetValue(1);
    Remember(quickSet, stapling);
    return 1;
  }
  GValueAttribute* target = stapling;
  // Stitching is redirected to attribute 982, where its row's value 1 is stored. Attribute 289 is
  // not changed on this path, and a tree without 982 ends the import.
  if (text == RWWString(u"Stitching")) {
    target = FindValue(tree, kPrinting, 982);
    if (!target) return 0;
  }
  int32_t result = 0;
  if (const GCfxRow* row = RowOfText(fSpec.rows, fRowCount, text)) {
    target->SetValue(row->value);
    result = 1;
  }
  // This accessory uses its own values for two of the texts. With K5112, 2parallel ends as 9
  // whichever row the table lookup found, and 1parallel ends as 8. The test comes after the lookup
  // so that it has the last word.
  if (AccessoryOf(tree) == "K5112") {
    if (text == RWWString(u"1parallel")) target->SetValue(8);
    if (text == RWWString(u"2parallel")) target->SetValue(9);
  }
  Remember(quickSet, target);
  return result;
}

int32_t GStaplingTranslator::ConfigToSettings(MPersistentObject* tree) {
  GValueAttribute* stapling = FindValue(tree, kPrinting, 289);
  GValueAttribute* stitch = FindValue(tree, kPrinting, 982);
  if (!stapling) return 0;
  // Stitching is recognised by both attributes together, 289 at 7 and 982 at 1. The parent is
  // exported as TRUE first, so that the detail belongs to an enabled stapler. Any other
  // combination goes through the table with 289 alone.
  if (stitch && stapling->GetValue() == 7 && stitch->GetValue() == 1) {
    Export(u"printing/StaplerChoice", RWWString(u"TRUE"));
    return Export(fSpec.exportPath, RWWString(u"Stitching")) ? 1 : 0;
  }
  return GEnumTranslator::ConfigToSettings(tree);
}

// Each text occurs once, but some names occur twice: Card Stock, Heavy, Light, Heavy Gloss and
// AurIJPaper. The order of such rows is the order in which the export offers their texts to the
// library, so Heavy tries HEAVY_GP before HEAVY. Moving rows changes what is exported.
const GCfxNameRow GMediaTypeTranslator::kRows[44] = {
    {"", u"AUTO"},
    {"Plain", u"PLAIN"},
    {"AurIJBright", u"KV_AUR_INKJET_BRIGHT"},
    {"AurIJPaper", u"KV_AUR_INKJET_PAPER"},
    {"AurIJHeavy", u"KV_AUR_INKJET_HEAVY_WEIGHT_PAPER"},
    {"AurIJTrans", u"KV_AUR_TRANSPARENCY"},
    {"AurIJPhoto", u"KV_AUR_PHOTO_PAPER"},
    {"IJPhoto", u"KV_PHOTO_PAPER"},
    {"LeafGloss", u"KV_BROCHURE_PAPER_GLOSSY"},
    {"LeafMatte", u"KV_BROCHURE_PAPER_MATTE"},
    {"AurPLTrans", u"KV_AUR_PLUS_TRANSPARENCY"},
    {"Preprinted", u"PREPRINTED"},
    {"Letterhead", u"LETTERHEAD"},
    {"Transparency", u"TRANSPARENCY"},
    {"Prepunched", u"PREPUNCHED"},
    {"Labels", u"LABELS"},
    {"Bond", u"BOND"},
    {"Recycled", u"RECYCLED"},
    {"Color", u"COLOR"},
    {"Card Stock", u"CARDSTOCK_GP"},
    {"Card Stock", u"CARDSTOCK"},
    {"Rough", u"ROUGH"},
    {"Heavy", u"HEAVY_GP"},
    {"Light", u"LIGHT_GP"},
    {"Gloss", u"GLOSS"},
    {"Heavy", u"HEAVY"},
    {"Light", u"LIGHT"},
    {"Heavy Gloss", u"HEAVY_GLOSSY"},
    {"NKV Heavy Gloss", u"NON_KV_HEAVY_GLOSSY"},
    {"Heavy Gloss", u"HEAVY_GLOSSY_GP"},
    {"Gloss Film", u"GLOSSY_FILM"},
    {"Type28lb1", u"28_LB_TYPE1"},
    {"Type28lb2", u"28_LB_TYPE2"},
    {"Envelope", u"ENVELOPE"},
    {"APLPhotGlos", u"KV_AURELLE_PLUS_PHOTO_PAPER_GLOSSY"},
    {"APLPhotMatte", u"KV_AURELLE_PLUS_PHOTO_PAPER_MATTE"},
    {"DyeLocPhotoGloss", u"KV_DYELOC_PHOTO_PAPER_GLOSSY"},
    {"PhotoSemiGloss", u"KV_PHOTO_QUALITY_PAPER_SEMI_GLOSS"},
    {"PhotoMatte", u"KV_PHOTO_QUALITY_PAPER_MATTE"},
    {"PhotoGloss", u"KV_PHOTO_PAPER_GLOSSY"},
    {"AurPhotoGloss", u"KV_AURELLE_PHOTO_PAPER_GLOSSY"},
    {"RTPhotoSemiGloss", u"KV_ROUTINA_PHOTO_PAPER_SEMI_GLOSS"},
    {"RTPhotoMatte", u"KV_ROUTINA_PHOTO_PAPER_MATTE"},
    {"AurIJPaper", u"KV_AURELLE_PAPER"},
};

namespace {
// Position 0 is the first page or the whole job, 1 the remaining pages and 2 the back cover.
// FollowFirstPage depends on this order, and the tray variants below use the same one.
constexpr Variant kMediaVariants[3] = {
    {261, u"printing/MediaType"},
    {262, u"printing/UseDiffFirstPageChoice/MediaTypeRest"},
    {973, u"printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverMediaTypeSetting"}};

// Sets the Quick Set's entry of the attribute, or appends a copy.
void RememberText(GAttributeComposite* quickSet, GStringAttribute* a) {
  if (!quickSet) return;
  uint32_t id = a->GetKey();
  // An existing entry is updated in place, so a repeated import does not pile up entries with the
  // same key. The appended attribute is a copy, separate from the one in the tree.
  if (auto* entry = dynamic_cast<GStringAttribute*>(quickSet->FindByKey(&id))) {
    entry->SetString(a->GetString());
  } else {
    quickSet->AddChild(new GStringAttribute(*a));
  }
}
}  // namespace

// A variant outside 0 to 2 is turned into 0, so fVariant can be used as an index into
// kMediaVariants without another check.
GMediaTypeTranslator::GMediaTypeTranslator(GCfxLibrary* library, int variant)
    : GSettingsTranslator(library, 44), fVariant(variant < 0 || variant > 2 ? 0 : variant) {}

// Stores the row's name, not the library's text: LEAF texts such as KV_BROCHURE_PAPER_MATTE arrive
// in the tree as LeafMatte. A text without a row leaves the media type as it was and gives 0,
// though the lock call is still made.
int32_t GMediaTypeTranslator::SettingsToConfig(MPersistentObject* tree,
                                               GAttributeComposite* quickSet) {
  const Variant& v = kMediaVariants[fVariant];
  GStringAttribute* media = RootAttribute<GStringAttribute>(tree, v.id);
  RWWString text;
  if (!media || !ReadFeature(v.path, 254, text)) return 0;
  int32_t result = 0;
  if (const GCfxNameRow* row = RowOfText(kRows, fRowCount, text)) {
    media->SetText(row->name);
    RememberText(quickSet, media);
    result = 1;
    // Only the main variant spreads its value to the others. Variants 1 and 2 are used when the
    // pages are meant to differ.
    if (fVariant == 0) {
      FollowFirstPage<GStringAttribute>(tree, kMediaVariants, [&](GStringAttribute* a) {
        a->SetText(row->name);
        Remember(quickSet, a);
      });
    }
  }
  // The id stays 261 for all three variants while the path changes with the variant.
  // GInputBinTranslator does the same with 258.
  Lock(tree, v.path, 261);
  return result;
}

int32_t GMediaTypeTranslator::ConfigToSettings(MPersistentObject* tree) {
  const Variant& v = kMediaVariants[fVariant];
  GStringAttribute* media = RootAttribute<GStringAttribute>(tree, v.id);
  if (!media) return 0;
  // The first row of the key whose text the library takes.
  for (uint16_t i = 0; i < fRowCount; ++i) {
    if (media->GetString() != RWCString(kRows[i].name)) continue;
    // A refused text is no failure yet, as a later row with the same name may offer another one.
    // For Card Stock, CARDSTOCK is tried if CARDSTOCK_GP is refused.
    if (Export(v.path, RWWString(kRows[i].text))) return 1;
  }
  return 0;
}

const GCfxNameRow GInputBinTranslator::kRows[22] = {
    {"Auto Select", u"PrinterSelect"},
    {"Envelope Feeder", u"EnvFeed"},
    {"Manual Feed", u"ManualFeed"},
    {"Tray 1", u"Tray1"},
    {"Tray 2", u"Tray2"},
    {"Tray2_500", u"Tray2_500"},
    {"Tray 3", u"Tray3"},
    {"Tray3_500", u"Tray3_500"},
    {"Tray3_250", u"Tray3_250"},
    {"Tray3_1500", u"Tray3_1500"},
    {"Tray 4", u"Tray4"},
    {"Tray4_500", u"Tray4_500"},
    {"Tray4_2000", u"Tray4_2000"},
    {"Tray 4", u"Tray4"},
    {"Tray 5", u"Tray5"},
    {"Tray 6", u"Tray6"},
    {"Tray 7", u"Tray7"},
    {"Tray 8", u"Tray8"},
    {"Tray 9", u"Tray9"},
    {"Tray 10", u"Tray10"},
    {"Tray 11", u"Tray11"},
    {"Tray 12", u"Tray12"},
};

namespace {
constexpr Variant kTrayVariants[3] = {
    {258, u"printing/InputBin"},
    {263, u"printing/UseDiffFirstPageChoice/InputBinRest"},
    {921, u"printing/UseDiffFirstPageChoice/BackCoverChoice/BackCoverTrayChoice"}};

// Calls `visit` with every tray of the configuration's installed input
// devices, in order, until it answers true.
template <typename Visit>
void ForEachInputTray(GSettingsStore* store, Visit visit) {
  GConfiguration* configuration = store ? store->GetConfiguration() : nullptr;
  uint32_t key = 90;
  MPersistentObject* devices = configuration ? configuration->FindByKey(&key) : nullptr;
  if (!devices) return;
  std::unique_ptr<GIterator> it = devices->CreateIterator();
  while (it && it->Next()) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
    // Only installed devices whose direction is 0 count as input devices here. The return inside
    // the inner loop ends the walk over the devices too, not just over the trays of one device.
    if (!device || !device->IsInstalled() || device->GetDirection() != 0) continue;
    std::unique_ptr<GIterator> trays = device->CreateIterator();
    while (trays && trays->Next()) {
      if (auto* tray = dynamic_cast<GTray*>(trays->Current()); tray && visit(*tray)) return;
    }
  }
}
}  // namespace

GInputBinTranslator::GInputBinTranslator(GCfxLibrary* library, GSettingsStore* store, int variant)
    : GSettingsTranslator(library, 22),
      fStore(store),
      fVariant(variant < 0 || variant > 2 ? 0 : variant) {}

// Finds the id of an installed tray by name. An exact name wins over one that merely contains the
// wanted text, and the first containing name wins over later ones. With no match at all, the
// answer is kAutomatic.
int16_t GInputBinTranslator::TrayIdOf(const RWCString& name) const {
  int16_t exact = 0, contained = 0;
  bool haveExact = false, haveContained = false;
  const std::string wanted(name.data(), name.length());
  ForEachInputTray(fStore, [&](const GTray& tray) {
    const RWCString n = tray.GetName();
    const std::string text(n.data(), n.length());
    if (text == wanted) {
      exact = tray.GetTrayId();
      haveExact = true;
      return true;
    }
    // The walk goes on after a partial match, because an exact one may follow. When Tray 1 is
    // wanted and Tray 10 comes first, Tray 10 is kept in reserve, and a later Tray 1 replaces it
    // as the answer.
    if (!haveContained && text.find(wanted) != std::string::npos) {
      contained = tray.GetTrayId();
      haveContained = true;
    }
    return false;
  });
  return haveExact ? exact : haveContained ? contained : kAutomatic;
}

// The opposite of TrayIdOf: the name of the first tray with this id, or an empty string if no
// installed input device has one.
RWCString GInputBinTranslator::TrayNameOf(int16_t id) const {
  RWCString name;
  ForEachInputTray(fStore, [&](const GTray& tray) {
    if (tray.GetTrayId() != id) return false;
    name = tray.GetName();
    return true;
  });
  return name;
}

// In contrast to the media type, a text that was read leads to a write and the result 1 in all
// cases. A tray that is known to the table but not installed also ends as automatic selection,
// through TrayIdOf.
int32_t GInputBinTranslator::SettingsToConfig(MPersistentObject* tree,
                                              GAttributeComposite* quickSet) {
  const Variant& v = kTrayVariants[fVariant];
  GValueAttribute* bin = RootAttribute<GValueAttribute>(tree, v.id);
  RWWString text;
  if (!bin || !ReadFeature(v.path, 254, text)) return 0;
  // An exchanged text that names no tray selects automatically.
  int16_t id = kAutomatic;
  if (text != RWWString(u"PrinterSelect")) {
    if (const GCfxNameRow* row = RowOfText(kRows, fRowCount, text))
      id = TrayIdOf(RWCString(row->name));
  }
  bin->SetValue(id);
  Remember(quickSet, bin);
  if (fVariant == 0) {
    FollowFirstPage<GValueAttribute>(tree, kTrayVariants, [&](GValueAttribute* a) {
      a->SetValue(id);
      Remember(quickSet, a);
    });
  }
  Lock(tree, v.path, 258);
  return 1;
}

int32_t GInputBinTranslator::ConfigToSettings(MPersistentObject* tree) {
  const Variant& v = kTrayVariants[fVariant];
  GValueAttribute* bin = RootAttribute<GValueAttribute>(tree, v.id);
  if (!bin) return 0;
  // PrinterSelect is the starting value and stays when the bin is automatic, when no installed
  // tray has the id or when the tray's name has no row. The return value is 1 whatever the export
  // says.
  const char16_t* text = u"PrinterSelect";
  if (bin->GetValue() != kAutomatic) {
    const RWCString name = TrayNameOf(bin->GetValue());
    const GCfxNameRow* row = name.length() ? RowOfName(kRows, fRowCount, name) : nullptr;
    if (row) text = row->text;
  }
  Export(v.path, RWWString(text));
  return 1;
}

GUseDiffFirstPageChoiceTranslator::GUseDiffFirstPageChoiceTranslator(GCfxLibrary* library,
                                                                     GSettingsStore* store)
    : GEnumTranslator(library, kFirstPageSpec), fStore(store) {}

// Imports the first page choice and, for the value 1, the media type and tray of the other pages
// and then the back cover. For 0 these details are not read here; FollowFirstPage supplies them
// when the first page's own media type or tray is imported.
int32_t GUseDiffFirstPageChoiceTranslator::SettingsToConfig(MPersistentObject* tree,
                                                            GAttributeComposite* quickSet) {
  GValueAttribute* choice = FindValue(tree, fSpec.node, fSpec.id);
  if (!choice) return 0;
  int32_t result = ImportValue(choice, quickSet);
  if (result && choice->GetValue() == 1) {
    GMediaTypeTranslator media(fLibrary, 1);
    GInputBinTranslator tray(fLibrary, fStore, 1);
    GBackCoverChoiceTranslator cover(fLibrary, fStore);
    media.SettingsToConfig(tree, quickSet);
    tray.SettingsToConfig(tree, quickSet);
    cover.SettingsToConfig(tree, quickSet);
  }
  return result;
}

int32_t GUseDiffFirstPageChoiceTranslator::ConfigToSettings(MPersistentObject* tree) {
  int32_t result = GEnumTranslator::ConfigToSettings(tree);
  GValueAttribute* choice = FindValue(tree, fSpec.node, fSpec.id);
  // The details are exported only after the choice itself was exported with success and only when
  // it is 1.
  if (result && choice && choice->GetValue() == 1) {
    GMediaTypeTranslator(fLibrary, 1).ConfigToSettings(tree);
    GInputBinTranslator(fLibrary, fStore, 1).ConfigToSettings(tree);
    GBackCoverChoiceTranslator(fLibrary, fStore).ConfigToSettings(tree);
  }
  return result;
}

GBackCoverChoiceTranslator::GBackCoverChoiceTranslator(GCfxLibrary* library, GSettingsStore* store)
    : GEnumTranslator(library, kBackCoverSpec), fStore(store) {}

int32_t GBackCoverChoiceTranslator::SettingsToConfig(MPersistentObject* tree,
                                                     GAttributeComposite* quickSet) {
  GValueAttribute* choice = FindValue(tree, fSpec.node, fSpec.id);
  if (!choice) return 0;
  int32_t result = ImportValue(choice, quickSet);
  // Only the value 2, UseAlternateSource, has a media type and tray of its own, which are
  // attributes 973 and 921. For 0 and 1 the import stops at the choice.
  if (result && choice->GetValue() == 2) {
    GMediaTypeTranslator(fLibrary, 2).SettingsToConfig(tree, quickSet);
    GInputBinTranslator(fLibrary, fStore, 2).SettingsToConfig(tree, quickSet);
  }
  return result;
}

int32_t GBackCoverChoiceTranslator::ConfigToSettings(MPersistentObject* tree) {
  int32_t result = GEnumTranslator::ConfigToSettings(tree);
  GValueAttribute* choice = FindValue(tree, fSpec.node, fSpec.id);
  // The same condition as on import, so media type and tray of the cover are written to the
  // library only beneath UseAlternateSource.
  if (result && choice && choice->GetValue() == 2) {
    GMediaTypeTranslator(fLibrary, 2).ConfigToSettings(tree);
    GInputBinTranslator(fLibrary, fStore, 2).ConfigToSettings(tree);
  }
  return result;
}

// The values are paper codes and cannot be used as positions: 29 and 41 are missing, and the last
// rows are out of order. B5 and B5ISO share the code 56, so both texts import as the same paper.
const GCfxRow GPaperSizeTranslator::kRows[69] = {
    {0, u"UNDEFINED"},
    {1, u"LETTER"},
    {2, u"LETTER_EXTRA"},
    {3, u"LETTER_EXTRA_TRANSVERSE"},
    {4, u"LETTER_TRANSVERSE"},
    {5, u"LETTER_SMALL"},
    {6, u"LEGAL"},
    {7, u"LEGAL_EXTRA"},
    {8, u"ENV_10"},
    {9, u"ENV_11"},
    {10, u"ENV_12"},
    {11, u"ENV_14"},
    {12, u"ENV_9"},
    {13, u"ENV_C5"},
    {14, u"ENV_B5"},
    {15, u"ENV_DL"},
    {16, u"ENV_MONARCH"},
    {17, u"EXECUTIVE"},
    {18, u"FOLIO"},
    {19, u"LEDGER"},
    {20, u"10X14"},
    {21, u"11X17"},
    {22, u"A3"},
    {23, u"A4"},
    {24, u"A4_EXTRA"},
    {25, u"A4_TRANSVERSE"},
    {26, u"A4_SMALL"},
    {27, u"A5"},
    {28, u"B4"},
    {56, u"B5"},
    {30, u"BSHEET"},
    {31, u"CSHEET"},
    {32, u"DSHEET"},
    {33, u"ESHEET"},
    {34, u"NOTE"},
    {35, u"QUARTO"},
    {36, u"STATEMENT"},
    {37, u"TABLOID"},
    {38, u"TABLOID_EXTRA"},
    {39, u"B4_JIS"},
    {40, u"B5_JIS"},
    {71, u"DBL_JAPANESE_POSTCARD"},
    {42, u"EXECUTIVE_JIS"},
    {43, u"16K"},
    {44, u"8K"},
    {45, u"11X17_MAX"},
    {46, u"A3_OVERSIZE"},
    {47, u"INDEX_CARD_3X5"},
    {48, u"INDEX_CARD_4X6"},
    {49, u"INDEX_CARD_5X8"},
    {50, u"ENV_A2"},
    {51, u"A6_CARD"},
    {52, u"ENV_C6"},
    {53, u"JISB6"},
    {54, u"JIS_POSTCARD"},
    {55, u"POSTCARD"},
    {56, u"B5ISO"},
    {57, u"A6"},
    {58, u"85x13"},
    {59, u"JENV_CHOU3"},
    {60, u"JENV_CHOU4"},
    {61, u"HAGAKI_CARD"},
    {62, u"SUPERB"},
    {63, u"425_X_6"},
    {69, u"JAPANESE_POSTCARD"},
    {70, u"DBL_JAPANESE_POSTCARD_ROTATED"},
    {68, u"12X18"},
    {73, u"KV_GREETING_CARD_ENV"},
    {72, u"OfukuHagaki"},
};

namespace {
constexpr Variant kPaperVariants[2] = {{260, u"printing/PaperSize"},
                                       {272, u"printing/FitToOtherSizeChoice/TargetSizeChoice"}};
constexpr uint32_t kPaperChanged = 1111;
// The first driver id of a spooler form that is not built in (position 1).
constexpr uint16_t kFirstFormId = 0x4001;
constexpr int16_t kHighestMappedId = 4000;
}  // namespace

// Variant 0 is the paper size itself, attribute 260, and 1 is the target size of the fit to other
// size choice, attribute 272. Other numbers are turned into 0.
GPaperSizeTranslator::GPaperSizeTranslator(GCfxLibrary* library, GSettingsStore* store, int variant)
    : GSettingsTranslator(library, 69),
      fStore(store),
      fVariant(variant < 0 || variant > 1 ? 0 : variant) {}

// Takes a paper text through three steps: the row's paper code, the form id the store has for it,
// and the driver id of that form. The attribute is written only when all three succeed, so a
// failure in between leaves the old size and returns 0.
int32_t GPaperSizeTranslator::SettingsToConfig(MPersistentObject* tree,
                                               GAttributeComposite* quickSet) {
  const Variant& v = kPaperVariants[fVariant];
  GValueAttribute* paper = FindValue(tree, kPrinting, v.id);
  RWWString text;
  if (!paper || !ReadFeature(v.path, 254, text)) return 0;
  const GCfxRow* row = RowOfText(kRows, fRowCount, text);
  if (!row || !fStore) return 0;
  // A paper code that the printer's forms do not hold leaves the size.
  const int16_t form = fStore->DriverIdToFormId(row->value);
  int16_t driver = 0;
  if (form == 0 || !fStore->SystemIdToDriverId(form, &driver)) return 0;
  paper->SetValue(driver);
  Remember(quickSet, paper);
  // The Quick Set additionally receives an attribute with the key 1111 and the value 0 after the
  // size was set. The failing paths return earlier and do not add it.
  if (quickSet) {
    uint32_t key = kPaperChanged;
    quickSet->AddChild(new GValueAttribute(0, &key));
  }
  return 1;
}

// Turns the stored driver id into a code that kRows can hold. Ids up to 4000 are returned as they
// are, so 23 stays 23 and is exported as A4. Ids from 4001 to 0x4000 go through the store's
// mapping, and the rest are treated as spooler forms. When no code can be found, the id itself
// comes back.
int16_t GPaperSizeTranslator::PaperCodeOf(MPersistentObject* tree, int16_t id) const {
  // The id is compared as unsigned, so a negative one counts as 0x8000 or more and goes to the
  // spooler form part instead of passing as a small code.
  if (static_cast<uint16_t>(id) < kFirstFormId)
    return id > kHighestMappedId && fStore ? fStore->MapFormId(tree, id) : id;
  // A spooler form: the medium the printer keeps for it, else the
  // printer's medium of its size (within 100 micrometres each way). The
  // medium's paper code does not depend on the resolution it is made for.
  auto* printer = dynamic_cast<GPrinterBase*>(fStore);
  int16_t position = 0;
  if (!printer || !printer->DriverIdToSystemId(id, &position) || position <= 0) return id;
  const std::vector<GSpoolerForm> forms = printer->GetForms();
  // Positions start at 1, so a position equal to the size is still valid and refers to the last
  // form, hence the subtraction below.
  if (static_cast<size_t>(position) > forms.size()) return id;
  const GSpoolerForm& form = forms[position - 1];
  std::unique_ptr<GMedia> own(printer->GetFormByIndex(position, 600, 600, 0));
  // A medium that merely repeats the id gives no new code, and the search by size goes on. The
  // unique_ptr owns the medium returned by GetFormByIndex and releases it on each way out.
  if (own && own->GetPaperId() != id) return own->GetPaperId();
  MPersistentObject* media = fStore->GetMediaList();
  std::unique_ptr<GIterator> it = media ? media->CreateIterator() : nullptr;
  while (it && it->Next()) {
    auto* medium = dynamic_cast<GMedia*>(it->Current());
    // A resolution of 0 would make the divisions below divide by zero.
    if (!medium || medium->GetXResolution() == 0 || medium->GetYResolution() == 0) continue;
    // Dots become micrometres, with 25400 to the inch. At 600 dots per inch, a width of 4960 gives
    // 209973, which is 27 away from a form of 210000 and so within the limit. The 64-bit product
    // matters because more than 84546 dots times 25400 does not fit into 32 bits.
    const int64_t w = int64_t{medium->GetPaperSize().cx} * 25400 / medium->GetXResolution();
    const int64_t l = int64_t{medium->GetPaperSize().cy} * 25400 / medium->GetYResolution();
    if (std::llabs(w - form.fWidth) <= 100 && std::llabs(l - form.fLength) <= 100)
      return medium->GetPaperId();
  }
  return id;
}

int32_t GPaperSizeTranslator::ConfigToSettings(MPersistentObject* tree) {
  const Variant& v = kPaperVariants[fVariant];
  GValueAttribute* paper = FindValue(tree, kPrinting, v.id);
  if (!paper) return 0;
  const GCfxRow* row = RowOfValue(kRows, fRowCount, PaperCodeOf(tree, paper->GetValue()));
  // An id that PaperCodeOf could not translate has no row, so nothing is exported and the result
  // is 0.
  if (!row) return 0;
  Export(v.path, RWWString(row->text));
  return 1;
}

GFitToOtherSizeChoiceTranslator::GFitToOtherSizeChoiceTranslator(GCfxLibrary* library,
                                                                 GSettingsStore* store)
    : GEnumTranslator(library, kFitSpec), fStore(store) {}

int32_t GFitToOtherSizeChoiceTranslator::SettingsToConfig(MPersistentObject* tree,
                                                          GAttributeComposite* quickSet) {
  GValueAttribute* choice = FindValue(tree, fSpec.node, fSpec.id);
  if (!choice) return 0;
  int32_t result = ImportValue(choice, quickSet);
  // The target size is imported only for FitToOtherSize, value 1, and only after the choice itself
  // was imported. Its result does not change the return value.
  if (result && choice->GetValue() == 1)
    GPaperSizeTranslator(fLibrary, fStore, 1).SettingsToConfig(tree, quickSet);
  return result;
}

int32_t GFitToOtherSizeChoiceTranslator::ConfigToSettings(MPersistentObject* tree) {
  int32_t result = GEnumTranslator::ConfigToSettings(tree);
  GValueAttribute* choice = FindValue(tree, fSpec.node, fSpec.id);
  // The target size is left out for PrintActualSize and when the export of the choice itself
  // failed.
  if (result && choice && choice->GetValue() == 1)
    GPaperSizeTranslator(fLibrary, fStore, 1).ConfigToSettings(tree);
  return result;
}

// Chooses the layout translator by exact name and returns null for any other name. The media type,
// tray and paper size are created here as variant 0; the other variants are created by the
// translators of the choices they belong to.
std::unique_ptr<GSettingsTranslator> CreateLayoutTranslator(const RWWString& name,
                                                            GCfxLibrary* library,
                                                            GSettingsStore* store) {
  if (name == RWWString(u"InputBin"))
    return std::make_unique<GInputBinTranslator>(library, store, 0);
  if (name == RWWString(u"PaperSize"))
    return std::make_unique<GPaperSizeTranslator>(library, store, 0);
  if (name == RWWString(u"FitToOtherSizeChoice"))
    return std::make_unique<GFitToOtherSizeChoiceTranslator>(library, store);
  if (name == RWWString(u"UseDiffFirstPageChoice"))
    return std::make_unique<GUseDiffFirstPageChoiceTranslator>(library, store);
  // The table entries are asked before the remaining classes. A name added to kEnums would
  // therefore hide a class that is tested below this line.
  if (const GCfxEnumSpec* spec = FindLayoutEnum(name))
    return std::make_unique<GEnumTranslator>(library, *spec);
  if (name == RWWString(u"ScaleChoice")) return std::make_unique<GScaleChoiceTranslator>(library);
  if (name == RWWString(u"Duplex")) return std::make_unique<GDuplexTranslator>(library);
  if (name == RWWString(u"OutputBin")) return std::make_unique<GOutputBinTranslator>(library);
  if (name == RWWString(u"StraightPaperPath"))
    return std::make_unique<GStraightPaperPathTranslator>(library);
  if (name == RWWString(u"BookletPrintingChoice"))
    return std::make_unique<GBookletPrintingChoiceTranslator>(library);
  if (name == RWWString(u"NUpChoice")) return std::make_unique<GNUpChoiceTranslator>(library);
  if (name == RWWString(u"StaplerChoice"))
    return std::make_unique<GStaplerChoiceTranslator>(library);
  // Stapling can also be created on its own, in addition to being run by the stapler choice. The
  // same holds for KVAutoDuplexScaling and the duplex translator, so both details check the
  // attributes they need themselves.
  if (name == RWWString(u"Stapling")) return std::make_unique<GStaplingTranslator>(library);
  if (name == RWWString(u"MediaType")) return std::make_unique<GMediaTypeTranslator>(library, 0);
  if (name == RWWString(u"KVAutoDuplexScaling"))
    return std::make_unique<GAutoDuplexScalingTranslator>(library);
  return nullptr;
}
