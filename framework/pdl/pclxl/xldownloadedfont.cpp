// PCL XL download records and the PCL XL downloaded-font list.
#include "framework/pdl/pclxl/xldownloadedfont.h"

#include "framework/pipeline/text/font.h"

namespace {
constexpr uint32_t kBitmapFont = 1;  // font kind bits
constexpr uint32_t kOutlineFont = 2;
constexpr uint32_t kResidentRequest = 2;  // request flag bit

// The sizes and realisation values a non-scalable match needs.
bool SameRealisation(const GFontDescription& d, const GFontRequest& r, const GFont& font) {
  GAngle second;
  font.GetSecondAngle(&second);
  return d.emHeight == font.GetEmHeight() && r.requestedWeight == font.GetRequestedWeight() &&
         r.requestedItalic == font.GetRequestedItalic() && d.vertical == font.IsVertical() &&
         r.secondAngle.GetDegrees() == second.GetDegrees() && d.scale1 == font.GetScale1() &&
         d.scale2 == font.GetScale2();
}
}  // namespace

GXLDownloadedFont::~GXLDownloadedFont() = default;

GXLDownloadedFontRef::GXLDownloadedFontRef(GDownloadedFontDevice* device)
    : GDownloadedFontRef(new GXLDownloadedFont(device)) {}
GXLDownloadedFontRef::GXLDownloadedFontRef(GXLDownloadedFont* record)
    : GDownloadedFontRef(record) {}
GXLDownloadedFontRef::~GXLDownloadedFontRef() = default;

GXLDownloadedFontRef* GXLDownloadedFontRef::Copy() const {
  return new GXLDownloadedFontRef(Record());
}

GXLDownloadedFontList::~GXLDownloadedFontList() = default;

int32_t GXLDownloadedFontList::IsResidentScalable(const GDownloadedFontRef&) const { return 0; }

GDownloadedFontRef* GXLDownloadedFontList::Find(GFont& font) {
  const uint32_t kind = font.GetFontKind();
  const bool resident = (font.GetFlags() & kResidentRequest) != 0;
  const int32_t wanted = resident                ? GDownloadedFont::kResident
                         : (kind & kOutlineFont) ? GDownloadedFont::kOutline
                                                 : GDownloadedFont::kBitmap;
  for (const auto& node : Nodes()) {
    const GFontDescription& d = node->description;
    if (!(d.faceName == *font.GetFaceName()) || d.italic != font.IsItalic() ||
        d.weight != font.GetWeight() || d.encoding != font.GetEncoding() ||
        node->record->IsPermanent() != wanted)
      continue;
    bool found = false;
    switch (wanted) {
      case GDownloadedFont::kResident:
        found = IsResidentScalable(*node->record) || SameRealisation(d, node->request, font);
        break;
      case GDownloadedFont::kOutline:
        found = (kind & kOutlineFont) && d.vertical == font.IsVertical();
        break;
      default:
        found = (kind & kBitmapFont) && SameRealisation(d, node->request, font);
        break;
    }
    if (found) return Attach(font, *node);
  }
  return nullptr;
}
