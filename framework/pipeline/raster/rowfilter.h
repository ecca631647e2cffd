// The pull interface of raster rows: every row filter and row encoder.
#pragma once

#include <cstdint>

#include "framework/pipeline/raster/rastertypes.h"

class GPaletteTable;

// One link of a raster chain. A filter pulls rows from its next filter (the
// one nearer the bitmap) and delivers them, changed, to its caller.
class GRowFilter {
 public:
  GRowFilter() = default;
  GRowFilter(const GRowFilter&) = delete;
  GRowFilter& operator=(const GRowFilter&) = delete;
  virtual ~GRowFilter();

  // Delivers the next row into buffer (at least GetMaxRowBytes bytes).
  // rowNumber: index of the row within the bounds; length: bytes delivered,
  // 0 when no rows are left; repeatCount: image rows the row stands for;
  // rowCount: image rows one emission of the data covers. Answers 0, or a
  // non-zero status when the row cannot be delivered.
  virtual int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                          uint8_t& repeatCount, uint8_t& rowCount) = 0;
  // Advances the read position by count rows without delivering them.
  virtual void SkipRows(uint16_t count);
  // Prepares the filter; 1 when usable, 0 when the chain must leave it out.
  virtual int32_t Start();
  // The largest row this filter delivers.
  virtual uint32_t GetMaxRowBytes();
  // The rectangle of the rows delivered.
  virtual GRasterRect GetBounds();
  virtual uint8_t GetBitsPerPixel();
  // The palette of the delivered pixels, or none.
  virtual const GPaletteTable* GetPalette();

  void SetNext(GRowFilter* next) { fNext = next; }
  GRowFilter* GetNext() const { return fNext; }
  bool IsStarted() const { return fStarted != 0; }

 protected:
  GRowFilter* fNext = nullptr;  // not owned: the chain owns every filter
  int32_t fStarted = 0;
  uint32_t fMaxRowBytes = 0;
};

// Status answered when an encoded row cannot be framed (a length field
// that the row would overflow).
inline constexpr int32_t kRowTooLong = 1;

// Base of the encoders at the end of a chain.
class GRowEncoder : public GRowFilter {
 public:
  // unit: rows are padded to a multiple of this many bytes where the
  // encoder pads; invert: every data byte is complemented on output.
  GRowEncoder(uint16_t unit, int32_t invert) : fUnit(unit == 0 ? 1 : unit), fInvert(invert) {}

 protected:
  // Row bytes of next's rows, computed at Start.
  uint32_t ComputeRowBytes();
  uint32_t PadBytesFor(uint32_t rowBytes) const {
    uint32_t rest = rowBytes % fUnit;
    return rest == 0 ? 0 : fUnit - rest;
  }

  uint16_t fUnit;
  int32_t fInvert;
};
