/*
 * Packs raster rows as PCL method 2 or method 3 data and sends each with the method it was packed
 * by. Both encoders write through a bounded packer that turns an overrun into a result of -1. Two
 * senders sit on top: one compares the two encodings with the plain row, the other takes the
 * smallest result of three compressor objects. Each sender remembers the last method, and method 3
 * needs the previous row as seed, so rows must pass through in print order.
 */
#include "oem/render/rowcompress.h"

#include <algorithm>
#include <cstring>

#include "oem/render/pclwriters.h"

namespace {

// An output that refuses to run past its capacity.
class Packer {
 public:
  Packer(uint8_t* out, size_t capacity) : fOut(out), fCapacity(capacity) {}
  bool Put(uint8_t byte) {
    if (fLength >= fCapacity) return fOk = false;
    fOut[fLength++] = byte;
    return true;
  }
  // All or nothing: a block that does not fit writes no byte. fOk is never set back, so after one
  // refusal Result() stays -1 even if a later, smaller Put succeeds.
  bool Put(const uint8_t* bytes, size_t count) {
    if (fCapacity - fLength < count) return fOk = false;
    std::memcpy(fOut + fLength, bytes, count);
    fLength += count;
    return true;
  }
  int Result() const { return fOk ? int(fLength) : -1; }

 private:
  uint8_t* fOut;
  size_t fCapacity;
  size_t fLength = 0;
  bool fOk = true;
};

// 130 bytes become 127 plus 128 bytes, then 1 plus 2 bytes. A count of 0 writes nothing, so
// CompressMethod2 may call this with no literals pending.
void PutLiterals(Packer& out, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    size_t k = std::min<size_t>(count, 128);
    out.Put(uint8_t(k - 1));
    out.Put(bytes, k);
    bytes += k;
    count -= k;
  }
}

// Needs count >= 1. 200 copies become 129 (128 copies), then 1 - 72 = -71, stored as 185. A
// remainder of 1 gives control byte 0, a one-byte literal packet.
void PutReplicate(Packer& out, uint8_t byte, size_t count) {
  while (count > 128) {
    out.Put(129);
    out.Put(byte);
    count -= 128;
  }
  out.Put(uint8_t(1 - int(count)));
  out.Put(byte);
}

// memcpy allows for rows at unaligned addresses.
bool WordsAgree(const uint8_t* a, const uint8_t* b) {
  uint32_t x, y;
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x == y;
}

// Only the first command carries the offset; later groups of 8 follow directly, with offset 0.
void PutDeltaRun(Packer& out, const uint8_t* bytes, size_t count, size_t offset) {
  size_t k = std::min<size_t>(count, 8);
  if (offset < 31) {
    out.Put(uint8_t(((k - 1) << 5) | offset));
  } else {
    out.Put(uint8_t(((k - 1) << 5) | 31));
    size_t rest = offset - 31;
    for (; rest >= 255; rest -= 255) out.Put(255);
    // Written even when it is 0, because a 255 promises another byte: offset 286 gives 31, 255, 0.
    out.Put(uint8_t(rest));
  }
  out.Put(bytes, k);
  for (size_t done = k; done < count; done += k) {
    k = std::min<size_t>(count - done, 8);
    out.Put(uint8_t((k - 1) << 5));
    out.Put(bytes + done, k);
  }
}

}  // namespace

int CompressMethod2(const uint8_t* row, size_t n, uint8_t* out, size_t capacity) {
  if (capacity < n + n / 32 + 1) return -1;
  Packer packer(out, capacity);
  // Short rows are one literal run: bare bytes would be read as control bytes.
  if (n <= 4) {
    if (n > 0) PutLiterals(packer, row, n);
    return packer.Result();
  }
  size_t literalStart = 0;
  size_t i = 0;
  while (i < n) {
    size_t j = i + 1;
    while (j < n && row[j] == row[i]) ++j;
    // Shorter runs stay among the pending literals, as splitting gains nothing: 1 5 5 5 2 takes 6
    // bytes either way.
    if (j - i >= 4) {
      PutLiterals(packer, row + literalStart, i - literalStart);
      PutReplicate(packer, row[i], j - i);
      literalStart = j;
    }
    i = j;
  }
  PutLiterals(packer, row + literalStart, n - literalStart);
  return packer.Result();
}

int CompressMethod3(const uint8_t* row, const uint8_t* seed, size_t n, uint8_t* out,
                    size_t capacity) {
  if (capacity < n + n / 8 + 1) return -1;
  Packer packer(out, capacity);
  size_t pos = 0;
  size_t runEnd = 0;
  while (pos < n) {
    // Only a shortcut over equal stretches; the byte comparison below would reach the same runs.
    if (pos % 4 == 0 && n - pos >= 4 && WordsAgree(row + pos, seed + pos)) {
      pos += 4;
      continue;
    }
    if (row[pos] == seed[pos]) {
      ++pos;
      continue;
    }
    size_t start = pos;
    while (pos < n && row[pos] != seed[pos]) ++pos;
    PutDeltaRun(packer, row + start, pos - start, start - runEnd);
    runEnd = pos;
  }
  return packer.Result();
}

