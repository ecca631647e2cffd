// The TrueType handle: each operation under the reader's lock (stored form
// in ttftfile.h).
#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttflpool.h"
#include "framework/pipeline/text/ttftfile.h"

using namespace kvpipe;

// Passes font queries on to a shared reader and runs them under that reader's lock by way of
// Locked, so handles on several threads can use one font. A handle counts as one use of its
// reader: the constructor or a restore obtains that use, and Release gives it back, through the
// pool when there is one. MarkUsed records a job on the reader and offers the reader to the pool,
// which is what lets a later job save write it. The stored form carries no font data, only the
// reader's identity and generation, so a restore works only if a pool already holds a matching
// reader.
KV_DEFINE_PERSISTENT(GTTFontFile)
KV_DEFINE_ISKINDOF(GTTFontFile, MPersistentObject)

namespace {
constexpr uint32_t kVersion = 1;
}  // namespace

GTTFontFile::GTTFontFile() = default;

// The use is counted under the reader's lock. When the reader is null or cannot be locked, the
// handle keeps no reader and its queries answer zero or null.
GTTFontFile::GTTFontFile(GTTFontFilePool* pool, GTTFontReader* reader) : fPool(pool) {
  if (reader && reader->Lock()) {
    reader->TakeUse();
    reader->Unlock();
    fReader = reader;
  }
}

// Copies the base part only. Pool and reader are not taken over from the other handle, so the copy
// has no use to give back.
GTTFontFile::GTTFontFile(const GTTFontFile& other) : MPersistentObject(other) {}

GTTFontFile::~GTTFontFile() { Release(); }

// Clearing the field first makes a second call do nothing, which matters because both Restore and
// the destructor come here.
void GTTFontFile::Release() {
  GTTFontReader* reader = fReader;
  fReader = nullptr;
  if (!reader) return;
  // With a pool the count must change under the pool's lock, because the pool may also have to
  // drop its entries or its own hold on the reader.
  if (fPool) {
    fPool->Release(reader);
    return;
  }
  if (!reader->Lock()) return;  // reported; the reader is kept rather than freed unlocked
  // The remaining count is taken while locked, but the delete waits until after Unlock, which
  // still needs a live reader.
  const uint32_t left = reader->GiveUse();
  reader->Unlock();
  if (left == 0) delete reader;
}

// Handles are equal when they share a reader, when both have none, or when their two readers
// compare equal. The pool plays no part.
bool GTTFontFile::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = dynamic_cast<const GTTFontFile*>(other);
  if (!o) return false;
  return fReader == o->fReader || (fReader && o->fReader && fReader->IsEqualTo(o->fReader));
}

// Runs the callable on the reader between Lock and Unlock and hands back its result. The callable
// must return a value, since the result is stored before the lock is given back. The null pointer
// in the return type is never dereferenced; it only names the argument's type.
template <class F>
auto GTTFontFile::Locked(F&& run) -> decltype(run(*static_cast<GTTFontReader*>(nullptr))) {
  using Result = decltype(run(*fReader));
  // Result{} is 0 for the integer queries and null for the glyph pointers, so callers see a
  // missing reader or a failed lock as an empty answer.
  if (!fReader || !fReader->Lock()) return Result{};
  Result result = run(*fReader);
  fReader->Unlock();
  return result;
}

