// Test helpers of the settings model: round trips through both stream
// kinds and the file form, and little-endian byte builders for goldens.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "framework/object/persist/persist.h"
#include "framework/object/persist/registry.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "platform/rw/bstream.h"
#include "platform/rw/pstream.h"
#include "platform/rw/rwfile.h"

namespace settingstest {

// Settings built in place: a composite with its children, a value, a text.
inline MPersistentObject* Node(uint32_t key, std::initializer_list<MPersistentObject*> children) {
  auto* node = new GAttributeComposite(&key);
  for (MPersistentObject* child : children) node->AddChild(child);
  return node;
}
inline MPersistentObject* Value(uint32_t key, int16_t value) {
  return new GValueAttribute(value, &key);
}
inline MPersistentObject* Str(uint32_t key, const char* text) {
  return new GStringAttribute(text, &key);
}

inline std::string SaveBinary(const MPersistentObject* obj) {
  RWbostream out;
  RWWriteObject(out, obj);
  return out.Bytes();
}

inline std::string SavePortable(const MPersistentObject* obj) {
  RWpostream out;
  RWWriteObject(out, obj);
  return out.Bytes();
}

inline std::unique_ptr<MPersistentObject> ReadBinary(const std::string& bytes,
                                                     bool* failed = nullptr) {
  RWbistream in(bytes.data(), bytes.size());
  MPersistentObject* obj = nullptr;
  MPersistentObject::ReadFromStream(in, obj);
  if (failed) *failed = in.fail();
  return std::unique_ptr<MPersistentObject>(obj);
}

inline std::unique_ptr<MPersistentObject> ReadPortable(const std::string& bytes) {
  RWpistream in(bytes.data(), bytes.size());
  MPersistentObject* obj = nullptr;
  MPersistentObject::ReadFromStream(in, obj);
  return std::unique_ptr<MPersistentObject>(obj);
}

// Saves to an in-memory file and reads it back.
inline std::unique_ptr<MPersistentObject> FileRoundTrip(const MPersistentObject* obj) {
  RWFile f;
  RWWriteObject(f, obj);
  f.SeekToBegin();
  MPersistentObject* back = nullptr;
  MPersistentObject::ReadFromFile(f, back);
  return std::unique_ptr<MPersistentObject>(back);
}

// Whether the object comes back equal from both stream kinds and the file.
inline bool RoundTripsEqual(const MPersistentObject* obj) {
  std::unique_ptr<MPersistentObject> backs[] = {
      ReadBinary(SaveBinary(obj)), ReadPortable(SavePortable(obj)), FileRoundTrip(obj)};
  for (auto& back : backs)
    if (!back || back->IsA() != obj->IsA() || !back->IsEqualTo(obj)) return false;
  return true;
}

template <class T>
std::unique_ptr<T> As(std::unique_ptr<MPersistentObject> p) {
  auto* t = dynamic_cast<T*>(p.get());
  if (t) p.release();
  return std::unique_ptr<T>(t);
}

// Little-endian byte builder.
struct Bytes {
  std::string s;
  Bytes& u8(uint8_t v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& text(const std::string& t) {
    u32(static_cast<uint32_t>(t.size())).u32(static_cast<uint32_t>(t.size()));
    s += t;
    return *this;
  }
  Bytes& open(uint16_t id) { return u8(':').u16(id).u8('{'); }
  Bytes& close() { return u8('}'); }
  Bytes& ref(int32_t n) { return u8('@').u32(static_cast<uint32_t>(n)); }
  // Root part with version 1.
  Bytes& root(uint32_t key, uint32_t instance) { return u32(1).u32(key).u32(instance); }
  // Root and GAttribute parts.
  Bytes& attr(uint32_t key, uint32_t instance, int32_t changed) {
    return root(key, instance).u32(1).u32(static_cast<uint32_t>(changed));
  }
};

}  // namespace settingstest
