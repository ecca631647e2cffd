// The engine font registry: which owner (a device's job state) holds which
// engine font in which of the 20 charset slots. A font cache registers what
// it puts and asks before it answers a find; when the engine destroys a
// font, every owner that holds it is called back and drops it.
//
// Engine-font key: the font's unique id shifted left by 5 bits; slot 0-19.
// Every operation holds the registry's lock; the drop call-backs of
// ForgetFont run under it, so a call-back must not call the registry.
//
// GFontMetricsNT is the renderer's font-metrics object: the renderer takes
// its metrics from the engine's fonts, so its four queries answer 0.
// Stored part after the font-metrics base's: version:u32 (1).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "framework/pipeline/gstate/angle.h"

class GJobState;
class GLock;

class EngineFontMetrics {
 public:
  static constexpr uint32_t kSlotCount = 20;
  static constexpr uint32_t kBucketCount = 64;
  // Called back for every (key, slot) that ForgetFont takes from an owner.
  using DropHandler = void (*)(GJobState* owner, uint32_t key, uint32_t slot);

  // The process's registry: null until the first font cache makes it.
  static EngineFontMetrics* Instance();
  // Makes a new registry and makes it the process's (an older one is
  // destroyed); answers it.
  static EngineFontMetrics* Create();
  // Destroys the process's registry (the unit's exit step).
  static void Destroy();
  // The owners' call-back (the devices' engine-font drop); null calls nobody.
  static void SetDropHandler(DropHandler handler);

  EngineFontMetrics();
  EngineFontMetrics(const EngineFontMetrics&) = delete;
  EngineFontMetrics& operator=(const EngineFontMetrics&) = delete;
  ~EngineFontMetrics();

  // Makes the key's entry and the owner's record when absent, then sets the
  // slot's flag. A slot outside 0-19 is ignored.
  void Register(uint32_t key, uint32_t slot, GJobState* owner);
  // Clears the slot's flag: 1 when the owner had a record for the key.
  int32_t Unregister(uint32_t key, uint32_t slot, GJobState* owner);
  int32_t IsRegistered(uint32_t key, uint32_t slot, GJobState* owner);
  // Removes the owner's record from every key (the keys stay).
  void ForgetOwner(GJobState* owner);
  // Removes the key, calling back every owner for every slot it held, in
  // record order and ascending slots: 1 when the key was there.
  int32_t ForgetFont(uint32_t key);
  // Appends (key, slot) for every slot that a holds and b does not.
  void CollectHeld(GJobState* a, GJobState* b, std::vector<std::pair<uint32_t, uint32_t>>* list);
  uint32_t GetKeyCount() const { return fKeyCount; }

 private:
  struct Record {
    GJobState* owner;
    uint32_t slots[kSlotCount];
  };
  struct Key {
    uint32_t key;
    std::vector<Record> owners;
  };
  class Hold;
  static uint32_t BucketOf(uint32_t key) { return (key >> 3) % kBucketCount; }
  Key* FindKey(uint32_t key);
  Record* FindRecord(Key* entry, GJobState* owner);

  std::vector<Key> fBuckets[kBucketCount];
  uint32_t fKeyCount = 0;
  GLock* fLock = nullptr;
};

class GFontMetricsNT : public GFontMetrics {
  KV_DECLARE_PERSISTENT(GFontMetricsNT)

 public:
  GFontMetricsNT() = default;
  RWspace BinaryStoreSize() const override;  // the base's + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 868, 866, 751

  int32_t GetWidths(void*, uint32_t, uint32_t, int32_t*) override { return 0; }
  int32_t GetWidth(void*, uint32_t, int32_t*) override { return 0; }
  int32_t GetMetricA(void*, int32_t, int32_t, int32_t) override { return 0; }
  int32_t GetMetricB(void*, int32_t, int32_t, int32_t) override { return 0; }
};
