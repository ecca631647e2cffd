// PCL raster row compression: method 2 (run-length packets) and method 3
// (delta row against a seed row), the row compressors that send a row with
// its method, and the two per-row choices of the raster writers.
//
// Method 2: a control byte c then data. c in 0..127: c + 1 literal bytes
// follow; c in 129..255: the next byte repeated 257 - c times; 128 unused.
// Method 3: per run of bytes differing from the seed, a command byte
// ((k - 1) << 5) | offset for k (1..8) replacement bytes, offset 31 meaning
// more offset bytes follow (255 each, then one below 255), then the k bytes;
// offsets count from the end of the previous run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/unidrv/renderoem.h"

// Method 2 of a row of n bytes into out (capacity bytes): the output length,
// or -1 when capacity is below n + n / 32 + 1.
int CompressMethod2(const uint8_t* row, size_t n, uint8_t* out, size_t capacity);
// Method 3 of a row against seed (both n bytes): the output length (0 for a
// row equal to its seed), or -1 when capacity is below n + n / 8 + 1 or the
// output would overflow.
int CompressMethod3(const uint8_t* row, const uint8_t* seed, size_t n, uint8_t* out,
                    size_t capacity);

// A byte buffer: data, capacity and the length in use.
class ByteBuffer {
 public:
  explicit ByteBuffer(size_t capacity = 0) : fData(capacity, 0) {}
  uint8_t* Data() { return fData.data(); }
  const uint8_t* Data() const { return fData.data(); }
  size_t Capacity() const { return fData.size(); }
  size_t Length() const { return fLength; }
  void SetLength(size_t length) { fLength = length < fData.size() ? length : fData.size(); }
  // Grows to the source's capacity, then copies its bytes in use.
  void Assign(const ByteBuffer& source);

 private:
  std::vector<uint8_t> fData;
  size_t fLength = 0;
};

// One compression of rows of a fixed size.
class RowCompressor {
 public:
  virtual ~RowCompressor() = default;
  // Compresses the current row (the row size bytes); answers Size().
  virtual int Compress(const uint8_t* row) = 0;
  // Sends ESC*b#M when the method changed, then the last result as a row.
  bool Send(PDEVOBJ device, bool methodChanged) const;
  // Size of the last result; -1 when it failed.
  int Size() const { return fSize; }
  virtual int Method() const = 0;
  virtual const uint8_t* Result() const = 0;

 protected:
  int fSize = -1;
};

// Method 0: the row as it is.
class NoRowCompressor final : public RowCompressor {
 public:
  explicit NoRowCompressor(size_t rowSize) : fRowSize(rowSize) {}
  int Compress(const uint8_t* row) override;
  int Method() const override { return 0; }
  const uint8_t* Result() const override { return fRow; }

 private:
  size_t fRowSize;
  const uint8_t* fRow = nullptr;
};

class RunLengthRowCompressor final : public RowCompressor {
 public:
  explicit RunLengthRowCompressor(size_t rowSize) : fRowSize(rowSize), fOut(2 * rowSize) {}
  int Compress(const uint8_t* row) override;
  int Method() const override { return 2; }
  const uint8_t* Result() const override { return fOut.Data(); }

 private:
  size_t fRowSize;
  ByteBuffer fOut;
};

// Keeps every row whose result is not empty as the seed of the next.
class DeltaRowCompressor final : public RowCompressor {
 public:
  explicit DeltaRowCompressor(size_t rowSize)
      : fRowSize(rowSize), fOut(2 * rowSize), fSeed(rowSize, 0) {}
  int Compress(const uint8_t* row) override;
  int Method() const override { return 3; }
  const uint8_t* Result() const override { return fOut.Data(); }

 private:
  size_t fRowSize;
  ByteBuffer fOut;
  std::vector<uint8_t> fSeed;
};

// The raster writer's choice: method 3 when it did not fail and is shorter
// than the row and than method 2, else method 2 when shorter than the row,
// else no compression.
int ChooseRowMethod(int method2Size, int method3Size, size_t rowSize);

// Sends rows of one bitmap with the raster writer's choice; the method
// command goes out only when the method changes (the first row's counts as
// changed unless it is 0), and the seed is the row just sent.
class RasterRowEncoder {
 public:
  explicit RasterRowEncoder(size_t rowSize);
  bool SendRow(PDEVOBJ device, const uint8_t* row);
  int LastMethod() const { return fLastMethod; }
  // The method and length the last row chose, without sending it.
  int Choose(const uint8_t* row);
  const uint8_t* Chosen() const;
  size_t ChosenLength() const { return fChosenLength; }
  // Keeps row as the seed (after it was sent).
  void Keep(const uint8_t* row);

 private:
  size_t fRowSize;
  ByteBuffer fMethod2;
  ByteBuffer fMethod3;
  std::vector<uint8_t> fSeed;
  const uint8_t* fRow = nullptr;
  int fLastMethod = 0;
  int fChosen = 0;
  size_t fChosenLength = 0;
};

// The bitmap writer's choice: each of the three compressors compresses the
// row and the smallest non-failed result wins, ties going to the earlier of
// none, method 2, method 3; the method command goes out whenever the winner
// differs from the last row's (always for the first row).
class SmallestRowChooser {
 public:
  explicit SmallestRowChooser(size_t rowSize);
  bool SendRow(PDEVOBJ device, const uint8_t* row);
  // The winner for row, compressed by every compressor.
  const RowCompressor& Choose(const uint8_t* row);

 private:
  std::unique_ptr<RowCompressor> fCompressors[3];
  int fLastWinner = -1;
  int fLastChoice = 0;
};
