// A font handle for device tests whose engine tables come from a TrueType
// file's bytes (or the test's in their place) and whose glyph bitmaps are synthetic: each code gets
// a box of a fixed size and rows of its own pattern, unless the test sets the glyph itself.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/tabledata.h"
#include "testing/fonttest.h"
#include "testing/tablefont.h"
#include "testing/ttfsource.h"

namespace fonttest {

class FileFont : public TableFont {
 public:
  static constexpr RWClassID kId = 9855;
  using TableFont::TableFont;
  FileFont* NewSpecies() const override { return new FileFont(); }
  FileFont* Copy() const override { return new FileFont(*this); }
  RWClassID IsA() const override { return kId; }
  uint32_t GetFontKind() const override { return kind; }

  // Bitmaps of width x height dots (width a multiple of 32), each row the
  // code's low byte repeated, unless the glyph is set.
  uint32_t GetGlyphBitmap(uint32_t code, int32_t, int16_t box[4],
                          std::unique_ptr<GTableData>* out) override {
    auto it = glyphs.find(code);
    std::vector<uint8_t> bits;
    if (it != glyphs.end()) {
      for (int i = 0; i < 4; ++i) box[i] = it->second.box[i];
      bits = it->second.bits;
    } else if (synthetic) {
      box[0] = 1;
      box[1] = static_cast<int16_t>(bitmapHeight - 2);
      box[2] = bitmapWidth;
      box[3] = bitmapHeight;
      bits.assign(size_t(bitmapWidth / 8) * size_t(bitmapHeight), static_cast<uint8_t>(code));
    }
    if (bits.empty()) return 0;
    auto bytes = CopyBytes(bits.data(), static_cast<uint32_t>(bits.size()));
    *out = std::make_unique<GTableData>(std::move(bytes), static_cast<uint32_t>(bits.size()));
    return static_cast<uint32_t>(bits.size());
  }
  int32_t GetGlyphBox(uint32_t code, int16_t box[4]) override {
    auto it = boxes.find(code);
    if (it == boxes.end()) return 0;
    for (int i = 0; i < 4; ++i) box[i] = it->second[i];
    return 1;
  }

  struct Glyph {
    int16_t box[4];
    std::vector<uint8_t> bits;
  };
  uint32_t kind = 2;  // bit 0 bitmaps, bit 1 outlines
  const ttftest::TTFontBytes* file = nullptr;
  std::map<std::string, std::string> replaced;  // tables by tag, in place of the file's
  std::map<uint32_t, Glyph> glyphs;
  std::map<uint32_t, std::array<int16_t, 4>> boxes;
  bool synthetic = true;
  int16_t bitmapWidth = 32;
  int16_t bitmapHeight = 20;

 protected:
  const std::string& TableByTag(const std::string& tag) const override {
    if (auto it = replaced.find(tag); it != replaced.end()) return it->second;
    auto [it, added] = fRead.try_emplace(tag);
    if (added && file) it->second = file->Table(tag.c_str());
    return it->second;
  }

 private:
  mutable std::map<std::string, std::string> fRead;  // the file's tables as read
};

// The description and request of a test font: Latin-1 codes 32 to 255 by
// default, em height 100 at 600 dots per inch.
struct FileFontSpec {
  GFontDescription description = [] {
    GFontDescription d = Description();
    d.verticalResolution = d.horizontalResolution = 600;
    d.faceName = RWCString("DejaVu Sans");
    return d;
  }();
  GFontRequest request;
};

// A handle whose implementation is gone (a replayed page whose job state
// could not be found) but which still answers a description and a kind of
// its own, as the platform's font handles do: it can hold no download.
class LostFont : public FileFont {
 public:
  explicit LostFont(const FileFontSpec& spec, uint32_t fontKind) : FileFont(nullptr, nullptr) {
    description = spec.description;
    requestedWeight = spec.request.requestedWeight;
    kind = fontKind;
  }
  LostFont* Copy() const override { return new LostFont(*this); }
  const GFontDescription* GetDescription() const override { return &description; }
  uint16_t GetRequestedWeight() const override { return requestedWeight; }
  uint16_t GetWeight() const override { return description.weight; }

  GFontDescription description;
  uint16_t requestedWeight = 0;
};

// A handle over a new implementation (the handle holds its use).
inline std::unique_ptr<FileFont> MakeFileFont(const FileFontSpec& spec,
                                              const ttftest::TTFontBytes* file, uint32_t kind) {
  RegisterTestClasses();
  auto* imp = MakeImp(nullptr, spec.description, spec.request);
  auto font = std::make_unique<FileFont>(imp, nullptr);
  font->file = file;
  font->kind = kind;
  return font;
}

}  // namespace fonttest
