// Random stored Quick Set records: the reader stays inside the value, never
// keeps a name of more than 81 characters, and a record it reads writes out
// as one of the size its entries give and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "oem/oemui/quicksets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool refuseShort = data[0] & 1;
  auto value = std::make_unique<BYTE[]>(size - 1 ? size - 1 : 1);
  std::copy(data + 1, data + size, value.get());
  QuickSet set;
  if (!ReadQuickSetRecord(value.get(), size - 1, refuseShort, &set)) return 0;
  if (set.name.size() > 81 || set.nameLength > 82 || set.blockLength > 1768) std::abort();
  if (refuseShort && set.nameLength != 82) std::abort();
  const std::vector<BYTE> record = SerializeQuickSet(&set);
  size_t total = 1952 + 2;
  for (const QuickSetEntry& e : set.entries) total += 2 * (e.key.size() + e.value.size()) + 8;
  if (record.size() != total || set.totalSize != total) std::abort();
  QuickSet back;
  if (!ReadQuickSetRecord(record.data(), record.size(), true, &back) || back.name != set.name ||
      back.block != set.block || back.entries.size() != set.entries.size())
    std::abort();
  for (size_t i = 0; i < set.entries.size(); ++i)
    if (back.entries[i].key != set.entries[i].key || back.entries[i].value != set.entries[i].value)
      std::abort();
  return 0;
}
