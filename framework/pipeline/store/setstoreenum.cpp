// The settings store's walks over media, trays and extra paper sources, and
// the form checks built on them.
#include <algorithm>

#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"

using namespace kvkeys;

namespace {

// Walks media, trays and extra paper sources, offering each accepted item to a callback, and
// answers form and bin questions with those walks. The three enumerations share one visiting step
// that numbers the visits, notes hits and reads the callback's wish to go on. They answer 1 after
// a hit and -1 otherwise, with the number of visits in an optional output. The form and bin checks
// pass callbacks that compare system ids and stop at the first match. Media come from a list
// chosen by the margin settings, and its symmetric version is built once and kept by the store.
constexpr GSize16 kNoLowerLimit{0, 0};
// The largest 16-bit signed size, so without limit media a size beyond 32767 dots is still
// rejected by Within.
constexpr GSize16 kNoUpperLimit{0x7FFF, 0x7FFF};

// A missing setting reads as 0, which the margin checks treat as switched off.
int16_t CurrentValue(MPersistentObject* settings, uint32_t key) {
  int16_t v = 0;
  return StoreValue(settings, key, &v) ? v : 0;
}

// The medium's margins made equal on both sides, each the larger of the two.
GMedia* SymmetricCopy(const GMedia& m) {
  GSize16 paper = m.GetPaperSize();
  GSize16 image = m.GetImageableSize();
  GPoint16 origin = m.GetImageableOrigin();
  // The far margin is what paper and image leave over. With paper 600, image 500 and origin 30 it
  // is 600 - 500 - 30 = 70, so both sides get 70.
  auto side = static_cast<int16_t>(std::max<int32_t>(origin.x, paper.cx - image.cx - origin.x));
  auto top = static_cast<int16_t>(std::max<int32_t>(origin.y, paper.cy - image.cy - origin.y));
  // Both margins come off the paper: 600 - 2 * 70 leaves an imageable width of 460.
  GSize16 symmetric{static_cast<int16_t>(paper.cx - 2 * side),
                    static_cast<int16_t>(paper.cy - 2 * top)};
  uint32_t key = m.GetKey();
  auto* copy = new (std::nothrow)
      GMedia(m.GetName().data(), paper, symmetric, {side, top}, m.GetOrientation(), m.GetPaperId(),
             m.GetXResolution(), m.GetYResolution(), &key, m.GetFurtherValue(),
             m.GetFirstText().data(), m.GetSecondText().data());
  return copy;
}

// Falls back to the given size when there is no pool or no such medium, so a missing limit medium
// leaves that limit open.
GSize16 PaperSizeOf(GMediaPool* pool, int16_t id, int32_t orientation, const uint16_t* resolution,
                    GSize16 otherwise) {
  GMedia* m = pool ? pool->FindMedium(id, orientation, resolution[0], resolution[1]) : nullptr;
  return m ? m->GetPaperSize() : otherwise;
}

// Both bounds are inclusive. Negative limits are raised to 0 before the unsigned comparison;
// otherwise an upper limit of -1 would turn into 4294967295 and admit everything.
bool Within(GSize32 size, GSize16 lower, GSize16 upper) {
  return size.cx >= static_cast<uint32_t>(std::max<int16_t>(lower.cx, 0)) &&
         size.cy >= static_cast<uint32_t>(std::max<int16_t>(lower.cy, 0)) &&
         size.cx <= static_cast<uint32_t>(std::max<int16_t>(upper.cx, 0)) &&
         size.cy <= static_cast<uint32_t>(std::max<int16_t>(upper.cy, 0));
}

// One visit of an enumeration: counts it, runs the callback and notes a hit.
// Answers whether the walk may go on.
template <class Call>
bool Visit(void* user, int32_t& count, bool& hit, Call call) {
  int32_t found = 0;
  int32_t go = 1;
  // Without user data the callback is not called at all: the visit counts as a hit and the walk
  // goes on, which makes a plain count possible.
  if (!user) {
    found = 1;
  } else {
    // The callback gets the count before this visit, so indices start at 0.
    go = call(count, &found);
  }
  // Counted after the call and before the stop is acted on, so the visit that ends a walk is
  // included.
  ++count;
  if (found == 1) hit = true;
  return go == 1;
}

}  // namespace

