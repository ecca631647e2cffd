// The component glyphs a composite TrueType glyph names.
#pragma once

#include <cstdint>
#include <vector>

// The glyph ids of the component records after the 10-byte glyph header,
// in order, while each record's flags announce another and it lies inside
// the data; none for a simple glyph or data shorter than its header.
std::vector<uint16_t> XLGlyphComponents(const uint8_t* data, uint32_t length);
