// Value arrays, text strings and escapements (stored forms in textstring.h).
#include "framework/pipeline/text/textstring.h"

#include <cmath>
#include <cstring>
#include <new>

#include "framework/object/os/unicode.h"
#include "framework/pipeline/chain/blockio.h"
#include "framework/pipeline/gstate/angle.h"
#include "framework/pipeline/text/charcodemapper.h"

KV_DEFINE_PERSISTENT(GTextString)
KV_DEFINE_PERSISTENT(GTextEscapements)
KV_DEFINE_ISKINDOF(GTextString, MPersistentObject)
KV_DEFINE_ISKINDOF(GTextEscapements, MPersistentObject)

using namespace kvpipe;

namespace {
// Written first by both Save methods. Restore leaves the object's fields unchanged when it reads
// any other value.
constexpr uint32_t kVersion = 1;
}  // namespace

// GValueArray

GValueArray::GValueArray(const void* data, uint32_t count, uint32_t elementSize)
    : fData(count ? static_cast<const uint8_t*>(data) : nullptr),
      fCount(data ? count : 0),
      fElementSize(elementSize) {}

// fData and fCount read fBuffer, so fBuffer has to be declared before them in the class. A null
// buffer forces the count to 0, which turns a failed allocation into an empty array.
GValueArray::GValueArray(std::unique_ptr<uint8_t[]> buffer, uint32_t count, uint32_t elementSize)
    : fBuffer(std::move(buffer)),
      fData(fBuffer.get()),
      fCount(fBuffer ? count : 0),
      fElementSize(elementSize) {}

// The result is an array object even when the buffer cannot be allocated; it then has count 0, and
// callers can go on to use At and SetAt on it.
std::unique_ptr<GValueArray> GValueArray::Zeros(uint32_t count, uint32_t elementSize) {
  const size_t bytes = size_t{count} * elementSize;
  std::unique_ptr<uint8_t[]> buffer(bytes ? new (std::nothrow) uint8_t[bytes]() : nullptr);
  return std::make_unique<GValueArray>(std::move(buffer), count, elementSize);
}

// The clone owns its bytes even when this array only views them. If memory runs out the clone is
// empty, with no other sign of failure.
std::unique_ptr<GValueArray> GValueArray::Clone() const {
  const size_t bytes = size_t{fCount} * fElementSize;
  std::unique_ptr<uint8_t[]> buffer(bytes ? new (std::nothrow) uint8_t[bytes] : nullptr);
  if (buffer) std::memcpy(buffer.get(), fData, bytes);
  return std::make_unique<GValueArray>(std::move(buffer), fCount, fElementSize);
}

// An index past the end reads as 0, so an array that lost its buffer behaves like one full of
// zeros.
uint16_t GValueArray::At(uint32_t i) const {
  if (i >= fCount) return 0;
  if (fElementSize == 1) return fData[i];
  uint16_t v;
  // Copied bytewise because viewed data may not be aligned for 16-bit access.
  std::memcpy(&v, fData + size_t{i} * 2, 2);
  return v;
}

// Turns a view into an owned copy. An owned or empty array needs no work and gives 1; on a failed
// allocation the result is 0 and the view stays in place.
int32_t GValueArray::MakeOwned() {
  if (fBuffer || fCount == 0) return 1;
  const size_t bytes = size_t{fCount} * fElementSize;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
  if (!buffer) return 0;
  std::memcpy(buffer.get(), fData, bytes);
  fBuffer = std::move(buffer);
  fData = fBuffer.get();
  return 1;
}

// Copies viewed data before the first write, so the caller's buffer is never changed. An index
// past the end is ignored, and a 1-byte element keeps only the low byte of the value.
void GValueArray::SetAt(uint32_t i, uint16_t value) {
  if (!MakeOwned() || i >= fCount) return;
  if (fElementSize == 1) {
    fBuffer[i] = static_cast<uint8_t>(value);
  } else {
    std::memcpy(fBuffer.get() + size_t{i} * 2, &value, 2);
  }
}

// GTextString

GTextString::GTextString() = default;

GTextString::GTextString(std::unique_ptr<GValueArray> chars, uint16_t length, int32_t charSize,
                         int32_t encoding)
    : fChars(std::move(chars)), fLength(length), fCharSize(charSize), fEncoding(encoding) {}

GTextString::GTextString(const GTextString& other)
    : MPersistentObject(other),
      fLength(other.fLength),
      fCharSize(other.fCharSize),
      fEncoding(other.fEncoding) {
  // For any other character size the array is dropped, though the length is still copied.
  if ((fCharSize == 1 || fCharSize == 2) && other.fChars) fChars = other.fChars->Clone();
}

