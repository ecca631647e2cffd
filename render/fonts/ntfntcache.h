// The device's font cache: one font object (GBitmapFont or GTTFont) per
// engine font and charset slot, reported to the engine font registry so
// that a font the engine destroys leaves every device's cache. Two further
// keyed tables (A and C) take part only in the copy and clear operations.
//
// Keyed tables: 64 buckets, bucket = (key >> 3) mod 64. An entry holds its
// font once (the object's reference count); the font is destroyed when its
// last holder lets it go. Engine fonts are stored under key + slot, the key
// being the font's unique id shifted left by 5 bits and the slot 0-19.
//
// A cache is used on its device's thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class GFont;
class GJobState;
class GNoBrush;
class GNoPen;

class GFontCache {
 public:
  static constexpr uint32_t kBucketCount = 64;
  static uint32_t BucketOf(uint32_t key) { return (key >> 3) % kBucketCount; }
  // Gives up one hold on the font (as Take* hands it over), destroying it
  // with its last holder.
  static void Release(GFont* font);

  explicit GFontCache(GJobState* owner);
  GFontCache(const GFontCache&) = delete;
  GFontCache& operator=(const GFontCache&) = delete;
  // Every entry is released.
  virtual ~GFontCache();

  // Stores the font (held once; null stores an empty entry) under the key,
  // releasing what was there.
  virtual void PutA(uint32_t key, GFont* font);
  virtual void PutEngineFont(uint32_t key, GFont* font, uint32_t slot);
  virtual void PutC(uint32_t key, GFont* font);
  // 1 when the key was there; its entry is removed and released.
  virtual int32_t RemoveA(uint32_t key);
  virtual int32_t RemoveEngineFont(uint32_t key, uint32_t slot);
  virtual int32_t RemoveC(uint32_t key);
  // The font with its entry removed; the caller holds it once (Release).
  virtual GFont* TakeA(uint32_t key);
  virtual GFont* TakeEngineFont(uint32_t key, uint32_t slot);
  virtual GFont* TakeC(uint32_t key);
  // A new handle on the font's implementation (caller owns), or null.
  virtual GFont* FindA(uint32_t key);
  virtual GFont* FindEngineFont(uint32_t key, uint32_t slot);
  virtual GFont* FindC(uint32_t key);
  // The font stored under the key, made an empty entry when absent; no copy.
  virtual GFont* GetOrInsertC(uint32_t key);
  virtual GFont* GetOrInsertA(uint32_t key);
  virtual GNoBrush* MakeNoBrush();
  virtual GNoPen* MakeNoPen();
  // Empties the three tables.
  virtual void Clear();
  virtual int32_t ContainsEngineFont(uint32_t key, uint32_t slot);
  virtual int32_t ContainsA(uint32_t key);
  virtual int32_t ContainsC(uint32_t key);
  // CopyCTo, CopyATo and MoveEngineFontsTo the other cache, then Clear.
  virtual void MoveAllTo(GFontCache* other);
  virtual uint16_t GetNextFontId();
  virtual void AdvanceFontId();
  virtual void ResetFontId();
  // Every entry of table A into the other's table A (held once more).
  virtual void CopyATo(GFontCache* other);
  virtual void MoveEngineFontsTo(GFontCache* other);
  virtual void CopyCTo(GFontCache* other);

  GJobState* GetOwner() const { return fOwner; }
  uint32_t EntryCountA() const { return fA.count; }
  uint32_t EngineFontCount() const { return fEngine.count; }
  uint32_t EntryCountC() const { return fC.count; }
  // Entries of a bucket of the engine-font table.
  uint32_t EngineFontBucketSize(uint32_t bucket) const;

 protected:
  struct Entry {
    uint32_t key;
    GFont* font;  // held once, or null
  };
  struct Table {
    std::vector<Entry> buckets[kBucketCount];
    uint32_t count = 0;
    Entry* Find(uint32_t key);
    Entry& FindOrMake(uint32_t key);
    void Put(uint32_t key, GFont* font);
    // The font, held once more, with the entry unlinked and its hold given.
    bool Take(uint32_t key, GFont** out);
    void ClearAll();
  };
  static void Hold(GFont* font);
  static GFont* CopyOf(GFont* font);
  static void CopyTable(Table& from, Table& to);
  Table& EngineTable() { return fEngine; }

 private:
  Table fA;
  Table fEngine;
  Table fC;
  GJobState* fOwner;
  uint16_t fNextFontId = 1;
};

class GFontCacheNT : public GFontCache {
 public:
  // The first cache of the process makes the engine font registry.
  explicit GFontCacheNT(GJobState* owner);
  // The registry forgets the owner.
  ~GFontCacheNT() override;

  // Clears the font's number, stores it under key + slot and registers
  // (key, slot) for the owner.
  void PutEngineFont(uint32_t key, GFont* font, uint32_t slot) override;
  // Detaches the font from its engine font, removes and releases it; then
  // the registration goes.
  int32_t RemoveEngineFont(uint32_t key, uint32_t slot) override;
  GFont* TakeEngineFont(uint32_t key, uint32_t slot) override;
  // None unless the registry holds (key, slot) for the owner.
  GFont* FindEngineFont(uint32_t key, uint32_t slot) override;
  void Clear() override;
  int32_t ContainsEngineFont(uint32_t key, uint32_t slot) override;
  uint16_t GetNextFontId() override;
  void AdvanceFontId() override;
  // Every (key, slot) registered for the owner goes to the other cache (a
  // font there under the same key and slot is replaced), which registers
  // it for its owner; then this table is emptied and the owner forgotten.
  void MoveEngineFontsTo(GFontCache* other) override;

  // RemoveEngineFont without telling the registry: the device's answer to
  // the registry's call-back.
  int32_t DropEngineFont(uint32_t key, uint32_t slot);
};

// The engine destroyed the font of this key (unique id << 5): every owner
// that holds it in any slot is called back.
void ForgetEngineFont(uint32_t key);
