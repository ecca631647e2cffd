// Doubles of the download-record tests: a device that only counts the
// memory the records reserve and keeps the names it was told to remove, and
// a download of a font into a list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/pdl/downloadedfontlist.h"
#include "framework/pipeline/text/downloadedfont.h"
#include "framework/pipeline/text/font.h"

namespace downloadtest {

class MemoryDevice : public GDownloadedFontDevice {
 public:
  void ReserveDeviceMemory(uint32_t n) override { reserved += n; }
  void ReleaseDeviceMemory(uint32_t n) override { reserved -= n; }
  void RemoveDownloadedFont(const RWWString& name) override { removed.push_back(name.str()); }
  uint32_t reserved = 0;
  std::vector<std::u16string> removed;
};

// Downloads the font: a record (Ref) of the kind with bytes and a use
// stamp, added to the list; answers the record.
template <class Ref>
Ref* Download(GDownloadedFontList& list, GDownloadedFontDevice& device, const GFont& font,
              int32_t kind, uint32_t bytes, int32_t stamp, const char16_t* name) {
  auto ref = std::make_unique<Ref>(&device);
  ref->SetPermanent(kind);
  ref->SetName(name);
  if (bytes) ref->AddBytes(bytes);
  ref->SetValue2(stamp);
  auto* raw = ref.get();
  list.Add(*font.GetDescription(), *font.GetRequest(), std::move(ref));
  return raw;
}

}  // namespace downloadtest