GMediaPool* GSettingsStore::GetMediaSizes() {
  MPersistentObject* settings = GetCurrentSettings();
  int16_t emulation = CurrentValue(settings, kEmulateTNMargins),
          symmetric = CurrentValue(settings, kSymmetricalMargins);
  MPersistentObject* configuration = GetConfiguration();
  if (!configuration) return nullptr;
  // Emulated margins take precedence over symmetrical ones. The answer is null when the
  // configuration has no such list.
  if (emulation) return dynamic_cast<GMediaPool*>(StoreFind(configuration, kEmulatedMediaSizes));
  auto* list = dynamic_cast<GMediaPool*>(StoreFind(configuration, kMediaSizes));
  if (!symmetric || !list) return list;
  // Built on first use; later calls return the same pool without looking at the list again, so
  // media added to the list afterwards do not show up in it.
  if (!fSymmetricMedia) {
    uint32_t key = 0;
    auto* pool = new (std::nothrow) GMediaPool(&key);
    // If the pool can't be allocated, the unchanged list serves for this call and the next call
    // tries again.
    if (!pool) return list;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next())
      if (auto* m = dynamic_cast<GMedia*>(it->Current()))
        if (GMedia* copy = SymmetricCopy(*m)) pool->AddChild(copy);
    fSymmetricMedia.reset(pool);
  }
  // The store keeps ownership; callers must not delete the pool.
  return static_cast<GMediaPool*>(fSymmetricMedia.get());
}

int32_t GSettingsStore::EnumerateMedia(GMediaCallback callback, void* user, int32_t orientation,
                                       const uint16_t* resolution, int32_t useMappings,
                                       int32_t customRange, int32_t* count) {
  int32_t visited = 0;
  // Cleared before the early exits, so a caller reads 0 after a failed call.
  if (count) *count = 0;
  auto* pool = dynamic_cast<GMediaPool*>(GetMediaSizes());
  if (!pool || !resolution) return -1;
  GSize16 lower = kNoLowerLimit, upper = kNoUpperLimit;
  // The smallest and largest medium for this orientation and resolution become the limits, and a
  // missing one keeps its default.
  if (customRange) {
    lower = PaperSizeOf(pool, kSmallestMediumId, orientation, resolution, lower);
    upper = PaperSizeOf(pool, kLargestMediumId, orientation, resolution, upper);
  }
  GResourceMappingList* mappings = GetResourceMappingList();
  bool hit = false;
  std::unique_ptr<GIterator> it =
      pool->CreateSearchIterator(orientation, resolution[0], resolution[1], lower, upper);
  while (it->Next()) {
    auto* medium = static_cast<GMedia*>(it->Current());
    GResourceMapping* mapping = nullptr;
    if (useMappings) {
      mapping = mappings ? mappings->FindByDriverId(static_cast<uint16_t>(medium->GetPaperId()))
                         : nullptr;
      // Media without a mapping are passed over before the visit, so they use up no index and are
      // not counted. With no mapping list at all, nothing is visited.
      if (!mapping) continue;
    }
    bool go = Visit(user, visited, hit, [&](int32_t index, int32_t* found) {
      // User data without a callback ends the walk after one counted visit that is no hit.
      return callback ? callback(medium, mapping, index, user, found) : 0;
    });
    if (!go) break;
  }
  if (count) *count = visited;
  return hit ? 1 : -1;
}

