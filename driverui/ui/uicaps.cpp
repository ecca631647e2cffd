// The device capabilities: the answers by index, the paper list, the bins,
// the resolutions and the private block.
#include <algorithm>
#include <cstring>

#include "driverui/devmode/devmode.h"
#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/strloader.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"
#include "support/lebytes.h"

namespace {

// Answers device capability queries from the selected device mode, its settings tree and the
// configuration. DeviceCapabilities selects the device mode first and then picks the answer by
// index. List answers return their element count and write elements only when given a buffer, so a
// caller can ask for the count, allocate, and ask again. The paper list is built once and kept in
// the object, while bins and resolutions are collected anew on each call.
constexpr uint16_t kPrivateIndex = 0x564B;
constexpr size_t kPrivateBlockSize = 1538;
// Ids of the pool media whose sizes give the minimum and maximum extent; the smallest has the
// higher id.
constexpr int16_t kSmallestMedium = 17385, kLargestMedium = 17384;
constexpr uint32_t kFormSourceOnly = 510, kNoCustomForms = 915, kCustomWidth = 1260,
                   kCustomLength = 1261, kCopiesRange = 199, kCollate = 310, kColor = 339,
                   kOrientationAttribute = 265, kDuplexUnit = 308, kDuplexOption = 245,
                   kResolutions = 206, kResolutionX = 323, kResolutionY = 324,
                   kSingleResolution = 902;
// With this bit in fFlags, a list entry holding a single resolution makes the resolution query
// fail.
constexpr uint32_t kNoSingleResolutions = 0x20000000;
constexpr UINT kCustomSizeString = 10120;
// Counted in UTF-16 characters, so a paper name takes 128 bytes of output and a bin name 48.
constexpr size_t kPaperNameChars = 64, kBinNameChars = 24;

// Writes count elements of the given size, each from `put`.
template <typename Put>
void WriteElements(void* output, size_t count, size_t size, Put put) {
  // A null buffer means that only the count is wanted. Otherwise the buffer must hold count * size
  // bytes, since its size is not passed in.
  if (!output) return;
  auto* out = static_cast<uint8_t*>(output);
  for (size_t i = 0; i < count; ++i) put(out + i * size, i);
}

void PutName(uint8_t* at, const std::u16string& name, size_t chars) {
  // Shorter names end up zero padded. A name of exactly chars characters fills its slot and has no
  // terminator.
  std::memset(at, 0, chars * 2);
  const size_t n = std::min(name.size(), chars);
  for (size_t i = 0; i < n; ++i) StoreU16(at + 2 * i, name[i]);
}

// A missing value and a stored zero both give 0; present tells them apart.
int16_t TreeValue(MPersistentObject* tree, uint32_t key, bool* present) {
  int16_t value = 0;
  *present = StoreValue(tree, key, &value);
  return value;
}

struct Bin {
  int16_t number;
  std::u16string name;
};

// Reaches the two collecting callbacks through their untyped user pointer. The pointers are
// borrowed for the length of one enumeration, and osTrays may be null.
struct BinWalk {
  GDisplayStringLoader* loader;
  std::vector<Bin>* bins;
  GResourceMappingList* osTrays;
};

int32_t CollectTray(GTray* tray, GResourceMapping*, int32_t, void* user, int32_t* found) {
  auto* walk = static_cast<BinWalk*>(user);
  if (found) *found = 1;
  if (!tray) return 1;
  std::u16string name = walk->loader->ResolveFor(&tray->GetDisplayString());
  // Cut to 23 characters so that the 24-character slot keeps its terminator.
  if (name.size() > kBinNameChars - 1) name.resize(kBinNameChars - 1);
  // The spooler's number of the tray, the one a device mode's default
  // source names and the OS tray map turns back into the tray.
  GResourceMapping* mapped =
      walk->osTrays ? walk->osTrays->FindByDriverId(static_cast<uint16_t>(tray->GetTrayId()))
                    : nullptr;
  // A tray without a mapping is reported under its own id.
  const auto number = mapped ? static_cast<int16_t>(mapped->GetSystemId()) : tray->GetTrayId();
  walk->bins->push_back({number, name});
  return 1;
}

// Extra sources arrive as mappings, so the system id is at hand without the lookup CollectTray
// needs. The name comes with the call; a null one becomes an empty bin name, which keeps numbers
// and names in step.
int32_t CollectExtraSource(GResourceMapping* mapping, int32_t, void* user, int32_t* found,
                           const char16_t* name) {
  auto* walk = static_cast<BinWalk*>(user);
  if (found) *found = 1;
  if (!mapping) return 1;
  std::u16string text = name ? name : u"";
  if (text.size() > kBinNameChars - 1) text.resize(kBinNameChars - 1);
  walk->bins->push_back({static_cast<int16_t>(mapping->GetSystemId()), text});
  return 1;
}

}  // namespace