void ByteBuffer::Assign(const ByteBuffer& source) {
  if (fData.size() < source.Capacity()) fData.resize(source.Capacity(), 0);
  size_t count = std::min(source.Length(), fData.size());
  std::copy(source.Data(), source.Data() + count, fData.begin());
  fLength = count;
}

// Needs a Compress() first, since fSize starts at -1. A size of 0 still sends an empty row.
bool RowCompressor::Send(PDEVOBJ device, bool methodChanged) const {
  if (fSize < 0) return false;
  if (methodChanged && !SetCompressionMethod(device, Method())) return false;
  return SendRowData(device, Result(), DWORD(fSize));
}

int NoRowCompressor::Compress(const uint8_t* row) {
  // Keeps the pointer, not a copy, so the caller's row must stay valid until Send().
  fRow = row;
  return fSize = int(fRowSize);
}

int RunLengthRowCompressor::Compress(const uint8_t* row) {
  fSize = CompressMethod2(row, fRowSize, fOut.Data(), fOut.Capacity());
  fOut.SetLength(fSize < 0 ? 0 : size_t(fSize));
  return fSize;
}

int DeltaRowCompressor::Compress(const uint8_t* row) {
  fSize = CompressMethod3(row, fSeed.data(), fRowSize, fOut.Data(), fOut.Capacity());
  fOut.SetLength(fSize < 0 ? 0 : size_t(fSize));
  // Runs whichever method the row finally goes out by, and also after a failure. Size 0 means the
  // seed already equals the row.
  if (fSize != 0) std::copy(row, row + fRowSize, fSeed.begin());
  return fSize;
}

int ChooseRowMethod(int method2Size, int method3Size, size_t rowSize) {
  if (method3Size >= 0 && size_t(method3Size) < rowSize &&
      (method2Size < 0 || method3Size < method2Size))
    return 3;
  if (method2Size >= 0 && size_t(method2Size) < rowSize) return 2;
  return 0;
}

RasterRowEncoder::RasterRowEncoder(size_t rowSize)
    : fRowSize(rowSize), fMethod2(2 * rowSize), fMethod3(2 * rowSize), fSeed(rowSize, 0) {}

int RasterRowEncoder::Choose(const uint8_t* row) {
  fRow = row;
  int m2 = CompressMethod2(row, fRowSize, fMethod2.Data(), fMethod2.Capacity());
  int m3 = CompressMethod3(row, fSeed.data(), fRowSize, fMethod3.Data(), fMethod3.Capacity());
  fChosen = ChooseRowMethod(m2, m3, fRowSize);
  fChosenLength = fChosen == 3 ? size_t(m3) : fChosen == 2 ? size_t(m2) : fRowSize;
  return fChosen;
}

const uint8_t* RasterRowEncoder::Chosen() const {
  return fChosen == 3 ? fMethod3.Data() : fChosen == 2 ? fMethod2.Data() : fRow;
}

void RasterRowEncoder::Keep(const uint8_t* row) { std::copy(row, row + fRowSize, fSeed.begin()); }

// The seed changes only after Choose() has encoded against the old one. A failed method command
// leaves both seed and last method as they were.
bool RasterRowEncoder::SendRow(PDEVOBJ device, const uint8_t* row) {
  int method = Choose(row);
  if (method != fLastMethod && !SetCompressionMethod(device, method)) return false;
  fLastMethod = method;
  Keep(row);
  return SendRowData(device, Chosen(), DWORD(fChosenLength));
}

SmallestRowChooser::SmallestRowChooser(size_t rowSize)
    : fCompressors{std::make_unique<NoRowCompressor>(rowSize),
                   std::make_unique<RunLengthRowCompressor>(rowSize),
                   std::make_unique<DeltaRowCompressor>(rowSize)} {}

// All three compress each row, which also keeps the delta seed current. The strict comparison
// leaves ties with the earlier entry.
const RowCompressor& SmallestRowChooser::Choose(const uint8_t* row) {
  int winner = 0;
  for (int i = 0; i < 3; ++i) {
    int size = fCompressors[i]->Compress(row);
    int best = fCompressors[winner]->Size();
    if (size >= 0 && (best < 0 || size < best)) winner = i;
  }
  fLastChoice = winner;
  return *fCompressors[winner];
}

bool SmallestRowChooser::SendRow(PDEVOBJ device, const uint8_t* row) {
  const RowCompressor& winner = Choose(row);
  bool changed = fLastChoice != fLastWinner;
  fLastWinner = fLastChoice;
  return winner.Send(device, changed);
}
