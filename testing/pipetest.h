// Helpers shared by the pipeline's tests: byte strings, stream and file
// round trips, and a plain peripheral that overrides nothing.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/peripheral.h"
#include "platform/rw/bstream.h"
#include "platform/rw/factory.h"
#include "platform/rw/pstream.h"
#include "platform/rw/rwfile.h"

namespace pipetest {

inline std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int v : bytes) s.push_back(static_cast<char>(v));
  return s;
}
inline std::string U32(uint32_t v) {
  return B({int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
}
inline std::string U16(uint16_t v) { return B({v & 0xFF, v >> 8}); }

inline std::string SaveBinary(const RWCollectable* object) {
  RWbostream out;
  RWWriteObject(out, object);
  return out.Bytes();
}

// Restores one object reference from binary-stream bytes; null on failure.
template <class T = MPersistentObject>
std::unique_ptr<T> RestoreBinary(const std::string& bytes) {
  RWbistream in(bytes.data(), bytes.size());
  MPersistentObject* object = nullptr;
  MPersistentObject::ReadFromStream(in, object);
  std::unique_ptr<MPersistentObject> owned(object);
  if (!object || in.fail()) return nullptr;
  auto* typed = dynamic_cast<T*>(owned.get());
  if (!typed) return nullptr;
  owned.release();
  return std::unique_ptr<T>(typed);
}

template <class T = MPersistentObject>
std::unique_ptr<T> RoundTripPortable(const T& object) {
  RWpostream out;
  RWWriteObject(out, &object);
  RWpistream in(out.Bytes().data(), out.Bytes().size());
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromStream(in, read);
  return std::unique_ptr<T>(dynamic_cast<T*>(read));
}

template <class T = MPersistentObject>
std::unique_ptr<T> RoundTripFile(const T& object, RWspace* partSize = nullptr) {
  RWFile file;
  RWWriteObject(file, &object);
  // The file form of a new object is the magic word, its id and its parts.
  if (partSize) *partSize = static_cast<RWspace>(file.MemoryContents().size() - 6);
  file.SeekToBegin();
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromFile(file, read);
  return std::unique_ptr<T>(dynamic_cast<T*>(read));
}

// A peripheral that keeps every base behaviour.
class PlainPeripheral : public GPeripheral {
 public:
  using GPeripheral::GPeripheral;
  PlainPeripheral* Copy() const override { return new PlainPeripheral(*this); }
  uint32_t GetProcessingFlags() override { return 0; }
};

// A concrete peripheral under a test id, so that it can be stored and read.
class StoredPeripheral : public GPeripheral {
 public:
  static constexpr RWClassID kId = 9760;
  using GPeripheral::GPeripheral;
  StoredPeripheral* NewSpecies() const override { return new StoredPeripheral(); }
  StoredPeripheral* Copy() const override { return new StoredPeripheral(*this); }
  RWClassID IsA() const override { return kId; }
  uint32_t GetProcessingFlags() override { return 0; }
  static void Register() {
    RWFactory::Instance().AddFunction([]() -> RWCollectable* { return new StoredPeripheral(); },
                                      kId, "StoredPeripheral");
  }
};

}  // namespace pipetest
