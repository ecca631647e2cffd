// The settings store's walks over media, trays and extra sources, and the
// form checks built on them.
#include <gtest/gtest.h>

#include <vector>

#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/provider.h"
#include "framework/pipeline/store/extmgr.h"
#include "framework/pipeline/store/setstore.h"
#include "testing/devmodetest.h"

namespace {

// Builds a store with known media, trays, mappings and settings and checks the walks and form
// checks against it. Recording callbacks note what they are offered and can end a walk early, so
// the tests see order, indices, counts and stops separately from the returned hit. Each test makes
// its own store, because the settings, mappings and nodes it adds change what later calls answer.
// The closing tests cover publishing through a registered provider and registering extensions.
GMedia* Medium(int16_t paperId, int16_t w, int16_t h, GPoint16 origin = {100, 100}, int16_t iw = 0,
               int16_t ih = 0) {
  // A 0 stands for the default image size: 4960 x 7016 paper gives 4760 x 6716. Letter passes a
  // width of 500 and leaves the height to the default.
  GSize16 image{iw ? iw : static_cast<int16_t>(w - 200), ih ? ih : static_cast<int16_t>(h - 300)};
  return new GMedia("m", {w, h}, image, origin, 0, paperId, 600, 600, nullptr, 0, nullptr, nullptr);
}

// A store whose configuration holds media (Letter 1, A4 23, an unmapped 40
// and the limit media) and two input devices with trays.
class MediaStore : public TestStore {
 public:
  MediaStore() {
    uint32_t k = 189;
    auto* pool = new GMediaPool(&k);
    pool->AddChild(Medium(1, 5100, 6600, {30, 100}, 500, 0));
    pool->AddChild(Medium(23, 4960, 7016));
    pool->AddChild(Medium(40, 3000, 4000));
    // These two bound the walks with a custom range, 1800 x 3000 to 7200 x 8400.
    pool->AddChild(Medium(kSmallestMediumId, 1800, 3000));
    pool->AddChild(Medium(kLargestMediumId, 7200, 8400));
    // A second pair of limits, 1000 x 1000 and 6000 x 6000, read by IsFormInRange.
    pool->AddChild(Medium(17389, 1000, 1000));
    pool->AddChild(Medium(17388, 6000, 6000));
    fConfiguration->AddChild(pool);
    auto* devices = new GAttributeComposite(&(k = 90));
    devices->AddChild(Device("Main", 1, {1, 2}));
    devices->AddChild(Device("Option", 1, {4}));
    // Not installed, so its tray 7 must not turn up in a walk.
    devices->AddChild(Device("Absent", 0, {7}));
    fConfiguration->AddChild(devices);
    auto* trays = new GResourceMappingList(&(k = 84));
    // Maps system bin 15 to tray 1, and the next line maps 7 to tray 4. Tray 2 stays unmapped on
    // purpose for the mapped walk.
    trays->Add(new GResourceMapping(200, 15, 1, &(k = 0)));
    trays->Add(new GResourceMapping(201, 7, 4, &(k = 0)));
    SetOSTrayMap(trays);
    // Empty, so the extra source test sees just what comes from the settings.
    SetExtraSourceMappings(new GResourceMappingList(&(k = 194)));
    auto* current = new GAttributeComposite(&(k = 360));
    auto* resolution = new GAttributeComposite(&(k = 249));
    resolution->AddChild(new GValueAttribute(600, &(k = 323)));
    resolution->AddChild(new GValueAttribute(600, &(k = 324)));
    current->AddChild(resolution);
    // An empty list of custom sizes, reached through Custom() and filled by the form test.
    current->AddChild(new GAttributeComposite(&(k = 276)));
    SetCurrentSettings(current);
  }
  static GPaperHandlingDevice* Device(const char* name, int32_t installed,
                                      std::initializer_list<int16_t> ids) {
    uint32_t k = 0;
    auto* device =
        new GPaperHandlingDevice(name, GPaperHandlingDevice::kInput, 1, installed, 0, 0, &k);
    auto* variant = new GAttributeComposite();
    // The trays share key 82 and differ by tray id, which is what the walks compare.
    for (int16_t id : ids) variant->AddChild(new GTray(name, id, &(k = 82)));
    device->AddChild(1, GCountedPtr(variant));
    return device;
  }
  // Adds a further attribute and does not replace one, so use it once per key and store.
  void Set(uint32_t key, int16_t value) {
    uint32_t k = key;
    GetCurrentSettings()->AddChild(new GValueAttribute(value, &k));
  }
  MPersistentObject* Custom() { return StoreFind(GetCurrentSettings(), 276); }
};

struct Seen {
  std::vector<int16_t> ids;
  std::vector<int32_t> indices;
  // Far above the number of items in these stores, so a walk runs to its end unless a test lowers
  // it.
  int stopAfter = 1000;
};

int32_t SeeMedium(GMedia* m, GResourceMapping*, int32_t index, void* user, int32_t* found) {
  auto* seen = static_cast<Seen*>(user);
  seen->ids.push_back(m->GetPaperId());
  seen->indices.push_back(index);
  *found = 1;
  // The size is tested after the push: with stopAfter 1 the first medium is recorded and the walk
  // ends.
  return static_cast<int>(seen->ids.size()) < seen->stopAfter ? 1 : 0;
}

// Reports no hit for the trays it sees, so the enumeration answers -1 even though trays were
// visited.
int32_t SeeTray(GTray* t, GResourceMapping*, int32_t, void* user, int32_t* found) {
  auto* seen = static_cast<Seen*>(user);
  seen->ids.push_back(t->GetTrayId());
  *found = 0;
  return static_cast<int>(seen->ids.size()) < seen->stopAfter ? 1 : 0;
}

const uint16_t k600[2] = {600, 600};

TEST(SettingsStoreEnum, MediaWithMappingsSkipUnmappedAndCountVisits) {
  MediaStore store;
  Seen seen;
  // A start value no walk produces, so the check of count proves that it was written.
  int32_t count = -5;
  EXPECT_EQ(1, store.EnumerateMedia(SeeMedium, &seen, 0, k600, 1, 0, &count));
  EXPECT_EQ((std::vector<int16_t>{1, 23}), seen.ids);  // 40 and the limits have no mapping
  EXPECT_EQ((std::vector<int32_t>{0, 1}), seen.indices);
  EXPECT_EQ(2, count);

  // Without user data every medium only counts; the custom range drops
  // media outside 17385..17384.
  EXPECT_EQ(1, store.EnumerateMedia(nullptr, nullptr, 0, k600, 0, 1, &count));
  // Seven media less one. The two limit media are counted themselves, which shows that the limits
  // are inclusive.
  EXPECT_EQ(6, count);  // 17389 (1000 x 1000) lies below the lower limit
  Seen stop;
  stop.stopAfter = 1;
  // Stopping after the first medium still answers 1, and the stopping visit is in the count.
  EXPECT_EQ(1, store.EnumerateMedia(SeeMedium, &stop, 0, k600, 0, 0, &count));
  EXPECT_EQ(1, count);
  const uint16_t k300[2] = {300, 300};
  // The media are all made for 600 x 600, so at 300 nothing is visited and count goes back to 0.
  EXPECT_EQ(-1, store.EnumerateMedia(nullptr, nullptr, 0, k300, 0, 0, &count));
  EXPECT_EQ(0, count);
  TestStore bare;
  EXPECT_EQ(-1, bare.EnumerateMedia(nullptr, nullptr, 0, k600, 0, 0, &count));
}

TEST(SettingsStoreEnum, MediaSizesFollowMarginSettings) {
  {
    MediaStore store;
    store.Set(713, 1);
    auto* pool = dynamic_cast<GMediaPool*>(store.GetMediaSizes());
    ASSERT_NE(nullptr, pool);
    GMedia* letter = pool->FindMedium(1, 0, 600);
    ASSERT_NE(nullptr, letter);
    // Left 30, imageable 500 of 5100: the right margin 4570 is larger.
    EXPECT_EQ(4570, letter->GetImageableOrigin().x);
    // The height is left out here; the width follows from the larger margin taken off both sides.
    EXPECT_EQ(5100 - 2 * 4570, letter->GetImageableSize().cx);
    EXPECT_EQ(pool, store.GetMediaSizes());  // cached
  }
  {
    MediaStore store;
    uint32_t k = 195;
    auto* laser = new GMediaPool(&k);
    store.fConfiguration->AddChild(laser);
    store.Set(711, 1);
    // With both settings on, the emulated list is returned as it is, even though it is empty.
    store.Set(713, 1);
    EXPECT_EQ(laser, store.GetMediaSizes());
  }
  MediaStore plain;
  // With neither setting, the configuration's own list comes back, not a copy.
  EXPECT_EQ(StoreFind(plain.GetConfiguration(), 189), plain.GetMediaSizes());
}

TEST(SettingsStoreEnum, SymmetricMarginsOfTheEdgeCase) {
  MediaStore store;
  uint32_t k = 189;
  auto* pool = dynamic_cast<GMediaPool*>(StoreFind(store.GetConfiguration(), 189));
  // Added before the first GetMediaSizes call, because the symmetric pool is filled once, from the
  // media present at that moment.
  pool->AddChild(new GMedia("e", {600, 900}, {500, 800}, {30, 50}, 0, 77, 600, 600, &(k = 0), 0,
                            nullptr, nullptr));
  store.Set(713, 1);
  GMedia* m = dynamic_cast<GMediaPool*>(store.GetMediaSizes())->FindMedium(77, 0, 600);
  ASSERT_NE(nullptr, m);
  // 600 - 500 - 30 leaves 70 on the right against 30 on the left, so both become 70 and the image
  // is 600 - 140 = 460 wide.
  EXPECT_EQ(70, m->GetImageableOrigin().x);
  EXPECT_EQ(460, m->GetImageableSize().cx);
}

TEST(SettingsStoreEnum, TraysOfInstalledDevicesInOrderListOrder) {
  MediaStore store;
  Seen all;
  int32_t count = 0;
  // Without an order node the trays come in device order.
  EXPECT_EQ(-1, store.EnumerateTrays(SeeTray, &all, 0, &count));  // no callback reports a hit
  EXPECT_EQ((std::vector<int16_t>{1, 2, 4}), all.ids);
  EXPECT_EQ(3, count);

  uint32_t k = 1114;
  auto* order = new GAttributeComposite(&k);
  // The values put tray 4 of the second device ahead of the first device's trays.
  for (int16_t id : {4, 1, 2}) order->AddChild(new GValueAttribute(id, &(k = 0)));
  store.fConfiguration->AddChild(order);
  Seen ordered;
  ordered.stopAfter = 1;  // a stop ends only the current order value
  store.EnumerateTrays(SeeTray, &ordered, 0, &count);
  EXPECT_EQ((std::vector<int16_t>{4, 1, 2}), ordered.ids);
  Seen mapped;
  store.EnumerateTrays(SeeTray, &mapped, 1, &count);
  EXPECT_EQ((std::vector<int16_t>{4, 1}), mapped.ids);  // tray 2 has no OS tray mapping

  // 15 and 7 are the system ids mapped to trays 1 and 4 of installed devices; no tray maps to 9.
  EXPECT_EQ(1, store.IsBinSupported(15));
  EXPECT_EQ(1, store.IsBinSupported(7));
  EXPECT_EQ(0, store.IsBinSupported(9));
}

int32_t SeeSource(GResourceMapping* m, int32_t, void* user, int32_t* found, const char16_t* name) {
  auto* out = static_cast<std::vector<std::u16string>*>(user);
  // Writes one digit for the mapping, driver id less 50, so 50 gives 0 and 51 gives 1. A dash
  // stands for no mapping and a question mark for no name.
  out->push_back(
      (m ? std::u16string(1, static_cast<char16_t>(u'0' + m->GetDriverId() - 50)) : u"-") +
      (name ? name : u"?"));
  *found = 1;
  return 0;  // not consulted for the settings' sources
}

TEST(SettingsStoreEnum, ExtraSourcesFromAnEmptyListAndTheSettings) {
  MediaStore store;
  int32_t count = 0;
  // Neither the list nor the settings hold a source yet, so there is no visit and no hit, even
  // with null user data.
  EXPECT_EQ(-1, store.EnumerateExtraSources(SeeSource, nullptr, 1, &count));
  uint32_t k = 701;
  auto* sources = new GAttributeComposite(&k);
  sources->AddChild(new GStringAttribute("Envelope", &(k = 0)));
  sources->AddChild(new GStringAttribute("Bulk", &(k = 0)));
  store.GetCurrentSettings()->AddChild(sources);
  std::vector<std::u16string> seen;
  // Both sources are recorded although the callback returns 0 after the first.
  EXPECT_EQ(1, store.EnumerateExtraSources(SeeSource, &seen, 1, &count));
  EXPECT_EQ((std::vector<std::u16string>{u"0Envelope", u"1Bulk"}), seen);
  EXPECT_EQ(2, count);
  seen.clear();
  store.EnumerateExtraSources(SeeSource, &seen, 0, &count);
  // Without items the callback still runs once per source but gets neither mapping nor name.
  EXPECT_EQ((std::vector<std::u16string>{u"-?", u"-?"}), seen);
  EXPECT_EQ(1, store.IsExtraSource(16691));
  EXPECT_EQ(0, store.IsExtraSource(16692));
}

TEST(SettingsStoreEnum, FormSupportAndRange) {
  MediaStore store;
  EXPECT_EQ(1, store.IsFormSupported(0, k600, 0, 9));   // A4 through the media list
  EXPECT_EQ(0, store.IsFormSupported(0, k600, 0, 77));  // not mapped at all
  // A custom size mapped to system id 9 is accepted only within the limits.
  uint32_t k = 0;
  auto* mappings = store.GetResourceMappingList();
  // Ties system id 300 to driver id 16385, the id of the custom size added next; without it the
  // form check could not match that size.
  mappings->Add(new GResourceMapping(0, 300, 16385, &k));
  store.Custom()->AddChild(
      new GCustomMediaSize(16385, "c", 2, 50000, 50000, &k));  // 5 x 5 in, in 1/10000 in
  EXPECT_EQ(1, store.IsFormSupported(0, k600, 0, 300));
  const uint16_t kHuge[2] = {32000, 32000};
  // 5 inches at 32000 per inch is 160000 dots.
  EXPECT_EQ(0, store.IsFormSupported(0, kHuge, 0, 300));  // beyond 0x7FFF dots

  EXPECT_EQ(1, store.IsFormInRange(16385, nullptr));  // 3000 dots within 1000..6000
  // 11 inches at 600 per inch is 6600 dots, above the 6000 of medium 17388; the height of 3000
  // would fit.
  store.Custom()->AddChild(new GCustomMediaSize(16386, "d", 2, 110000, 50000, &k));
  EXPECT_EQ(0, store.IsFormInRange(16386, nullptr));  // 6600 wide
  // No custom size has this id, so the answer is 0 before a limit is looked at.
  EXPECT_EQ(0, store.IsFormInRange(16999, nullptr));
}

// A publication session that records what it was given.
class RecordingSession : public GProviderSession {
 public:
  RecordingSession(GProvider* p, GSettingsStore* owner) : GProviderSession(p, owner, u"") {}
  bool IsValid() override { return true; }
  uint16_t Run(MPersistentObject* tree, void* callback) override {
    sTree = tree;
    sCallback = callback;
    return 42;
  }
  // Static because the test does not hold the session that the store obtains, and reads the
  // arguments after the call.
  static inline MPersistentObject* sTree = nullptr;
  static inline void* sCallback = nullptr;
};

class PublishProvider : public GProvider {
 public:
  GProviderSession* CreateSession(GSettingsStore* owner, const char*, uint32_t,
                                  const char16_t*) override {
    return new RecordingSession(this, owner);
  }
  uint32_t GetCapabilities() const override { return 0x10000; }
};

TEST(SettingsStoreEnum, PublishThroughASessionOfTheRegistry) {
  TestStore store;
  // The registry is shared by the whole process, so it is emptied to make the first call run
  // without a provider and answer 603.
  GProviderRegistry::Instance().Reset();
  EXPECT_EQ(603, store.PublishConfiguration(0));
  PublishProvider provider;
  GProviderRegistry::Instance().Register(&provider, "publisher");
  // The 42 comes from RecordingSession::Run, so the session's result is passed through to the
  // caller.
  EXPECT_EQ(42, store.PublishConfiguration(0));
  EXPECT_EQ(store.GetConfiguration(), RecordingSession::sTree);
  EXPECT_EQ(reinterpret_cast<void*>(1), RecordingSession::sCallback);
  // The provider is a local object; resetting keeps later tests from finding it in the registry
  // after it is gone.
  GProviderRegistry::Instance().Reset();
}

TEST(SettingsStoreEnum, RegisterExtensionReachesTheManager) {
  TestStore store;
  uint32_t k = 984;
  // The value 1 under key 984 is what this test adds to the plain store; the same kind of call
  // answers 0 or 5 in the test without permission.
  store.fConfiguration->AddChild(new GValueAttribute(1, &k));
  EXPECT_EQ(1, store.RegisterExtension(RWWString(), 1));
  EXPECT_EQ(1, store.RegisterExtension(RWWString(u"ext.dll"), 1));  // no library loads here
  EXPECT_EQ(1, store.RegisterExtension(RWWString(u"ext.dll"), 0));
}

}  // namespace
