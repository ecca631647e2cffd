// TrueType font files: the reader that parses a font's tables, glyphs,
// metrics and character map once per process, and the persistent handle
// through which the page-description devices use it.
//
// The reader gets the font's bytes from a font source that a platform
// supplies by deriving from GTTFontReader (the table operations and the
// glyph services below, all taking the caller's font argument unchanged).
// Everything else is the reader's own: the table and glyph caches, the
// cached header values, the cmap lookup and the vertical substitutions.
// Callers reach the reader only through GTTFontFile handles, which hold the
// reader's lock around each operation; the reader's algorithms therefore
// assume that the lock is held.
//
// Stored parts, each after the root part:
//   GTTFontReader  version:u32 (1) generation:u32 identity:u32 location-format:u8
//                  2 x (value:i32 first:i16 second:i16 third:u16)   the spare groups
//                  4 x (flag:i32 value:i16)   glyph count, typographic descender,
//                                             horizontal and vertical metric counts
//                  table-cache:object-reference (class 872 or nil)
//                  glyph-cache:object-reference (class 869 or nil)
//   GTTFontFile    version:u32 (1) identity:u32 generation:u32
//                  (a handle without a reader writes kNoReader and 0)
// Another stored version ends the part's restore.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/object/persist/persist.h"

class GGlyphCache;
class GGlyphCacheNode;
class GLock;
class GTableData;
class GTTFontFilePool;
class GTTTableCache;

// A glyph to load: the font argument, the glyph and character, and what the
// caller hands through to the platform's glyph service.
struct GGlyphRequest {
  void* font = nullptr;
  uint16_t glyph = 0;
  uint16_t code = 0;
  int32_t value = 0;  // non-zero asks the platform's glyph service as well
  int32_t codeType = 0;
  const void* params = nullptr;  // download parameters, for the platform only
  int32_t finalFlag = 0;         // non-zero: the platform is not asked
};

// One of the reader's two spare value groups: copied, compared and stored,
// never interpreted.
struct GTTSpareGroup {
  int32_t value = 0;
  int16_t first = 0;
  int16_t second = 0;
  uint16_t third = 0;
  bool operator==(const GTTSpareGroup&) const = default;
};

// A header value read once from its table.
template <class T>
struct GTTCachedValue {
  int32_t present = 0;
  T value = 0;
  bool operator==(const GTTCachedValue&) const = default;
};

class GTTFontReader : public MPersistentObject {
 public:
  // The known tables, by their index in the reader's list.
  enum : uint32_t {
    kCmap = 0,
    kHead = 1,
    kGlyf = 2,
    kLoca = 3,
    kMaxp = 4,
    kMort = 5,
    kName = 6,
    kOS2 = 7,
    kPost = 8,
    kCvt = 9,
    kEdt0 = 10,
    kEdt1 = 11,
    kCryp = 12,
    kFpgm = 13,
    kGdir = 14,
    kHdmx = 15,
    kHhea = 16,
    kHmtx = 17,
    kVhea = 18,
    kVmtx = 19,
    kKern = 20,
    kLTSH = 21,
    kGSUB = 22,
    kPrep = 23,
    kPCLT = 24,
  };
  static constexpr uint32_t kKnownTableCount = 25;
  // Tables of this size or more are read piecewise and never cached, except
  // by the preload.
  static constexpr uint32_t kWholeTableLimit = 250000;
  static constexpr uint8_t kUnknownLocationFormat = 0xFF;
  // The code types of the character-to-glyph mapping besides the
  // converter's (unicode.h).
  static constexpr int32_t kCodeGlyphIndex = 1;

  // The four-character code of a known table (its bytes in order, the first
  // in the high byte); 0 for an index outside the list.
  static uint32_t TagOf(uint32_t index);

  GTTFontReader();
  explicit GTTFontReader(uint32_t identity);
  // The base part and the cached values; no caches, users or job lists.
  GTTFontReader(const GTTFontReader& other);
  GTTFontReader& operator=(const GTTFontReader&) = delete;
  ~GTTFontReader() override;

