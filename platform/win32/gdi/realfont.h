// Fonts of the stand-in GDI realised with FreeType at a pixel size: their
// metrics, the advances of their characters and their glyph images.
#pragma once

#include <memory>
#include <string>

#include "platform/ddi/gdi/printdc.h"
#include "platform/win32/gdi/gdi.h"

namespace kvwin {

class RealFont {
 public:
  // Null when the face's file cannot be read. Faces: bold (weight 600 and
  // above) or regular DejaVu Sans; DejaVu Sans Mono for FF_MODERN without
  // a face name. KV_FONT_DIR overrides the DejaVu folder. A face name that
  // names one of the machine's faces (NamedFaceFile) opens that face.
  static std::shared_ptr<RealFont> Realize(const LOGFONTW& font);
  ~RealFont();
  RealFont(const RealFont&) = delete;
  RealFont& operator=(const RealFont&) = delete;

  const TEXTMETRICA& Metrics() const { return fMetrics; }
  int PixelsPerEm() const { return fPixels; }
  // The advance of one character, in pixels (rounded per character, as the
  // device's widths are).
  LONG Advance(char32_t c) const;
  LONG Width(std::u16string_view text) const;
  // The face's file.
  const std::string& File() const { return fFile; }
  // Black text on white: one line of the font's height, as wide as the
  // text's advances.
  kvgdi::Image Render(std::u16string_view text) const;

 private:
  RealFont() = default;
  struct Face;
  std::shared_ptr<Face> fFace;
  std::string fFile;
  int fPixels = 0;  // pixels per em
  TEXTMETRICA fMetrics{};
};

}  // namespace kvwin
