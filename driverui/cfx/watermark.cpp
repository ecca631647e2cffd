/*
 * Imports and exports the chosen watermark together with its shade, style, page rule, angle, font
 * and colour. On import GWatermarksTranslator matches the library's text to an index, finds the
 * pool entry of that index, lets six option translators update the current watermark, and then
 * copies the result into the entry. On export it writes the index, finds the entry by its text and
 * lets the options write from that entry, apart from the page rule, which comes from the current
 * watermark. An option's import fills in missing attributes before it reads the library, so the
 * copy into the entry has values to work with.
 */
#include "driverui/cfx/watermark.h"

#include <cstdio>
#include <iterator>

#include "framework/object/persist/composite.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pipeline/store/setstore.h"

using namespace cfxwm;

namespace {
// Higher values are lighter, from 0 for Darkest to 255 for Lightest. The import default of 224 is
// exported as VeryLight.
constexpr GCfxRow kShades[] = {{232, u"Lightest Color"}, {255, u"Lightest"},    {224, u"VeryLight"},
                               {192, u"Light"},          {160, u"MediumLight"}, {128, u"Medium"},
                               {96, u"MediumDark"},      {64, u"Dark"},         {32, u"VeryDark"},
                               {0, u"Darkest"}};
// Bold and Italic have a combined row, 1 + 2 = 3, but there is none for combinations with 4 or 8:
// a stored 5 matches nothing and is not exported.
constexpr GCfxRow kStyles[] = {{0, u"Regular"},    {1, u"Bold"},      {2, u"Italic"},
                               {3, u"BoldItalic"}, {4, u"Underline"}, {8, u"Strikeout"}};
constexpr GCfxRow kPages[] = {{2, u"NoPages"}, {0, u"AllPages"}, {1, u"FirstPageOnly"}};
constexpr GCfxRow kAngles[] = {
    {0, u"Horizontal"}, {1, u"Diagonal"}, {2, u"Vertical"}, {3, u"TopDiagonal"}, {4, u"Custom"}};
constexpr GCfxRow kWatermarks[] = {
    {0, u"None"}, {1, u"Confidential"}, {2, u"Draft"}, {3, u"Sample"}};
// Must equal the value of the Custom row in kAngles, since it decides whether the angle in degrees
// is read and written as well.
constexpr int16_t kCustom = 4;
constexpr const char16_t* kAnglePath = u"printing/Watermarks/WMFontEscapement/WMCustomAngle";

// The colours as red + green * 256 + blue * 65536.
struct ColourRow {
  // Yellow, for example, is 255 + 255 * 256 = 65535, with no blue part.
  int32_t value;
  const char16_t* text;
};
constexpr ColourRow kColours[] = {{16777215, u"Gray"},   {255, u"Red"},     {65535, u"Yellow"},
                                  {16711680, u"Blue"},   {65280, u"Green"}, {16776960, u"Cyan"},
                                  {16711935, u"Magenta"}};
// Used for red, green and blue alike. The three together match no row of kColours, so a colour
// left at its default is not exported.
constexpr int16_t kDefaultColour = 224;

// The only font names accepted in either direction; any other name is neither imported nor
// exported.
constexpr const char* kFonts[] = {"Times New Roman", "Courier New", "Helvetica", "Arial"};

// Node 379 below node 364.
MPersistentObject* CurrentOf(MPersistentObject* tree) {
  return StoreFind(StoreFind(tree, cfxnode::kDocument), kCurrent);
}

GStringAttribute* StringIn(MPersistentObject* object, uint32_t id) {
  return dynamic_cast<GStringAttribute*>(StoreFind(object, id));
}
}  // namespace

GValueAttribute* GWMOptionTranslator::ValueIn(MPersistentObject* object, uint32_t id) {
  return dynamic_cast<GValueAttribute*>(StoreFind(object, id));
}

// Returns the attribute already there with its value untouched, so the given value fills a gap and
// never overwrites. The result is null when the id belongs to an attribute of another kind.
GValueAttribute* GWMOptionTranslator::Ensure(MPersistentObject* object, uint32_t id,
                                             int16_t value) {
  if (GValueAttribute* a = ValueIn(object, id)) return a;
  if (StoreFind(object, id)) return nullptr;  // an attribute of another kind stays
  auto* a = new GValueAttribute(value, &id);
  object->AddChild(a);
  return a;
}

int32_t GWMOptionTranslator::SettingsToConfig(MPersistentObject* tree,
                                              GAttributeComposite* quickSet) {
  MPersistentObject* current = CurrentOf(tree);
  if (!current) return 0;
  // Comes before the library is read, so the defaults stay in the current watermark even when the
  // feature is missing or its text is not recognised.
  AddDefaults(current);
  RWWString text;
  if (!ReadFeature(fPath, 254, text)) return 0;
  return Apply(current, text, quickSet);
}

