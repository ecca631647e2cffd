// The device mode's public fields to and from the settings tree, its
// validation, and the printer-bound construction.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "support/lebytes.h"

using namespace devmode;

namespace {

// The cast keeps negative field values negative: a stored 0xFFFC reads as -4. The print quality
// depends on this, because a negative number there is a quality code and a positive one is a
// resolution.
int16_t I16(const uint8_t* dm, size_t at) { return static_cast<int16_t>(LoadU16(dm + at)); }
void PutI16(uint8_t* dm, size_t at, int16_t v) { StoreU16(dm + at, static_cast<uint16_t>(v)); }

// Gives null both for a missing key and for a node that is not a value attribute, so callers test
// the pointer before they write through it.
GValueAttribute* ValueIn(MPersistentObject* tree, uint32_t key) {
  return dynamic_cast<GValueAttribute*>(StoreFind(tree, key));
}

// The value attribute, created in the document settings (or the root)
// when it is missing.
GValueAttribute* ValueOrNew(MPersistentObject* tree, uint32_t key) {
  if (GValueAttribute* v = ValueIn(tree, key)) return v;
  MPersistentObject* home = StoreFind(tree, kvkeys::kDocumentSettings);
  if (!home) home = tree;
  auto* v = new GValueAttribute(0, &key);
  home->AddChild(v);
  // Looks the key up again instead of returning v, so the caller gets the node that the tree
  // actually finds under this key, or null if the new one cannot be reached.
  return ValueIn(tree, key);
}

// An inch has 254 tenths of a millimetre, so 5100 dots at 600 dots per inch give 5100 * 254 / 600
// = 2159. The product is formed in 64 bits so that large dot counts cannot overflow, and the
// division drops the remainder. A resolution of zero or less gives 0 instead of a division by
// zero.
int32_t TenthsOfMm(int32_t dots, int16_t resolution) {
  return resolution > 0 ? static_cast<int32_t>(static_cast<int64_t>(dots) * 254 / resolution) : 0;
}

// Fills in 600 by 600 and 0 degrees before the lookups, so that a key absent from the tree leaves
// a usable default.
void TreeResolution(MPersistentObject* tree, int16_t* x, int16_t* y, int16_t* orientation) {
  *x = 600;
  *y = 600;
  *orientation = 0;
  MPersistentObject* resolution = StoreFind(tree, kvkeys::kResolution);
  StoreValue(resolution, kvkeys::kResolutionX, x);
  StoreValue(resolution, kvkeys::kResolutionY, y);
  StoreValue(tree, kvkeys::kOrientation, orientation);
  // A stored zero or negative resolution is replaced too, because callers divide by these values
  // and cast them to unsigned, where -1 would become 65535.
  if (*x <= 0) *x = 600;
  if (*y <= 0) *y = 600;
}

// std::clamp requires low not to exceed high, so an inverted range returns the value unchanged.
int16_t Clamp(int16_t v, int32_t low, int32_t high) {
  if (high < low) return v;
  return static_cast<int16_t>(std::clamp<int32_t>(v, low, high));
}

// Gathers the field bits in memory, so SettingsToPublic can switch them one by one and store the
// final mask once.
struct Fields {
  uint32_t bits;
  // Clears as well as sets, so a bit left in the device mode from earlier content does not outlive
  // a setting that the tree no longer has.
  void Set(uint32_t bit, bool on) { bits = on ? (bits | bit) : (bits & ~bit); }
};

}  // namespace

