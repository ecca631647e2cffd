// Test doubles for the font code: a concrete font implementation and
// handle, a metrics object with set widths, an in-memory font download
// table, and a minimal TrueType table reader over a font file of the
// tests' own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/object/persist/registry.h"
#include "framework/pipeline/graphics/graphicsregistry.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/ftdtabse.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textstring.h"
#include "platform/rw/factory.h"

namespace fonttest {

// The tables of a TrueType file, by tag (big-endian directory).
class TrueTypeFile {
 public:
  // Reads the whole file, then indexes its table directory. A file that cannot be opened leaves
  // both members empty, which IsOpen reports as false.
  explicit TrueTypeFile(const char* path) {
    if (FILE* f = std::fopen(path, "rb")) {
      char buf[65536];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) fBytes.append(buf, n);
      std::fclose(f);
    }
    // The header takes 12 bytes, and the table count is read from inside it.
    if (fBytes.size() < 12) return;
    const uint32_t count = U16(4);
    // Directory entries are 16 bytes each after the header, so the first needs a file of 28 bytes.
    // The size check ends the loop when the count promises more entries than the file holds.
    for (uint32_t i = 0; i < count && 12 + 16 * (i + 1) <= fBytes.size(); ++i) {
      const size_t at = 12 + 16 * i;
      const uint32_t offset = U32(at + 8), length = U32(at + 12);
      // Widening to size_t keeps a 64-bit sum from wrapping: offset 0xFFFFFFF0 with length 0x20
      // would come to 0x10 in 32 bits and pass. A table that reaches past the file is left out and
      // later looks absent.
      if (size_t{offset} + length <= fBytes.size())
        fTables[fBytes.substr(at, 4)] = {offset, length};
    }
  }
  bool IsOpen() const { return !fTables.empty(); }
  // The table's bytes, empty when the font has none.
  std::string Table(const std::string& tag) const {
    auto it = fTables.find(tag);
    return it == fTables.end() ? std::string() : fBytes.substr(it->second.first, it->second.second);
  }
  // Big-endian, so bytes 01 F4 give 500. The uint8_t casts stop a signed char from spreading its
  // sign bit. There is no range check: the caller must know that at + 1 lies inside the file.
  uint32_t U16(size_t at) const { return uint8_t(fBytes[at]) << 8 | uint8_t(fBytes[at + 1]); }
  uint32_t U32(size_t at) const { return U16(at) << 16 | U16(at + 2); }

 private:
  std::string fBytes;
  // Offset and length by tag, already checked against fBytes, so Table can cut without checking
  // again.
  std::map<std::string, std::pair<uint32_t, uint32_t>> fTables;
};

inline const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Positions of some tables in the reader's list of known tables.
inline const std::map<uint32_t, std::string> kTablePositions = {
    {1, "head"},  {4, "maxp"},  {9, "cvt "},  {13, "fpgm"}, {16, "hhea"},
    {17, "hmtx"}, {18, "vhea"}, {19, "vmtx"}, {23, "prep"}};

class TestMetrics : public GFontMetrics {
 public:
  static constexpr RWClassID kId = 9866;
  TestMetrics* NewSpecies() const override { return new TestMetrics(); }
  TestMetrics* Copy() const override { return new TestMetrics(*this); }
  RWClassID IsA() const override { return kId; }
  // The range includes last, and widths[0] belongs to first: codes 65 to 67 fill three places. The
  // first code without a width ends the call with 0, leaving the earlier places written. Range
  // calls are counted but not added to asked.
  int32_t GetWidths(void*, uint32_t first, uint32_t last, int32_t* widths) override {
    ++rangeCalls;
    if (failRange) return 0;
    for (uint32_t c = first; c <= last; ++c) {
      if (!Width(c, &widths[c - first])) return 0;
    }
    return 1;
  }
  int32_t GetWidth(void*, uint32_t code, int32_t* width) override {
    // Logged before the lookup, so codes that cannot be measured appear too.
    asked.push_back(code);
    return Width(code, width);
  }
  // The two metrics use different formulas so that results can be told apart: cell 10, a 2 and b 3
  // give 10005 here and 5 from GetMetricB.
  int32_t GetMetricA(void*, int32_t cell, int32_t a, int32_t b) override {
    return cell * 1000 + a + b;
  }
  int32_t GetMetricB(void*, int32_t cell, int32_t a, int32_t b) override { return cell - a - b; }

