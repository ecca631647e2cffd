// Reads arbitrary bytes as a SettingsTreeStream in both forms against a
// small default tree, then writes and reads back what was built.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driverui/codec/setcodec.h"
#include "support/lebytes.h"
#include "testing/devmodetest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  TestStore store;
  for (int mode : {0, 1}) {
    GSettingsCodec codec;
    GLEReader in(bytes.data(), bytes.size());
    MPersistentObject* tree = codec.ReadTree(in, &store, mode);
    if (!tree) continue;
    std::vector<uint8_t> again(4096);
    GLEWriter out(again.data(), again.size());
    codec.WriteTree(tree, out, mode);
    GLEReader back(again.data(), out.Size());
    StoreRelease(codec.ReadTree(back, &store, mode));
    StoreRelease(tree);
  }
  return 0;
}
