// A named data block: wide name, number and a byte block kept as a narrow
// string.
//
// Stored part (after the root's): version:u32 (1), the name as the class
// library stores wide strings, number:u32, the data as a narrow string.
#pragma once

#include "framework/object/persist/persist.h"
#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

class GPMLDescriptor : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GPMLDescriptor)

 public:
  GPMLDescriptor() = default;
  GPMLDescriptor(const RWWString& name, uint32_t number);
  GPMLDescriptor(const RWWString& name, uint32_t number, const RWCString& data);

  bool IsKindOf(RWClassID id) const override;
  // Same class, key and name; the number and the data are not compared.
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWspace BinaryStoreSize() const override;
  void SaveToStream(RWvostream& s) const override;
  void RestoreFromStream(RWvistream& s) override;
  void SaveToFile(RWFile& f) const override;
  void RestoreFromFile(RWFile& f) override;

  void SetNameAndNumber(const RWWString& name, uint32_t number);
  void SetNarrowText(const RWCString& data) { fData = data; }
  const RWWString& GetWideName() const { return fName; }
  uint32_t GetNumber() const { return fNumber; }
  const RWCString& GetNarrowText() const { return fData; }
  bool IsLessThan(const GPMLDescriptor& other) const { return fName.str() < other.fName.str(); }

 private:
  RWWString fName;
  uint32_t fNumber = 0;
  RWCString fData;
};
