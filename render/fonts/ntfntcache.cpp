// The device's font cache over the engine font registry.
#include "render/fonts/ntfntcache.h"

#include <new>

#include "framework/object/persist/unitlock.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/text/font.h"
#include "render/fonts/ntfntmtr.h"

namespace {
// Stores font pointers in three keyed tables and counts their holders, so that a font is deleted
// when its last holder lets go. Storing adds a hold, taking passes one to the caller, and finding
// returns a separate copy that the caller owns. GFontCacheNT also reports its engine fonts to the
// EngineFontMetrics registry, and its lookups need both the table entry and the registration, so
// the two have to change together. The lock covers the reference counts, not the tables.
constinit GUnitLock sLock;  // the reference counts of held fonts
}  // namespace

// --- Keyed tables ------------------------------------------------------------

void GFontCache::Hold(GFont* font) {
  if (!font) return;
  GUnitLock::Holder hold(sLock);
  font->AddReference();
}

// The decrement's result is read under the lock, so of two threads letting go at once just one
// sees the count reach zero. The delete waits until the lock is free, so the font's destructor
// does not run with sLock held.
void GFontCache::Release(GFont* font) {
  if (!font) return;
  bool last = false;
  {
    GUnitLock::Holder hold(sLock);
    last = font->RemoveReference() <= 0;
  }
  if (last) delete font;
}

GFont* GFontCache::CopyOf(GFont* font) {
  return font ? static_cast<GFont*>(font->Copy()) : nullptr;
}

// The result points into the bucket's vector, so it is good only until an entry is added to or
// erased from that bucket.
GFontCache::Entry* GFontCache::Table::Find(uint32_t key) {
  for (Entry& e : buckets[BucketOf(key)])
    if (e.key == key) return &e;
  return nullptr;
}

GFontCache::Entry& GFontCache::Table::FindOrMake(uint32_t key) {
  if (Entry* e = Find(key)) return *e;
  auto& bucket = buckets[BucketOf(key)];
  bucket.push_back(Entry{key, nullptr});
  ++count;
  return bucket.back();
}

void GFontCache::Table::Put(uint32_t key, GFont* font) {
  Entry& e = FindOrMake(key);
  if (e.font == font) return;
  GFont* old = e.font;
  // The new font is held and stored before the old one is released, so the entry does not point to
  // a deleted font while the old font's destructor runs.
  Hold(font);
  e.font = font;
  Release(old);
}

// An entry whose font is null also gives true, so the result, not *out, tells a missing key from
// an empty entry.
bool GFontCache::Table::Take(uint32_t key, GFont** out) {
  *out = nullptr;
  auto& bucket = buckets[BucketOf(key)];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->key != key) continue;
    GFont* font = it->font;
    // The extra hold keeps the font alive while the entry gives up its own: a count of 1 goes to 2
    // and back to 1, and that remaining hold is the caller's to release.
    Hold(font);
    bucket.erase(it);
    --count;
    Release(font);
    *out = font;
    return true;
  }
  return false;
}

void GFontCache::Table::ClearAll() {
  // The table is emptied before the first release, so a destructor run from here meets no stale
  // entries.
  std::vector<GFont*> held;
  for (auto& bucket : buckets) {
    for (Entry& e : bucket) held.push_back(e.font);
    bucket.clear();
  }
  count = 0;
  for (GFont* font : held) Release(font);
}

void GFontCache::CopyTable(Table& from, Table& to) {
  for (auto& bucket : from.buckets)
    for (Entry& e : bucket) to.Put(e.key, e.font);
}

// --- GFontCache ----------------------------------------------------------------

GFontCache::GFontCache(GJobState* owner) : fOwner(owner) {}

GFontCache::~GFontCache() {
  fA.ClearAll();
  fEngine.ClearAll();
  fC.ClearAll();
}

uint32_t GFontCache::EngineFontBucketSize(uint32_t bucket) const {
  return bucket < kBucketCount ? static_cast<uint32_t>(fEngine.buckets[bucket].size()) : 0;
}