GWMValueTranslator::GWMValueTranslator(GCfxLibrary* library, const char16_t* path, uint32_t id,
                                       int16_t fallback, const GCfxRow* rows, uint16_t count)
    : GWMOptionTranslator(library, path, count), fId(id), fDefault(fallback), fRows(rows) {}

void GWMValueTranslator::AddDefaults(MPersistentObject* current) { Ensure(current, fId, fDefault); }

int32_t GWMValueTranslator::Apply(MPersistentObject* current, const RWWString& text,
                                  GAttributeComposite* quickSet) {
  GValueAttribute* a = ValueIn(current, fId);
  const GCfxRow* row = RowOfText(fRows, fRowCount, text);
  // Unrecognised text keeps the earlier or default value and adds nothing to the Quick Set.
  if (!a || !row) return 0;
  a->SetValue(row->value);
  Remember(quickSet, a);
  return 1;
}

// Reads the object it is given directly, without looking for node 379, so the caller chooses
// between a pool entry and the current watermark.
int32_t GWMValueTranslator::ConfigToSettings(MPersistentObject* object) {
  GValueAttribute* a = ValueIn(object, fId);
  const GCfxRow* row = a ? RowOfValue(fRows, fRowCount, a->GetValue()) : nullptr;
  if (!row) return 0;
  Export(fPath, RWWString(row->text));
  return 1;
}

// Expands to two arguments, the table and its length, so the count follows the table when rows are
// added. It needs a real array, not a pointer.
#define KV_ROWS(t) t, static_cast<uint16_t>(std::size(t))
GWMShadeLevelTranslator::GWMShadeLevelTranslator(GCfxLibrary* library)
    : GWMValueTranslator(library, u"printing/Watermarks/WMShadeLevel", kShade, 224,
                         KV_ROWS(kShades)) {}

GWMFontStyleTranslator::GWMFontStyleTranslator(GCfxLibrary* library)
    : GWMValueTranslator(library, u"printing/Watermarks/WMFontStyle", kFontStyle, 0,
                         KV_ROWS(kStyles)) {}

// The default 2 is NoPages, the rule given to a current watermark that has none.
GWMFirstPageOnlyTranslator::GWMFirstPageOnlyTranslator(GCfxLibrary* library)
    : GWMValueTranslator(library, u"printing/Watermarks/WMFirstPageOnly", kPageRule, 2,
                         KV_ROWS(kPages)) {}

// Takes the whole tree, unlike the other options' exports, and finds the current watermark itself.
int32_t GWMFirstPageOnlyTranslator::ConfigToSettings(MPersistentObject* tree) {
  return GWMValueTranslator::ConfigToSettings(CurrentOf(tree));
}

GWMFontEscapementTranslator::GWMFontEscapementTranslator(GCfxLibrary* library)
    : GWMValueTranslator(library, u"printing/Watermarks/WMFontEscapement", kAngleChoice, 1,
                         KV_ROWS(kAngles)) {}
#undef KV_ROWS

// Applies the choice first and goes on to the degrees only for Custom. A 0 returned after that
// point does not undo the choice: Custom is already stored and remembered.
int32_t GWMFontEscapementTranslator::Apply(MPersistentObject* current, const RWWString& text,
                                           GAttributeComposite* quickSet) {
  int32_t result = GWMValueTranslator::Apply(current, text, quickSet);
  GValueAttribute* choice = ValueIn(current, fId);
  if (!result || !choice || choice->GetValue() != kCustom) return result;
  // The angle attribute is created here rather than in AddDefaults, so it is added only once
  // Custom is chosen.
  GValueAttribute* angle = Ensure(current, kCustomAngle, 0);
  RWCString degrees;
  if (!angle || !ReadNarrow(kAnglePath, 254, degrees)) return 0;
  // An angle of 0, or one that 16 bits cannot hold, leaves the angle.
  const int64_t n = GNumberTranslator::ParseDecimal(degrees.data());
  if (n <= 0 || n > 0xFFFF) return 0;
  // Angles above 32767 are stored as negative numbers, 50000 as -15536, and the export's cast to
  // unsigned restores them.
  angle->SetValue(static_cast<int16_t>(static_cast<uint16_t>(n)));
  Remember(quickSet, angle);
  return 1;
}

