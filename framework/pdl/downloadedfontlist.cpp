// Downloaded-font lists.
#include "framework/pdl/downloadedfontlist.h"

#include "framework/pipeline/text/downloadedfont.h"
#include "framework/pipeline/text/font.h"

GDownloadedFontList::GDownloadedFontList() = default;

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

uint32_t GDownloadedFontList::EvictLeastRecentlyUsed() {
  GDownloadedFontRef* oldest = nullptr;
  for (const auto& node : fNodes) {
    GDownloadedFontRef* r = node->record.get();
    const int32_t kind = r->IsPermanent();
    if ((kind != GDownloadedFont::kBitmap && kind != GDownloadedFont::kOutline) ||
        r->GetBytes() == 0)
      continue;
    if (!oldest || r->GetValue2() < oldest->GetValue2()) oldest = r;
  }
  if (!oldest) return 0;
  const uint32_t bytes = oldest->GetBytes();
  oldest->Release();
  return bytes;
}

void GDownloadedFontList::ReleaseAll() {
  for (auto& node : fNodes) node->record->Release();
}

GDownloadedFontRef* GDownloadedFontList::Attach(GFont& font, const Node& node) {
  font.SetDownloadedFont(std::unique_ptr<GDownloadedFontRef>(node.record->Copy()));
  return font.GetDownloadedFont();
}
