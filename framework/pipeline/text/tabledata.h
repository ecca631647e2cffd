// Byte blocks of font tables and glyph data, and the base of list entries
// keyed by a 32-bit id.
#pragma once

#include <cstdint>
#include <memory>

class GTableData {
 public:
  // With owns 1 the block frees the bytes, which must come from new[].
  GTableData(const uint8_t* data, uint32_t length, int32_t owns);
  GTableData(std::unique_ptr<uint8_t[]> data, uint32_t length);
  GTableData(const GTableData&) = delete;
  GTableData& operator=(const GTableData&) = delete;
  ~GTableData();

  const uint8_t* GetData() const { return fData; }
  uint32_t GetLength() const { return fLength; }
  int32_t OwnsData() const { return fOwned != nullptr; }

  // Bytes for the caller: none for an empty block; the owned bytes
  // themselves (the block keeps only a view of them); else a copy (none when
  // memory runs out).
  std::unique_ptr<uint8_t[]> TakeData();
  // An owning block made from TakeData.
  std::unique_ptr<GTableData> Clone();
  // 1 when the block owns its bytes afterwards (or has none); 0 when memory
  // ran out.
  int32_t MakeOwned();

 private:
  const uint8_t* fData;
  uint32_t fLength;
  std::unique_ptr<uint8_t[]> fOwned;  // fData when the block owns it
};

// Copies n bytes into new storage; none when n is 0 or memory runs out.
std::unique_ptr<uint8_t[]> CopyBytes(const uint8_t* data, uint32_t n);

class GIdEntry {
 public:
  explicit GIdEntry(uint32_t id) : fId(id) {}
  virtual ~GIdEntry();
  uint32_t GetId() const { return fId; }
  bool operator==(const GIdEntry& other) const { return this == &other || fId == other.fId; }

 private:
  uint32_t fId;
};
