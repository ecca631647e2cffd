/*
 * Decodes raster rows back to plain bytes so tests can compare them. DecodeAdaptive walks a block
 * record by record, handing payloads to UnpackBits or ApplyDeltaRow, and keeps the latest row in a
 * seed that the next delta record modifies. ExpandIndices can then turn rows of indices into
 * pixels. Malformed input ends the decoding without a partial result, though a caller's seed may
 * already have changed.
 */
#include "testing/rasterdecode.h"

#include <algorithm>

namespace kvtest {

std::optional<std::vector<uint8_t>> UnpackBits(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < size) {
    int8_t n = int8_t(data[i++]);
    if (n >= 0) {
      size_t count = size_t(n) + 1;
      if (size - i < count) return std::nullopt;
      out.insert(out.end(), data + i, data + i + count);
      i += count;
    } else if (n != -128) {
      if (i >= size) return std::nullopt;
      // A negative n repeats one byte 1 - n times: -3 gives four copies. The value -128 is skipped
      // and takes no data byte.
      out.insert(out.end(), size_t(1 - n), data[i++]);
    }
  }
  return out;
}

bool ApplyDeltaRow(const uint8_t* data, size_t size, std::vector<uint8_t>& seed) {
  size_t i = 0;
  size_t pos = 0;
  while (i < size) {
    uint8_t control = data[i++];
    // The top three bits hold the run length less one, the low five the offset: 0x41 skips one
    // byte and replaces three.
    size_t run = size_t(control >> 5) + 1;
    size_t offset = control & 31;
    if (offset == 31) {
      uint8_t more;
      // A byte of 255 means another follows: 31, 255, 4 adds up to 290, and an offset of exactly
      // 31 needs a closing 0.
      do {
        if (i >= size) return false;
        more = data[i++];
        offset += more;
      } while (more == 255);
    }
    pos += offset;
    if (size - i < run || pos + run > seed.size()) return false;
    std::copy(data + i, data + i + run, seed.begin() + long(pos));
    i += run;
    pos += run;
  }
  return true;
}

std::optional<std::vector<std::vector<uint8_t>>> DecodeAdaptive(const uint8_t* data, size_t size,
                                                                size_t rowBytes) {
  std::vector<uint8_t> seed(rowBytes, 0);
  return DecodeAdaptive(data, size, rowBytes, seed);
}

std::optional<std::vector<std::vector<uint8_t>>> DecodeAdaptive(const uint8_t* data, size_t size,
                                                                size_t rowBytes,
                                                                std::vector<uint8_t>& seed) {
  std::vector<std::vector<uint8_t>> rows;
  // Keeps the caller's bytes, zero-filling or cutting them to the row size.
  seed.resize(rowBytes, 0);
  size_t i = 0;
  while (i < size) {
    if (size - i < 3) return std::nullopt;
    uint8_t method = data[i];
    // High byte first: 1, 2 is 258. It is a payload length, except for method 5, where it is a row
    // count with no payload.
    size_t n = (size_t(data[i + 1]) << 8) | data[i + 2];
    i += 3;
    if (method == 5) {
      // Duplicate the last row n more times.
      if (rows.empty()) return std::nullopt;
      for (size_t k = 0; k < n; ++k) rows.push_back(rows.back());
      continue;
    }
    if (size - i < n) return std::nullopt;
    const uint8_t* payload = data + i;
    i += n;
    if (method == 0) {
      if (n < rowBytes) return std::nullopt;
      seed.assign(payload, payload + rowBytes);
    } else if (method == 2) {
      auto expanded = UnpackBits(payload, n);
      if (!expanded || expanded->size() < rowBytes) return std::nullopt;
      seed.assign(expanded->begin(), expanded->begin() + long(rowBytes));
    } else if (method == 3) {
      // An empty payload changes nothing and so repeats the seed row.
      if (!ApplyDeltaRow(payload, n, seed)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    rows.push_back(seed);
  }
  return rows;
}

std::optional<std::vector<std::vector<uint8_t>>> ExpandIndices(
    const std::vector<std::vector<uint8_t>>& rows, size_t width,
    const std::vector<uint8_t>& palette, size_t components) {
  std::vector<std::vector<uint8_t>> out;
  for (const std::vector<uint8_t>& row : rows) {
    if (row.size() < width) return std::nullopt;
    std::vector<uint8_t>& pixels = out.emplace_back();
    for (size_t x = 0; x < width; ++x) {
      // With three components, index 2 reads bytes 6 to 8 and needs a palette of at least 9.
      const size_t at = size_t(row[x]) * components;
      if (palette.size() < at + components) return std::nullopt;
      pixels.insert(pixels.end(), palette.begin() + std::ptrdiff_t(at),
                    palette.begin() + std::ptrdiff_t(at + components));
    }
  }
  return out;
}

}  // namespace kvtest
