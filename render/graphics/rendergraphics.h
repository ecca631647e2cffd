// The job objects that only the rendering driver has: the shapes of
// drivershapes.h, the text graphic that groups one text call's pieces and
// the marker that ends the first half of a manually duplexed job.
//
// Stored part of both: the base's part, then version:u32 (1); a restore
// reads the version and ignores its value.
#pragma once

#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/drivershapes.h"
#include "framework/pipeline/graphics/graphic.h"

class GTextGraphic : public GGraphicComposite {
  KV_DECLARE_PERSISTENT(GTextGraphic)

 public:
  GTextGraphic() = default;
  // Every caller gives no first child.
  GTextGraphic(GGraphic* first, const uint32_t* key);
  GTextGraphic(const GTextGraphic& other) = default;

  RWspace BinaryStoreSize() const override;  // composite + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;         // 801, 607, 602, 601, 751
  uint16_t Accept(GPeripheral* peripheral) override;  // DrawText
};

class GManualDuplexFirstHalf : public GDocumentEvent {
  KV_DECLARE_PERSISTENT(GManualDuplexFirstHalf)

 public:
  explicit GManualDuplexFirstHalf(const uint32_t* key = nullptr) : GDocumentEvent(key) {}
  GManualDuplexFirstHalf(const RWWString& first, const RWWString& second, const uint32_t* key)
      : GDocumentEvent(first, second, key) {}
  GManualDuplexFirstHalf(const RWWString& first, const RWWString& second, GState* state,
                         const uint32_t* key)
      : GDocumentEvent(first, second, state, key) {}
  GManualDuplexFirstHalf(const GManualDuplexFirstHalf& other) = default;

  RWspace BinaryStoreSize() const override;  // event + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 718, 704, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // ManualDuplexFirstHalf
};

// Enters the six classes in the class factory.
void RegisterRenderGraphicClasses();