int32_t GTTFontFile::HasRequiredTables(void* font) {
  return Locked([&](GTTFontReader& r) { return r.HasRequiredTables(font); });
}
// When no lock is taken the callable does not run, so the answer is 0 and the destination bytes
// stay as they were.
uint32_t GTTFontFile::ReadTableBytes(void* font, uint32_t index, uint32_t offset, int32_t cache,
                                     uint8_t* destination, uint32_t length) {
  return Locked([&](GTTFontReader& r) {
    return r.ReadTableRange(font, index, offset, cache, destination, length);
  });
}
uint32_t GTTFontFile::GetTable(void* font, uint32_t index, int32_t cache,
                               std::unique_ptr<GTableData>* out) {
  return Locked([&](GTTFontReader& r) { return r.GetTable(font, index, cache, out); });
}
// GetTable with the cache flag set to 1. It goes through the handle's own method, so the lock is
// taken once, there.
uint32_t GTTFontFile::LoadTable(void* font, uint32_t index, std::unique_ptr<GTableData>* out) {
  return GetTable(font, index, 1, out);
}
uint32_t GTTFontFile::GetTableLength(void* font, uint32_t index) {
  return Locked([&](GTTFontReader& r) { return r.GetKnownTableLength(font, index); });
}
int32_t GTTFontFile::GetFontBoundingBox(void* font, int16_t box[4]) {
  return Locked([&](GTTFontReader& r) { return r.GetFontBoundingBox(font, box); });
}
int32_t GTTFontFile::PreloadTables(void* font, int32_t codeType) {
  return Locked([&](GTTFontReader& r) { return r.PreloadTables(font, codeType); });
}
// An answer of 0 can mean that the reader was never asked. The count is then unwritten, so test
// the answer before using it; the metrics calls below behave the same way.
int32_t GTTFontFile::GetGlyphCount(void* font, uint16_t* count) {
  return Locked([&](GTTFontReader& r) { return r.GetGlyphCount(font, count); });
}
int32_t GTTFontFile::GetTypoDescender(void* font, int16_t* descender) {
  return Locked([&](GTTFontReader& r) { return r.GetTypoDescender(font, descender); });
}
int32_t GTTFontFile::GetHorizontalMetrics(void* font, uint16_t glyph, int16_t* advance,
                                          int16_t* bearing) {
  return Locked(
      [&](GTTFontReader& r) { return r.GetHorizontalMetrics(font, glyph, advance, bearing); });
}
int32_t GTTFontFile::GetVerticalMetrics(void* font, uint16_t glyph, int16_t* advance,
                                        int16_t* bearing) {
  return Locked(
      [&](GTTFontReader& r) { return r.GetVerticalMetrics(font, glyph, advance, bearing); });
}
uint16_t GTTFontFile::GetGlyphIndex(void* font, int32_t vertical, uint16_t code, int32_t codeType) {
  return Locked([&](GTTFontReader& r) { return r.GetGlyphIndex(font, vertical, code, codeType); });
}
uint32_t GTTFontFile::GetGlyphData(void* font, int32_t cacheFlag, uint16_t glyph,
                                   std::unique_ptr<GTableData>* out) {
  return Locked([&](GTTFontReader& r) { return r.GetGlyphData(font, cacheFlag, glyph, out); });
}
uint32_t GTTFontFile::GetGlyphOffset(void* font, uint16_t glyph) {
  return Locked([&](GTTFontReader& r) { return r.GetGlyphOffset(font, glyph); });
}
int32_t GTTFontFile::LoadGlyph(const GGlyphRequest& request) {
  return Locked([&](GTTFontReader& r) { return r.LoadGlyph(request); });
}
// Takes ownership of both blocks. If the reader is missing or cannot be locked, they are destroyed
// when this returns and nothing is cached.
void GTTFontFile::CacheGlyph(uint16_t glyph, std::unique_ptr<GTableData> data,
                             std::unique_ptr<GTableData> extra) {
  Locked([&](GTTFontReader& r) {
    r.CacheGlyph(glyph, std::move(data), std::move(extra));
    // A dummy value, because Locked cannot store a void result.
    return 0;
  });
}
std::unique_ptr<GTableData> GTTFontFile::FindCachedGlyph(uint16_t glyph) {
  // The answer must not be a view into a cache that another job may change
  // once the lock is given back.
  return Locked([&](GTTFontReader& r) {
    auto view = r.FindCachedGlyph(glyph);
    // The clone is made while the lock is still held. Null stands both for a glyph that is not
    // cached and for a reader that could not be locked.
    return view ? view->Clone() : nullptr;
  });
}
// Copies under the lock for the same reason as FindCachedGlyph; the caller owns the copy.
std::unique_ptr<GTableData> GTTFontFile::FindCachedGlyphExtra(uint16_t glyph) {
  return Locked([&](GTTFontReader& r) {
    auto view = r.FindCachedGlyphExtra(glyph);
    return view ? view->Clone() : nullptr;
  });
}

