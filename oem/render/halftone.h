// The user dither pattern that the printer description's OEM custom data
// carries between "[KVDither]" and "[/KVDither]": comma-separated decimal
// values, each stored negated as a byte ((256 - v) mod 256).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unidrv/renderoem.h"

// Bytes a pattern buffer of `count` patterns of width x height needs: each
// pattern padded to 4 bytes. 0 for sizes whose product overflows 32 bits.
uint32_t DitherPatternSize(DWORD width, DWORD height, DWORD count);

// The pattern bytes from the custom data's text; false (out untouched) when
// the text is shorter than the pattern, a tag is missing or there are fewer
// values than bytes.
bool ParseDitherPattern(std::u16string_view text, DWORD width, DWORD height, DWORD count,
                        std::vector<uint8_t>& out);

// The printer description's OEM custom data as text (from the ANSI code
// page), read through the driver's services; none when it cannot be had.
std::optional<std::u16string> CustomDataText(PDEVOBJ device);

// Reads the custom data through the driver's services and fills pattern
// (DitherPatternSize bytes); on success the public device mode asks for a
// user-defined dither. False, the pattern untouched, on any failure.
bool HalftonePatternFromGpd(PDEVOBJ device, BYTE* pattern, DWORD width, DWORD height, DWORD count);