// Translates the tree into the public fields one setting at a time and lets the matching bit tell
// whether the field is valid. It starts from the mask already in dm, so bits that no branch
// touches survive. The tree is only read. GDevMode runs this first and then adds the form name.
void GDevModeBase::SettingsToPublic(MPersistentObject* tree, uint8_t* dm) {
  if (!tree || !dm) return;
  Fields f{LoadU32(dm + kFields)};
  MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  int16_t v = 0;

  if (StoreValue(tree, kvkeys::kOrientation, &v)) {
    f.Set(kDmOrientation, true);
    // The public field knows only upright (1) and turned (2), so 180 is reported like 0 and 270
    // like 90. PublicToSettings recovers the half turn from the angle that the tree holds at that
    // time.
    if (v == 0 || v == 180)
      PutI16(dm, kOrientation, 1);
    else if (v == 90 || v == 270)
      PutI16(dm, kOrientation, 2);
  } else {
    f.Set(kDmOrientation, false);
  }
  // Kept apart because v is reused below for copies and the media source, while the duplex
  // conversion still needs the angle.
  int16_t orientation = v;

  int16_t paper = 0;
  if (StoreValue(tree, kvkeys::kPaperSize, &paper)) {
    int16_t system = 0;
    // Driver id 0x4000 is the custom size and becomes the public id 256 without asking the store.
    // Other ids need a store that can map them; if that fails, the bit is cleared and the old
    // number stays in the field.
    bool mapped = paper == 0x4000 ? (system = 256, true)
                                  : fStore && fStore->DriverIdToSystemId(paper, &system);
    if (mapped) PutI16(dm, kPaperSize, system);
    f.Set(kDmPaperSize, mapped);
    if (paper == 0x4000) {
      int16_t w = 0, l = 0;
      // The custom size is copied without conversion, since MergeCustomSize already keeps it in
      // the tree in tenths of a millimetre. Each dimension gets its bit only if its own key is
      // present.
      bool hw = StoreValue(tree, kvkeys::kCustomWidth, &w),
           hl = StoreValue(tree, kvkeys::kCustomLength, &l);
      if (hw) PutI16(dm, kPaperWidth, w);
      if (hl) PutI16(dm, kPaperLength, l);
      f.Set(kDmPaperWidth, hw);
      f.Set(kDmPaperLength, hl);
    } else if (fStore && (fStore->GetFlags() & 0x200)) {
      GSize16 size{};
      if (MediaPaperSize(tree, paper, &size)) {
        MPersistentObject* res = StoreFind(tree, kvkeys::kResolution);
        int16_t rx = 600, ry = 600;
        StoreValue(res, kvkeys::kResolutionX, &rx);
        StoreValue(res, kvkeys::kResolutionY, &ry);
        // The pool gives the sheet in dots, so each axis is converted with its own resolution; the
        // two can differ.
        PutI16(dm, kPaperWidth, static_cast<int16_t>(TenthsOfMm(size.cx, rx)));
        PutI16(dm, kPaperLength, static_cast<int16_t>(TenthsOfMm(size.cy, ry)));
        f.Set(kDmPaperWidth, true);
        f.Set(kDmPaperLength, true);
      }
    }
  } else {
    f.Set(kDmPaperSize, false);
  }

  if (StoreValue(tree, kvkeys::kCopies, &v)) PutI16(dm, kCopies, v);
  // The null output makes this a pure test for presence, which decides the bit apart from the
  // value copied above.
  f.Set(kDmCopies, StoreValue(tree, kvkeys::kCopies, nullptr));

  int16_t source = 0;
  bool hasSource = false;
  // The tray map has the first say: it turns the driver's tray id into the system's bin number.
  if (StoreValue(tree, kvkeys::kMediaSource, &v))
    if (GResourceMappingList* trays = fStore ? fStore->GetOSTrayMapList() : nullptr)
      if (GResourceMapping* m = trays->FindByDriverId(static_cast<uint16_t>(v))) {
        source = static_cast<int16_t>(m->GetSystemId());
        hasSource = true;
      }
  // Only when no tray mapping was found is the bin searched by name. BinNumberForName numbers the
  // named bins from 16690, so the third one is reported as 16692.
  if (!hasSource) {
    auto* named = dynamic_cast<GStringAttribute*>(StoreFind(tree, kvkeys::kFirstPageMediaName));
    if (named && named->GetString().length() && BinNumberForName(tree, named->GetString(), &source))
      hasSource = true;
  }
  if (hasSource) PutI16(dm, kDefaultSource, source);
  f.Set(kDmDefaultSource, hasSource);

  MPersistentObject* resolution = StoreFind(tree, kvkeys::kResolution);
  int16_t x = 0, y = 0, qualityMode = 0;
  bool hx = StoreValue(resolution, kvkeys::kResolutionX, &x),
       hy = StoreValue(resolution, kvkeys::kResolutionY, &y);
  if (hx) PutI16(dm, kPrintQuality, x);
  if (hy) PutI16(dm, kYResolution, y);
  f.Set(kDmPrintQuality, hx);
  f.Set(kDmYResolution, hy);
  // A quality mode below 1 stands for a named quality. The horizontal resolution written just
  // above is then replaced by the mode's code, and the vertical resolution loses its bit because a
  // code does not come with a pair.
  if (StoreValue(tree, kvkeys::kQualityMode, &qualityMode) && qualityMode < 1) {
    int16_t mode = 0;
    // The null tree matters: given a tree, QualityForResolution may write a quality record's
    // values into it, and this direction must not change the settings.
    if (QualityForResolution(x, y, nullptr, &mode)) PutI16(dm, kPrintQuality, mode);
    f.Set(kDmYResolution, false);
  }

  int16_t icm = 0, method = 0, intent = 0;
  if (StoreValue(tree, kvkeys::kImageColorMatching, &icm)) {
    if (icm == 1) {
      bool hasMethod = StoreValue(tree, kvkeys::kColorMatchingMethod, &method);
      // Method 0 is reported as 1, and methods 1 to 3 all become 2. PublicToSettings reads a 2
      // back as method 1, so the distinction among the three does not survive a round trip.
      if (hasMethod && method == 0) {
        StoreU32(dm + kICMMethod, 1);
        f.Set(kDmICMMethod, true);
      } else if (hasMethod && method >= 1 && method <= 3) {
        StoreU32(dm + kICMMethod, 2);
        // Presets the intent to 2; a valid intent found in the tree overwrites it below.
        StoreU32(dm + kICMIntent, 2);
        f.Set(kDmICMMethod, true);
      } else {
        f.Set(kDmICMMethod, false);
      }
      if (StoreValue(tree, kvkeys::kColorMatchingIntent, &intent) && intent >= 0 && intent <= 3) {
        // Indexed by the tree's intent, which the range check above keeps within 0 to 3. Intent 0
        // goes out as 2 and intent 2 as 3; PublicToSettings holds the inverse, so both tables have
        // to change together.
        static const uint32_t kIntents[] = {2, 1, 3, 4};
        StoreU32(dm + kICMIntent, kIntents[intent]);
        f.Set(kDmICMIntent, true);
      } else {
        f.Set(kDmICMMethod, false);
      }
    } else {
      StoreU32(dm + kICMMethod, 1);
      f.Set(kDmICMMethod, true);
    }
  } else {
    f.Set(kDmICMMethod, false);
  }

  int16_t colorSwitch = 0, color = 0;
  int32_t option = fStore ? fStore->GetCachedOption() : 0;
  if (StoreValue(tree, kvkeys::kColorSwitch, &colorSwitch) && colorSwitch != 0) {
    StoreValue(tree, kvkeys::kPrintColorAsGray, &color);
    // The tree's values 1 and 3 both mean monochrome output and are reported as 1; other values
    // are reported as 2, colour.
    PutI16(dm, kColor, color == 1 || color == 3 ? 1 : 2);
    f.Set(kDmColor, option == 0 || option == 1);
  } else {
    // Without an active colour switch the mode reports colour, and the bit is set whatever the
    // cached option says.
    PutI16(dm, kColor, 2);
    f.Set(kDmColor, true);
  }

  int16_t duplex = 0;
  StoreValue(tree, kvkeys::kDuplex, &duplex);
  bool portrait = orientation == 0 || orientation == 180;
  // The public values name the binding edge relative to the page, so the tree's two duplex values
  // swap with the orientation. Tree value 1 becomes 3 when upright and 2 when turned; tree value 2
  // becomes 2 when upright and 3 when turned. Anything else is reported as 1, single-sided.
  PutI16(dm, kDuplex, duplex == 1 ? (portrait ? 3 : 2) : duplex == 2 ? (portrait ? 2 : 3) : 1);
  f.Set(kDmDuplex, true);

  int16_t collate = 0, configured = 0;
  // Collation is offered only if the configuration says it is installed. Otherwise the field is
  // reset to 0 along with its bit, so no earlier 1 remains.
  if (StoreValue(configuration, kvkeys::kCollationInstalled, &configured) && configured != 0) {
    StoreValue(tree, kvkeys::kCollate, &collate);
    f.Set(kDmCollate, true);
    PutI16(dm, kCollate, collate == 1 ? 1 : 0);
  } else {
    f.Set(kDmCollate, false);
    PutI16(dm, kCollate, 0);
  }
  // A form name counts only with source 15, where the form selects the tray. The source is read
  // back from dm, so a number from earlier content counts when the tree supplied none.
  if (I16(dm, kDefaultSource) != 15) f.Set(kDmFormName, false);
  StoreU32(dm + kFields, f.bits);
}

