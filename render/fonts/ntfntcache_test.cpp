// The engine font registry and the device's font cache.
#include "render/fonts/ntfntcache.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "framework/pipeline/gstate/brushpen.h"
#include "render/fonts/fonttesting.h"
#include "render/fonts/ntfntmtr.h"
#include "render/fonts/ntfonts.h"

namespace {

// Tests the engine font registry alone, with a drop handler that records its call-backs, and then
// GFontCacheNT on top of it, with a handler that drops fonts as a device would. The registry
// instance, the drop handler, the recorded calls and the count of live fonts are shared by the
// whole process, so the fixtures reset them around each test. Owners are made-up addresses, 64 for
// Owner(1) and 128 for Owner(2), with no job state behind them: they may be stored and compared
// but not dereferenced.
GJobState* Owner(uintptr_t n) { return reinterpret_cast<GJobState*>(n * 64); }

// The handler is given just the owner, key and slot, with no pointer to the test, so the calls are
// gathered in a static list that SetUp must empty.
struct Calls {
  static inline std::vector<std::tuple<GJobState*, uint32_t, uint32_t>> seen;
  static void Record(GJobState* owner, uint32_t key, uint32_t slot) {
    seen.emplace_back(owner, key, slot);
  }
};

class Registry : public testing::Test {
 protected:
  void SetUp() override {
    fonttesting::FontTestFactory::Install();
    registry = EngineFontMetrics::Create();
    Calls::seen.clear();
    EngineFontMetrics::SetDropHandler(&Calls::Record);
  }
  void TearDown() override {
    // The handler goes first, so that destroying the registry cannot add to the recorded calls.
    EngineFontMetrics::SetDropHandler(nullptr);
    EngineFontMetrics::Destroy();
    DestroyOSFactory();
  }
  EngineFontMetrics* registry = nullptr;
};

TEST_F(Registry, RegisterUnregisterAndAsk) {
  GJobState* d = Owner(1);
  registry->Register(0x40, 3, d);
  EXPECT_EQ(registry->IsRegistered(0x40, 3, d), 1);
  EXPECT_EQ(registry->IsRegistered(0x40, 4, d), 0);
  EXPECT_EQ(registry->IsRegistered(0x40, 3, Owner(2)), 0);
  EXPECT_EQ(registry->IsRegistered(0x60, 3, d), 0);
  EXPECT_EQ(registry->Unregister(0x40, 3, d), 1);
  EXPECT_EQ(registry->IsRegistered(0x40, 3, d), 0);
  // The slot is already empty and Owner(2) was never registered under this key, so there is
  // nothing to remove and the answer is 0.
  EXPECT_EQ(registry->Unregister(0x40, 3, Owner(2)), 0);
  // The key stays, and forgetting it now calls nobody back.
  EXPECT_EQ(registry->ForgetFont(0x40), 1);
  EXPECT_TRUE(Calls::seen.empty());
  // Slots outside 0-19 are never registered.
  registry->Register(0x80, 20, d);
  EXPECT_EQ(registry->IsRegistered(0x80, 20, d), 0);
}

TEST_F(Registry, ForgetFontCallsEveryHolderBackInSlotOrder) {
  GJobState* d = Owner(1);
  GJobState* e = Owner(2);
  registry->Register(0x40, 16, d);
  registry->Register(0x40, 0, d);
  registry->Register(0x40, 5, e);
  registry->Register(0x60, 1, d);
  EXPECT_EQ(registry->ForgetFont(0x40), 1);
  using Call = std::tuple<GJobState*, uint32_t, uint32_t>;
  // The calls are grouped by owner, with slots ascending inside each group: d's slot 16 comes
  // before e's slot 5, and d's slot 0 comes first although it was registered second.
  EXPECT_EQ(Calls::seen, (std::vector<Call>{{d, 0x40, 0}, {d, 0x40, 16}, {e, 0x40, 5}}));
  // The first call removed the key itself, so a repeat answers 0. A key that is still known but
  // has no holders answers 1, as the test above shows.
  EXPECT_EQ(registry->ForgetFont(0x40), 0);
  EXPECT_EQ(registry->IsRegistered(0x60, 1, d), 1);
  EXPECT_EQ(registry->GetKeyCount(), 1u);
}

TEST_F(Registry, CollectHeldAndForgetOwner) {
  GJobState* d = Owner(1);
  GJobState* e = Owner(2);
  registry->Register(0x40, 1, d);
  registry->Register(0x40, 2, d);
  registry->Register(0x40, 2, e);
  std::vector<std::pair<uint32_t, uint32_t>> held;
  registry->CollectHeld(d, e, &held);
  // The second argument leaves out what that owner holds as well: d has slots 1 and 2, e has slot
  // 2, so only slot 1 remains. MoveEngineFontsTo passes null there to get the full list.
  EXPECT_EQ(held, (std::vector<std::pair<uint32_t, uint32_t>>{{0x40, 1}}));
  registry->ForgetOwner(d);
  EXPECT_EQ(registry->IsRegistered(0x40, 1, d), 0);
  EXPECT_EQ(registry->IsRegistered(0x40, 2, e), 1);
  EXPECT_EQ(registry->GetKeyCount(), 1u);
}

TEST(FontMetricsNT, AnswersNothingAndStoresItsVersion) {
  GFontMetricsNT metrics;
  int32_t width = 7;
  EXPECT_EQ(metrics.GetWidth(nullptr, 65, &width), 0);
  EXPECT_EQ(metrics.GetWidths(nullptr, 32, 40, &width), 0);
  EXPECT_EQ(metrics.GetMetricA(nullptr, 1, 2, 3), 0);
  EXPECT_EQ(metrics.GetMetricB(nullptr, 1, 2, 3), 0);
  EXPECT_EQ(metrics.IsA(), 868u);
  // 865 belongs to the bitmap font manager's chain, so the metrics class must refuse it.
  EXPECT_TRUE(metrics.IsKindOf(866) && metrics.IsKindOf(751) && !metrics.IsKindOf(865));
  // The qualified call measures the base part alone; the 4 bytes more are this class's own stored
  // part.
  EXPECT_EQ(metrics.BinaryStoreSize(), metrics.GFontMetrics::BinaryStoreSize() + 4);
}

// A font that counts its handles alive.
class CountedFont : public GBitmapFont {
 public:
  // Copies returned by FindEngineFont are not counted here, so the totals show the fonts put into
  // caches and not the handles found.
  static inline int alive = 0;
  CountedFont() : GBitmapFont(nullptr, GFontDescription(), GFontRequest(), nullptr) { ++alive; }
  ~CountedFont() override { --alive; }
};

class Cache : public testing::Test {
 protected:
  void SetUp() override {
    fonttesting::FontTestFactory::Install();
    // With no registry left over, the first cache in each test has to make one itself.
    EngineFontMetrics::Destroy();
    CountedFont::alive = 0;
    EngineFontMetrics::SetDropHandler(&Drop);
    // The list holds pointers to caches local to an earlier test, which are gone by now.
    sCaches.clear();
  }
  void TearDown() override {
    EngineFontMetrics::SetDropHandler(nullptr);
    EngineFontMetrics::Destroy();
    DestroyOSFactory();
  }
  // What a device does when the registry calls it back.
  static void Drop(GJobState* owner, uint32_t key, uint32_t slot) {
    // A matching cache without the entry is unaffected, because DropEngineFont then just returns
    // 0.
    for (GFontCacheNT* cache : sCaches)
      if (cache->GetOwner() == owner) cache->DropEngineFont(key, slot);
  }
  static inline std::vector<GFontCacheNT*> sCaches;
};

TEST_F(Cache, KeysFallIntoTheirBuckets) {
  // 32 >> 3 and 34 >> 3 are both 4, so slots 0 and 2 of key 32 share a bucket. 0x1000 >> 3 is 512,
  // which is 0 modulo 64.
  EXPECT_EQ(GFontCache::BucketOf(32), 4u);
  EXPECT_EQ(GFontCache::BucketOf(34), 4u);
  EXPECT_EQ(GFontCache::BucketOf(0x1000), 0u);
  GFontCacheNT cache(Owner(1));
  cache.PutEngineFont(32, new CountedFont(), 0);
  cache.PutEngineFont(32, new CountedFont(), 2);
  EXPECT_EQ(cache.EngineFontBucketSize(4), 2u);
  EXPECT_EQ(cache.EngineFontCount(), 2u);
  ASSERT_TRUE(EngineFontMetrics::Instance());  // made by the first cache
  EXPECT_EQ(EngineFontMetrics::Instance()->IsRegistered(32, 2, Owner(1)), 1);
}

TEST_F(Cache, PutFindTakeRemoveHoldTheFontsAsCounted) {
  GFontCacheNT cache(Owner(1));
  auto* font = new CountedFont();
  // A non-zero number is set first, so that the clearing done by PutEngineFont can be seen.
  font->SetDeviceValue1(9);
  cache.PutEngineFont(64, font, 1);
  EXPECT_EQ(font->GetDeviceValue1(), 0);  // the font number is cleared
  std::unique_ptr<GFont> found(cache.FindEngineFont(64, 1));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetImp(), font->GetImp());  // a handle on the same implementation
  EXPECT_FALSE(cache.FindEngineFont(64, 2));
  // A new font under the same key and slot replaces (and releases) the old.
  cache.PutEngineFont(64, new CountedFont(), 1);
  // The replaced font is deleted although the handle in found still lives, as that handle is a
  // separate object.
  EXPECT_EQ(CountedFont::alive, 1);
  GFont* taken = cache.TakeEngineFont(64, 1);
  ASSERT_TRUE(taken);
  EXPECT_EQ(CountedFont::alive, 1);  // survives the removal
  EXPECT_EQ(cache.ContainsEngineFont(64, 1), 0);
  EXPECT_EQ(EngineFontMetrics::Instance()->IsRegistered(64, 1, Owner(1)), 0);
  GFontCache::Release(taken);
  EXPECT_EQ(CountedFont::alive, 0);
  cache.PutEngineFont(64, new CountedFont(), 3);
  EXPECT_EQ(cache.RemoveEngineFont(64, 3), 1);
  EXPECT_EQ(cache.RemoveEngineFont(64, 3), 0);
  EXPECT_EQ(CountedFont::alive, 0);
  // Font numbers.
  EXPECT_EQ(cache.GetNextFontId(), 1);
  cache.AdvanceFontId();
  cache.AdvanceFontId();
  EXPECT_EQ(cache.GetNextFontId(), 3);
  cache.ResetFontId();
  EXPECT_EQ(cache.GetNextFontId(), 1);
}