int32_t GDXVOSUI::DeviceCapabilities(void*, const char16_t*, uint16_t index, void* output,
                                     const uint8_t* dm, size_t dmSize) {
  // Every answer, even a constant one, needs a selected device mode; without it the result is -1.
  // A null device mode is passed on with size 0, whatever size the caller gave.
  if (!SelectDevMode(dm, dm ? dmSize : 0) || !fDevMode || !fDevMode->GetBuffer()) return -1;
  const uint8_t* mode = fDevMode->GetBuffer();
  MPersistentObject* tree = fDevMode->GetTree();
  bool present = false;
  switch (index) {
    case DC_FIELDS:
      return static_cast<int32_t>(LoadU32(mode + devmode::kFields));
    case DC_PAPERS:
    case DC_PAPERSIZE:
    case DC_PAPERNAMES: {
      std::vector<std::u16string> names;
      std::vector<uint16_t> indices;
      std::vector<PaperSize> sizes;
      const int32_t count = GetPaperList(&names, &indices, &sizes);
      if (count <= 0) return -1;
      if (index == DC_PAPERS)
        WriteElements(output, indices.size(), 2,
                      [&](uint8_t* at, size_t i) { StoreU16(at, indices[i]); });
      else if (index == DC_PAPERSIZE)
        WriteElements(output, sizes.size(), 8, [&](uint8_t* at, size_t i) {
          // Width, then length, as two 32-bit values in tenths of a millimetre.
          StoreU32(at, static_cast<uint32_t>(sizes[i].cx));
          StoreU32(at + 4, static_cast<uint32_t>(sizes[i].cy));
        });
      else
        WriteElements(output, names.size(), kPaperNameChars * 2,
                      [&](uint8_t* at, size_t i) { PutName(at, names[i], kPaperNameChars); });
      return count;
    }
    case DC_MINEXTENT:
      return ExtentCapability(kSmallestMedium);
    case DC_MAXEXTENT:
      return ExtentCapability(kLargestMedium);
    case DC_BINS:
    case DC_BINNAMES:
      return BinCapabilities(index, output);
    case DC_DUPLEX: {
      // A device mode's tree leaves the device settings out: they are the
      // printer's own, stored with its data. Not the merged settings: those
      // fall back to the model's defaults while any stored part is missing,
      // and would offer the duplex unit of a printer that stored none.
      const uint32_t device = kvkeys::kDeviceSettings;
      // Settings found in the tree still belong to it. Only the copy loaded by name is released,
      // and not before both values have been read.
      MPersistentObject* held = tree ? tree->FindByKey(&device) : nullptr;
      MPersistentObject* stored = held ? nullptr : LoadNamedTree(device);
      MPersistentObject* settings = held ? held : stored;
      // Either value being nonzero is enough to report duplex.
      const bool duplex = TreeValue(settings, kDuplexUnit, &present) != 0 ||
                          TreeValue(settings, kDuplexOption, &present) != 0;
      StoreRelease(stored);
      return duplex ? 1 : 0;
    }
    case DC_SIZE:
      return LoadU16(mode + devmode::kSize);
    case DC_EXTRA:
      return (fFlags & devmode::kShortDevModeFlags) ? 0 : LoadU16(mode + devmode::kExtra);
    case DC_VERSION:
      return LoadU16(mode + devmode::kSpec);
    case DC_DRIVER:
      return LoadU16(mode + devmode::kDrvVersion);
    case DC_ENUMRESOLUTIONS:
      return ResolutionCapabilities(output);
    case DC_FILEDEPENDENCIES:
      // The list of dependent files is empty, so the buffer gets just a terminating zero
      // character.
      if (output) StoreU16(static_cast<uint8_t*>(output), 0);
      return 0;
    case DC_TRUETYPE:
      return 0;
    case DC_ORIENTATION: {
      const int16_t angle = TreeValue(tree, kOrientationAttribute, &present);
      if (!present) return 0;
      // The answer is the landscape rotation in degrees: 180 and 270 give 270, any other stored
      // angle gives 90, and a missing attribute gives 0.
      return angle == 270 || angle == 180 ? 270 : 90;
    }
    case DC_COPIES: {
      const uint32_t key = kCopiesRange;
      // The cast also turns an object of another type under this key into null, and so into the
      // answer 0.
      auto* range = dynamic_cast<GRangeAttribute*>(
          GetConfiguration() ? GetConfiguration()->FindByKey(&key) : nullptr);
      return range ? range->GetMaximum() : 0;
    }
    case DC_COLLATE:
      return ConfigValue(kCollate, 0) == 1 ? 1 : 0;
    case DC_COLORDEVICE:
      return ConfigValue(kColor, 0) == 1 ? 1 : 0;
    case kPrivateIndex:
      return PrivateCapabilities(output);
    default:
      return -1;
  }
}