// Merges into the tree the public fields whose bits are set. The order matters: the duplex
// conversion reads the orientation from the tree, and MergeCustomSize uses the tree's resolution
// and orientation, so these have to be merged first. Most attributes are changed only if they
// exist already; the paper size and custom dimensions are created when missing.
void GDevModeBase::PublicToSettings(const uint8_t* dm, MPersistentObject* tree) {
  if (!tree || !dm) return;
  uint32_t fields = LoadU32(dm + kFields);
  MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;

  if (fields & kDmOrientation) {
    int16_t wanted = I16(dm, kOrientation);
    GValueAttribute* o = ValueIn(tree, kvkeys::kOrientation);
    if (o && (wanted == 1 || wanted == 2)) {
      int16_t now = o->GetValue();
      int16_t rotated = 0;
      StoreValue(configuration, kvkeys::kRotatedOrientation, &rotated);
      int16_t target = 0;
      if (wanted == 1)
        target = (now == 180 || now == 270 || (rotated && now == 90)) ? 180 : 0;
      else
        target = (now == 180 || now == 270 || (rotated && now == 0)) ? 270 : 90;
      int16_t plain = wanted == 1 ? 0 : 90;
      MPersistentObject* listed = StoreFind(configuration, kvkeys::kOrientations);
      // If the configuration has no orientation list, each angle counts as allowed.
      auto isListed = [&](int16_t angle) {
        if (!listed) return true;
        std::unique_ptr<GIterator> it = listed->CreateIterator();
        while (it->Next())
          if (auto* v = dynamic_cast<GValueAttribute*>(it->Current()); v && v->GetValue() == angle)
            return true;
        return false;
      };
      // Tries the angle that keeps the half turn, then the plain 0 or 90. If neither is listed,
      // the tree keeps its present orientation.
      if (isListed(target))
        o->SetValue(target);
      else if (isListed(plain))
        o->SetValue(plain);
    }
  }
  if (fields & kDmDefaultSource) {
    bool mappedSource = false;
    if (GResourceMappingList* trays = fStore ? fStore->GetOSTrayMapList() : nullptr)
      if (GResourceMapping* m =
              trays->FindBySystemId(static_cast<uint16_t>(I16(dm, kDefaultSource)))) {
        if (GValueAttribute* bin = ValueIn(tree, kvkeys::kMediaSource))
          bin->SetValue(static_cast<int16_t>(m->GetDriverId()));
        // Set once a mapping exists, even if the tree has no media source to update, so a mapped
        // number is not looked up as a named bin as well.
        mappedSource = true;
      }
    RWCString name;
    if (!mappedSource && BinNameForNumber(tree, I16(dm, kDefaultSource), &name))
      if (auto* named =
              dynamic_cast<GStringAttribute*>(StoreFind(tree, kvkeys::kFirstPageMediaName)))
        named->SetText(name.data());
  }
  int16_t quality = I16(dm, kPrintQuality);
  // A positive quality is half of a resolution pair and counts only together with the vertical
  // resolution. A negative code stands by itself: -4 is merged without the vertical bit, 600 is
  // not.
  if ((fields & kDmPrintQuality) && ((fields & kDmYResolution) || quality < 0))
    MergeResolution(dm, tree);
  if (fields & kDmPaperSize) {
    int16_t system = I16(dm, kPaperSize), driver = 0;
    if (system == 256)
      driver = 0x4000;
    else if (!fStore || !fStore->SystemIdToDriverId(system, &driver))
      driver = fStore ? fStore->GetLocaleSizeClass() : 1;
    if (GValueAttribute* paper = ValueOrNew(tree, kvkeys::kPaperSize)) paper->SetValue(driver);
    // The width bit alone decides whether the custom size comes from the public fields or from the
    // default sheet.
    if (driver == 0x4000) MergeCustomSize(dm, tree, (fields & kDmPaperWidth) != 0);
  }
  if (fields & kDmCopies)
    if (GValueAttribute* copies = ValueIn(tree, kvkeys::kCopies))
      copies->SetValue(I16(dm, kCopies) > 0 ? I16(dm, kCopies) : 1);
  int16_t colorSwitch = 0;
  if ((fields & kDmColor) && StoreValue(tree, kvkeys::kColorSwitch, &colorSwitch) &&
      colorSwitch == 1) {
    int32_t option = fStore ? fStore->GetCachedOption() : 0;
    if (GValueAttribute* color = ValueIn(tree, kvkeys::kPrintColorAsGray)) {
      int16_t c = I16(dm, kColor);
      if (c == 1)
        color->SetValue(option == 2 ? 3 : 1);
      else if (c == 2)
        color->SetValue(option == 1 ? 0 : option == 0 ? 1 : 3);
    }
  }
  int16_t icm = 0;
  // The matching fields are merged only if colour matching is already on in the tree; this method
  // does not turn it on.
  if (StoreValue(tree, kvkeys::kImageColorMatching, &icm) && icm == 1) {
    if (fields & kDmICMMethod) {
      uint32_t method = LoadU32(dm + kICMMethod);
      if (GValueAttribute* v = ValueIn(tree, kvkeys::kColorMatchingMethod))
        v->SetValue(method >= 2 && method <= 4 ? 1 : 0);
    }
    if (fields & kDmICMIntent) {
      uint32_t intent = LoadU32(dm + kICMIntent);
      // The inverse of kIntents: 1 stays 1, 3 becomes 2, 4 becomes 3, and 2 or an unknown value
      // becomes 0.
      if (GValueAttribute* v = ValueIn(tree, kvkeys::kColorMatchingIntent))
        v->SetValue(intent == 1 ? 1 : intent == 3 ? 2 : intent == 4 ? 3 : 0);
    }
  }
  if (fields & kDmDuplex) {
    int16_t orientation = 0;
    // Read from the tree after the orientation merge above, so the binding edge follows the new
    // angle.
    StoreValue(tree, kvkeys::kOrientation, &orientation);
    bool portrait = orientation == 0 || orientation == 180;
    int16_t d = I16(dm, kDuplex);
    // Undoes the conversion in SettingsToPublic: a public 2 gives 2 when upright and 1 when
    // turned, and 3 gives the opposite. Other values switch duplex off.
    int16_t target = d == 2 ? (portrait ? 2 : 1) : d == 3 ? (portrait ? 1 : 2) : 0;
    if (GValueAttribute* duplex = ValueIn(tree, kvkeys::kDuplex)) duplex->SetValue(target);
    int16_t companion = 0;
    // Turning duplex on also brings the symmetrical margins in line with the automatic scaling
    // setting. With duplex off they are left alone.
    if (target != 0 && StoreValue(tree, kvkeys::kAutoDuplexScaling, &companion))
      if (GValueAttribute* v713 = ValueIn(tree, kvkeys::kSymmetricalMargins))
        v713->SetValue(companion == 1 ? 1 : 0);
  }
  GValueAttribute* collate = ValueIn(tree, kvkeys::kCollate);
  if (collate) {
    int16_t c = I16(dm, kCollate), configured = 0;
    StoreValue(configuration, kvkeys::kCollationInstalled, &configured);
    // A device mode without the collate bit switches collation off, unlike the other fields, where
    // a missing bit leaves the tree alone. A 1 is accepted only if collation is installed.
    if (!(fields & kDmCollate) || c == 0)
      collate->SetValue(0);
    else if (c == 1)
      collate->SetValue(configured != 0 ? 1 : 0);
  }
}

