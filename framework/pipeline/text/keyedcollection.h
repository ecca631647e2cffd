// A persistent map from a 32-bit key to a persistent object, with the
// owner's comparison callback and filtered save and restore. The font pool
// keeps its readers in one, the font download table its records.
//
// Stored form (the virtual stream or the file's):
//   count:u32 then count x (key:u32 object:object-reference)
// In the file form each object reference is an outermost one (it begins
// with the framing's magic word).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "framework/object/persist/persist.h"

class GKeyedCollection {
 public:
  // Callback modes.
  enum : int32_t {
    kClearCheck = 1,  // (none, stored, 1): 1 takes the object out and destroys it
    kRestored = 3,    // (restored, none, 3): the restored object was inserted
    kSettle = 5,      // (restored, stored, 5): 1 lets the restored object replace the stored
    kEquality = 6,    // (object, other, 6): equality, for the owner's own use
  };
  // Save filter modes: 1 accepts (counting pass, then just before writing);
  // kSaveAbort from the writing pass ends the save with 0.
  enum : int32_t {
    kSaveCount = 0,
    kSaveBefore = 1,
    kSaveAfter = 2,      // the object was written
    kSaveAbandoned = 3,  // the object was accepted but its write failed
    kSaveAbort = -1,
  };
  using Callback = std::function<int32_t(MPersistentObject*, MPersistentObject*, int32_t)>;
  using SaveFilter = std::function<int32_t(MPersistentObject*, int32_t)>;

  explicit GKeyedCollection(Callback callback = nullptr);
  GKeyedCollection(const GKeyedCollection&) = delete;
  GKeyedCollection& operator=(const GKeyedCollection&) = delete;
  // Destroys the objects still held.
  ~GKeyedCollection();

  // Restores accept only objects of this kind (751, any persistent object,
  // by default); anything else fails the restore.
  void SetAcceptedKind(RWClassID id) { fAccepted = id; }

  // 0 when the key is present (the object stays the caller's); else takes
  // the object and answers 1.
  int32_t Insert(uint32_t key, std::unique_ptr<MPersistentObject>&& object);
  std::unique_ptr<MPersistentObject> Remove(uint32_t key);
  MPersistentObject* Find(uint32_t key) const;
  int32_t Contains(uint32_t key) const { return fMap.count(key) != 0; }
  uint32_t Count() const { return static_cast<uint32_t>(fMap.size()); }
  // The keys, in the map's order.
  std::vector<uint32_t> Keys() const;
  // Offers each object to the callback with mode 1 and destroys those
  // answered 1; without a callback nothing is removed.
  void Clear();
  // Takes every entry out, in the map's order, for the owner to dispose of.
  std::vector<std::pair<uint32_t, std::unique_ptr<MPersistentObject>>> TakeAll();
  int32_t Call(MPersistentObject* object, MPersistentObject* other, int32_t mode) const;

  // 1 done, 0 on a stream or file error (or a filter's kSaveAbort).
  int32_t Save(RWvostream& s, const SaveFilter& filter = nullptr);
  int32_t Save(RWFile& f, const SaveFilter& filter = nullptr);
  // 1 done, 0 when the input failed, held a count it cannot hold or an
  // object that is refused; what was settled before stays.
  int32_t Restore(RWvistream& s);
  int32_t Restore(RWFile& f);

 private:
  template <class Out>
  int32_t SaveTo(Out& out, const SaveFilter& filter);
  template <class In>
  int32_t RestoreFrom(In& in, uint64_t room);
  void Settle(uint32_t key, std::unique_ptr<MPersistentObject> restored);

  Callback fCallback;
  RWClassID fAccepted = 751;
  std::unordered_map<uint32_t, std::unique_ptr<MPersistentObject>> fMap;
};
