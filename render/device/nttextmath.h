// The text path's arithmetic and font-file lookups: angles by the tangent
// table, integer vector lengths, charsets, code pages and symbol sets, the
// device's coverage tables, and the members and names of TrueType files.
// Every read of a font file is bounded by the view it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whole degrees of the vector, 0 to 359, counted from the y axis.
int32_t VectorAngle(int32_t x, int32_t y);
// The smallest r not below max(|x|, |y|) with r * r >= x * x + y * y.
int32_t VectorLength(int32_t x, int32_t y);

// The symbol-set code of a charset byte; for GB2312 (134) the family name's
// 8-bit text decides between 18 and 19.
int32_t CharsetToSymbolSet(uint8_t charset, const std::string& familyName);
// The charset of a code page; 255 when unknown.
uint8_t CodePageToCharset(uint32_t codePage);

// Whether a device coverage table (native 16-bit words: length, segment
// count x 2, search range, entry selector, range shift, end codes, a pad
// word, start codes) covers the character; a null table covers nothing.
bool IsCharacterCovered(uint16_t character, const uint16_t* table);

// In a table directory at the view's start: the last record with the tag
// gives its length (and its offset in *offset); -1 and 0 when absent or
// outside the view.
int64_t FindTableInDirectory(const uint8_t* file, size_t size, uint32_t directory, uint32_t tag,
                             uint32_t* offset);
// The directory offset of the collection member whose full name (platform
// 3, encoding 1, name 4) equals the face name; 0 for a single font or when
// none matches.
uint32_t FindFontInCollection(const uint8_t* file, size_t size, const std::u16string& faceName);
// The code page a platform-3 name record's language implies (950, 936, 932
// or 949) in the first member that has one; 0 when none.
uint32_t CodePageFromNameTable(const uint8_t* file, size_t size);