void GTTFontFile::MarkUsed(uint32_t jobId) {
  // The reader's lock is given back before the pool's is taken: the pool's
  // lock always comes first.
  if (!Locked([&](GTTFontReader& r) {
        r.AddSaver(jobId);
        // Any nonzero value will do: it tells a recorded job from the 0 that Locked gives when it
        // did not run.
        return 1;
      }))
    return;
  // The handle's own pool comes before the process's. Calling this again for a pooled reader adds
  // no second use, since Add ignores an identity it already has. Without any pool only the job is
  // recorded.
  if (GTTFontFilePool* pool = fPool ? fPool : GetTTFontFilePool()) pool->Add(fReader);
}

int32_t GTTFontFile::GetUnderlineMetrics(void* font, int32_t value, int16_t* position,
                                         int16_t* size) {
  return Locked(
      [&](GTTFontReader& r) { return r.GetUnderlineMetrics(font, value, position, size); });
}
int32_t GTTFontFile::GetStrikeoutMetrics(void* font, int32_t value, int16_t* position,
                                         int16_t* size) {
  return Locked(
      [&](GTTFontReader& r) { return r.GetStrikeoutMetrics(font, value, position, size); });
}
uint32_t GTTFontFile::GetGlyphOutline(void* font, int32_t cacheFlag, uint16_t glyph,
                                      std::unique_ptr<GTableData>* out, const void* params,
                                      uint16_t code, int32_t value) {
  return Locked([&](GTTFontReader& r) {
    return r.GetGlyphOutline(font, cacheFlag, glyph, out, params, code, value);
  });
}
uint32_t GTTFontFile::GetGlyphOutlineSize(void* font, uint16_t glyph, const void* params) {
  return Locked([&](GTTFontReader& r) { return r.GetGlyphOutlineSize(font, glyph, params); });
}

// Stored form

RWspace GTTFontFile::BinaryStoreSize() const { return MPersistentObject::BinaryStoreSize() + 12; }

// Writes version, identity and generation, three 32-bit words that make up the 12 bytes added in
// BinaryStoreSize. Change the two together.
template <class Out>
void GTTFontFile::Save(Out& out) const {
  Put(out, kVersion);
  // A handle without a reader still writes both words, so that the restore,
  // which always reads them, stays in step.
  Put(out, fReader ? fReader->GetIdentity() : kNoReader);
  Put(out, fReader ? fReader->GetGeneration() : uint32_t{0});
}

// Replaces the handle's reader with the pooled one the stored words name. An unknown version or a
// short input returns before Release, so the handle then keeps the reader it had.
template <class In>
void GTTFontFile::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  uint32_t identity = 0, generation = 0;
  if (!Get(in, identity) || !Get(in, generation)) return;
  Release();
  // A handle made without a pool adopts the process's pool here, and its later Release goes there
  // too. Find refuses an older reader: with a stored generation of 5 and a pooled one of 4, the
  // handle ends up without a reader.
  if (!fPool) fPool = GetTTFontFilePool();
  // Find hands over the use it takes.
  if (identity != kNoReader && fPool) fReader = fPool->Find(identity, generation);
}

void GTTFontFile::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GTTFontFile::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
// The base part is read first, in the order SaveToStream wrote it.
void GTTFontFile::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GTTFontFile::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}

void RegisterTrueTypeClasses() { KV_REGISTER_CLASS(GTTFontFile); }
