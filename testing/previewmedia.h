// The printer data the page preview reads, for a test store: media at 600
// dpi in both orientations (Letter, Legal, A4, an envelope and the two
// large booklet sheets) and one 600 dpi resolution mode.
#pragma once

#include <cstdint>

#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"

namespace kvtest {

inline void AddPreviewMedia(MPersistentObject* config) {
  uint32_t key = kvkeys::kMediaSizes;
  auto* pool = new GMediaPool(&key);
  key = 0;
  const struct {
    int16_t id, w, h;
  } sheets[] = {{1, 5100, 6600},  {6, 5100, 8400},   {23, 4960, 7016},
                {11, 2475, 5700}, {21, 6600, 10200}, {22, 7016, 9920}};
  for (const auto& s : sheets)
    for (int16_t degrees : {0, 90}) {
      const GSize16 size = degrees ? GSize16{s.h, s.w} : GSize16{s.w, s.h};
      pool->AddChild(new GMedia("sheet", size, size, {0, 0}, degrees, s.id, 600, 600, &key, 0,
                                nullptr, nullptr));
    }
  config->AddChild(pool);
  key = kvkeys::kResolutionModes;
  auto* modes = new GAttributeComposite(&key);
  key = 0;
  auto* mode = new GAttributeComposite(&key);
  mode->AddChild(new GValueAttribute(600, &(key = kvkeys::kResolutionX)));
  mode->AddChild(new GValueAttribute(600, &(key = kvkeys::kResolutionY)));
  modes->AddChild(mode);
  config->AddChild(modes);
}

}  // namespace kvtest
