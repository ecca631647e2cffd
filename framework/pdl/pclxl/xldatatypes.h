// Data-type tags and fixed bytes of the binary PCL XL stream.
//
// A typed value is its tag byte followed by the value, least significant byte
// first; real32 values are IEEE 754 single-precision bit patterns.
#pragma once

#include <cstdint>

// Data-type tags: one row a scalar type, one column a shape.
// clang-format off
enum XLDataTag : uint8_t {
  //                 scalar              xy pair              box                   array
  kXLUByte = 0xC0,   kXLUByteXY = 0xD0,   kXLUByteBox = 0xE0,   kXLUByteArray = 0xC8,
  kXLUInt16 = 0xC1,  kXLUInt16XY = 0xD1,  kXLUInt16Box = 0xE1,  kXLUInt16Array = 0xC9,
  kXLUInt32 = 0xC2,  kXLUInt32XY = 0xD2,  kXLUInt32Box = 0xE2,  kXLUInt32Array = 0xCA,
  kXLSInt16 = 0xC3,  kXLSInt16XY = 0xD3,  kXLSInt16Box = 0xE3,  kXLSInt16Array = 0xCB,
  kXLSInt32 = 0xC4,  kXLSInt32XY = 0xD4,  kXLSInt32Box = 0xE4,  kXLSInt32Array = 0xCC,
  kXLReal32 = 0xC5,  kXLReal32XY = 0xD5,  kXLReal32Box = 0xE5,  kXLReal32Array = 0xCD,
};
// clang-format on

// Bytes that are not data types.
enum XLFixedByte : uint8_t {
  kXLAttributeMark = 0xF8,  // precedes an attribute identifier (ubyte)
  kXLEmbeddedData = 0xFA,   // embedded data with a 32-bit length
  kXLEmbeddedByte = 0xFB,   // embedded data with an 8-bit length
};

// The stream header's first byte names the binding: ')' little-endian binary.
inline constexpr char kXLBindingLittleEndian = ')';
