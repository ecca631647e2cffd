// The checked-in data files are exactly what the generator makes, and they
// read back into the parts the drivers take from them.
#include "data/corvid4400.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "framework/object/persist/persist.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/printer/printer.h"
#include "platform/rw/bstream.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Corvid4400DataTest, CheckedInFilesEqualTheGeneratorsBytes) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    const std::string shipped = ReadFile(std::filesystem::path(KV_DATA_DIR) / model.dataFile);
    ASSERT_FALSE(shipped.empty()) << model.dataFile << " missing";
    EXPECT_TRUE(shipped == BuildCorvid4400DataFile(model.language))
        << "data/" << model.dataFile << " is stale: rebuild it with mkcorvid4400 data";
  }
}

std::unique_ptr<MPersistentObject> ReadRoot(const std::string& bytes) {
  RWbistream in(bytes.data(), bytes.size());
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromStream(in, read);
  return std::unique_ptr<MPersistentObject>(read);
}

// Each model's root holds the peripheral tree and the mappings; its device
// node is the language's device, named as the language PJL enters.
TEST(Corvid4400DataTest, EachModelHoldsItsDeviceAndTheSharedSettings) {
  struct Case {
    Corvid4400Language language;
    RWClassID device;
    const char16_t* name;
    std::vector<uint32_t> deviceKeys;  // settings the device reads
  };
  const Case cases[] = {
      {Corvid4400Language::kPclXl, 767, u"PCLXL", {192}},
      {Corvid4400Language::kPcl5, 788, u"PCL", {192, 85, 112}},
      {Corvid4400Language::kPostScript, 768, u"POSTSCRIPT", {192, 85}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Corvid4400ModelFor(c.language).dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(c.language));
    ASSERT_TRUE(root);
    for (uint32_t key : {353u, 191u, 84u, 194u}) EXPECT_TRUE(root->FindByKey(&key)) << key;
    uint32_t printerKey = 76;
    auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(&printerKey));
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->GetName(), RWWString(Corvid4400ModelFor(c.language).model));
    GPeripheral* device = printer->GetDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->IsA(), c.device);
    EXPECT_EQ(device->GetName(), RWWString(c.name));
    for (uint32_t key : c.deviceKeys)
      EXPECT_TRUE(device->GetConfiguration()->FindByKey(&key)) << key;
    ASSERT_TRUE(printer->GetPJL());
    for (uint32_t key : {359u, 246u, 189u, 90u, 112u, 199u, 903u, 206u, 956u, 940u})
      EXPECT_TRUE(printer->FindByKey(&key) || printer->GetConfiguration()->FindByKey(&key)) << key;
  }
}

// A device or wrapper rebuilds its merged configuration whenever it is
// told of a change (as at a job's start): the settings it reads are its
// own configuration's and survive that.
TEST(Corvid4400DataTest, SettingsSurviveARebuildOfTheMergedConfiguration) {
  for (const Corvid4400Model& model : kCorvid4400Models) {
    SCOPED_TRACE(model.dataFile);
    std::unique_ptr<MPersistentObject> root = ReadRoot(BuildCorvid4400DataFile(model.language));
    ASSERT_TRUE(root);
    uint32_t printerKey = 76;
    auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(&printerKey));
    ASSERT_TRUE(printer && printer->GetDevice() && printer->GetPJL());
    GPeripheral* device = printer->GetDevice();
    GPeripheral* pjl = printer->GetPJL();
    device->NotifyChanged(device);
    pjl->NotifyChanged(pjl);
    uint32_t paperNames = 192, modelText = 956;
    EXPECT_TRUE(device->GetConfiguration()->FindByKey(&paperNames));
    EXPECT_TRUE(pjl->GetConfiguration()->FindByKey(&modelText));
  }
}

// The PCL 5 model's page sizes are sound templates of the printer's size
// commands.
TEST(Corvid4400DataTest, Pcl5PageSizesAreTheSizeCommands) {
  std::unique_ptr<MPersistentObject> root =
      ReadRoot(BuildCorvid4400DataFile(Corvid4400Language::kPcl5));
  ASSERT_TRUE(root);
  uint32_t printerKey = 76, key = 192;
  auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(&printerKey));
  ASSERT_TRUE(printer && printer->GetDevice());
  auto* sizes =
      dynamic_cast<MAssociationList*>(printer->GetDevice()->GetConfiguration()->FindByKey(&key));
  ASSERT_TRUE(sizes);
  const std::pair<int16_t, const char*> expected[] = {
      {1, "#1B&l2A"}, {5, "#1B&l3A"}, {9, "#1B&l26A"}};
  uint32_t zero = 0;
  for (auto [id, text] : expected) {
    GValueAttribute paper(id, &zero);
    auto* entry = dynamic_cast<GSelectionString*>(sizes->FindValue(&paper));
    ASSERT_TRUE(entry) << id;
    EXPECT_EQ(std::string(entry->GetText().data()), text);
  }
}

}  // namespace