int32_t GSettingsStore::EnumerateTrays(GTrayCallback callback, void* user, int32_t useMappings,
                                       int32_t* count) {
  int32_t visited = 0;
  if (count) *count = 0;
  MPersistentObject* devices = GetPaperHandlingDevices();
  if (!devices) return -1;
  GResourceMappingList* trayMap = GetOSTrayMapList();
  bool hit = false;
  // Visits the trays of every installed input device (those with the tray
  // id when one is given); answers false once a callback stopped.
  auto walk = [&](const int16_t* trayId) {
    std::unique_ptr<GIterator> it = devices->CreateIterator();
    while (it->Next()) {
      auto* device = dynamic_cast<GPaperHandlingDevice*>(it->Current());
      if (!device || device->GetDirection() != GPaperHandlingDevice::kInput ||
          !device->IsInstalled())
        continue;
      std::unique_ptr<GIterator> trays = device->CreateIterator();
      while (trays->Next()) {
        auto* tray = dynamic_cast<GTray*>(trays->Current());
        // With a tray id given, other trays are passed over and not counted.
        if (!tray || (trayId && tray->GetTrayId() != *trayId)) continue;
        GResourceMapping* mapping = nullptr;
        if (useMappings) {
          mapping =
              trayMap ? trayMap->FindByDriverId(static_cast<uint16_t>(tray->GetTrayId())) : nullptr;
          if (!mapping) continue;
        }
        bool go = Visit(user, visited, hit, [&](int32_t index, int32_t* found) {
          return callback ? callback(tray, mapping, index, user, found) : 0;
        });
        if (!go) return false;
      }
    }
    return true;
  };
  // An order list drives the walk: one pass over the devices per value, in list order. Trays whose
  // id is not listed are not visited, and an id listed twice is visited twice. Indices run on
  // across the passes.
  if (MPersistentObject* order = StoreFind(GetConfiguration(), kFormOrder)) {
    std::unique_ptr<GIterator> it = order->CreateIterator();
    while (it->Next()) {
      int16_t id = 0;
      if (auto* v = dynamic_cast<GValueAttribute*>(it->Current()))
        id = v->GetValue();
      else
        continue;
      walk(&id);  // a stop ends only the search for this tray id
    }
  } else {
    walk(nullptr);
  }
  if (count) *count = visited;
  return hit ? 1 : -1;
}

// Offers the stored mappings first and then the sources from the settings, with indices running on
// from one part to the other. A stop in the first part does not keep the second from running.
int32_t GSettingsStore::EnumerateExtraSources(GExtraSourceCallback callback, void* user,
                                              int32_t useItems, int32_t* count) {
  int32_t visited = 0;
  if (count) *count = 0;
  bool hit = false;
  if (GResourceMappingList* list = GetExtraSourceMappingList()) {
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next()) {
      auto* mapping = dynamic_cast<GResourceMapping*>(it->Current());
      bool go = Visit(user, visited, hit, [&](int32_t index, int32_t* found) {
        return callback ? callback(useItems ? mapping : nullptr, index, user, found, nullptr) : 0;
      });
      if (!go) break;
    }
  }
  uint32_t zero = 0;
  GResourceMappingList temporary(&zero);
  MPersistentObject* sources = nullptr;
  // Fills the temporary list with one mapping per source in the same order, which is what lets the
  // loop below pair them by position.
  BuildExtraSourceMappings(&temporary, &sources);
  if (sources) {
    std::unique_ptr<GIterator> source = sources->CreateIterator();
    std::unique_ptr<GIterator> mapping = temporary.CreateIterator();
    while (source->Next() && mapping->Next()) {
      auto* m = dynamic_cast<GResourceMapping*>(mapping->Current());
      // The name is copied to get a terminated string for the callback. It lives for one visit, so
      // a callback that needs it longer must copy it. A source that is not a string gives an empty
      // name.
      std::u16string name;
      if (auto* s = dynamic_cast<GStringAttribute*>(source->Current()))
        name.assign(s->GetString().data(), s->GetString().data() + s->GetString().length());
      // The callback's answer is not consulted here: every source is offered.
      Visit(user, visited, hit, [&](int32_t index, int32_t* found) {
        if (callback)
          callback(useItems ? m : nullptr, index, user, found, useItems ? name.c_str() : nullptr);
        return 1;
      });
    }
  }
  if (count) *count = visited;
  return hit ? 1 : -1;
}