void GFontCache::PutA(uint32_t key, GFont* font) { fA.Put(key, font); }
void GFontCache::PutEngineFont(uint32_t key, GFont* font, uint32_t slot) {
  // Key 32 with slot 16 is stored as 48. Keys are multiples of 32 and slots stop at 19, so two
  // pairs cannot share a sum.
  fEngine.Put(key + slot, font);
}
void GFontCache::PutC(uint32_t key, GFont* font) { fC.Put(key, font); }

int32_t GFontCache::RemoveA(uint32_t key) {
  GFont* font = nullptr;
  if (!fA.Take(key, &font)) return 0;
  Release(font);
  return 1;
}
int32_t GFontCache::RemoveEngineFont(uint32_t key, uint32_t slot) {
  GFont* font = nullptr;
  if (!fEngine.Take(key + slot, &font)) return 0;
  Release(font);
  return 1;
}
int32_t GFontCache::RemoveC(uint32_t key) {
  GFont* font = nullptr;
  if (!fC.Take(key, &font)) return 0;
  Release(font);
  return 1;
}

GFont* GFontCache::TakeA(uint32_t key) {
  GFont* font = nullptr;
  fA.Take(key, &font);
  return font;
}
GFont* GFontCache::TakeEngineFont(uint32_t key, uint32_t slot) {
  GFont* font = nullptr;
  fEngine.Take(key + slot, &font);
  return font;
}
GFont* GFontCache::TakeC(uint32_t key) {
  GFont* font = nullptr;
  fC.Take(key, &font);
  return font;
}

GFont* GFontCache::FindA(uint32_t key) {
  Entry* e = fA.Find(key);
  return e ? CopyOf(e->font) : nullptr;
}
GFont* GFontCache::FindEngineFont(uint32_t key, uint32_t slot) {
  Entry* e = fEngine.Find(key + slot);
  return e ? CopyOf(e->font) : nullptr;
}
GFont* GFontCache::FindC(uint32_t key) {
  Entry* e = fC.Find(key);
  return e ? CopyOf(e->font) : nullptr;
}

// The pointer is borrowed, with no hold added. A miss leaves an empty entry behind, so ContainsC
// answers 1 afterwards.
GFont* GFontCache::GetOrInsertC(uint32_t key) { return fC.FindOrMake(key).font; }
GFont* GFontCache::GetOrInsertA(uint32_t key) { return fA.FindOrMake(key).font; }

GNoBrush* GFontCache::MakeNoBrush() { return new (std::nothrow) GNoBrush(); }
GNoPen* GFontCache::MakeNoPen() { return new (std::nothrow) GNoPen(); }

void GFontCache::Clear() {
  fA.ClearAll();
  fEngine.ClearAll();
  fC.ClearAll();
}

int32_t GFontCache::ContainsEngineFont(uint32_t key, uint32_t slot) {
  return fEngine.Find(key + slot) ? 1 : 0;
}
int32_t GFontCache::ContainsA(uint32_t key) { return fA.Find(key) ? 1 : 0; }
int32_t GFontCache::ContainsC(uint32_t key) { return fC.Find(key) ? 1 : 0; }

void GFontCache::MoveAllTo(GFontCache* other) {
  if (!other || other == this) return;
  // The other cache gets its holds before Clear gives up this one's, so a font with no other
  // holder survives the move.
  CopyCTo(other);
  CopyATo(other);
  MoveEngineFontsTo(other);
  Clear();
}

uint16_t GFontCache::GetNextFontId() { return fNextFontId; }
void GFontCache::AdvanceFontId() { ++fNextFontId; }
void GFontCache::ResetFontId() { fNextFontId = 1; }

void GFontCache::CopyATo(GFontCache* other) {
  if (other && other != this) CopyTable(fA, other->fA);
}
void GFontCache::CopyCTo(GFontCache* other) {
  if (other && other != this) CopyTable(fC, other->fC);
}

void GFontCache::MoveEngineFontsTo(GFontCache* other) {
  if (!other || other == this) return;
  for (auto& bucket : fEngine.buckets)
    for (Entry& e : bucket) {
      if (e.font) e.font->SetDevice(other->GetOwner());
      other->fEngine.Put(e.key, e.font);
    }
  fEngine.ClearAll();
}

// --- GFontCacheNT --------------------------------------------------------------

