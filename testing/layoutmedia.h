// Media for the layout-filter tests, at 600 dots per inch: Letter with
// margins of 150 dots all round, and A4 with unequal margins (so that a
// swap of left and right or top and bottom shows), each in the four
// orientations, and a pool that holds them all.
#pragma once

#include <cstdint>

#include "framework/object/paper/mediapool.h"

namespace layoutmedia {

inline constexpr int16_t kLetterId = 1;
inline constexpr int16_t kA4Id = 9;

inline GMedia* NewLetter(int32_t orientation, uint32_t key = 259) {
  bool across = orientation == 90 || orientation == 270;
  GSize16 paper = across ? GSize16{6600, 5100} : GSize16{5100, 6600};
  GSize16 image{static_cast<int16_t>(paper.cx - 300), static_cast<int16_t>(paper.cy - 300)};
  return new GMedia("Letter", paper, image, {150, 150}, orientation, kLetterId, 600, 600, &key, 0,
                    "", "");
}

// Portrait: left 100, top 200, right 200, bottom 300; the other
// orientations turn those margins with the sheet.
inline GMedia* NewA4(int32_t orientation, uint32_t key = 259) {
  struct Margins {
    int16_t left, top, right, bottom;
  };
  Margins m = orientation == 90    ? Margins{300, 100, 200, 200}
              : orientation == 180 ? Margins{200, 300, 100, 200}
              : orientation == 270 ? Margins{200, 200, 300, 100}
                                   : Margins{100, 200, 200, 300};
  bool across = orientation == 90 || orientation == 270;
  GSize16 paper = across ? GSize16{7016, 4960} : GSize16{4960, 7016};
  GSize16 image{static_cast<int16_t>(paper.cx - m.left - m.right),
                static_cast<int16_t>(paper.cy - m.top - m.bottom)};
  return new GMedia("A4", paper, image, {m.left, m.top}, orientation, kA4Id, 600, 600, &key, 0, "",
                    "");
}

// Both papers in the four orientations.
inline GMediaPool* NewPool() {
  uint32_t key = 195;
  auto* pool = new GMediaPool(&key);
  for (int32_t o : {0, 90, 180, 270}) {
    pool->AddChild(NewLetter(o, 0));
    pool->AddChild(NewA4(o, 0));
  }
  return pool;
}

}  // namespace layoutmedia
