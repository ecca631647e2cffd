// The keyed collection (stored form in keyedcollection.h).
#include "framework/pipeline/text/keyedcollection.h"

#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/text/allowedread.h"

using namespace kvpipe;

namespace {
// The least a stored entry takes in the file form: its key, the framing's
// magic word and a class id.
constexpr uint64_t kLeastFileEntry = 4 + 4 + 2;
// Passed for the stream form, where the size of the input is not measured, so RestoreFrom skips
// its check of the count.
constexpr uint64_t kUnknownRoom = UINT64_MAX;

bool Good(RWvostream& s) { return !s.fail(); }
bool Good(RWFile& f) { return !f.Error(); }

// Answers 0 when the offset or size is negative or the offset lies past the end. RestoreFrom then
// refuses a count above 0.
uint64_t RoomLeft(RWFile& f) {
  const int64_t at = f.CurOffset(), size = f.Size();
  return at >= 0 && size >= at ? static_cast<uint64_t>(size - at) : 0;
}
}  // namespace

GKeyedCollection::GKeyedCollection(Callback callback) : fCallback(std::move(callback)) {}

GKeyedCollection::~GKeyedCollection() = default;

// Both refusals come before the move, because emplace may consume its argument even when the key
// is taken. The caller's pointer is therefore still set after a 0.
int32_t GKeyedCollection::Insert(uint32_t key, std::unique_ptr<MPersistentObject>&& object) {
  if (!object || fMap.count(key)) return 0;
  fMap.emplace(key, std::move(object));
  return 1;
}

std::unique_ptr<MPersistentObject> GKeyedCollection::Remove(uint32_t key) {
  auto it = fMap.find(key);
  if (it == fMap.end()) return nullptr;
  // The object is moved out before the erase, which would otherwise destroy it with its entry.
  std::unique_ptr<MPersistentObject> object = std::move(it->second);
  fMap.erase(it);
  return object;
}

MPersistentObject* GKeyedCollection::Find(uint32_t key) const {
  auto it = fMap.find(key);
  return it == fMap.end() ? nullptr : it->second.get();
}

std::vector<uint32_t> GKeyedCollection::Keys() const {
  std::vector<uint32_t> keys;
  keys.reserve(fMap.size());
  for (const auto& entry : fMap) keys.push_back(entry.first);
  return keys;
}

int32_t GKeyedCollection::Call(MPersistentObject* object, MPersistentObject* other,
                               int32_t mode) const {
  // No callback answers 0 here, while Settle takes a missing callback as consent to replace.
  return fCallback ? fCallback(object, other, mode) : 0;
}

void GKeyedCollection::Clear() {
  if (!fCallback) return;
  // The answers are collected first: the callback must not see the map
  // change under it.
  std::vector<uint32_t> doomed;
  for (const auto& [key, object] : fMap) {
    if (fCallback(nullptr, object.get(), kClearCheck) == 1) doomed.push_back(key);
  }
  for (uint32_t key : doomed) fMap.erase(key);
}

std::vector<std::pair<uint32_t, std::unique_ptr<MPersistentObject>>> GKeyedCollection::TakeAll() {
  std::vector<std::pair<uint32_t, std::unique_ptr<MPersistentObject>>> all;
  all.reserve(fMap.size());
  // Moving leaves null pointers under the old keys. The clear that follows removes them, so
  // Contains and Count do not report entries without objects.
  for (auto& [key, object] : fMap) all.emplace_back(key, std::move(object));
  fMap.clear();
  return all;
}

// The count goes out before the entries and is not corrected later. A filter must therefore accept
// the same objects in both passes, or the stored count will not match what follows it.
template <class Out>
int32_t GKeyedCollection::SaveTo(Out& out, const SaveFilter& filter) {
  uint32_t count = 0;
  for (const auto& entry : fMap) {
    if (!filter || filter(entry.second.get(), kSaveCount) == 1) ++count;
  }
  Put(out, count);
  if (!Good(out)) return 0;
  for (const auto& [key, object] : fMap) {
    if (filter) {
      const int32_t answer = filter(object.get(), kSaveBefore);
      // The count and any earlier entries are already in the output by now, so an abort leaves a
      // partial collection there.
      if (answer == kSaveAbort) return 0;
      if (answer != 1) continue;
    }
    Put(out, key);
    RWWriteObject(out, object.get());
    const bool written = Good(out);
    if (filter) filter(object.get(), written ? kSaveAfter : kSaveAbandoned);
    if (!written) return 0;
  }
  return 1;
}

int32_t GKeyedCollection::Save(RWvostream& s, const SaveFilter& filter) {
  return SaveTo(s, filter);
}
int32_t GKeyedCollection::Save(RWFile& f, const SaveFilter& filter) { return SaveTo(f, filter); }

// Takes one restored object. A key that is already held, whether from before the restore or from
// an earlier entry of the same input, is decided by the callback.
void GKeyedCollection::Settle(uint32_t key, std::unique_ptr<MPersistentObject> restored) {
  auto it = fMap.find(key);
  if (it == fMap.end()) {
    // The raw pointer is taken before the move empties `restored`, and the callback runs once the
    // map owns the object.
    MPersistentObject* inserted = restored.get();
    fMap.emplace(key, std::move(restored));
    Call(inserted, nullptr, kRestored);
    return;
  }
  if (!fCallback || fCallback(restored.get(), it->second.get(), kSettle) == 1) {
    it->second = std::move(restored);  // the stored object is destroyed
  }
  // Otherwise the restored object goes with `restored`.
}

template <class In>
int32_t GKeyedCollection::RestoreFrom(In& in, uint64_t room) {
  uint32_t count = 0;
  if (!Get(in, count)) return 0;
  // Rejects an impossible count before the loop starts. With 25 bytes left, 25 / 10 allows 2
  // entries, so a count of 3 fails.
  if (room != kUnknownRoom && count > room / kLeastFileEntry) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key = 0;
    if (!Get(in, key)) return 0;
    MPersistentObject* object = nullptr;
    bool fresh = false;
    if (!ReadAllowedObject(in, fAccepted, object, &fresh, true)) return 0;
    // Each entry owns its object: a null or a reference to an object read
    // before is no entry.
    if (!object || !fresh) return 0;
    Settle(key, std::unique_ptr<MPersistentObject>(object));
  }
  return 1;
}

int32_t GKeyedCollection::Restore(RWvistream& s) { return RestoreFrom(s, kUnknownRoom); }
int32_t GKeyedCollection::Restore(RWFile& f) { return RestoreFrom(f, RoomLeft(f)); }
