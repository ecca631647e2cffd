// Test helpers of the renderer's fonts: an OS factory that makes the
// renderer's font objects, engine fonts over the installed files, and an
// independent decoder of the outline records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ddi/font/engfont.h"
#include "render/fonts/bmfontnt.h"
#include "render/fonts/ntfntcache.h"
#include "render/fonts/ntfntmtr.h"
#include "testing/testosfactory.h"

namespace fonttesting {

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const char* kLiberationSerif =
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

class FontTestFactory : public TestOSFactory {
 public:
  static FontTestFactory* Install() {
    auto* factory = new FontTestFactory();
    SetInstance(factory);
    return factory;
  }
  GFontCache* CreateFontCache(GJobState* owner) override { return new GFontCacheNT(owner); }
  MPersistentObject* CreateBitmapFontManager() override { return new GBitmapFontManagerNT(); }
  MPersistentObject* CreateFontMetrics() override { return new GFontMetricsNT(); }
};

// An engine font that the test owns.
struct EngineFont {
  FONTOBJ* font = nullptr;
  explicit EngineFont(FONTOBJ* f) : font(f) {}
  EngineFont(const std::string& path, LONG height) : font(kvddi::RealizeFontFile(path, height)) {}
  ~EngineFont() { kvddi::DeleteFont(font); }
  EngineFont(const EngineFont&) = delete;
  EngineFont& operator=(const EngineFont&) = delete;
};

// A decoded GlyphOutlineRecord.
struct OutlineSegment {
  bool curve = false;
  std::vector<std::pair<int, int>> points;  // 1 for a line, 3 for a curve
};
struct OutlineContour {
  std::pair<int, int> start;
  uint32_t length = 0;
  std::vector<OutlineSegment> segments;
};
struct Outline {
  int16_t header[5] = {};
  std::vector<OutlineContour> contours;
  bool ok = false;
};

inline uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t LE32(const uint8_t* p) { return LE16(p) | uint32_t{LE16(p + 2)} << 16; }

// Reads the record from its published layout; ok only when every record
// lies inside the block and every contour ends where its length says.
inline Outline DecodeOutline(const uint8_t* p, uint32_t n) {
  Outline out;
  if (n < 10) return out;
  for (int i = 0; i < 5; ++i) out.header[i] = int16_t(LE16(p + 2 * i));
  uint32_t at = 10;
  auto point = [&](uint32_t where) {
    // 16.16: fraction word, then the integer word.
    return std::make_pair(int(int16_t(LE16(p + where + 2))), int(int16_t(LE16(p + where + 6))));
  };
  while (at < n) {
    if (at + 16 > n) return out;
    OutlineContour c;
    c.length = LE32(p + at);
    if (LE32(p + at + 4) != 0 || c.length < 16 || at + c.length > n) return out;
    const uint32_t end = at + c.length;
    c.start = point(at + 8);
    at += 16;
    while (at < end) {
      if (at + 4 > end) return out;
      const uint16_t kind = LE16(p + at), count = LE16(p + at + 2);
      at += 4;
      if (kind == 1) {
        if (at + 8u * count > end) return out;
        for (uint16_t i = 0; i < count; ++i, at += 8) c.segments.push_back({false, {point(at)}});
      } else if (kind == 0x82 && count == 3) {
        if (at + 24 > end) return out;
        c.segments.push_back({true, {point(at), point(at + 8), point(at + 16)}});
        at += 24;
      } else {
        return out;
      }
    }
    out.contours.push_back(std::move(c));
  }
  out.ok = true;
  return out;
}

}  // namespace fonttesting
