// Binary data blocks and selection strings (stored forms in binarydata.h).
#include "framework/object/settings/binarydata.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {

// A block holding the bytes, or null when empty or out of memory.
std::unique_ptr<uint8_t[]> NewBlock(const uint8_t* bytes, size_t size) {
  // Answering first for size 0 keeps memcpy away from the null pointer that an empty source may
  // have.
  if (size == 0) return nullptr;
  // The nothrow form yields null when memory runs out; callers turn that into an empty object with
  // size 0.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
  if (block) std::memcpy(block.get(), bytes, size);
  return block;
}
}  // namespace

// ---- GBinaryData

KV_DEFINE_PERSISTENT(GBinaryData)
KV_DEFINE_ISKINDOF(GBinaryData, MPersistentObject)

GBinaryData::GBinaryData() = default;
GBinaryData::GBinaryData(const uint32_t* key) : MPersistentObject(key) {}
// fData points at the bytes in either case, but fOwned takes them only for a non-zero owner flag.
// With flag 0 the bytes stay the caller's and must outlive their use here.
GBinaryData::GBinaryData(uint8_t* data, uint32_t size, int32_t owner, const uint32_t* key)
    : MPersistentObject(key),
      fData(data),
      fOwned(owner != 0 ? data : nullptr),
      fSize(size),
      fOwner(owner) {}

GBinaryData::GBinaryData(const GBinaryData& other) : MPersistentObject(other) {
  // A source without data counts as size 0, whatever its fSize says, so nothing is read through
  // null.
  fOwned = NewBlock(other.fData, other.fData ? other.fSize : 0);
  fData = fOwned.get();
  fSize = fData ? other.fSize : 0;
  // The copy always has the owner flag set, even when the source only borrowed its bytes or the
  // copy came out empty.
  fOwner = 1;
}

GBinaryData::~GBinaryData() { Clear(); }

void GBinaryData::SetData(uint8_t* data, uint32_t size, int32_t owner) {
  // Owned bytes are freed before the new pointer is stored, so data must not point into the block
  // this object already owns.
  Clear();
  fData = data;
  if (owner != 0) fOwned.reset(data);
  fSize = size;
  fOwner = owner;
}

uint8_t* GBinaryData::Detach() {
  // Saved before the members are reset. It also covers borrowed bytes, where fOwned is empty and
  // release has nothing to give. The owner flag is lost here, so a caller who needs it must read
  // IsOwner first.
  uint8_t* data = fData;
  static_cast<void>(fOwned.release());  // the caller frees them now
  fData = nullptr;
  fSize = 0;
  fOwner = 0;
  return data;
}

void GBinaryData::Clear() {
  fOwned.reset();
  fData = nullptr;
  fSize = 0;
  fOwner = 0;
}

RWspace GBinaryData::BinaryStoreSize() const {
  // The 12 bytes are version, size and owner flag, 4 each.
  return MPersistentObject::BinaryStoreSize() + 12 + fSize;
}

void GBinaryData::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  // A size without data is written as 0, so the loop never reads through null and the stored size
  // matches the bytes that follow.
  uint32_t size = fData ? fSize : 0;
  s << ClassVersion() << size << fOwner;
  for (uint32_t i = 0; i < size; ++i) s << static_cast<unsigned char>(fData[i]);
}

void GBinaryData::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  uint32_t size = fData ? fSize : 0;
  f.Write(ClassVersion());
  f.Write(size);
  f.Write(fOwner);
  if (size) f.Write(reinterpret_cast<const char*>(fData), size);
}

