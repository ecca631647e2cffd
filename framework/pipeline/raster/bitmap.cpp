/*
 * Builds, copies, compares, stores and restores raster images whose pixels sit in one block of
 * rows. Construction takes a description, works out the row layout, then the channel masks, and
 * last expands run-length data into plain rows, since the expansion needs the layout. GBitmap
 * handles share one GBitmapImp through a plain, non-atomic count, so a change made through one
 * handle shows in the others, and handles used from several threads need outside locking. The
 * stored form is a handle that refers to an implementation object, and a restored layout is
 * recomputed and compared before its pixels are read.
 */
#include "framework/pipeline/raster/bitmap.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "framework/pipeline/raster/rasterio.h"

KV_DEFINE_PERSISTENT(GBitmapImp)
KV_DEFINE_ISKINDOF(GBitmapImp, MPersistentObject)
KV_DEFINE_PERSISTENT(GBitmap)
KV_DEFINE_ISKINDOF(GBitmap, MPersistentObject)

// ---- GBitmapImp: construction and layout ----

GBitmapImp::GBitmapImp() { ComputeLayout(); }

// Without ownsData the bitmap only points at the caller's buffer, which must then outlive it or be
// replaced through MakeOwnCopy. A row unit of 0 becomes 1 because the layout divides by it.
GBitmapImp::GBitmapImp(const GBitmapDescription& d)
    : fOwnsData(d.ownsData),
      fDataSize(d.dataSize),
      fLeft(d.left),
      fTop(d.top),
      fRight(d.right),
      fBottom(d.bottom),
      fBits(uint8_t(d.bitsPerComponent)),
      fPlanes(uint8_t(d.planes)),
      fCompression(d.compression),
      fOrder(d.order),
      fBottomUp(d.bottomUp),
      fData(d.data),
      fRowUnit(uint8_t(std::max<uint32_t>(d.rowUnit, 1))),
      fPalette(d.palette),
      fRowsPerSegment(int16_t(d.rowsPerSegment)),
      fSegmentStep(uint16_t(d.segmentStep)),
      fFurther(d.further),
      fMasksGiven(d.masksGiven),
      fMirrored(d.mirrored) {
  // The buffer will be released with delete[], so data handed over with ownsData must come from
  // new uint8_t[].
  if (fOwnsData) fOwned.reset(const_cast<uint8_t*>(d.data));
  if (fPlanes == 0) fPlanes = 1;
  ComputeLayout();
  SetMasks(d.masks);
  // Decoding comes last because it sizes its output from fPaddedRowBytes, which ComputeLayout has
  // just set.
  if (fCompression == 1 || fCompression == 2) DecodeRunLength(d.data, d.dataSize);
}

GBitmapImp::GBitmapImp(const GBitmapImp& other) : MPersistentObject(other) { *this = other; }

// A deep copy: pixels and palette are duplicated, while the luminance function pointer is simply
// copied. The copy owns its pixels even when the source only pointed at a caller's buffer.
GBitmapImp& GBitmapImp::operator=(const GBitmapImp& other) {
  if (this == &other) return *this;
  FreeData();
  fDataSize = other.fDataSize;
  fLeft = other.fLeft;
  fTop = other.fTop;
  fRight = other.fRight;
  fBottom = other.fBottom;
  fBits = other.fBits;
  fPlanes = other.fPlanes;
  fCompression = other.fCompression;
  fOrder = other.fOrder;
  fBottomUp = other.fBottomUp;
  fRowUnit = other.fRowUnit;
  fRowsPerSegment = other.fRowsPerSegment;
  fSegmentStep = other.fSegmentStep;
  fFurther = other.fFurther;
  fDecodedSize = other.fDecodedSize;
  fDecodedValid = other.fDecodedValid;
  fRowBytes = other.fRowBytes;
  fPaddedRowBytes = other.fPaddedRowBytes;
  fMasksGiven = other.fMasksGiven;
  std::copy(std::begin(other.fMasks), std::end(other.fMasks), fMasks);
  fMirrored = other.fMirrored;
  fLuminance = other.fLuminance;
  fPalette = other.fPalette ? CopyPalette(*other.fPalette) : nullptr;
  if (fDataSize) {
    fOwned.reset(new uint8_t[fDataSize]);
    // A size without data is possible when a description had a null pointer; the copy then holds
    // zeros, the same bytes Save writes for that case.
    if (other.fData)
      std::memcpy(fOwned.get(), other.fData, fDataSize);
    else
      std::memset(fOwned.get(), 0, fDataSize);
  }
  fData = fOwned.get();
  fOwnsData = 1;
  // The count belongs to the object and not to its contents, so it is not taken from the source.
  fHandleCount = 1;
  return *this;
}

