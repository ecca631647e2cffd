// Fuzz target: the method 2 and method 3 row compressors on any row and
// seed, into outputs of exactly the capacity they ask for; the independent
// decoders must give the row back, and a capacity one byte short must be
// refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "oem/render/rowcompress.h"
#include "testing/rasterdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first half is the seed, the second the row; with an odd size the
  // last byte picks which bytes of the row are forced to agree with it.
  size_t n = size / 2;
  std::vector<uint8_t> seed(data, data + n);
  std::vector<uint8_t> row(data + n, data + 2 * n);
  if (size % 2 == 1 && n > 0) {
    uint8_t mask = data[size - 1];
    for (size_t i = 0; i < n; ++i)
      if ((mask >> (i % 8)) & 1) row[i] = seed[i];
  }

  size_t capacity2 = n + n / 32 + 1;
  auto out2 = std::make_unique<uint8_t[]>(capacity2);
  int m2 = CompressMethod2(row.data(), n, out2.get(), capacity2);
  if (m2 < 0) std::abort();
  auto unpacked = kvtest::UnpackBits(out2.get(), size_t(m2));
  if (!unpacked || *unpacked != row) std::abort();
  if (CompressMethod2(row.data(), n, out2.get(), capacity2 - 1) != -1) std::abort();

  size_t capacity3 = n + n / 8 + 1;
  auto out3 = std::make_unique<uint8_t[]>(capacity3);
  int m3 = CompressMethod3(row.data(), seed.data(), n, out3.get(), capacity3);
  if (m3 < 0) std::abort();
  std::vector<uint8_t> decoded = seed;
  if (!kvtest::ApplyDeltaRow(out3.get(), size_t(m3), decoded) || decoded != row) std::abort();
  if (CompressMethod3(row.data(), seed.data(), n, out3.get(), capacity3 - 1) != -1) std::abort();
  return 0;
}
