// The checked-in data file is exactly what the generator makes, and it
// reads back into the parts the drivers take from it.
#include "data/corvid4400.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "framework/object/persist/persist.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/printer/printer.h"
#include "platform/rw/bstream.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Corvid4400DataTest, CheckedInFileEqualsTheGeneratorsBytes) {
  const std::string shipped = ReadFile(std::filesystem::path(KV_DATA_DIR) / kCorvid4400DataFile);
  ASSERT_FALSE(shipped.empty()) << "data file missing";
  EXPECT_TRUE(shipped == BuildCorvid4400DataFile())
      << "data/" << kCorvid4400DataFile << " is stale: rebuild it with mkcorvid4400";
}

TEST(Corvid4400DataTest, RootHoldsThePeripheralTreeAndTheMappings) {
  const std::string bytes = BuildCorvid4400DataFile();
  RWbistream in(bytes.data(), bytes.size());
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromStream(in, read);
  std::unique_ptr<MPersistentObject> root(read);
  ASSERT_TRUE(root);
  for (uint32_t key : {353u, 191u, 84u, 194u}) EXPECT_TRUE(root->FindByKey(&key)) << key;
  uint32_t printerKey = 76;
  auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(&printerKey));
  ASSERT_TRUE(printer);
  ASSERT_TRUE(printer->GetDevice());
  EXPECT_EQ(printer->GetDevice()->IsA(), 767);  // PCL XL
  ASSERT_TRUE(printer->GetPJL());
  for (uint32_t key : {359u, 246u, 189u, 90u, 112u, 199u, 903u, 206u, 956u, 940u})
    EXPECT_TRUE(printer->FindByKey(&key) || printer->GetConfiguration()->FindByKey(&key)) << key;
}

}  // namespace