GBitmapImp::~GBitmapImp() { FreeData(); }

// Leaves fDataSize as it was. Whoever calls this must set a size that fits the new data, because
// RowAddress and Save rely on it.
void GBitmapImp::FreeData() {
  fOwned.reset();
  fData = nullptr;
  fOwnsData = 0;
}

// Row bytes are rounded up to whole bytes, then to a multiple of the row unit. With 4 bits, width
// 5 and unit 4, 20 bits give 3 bytes, padded to 4. Both values are for one plane, and a right edge
// left of the left edge counts as width 0.
void GBitmapImp::ComputeLayout() {
  int32_t width = std::max(0, int32_t(fRight) - fLeft);
  fRowBytes = (uint32_t(fBits) * uint32_t(width) + 7) / 8;
  uint32_t unit = std::max<uint8_t>(fRowUnit, 1);
  fPaddedRowBytes = (fRowBytes + unit - 1) / unit * unit;
}

void GBitmapImp::SetMasks(const uint32_t* masks) {
  if (fMasksGiven) {
    // A shift by 32 is undefined for a 32-bit value, so full depth gets its own case. At 16 bits a
    // given mask of 0xF800 yields shift 11 and 5 bits; a zero mask yields 0 for both.
    uint32_t within = fBits >= 32 ? 0xFFFFFFFFu : ((1u << fBits) - 1);
    for (int i = 0; i < 3; ++i) {
      fMasks[i].mask = masks[i];
      fMasks[i].shift = masks[i] ? uint8_t(std::countr_zero(masks[i])) : 0;
      fMasks[i].bits = uint8_t(std::popcount(masks[i] & within));
    }
  } else if (fBits == 16) {
    // Without given masks, 16-bit pixels are taken as 5-5-5 with the top bit unused.
    fMasks[0] = {0x7C00, 10, 5};
    fMasks[1] = {0x03E0, 5, 5};
    fMasks[2] = {0x001F, 0, 5};
  } else if (fBits == 32) {
    fMasks[0] = {0xFF0000, 16, 8};
    fMasks[1] = {0x00FF00, 8, 8};
    fMasks[2] = {0x0000FF, 0, 8};
  } else {
    for (auto& m : fMasks) m = {};
  }
}

