// Arbitrary bytes as a TrueType font file downloaded by the PostScript
// device: the glyph locations, character map and block tables, the glyf
// chunks, the sfnts header block and its strings, composite walks, and the
// same bytes as glyph outlines for the Type 1 charstrings; then a text in
// the font through the device as Type 42 and as Type 1.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "framework/object/settings/configuration.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pdl/postscript/pstruetype.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textgraphic.h"
#include "testing/captureport.h"
#include "testing/fonttest.h"
#include "testing/tablefont.h"

namespace {

// A font whose tables are the input's and whose outlines are glyf slices.
class FuzzFont : public fonttest::TableFont {
 public:
  // Keeps only the pointer to the caller's map, and copies share it, so the map must outlive the
  // font and each copy made from it.
  FuzzFont(fonttest::TestFontImp* imp, const std::map<std::string, std::string>* tables)
      : TableFont(imp, nullptr), fTables(tables) {}
  FuzzFont(const FuzzFont& other) : TableFont(other), fTables(other.fTables) {}
  FuzzFont* NewSpecies() const override { return nullptr; }
  FuzzFont* Copy() const override { return new FuzzFont(*this); }
  RWClassID IsA() const override { return 9875; }
  uint32_t GetFontKind() const override { return 2; }
  // Folds each character into glyphs 0 to 6, so small fonts are still hit and characters can share
  // a glyph: 'A' (65) gives 2, while U+0141 (321) and U+3042 (12354) both give 6.
  uint16_t GetGlyphId(uint32_t code, int32_t) override { return static_cast<uint16_t>(code % 7); }
  // The outline runs from a glyph-dependent offset to the end of the table, not to a real glyph
  // boundary: with 100 bytes, glyph 2 starts at 194 % 100 = 94 and gets the last 6 bytes. The
  // empty check also keeps the modulo from dividing by zero.
  std::unique_ptr<GTableData> GetGlyphOutline(uint32_t glyph) override {
    const std::string& glyf = TableAt(2);
    if (glyf.empty()) return nullptr;
    return fonttest::TableBlock(glyf.substr((glyph * 97u) % glyf.size()));
  }

 private:
  const std::string& TableByTag(const std::string& tag) const override {
    // The result is returned by reference, so the empty answer for an absent tag needs static
    // storage.
    static const std::string kNone;
    auto it = fTables->find(tag);
    return it == fTables->end() ? kNone : it->second;
  }
  const std::map<std::string, std::string>* fTables;
};

// Runs one document of one page holding a single text through the device. The format goes into the
// device's settings before the document starts, and a nonzero StartDocument ends the run before
// any page call.
void ThroughDevice(const std::map<std::string, std::string>& tables, int16_t format) {
  auto* configuration = new GConfiguration();
  GPostScript device(u"ps", new GState(), configuration, nullptr);
  uint32_t key = 570;
  device.FindAttributeGroup(246)->AddChild(new GValueAttribute(format, &key));
  CapturePort port;
  port.Open(u"fuzz");
  GDocumentStart start(u"doc", u"LPT1:", nullptr, nullptr);
  start.SetOutputChannel(&port);
  if (device.StartDocument(&start) != 0) return;
  GPageStart page;
  device.StartPage(&page);
  GFontDescription d = fonttest::Description();
  d.unitsPerEm = 2048;
  auto* imp = fonttest::MakeImp(nullptr, d);
  imp->kind = 2;
  FuzzFont font(imp, &tables);
  // Five characters, matching the five widths and the count passed below. U+0141 and U+3042 lie in
  // blocks 1 and 0x30, so the text needs more than the first 256 codes.
  const char16_t text[] = u"Ag\u0141\u3042 ";
  const int16_t widths[] = {10, 10, 10, 10, 10};
  // The graphic receives its own heap copy of the font through the unique_ptr; the local one stays
  // on the stack.
  GTextStringGraphic g(std::unique_ptr<GFont>(font.Copy()), 16, text, widths, 0, 5, {100, 100},
                       nullptr, nullptr);
  device.DrawTextString(&g);
  GPageEnd end;
  device.EndPage(&end);
  GDocumentEnd docEnd;
  device.EndDocument(&docEnd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  const auto tables = fonttest::SfntTables(file);
  // Returns a copy, empty for an absent tag. Callers that keep a view must therefore hold the
  // result in a named string, as a temporary would be gone after the statement.
  auto table = [&](const char* tag) {
    auto it = tables.find(tag);
    return it == tables.end() ? std::string() : it->second;
  };
  // The readers view these tables.
  const std::string glyf = table("glyf"), head = table("head"), maxp = table("maxp"),
                    loca = table("loca"), cmap = table("cmap");
  psfont::Locations locations(head, maxp, loca);
  psfont::CharMap map(cmap);
  // Results are added to a volatile so that the calls cannot be dropped as unused.
  volatile uint32_t sum = 0;
  sum = sum + static_cast<uint32_t>(psfont::BuildChunks(locations).size());
  psfont::GlyphTable glyphs;
  psfont::BlockCodes codes;
  // The same glyph table and codes are passed for each block, so later rounds start with what
  // earlier ones left there. Only block 0 runs with the whole flag set.
  for (int32_t block : {0, 1, 0x30, 255}) {
    codes.whole = block == 0;
    sum = sum + psfont::BuildGlyphTable(map, locations, block, codes, &glyphs);
  }
  // The cap of 300 bounds the work when the tables claim many glyphs, and it keeps the cast to 16
  // bits lossless.
  for (uint32_t g = 0; g < 300 && g < locations.GlyphCount(); ++g)
    sum = sum + static_cast<uint32_t>(
                    psfont::CompositeComponents(glyf, locations, static_cast<uint16_t>(g)).size());
  std::vector<psfont::SfntTable> parts;
  for (const auto& [tag, bytes] : tables) {
    // The glyf table is left out because only its length goes to the header builder. The tag must
    // have four characters because the copy below takes exactly four bytes.
    if (tag == "glyf" || tag.size() != 4) continue;
    psfont::SfntTable t{};
    std::memcpy(t.tag, tag.data(), 4);
    t.data = bytes;
    parts.push_back(t);
  }
  const std::string header = psfont::BuildSfntHeader(parts, static_cast<uint32_t>(glyf.size()), 0);
  sum = sum + static_cast<uint32_t>(psfont::SplitSfntHeader(header).size());
  std::string plain;
  // Reads the raw input as an outline, whether or not it holds any font tables.
  sum = sum + psfont::OutlineToCharstring(data, size, &plain);
  // Larger inputs skip only the two device runs; the readers above have already seen them.
  if (size < 70000) {
    ThroughDevice(tables, 0);  // Type 42
    ThroughDevice(tables, 2);  // Type 1
  }
  (void)sum;
  return 0;
}