// Finds the sheet for the tree's current resolution and orientation and gives its size in dots.
// When there is no pool or no such medium it returns false and leaves size untouched, so callers
// test the result before they use the size.
bool GDevModeBase::MediaPaperSize(MPersistentObject* tree, int16_t paperId, GSize16* size) {
  auto* pool = dynamic_cast<GMediaPool*>(fStore ? fStore->GetMediaSizes() : nullptr);
  int16_t x = 600, y = 600, orientation = 0;
  TreeResolution(tree, &x, &y, &orientation);
  GMedia* m = pool ? pool->FindMedium(paperId, orientation, static_cast<uint16_t>(x),
                                      static_cast<uint16_t>(y))
                   : nullptr;
  if (m && size) *size = m->GetPaperSize();
  return m != nullptr;
}

// Chooses a resolution pair, finds the quality mode that goes with it, and only then stores the
// pair. After that the bit depth and colour control are moved to values that the configuration
// lists for this pair. A request that cannot be met falls back to the pair already in the tree.
void GDevModeBase::MergeResolution(const uint8_t* dm, MPersistentObject* tree) {
  MPersistentObject* resolution = StoreFind(tree, kvkeys::kResolution);
  int16_t treeX = 0, treeY = 0;
  StoreValue(resolution, kvkeys::kResolutionX, &treeX);
  StoreValue(resolution, kvkeys::kResolutionY, &treeY);
  int16_t quality = I16(dm, kPrintQuality), x = treeX, y = treeY, variant = 0;
  if (quality < 0) {
    if (!ResolutionForQuality(quality, &x, &y, &variant)) {
      x = treeX;
      y = treeY;
    }
  } else if (fStore && fStore->HasSizePair(quality, I16(dm, kYResolution))) {
    x = quality;
    y = I16(dm, kYResolution);
  }
  if (GValueAttribute* mode = ValueIn(tree, kvkeys::kQualityMode)) {
    int16_t m = 0;
    // Passing the tree lets QualityForResolution prefer a record that agrees with the current
    // settings, or copy the first matching record's values into the tree. The bit depth and colour
    // control compared below are therefore read afterwards.
    if (QualityForResolution(x, y, tree, &m)) {
      mode->SetValue(m);
    } else {
      x = treeX;  // the tree's pair keeps its mode
      y = treeY;
    }
  }
  if (GValueAttribute* a = ValueIn(resolution, kvkeys::kResolutionX)) a->SetValue(x);
  if (GValueAttribute* b = ValueIn(resolution, kvkeys::kResolutionY)) b->SetValue(y);

  // The variants 325 and 911 follow the resolution list's entries of the pair.
  MPersistentObject* list =
      StoreFind(fStore ? fStore->GetConfiguration() : nullptr, kvkeys::kResolutionModes);
  if (!list) return;
  GValueAttribute* v325 = ValueIn(tree, kvkeys::kBitDepth);
  GValueAttribute* v911 = ValueIn(tree, kvkeys::kColorControl);
  MPersistentObject* last = nullptr;
  MPersistentObject* lastOfList = nullptr;
  bool matched325 = false, matchedBoth = false;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next()) {
    MPersistentObject* entry = it->Current();
    if (!entry) continue;
    // Tracks the final entry of the whole list, while last tracks the final entry of the chosen
    // pair. The first only tells whether the list deals with colour control; the second supplies
    // replacement values.
    lastOfList = entry;
    int16_t ex = 0, ey = 0, e325 = 0, e911 = 0;
    if (!StoreValue(entry, kvkeys::kResolutionX, &ex) ||
        !StoreValue(entry, kvkeys::kResolutionY, &ey) || ex != x || ey != y)
      continue;
    last = entry;
    if (v325 && StoreValue(entry, kvkeys::kBitDepth, &e325) && e325 == v325->GetValue()) {
      matched325 = true;
      // Nested on purpose: the bit depth and the colour control must agree within the same entry,
      // not in two different ones.
      if (v911 && StoreValue(entry, kvkeys::kColorControl, &e911) && e911 == v911->GetValue())
        matchedBoth = true;
    }
  }
  // The current bit depth is not offered for this pair, so the pair's last entry decides. If that
  // pair is listed with depths 1 and 2 and the tree holds 4, the tree gets 2. Without any entry
  // for the pair it gets 1.
  if (v325 && !matched325) {
    int16_t e325 = 1;
    if (last) StoreValue(last, kvkeys::kBitDepth, &e325);
    v325->SetValue(last ? e325 : 1);
  }
  // Colour control is replaced unless one entry matched both values, and only if the list carries
  // that key at all. Without an entry for the pair it becomes 0.
  if (!matchedBoth && v911 && lastOfList &&
      StoreValue(lastOfList, kvkeys::kColorControl, nullptr)) {
    int16_t e911 = 0;
    if (last) StoreValue(last, kvkeys::kColorControl, &e911);
    v911->SetValue(e911);
  }
}

