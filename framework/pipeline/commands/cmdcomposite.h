// A list of commands that travels as one command; a peripheral sends its
// parts one by one through Process (ProcessComposite).
//
// Stored part, after the GCommand part:
//   version:u32 (1) list (the persistent composite's part, embedded)
// Another version stops the part.
#pragma once

#include "framework/object/persist/composite.h"
#include "framework/pipeline/commands/command.h"

class GCommandComposite : public GCommand {
  KV_DECLARE_PERSISTENT(GCommandComposite)

 public:
  explicit GCommandComposite(const uint32_t* key = nullptr);
  GCommandComposite(GState* bundle, const uint32_t* key);
  GCommandComposite(const GCommandComposite& other);  // shares the parts and the bundle

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Only commands are accepted (anything else is destroyed); a change to
  // the list sets the changed-by-processing flag.
  void AddChild(MPersistentObject* child) override;
  void InsertChildFirst(MPersistentObject* child) override;
  MPersistentObject* RemoveDescendant(const MPersistentObject* obj) override;
  MPersistentObject* RemoveDescendantByKey(const uint32_t* key) override;
  MPersistentObject* RemoveDescendantByClass(const RWClassID* id) override;
  int ReplaceDescendantByKey(const uint32_t* key, const MPersistentObject* obj) override;
  int ReplaceDescendantByClass(const RWClassID* id, const MPersistentObject* obj) override;
  int ReplaceDescendant(const MPersistentObject* old, const MPersistentObject* obj) override;
  int ReplaceDescendantKindOf(const RWClassID* id, const MPersistentObject* obj) override;
  MPersistentObject* FindByKey(const uint32_t* key) override;
  MPersistentObject* FindByClass(const RWClassID* id) override;
  MPersistentObject* FindEqual(const MPersistentObject* obj) override;
  MPersistentObject* FindKindOf(const RWClassID* id) override;
  MPersistentComposite* CollectByClass(const RWClassID* id, MPersistentComposite* result) override;
  MPersistentComposite* CollectByKey(const uint32_t* key, MPersistentComposite* result) override;
  MPersistentComposite* FindAllByKey(const uint32_t* key) override;
  MPersistentComposite* FindAllByClass(const RWClassID* id) override;
  MPersistentComposite* CollectKindOf(const RWClassID* id, MPersistentComposite* result) override;
  MPersistentComposite* FindAllKindOf(const RWClassID* id) override;
  MPersistentObject* AsComposite() override;
  uint32_t Count() const override;
  uint32_t NodeCount() const override;
  std::unique_ptr<GIterator> CreateIterator() override;
  int32_t MakeOwnCopy() override;                     // every part in order
  uint16_t Accept(GPeripheral* peripheral) override;  // 0: parts go one by one

  MPersistentComposite& List() { return fList; }
  const MPersistentComposite& List() const { return fList; }

 private:
  MPersistentComposite fList;
};