// Run-length tokens as in device-independent bitmaps: (n, value) runs,
// (0, 0) end of row, (0, 1) end of data, (0, 2, dx, dy) skips, (0, n >= 3)
// literals padded to 16 bits. Every write is bounded by the image.
void GBitmapImp::DecodeRunLength(const uint8_t* in, uint32_t size) {
  const bool four = fCompression == 1;
  const int32_t width = std::max(0, int32_t(fRight) - fLeft);
  const int32_t height = std::max(0, int32_t(fBottom) - fTop);
  // One row more than the image is allocated; LayoutIsConsistent accepts that extra row when such
  // an image is restored.
  const uint64_t total = uint64_t(fPaddedRowBytes) * uint64_t(height + 1);
  std::unique_ptr<uint8_t[]> decoded(new uint8_t[total ? total : 1]());
  uint8_t* out = decoded.get();
  int32_t x = 0, y = 0;
  // Writes one pixel and steps on, moving to the next row after the last column. In 4-bit data an
  // even x is the high half of the byte, and the other half is kept. Once y reaches the height,
  // further pixels are dropped.
  auto put = [&](uint32_t value) {
    if (y >= height) return;
    uint8_t* row = out + uint64_t(y) * fPaddedRowBytes;
    if (four) {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? uint8_t((b & 0xF0) | (value & 15)) : uint8_t((b & 0x0F) | (value & 15) << 4);
    } else {
      row[x] = uint8_t(value);
    }
    if (++x >= width) {
      x = 0;
      ++y;
    }
  };
  uint32_t i = 0;
  if (width > 0 && in) {
    while (i + 1 < size + 0u && y < height) {
      uint8_t n = in[i], v = in[i + 1];
      i += 2;
      if (n != 0) {
        // A 4-bit run alternates the two halves of its value, high half first: n = 3 with value
        // 0x5A gives 5, 10, 5.
        for (uint32_t k = 0; k < n && y < height; ++k) put(four ? ((k & 1) ? v & 15 : v >> 4) : v);
        continue;
      }
      if (v == 0) {
        // After a row that was filled exactly, put has already moved to the next one, so the
        // end-of-row token that follows must not advance again.
        if (x != 0) {
          x = 0;
          ++y;
        }
      } else if (v == 1) {
        break;
      } else if (v == 2) {
        if (i + 1 >= size) break;
        uint32_t dx = in[i], dy = in[i + 1];
        i += 2;
        y += int32_t(dy);
        // Skipped pixels stay zero; a skip past the right edge wraps.
        uint64_t pos = uint64_t(x) + dx;
        // With width 10, x = 8 and dx = 5, the position is 13, so y goes up by one more and x
        // becomes 3. A y beyond the image ends the outer loop.
        y += int32_t(pos / uint32_t(width));
        x = int32_t(pos % uint32_t(width));
      } else {
        // Five 4-bit literals take 3 bytes and one pad byte, so i moves on by 4. When the input
        // ends early, only the bytes that are there are used.
        uint32_t bytes = four ? (v + 1u) / 2 : v;
        uint32_t avail = std::min(bytes, size - i);
        for (uint32_t k = 0; k < v && y < height; ++k) {
          uint32_t byte = four ? k / 2 : k;
          if (byte >= avail) break;
          uint8_t b = in[i + byte];
          put(four ? ((k & 1) ? b & 15 : b >> 4) : b);
        }
        i += avail;
        if (bytes & 1) ++i;
      }
    }
  }
  // The input may be the very buffer this object owns, so it can be freed only now that decoding
  // is done.
  FreeData();
  fOwned = std::move(decoded);
  fData = out;
  fOwnsData = 1;
  fDataSize = uint32_t(std::min<uint64_t>(total, 0xFFFFFFFFu));
  // The data is now plain rows, so the compression is cleared and any cached decoded size is
  // dropped.
  fCompression = 0;
  fDecodedValid = 0;
}

// This is the delivered depth, not the stored one: 16-bit and 32-bit pixels come out as 24 bits,
// and three 1-bit planes as 4 bits.
uint8_t GBitmapImp::GetBitsPerPixel() const {
  if (fBits == 16 || fBits == 32) return 24;
  if (fBits == 1 && fPlanes == 3) return 4;
  return uint8_t(fBits * fPlanes);
}

// Sizes a buffer for delivered pixels, so it can differ from fRowBytes: 10 pixels of a 16-bit
// image need 30 bytes here but occupy 20 in the data.
uint32_t GBitmapImp::GetRowBytes(int32_t fromX, int32_t toX) const {
  int32_t span = std::max(0, toX - fromX);
  return (uint32_t(GetBitsPerPixel()) * uint32_t(span) + 7) / 8;
}

// Computed on first request and then kept. For data still marked compressed the answer is an
// estimate, twice the data size.
uint32_t GBitmapImp::GetDecodedSize() {
  if (!fDecodedValid) {
    fDecodedSize = fCompression ? fDataSize * 2 : fDataSize;
    fDecodedValid = 1;
  }
  return fDecodedSize;
}

void GBitmapImp::MakeOwnCopy() {
  if (fOwnsData || !fData) return;
  fOwned.reset(new uint8_t[fDataSize ? fDataSize : 1]);
  std::memcpy(fOwned.get(), fData, fDataSize);
  fData = fOwned.get();
  fOwnsData = 1;
}