TEST_F(Cache, AFindAfterTheRegistrationWasDroppedFindsNothing) {
  GFontCacheNT cache(Owner(1));
  cache.PutEngineFont(32, new CountedFont(), 0);
  // Going to the registry directly leaves the table entry in place, so the empty answers below
  // come from the registration check alone.
  EngineFontMetrics::Instance()->Unregister(32, 0, Owner(1));
  EXPECT_FALSE(cache.FindEngineFont(32, 0));
  EXPECT_EQ(cache.ContainsEngineFont(32, 0), 0);
}

TEST_F(Cache, ForgettingAnEngineFontDropsItFromEveryCache) {
  GFontCacheNT d(Owner(1)), e(Owner(2));
  // Drop reaches the caches through this list, so it must be filled before ForgetEngineFont is
  // called.
  sCaches = {&d, &e};
  d.PutEngineFont(32, new CountedFont(), 0);
  d.PutEngineFont(32, new CountedFont(), 16);
  e.PutEngineFont(32, new CountedFont(), 16);
  d.PutEngineFont(64, new CountedFont(), 0);
  EXPECT_EQ(CountedFont::alive, 4);
  ForgetEngineFont(32);
  // Three of the four fonts were under key 32, at d's slots 0 and 16 and e's slot 16; d's font
  // under key 64 stays.
  EXPECT_EQ(CountedFont::alive, 1);
  EXPECT_EQ(d.EngineFontCount(), 1u);
  EXPECT_EQ(e.EngineFontCount(), 0u);
  std::unique_ptr<GFont> left(d.FindEngineFont(64, 0));
  EXPECT_TRUE(left);
}