// Stores the custom width and length in tenths of a millimetre, either from the public fields or,
// without them, from the default sheet of the locale.
void GDevModeBase::MergeCustomSize(const uint8_t* dm, MPersistentObject* tree, bool fromFields) {
  int16_t x = 600, y = 600, orientation = 0;
  TreeResolution(tree, &x, &y, &orientation);
  GValueAttribute* width = ValueOrNew(tree, kvkeys::kCustomWidth);
  GValueAttribute* length = ValueOrNew(tree, kvkeys::kCustomLength);
  if (!width || !length) return;
  if (fromFields) {
    // Clamped to the printer's smallest and largest sheet.
    int16_t w = I16(dm, kPaperWidth), l = I16(dm, kPaperLength);
    GSize16 low{}, high{};
    // Clamping needs both bounds; if either medium is unknown, the caller's numbers go in as they
    // are. With a smallest sheet 4200 dots wide at 600 dots per inch, the lower bound is 1778, so
    // a width of 1000 is raised to 1778.
    if (MediaPaperSize(tree, kSmallestMediumId, &low) &&
        MediaPaperSize(tree, kLargestMediumId, &high)) {
      w = Clamp(w, TenthsOfMm(low.cx, x), TenthsOfMm(high.cx, x));
      l = Clamp(l, TenthsOfMm(low.cy, y), TenthsOfMm(high.cy, y));
    }
    width->SetValue(w);
    length->SetValue(l);
    return;
  }
  // No size was given, so the locale's sheet provides one. If the pool does not know that sheet,
  // both attributes keep what they hold.
  int16_t paper = fStore ? fStore->MapFormId(tree, fStore->GetLocaleSizeClass()) : 1;
  GSize16 size{};
  if (MediaPaperSize(tree, paper, &size)) {
    width->SetValue(static_cast<int16_t>(TenthsOfMm(size.cx, x)));
    length->SetValue(static_cast<int16_t>(TenthsOfMm(size.cy, y)));
  }
}

