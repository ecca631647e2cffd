/*
 * Keeps a grid of threshold bytes, hands them out by position, by whole row or through a cursor,
 * and finds a fitting matrix in a list. SetRowPosition must come before NextThreshold, because it
 * sets the row start and last column by which the cursor wraps. Streams and files share one
 * Restore and one Save template, which run after the root part has been handled. The threshold
 * vector is either empty or exactly columns x rows long, and the accessors rely on this.
 */
#include "framework/pipeline/raster/dithermatrix.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/pipeline/raster/rasterio.h"

KV_DEFINE_PERSISTENT(GDitherMatrix)
KV_DEFINE_ISKINDOF(GDitherMatrix, MPersistentObject)

GDitherMatrix::GDitherMatrix(uint16_t columns, uint16_t rows, const uint8_t* thresholds,
                             uint16_t xResolution, const uint32_t* key)
    : GDitherMatrix(columns, rows, thresholds, xResolution, xResolution, 0, 0, 0, key) {}

GDitherMatrix::GDitherMatrix(uint16_t columns, uint16_t rows, const uint8_t* thresholds,
                             uint16_t xResolution, uint16_t yResolution, uint8_t keyByte1,
                             uint8_t keyByte2, int16_t keyWord, const uint32_t* key)
    : MPersistentObject(key),
      fColumns(uint8_t(columns)),
      fRows(uint8_t(rows)),
      fXResolution(xResolution),
      fYResolution(yResolution),
      fKeyByte1(keyByte1),
      fKeyByte2(keyByte2),
      fKeyWord(keyWord) {
  // The size comes from the narrowed members, so 256 columns become 0 and nothing is copied. The
  // array must hold that many bytes; null leaves the matrix without thresholds.
  if (thresholds) fThresholds.assign(thresholds, thresholds + size_t(fColumns) * fRows);
}

GDitherMatrix::GDitherMatrix(const GDitherMatrix& other) : MPersistentObject() { *this = other; }

// The copy constructor also relies on this list, so a new stored field belongs here as well as in
// IsEqualTo, Save and Restore.
GDitherMatrix& GDitherMatrix::operator=(const GDitherMatrix& other) {
  if (this == &other) return *this;
  fColumns = other.fColumns;
  fRows = other.fRows;
  fThresholds = other.fThresholds;
  fXResolution = other.fXResolution;
  fYResolution = other.fYResolution;
  fKeyByte1 = other.fKeyByte1;
  fKeyByte2 = other.fKeyByte2;
  fKeyWord = other.fKeyWord;
  fFlag = other.fFlag;
  return *this;
}

bool GDitherMatrix::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // Requiring the same class is what makes the static_cast below valid.
  if (!other || other->IsA() != IsA()) return false;
  auto* o = static_cast<const GDitherMatrix*>(other);
  if (fColumns != o->fColumns || fRows != o->fRows || fXResolution != o->fXResolution ||
      fYResolution != o->fYResolution || fKeyByte1 != o->fKeyByte1 || fKeyByte2 != o->fKeyByte2 ||
      fKeyWord != o->fKeyWord || fFlag != o->fFlag)
    return false;
  // Comparing through GetThreshold makes a matrix without thresholds equal to one of the same size
  // filled with zeros, which is what Save writes for it.
  for (uint32_t r = 0; r < fRows; ++r)
    for (uint32_t c = 0; c < fColumns; ++c)
      if (GetThreshold(r, c) != o->GetThreshold(r, c)) return false;
  return MPersistentObject::IsEqualTo(other);
}

uint8_t GDitherMatrix::GetThreshold(uint32_t row, uint32_t column) const {
  if (row >= fRows || column >= fColumns || fThresholds.empty()) return 0;
  // Rows lie one after another: row 2, column 3 of an 8-column matrix is byte 19.
  return fThresholds[row * fColumns + column];
}

void GDitherMatrix::SetThreshold(uint32_t row, uint32_t column, uint8_t value) {
  if (row >= fRows || column >= fColumns || fThresholds.empty()) return;
  fThresholds[row * fColumns + column] = value;
}

// Takes any position without checking it; NextThreshold does the range check. With 4 columns, row
// 1 from column 2 puts the cursor at 6, and the reads then go 6, 7, 4, 5, 6.
void GDitherMatrix::SetRowPosition(uint8_t startColumn, uint8_t row) {
  fCurrentColumn = startColumn;
  fLastColumn = uint8_t(fColumns - 1);
  fRowStart = uint32_t(row) * fColumns;
  fCursor = fRowStart + startColumn;
}

uint8_t GDitherMatrix::NextThreshold() {
  // Reads outside the thresholds (no matrix, a position past it) give 0.
  uint8_t value = fCursor < fThresholds.size() ? fThresholds[fCursor] : 0;
  if (fCurrentColumn == fLastColumn) {
    fCurrentColumn = 0;
    fCursor = fRowStart;
  } else {
    ++fCurrentColumn;
    ++fCursor;
  }
  return value;
}

