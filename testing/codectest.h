// Helpers of the settings-tree codec and device-mode tests: a tree owned
// through the store's release, one write and one read through the codec,
// and the whole device mode as bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "driverui/codec/setcodec.h"
#include "driverui/devmode/devmode.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/store/setstore.h"
#include "support/lebytes.h"

namespace codectest {

struct Owned {
  void operator()(MPersistentObject* o) const { StoreRelease(o); }
};
using TreePtr = std::unique_ptr<MPersistentObject, Owned>;

// The tree written in the mode into a buffer of the capacity; the bytes
// written, and the codec's result in *result.
inline std::vector<uint8_t> Write(GSettingsCodec& codec, MPersistentObject* tree, int mode,
                                  int* result = nullptr, size_t capacity = 4096) {
  std::vector<uint8_t> buffer(capacity);
  GLEWriter out(buffer.data(), buffer.size());
  int r = codec.WriteTree(tree, out, mode);
  if (result) *result = r;
  buffer.resize(out.Size());
  return buffer;
}

inline TreePtr Read(GSettingsCodec& codec, const std::vector<uint8_t>& bytes, int mode) {
  GLEReader in(bytes.data(), bytes.size());
  return TreePtr(codec.ReadTree(in, nullptr, mode));
}

// The whole device mode, public and private part.
inline std::vector<uint8_t> Bytes(GDevModeBase& dm) {
  std::vector<uint8_t> out(devmode::kTotalSize);
  EXPECT_EQ(devmode::kTotalSize, dm.CopyOut(out.data(), out.size()));
  return out;
}

// One expected child of a node: a string attribute with its text, or a
// value attribute with its value.
struct Child {
  uint32_t key;
  bool text;
  const char* string;
  int16_t value;
};

// The node's children are these, in this order, and no more.
inline void ExpectChildren(MPersistentObject* node, const std::vector<Child>& expected) {
  ASSERT_TRUE(node);
  std::unique_ptr<GIterator> it = node->CreateIterator();
  for (const Child& c : expected) {
    ASSERT_TRUE(it->Next()) << c.key;
    MPersistentObject* child = it->Current();
    EXPECT_EQ(c.key, child->GetKey());
    if (c.text) {
      auto* s = dynamic_cast<GStringAttribute*>(child);
      ASSERT_TRUE(s) << c.key;
      EXPECT_EQ(RWCString(c.string), s->GetString()) << c.key;
    } else {
      auto* v = dynamic_cast<GValueAttribute*>(child);
      ASSERT_TRUE(v) << c.key;
      EXPECT_EQ(c.value, v->GetValue()) << c.key;
    }
  }
  EXPECT_FALSE(it->Next()) << node->GetKey();
}

}  // namespace codectest
