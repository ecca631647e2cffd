// The debug window's dumps of status records: each query id's heading and
// its fields, read from the record within its size.
#pragma once

#include <cstddef>
#include <cstdint>

class CDebugLog;

// The heading of the id's dump; null when the id has none.
const char* QueryDumpHeading(uint16_t id);
// Writes the record's fields into the log, each line within the record's
// `size` bytes; texts end at their NUL or their field's end.
void DumpQueryRecord(CDebugLog& log, uint16_t id, const uint8_t* record, size_t size);
