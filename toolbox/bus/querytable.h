// The query table: the fixed record size of every query id the toolbox
// may ask, and the query record (CQuery) one call fills.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

struct QueryRow {
  uint16_t fId;
  uint32_t fSize;
  uint8_t fOpenMark;
  uint8_t fCloseMark;
};

inline constexpr size_t kQueryRows = 59;
// In the table's own order; a lookup takes the first match.
extern const QueryRow QueryTable[kQueryRows];
// The row of the id, null when the id is not in the table.
const QueryRow* FindQueryRow(uint16_t id);

inline constexpr uint16_t kQueryMachineData = 202;
inline constexpr uint16_t kQueryPendingEvent = 204;
inline constexpr uint16_t kQueryEventInfo = 205;

class CQuery {
 public:
  // A zeroed record of the row's size; Buffer() is null when it cannot be
  // allocated.
  explicit CQuery(const QueryRow& row);

  uint8_t* Buffer() { return fBuffer.get(); }
  uint32_t Size() const { return fSize; }
  uint16_t Id() const { return static_cast<uint16_t>(fId); }
  uint8_t OpenMark() const { return fOpenMark; }
  uint8_t CloseMark() const { return fCloseMark; }

 private:
  std::unique_ptr<uint8_t[]> fBuffer;
  uint32_t fSize;
  uint32_t fId;
  uint8_t fOpenMark;
  uint8_t fCloseMark;
};
