// Graphic commands: the abstract graphic, the list of graphics and the path
// that the devices draw as one.
//
// Stored parts, each after its base's part:
//   GGraphic           version:u32 (1; read and not tested)
//   GGraphicComposite  version:u32 (1) list (persistent composite part, embedded)
//   GPathGraphic       version:u32 (1) closed:u32
// GGraphicComposite and GPathGraphic stop their part at another version.
#pragma once

#include "framework/object/persist/composite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/gstate/shortrect.h"

class GGraphic : public GCommand {
 public:
  static constexpr uint32_t kBundleKey = kvkeys::kGraphicsGroup;

  // A given bundle gets key 244; without one the graphic has none.
  explicit GGraphic(GGraphicBundle* bundle = nullptr, const uint32_t* key = nullptr);
  GGraphic(const GGraphic& other) = default;
  ~GGraphic() override;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 602, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  // Only a GGraphicBundle, with key 244; anything else is destroyed.
  void SetAttributes(MPersistentObject* bundle) override;

  GGraphicBundle* PeekBundle() const;
};

class GGraphicComposite : public GGraphic {
  KV_DECLARE_PERSISTENT(GGraphicComposite)

 public:
  explicit GGraphicComposite(GGraphicBundle* bundle = nullptr, const uint32_t* key = nullptr);
  GGraphicComposite(const GGraphicComposite& other);  // shares the pieces and the bundle

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Only graphics are accepted; anything else is destroyed. InsertChildFirst
  // keeps the base (no effect).
  void AddChild(MPersistentObject* child) override;
  KV_DECLARE_CHILD_REMOVES;
  KV_DECLARE_CHILD_REPLACES;
  void RemoveAllChildren() override;
  KV_DECLARE_CHILD_FINDS;
  int32_t MakeOwnCopy() override;
  uint16_t Accept(GPeripheral* peripheral) override;  // 0: pieces go one by one

  MPersistentComposite& Pieces() { return fList; }
  const MPersistentComposite& Pieces() const { return fList; }
  // An iterator over the pieces, also for a path (whose CreateIterator is empty).
  std::unique_ptr<GIterator> CreatePieceIterator() { return std::make_unique<GIterator>(&fList); }

 private:
  MPersistentComposite fList;
};

// A path: pieces that the devices draw into one path. To generic code it is
// a single command (AsComposite answers null, DeepCopy shares the pieces).
class GPathGraphic : public GGraphicComposite {
  KV_DECLARE_PERSISTENT(GPathGraphic)

 public:
  explicit GPathGraphic(GGraphicBundle* bundle = nullptr, const uint32_t* key = nullptr);
  GPathGraphic(const GPathGraphic& other) = default;
  ~GPathGraphic() override;

  RWspace BinaryStoreSize() const override;  // + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  MPersistentObject* AsComposite() override;             // null
  std::unique_ptr<GIterator> CreateIterator() override;  // empty
  uint16_t Accept(GPeripheral* peripheral) override;     // DrawPath

  void Close() { fClosed = 1; }
  int32_t IsClosed() const { return fClosed; }
  // The union of the shapes' and nested paths' rectangles, in piece order;
  // (0, 0, 0, 0) when no piece contributes.
  ShortRect GetBounds();

 private:
  int32_t fClosed = 0;
};