TEST_F(Cache, MoveAllToHandsEveryFontToTheOtherOwner) {
  GFontCacheNT source(Owner(1)), target(Owner(2));
  auto* a = new CountedFont();
  source.PutEngineFont(32, a, 0);
  source.PutEngineFont(64, new CountedFont(), 16);
  source.PutA(7, new CountedFont());
  source.PutC(8, new CountedFont());
  target.PutEngineFont(32, new CountedFont(), 0);  // replaced by the source's
  source.MoveAllTo(&target);
  EngineFontMetrics* registry = EngineFontMetrics::Instance();
  EXPECT_EQ(registry->IsRegistered(32, 0, Owner(2)), 1);
  EXPECT_EQ(registry->IsRegistered(64, 16, Owner(2)), 1);
  EXPECT_EQ(registry->IsRegistered(32, 0, Owner(1)), 0);
  EXPECT_EQ(registry->IsRegistered(64, 16, Owner(1)), 0);
  EXPECT_EQ(source.EngineFontCount() + source.EntryCountA() + source.EntryCountC(), 0u);
  EXPECT_EQ(target.EngineFontCount(), 2u);
  EXPECT_EQ(target.ContainsA(7) + target.ContainsC(8), 2);
  std::unique_ptr<GFont> moved(target.FindEngineFont(32, 0));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->GetImp(), a->GetImp());
  // The raw pointer is still good because the target's table now holds the font.
  EXPECT_EQ(a->GetDevice(), Owner(2));
  // Five fonts were made, and the target's own font under key 32 was deleted when the source's
  // took its place.
  EXPECT_EQ(CountedFont::alive, 4);
}

TEST_F(Cache, ClearAndDestructionForgetTheOwner) {
  auto cache = std::make_unique<GFontCacheNT>(Owner(1));
  cache->PutEngineFont(32, new CountedFont(), 0);
  cache->Clear();
  EXPECT_EQ(EngineFontMetrics::Instance()->IsRegistered(32, 0, Owner(1)), 0);
  EXPECT_EQ(CountedFont::alive, 0);
  cache->PutEngineFont(96, new CountedFont(), 4);
  // The registry outlives the cache, so it can be asked whether the destructor removed the owner's
  // registration.
  cache.reset();
  EXPECT_EQ(EngineFontMetrics::Instance()->IsRegistered(96, 4, Owner(1)), 0);
  EXPECT_EQ(CountedFont::alive, 0);
  // The keyed tables A and C and the attribute makers.
  GFontCacheNT other(Owner(3));
  // The null answer still creates an empty entry, which is why ContainsA finds the key next.
  EXPECT_EQ(other.GetOrInsertA(5), nullptr);
  EXPECT_EQ(other.ContainsA(5), 1);
  std::unique_ptr<GNoBrush> brush(other.MakeNoBrush());
  std::unique_ptr<GNoPen> pen(other.MakeNoPen());
  EXPECT_TRUE(brush && pen);
}

}  // namespace
