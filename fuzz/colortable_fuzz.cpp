// The colour tables of the configuration (node 970: linear coefficients
// 971, five tables 972) from arbitrary bytes: the node is restored as the
// configuration stores it, the job state picks its converter from it, and
// the converter runs over every gray level and a sweep of colours.
// Input: mode:u8 (1 linear, 2 tables), then the node in the binary stream
// kind; without a node, the bytes after the mode are the data of 971 and
// 972 themselves.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "framework/object/persist/composite.h"
#include "framework/object/settings/binarydata.h"
#include "fuzz/fuzzsupport.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"

namespace {

MPersistentObject* RestoredNode(const uint8_t* data, size_t size) {
  RWbistream in(data, size);
  MPersistentObject* obj = fuzz::ReadObject(in);
  if (obj && obj->ReferenceCount() >= 0) return nullptr;  // shared: not ours
  return obj;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ChainJobState job;
  MPersistentObject* node = RestoredNode(data + 1, size - 1);
  if (!node) {
    uint32_t key = 970;
    auto* made = new MPersistentComposite(&key);
    for (uint32_t k : {971u, 972u}) {
      auto* bytes = new uint8_t[size - 1 ? size - 1 : 1];
      std::copy(data + 1, data + size, bytes);
      made->AddChild(new GBinaryData(bytes, static_cast<uint32_t>(size - 1), 1, &k));
    }
    node = made;
  }
  node->SetKey(970);
  job.GetConfiguration()->AddChild(node);
  job.SelectColorConverter(static_cast<int16_t>(data[0] % 3));
  const GColorConverter& convert = job.GetColorConverter();
  volatile uint32_t sum = 0;
  for (int v = 0; v < 256; ++v) sum = sum + convert.Convert(uint8_t(v), uint8_t(v), uint8_t(v));
  for (int r = 0; r < 256; r += 15)
    for (int g = 0; g < 256; g += 17)
      for (int b = 0; b < 256; b += 51)
        sum = sum + convert.Convert(uint8_t(r), uint8_t(g), uint8_t(b));
  return 0;
}