GTextString::GTextString(const GTextString& source, int32_t target, GCharCodeMapper* map)
    : GTextString(source, target, map, GetCodePageConverter()) {}

GTextString::GTextString(const GTextString& source, int32_t target, GCharCodeMapper* map,
                         GCodePageConverterList* converter)
    : MPersistentObject(source), fLength(source.fLength), fEncoding(target) {
  const int32_t e = source.fEncoding;
  const int32_t z = source.fCharSize;
  // Decides the result's size and how each code becomes a result code.
  enum Rule { kCopy, kMap, kZero, kFromUnicodeByte, kToUnicode, kFromUnicode } rule;
  // The order of the tests matters. Equal encodings come first, so they are copied whatever they
  // are. The device target comes before the untranslated case, so untranslated codes bound for the
  // device are mapped or copied and not zeroed.
  if (target == e) {
    rule = kCopy;
  } else if (target == kDeviceCodes) {
    rule = z == 2 ? kMap : kCopy;
  } else if (e == kUntranslated || e == kDeviceCodes || target == kUntranslated) {
    rule = kZero;
  } else if (e == kUnicode && IsSingleByteEncoding(target)) {
    rule = kFromUnicodeByte;
  } else if (target == kUnicode) {
    rule = kToUnicode;
  } else {
    rule = kFromUnicode;
  }
  // Copying and mapping keep the source's character size. Zeroed codes and single-byte targets
  // take 1 byte, and the other conversions take 2.
  fCharSize = rule == kCopy || rule == kMap ? z : rule == kZero || rule == kFromUnicodeByte ? 1 : 2;
  if (fLength == 0) return;
  const uint32_t size = fCharSize == 1 || fCharSize == 2 ? static_cast<uint32_t>(fCharSize) : 0;
  // A copied size other than 1 or 2 leaves the string with its length but without an array.
  if (size == 0) return;
  fChars = GValueArray::Zeros(fLength, size);
  for (uint32_t i = 0; i < fLength; ++i) {
    const uint16_t c = source.CharAt(i);
    uint16_t out = 0;
    switch (rule) {
      case kCopy:
        out = c;
        break;
      case kMap:
        // Without a mapper the codes pass through unchanged.
        out = map ? map->Map(c) : c;
        break;
      case kZero:
        out = 0;
        break;
      case kFromUnicodeByte:
        // The result array has 1-byte elements, so only the low byte is kept. Without a converter
        // each code becomes 0.
        out = converter ? converter->FromUnicode(c, target) & 0xFF : 0;
        break;
      case kToUnicode:
        out = converter ? converter->ToUnicode(c, e) : 0;
        break;
      case kFromUnicode:
        out = converter ? converter->FromUnicode(c, target) : 0;
        break;
    }
    fChars->SetAt(i, out);
  }
}

GTextString::~GTextString() = default;

// An empty array gives null as well, so callers need to test the pointer only.
const void* GTextString::GetChars() const {
  return fChars && fChars->Count() ? fChars->Data() : nullptr;
}

uint16_t GTextString::CharAt(uint32_t i) const {
  if (!fChars || (fCharSize != 1 && fCharSize != 2)) return 0;
  return fChars->At(i);
}

int32_t GTextString::MakeOwned() { return fChars ? fChars->MakeOwned() : 1; }

// Gives 1 for 3 to 12, 14, 15 and 24 to 52. The numbers 13 and 16 to 23 lie in the gaps and give
// 0.
int32_t GTextString::IsSingleByteEncoding(int32_t e) {
  return (e >= 3 && e <= 12) || e == 14 || e == 15 || (e >= 24 && e <= 52) ? 1 : 0;
}

bool GTextString::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = static_cast<const GTextString*>(other);
  if (fLength != o->fLength || fCharSize != o->fCharSize || fEncoding != o->fEncoding) return false;
  // An array without values is no array: an empty string reads back without one.
  const GValueArray* a = fChars && fChars->Count() ? fChars.get() : nullptr;
  const GValueArray* b = o->fChars && o->fChars->Count() ? o->fChars.get() : nullptr;
  // Also covers two strings that both lack characters, where each pointer is null.
  if (a == b) return true;
  if (!a || !b || a->Count() != b->Count() || a->ElementSize() != b->ElementSize()) return false;
  return a->Count() == 0 ||
         std::memcmp(a->Bytes(), b->Bytes(), size_t{a->Count()} * a->ElementSize()) == 0;
}

