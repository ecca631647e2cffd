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

}  // namespace codectest