// The stored size is outside data: the bytes are gathered as they arrive,
// so a size beyond the input fails the restore instead of allocating it.
// The object keeps the owner flag as stored and always frees what it
// allocated here.
void GBinaryData::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  // This return comes before Clear, so an unknown version leaves the old bytes in place, whereas a
  // failure further down leaves the object empty.
  if (!VersionOk(s)) return;
  Clear();
  uint32_t size = 0;
  int32_t owner = 0;
  s >> size >> owner;
  if (s.fail()) return;
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < size; ++i) {
    unsigned char c = 0;
    s >> c;
    if (s.fail()) return;
    bytes.push_back(c);
  }
  // The members are set only once every byte has arrived. When the block cannot be allocated, the
  // size becomes 0 along with the null pointer.
  fOwned = NewBlock(bytes.data(), bytes.size());
  fData = fOwned.get();
  fSize = fData ? size : 0;
  fOwner = owner;
}

void GBinaryData::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  Clear();
  uint32_t size = 0;
  int32_t owner = 0;
  if (!f.Read(size) || !f.Read(owner)) return;
  std::vector<uint8_t> bytes;
  char chunk[4096];
  for (uint32_t left = size; left > 0;) {
    // Reading in pieces keeps the memory used close to the data really present. A size of 10000 is
    // read as 4096, 4096 and 1808 bytes.
    size_t take = std::min<size_t>(left, sizeof chunk);
    if (!f.Read(chunk, take)) return;
    bytes.insert(bytes.end(), chunk, chunk + take);
    left -= static_cast<uint32_t>(take);
  }
  fOwned = NewBlock(bytes.data(), bytes.size());
  fData = fOwned.get();
  fSize = fData ? size : 0;
  fOwner = owner;
}

bool GBinaryData::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GBinaryData*>(other);
  // A null or foreign object fails the cast and is unequal. The owner flag is not compared, so a
  // borrowed block can equal an owned one.
  if (!o || o->IsA() != IsA() || o->GetKey() != GetKey() || o->fSize != fSize) return false;
  // With size 0 the pointers do not matter. Past this line the pointers differ, so if either is
  // null the objects are unequal.
  if (o->fData == fData || fSize == 0) return true;
  return fData && o->fData && std::memcmp(fData, o->fData, fSize) == 0;
}

// ---- GSelectionString

KV_DEFINE_PERSISTENT(GSelectionString)
KV_DEFINE_ISKINDOF(GSelectionString, MPersistentObject)

GSelectionString::GSelectionString() = default;
GSelectionString::GSelectionString(const char* text, int16_t value, const uint32_t* key)
    : MPersistentObject(key), fValue(value), fText(text) {}
GSelectionString::GSelectionString(const GSelectionString& other)
    : MPersistentObject(other), fValue(other.fValue), fText(other.fText) {}

GSelectionString& GSelectionString::operator=(const GSelectionString& other) {
  if (this != &other) {
    MPersistentObject::operator=(other);
    fValue = other.fValue;
    fText = other.fText;
  }
  return *this;
}

GSelectionString::~GSelectionString() = default;

RWspace GSelectionString::BinaryStoreSize() const {
  // The 10 bytes are the version (4), the text's length word (4) and the value (2).
  return MPersistentObject::BinaryStoreSize() + 10 + static_cast<RWspace>(fText.length());
}

void GSelectionString::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  // Both fields are read into locals first, so a failure in the middle never leaves a new text
  // beside an old value.
  RWCString text;
  int16_t value = 0;
  s >> text >> value;
  if (s.fail()) return;
  fText = text;
  fValue = value;
}

void GSelectionString::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  RWCString text;
  int16_t value = 0;
  f >> text;
  // The text operator gives no result to test, so the file's error state is checked before the
  // value is read.
  if (f.Error() || !f.Read(value)) return;
  fText = text;
  fValue = value;
}

void GSelectionString::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << ClassVersion() << fText << fValue;
}

void GSelectionString::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
  f << fText;
  f.Write(fValue);
}

bool GSelectionString::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // The cast gives null for a null argument, which makes the whole expression false.
  auto* o = dynamic_cast<const GSelectionString*>(other);
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fValue == fValue &&
         o->fText == fText;
}
