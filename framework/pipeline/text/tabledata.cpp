// Byte blocks and id entries.
#include "framework/pipeline/text/tabledata.h"

#include <cstring>
#include <new>

// Holds byte blocks that either own their bytes or only view them, with fData as the read pointer
// in both cases and fOwned set only for owners. TakeData and Clone hand owned bytes on and leave
// the block a view, so the new holder must outlive any further reading of the block.
std::unique_ptr<uint8_t[]> CopyBytes(const uint8_t* data, uint32_t n) {
  if (n == 0 || !data) return nullptr;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[n]);
  if (copy) std::memcpy(copy.get(), data, n);
  return copy;
}

GTableData::GTableData(const uint8_t* data, uint32_t length, int32_t owns)
    : fData(data), fLength(length), fOwned(owns ? const_cast<uint8_t*>(data) : nullptr) {}

// fData is declared before fOwned, so the pointer is read before the move empties `data`.
GTableData::GTableData(std::unique_ptr<uint8_t[]> data, uint32_t length)
    : fData(data.get()), fLength(length), fOwned(std::move(data)) {}

GTableData::~GTableData() = default;

std::unique_ptr<uint8_t[]> GTableData::TakeData() {
  if (fLength == 0) return nullptr;
  if (fOwned) return std::move(fOwned);
  return CopyBytes(fData, fLength);
}

std::unique_ptr<GTableData> GTableData::Clone() {
  const uint32_t length = fLength;
  auto bytes = TakeData();
  const uint32_t kept = bytes ? length : 0;  // a copy that failed leaves an empty clone
  return std::make_unique<GTableData>(std::move(bytes), kept);
}

int32_t GTableData::MakeOwned() {
  if (fLength == 0 || fOwned) return 1;
  // fData changes only after the copy succeeds, so a failure leaves the view usable.
  fOwned = CopyBytes(fData, fLength);
  if (!fOwned) return 0;
  fData = fOwned.get();
  return 1;
}

GIdEntry::~GIdEntry() = default;
