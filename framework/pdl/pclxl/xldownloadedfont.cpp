// PCL XL download records and the PCL XL downloaded-font list.
#include "framework/pdl/pclxl/xldownloadedfont.h"

#include "framework/pipeline/text/font.h"

namespace {
// Finds an earlier download that can serve a font again, and makes references that share a
// download record. Find settles the kind the font wants, passes over nodes of another face or
// kind, then applies that kind's own rule.
constexpr uint32_t kBitmapFont = 1;  // font kind bits
constexpr uint32_t kOutlineFont = 2;
}  // namespace

GXLDownloadedFont::~GXLDownloadedFont() = default;

GXLDownloadedFontRef::GXLDownloadedFontRef(GDownloadedFontDevice* device)
    : GDownloadedFontRef(new GXLDownloadedFont(device)) {}
GXLDownloadedFontRef::GXLDownloadedFontRef(GXLDownloadedFont* record)
    : GDownloadedFontRef(record) {}
GXLDownloadedFontRef::~GXLDownloadedFontRef() = default;

GXLDownloadedFontRef* GXLDownloadedFontRef::Copy() const {
  // The copy points at the same record, so a flag set through one reference shows in the other.
  return new GXLDownloadedFontRef(Record());
}

GXLDownloadedFontList::~GXLDownloadedFontList() = default;

int32_t GXLDownloadedFontList::IsResidentScalable(const GDownloadedFontRef&) const { return 0; }

GDownloadedFontRef* GXLDownloadedFontList::Find(GFont& font) {
  const uint32_t kind = font.GetFontKind();
  const int32_t wanted = WantedKind(font);
  for (const auto& node : Nodes()) {
    const GFontDescription& d = node->description;
    if (!SameFace(d, font) || node->record->IsPermanent() != wanted) continue;
    bool found = false;
    switch (wanted) {
      case GDownloadedFont::kResident:
        found = IsResidentScalable(*node->record) || SameRealisation(d, node->request, font);
        break;
      case GDownloadedFont::kOutline:
        // An outline scales, so size is not compared; only the writing direction must agree.
        found = (kind & kOutlineFont) && d.vertical == font.IsVertical();
        break;
      default:
        found = (kind & kBitmapFont) && SameRealisation(d, node->request, font);
        break;
    }
    // The first match in list order wins and is attached to the font.
    if (found) return Attach(font, *node);
  }
  return nullptr;
}