int32_t GWMFontEscapementTranslator::ConfigToSettings(MPersistentObject* object) {
  int32_t result = GWMValueTranslator::ConfigToSettings(object);
  GValueAttribute* choice = ValueIn(object, fId);
  // A non-zero result means the base export found this same attribute, so choice is not null when
  // it is read here.
  if (!result || choice->GetValue() != kCustom) return result;
  GValueAttribute* angle = ValueIn(object, kCustomAngle);
  // The choice Custom has already been exported at this point; the 0 reports that its degrees are
  // missing.
  if (!angle) return 0;
  char narrow[16];
  std::snprintf(narrow, sizeof narrow, "%u",
                static_cast<unsigned>(static_cast<uint16_t>(angle->GetValue())));
  return ExportNarrow(kAnglePath, RWCString(narrow));
}

GWMFontTranslator::GWMFontTranslator(GCfxLibrary* library)
    : GWMOptionTranslator(library, u"printing/Watermarks/WMFont") {}

void GWMFontTranslator::AddDefaults(MPersistentObject* current) {
  // The name is a string attribute, which Ensure cannot create, so its default is added by hand.
  // An attribute of any kind under this id prevents that.
  if (!StoreFind(current, kFontName)) {
    uint32_t id = kFontName;
    current->AddChild(new GStringAttribute("Arial", &id));
  }
  // Apply never sets this value; it is added so that the current watermark has one to copy into
  // the pool entry.
  Ensure(current, kFontValue, 0);
}

int32_t GWMFontTranslator::Apply(MPersistentObject* current, const RWWString& text,
                                 GAttributeComposite* quickSet) {
  GStringAttribute* name = StringIn(current, kFontName);
  if (!name) return 0;
  for (const char* font : kFonts) {
    // The table's name is widened for the comparison, so the narrow spelling can be stored as it
    // stands without a conversion through the library.
    if (RWWString::FromAscii(font) != text) continue;
    name->SetText(font);
    Remember(quickSet, name);
    return 1;
  }
  return 0;
}

int32_t GWMFontTranslator::ConfigToSettings(MPersistentObject* object) {
  GStringAttribute* name = StringIn(object, kFontName);
  if (!name) return 0;
  for (const char* font : kFonts) {
    if (name->GetString() == RWCString(font)) {
      Export(fPath, RWWString::FromAscii(font));
      return 1;
    }
  }
  return 0;
}

GWMColorTranslator::GWMColorTranslator(GCfxLibrary* library)
    : GWMOptionTranslator(library, u"printing/Watermarks/WMColor") {}

void GWMColorTranslator::AddDefaults(MPersistentObject* current) {
  for (uint32_t id : {kRed, kGreen, kBlue}) Ensure(current, id, kDefaultColour);
}

int32_t GWMColorTranslator::Apply(MPersistentObject* current, const RWWString& text,
                                  GAttributeComposite* quickSet) {
  GValueAttribute* parts[3] = {ValueIn(current, kRed), ValueIn(current, kGreen),
                               ValueIn(current, kBlue)};
  // Checked before the first change, so a missing part cannot leave a colour half written.
  if (!parts[0] || !parts[1] || !parts[2]) return 0;
  for (const ColourRow& row : kColours) {
    if (RWWString(row.text) != text) continue;
    for (int i = 0; i < 3; ++i) {
      // Takes one byte for each part, lowest first: Yellow, 65535, gives red 255, green 255 and
      // blue 0.
      parts[i]->SetValue(static_cast<int16_t>((row.value >> (8 * i)) & 0xFF));
      Remember(quickSet, parts[i]);
    }
    return 1;
  }
  return 0;
}

int32_t GWMColorTranslator::ConfigToSettings(MPersistentObject* object) {
  int64_t colour = 0, weight = 1;
  for (uint32_t id : {kRed, kGreen, kBlue}) {
    // A missing part counts as 0, and the weight still advances so that the later parts keep their
    // place. Red 255, green 0 and blue 255 add up to 255 + 16711680 = 16711935, which is Magenta.
    if (GValueAttribute* a = ValueIn(object, id)) colour += weight * a->GetValue();
    weight *= 256;
  }
  for (const ColourRow& row : kColours) {
    if (row.value == colour) {
      Export(fPath, RWWString(row.text));
      return 1;
    }
  }
  return 0;
}

namespace {
// The first entry of the pool whose attribute `id` satisfies `match`.
template <typename Match>
MPersistentObject* PoolEntry(MPersistentObject* pool, Match match) {
  std::unique_ptr<GIterator> it = pool ? pool->CreateIterator() : nullptr;
  // Next must come before the first Current. A null pool leaves the iterator null, and the result
  // is then null too.
  while (it && it->Next()) {
    if (MPersistentObject* entry = it->Current(); entry && match(entry)) return entry;
  }
  return nullptr;
}
}  // namespace

GWatermarksTranslator::GWatermarksTranslator(GCfxLibrary* library)
    : GSettingsTranslator(library, static_cast<uint16_t>(std::size(kWatermarks))) {}

