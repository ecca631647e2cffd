// The checked-in tables of the toolbox services are exactly what the
// generator writes.
#include "data/servicesdata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string, which differs from the generated text
  // and so fails the comparison.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ServicesDataTest, CheckedInTablesEqualTheGeneratorsText) {
  const std::filesystem::path dir(KV_DATA_DIR);
  EXPECT_TRUE(ReadFile(dir / kServicesModelTable) == BuildServicesModelTable())
      << "data/" << kServicesModelTable << " is stale: rebuild it with mkservicesdata";
  EXPECT_TRUE(ReadFile(dir / kServicesJobTable) == BuildServicesJobTable())
      << "data/" << kServicesJobTable << " is stale: rebuild it with mkservicesdata";
}

TEST(ServicesDataTest, ItemsHaveTheSizesOfTheirTableOfContents) {
  const std::vector<uint8_t> contents = ServicesModelItem(21);
  ASSERT_EQ(contents.size(), 20u);
  for (int item = 21; item <= 25; ++item) {
    // Each entry of item 21 is a count and a size, both 16-bit with the low byte first. Item 22
    // starts at byte 4, and its size bytes 0x68 0x06 give 1640, which is 82 rows of 20 bytes.
    const size_t at = static_cast<size_t>(item - 21) * 4;
    EXPECT_EQ(ServicesModelItem(item).size(), size_t(contents[at + 2] | contents[at + 3] << 8))
        << "item " << item;
  }
}

}  // namespace