// Returns 1 if the checks pass and 0 otherwise, with the bits of the rejected fields in failed. A
// block that is absent, too short or too old also returns 0 but leaves failed at 0, so a caller
// can tell the two cases apart.
int32_t GDevModeBase::Validate(const uint8_t* dm, size_t size, int32_t mode, uint32_t* failed) {
  uint32_t bad = 0;
  if (failed) *failed = 0;
  if (!dm || size < kFields + 4) return 0;
  uint16_t spec = LoadU16(dm + kSpec), dmSize = LoadU16(dm + kSize);
  if (spec < 778 || dmSize < 68) return 0;
  // The checks read only what the caller gave and what dmSize declares.
  uint8_t view[kPublicSize] = {};
  // The view starts zeroed and receives the smallest of the three lengths. If dmSize is 68, only
  // 68 bytes are copied, and the fields behind them read as 0 instead of whatever lies beyond the
  // declared structure.
  std::memcpy(view, dm, std::min<size_t>({size, dmSize, kPublicSize}));
  MPersistentObject* configuration = fStore ? fStore->GetConfiguration() : nullptr;
  auto check = [&](bool ok, uint32_t bits) {
    // Mode 1 collects the bits of all failures. In other modes the first failure sticks and later
    // ones are ignored, so the order of the checks decides which field is reported.
    if (ok || (bad && mode != 1)) return;
    bad |= bits;
  };
  int16_t orientation = I16(view, kOrientation);
  check(orientation == 1 || orientation == 2, kDmOrientation);
  int16_t quality = I16(view, kPrintQuality);
  uint32_t fields = LoadU32(view + kFields);
  // A positive quality without the vertical bit, or a quality of 0, passes unchecked, because
  // there is no pair or code to look up.
  if (quality > 0 && (fields & kDmYResolution))
    check(fStore && fStore->HasSizePair(quality, I16(view, kYResolution)),
          kDmPrintQuality | kDmYResolution);
  else if (quality < 0)
    check(ResolutionForQuality(quality, nullptr, nullptr, nullptr) != 0,
          kDmPrintQuality | kDmYResolution);

  int16_t paper = I16(view, kPaperSize), driver = 0;
  if (paper == 256 || (fields & (kDmPaperWidth | kDmPaperLength))) {
    // The custom size must fit the smallest and largest sheet, upright or turned.
    int16_t w = I16(view, kPaperWidth), l = I16(view, kPaperLength);
    bool wideOk = false, longOk = false;
    auto* pool = dynamic_cast<GMediaPool*>(fStore ? fStore->GetMediaSizes() : nullptr);
    int16_t rx = 600, ry = 600, ro = 0;
    // The limits are taken at the resolution of this object's own tree, not at the one in the
    // device mode under test.
    TreeResolution(fTree, &rx, &ry, &ro);
    bool limited = false;
    // This loop variable hides the public orientation read above, which the paper and duplex
    // checks further down still use.
    for (int32_t orientation : {0, 90}) {
      GMedia* low = pool ? pool->FindMedium(kSmallestMediumId, orientation,
                                            static_cast<uint16_t>(rx), static_cast<uint16_t>(ry))
                         : nullptr;
      GMedia* high = pool ? pool->FindMedium(kLargestMediumId, orientation,
                                             static_cast<uint16_t>(rx), static_cast<uint16_t>(ry))
                          : nullptr;
      // An orientation for which either bound is unknown gives no verdict. Only if both
      // orientations lack bounds does the looser test below apply.
      if (!low || !high) continue;
      limited = true;
      wideOk = wideOk || (w >= TenthsOfMm(low->GetPaperSize().cx, rx) &&
                          w <= TenthsOfMm(high->GetPaperSize().cx, rx));
      longOk = longOk || (l >= TenthsOfMm(low->GetPaperSize().cy, ry) &&
                          l <= TenthsOfMm(high->GetPaperSize().cy, ry));
    }
    if (!limited) {
      wideOk = w >= 0;  // limits 0 and 0x7FFF
      longOk = l >= 0;
    }
    if (fields & kDmPaperWidth) check(wideOk, kDmPaperWidth);
    if (fields & kDmPaperLength) check(longOk, kDmPaperLength);
  }
  if (paper != 256) {
    int16_t unlisted = 0;
    StoreValue(configuration, kvkeys::kScaleFromLargePaper, &unlisted);
    bool found = false;
    if (fStore) {
      int16_t rx = 600, ry = 600, ro = 0;
      TreeResolution(fTree, &rx, &ry, &ro);
      const uint16_t pair[2] = {static_cast<uint16_t>(rx), static_cast<uint16_t>(ry)};
      int32_t degrees = orientation == 2 ? 90 : 0;
      // Without a media list the mappings alone decide.
      found = fStore->GetMediaSizes() ? fStore->IsFormSupported(degrees, pair, 0, paper) != 0
                                      : fStore->SystemIdToDriverId(paper, &driver) != 0;
      // When the configuration allows scaling from large paper, a refused paper gets a second
      // query with the third argument set to 1.
      if (!found && unlisted != 0) found = fStore->IsFormSupported(degrees, pair, 1, paper) != 0;
    }
    check(found, kDmPaperSize);
  }
  if (fields & kDmDefaultSource) {
    int16_t source = I16(view, kDefaultSource);
    auto* trays = dynamic_cast<GFormToTrayDatabase*>(
        StoreFind(fStore ? fStore->GetCurrentSettings() : nullptr, kvkeys::kFormToTray));
    // Source 15 and tray assignments go together: with assignments only 15 is valid, and without
    // them only a bin or extra source that the store knows.
    bool assigned = trays && trays->HasAssignments();
    if (source == 15)
      check(assigned, kDmDefaultSource);
    else
      check(
          !assigned && fStore && (fStore->IsBinSupported(source) || fStore->IsExtraSource(source)),
          kDmDefaultSource);
  }
  int16_t copies = I16(view, kCopies);
  // Without a range in the configuration the number of copies is not checked.
  if (auto* range = dynamic_cast<GRangeAttribute*>(StoreFind(configuration, kvkeys::kCopiesRange)))
    check(copies >= range->GetMinimum() && copies <= range->GetMaximum(), kDmCopies);
  int16_t color = I16(view, kColor);
  check(color == 1 || color == 2, kDmColor);
  if (auto* range =
          dynamic_cast<GRangeAttribute*>(StoreFind(configuration, kvkeys::kPaperLengthRange))) {
    int16_t d = I16(view, kDuplex);
    bool portrait = orientation != 2;
    // The range is expressed in the tree's duplex values, so the public value is converted first,
    // as in PublicToSettings: a 3 on a turned page is tested as 2.
    int16_t converted = d == 2 ? (portrait ? 2 : 1) : d == 3 ? (portrait ? 1 : 2) : 0;
    check(converted >= range->GetMinimum() && converted <= range->GetMaximum(), kDmDuplex);
  }
  // Collation and the form name are tested only if the declared size covers the whole public part
  // and the version is 0x400 or 0x401.
  if (dmSize >= kPublicSize && (spec == 0x400 || spec == 0x401)) {
    int16_t collate = I16(view, kCollate), configured = 0;
    StoreValue(configuration, kvkeys::kCollationInstalled, &configured);
    check(collate == 0 || (collate == 1 && configured != 0), kDmCollate);
    // A form name is valid when the printer knows the form.
    if (fields & kDmFormName) check(CheckFormName(view) != 0, kDmFormName);
  }
  if (failed) *failed = bad;
  return bad ? 0 : 1;
}