// Rows are found by their offset from the start of the data (segmented data
// as 64 KiB segments from there), and only used when they lie inside it.
const uint8_t* GBitmapImp::RowAddress(int32_t index) const {
  if (!fData || index < 0) return nullptr;
  const uint64_t rowSpan = uint64_t(fPlanes) * fPaddedRowBytes;
  uint64_t offset;
  if (fSegmentStep != 0 && fRowsPerSegment > 0) {
    // With 100-byte rows, 655 rows per segment and step 1, row 656 is the second row of the second
    // segment: 100 + 65536 = 65636.
    offset = (uint64_t(index % fRowsPerSegment) * rowSpan) % 65536 +
             uint64_t(fSegmentStep) * uint64_t(index / fRowsPerSegment) * 65536;
  } else {
    offset = uint64_t(index) * rowSpan;
  }
  // The last plane needs only its real bytes, not its padding. Three planes of 3 bytes padded to 4
  // need 11 bytes, so data that ends without the final padding still yields its last row.
  uint64_t need = uint64_t(fPlanes - 1) * fPaddedRowBytes + fRowBytes;
  if (offset + need > fDataSize) return nullptr;
  return fData + offset;
}

// Ownership, handle count and luminance function are not compared, as they do not describe the
// image. The pixels come last, after the cheap field checks.
bool GBitmapImp::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA()) return false;
  auto* o = static_cast<const GBitmapImp*>(other);
  if (fDataSize != o->fDataSize || fDecodedSize != o->fDecodedSize ||
      fDecodedValid != o->fDecodedValid || GetBounds() != o->GetBounds() || fBits != o->fBits ||
      fPlanes != o->fPlanes || fOrder != o->fOrder || fCompression != o->fCompression ||
      fBottomUp != o->fBottomUp || fRowUnit != o->fRowUnit ||
      fRowsPerSegment != o->fRowsPerSegment || fSegmentStep != o->fSegmentStep ||
      fFurther != o->fFurther || fRowBytes != o->fRowBytes ||
      fPaddedRowBytes != o->fPaddedRowBytes || fMasksGiven != o->fMasksGiven ||
      fMirrored != o->fMirrored)
    return false;
  for (int i = 0; i < 3; ++i)
    if (fMasks[i].mask != o->fMasks[i].mask || fMasks[i].shift != o->fMasks[i].shift ||
        fMasks[i].bits != o->fMasks[i].bits)
      return false;
  if (fPalette && o->fPalette && !PalettesEqual(*fPalette, *o->fPalette)) return false;
  // Sizes already match here. If a pointer is null, the two are equal only when both are, which
  // also keeps null away from memcmp.
  if (fDataSize && (!fData || !o->fData)) return fData == o->fData;
  return fDataSize == 0 || std::memcmp(fData, o->fData, fDataSize) == 0;
}

// ---- GBitmapImp: stored form ----

RWspace GBitmapImp::BinaryStoreSize() const {
  // The 85 bytes are the fixed fields in Save: 63 up to and including masks-given, 18 for the
  // three masks and 4 for mirrored. A field added to Save must be added here too.
  return MPersistentObject::BinaryStoreSize() + 85 + PaletteReferenceSize(fPalette.get()) +
         fDataSize;
}