  std::map<uint32_t, int32_t> widths;  // a code without entry cannot be measured
  bool failRange = false;
  int rangeCalls = 0;
  std::vector<uint32_t> asked;

 private:
  int32_t Width(uint32_t code, int32_t* out) const {
    auto it = widths.find(code);
    if (it == widths.end()) return 0;
    *out = it->second;
    return 1;
  }
};

class TestFontImp : public GFontImp {
 public:
  static constexpr RWClassID kId = 9853;
  using GFontImp::GFontImp;
  TestFontImp() = default;
  // A copy takes over kind only; usable starts at 1 again and both logs start empty.
  TestFontImp(const TestFontImp& other) : GFontImp(other), kind(other.kind) {}
  TestFontImp* NewSpecies() const override { return new TestFontImp(); }
  TestFontImp* Copy() const override { return new TestFontImp(*this); }
  RWClassID IsA() const override { return kId; }
  uint32_t GetFontKind() const override { return kind; }
  int32_t PrepareGlyph(uint32_t code, int32_t) override {
    prepared.push_back(code);
    return 1;
  }
  int32_t SecureFace(int32_t, int32_t) override { return 1; }
  int32_t SecureTextGlyphs(const GTextString& text, int32_t charSize) override {
    // Only the size is logged; the glyphs themselves are marked by the inherited MarkTextGlyphs.
    secured.push_back(charSize);
    MarkTextGlyphs(text);
    return 1;
  }
  int32_t IsUsable() const override { return usable; }

  // Bit 0 stands for bitmaps and bit 1 for outlines, so the default is outlines only.
  uint32_t kind = 2;
  int32_t usable = 1;
  std::vector<uint32_t> prepared;
  std::vector<int32_t> secured;
};

// A handle whose engine data come from a TrueType file and whose glyph
// bitmaps are set by the test.
class TestFont : public GFont {
 public:
  static constexpr RWClassID kId = 9854;
  using GFont::GFont;
  TestFont* NewSpecies() const override { return new TestFont(); }
  TestFont* Copy() const override { return new TestFont(*this); }
  RWClassID IsA() const override { return kId; }
  uint32_t GetFontKind() const override {
    // The kind comes from the implementation; a handle without one, or with one of another class,
    // answers 0.
    auto* imp = dynamic_cast<TestFontImp*>(GetImp());
    return imp ? imp->kind : 0;
  }
  uint32_t GetFontTableSize(uint32_t position) override {
    return static_cast<uint32_t>(TableAt(position).size());
  }
  uint32_t GetFontTableData(uint32_t position, uint32_t,
                            std::unique_ptr<GTableData>* out) override {
    // Reads through TableAt like GetFontTableSize, so size and data agree. For an absent table
    // *out is still set, with length 0.
    const std::string t = TableAt(position);
    auto bytes =
        CopyBytes(reinterpret_cast<const uint8_t*>(t.data()), static_cast<uint32_t>(t.size()));
    *out = std::make_unique<GTableData>(std::move(bytes), static_cast<uint32_t>(t.size()));
    return static_cast<uint32_t>(t.size());
  }
  int32_t GetNumGlyphs(uint16_t* count) override {
    const std::string maxp = TableAt(4);
    // The glyph count is the big-endian pair at bytes 4 and 5, so 17 70 gives 6000. A shorter
    // table answers 0 and leaves *count alone.
    if (maxp.size() < 6) return 0;
    *count = static_cast<uint16_t>(uint8_t(maxp[4]) << 8 | uint8_t(maxp[5]));
    return 1;
  }
  uint32_t GetGlyphBitmap(uint32_t, int32_t, int16_t box[4],
                          std::unique_ptr<GTableData>* out) override {
    // The box is filled in even when there are no bits, whereas *out is then left untouched.
    for (int i = 0; i < 4; ++i) box[i] = glyphBox[i];
    if (glyphBits.empty()) return 0;
    auto bytes = CopyBytes(glyphBits.data(), static_cast<uint32_t>(glyphBits.size()));
    *out = std::make_unique<GTableData>(std::move(bytes), static_cast<uint32_t>(glyphBits.size()));
    return static_cast<uint32_t>(glyphBits.size());
  }