  RWClassID IsA() const override;  // 860
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 860, 751
  // Base part, location format, spare groups, the four header values with
  // their flags, and both caches (absent in both or equal).
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Takes over the other reader's caches (merged into this one's), location
  // format, spare groups and header values.
  virtual void Assign(GTTFontReader& other);

  // The font source. Table tags as TagOf gives them.
  // The table's length in bytes; 0 when the font has none.
  virtual uint32_t GetTableLength(void* font, uint32_t tag) = 0;
  // Reads `length` bytes of the whole table into a new block; the bytes read.
  virtual uint32_t GetTableData(void* font, uint32_t tag, std::unique_ptr<GTableData>* out,
                                uint32_t length) = 0;
  // Reads a byte range of a table; the bytes read.
  virtual uint32_t ReadTableBytes(void* font, uint32_t tag, uint32_t offset, uint8_t* destination,
                                  uint32_t length) = 0;
  // Non-zero when tables may be kept in the table cache.
  virtual int32_t IsCachingAllowed() = 0;
  // The platform's glyph services; the reader passes their arguments
  // through. Underline and strike-out position and size: 1 when known.
  virtual int32_t GetUnderlineMetrics(void* font, int32_t value, int16_t* position,
                                      int16_t* size) = 0;
  virtual int32_t GetStrikeoutMetrics(void* font, int32_t value, int16_t* position,
                                      int16_t* size) = 0;
  // The outline of a glyph (glyph index, or the code itself for code types
  // outside 1 and 16 to 23, with the character code) into a new block: the
  // bytes in it, 0 when there is none. LoadGlyph counts a block with data
  // as the platform having the glyph.
  virtual uint32_t GetGlyphOutline(void* font, int32_t cacheFlag, uint16_t glyph,
                                   std::unique_ptr<GTableData>* out, const void* params,
                                   uint16_t code, int32_t value) = 0;
  // The bytes GetGlyphOutline will need; 0 when there is no outline.
  virtual uint32_t GetGlyphOutlineSize(void* font, uint16_t glyph, const void* params) = 0;

  // The glyph's bytes in 'glyf' (from the glyph cache when it holds them)
  // into *out: the length; 0 with an empty block for an empty glyph, 0 and
  // no block on failure. With cacheFlag the data go into the glyph cache.
  virtual uint32_t GetGlyphData(void* font, int32_t cacheFlag, uint16_t glyph,
                                std::unique_ptr<GTableData>* out);
  // The glyph's offset in 'glyf'; 0 on failure.
  virtual uint32_t GetGlyphOffset(void* font, uint16_t glyph);
  // The cmap subtable for a code type: its offset in 'cmap', format,
  // platform and encoding; 0 when the table has no platform-3 subtable.
  struct CmapChoice {
    uint32_t offset = 0;
    uint16_t format = 0;
    uint16_t platform = 0;
    uint16_t encoding = 0;
  };
  virtual int32_t SelectCmapSubtable(const GTableData& cmap, int32_t codeType, CmapChoice* out);

  // The handle operations (GTTFontFile), run with the lock held.
  int32_t HasRequiredTables(void* font);
  uint32_t ReadTableRange(void* font, uint32_t index, uint32_t offset, int32_t cache,
                          uint8_t* destination, uint32_t length);
  uint32_t GetTable(void* font, uint32_t index, int32_t cache, std::unique_ptr<GTableData>* out);
  uint32_t GetKnownTableLength(void* font, uint32_t index);
  int32_t GetFontBoundingBox(void* font, int16_t box[4]);
  int32_t PreloadTables(void* font, int32_t codeType);
  int32_t GetGlyphCount(void* font, uint16_t* count);
  int32_t GetTypoDescender(void* font, int16_t* descender);
  int32_t GetHorizontalMetrics(void* font, uint16_t glyph, int16_t* advance, int16_t* bearing);
  int32_t GetVerticalMetrics(void* font, uint16_t glyph, int16_t* advance, int16_t* bearing);
  uint16_t GetGlyphIndex(void* font, int32_t vertical, uint16_t code, int32_t codeType);
  int32_t LoadGlyph(const GGlyphRequest& request);
  // Stores a glyph's data and extra block (each may be null).
  void CacheGlyph(uint16_t glyph, std::unique_ptr<GTableData> data,
                  std::unique_ptr<GTableData> extra);
  std::unique_ptr<GTableData> FindCachedGlyph(uint16_t glyph) const;
  std::unique_ptr<GTableData> FindCachedGlyphExtra(uint16_t glyph) const;

  // The reader's lock. Lock answers 1 when held, 0 when it could not be
  // acquired (reported with code 301); the caller then does nothing.
  int32_t Lock();
  void Unlock();
  int32_t IsLocked() const { return fLocked; }

  uint32_t GetIdentity() const { return fIdentity; }
  uint32_t GetGeneration() const { return fGeneration; }
  void SetGeneration(uint32_t generation) { fGeneration = generation; }
  int32_t IsPreloaded() const { return fPreloaded; }
  uint8_t GetLocationFormat() const { return fLocationFormat; }
  const GTTSpareGroup& GetSpareGroup(int which) const { return fSpare[which ? 1 : 0]; }
  void SetSpareGroup(int which, const GTTSpareGroup& group) { fSpare[which ? 1 : 0] = group; }
  const GTTTableCache* GetTableCache() const { return fTables.get(); }
  const GGlyphCache* GetGlyphCache() const { return fGlyphs.get(); }

  // Users: handles and the pool's entry. 32-bit, pinned at the maximum (a
  // pinned reader is never destroyed by its count).
  uint32_t GetUseCount() const { return fUseCount; }
  void SetUseCount(uint32_t count) { fUseCount = count; }
  void TakeUse();
  // The count after the change; a count of 0 stays 0.
  uint32_t GiveUse();

  // The jobs that used the font since their last save, and the jobs that
  // restored it and still hold it.
  void AddSaver(uint32_t jobId);
  int32_t HasSaver(uint32_t jobId) const;
  void RemoveSaver(uint32_t jobId);
  void AddHolder(uint32_t jobId);
  void RemoveHolder(uint32_t jobId);
  uint32_t HolderCount() const { return static_cast<uint32_t>(fHolders.size()); }

 protected:
  // Puts a table into the table cache; the generation rises when the cache
  // gained an entry.
  void CacheTable(uint32_t index, std::unique_ptr<GTableData> block);
  // A view of a cached table, or none when the cache does not hold it.
  std::unique_ptr<GTableData> FindCachedTable(uint32_t index) const;
  // Reads the location format from 'head' once; 0 when it cannot be read.
  int32_t EnsureLocationFormat(void* font);
  // The glyph's start and end offsets in 'glyf' from 'loca'.
  int32_t GlyphBounds(void* font, uint16_t glyph, uint32_t* start, uint32_t* end);
  void RaiseGeneration();

 private:
  int32_t ReadU16(void* font, uint32_t index, uint32_t offset, uint16_t* out);
  int32_t CachedHeaderValue(void* font, uint32_t index, uint32_t offset,
                            GTTCachedValue<uint16_t>& slot, uint16_t* out);
  int32_t Metrics(void* font, uint32_t countTable, uint32_t metricsTable,
                  GTTCachedValue<uint16_t>& count, uint16_t glyph, int16_t* advance,
                  int16_t* bearing);
  int32_t LoadGlyphAt(const GGlyphRequest& request, std::vector<uint16_t>& ancestors);
  uint16_t PrepareCode(const CmapChoice& choice, const GTableData& os2, uint16_t code,
                       int32_t codeType, int32_t* ok);
  uint16_t VerticalGlyph(void* font, uint16_t glyph);
  // A view of a cached table or a copy read for the caller; none when the
  // font lacks the table.
  std::unique_ptr<GTableData> TableView(void* font, uint32_t index);
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  std::unique_ptr<GLock> fLock;
  int32_t fLocked = 0;
  uint32_t fGeneration = 0;
  uint32_t fIdentity = 0;
  std::vector<uint32_t> fSavers;
  std::vector<uint32_t> fHolders;
  uint8_t fLocationFormat = kUnknownLocationFormat;
  GTTSpareGroup fSpare[2];
  GTTCachedValue<uint16_t> fGlyphCount;
  GTTCachedValue<uint16_t> fTypoDescender;  // signed in the font
  GTTCachedValue<uint16_t> fHorizontalCount;
  GTTCachedValue<uint16_t> fVerticalCount;
  uint32_t fUseCount = 0;
  int32_t fPreloaded = 0;
  std::unique_ptr<GTTTableCache> fTables;
  std::unique_ptr<GGlyphCache> fGlyphs;
};

