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
  KV_DECLARE_CHILD_REMOVES;
  KV_DECLARE_CHILD_REPLACES;
  KV_DECLARE_CHILD_FINDS;
  int32_t MakeOwnCopy() override;                     // every part in order
  uint16_t Accept(GPeripheral* peripheral) override;  // 0: parts go one by one

  MPersistentComposite& List() { return fList; }
  const MPersistentComposite& List() const { return fList; }

 private:
  MPersistentComposite fList;
};