RWspace GTextString::BinaryStoreSize() const {
  const RWspace codes = fCharSize == 1 ? fLength : fCharSize == 2 ? 2u * fLength : 0;
  // The 14 bytes are version 4, length 2, character size 4 and encoding 4. Three 2-byte characters
  // add 6, which makes 20 after the base part.
  return MPersistentObject::BinaryStoreSize() + 14 + codes;
}

template <class Out>
void GTextString::Save(Out& out) const {
  Put(out, kVersion);
  Put(out, fLength);
  Put(out, fCharSize);
  Put(out, fEncoding);
  // Goes by fLength and not by the array's count. CharAt gives 0 for characters that are not
  // there, so the bytes written agree with BinaryStoreSize.
  for (uint32_t i = 0; i < fLength; ++i) {
    if (fCharSize == 1) Put(out, static_cast<uint8_t>(CharAt(i)));
    if (fCharSize == 2) Put(out, CharAt(i));
  }
}

template <class In>
void GTextString::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  uint16_t length = 0;
  int32_t size = 0, encoding = 0;
  // Values are read into locals first, so input that ends early leaves the string's own fields
  // untouched.
  if (!Get(in, length) || !Get(in, size) || !Get(in, encoding)) return;
  std::unique_ptr<GValueArray> chars;
  // For other sizes Save writes no codes, so none may be read here.
  if ((size == 1 || size == 2) && length) {
    chars = GValueArray::Zeros(length, static_cast<uint32_t>(size));
    for (uint32_t i = 0; i < length; ++i) {
      uint16_t c = 0;
      if (size == 1) {
        uint8_t b = 0;
        if (!Get(in, b)) return;
        c = b;
      } else if (!Get(in, c)) {
        return;
      }
      chars->SetAt(i, c);
    }
  }
  // Reached only after each read has succeeded; the four fields change together.
  fChars = std::move(chars);
  fLength = length;
  fCharSize = size;
  fEncoding = encoding;
}

void GTextString::SaveToStream(RWvostream& s) const {
  // The base part precedes the string's own part, and the restore methods read in the same order.
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GTextString::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GTextString::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GTextString::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}

// GTextEscapements

GTextEscapements::GTextEscapements() = default;

GTextEscapements::GTextEscapements(std::unique_ptr<GValueArray> x, std::unique_ptr<GValueArray> y,
                                   uint16_t count)
    : fX(std::move(x)), fY(std::move(y)), fCount(count) {}

namespace {
// -32768 has no positive 16-bit counterpart and stays as it is.
void Negate(GValueArray& a) {
  for (uint32_t i = 0; i < a.Count(); ++i)
    a.SetAt(i, static_cast<uint16_t>(-static_cast<int16_t>(a.At(i))));
}
}  // namespace

// Turns advances along the baseline into x and y advances. y falls as the text climbs: at 90
// degrees an advance of 10 becomes y -10, and at 270 degrees y +10. A null array leaves the object
// empty.
GTextEscapements::GTextEscapements(float angle, std::unique_ptr<GValueArray> w) {
  if (!w) return;
  // fCount has 16 bits, so a longer array is counted as 65535.
  fCount = static_cast<uint16_t>(w->Count() > 0xFFFF ? 0xFFFF : w->Count());
  // The four right angles are matched exactly. They need no rounding and leave the other axis
  // without an array.
  if (angle == 0.0f) {
    fX = std::move(w);
  } else if (angle == 90.0f) {
    Negate(*w);
    fY = std::move(w);
  } else if (angle == 180.0f) {
    Negate(*w);
    fX = std::move(w);
  } else if (angle == 270.0f) {
    fY = std::move(w);
  } else {
    const float k = GAngle::kRadiansPerDegree;
    const float s = std::sin(angle * k);
    const float c = std::cos(angle * k);
    w->MakeOwned();
    auto y = GValueArray::Zeros(w->Count(), 2);
    // The running sum is signed: a negative advance is legal and must not
    // wrap into a huge unsigned total.
    int32_t sum = 0;
    // Each advance is the difference of two rounded totals, so rounding errors do not build up. At
    // 30 degrees, advances 10 and 10 give x totals 8.66 and 17.32, rounded to 9 and 17, hence x
    // advances 9 and 8; the y advances are -5 and -5.
    int32_t lastX = 0, lastY = 0;
    for (uint32_t i = 0; i < w->Count(); ++i) {
      // The advance has to be read before SetAt below overwrites the same element with its x part.
      sum += static_cast<int16_t>(w->At(i));
      // Adding 0.5 and taking the floor sends halves upward for negative totals too: -2.5 becomes
      // -2.
      const auto x = static_cast<int32_t>(std::floor(static_cast<float>(sum) * c + 0.5f));
      const auto yy = -static_cast<int32_t>(std::floor(static_cast<float>(sum) * s + 0.5f));
      w->SetAt(i, static_cast<uint16_t>(x - lastX));
      y->SetAt(i, static_cast<uint16_t>(yy - lastY));
      lastX = x;
      lastY = yy;
    }
    fX = std::move(w);
    fY = std::move(y);
  }
}

