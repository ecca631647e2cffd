// The zlib codec: output that does not fit, and the expansion's limits.
#include "framework/object/codec/gzlibcodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/object/os/gfileinstream.h"

namespace {

TEST(ZlibCodec, CompressRefusesOutputThatDoesNotFit) {
  std::mt19937 rng(1);
  // The fixed seed gives the same bytes in each run. Random bytes do not shrink, so the packed
  // form stays above 1,200 bytes, well past the 902 offered below.
  std::string noise(1200, '\0');
  for (char& c : noise) c = static_cast<char>(rng());
  // The fill of 'z' makes a stray write visible in the comparison at the end.
  std::vector<char> area(902, 'z');
  GFileInStream in(noise.data(), static_cast<uint32_t>(noise.size()), 1);
  GFileOutStream out(area.data(), 902, 1);
  GZlibCodec codec;
  EXPECT_EQ(0, codec.Compress(in.GetByteStream(), out.GetByteStream()));
  // Compress seeks to the end to measure the room, so a position of 0 shows that it went back.
  EXPECT_EQ(0u, out.GetPosition());
  EXPECT_EQ(std::vector<char>(902, 'z'), area);

  // Input that does not compress still fits a large enough output.
  std::vector<char> big(2000);
  GFileInStream in2(noise.data(), static_cast<uint32_t>(noise.size()), 1);
  GFileOutStream out2(big.data(), 2000, 1);
  EXPECT_EQ(1, codec.Compress(in2.GetByteStream(), out2.GetByteStream()));
  // Room for the expanded data on the way in, its true length (1,200) on the way out.
  uLongf size = 2000;
  std::vector<Bytef> back(2000);
  // Compress writes from offset 0, so the output position is the packed length.
  ASSERT_EQ(Z_OK, uncompress(back.data(), &size, reinterpret_cast<Bytef*>(big.data()),
                             out2.GetPosition()));
  EXPECT_EQ(noise, std::string(reinterpret_cast<char*>(back.data()), size));
}

TEST(ZlibCodec, ExpandLimitsAndDamage) {
  GZlibCodec codec;
  auto pack = [](const std::string& s) {
    // Starts as the upper bound; compress lowers it to the real length, to which the string is
    // then cut.
    uLongf n = compressBound(s.size());
    std::string out(n, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
             s.size());
    out.resize(n);
    return out;
  };
  // Exactly the expansion buffer's size, the largest input that passes; the next one is 4,000
  // bytes over.
  std::string fits = pack(std::string(16000, 'a'));
  std::string tooBig = pack(std::string(20000, 'a'));
  std::istringstream in1(fits), in2(tooBig), in3(fits.substr(0, fits.size() / 2)), in4("not zlib");
  std::ostringstream out1, out2, out3, out4;
  EXPECT_EQ(1, codec.Expand(in1, out1));
  EXPECT_EQ(16000u, out1.str().size());
  EXPECT_EQ(0, codec.Expand(in2, out2));
  EXPECT_EQ(0, codec.Expand(in3, out3));
  EXPECT_EQ(0, codec.Expand(in4, out4));
}

}  // namespace
