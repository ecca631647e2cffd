// The unencoded, run-length, delta-row and adaptive row encoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/pipeline/raster/rowfilter.h"

// Encodes n bytes as run-length packets (a count byte 0..127 and that many
// plus one literal bytes, or a count byte 0xFF..0x81 and one byte repeated
// 2..128 times). out must hold n + n / 127 + 2 bytes. Answers the bytes written.
size_t PackBitsEncode(const uint8_t* in, size_t n, uint8_t* out);

// Encodes row against seed as delta-row commands and updates seed to row.
// Each command: a control byte (run length - 1 in the upper 3 bits, the
// offset from the end of the previous command in the lower 5, 31 meaning
// that the offset - 31 follows as bytes of 255 and a final byte 0..254), then
// the run's bytes (complemented when invert is set). Answers the bytes written.
size_t DeltaRowEncode(const uint8_t* row, uint8_t* seed, size_t n, bool invert, uint8_t* out);

// Rows as they come, complemented when asked, padded with zeros to the unit.
class GPlainRowEncoder : public GRowEncoder {
 public:
  GPlainRowEncoder(uint16_t unit, int32_t invert) : GRowEncoder(unit, invert) {}
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return fMaxRowBytes; }
};

// Run-length (PackBits) rows over the row bytes and their padding.
class GRunLengthRowEncoder : public GRowEncoder {
 public:
  GRunLengthRowEncoder(uint16_t unit, int32_t invert) : GRowEncoder(unit, invert) {}
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return fMaxRowBytes; }

  // Encodes one raw row of the row bytes (data complemented when invert is
  // set, then the pad bytes) into out; the row buffer must hold row bytes +
  // pad bytes. Answers the bytes written.
  uint32_t EncodeRow(uint8_t* row, uint8_t* out);
  uint32_t GetRowBytes() const { return fRowBytes; }
  uint32_t GetPadBytes() const { return fPadBytes; }

 private:
  std::vector<uint8_t> fRaw;
  uint32_t fRowBytes = 0;
  uint32_t fPadBytes = 0;
};

// Delta-row commands against a seed row that follows the rows.
class GDeltaRowEncoder : public GRowEncoder {
 public:
  // prefix: write the 16-bit byte count (least significant first) before
  // each row's commands.
  GDeltaRowEncoder(uint16_t unit, int32_t invert, int32_t prefix)
      : GRowEncoder(unit, invert), fPrefix(prefix) {}
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return fMaxRowBytes; }

  // Encodes row against the seed (own, or shared with the adaptive encoder)
  // without the prefix. Answers the bytes written.
  uint32_t EncodeRow(const uint8_t* row, uint8_t* out);
  void ShareSeedRow(std::vector<uint8_t>* seed) { fSeed = seed; }
  uint32_t GetRowBytes() const { return fRowBytes; }

 private:
  std::vector<uint8_t> fRaw;
  std::vector<uint8_t> fOwnSeed;
  std::vector<uint8_t>* fSeed = &fOwnSeed;
  uint32_t fRowBytes = 0;
  int32_t fPrefix;
};

// Chooses per row between unencoded, run-length and delta row, each framed
// by a method byte and a 16-bit payload length (most significant first).
class GAdaptiveRowEncoder : public GRowEncoder {
 public:
  GAdaptiveRowEncoder(uint16_t unit, int32_t invert);
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return fMaxRowBytes; }

  // Zeroes the seed row and forgets that a row was seen (before an image).
  void ResetSeedRow();

 private:
  std::vector<uint8_t> fRaw;
  std::vector<uint8_t> fSeed;
  int32_t fFirstRowSeen = 0;
  uint32_t fRowBytes = 0;
  uint32_t fPadBytes = 0;
  uint32_t fThreshold = 0;
  GRunLengthRowEncoder fRunLength;
  GDeltaRowEncoder fDelta;
};