GTextEscapements::GTextEscapements(const GTextEscapements& other)
    : MPersistentObject(other), fCount(other.fCount) {
  if (other.fX) fX = other.fX->Clone();
  if (other.fY) fY = other.fY->Clone();
}

GTextEscapements::~GTextEscapements() = default;

// Tries both arrays even if the first one fails; the result is 1 only when neither failed.
int32_t GTextEscapements::MakeOwned() {
  int32_t ok = 1;
  if (fX && !fX->MakeOwned()) ok = 0;
  if (fY && !fY->MakeOwned()) ok = 0;
  return ok;
}

// A missing array means no movement on that axis and reads as 0. The cast brings back the sign
// that At drops.
int16_t GTextEscapements::Value(const GValueArray* a, uint32_t i) {
  return a ? static_cast<int16_t>(a->At(i)) : 0;
}

const int16_t* GTextEscapements::Values(const GValueArray* a) {
  return a && a->Count() ? a->DataSigned16() : nullptr;
}

// A missing array is created, filled with zeros, only for the first nonzero value. Storing 0 on an
// axis without movement therefore leaves it without an array.
void GTextEscapements::Store(std::unique_ptr<GValueArray>& a, uint32_t i, int16_t value) {
  if (!a && value != 0) a = GValueArray::Zeros(fCount, 2);
  if (a) a->SetAt(i, static_cast<uint16_t>(value));
}

bool GTextEscapements::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = static_cast<const GTextEscapements*>(other);
  if (fCount != o->fCount) return false;
  // Compares x with x and y with y. A missing array and an array of zeros are unequal here, though
  // both read as no movement.
  for (auto [a, b] : {std::pair{fX.get(), o->fX.get()}, std::pair{fY.get(), o->fY.get()}}) {
    if (a == b) continue;
    if (!a || !b || a->Count() != b->Count()) return false;
    if (a->Count() && std::memcmp(a->Bytes(), b->Bytes(), size_t{a->Count()} * 2) != 0)
      return false;
  }
  return true;
}

RWspace GTextEscapements::BinaryStoreSize() const {
  // The 14 bytes are version 4, count 2 and two presence flags of 4 each. With count 3 and only x
  // present, 6 more follow.
  return MPersistentObject::BinaryStoreSize() + 14 + (fX ? 2u * fCount : 0) +
         (fY ? 2u * fCount : 0);
}

template <class Out>
void GTextEscapements::Save(Out& out) const {
  Put(out, kVersion);
  Put(out, fCount);
  // x goes before y, and each axis writes its flag even when absent, so Restore knows whether
  // values follow.
  for (const GValueArray* a : {fX.get(), fY.get()}) {
    Put(out, a ? int32_t{1} : int32_t{0});
    if (!a) continue;
    // At gives 0 past the array's end, so fCount values are written even if the array is shorter.
    for (uint32_t i = 0; i < fCount; ++i) Put(out, static_cast<int16_t>(a->At(i)));
  }
}

template <class In>
void GTextEscapements::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  uint16_t count = 0;
  if (!Get(in, count)) return;
  // Holds x and y until both are complete; a read that fails on the way leaves the old escapements
  // in place.
  std::unique_ptr<GValueArray> read[2];
  for (auto& a : read) {
    int32_t present = 0;
    if (!Get(in, present)) return;
    // Any flag other than 1 means that no values follow for this axis.
    if (present != 1) continue;
    a = GValueArray::Zeros(count, 2);
    for (uint32_t i = 0; i < count; ++i) {
      int16_t v = 0;
      if (!Get(in, v)) return;
      a->SetAt(i, static_cast<uint16_t>(v));
    }
  }
  fCount = count;
  fX = std::move(read[0]);
  fY = std::move(read[1]);
}

void GTextEscapements::SaveToStream(RWvostream& s) const {
  // As with the strings, the base part comes first in both directions.
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GTextEscapements::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GTextEscapements::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GTextEscapements::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}
