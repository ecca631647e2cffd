// Small persistent values: an opaque block of bytes, and a text with a
// 16-bit value.
//
// Stored parts, after the root part (binary stream, file alike):
//   GBinaryData       version:u32 (1) size:u32 owner:i32 byte{size}
//   GSelectionString  version:u32 (1) text value:i16
// A version other than 1 ends the class's part; its fields keep their
// values. A stored size larger than the rest of the input fails the restore
// and leaves the object empty.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/persist/persist.h"
#include "platform/rw/cstring.h"

class GBinaryData : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GBinaryData)

 public:
  GBinaryData();  // no data, size 0, owner flag 0
  explicit GBinaryData(const uint32_t* key);
  // Takes the pointer as it is; bytes that it owns must come from new[].
  GBinaryData(uint8_t* data, uint32_t size, int32_t owner, const uint32_t* key);
  GBinaryData(const GBinaryData& other);  // own copy of the bytes (empty when out of memory)
  GBinaryData& operator=(const GBinaryData&) = delete;
  ~GBinaryData() override;

  RWspace BinaryStoreSize() const override;  // root + 12 + size
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 4 or 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Frees owned bytes, then takes the new values.
  void SetData(uint8_t* data, uint32_t size, int32_t owner);
  // Hands the bytes to the caller (who frees them with delete[] when they
  // were owned or came from a restore); data, size and owner flag become 0.
  uint8_t* Detach();
  void Clear();
  const uint8_t* GetData() const { return fData; }
  uint32_t GetSize() const { return fSize; }
  int32_t IsOwner() const { return fOwner; }

 private:
  uint8_t* fData = nullptr;
  // fData when this object frees it: bytes given with the owner flag, its
  // own copies, and bytes a restore allocated whatever the stored flag says.
  std::unique_ptr<uint8_t[]> fOwned;
  uint32_t fSize = 0;
  int32_t fOwner = 0;  // the stored owner flag
};

class GSelectionString : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GSelectionString)

 public:
  GSelectionString();
  GSelectionString(const char* text, int16_t value, const uint32_t* key);
  GSelectionString(const GSelectionString& other);
  GSelectionString& operator=(const GSelectionString& other);
  ~GSelectionString() override;

  RWspace BinaryStoreSize() const override;  // root + 10 + length
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1008 or 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  const RWCString& GetText() const { return fText; }
  int16_t GetValue() const { return fValue; }

 private:
  int16_t fValue = 0;
  RWCString fText;
};