  // Not owned, and shared by copies of the handle, so the file must outlive them all.
  const TrueTypeFile* file = nullptr;
  int16_t glyphBox[4] = {0, 0, 0, 0};
  std::vector<uint8_t> glyphBits;

 private:
  std::string TableAt(uint32_t position) const {
    auto it = kTablePositions.find(position);
    return file && it != kTablePositions.end() ? file->Table(it->second) : std::string();
  }
};

// A job's font download table in memory; each entry holds one use.
class TestFontTable : public GFontDownloadTable {
 public:
  ~TestFontTable() override { Clear(); }
  int32_t Add(GFontImp* imp) override {
    // The first implementation under an id stays. A use is taken only on insertion, so adding the
    // same one twice does not leave a use that Clear would never give back.
    if (fEntries.emplace(imp->GetFontId(), imp).second) imp->TakeUse();
    return 1;
  }
  GFontImp* Find(uint32_t id, uint32_t serial) override {
    auto it = fEntries.find(id);
    // The serial is a minimum: an entry with serial 3 is found for 3 or lower, but not for 4.
    if (it == fEntries.end() || it->second->GetSerial() < serial) return nullptr;
    // This use belongs to the caller, who has to give it back; the table keeps its own.
    it->second->TakeUse();
    return it->second;
  }
  void Clear() {
    for (auto& [id, imp] : fEntries) {
      // Gives back the table's use and deletes the implementation only when GiveUse says so, which
      // spares one still in use elsewhere.
      if (imp->GiveUse()) delete imp;
    }
    // Drops the pointers just released, so the destructor can run Clear again after an explicit
    // call.
    fEntries.clear();
  }
  size_t Count() const { return fEntries.size(); }

 private:
  std::map<uint32_t, GFontImp*> fEntries;
};

// One table for every device, while installed.
inline TestFontTable*& CurrentTable() {
  // Returned by reference so that a fixture can install its table by assignment. The pointer owns
  // nothing and must be set back to null before the table goes away.
  static TestFontTable* table = nullptr;
  return table;
}
inline GFontDownloadTable* LookUpTable(GJobState*) { return CurrentTable(); }

inline void RegisterTestClasses() {
  // The static's initialiser runs once per process, so each fixture may call this without
  // registering the classes again.
  static bool done = [] {
    RegisterGraphicObjectClasses();
    RegisterRasterClasses();
    auto& f = RWFactory::Instance();
    f.AddFunction([]() -> RWCollectable* { return new TestFont(); }, TestFont::kId, "TestFont");
    f.AddFunction([]() -> RWCollectable* { return new TestFontImp(); }, TestFontImp::kId,
                  "TestFontImp");
    f.AddFunction([]() -> RWCollectable* { return new TestMetrics(); }, TestMetrics::kId,
                  "TestMetrics");
    return true;
  }();
  (void)done;
}

// A description with a character range and a face name.
inline GFontDescription Description(uint16_t first = 32, uint16_t last = 255,
                                    uint16_t defaultChar = 32) {
  GFontDescription d;
  d.firstChar = first;
  d.lastChar = last;
  d.defaultChar = defaultChar;
  // Fixed at 32 whatever the range, so a first code above 32 leaves it outside.
  d.breakChar = 32;
  d.faceName = RWCString("Test Sans");
  d.emHeight = 100;
  d.internalLeading = 20;
  d.ascent = 80;
  d.averageWidth = 40;
  d.maximumWidth = 90;
  d.weight = 400;
  d.encoding = 4;
  d.scale1 = d.scale2 = 1.0f;
  return d;
}

// An implementation with metrics of its own, and the metrics.
inline TestFontImp* MakeImp(TestMetrics** metricsOut = nullptr,
                            const GFontDescription& d = Description(),
                            const GFontRequest& r = GFontRequest()) {
  auto* imp = new TestFontImp(d, r, nullptr);
  auto metrics = std::make_unique<TestMetrics>();
  // Taken before the move below, which empties metrics. The implementation then owns the object,
  // so the pointer is good only as long as that keeps it.
  if (metricsOut) *metricsOut = metrics.get();
  imp->SetMetrics(std::move(metrics));
  return imp;
}

}  // namespace fonttest