GDevMode::GDevMode(GSettingsStore* store, void* printerHandle) : GDevModeBase(store) {
  Construct(printerHandle);
}

// Tries the printer's own device mode first, then the defaults. The private data is decoded only
// after a successful takeover and only if it is not empty; ReadPrivate goes first, with
// ConvertOlder as the fallback. If there is still no tree at the end, the store supplies its
// default settings.
void GDevMode::Construct(void* printerHandle) {
  uint8_t* b = fBuffer.get();
  TakeOverPrinterDefault(printerHandle);
  if (fTakenOver && LoadU16(b + kCapacityField) != 0 && b[kData] != 0) {
    MPersistentObject* tree = ReadPrivate(b, 0);
    if (!tree) tree = ConvertOlder(b);
    ReplaceTree(tree);
  }
  if (!fTakenOver) SetDefaults();
  AdjustColor();
  if (!fTree && fStore) ReplaceTree(fStore->CreateDefaultSettings());
}

// Copies the printer's default device mode into the buffer, but only if its header matches this
// driver's layout exactly. A return of 0 leaves the buffer as it was, and Construct then uses the
// defaults.
int32_t GDevMode::TakeOverPrinterDefault(void* printerHandle) {
  if (!printerHandle) return 0;
  DWORD needed = 0;
  // The first call only asks for the size: with no buffer it fails and reports the bytes needed.
  GetPrinterW(printerHandle, 2, nullptr, 0, &needed);
  if (needed == 0) return 0;
  std::vector<uint8_t> info(needed, 0);
  if (!GetPrinterW(printerHandle, 2, info.data(), needed, &needed)) return 0;
  auto* printer = reinterpret_cast<PRINTER_INFO_2W*>(info.data());
  // The data type is noted before the device mode is examined, so fEmf is set even if that device
  // mode is then refused.
  if (printer->pDatatype && std::u16string(printer->pDatatype) == u"NT EMF 1.003") fEmf = 1;
  const auto* dm = reinterpret_cast<const uint8_t*>(printer->pDevMode);
  if (!dm) return 0;
  // pDevMode points into the block returned by the same call, so the bytes left from there to the
  // end limit what may be read.
  size_t available = needed - static_cast<size_t>(dm - info.data());
  // The length test comes first because the header fields and the copy below rely on kTotalSize
  // bytes being there.
  if (available < kTotalSize || LoadU16(dm + kSpec) != kSpecVersion ||
      LoadU16(dm + kExtra) != kDriverExtra || LoadU16(dm + kSize) != kPublicSize ||
      LoadU16(dm + kVersion) != kPrivateVersion || LoadU16(dm + kLengthField) > kDataCapacity)
    return 0;
  std::memcpy(fBuffer.get(), dm, kTotalSize);
  fTakenOver = 1;
  AdjustColor();
  return 1;
}
