// The TrueType tables the PostScript device reads of the font it downloads,
// with what it derives from them. Private to the device's font units.
#pragma once

#include <string>
#include <vector>

#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pdl/postscript/pstruetype.h"

class GFontImp;

struct GPostScript::FontData {
  const GFontImp* imp = nullptr;  // whose tables these are (compared, never used)
  uint32_t fontId = 0;
  std::string cmap, head, loca, maxp, glyf;
  psfont::Locations locations;
  psfont::CharMap map;
  std::vector<psfont::Chunk> chunks;
  uint32_t headerStrings = 1;  // array elements before the glyph strings

  bool IsUsable() const { return locations.IsValid() && map.IsValid(); }
};

// The font file without glyf data that opens every block's string array.
std::string PSSfntHeader(GFont& font, const GPostScript::FontData& data);

// Printer names of downloaded fonts.
std::string PSFontName(int32_t slot, int32_t block);  // "/F%03d%03d"