bool GBitmapImp::LayoutIsConsistent() const {
  // The scan-line forms there are: one plane of each depth, and three
  // planes of 1 or 8 bits (read as 4 and 24 bits a pixel).
  static constexpr struct {
    uint8_t bits, planes;
  } kForms[] = {{1, 1}, {4, 1}, {8, 1}, {16, 1}, {24, 1}, {32, 1}, {1, 3}, {8, 3}};
  if (std::none_of(std::begin(kForms), std::end(kForms),
                   [this](const auto& f) { return f.bits == fBits && f.planes == fPlanes; }))
    return false;
  if (fRight < fLeft || fBottom < fTop || fRowUnit == 0) return false;
  const uint32_t width = uint32_t(int32_t(fRight) - fLeft);
  const uint32_t rowBytes = (uint32_t(fBits) * width + 7) / 8;
  const uint32_t padded = (rowBytes + fRowUnit - 1) / fRowUnit * fRowUnit;
  if (rowBytes != fRowBytes || padded != fPaddedRowBytes) return false;
  // Segmented data may have gaps, so its size is not checked against the row count; RowAddress
  // tests each row instead.
  if (fSegmentStep != 0) return fRowsPerSegment > 0;
  // Pixels for every row (the run-length decoder keeps one more).
  const uint64_t rows = uint64_t(int32_t(fBottom) - fTop);
  const uint64_t span = uint64_t(fPlanes) * padded;
  // For 10 rows of one 4-byte plane, 40 to 44 bytes are accepted.
  return fDataSize >= rows * span && fDataSize <= (rows + 1) * span;
}

// Fields are read in exactly the order Save writes them. Another version returns before anything
// is changed; after that point every failure leaves no pixels and a data size of 0, so RowAddress
// answers null for each row.
template <class In>
void GBitmapImp::Restore(In& in) {
  using namespace raster_io;
  uint32_t version = 0;
  if (!Get(in, version) || version != 2) return;
  FreeData();
  uint32_t size = 0;
  int32_t owns = 0;
  bool ok = Get(in, owns) && Get(in, size) && Get(in, fLeft) && Get(in, fTop) && Get(in, fRight) &&
            Get(in, fBottom) && Get(in, fBits) && Get(in, fPlanes) && Get(in, fOrder) &&
            Get(in, fCompression) && Get(in, fBottomUp) && Get(in, fRowUnit) &&
            Get(in, fRowsPerSegment) && Get(in, fFurther) && Get(in, fSegmentStep) &&
            Get(in, fDecodedSize) && Get(in, fDecodedValid) && Get(in, fPaddedRowBytes) &&
            Get(in, fRowBytes) && Get(in, fMasksGiven);
  for (auto& m : fMasks) ok = ok && Get(in, m.mask) && Get(in, m.shift) && Get(in, m.bits);
  // The stored owns-data word is read only to keep the position. Ownership is set below, once the
  // pixels are in a buffer of this object's own.
  fDataSize = size;
  fHandleCount = 1;
  if (!ok) {
    fDataSize = 0;
    return;
  }
  GPaletteHolder palette;
  if (!ReadPalette(in, palette)) {
    fDataSize = 0;
    return;
  }
  fPalette = std::move(palette);
  if (!Get(in, fMirrored)) {
    fDataSize = 0;
    return;
  }
  // Size, bounds and row bytes must describe the same pixels before any of
  // them is trusted.
  if (!LayoutIsConsistent()) {
    fDataSize = 0;
    Fail(in);
    return;
  }
  if (fDataSize == 0) return;
  // Read in pieces, so a size that the input does not hold costs nothing.
  std::vector<uint8_t> pixels;
  constexpr uint32_t kPiece = 1 << 20;
  for (uint32_t done = 0; done < fDataSize;) {
    uint32_t n = std::min(kPiece, fDataSize - done);
    pixels.resize(size_t(done) + n);
    if (!GetBlock(in, pixels.data() + done, n)) {
      fDataSize = 0;
      return;
    }
    done += n;
  }
  fOwned.reset(new uint8_t[fDataSize]);
  std::memcpy(fOwned.get(), pixels.data(), fDataSize);
  fData = fOwned.get();
  fOwnsData = 1;
}