int32_t GWatermarksTranslator::SettingsToConfig(MPersistentObject* tree,
                                                GAttributeComposite* quickSet) {
  MPersistentObject* current = CurrentOf(tree);
  GStringAttribute* text = StringIn(current, kText);
  auto* index = dynamic_cast<GValueAttribute*>(StoreFind(current, kIndex));
  RWWString chosen;
  if (!text || !index || !ReadFeature(u"printing/Watermarks", 127, chosen)) return 0;
  const GCfxRow* row = RowOfText(kWatermarks, fRowCount, chosen);
  // Without a pool there is nothing to choose from: nothing is imported.
  MPersistentObject* pool = StoreFind(tree, kPool);
  if (!row || !pool) return 0;
  // The import identifies the entry by its index, whereas the export below goes by its text.
  MPersistentObject* entry = PoolEntry(pool, [&](MPersistentObject* e) {
    auto* i = dynamic_cast<GValueAttribute*>(StoreFind(e, kIndex));
    return i && i->GetValue() == row->value;
  });
  // Text and index change together, and only when the entry has a text to offer. Without one the
  // options are still imported into the current watermark.
  if (GStringAttribute* name = StringIn(entry, kEntryText)) {
    text->SetString(name->GetString());
    index->SetValue(row->value);
    Remember(quickSet, text);
    Remember(quickSet, index);
  }
  // These must run before the copy into the entry below, which reads what they leave in the
  // current watermark. Their results are ignored, so an unrecognised option does not hold up the
  // others.
  GWMShadeLevelTranslator(fLibrary).SettingsToConfig(tree, quickSet);
  GWMFontStyleTranslator(fLibrary).SettingsToConfig(tree, quickSet);
  GWMFirstPageOnlyTranslator(fLibrary).SettingsToConfig(tree, quickSet);
  GWMFontEscapementTranslator(fLibrary).SettingsToConfig(tree, quickSet);
  GWMFontTranslator(fLibrary).SettingsToConfig(tree, quickSet);
  GWMColorTranslator(fLibrary).SettingsToConfig(tree, quickSet);
  if (entry) {
    // Values left at their defaults are copied along with the imported ones. An attribute missing
    // on either side is skipped, not created. The font name is a string and is therefore copied
    // separately afterwards.
    for (uint32_t id : {kFurther, kIndex, kShade, kFontStyle, kPageRule, kAngleChoice, kCustomAngle,
                        kRed, kGreen, kBlue, kFontValue}) {
      auto* from = dynamic_cast<GValueAttribute*>(StoreFind(current, id));
      auto* to = dynamic_cast<GValueAttribute*>(StoreFind(entry, id));
      if (from && to) to->SetValue(from->GetValue());
    }
    GStringAttribute* from = StringIn(current, kFontName);
    GStringAttribute* to = StringIn(entry, kFontName);
    if (from && to) to->SetString(from->GetString());
  }
  return 1;
}

int32_t GWatermarksTranslator::ConfigToSettings(MPersistentObject* tree) {
  MPersistentObject* current = CurrentOf(tree);
  auto* index = dynamic_cast<GValueAttribute*>(StoreFind(current, kIndex));
  if (!index) return 0;
  const GCfxRow* row = RowOfValue(kWatermarks, fRowCount, index->GetValue());
  // The index goes out first, and if the library refuses it none of the options are written.
  if (!row || !Export(u"printing/Watermarks", RWWString(row->text))) return 0;
  // Index 0 is None, which has no options to export.
  if (index->GetValue() == 0) return 1;
  GStringAttribute* text = StringIn(current, kText);
  MPersistentObject* pool = StoreFind(tree, kPool);
  if (!text || !pool) return 0;
  // Compares with the current watermark's text, which the import took from the entry's own text,
  // so the two agree after an import.
  MPersistentObject* entry = PoolEntry(pool, [&](MPersistentObject* e) {
    GStringAttribute* name = StringIn(e, kEntryText);
    return name && name->GetString() == text->GetString();
  });
  if (entry) {
    GWMFontTranslator(fLibrary).ConfigToSettings(entry);
    GWMShadeLevelTranslator(fLibrary).ConfigToSettings(entry);
    GWMColorTranslator(fLibrary).ConfigToSettings(entry);
    // Receives the tree instead of the entry because it looks up the current watermark itself;
    // given the entry, it would search for node 364 there.
    GWMFirstPageOnlyTranslator(fLibrary).ConfigToSettings(tree);
    GWMFontStyleTranslator(fLibrary).ConfigToSettings(entry);
    GWMFontEscapementTranslator(fLibrary).ConfigToSettings(entry);
  }
  // Also reached when no entry has the text: the index has been written by then, so the export
  // still counts as done.
  return 1;
}
