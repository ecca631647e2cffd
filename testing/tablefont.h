// A font handle for device tests whose engine tables are bytes by tag: the
// device asks for a table by its position in the font reader's list of
// known tables (the list written out here, apart from the reader's own).
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/tabledata.h"

namespace fonttest {

// The reader's list of known tables: a table's position is its index.
inline constexpr const char* kKnownTables[] = {
    "cmap", "head", "glyf", "loca", "maxp", "mort", "name", "OS/2", "post",
    "cvt ", "edt0", "edt1", "cryp", "fpgm", "gdir", "hdmx", "hhea", "hmtx",
    "vhea", "vmtx", "kern", "LTSH", "GSUB", "prep", "PCLT"};

// The tables of a font file by tag (records past the end are absent).
inline std::map<std::string, std::string> SfntTables(const std::string& file) {
  std::map<std::string, std::string> tables;
  auto u16 = [&](size_t at) { return uint32_t(uint8_t(file[at])) << 8 | uint8_t(file[at + 1]); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  if (file.size() < 12) return tables;
  const uint32_t count = u16(4);
  for (uint32_t i = 0; i < count && 12 + 16 * (i + 1) <= file.size(); ++i) {
    const size_t at = 12 + 16 * i;
    const uint32_t offset = u32(at + 8), length = u32(at + 12);
    if (uint64_t{offset} + length <= file.size())
      tables[file.substr(at, 4)] = file.substr(offset, length);
  }
  return tables;
}

// A new block holding the bytes.
inline std::unique_ptr<GTableData> TableBlock(const std::string& bytes) {
  auto data = std::make_unique<uint8_t[]>(bytes.size());
  std::memcpy(data.get(), bytes.data(), bytes.size());
  return std::make_unique<GTableData>(std::move(data), static_cast<uint32_t>(bytes.size()));
}

class TableFont : public GFont {
 public:
  using GFont::GFont;

  uint32_t GetFontTableSize(uint32_t position) override {
    return static_cast<uint32_t>(TableAt(position).size());
  }
  // A table the font does not have reads as none (0, no block).
  uint32_t GetFontTableData(uint32_t position, uint32_t,
                            std::unique_ptr<GTableData>* out) override {
    const std::string& t = TableAt(position);
    if (t.empty()) return 0;
    *out = TableBlock(t);
    return static_cast<uint32_t>(t.size());
  }

 protected:
  // The table's bytes; empty when the font has none.
  virtual const std::string& TableByTag(const std::string& tag) const = 0;

  const std::string& TableAt(uint32_t position) const {
    static const std::string kNone;
    if (position >= std::size(kKnownTables)) return kNone;
    return TableByTag(kKnownTables[position]);
  }
};

}  // namespace fonttest