class GTTFontFile : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GTTFontFile)

 public:
  // The identity a handle without a reader saves.
  static constexpr uint32_t kNoReader = 0xFFFFFFFF;

  GTTFontFile();
  // A handle on the reader (one more user of it), released to the pool.
  GTTFontFile(GTTFontFilePool* pool, GTTFontReader* reader);
  // The base part only: the copy has no reader.
  GTTFontFile(const GTTFontFile& other);
  GTTFontFile& operator=(const GTTFontFile&) = delete;
  ~GTTFontFile() override;

  RWspace BinaryStoreSize() const override;  // the base's + 12
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 859, 751
  // The same handle, or the same class and base data with readers that are
  // the same object or compare equal.
  bool IsEqualTo(const MPersistentObject* other) const override;

  GTTFontReader* GetReader() const { return fReader; }
  GTTFontFilePool* GetPool() const { return fPool; }

  // Each operation holds the reader's lock for its duration and answers 0
  // (no data) without a reader or when the lock cannot be taken.
  int32_t HasRequiredTables(void* font);
  uint32_t ReadTableBytes(void* font, uint32_t index, uint32_t offset, int32_t cache,
                          uint8_t* destination, uint32_t length);
  uint32_t GetTable(void* font, uint32_t index, int32_t cache, std::unique_ptr<GTableData>* out);
  // The whole table, kept in the reader's cache for the next caller when the
  // source allows it.
  uint32_t LoadTable(void* font, uint32_t index, std::unique_ptr<GTableData>* out);
  uint32_t GetTableLength(void* font, uint32_t index);
  int32_t GetFontBoundingBox(void* font, int16_t box[4]);
  int32_t PreloadTables(void* font, int32_t codeType);
  int32_t GetGlyphCount(void* font, uint16_t* count);
  int32_t GetTypoDescender(void* font, int16_t* descender);
  int32_t GetHorizontalMetrics(void* font, uint16_t glyph, int16_t* advance, int16_t* bearing);
  int32_t GetVerticalMetrics(void* font, uint16_t glyph, int16_t* advance, int16_t* bearing);
  uint16_t GetGlyphIndex(void* font, int32_t vertical, uint16_t code, int32_t codeType);
  uint32_t GetGlyphData(void* font, int32_t cacheFlag, uint16_t glyph,
                        std::unique_ptr<GTableData>* out);
  uint32_t GetGlyphOffset(void* font, uint16_t glyph);
  int32_t LoadGlyph(const GGlyphRequest& request);
  void CacheGlyph(uint16_t glyph, std::unique_ptr<GTableData> data,
                  std::unique_ptr<GTableData> extra);
  std::unique_ptr<GTableData> FindCachedGlyph(uint16_t glyph);
  std::unique_ptr<GTableData> FindCachedGlyphExtra(uint16_t glyph);
  // Records that the job used the font, then offers the reader to the pool.
  void MarkUsed(uint32_t jobId);
  // The platform's services, passed through.
  int32_t GetUnderlineMetrics(void* font, int32_t value, int16_t* position, int16_t* size);
  int32_t GetStrikeoutMetrics(void* font, int32_t value, int16_t* position, int16_t* size);
  uint32_t GetGlyphOutline(void* font, int32_t cacheFlag, uint16_t glyph,
                           std::unique_ptr<GTableData>* out, const void* params, uint16_t code,
                           int32_t value);
  uint32_t GetGlyphOutlineSize(void* font, uint16_t glyph, const void* params);

 private:
  template <class F>
  auto Locked(F&& run) -> decltype(run(*static_cast<GTTFontReader*>(nullptr)));
  void Release();
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  GTTFontReader* fReader = nullptr;  // one use of it is this handle's
  GTTFontFilePool* fPool = nullptr;
};

void RegisterTrueTypeClasses();
