// The class filter of settings-tree restores.
#include "driverui/codec/classfilter.h"

#include <cassert>
#include <memory>
#include <string>

#include "framework/object/os/gfileinstream.h"
#include "framework/object/persist/persist.h"
#include "framework/object/persist/registry.h"
#include "platform/rw/collect.h"
#include "platform/rw/vstream.h"

namespace {

// Reads one persistent object out of caller-supplied bytes and checks the class ids on the way
// against a fixed list. ReadSettingsObject opens a stream over the bytes, lays GClassFilterStream
// on top and hands that to the generic reader. The filter notes a marker in get(), and the 16-bit
// read that comes next takes it as a class id. A refused id fails both streams, and
// ReadSettingsObject then answers null.
constexpr RWClassID kSettingsClasses[] = {
    kGBinaryDataID,
    kMPersistentCompositeID,
    kGAttributeCompositeID,
    kGStateID,
    kGRangeAttributeID,
    kGValueAttributeID,
    kGEnumAttributeID,
    kMPersistentAssociationID,
    kMAssociationListID,
    kGCustomMediaSizeID,
    kGStringAttributeID,
    kGPersistableLongID,
    kGPersistableULongID,
    kGDisplayStringID,
    kGDisplayStringAttributeID,
    kGValue32AttributeID,
    kGTintwiseAttributeID,
    kGTintwiseEnhancedAttributeID,
    kGDeviceFontDescriptionID,
    kGDeviceFontListID,
    kGDeviceFontListCompositeID,
    kGResourceMappingID,
    kGResourceMappingListID,
    kGSelectionStringID,
    kGFormToTrayDatabaseID,
    kGFormToTrayAssociationID,
    kGTintwiseEnhancedAttributeVer2ID,
};

// Forwards every read to the inner stream. An object reference is read as
// the marker character ':' then the class id: when the id that follows a
// ':' names a class outside the settings classes, the stream fails before
// the factory is asked for the object.
class GClassFilterStream : public RWvistream {
 public:
  // Sync here takes over a failure the inner stream already has.
  explicit GClassFilterStream(RWvistream& inner) : fInner(inner) { Sync(); }

  int get() override {
    int c = fInner.get();
    Sync();
    fMarker = c == ':';
    return c;
  }
  RWvistream& get(uint16_t& v) override {
    // The marker is taken and cleared before the read, so it covers one number: a second 16-bit
    // value in a row is plain data.
    bool marker = fMarker;
    fMarker = false;
    fInner.get(v);
    Sync();
    if (marker && !fail() && !IsSettingsTreeClass(v)) {
      // The refused id is replaced by 0, and the inner stream fails too, so code that looks at
      // either stream sees the refusal.
      v = 0;
      setstate(failbit);
      fInner.setstate(failbit);
    }
    return *this;
  }
#define KV_FORWARD(T)              \
  RWvistream& get(T& v) override { \
    fMarker = false;               \
    fInner.get(v);                 \
    Sync();                        \
    return *this;                  \
  }
  KV_FORWARD(char)
  KV_FORWARD(signed char)
  KV_FORWARD(unsigned char)
  KV_FORWARD(bool)
  KV_FORWARD(int16_t)
  KV_FORWARD(int32_t)
  KV_FORWARD(uint32_t)
  KV_FORWARD(int64_t)
  KV_FORWARD(uint64_t)
  KV_FORWARD(float)
  KV_FORWARD(double)
  KV_FORWARD(char16_t)
#undef KV_FORWARD
  RWvistream& get(char* block, size_t n) override {
    fMarker = false;
    fInner.get(block, n);
    Sync();
    return *this;
  }
  RWvistream& getString(std::string& out) override {
    fMarker = false;
    fInner.getString(out);
    Sync();
    return *this;
  }

 private:
  // The inner state is copied, but a failbit already set here stays, so a later read that succeeds
  // cannot undo a refusal.
  void Sync() { fState = fInner.rdstate() | (fState & failbit); }

  RWvistream& fInner;
  bool fMarker = false;
};

}  // namespace

bool IsSettingsTreeClass(RWClassID id) {
  for (RWClassID allowed : kSettingsClasses)
    if (allowed == id) return true;
  return false;
}

MPersistentObject* ReadSettingsObject(const uint8_t* data, size_t size, int kind, size_t* used) {
  // Cleared before the first check, so a null answer always comes with 0 bytes used.
  if (used) *used = 0;
  // The stream takes a 32-bit size; a larger one would be cut by the cast below.
  if (!data || size == 0 || size > UINT32_MAX) return nullptr;
  assert(ObjectClassesRegistered());
  GFileInStream in(data, static_cast<uint32_t>(size), kind);
  RWvistream* inner = in.GetStream();
  if (!inner || !in.IsGood()) return nullptr;
  GClassFilterStream filtered(*inner);
  MPersistentObject* object = nullptr;
  try {
    MPersistentObject::ReadFromStream(filtered, object);
  } catch (...) {
    return nullptr;  // unknown class id, bad reference: the bytes hold no object
  }
  if (object && filtered.fail()) {
    if (object->ReferenceCount() < 0) delete object;
    return nullptr;
  }
  // The position comes from the stream under the filter, which did the reading.
  if (object && used) *used = in.GetPosition();
  return object;
}
