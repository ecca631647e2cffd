// Independent decoders of the raster row encodings, for tests: run-length
// packets, delta-row commands and the adaptive (method 5) block of rows;
// and palette indices looked up in their palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace kvtest {

// Expands run-length packets; none when a packet runs past the data.
std::optional<std::vector<uint8_t>> UnpackBits(const uint8_t* data, size_t size);

// Applies delta-row commands to seed (whose size is the row size); false
// when a command is cut short or writes past the row.
bool ApplyDeltaRow(const uint8_t* data, size_t size, std::vector<uint8_t>& seed);

// Decodes adaptive rows of rowBytes bytes each (padded run-length and
// unencoded rows are cut to rowBytes) and their duplicate-row records;
// none on a malformed record.
std::optional<std::vector<std::vector<uint8_t>>> DecodeAdaptive(const uint8_t* data, size_t size,
                                                                size_t rowBytes);
// The same against a seed row that the caller keeps from block to block.
std::optional<std::vector<std::vector<uint8_t>>> DecodeAdaptive(const uint8_t* data, size_t size,
                                                                size_t rowBytes,
                                                                std::vector<uint8_t>& seed);

// Rows of 8-bit palette indices, width of them a row, with every index
// replaced by its palette entry of `components` bytes; none when a row is
// short or an index lies past the palette.
std::optional<std::vector<std::vector<uint8_t>>> ExpandIndices(
    const std::vector<std::vector<uint8_t>>& rows, size_t width,
    const std::vector<uint8_t>& palette, size_t components);

}  // namespace kvtest