GFontCacheNT::GFontCacheNT(GJobState* owner) : GFontCache(owner) {
  if (!EngineFontMetrics::Instance()) EngineFontMetrics::Create();
}

GFontCacheNT::~GFontCacheNT() {
  // Runs before the base destructor releases the fonts. Without it the registry would still list
  // an owner whose cache is gone.
  if (EngineFontMetrics* registry = EngineFontMetrics::Instance())
    registry->ForgetOwner(GetOwner());
}

void GFontCacheNT::PutEngineFont(uint32_t key, GFont* font, uint32_t slot) {
  if (font) font->SetDeviceValue1(0);
  GFontCache::PutEngineFont(key, font, slot);
  if (EngineFontMetrics* registry = EngineFontMetrics::Instance())
    registry->Register(key, slot, GetOwner());
}

int32_t GFontCacheNT::DropEngineFont(uint32_t key, uint32_t slot) {
  GFont* font = nullptr;
  if (!EngineTable().Take(key + slot, &font)) return 0;
  // Other holders may keep the font alive, so its link to the engine font is cut here, while the
  // hold from Take still keeps the object valid.
  if (font) font->SetCreatorFont(nullptr);
  Release(font);
  return 1;
}

int32_t GFontCacheNT::RemoveEngineFont(uint32_t key, uint32_t slot) {
  const int32_t removed = DropEngineFont(key, slot);
  if (removed)
    if (EngineFontMetrics* registry = EngineFontMetrics::Instance())
      registry->Unregister(key, slot, GetOwner());
  return removed;
}

GFont* GFontCacheNT::TakeEngineFont(uint32_t key, uint32_t slot) {
  GFont* font = GFontCache::TakeEngineFont(key, slot);
  if (EngineFontMetrics* registry = EngineFontMetrics::Instance())
    registry->Unregister(key, slot, GetOwner());
  return font;
}

GFont* GFontCacheNT::FindEngineFont(uint32_t key, uint32_t slot) {
  EngineFontMetrics* registry = EngineFontMetrics::Instance();
  // An entry without a registration counts as absent, even though the table still has it.
  if (!registry || !registry->IsRegistered(key, slot, GetOwner())) return nullptr;
  return GFontCache::FindEngineFont(key, slot);
}

int32_t GFontCacheNT::ContainsEngineFont(uint32_t key, uint32_t slot) {
  EngineFontMetrics* registry = EngineFontMetrics::Instance();
  if (!registry || !registry->IsRegistered(key, slot, GetOwner())) return 0;
  return GFontCache::ContainsEngineFont(key, slot);
}

void GFontCacheNT::Clear() {
  GFontCache::Clear();
  if (EngineFontMetrics* registry = EngineFontMetrics::Instance())
    registry->ForgetOwner(GetOwner());
}

uint16_t GFontCacheNT::GetNextFontId() { return GFontCache::GetNextFontId(); }
void GFontCacheNT::AdvanceFontId() { GFontCache::AdvanceFontId(); }

void GFontCacheNT::MoveEngineFontsTo(GFontCache* other) {
  if (!other || other == this) return;
  EngineFontMetrics* registry = EngineFontMetrics::Instance();
  std::vector<std::pair<uint32_t, uint32_t>> held;
  // Everything this owner holds moves; a font of the other cache under the
  // same key and slot is replaced.
  if (registry) registry->CollectHeld(GetOwner(), nullptr, &held);
  // The registry lists key and slot apart, as PutEngineFont needs them, while the table stores
  // just their sum. A listed pair with no table entry is skipped.
  for (auto [key, slot] : held) {
    GFont* font = nullptr;
    if (!EngineTable().Take(key + slot, &font)) continue;
    if (font) font->SetDevice(other->GetOwner());
    other->PutEngineFont(key, font, slot);
    Release(font);
  }
  // Entries the registry did not list are still here; they are released, not moved.
  EngineTable().ClearAll();
  if (registry) registry->ForgetOwner(GetOwner());
}

// Takes the key without a slot, since the registry supplies the slot of each holder in its
// call-backs. Without a registry it does nothing.
void ForgetEngineFont(uint32_t key) {
  if (EngineFontMetrics* registry = EngineFontMetrics::Instance()) registry->ForgetFont(key);
}