int32_t GDXVOSUI::GetPaperList(std::vector<std::u16string>* names, std::vector<uint16_t>* indices,
                               std::vector<PaperSize>* sizes) {
  // The limits below depend on the orientation and resolution of the device mode at the first
  // call. Later calls return the same lists for as long as fPaperListBuilt stays set.
  if (!fPaperListBuilt) {
    fPaperNames.clear();
    fPaperIndices.clear();
    fPaperSizes.clear();
    const uint8_t* mode = fDevMode ? fDevMode->GetBuffer() : nullptr;
    // Orientation 1 is portrait. Any other value, 0 included, is checked as 90 degrees.
    const int32_t orientation = mode && LoadU16(mode + devmode::kOrientation) != 1 ? 90 : 0;
    uint16_t x = 600, y = 600;
    // Negative print qualities are the DMRES constants and not dots per inch, so they leave the
    // default of 600 in place, as zero does.
    if (mode && static_cast<int16_t>(LoadU16(mode + devmode::kPrintQuality)) > 0)
      x = LoadU16(mode + devmode::kPrintQuality);
    if (mode && static_cast<int16_t>(LoadU16(mode + devmode::kYResolution)) > 0)
      y = LoadU16(mode + devmode::kYResolution);
    const bool noCustom = ConfigValue(kNoCustomForms, 0) != 0;
    const std::vector<GSpoolerForm> forms = GetForms();
    for (size_t i = 0; i < forms.size(); ++i) {
      const GSpoolerForm& form = forms[i];
      // One-based position in the full form list, counted before any form is skipped. If the
      // second form is dropped, the third still reports 3.
      const auto position = static_cast<int16_t>(i + 1);
      int16_t driver = 0;
      if (form.fFlags == FORM_BUILTIN) {
        // Only success matters here: a built-in form that has no driver id is left out, and the id
        // itself is not used.
        if (!GSettingsStore::SystemIdToDriverId(position, &driver)) continue;
      } else if (noCustom) {
        continue;
      }
      if (!IsFormWithinLimits(form, x, y, orientation, 1)) continue;
      std::u16string name = form.fName;
      // A name may fill all 64 characters, in which case PutName writes it without a terminator.
      if (name.size() > kPaperNameChars) name.resize(kPaperNameChars);
      fPaperNames.push_back(name);
      fPaperIndices.push_back(static_cast<uint16_t>(position));
      // Form sizes are in thousandths of a millimetre and the list is in tenths: a width of 210000
      // becomes 2100. The three vectors must grow together, because callers match them by
      // position.
      fPaperSizes.push_back({form.fWidth / 100, form.fLength / 100});
    }
    std::u16string custom;
    {
      const RWWString path = GetResourceModulePath();
      HMODULE module =
          path.length() ? LoadLibraryExW(path.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
      // If the module or its string cannot be loaded, the custom entry stays in the list with an
      // empty name.
      GDisplayStringLoader::LoadFromModule(module, kCustomSizeString, &custom);
      if (module) FreeLibrary(module);
    }
    int16_t width = 0, length = 0;
    // Both values are needed; if one is missing, the custom size is reported as 0 by 0.
    if (!StoreValue(GetConfiguration(), kCustomWidth, &width) ||
        !StoreValue(GetConfiguration(), kCustomLength, &length))
      width = length = 0;
    fPaperNames.push_back(custom);
    // 256 is DMPAPER_USER, the paper number for a user-defined size.
    fPaperIndices.push_back(256);
    fPaperSizes.push_back({width, length});
    fPaperListBuilt = 1;
  }
  if (names) *names = fPaperNames;
  if (indices) *indices = fPaperIndices;
  if (sizes) *sizes = fPaperSizes;
  return fPaperIndices.empty() ? -1 : static_cast<int32_t>(fPaperIndices.size());
}

int32_t GDXVOSUI::ExtentCapability(int16_t mediumId) {
  auto* pool = dynamic_cast<GMediaPool*>(GetMediaList());
  GMedia* medium = pool ? pool->FindMedium(mediumId, 0, 600, 600) : nullptr;
  // The resolutions are divisors below, so a zero in either gives up with 0.
  if (!medium || medium->GetXResolution() == 0 || medium->GetYResolution() == 0) return 0;
  // Tenths of a millimetre, rounded to the nearest.
  const int32_t w = ScaleRounded(medium->GetPaperSize().cx, 254, medium->GetXResolution());
  const int32_t l = ScaleRounded(medium->GetPaperSize().cy, 254, medium->GetYResolution());
  // Each value must fit 16 bits, or it would spill into the other half. Width goes in the low word
  // and length in the high word: 5100 by 6600 dots at 600 dpi give 2159 and 2794, packed as
  // 0x0AEA086F.
  if (w < 0 || w > 0xFFFF || l < 0 || l > 0xFFFF) return 0;
  return static_cast<int32_t>(uint32_t(w) | (uint32_t(l) << 16));
}

int32_t GDXVOSUI::BinCapabilities(uint16_t index, void* output) {
  std::vector<Bin> bins;
  // The device settings in the configuration's defaults keep the
  // form-to-tray database under the same key: only a value says "form
  // source only".
  const GValueAttribute* formSourceOnly =
      kvsettings::FirstValueBelow(GetConfiguration(), kFormSourceOnly);
  if (formSourceOnly && formSourceOnly->GetValue() != 0) {
    // 15 is DMBIN_FORMSOURCE. It is then the one bin reported, and the trays are not enumerated.
    bins.push_back({15, u"Form Select"});
  } else {
    const RWWString path = GetResourceModulePath();
    HMODULE module =
        path.length() ? LoadLibraryExW(path.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
    GDisplayStringLoader loader(module, nullptr);
    BinWalk walk{&loader, &bins, GetOSTrayMapList()};
    int32_t count = 0;
    EnumerateTrays(CollectTray, &walk, 0, &count);
    if (ExtraSourcesEnabled() == 1) EnumerateExtraSources(CollectExtraSource, &walk, 1, &count);
    // Freed only after both enumerations, since the loader reads tray names from it. The bins hold
    // their own copies of the names.
    if (module) FreeLibrary(module);
  }
  if (bins.empty()) return -1;
  // Numbers and names are written in the same collection order, so the caller can pair the two
  // answers by position.
  if (index == DC_BINS)
    WriteElements(output, bins.size(), 2, [&](uint8_t* at, size_t i) {
      StoreU16(at, static_cast<uint16_t>(bins[i].number));
    });
  else
    WriteElements(output, bins.size(), kBinNameChars * 2,
                  [&](uint8_t* at, size_t i) { PutName(at, bins[i].name, kBinNameChars); });
  return static_cast<int32_t>(bins.size());
}

int32_t GDXVOSUI::ResolutionCapabilities(void* output) {
  const uint32_t key = kResolutions;
  MPersistentObject* list = GetConfiguration() ? GetConfiguration()->FindByKey(&key) : nullptr;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  std::unique_ptr<GIterator> it = list ? list->CreateIterator() : nullptr;
  while (it && it->Next()) {
    MPersistentObject* entry = it->Current();
    if (!entry) continue;
    int16_t x = 0, y = 0, single = 0;
    // A single value stands for both axes, so 600 is reported as 600 by 600.
    if (StoreValue(entry, kSingleResolution, &single)) {
      // Fails the whole query, even when earlier entries gave usable pairs.
      if (fFlags & kNoSingleResolutions) return -1;
      x = y = single;
    } else if (!StoreValue(entry, kResolutionX, &x) || !StoreValue(entry, kResolutionY, &y)) {
      continue;
    }
    // Drops a pair only when it equals the one just before it; equal pairs with another between
    // them are both reported.
    if (!pairs.empty() && pairs.back() == std::make_pair<int32_t, int32_t>(x, y)) continue;
    pairs.emplace_back(x, y);
  }
  WriteElements(output, pairs.size(), 8, [&](uint8_t* at, size_t i) {
    StoreU32(at, static_cast<uint32_t>(pairs[i].first));
    StoreU32(at + 4, static_cast<uint32_t>(pairs[i].second));
  });
  // A missing or empty list gives 0, not -1.
  return static_cast<int32_t>(pairs.size());
}

int32_t GDXVOSUI::PrivateCapabilities(void* output) {
  if (output) {
    auto* out = static_cast<uint8_t*>(output);
    // The block is a 16-bit marker followed by three 512-byte text fields at offsets 2, 514 and
    // 1026, which makes 2 + 3 * 512 = 1538 bytes. The buffer must hold all of it, as the whole
    // block is cleared first.
    std::memset(out, 0, kPrivateBlockSize);
    StoreU16(out, 0x564C);
    // The copied lengths include the terminating zero: six characters and one more make 7.
    std::memcpy(out + 2, "KVGDI6", 7);
    std::memcpy(out + 514, "syshnts.hlp", 12);
    std::memcpy(out + 1026, "hints_system", 13);
  }
  return static_cast<int32_t>(kPrivateBlockSize);
}