// Tries the mapped media first and then the custom sizes in the current settings, whose ids must
// map to the same system id.
int32_t GSettingsStore::IsFormSupported(int32_t orientation, const uint16_t* resolution,
                                        int32_t customRange, int16_t systemId) {
  if (!resolution) return 0;
  struct Wanted {
    int16_t systemId;
  } wanted{systemId};
  GMediaCallback match = [](GMedia*, GResourceMapping* mapping, int32_t, void* user,
                            int32_t* found) -> int32_t {
    // A medium without a mapping can't match. A match reports a hit and returns 0, which ends the
    // walk.
    bool same = mapping && mapping->GetSystemId() ==
                               static_cast<uint16_t>(static_cast<Wanted*>(user)->systemId);
    *found = same ? 1 : 0;
    return same ? 0 : 1;
  };
  int32_t count = 0;
  if (EnumerateMedia(match, &wanted, orientation, resolution, 1, customRange, &count) == 1)
    return 1;
  MPersistentObject* settings = GetCurrentSettings();
  if (!settings) return 0;
  GSize16 lower = kNoLowerLimit, upper = kNoUpperLimit;
  if (customRange) {
    auto* pool = dynamic_cast<GMediaPool*>(GetMediaSizes());
    lower = PaperSizeOf(pool, kSmallestMediumId, 0, resolution, lower);
    upper = PaperSizeOf(pool, kLargestMediumId, 0, resolution, upper);
  }
  MPersistentObject* sizes = StoreFind(settings, kCustomMediaSizes);
  if (!sizes) return 0;
  std::unique_ptr<GIterator> it = sizes->CreateIterator();
  while (it->Next()) {
    auto* size = dynamic_cast<GCustomMediaSize*>(it->Current());
    int16_t mapped = 0;
    // The custom size carries a driver id, so it is translated before it is compared with the
    // wanted system id.
    if (!size || !DriverIdToSystemId(size->GetId(), &mapped) || mapped != systemId) continue;
    // The size is checked in dots: 5 inches is 3000 dots at 600 per inch and passes, but 160000 at
    // 32000 per inch and exceeds 32767.
    if (Within(size->GetSizeInDots(resolution[0], resolution[1]), lower, upper)) return 1;
  }
  return 0;
}

int32_t GSettingsStore::IsBinSupported(int16_t systemId) {
  GTrayCallback match = [](GTray*, GResourceMapping* mapping, int32_t, void* user,
                           int32_t* found) -> int32_t {
    bool same = mapping && mapping->GetSystemId() == *static_cast<uint16_t*>(user);
    *found = same ? 1 : 0;
    return same ? 0 : 1;
  };
  // The callback reads the user pointer as uint16_t, so the variable must have that type.
  auto wanted = static_cast<uint16_t>(systemId);
  int32_t count = 0;
  return EnumerateTrays(match, &wanted, 1, &count) == 1 ? 1 : 0;
}

// Takes the driver id of a custom size, not a system id, and compares the resulting medium with
// the pool's 17389 and 17388 media as lower and upper limits.
int32_t GSettingsStore::IsFormInRange(int16_t formId, MPersistentObject* settings) {
  if (!settings) settings = GetCurrentSettings();
  if (!settings) return 0;
  GCustomMediaSize* size = nullptr;
  if (MPersistentObject* sizes = StoreFind(settings, kCustomMediaSizes)) {
    std::unique_ptr<GIterator> it = sizes->CreateIterator();
    // The first size with the id wins; testing size before Next ends the search there.
    while (!size && it->Next())
      if (auto* c = dynamic_cast<GCustomMediaSize*>(it->Current()); c && c->GetId() == formId)
        size = c;
  }
  if (!size) return 0;
  MPersistentObject* configuration = GetConfiguration();
  std::unique_ptr<GMedia> medium(MediumFromJobSettings(*size, configuration, settings));
  // Read straight from the configuration, so the margin settings that steer GetMediaSizes have no
  // effect here.
  auto* pool = dynamic_cast<GMediaPool*>(StoreFind(configuration, kMediaSizes));
  if (!medium || !pool) return 0;
  GMedia* upper = pool->FindMedium(17388, medium->GetOrientation(), medium->GetXResolution(),
                                   medium->GetYResolution());
  GMedia* lower = pool->FindMedium(17389, medium->GetOrientation(), medium->GetXResolution(),
                                   medium->GetYResolution());
  // Both limit media must exist for the medium's orientation and resolution; one missing limit
  // means not in range.
  if (!upper || !lower) return 0;
  GSize16 paper = medium->GetPaperSize(), lo = lower->GetPaperSize(), hi = upper->GetPaperSize();
  return paper.cx >= lo.cx && paper.cy >= lo.cy && paper.cx <= hi.cx && paper.cy <= hi.cy ? 1 : 0;
}
