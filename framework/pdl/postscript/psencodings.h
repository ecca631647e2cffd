// The encoding vectors of resident fonts ("mappings" of the main procset) and
// the choice of vector by text encoding type.
#pragma once

#include <cstdint>

// Vector indexes as the main procset's mappings array holds them.
enum GPSVector : int {
  kPSVectorWin1252 = 0,
  kPSVectorWin1250 = 1,
  kPSVectorWin1254 = 2,
  kPSVectorWin1257 = 3,
  kPSVectorSymbol = 4,
  kPSVectorEmpty = 5,  // the base font keeps its own encoding
};
inline constexpr int kPSVectorCount = 6;

// Glyph name of `code` in a vector; ".notdef" for unassigned codes and for
// every code of the empty vector.
const char* PSGlyphName(int vector, uint8_t code);

struct GPSEncodingChoice {
  int16_t symbolSet;
  int vector;  // also the three-digit suffix that DF reads
};

// The symbol set and vector of a text encoding type.
GPSEncodingChoice PSEncodingForType(int encodingType);