template <class Out>
void GBitmapImp::Save(Out& out) const {
  using namespace raster_io;
  Put(out, ClassVersion());
  Put(out, fOwnsData);
  Put(out, fDataSize);
  Put(out, fLeft);
  Put(out, fTop);
  Put(out, fRight);
  Put(out, fBottom);
  Put(out, fBits);
  Put(out, fPlanes);
  Put(out, fOrder);
  Put(out, fCompression);
  Put(out, fBottomUp);
  Put(out, fRowUnit);
  Put(out, fRowsPerSegment);
  Put(out, fFurther);
  Put(out, fSegmentStep);
  Put(out, fDecodedSize);
  Put(out, fDecodedValid);
  Put(out, fPaddedRowBytes);
  Put(out, fRowBytes);
  Put(out, fMasksGiven);
  for (const auto& m : fMasks) {
    Put(out, m.mask);
    Put(out, m.shift);
    Put(out, m.bits);
  }
  WritePalette(out, fPalette.get());
  Put(out, fMirrored);
  if (fDataSize) {
    // The size has already been written, so exactly that many bytes must follow even when there is
    // no data to take them from.
    if (fData) {
      PutBlock(out, fData, fDataSize);
    } else {
      std::vector<uint8_t> zero(fDataSize, 0);
      PutBlock(out, zero.data(), zero.size());
    }
  }
}

void GBitmapImp::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  if (!s.fail()) Restore(s);
}
void GBitmapImp::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!f.Error()) Restore(f);
}
void GBitmapImp::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GBitmapImp::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}

// ---- GBitmap ----

GBitmap::GBitmap(const GBitmapDescription& d) : fImp(new GBitmapImp(d)) {}

GBitmap::GBitmap(const GBitmap& other) : MPersistentObject(other), fImp(other.fImp) {
  if (fImp) ++fImp->fHandleCount;
}

GBitmap::~GBitmap() { Release(); }

// The handle that brings the count to 0 deletes the implementation. The pointer is cleared, so a
// second call does nothing.
void GBitmap::Release() {
  if (fImp && --fImp->fHandleCount <= 0) delete fImp;
  fImp = nullptr;
}

void GBitmap::Assign(const GBitmap& other) {
  if (this == &other || fImp == other.fImp) return;
  Release();
  fImp = other.fImp;
  if (fImp) ++fImp->fHandleCount;
}

// The palette is taken over in either case: without an implementation, a temporary holder receives
// it and lets it go at once. With one, every handle sharing the image sees the new palette.
void GBitmap::SetPalette(GPaletteTable* palette) {
  if (fImp)
    fImp->SetPalette(palette);
  else
    GPaletteHolder{palette};
}

bool GBitmap::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA()) return false;
  auto* o = static_cast<const GBitmap*>(other);
  if (fImp == o->fImp) return true;
  return fImp && o->fImp && fImp->IsEqualTo(o->fImp);
}

RWspace GBitmap::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 4 + RWReferenceStoreSize(fImp);
}

namespace {

template <class In>
GBitmapImp* ReadImp(In& in) {
  bool fresh = false;
  RWCollectable* object = RWReadObject(in, &fresh);
  auto* imp = dynamic_cast<GBitmapImp*>(object);
  // An object of the wrong class is deleted only if this read created it; one met earlier in the
  // input may still be held by others.
  if (object && !imp) {
    if (fresh) {
      delete object;
      RWRejectObject(in);
    }
    return nullptr;
  }
  // A second reference to an implementation read earlier shares it.
  if (imp && !fresh) ++imp->fHandleCount;
  // A fresh implementation already has a count of 1, which stands for the handle being restored.
  return imp;
}

}  // namespace

void GBitmap::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  uint32_t version = 0;
  // Another version returns before Release, so the handle keeps the image it had.
  if (s.fail() || !raster_io::Get(s, version) || version != 1) return;
  Release();
  fImp = ReadImp(s);
}

void GBitmap::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  uint32_t version = 0;
  if (f.Error() || !raster_io::Get(f, version) || version != 1) return;
  Release();
  fImp = ReadImp(f);
}

void GBitmap::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  raster_io::Put(s, uint32_t(1));
  RWWriteObject(s, fImp);
}

void GBitmap::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  raster_io::Put(f, uint32_t(1));
  RWWriteObject(f, fImp);
}

#include "framework/object/persist/registry.h"
#include "framework/pipeline/raster/dithermatrix.h"

void RegisterRasterClasses() {
  KV_REGISTER_CLASS(GBitmap);
  // The implementation is registered in its own right because a stored handle refers to it as a
  // separate object.
  KV_REGISTER_CLASS(GBitmapImp);
  KV_REGISTER_CLASS(GDitherMatrix);
}