// The destination must hold one byte for each column. The call also moves the cursor that
// NextThreshold uses, even when the position is outside and zeros are written, and leaves it at
// the start column.
void GDitherMatrix::CopyRotatedRow(uint8_t* destination, uint8_t startColumn, uint8_t row) {
  SetRowPosition(startColumn, row);
  if (row >= fRows || startColumn >= fColumns || fThresholds.empty()) {
    std::memset(destination, 0, fColumns);
    return;
  }
  const uint8_t* base = fThresholds.data() + fRowStart;
  // Two copies replace stepping through the wrap: with 4 columns from column 1, bytes 1 to 3 come
  // first and byte 0 fills the last place.
  std::memcpy(destination, base + startColumn, fColumns - startColumn);
  std::memcpy(destination + (fColumns - startColumn), base, startColumn);
}

// The bytes are taken in storage order whatever the matrix's own width, so 2 x 2 from a 4 x 4
// matrix is the first four of row 0. Asking for 5 x 5 copies 16 bytes and fills 9 with zeros.
uint32_t GDitherMatrix::CopyThresholds(uint8_t* destination, uint8_t a, uint8_t b) const {
  uint32_t n = uint32_t(a) * b;
  size_t have = std::min<size_t>(n, fThresholds.size());
  // Skipped for an empty vector, whose data pointer may be null.
  if (have) std::memcpy(destination, fThresholds.data(), have);
  std::memset(destination + have, 0, n - have);
  return n;
}

RWspace GDitherMatrix::BinaryStoreSize() const {
  // The 22 bytes are the fixed fields Save writes: 4 for the version, 4 for the flag and 2 for
  // each of the seven others. A change in Save must be matched here.
  return MPersistentObject::BinaryStoreSize() + 22 + RWspace(fRows) * fColumns;
}

template <class In>
void GDitherMatrix::Restore(In& in) {
  using namespace raster_io;
  uint32_t version = 0;
  if (!Get(in, version) || version == 0) return;
  int16_t columns = 0, rows = 0;
  if (!Get(in, columns) || !Get(in, rows)) return;
  // A matrix is at most 255 x 255; anything else is not a stored matrix.
  if (columns < 0 || columns > 255 || rows < 0 || rows > 255) {
    Fail(in);
    return;
  }
  // Read into a local first, so a block that ends early leaves the old size and thresholds in
  // place; all three are then replaced together.
  std::vector<uint8_t> thresholds(size_t(columns) * size_t(rows));
  if (!GetBlock(in, thresholds.data(), thresholds.size())) return;
  fColumns = uint16_t(columns);
  fRows = uint16_t(rows);
  fThresholds = std::move(thresholds);
  if (!Get(in, fXResolution)) return;
  // Serves version 1, which has no y resolution of its own; version 3 overwrites it below.
  fYResolution = fXResolution;
  if (version < 2 || !Get(in, fFlag)) return;
  if (version < 3) return;
  // The chain stops at the first failed read, leaving the later fields as they were.
  Get(in, fYResolution) && Get(in, fKeyByte1) && Get(in, fKeyByte2) && Get(in, fKeyWord);
}

template <class Out>
void GDitherMatrix::Save(Out& out) const {
  using namespace raster_io;
  Put(out, ClassVersion());
  Put(out, int16_t(fColumns));
  Put(out, int16_t(fRows));
  // The stored size promises columns x rows bytes, so missing thresholds are written as zeros to
  // keep the following fields in place.
  std::vector<uint8_t> block(size_t(fColumns) * fRows, 0);
  std::copy_n(fThresholds.begin(), std::min(block.size(), fThresholds.size()), block.begin());
  PutBlock(out, block.data(), block.size());
  Put(out, fXResolution);
  Put(out, fFlag);
  Put(out, fYResolution);
  Put(out, fKeyByte1);
  Put(out, fKeyByte2);
  Put(out, fKeyWord);
}

void GDitherMatrix::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  // After a failed root part the stream position means nothing for this class, so its own fields
  // are left alone.
  if (!s.fail()) Restore(s);
}

void GDitherMatrix::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!f.Error()) Restore(f);
}

void GDitherMatrix::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}

void GDitherMatrix::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}

GDitherMatrix* FindDitherMatrix(uint16_t xResolution, uint16_t yResolution, uint8_t keyByte1,
                                uint8_t keyByte2, int16_t keyWord, const GCountedPtrVector& list,
                                uint32_t startIndex, int32_t exact) {
  auto matches = [](int a, int b) { return a == b || a == 0 || b == 0; };
  // The unsigned addition wraps, which is how a start index of 0xFFFFFFFF begins at entry 0.
  for (uint32_t index = startIndex + 1; index < list.Entries(); ++index) {
    // Entries of other classes, and empty ones, give null here and are passed over.
    auto* m = dynamic_cast<GDitherMatrix*>(list[index].Get());
    if (!m) continue;
    if (m->GetXResolution() != xResolution || m->GetYResolution() != yResolution) continue;
    if (!matches(m->GetKeyByte1(), keyByte1) || !matches(m->GetKeyByte2(), keyByte2)) continue;
    // The exact search does not look at the keyWord argument, while the key bytes keep their 0
    // wildcard. In the other search a stored 5 matches a request for 5 or 0, but not 7.
    if (exact ? m->GetKeyWord() != -1 : !matches(m->GetKeyWord(), keyWord)) continue;
    return m;
  }
  return nullptr;
}
