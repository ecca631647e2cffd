// Downloaded-font lists.
#include "framework/pdl/downloadedfontlist.h"

#include "framework/pipeline/text/downloadedfont.h"
#include "framework/pipeline/text/font.h"

// Keeps the records of downloaded fonts together with the description and request each was made
// for. Add takes ownership of a record and ignores null, so the other methods may rely on each
// node having one. Eviction and ReleaseAll release records but leave their nodes in the list. The
// comparison methods tell whether a node suits a font, and Attach then gives the font a copy.
GDownloadedFontList::GDownloadedFontList() = default;

// The flags are cleared while the records still exist; the nodes and their records are destroyed
// after this body.
GDownloadedFontList::~GDownloadedFontList() {
  for (auto& node : fNodes) {
    if (node->record) node->record->ClearFresh();
  }
}

uint32_t GDownloadedFontList::GetTotalBytes() const {
  uint32_t total = 0;
  for (const auto& node : fNodes) total += node->record ? node->record->GetBytes() : 0;
  return total;
}

void GDownloadedFontList::Add(const GFontDescription& description, const GFontRequest& request,
                              std::unique_ptr<GDownloadedFontRef> record) {
  if (!record) return;
  auto node = std::make_unique<Node>();
  node->record = std::move(record);
  node->description = description;
  node->request = request;
  fNodes.push_back(std::move(node));
}

bool GDownloadedFontList::IsEvictable(int32_t kind) const {
  return kind == GDownloadedFont::kBitmap || kind == GDownloadedFont::kOutline;
}

uint32_t GDownloadedFontList::EvictLeastRecentlyUsed(const GDownloadedFont* kept) {
  GDownloadedFontRef* oldest = nullptr;
  for (const auto& node : fNodes) {
    GDownloadedFontRef* r = node->record.get();
    const int32_t kind = r->IsPermanent();
    // Records without bytes are passed over, so an answer of 0 from this method means that nothing
    // could be evicted.
    if (!IsEvictable(kind) || r->GetBytes() == 0 || (kept && r->GetRecord() == kept)) continue;
    // The lowest GetValue2 wins: among 9, 4 and 7 it is 4. On a tie the earlier node stays chosen.
    if (!oldest || r->GetValue2() < oldest->GetValue2()) oldest = r;
  }
  if (!oldest) return 0;
  // Read before the release, so that the answer is the size held until then.
  const uint32_t bytes = oldest->GetBytes();
  oldest->Release();
  return bytes;
}

void GDownloadedFontList::ReleaseAll() {
  for (auto& node : fNodes) node->record->Release();
}

GDownloadedFontRef* GDownloadedFontList::Attach(GFont& font, const Node& node) {
  // The font owns the copy and the list keeps its own record; the pointer answered belongs to the
  // font.
  font.SetDownloadedFont(std::unique_ptr<GDownloadedFontRef>(node.record->Copy()));
  return font.GetDownloadedFont();
}

int32_t GDownloadedFontList::WantedKind(const GFont& font) {
  constexpr uint32_t kOutlineFont = 2;      // font kind bit
  constexpr uint32_t kResidentRequest = 2;  // request flag bit
  // The resident flag is tested first and so outranks the font kind, even for an outline font.
  if (font.GetFlags() & kResidentRequest) return GDownloadedFont::kResident;
  return (font.GetFontKind() & kOutlineFont) ? GDownloadedFont::kOutline : GDownloadedFont::kBitmap;
}

bool GDownloadedFontList::SameFace(const GFontDescription& d, const GFont& font) {
  return d.faceName == *font.GetFaceName() && d.italic == font.IsItalic() &&
         d.weight == font.GetWeight() && d.encoding == font.GetEncoding();
}

bool GDownloadedFontList::SameRealisation(const GFontDescription& d, const GFontRequest& r,
                                          const GFont& font) {
  GAngle second;
  font.GetSecondAngle(&second);
  // Values are compared exactly, without tolerance. The weight and italic here are the requested
  // ones, while SameFace compares those the font reports as its own.
  return d.emHeight == font.GetEmHeight() && r.requestedWeight == font.GetRequestedWeight() &&
         r.requestedItalic == font.GetRequestedItalic() && d.vertical == font.IsVertical() &&
         r.secondAngle.GetDegrees() == second.GetDegrees() && d.scale1 == font.GetScale1() &&
         d.scale2 == font.GetScale2();
}
