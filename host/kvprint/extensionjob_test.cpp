// kvprint with the sample extension registered on a printer that allows
// extensions, keeps the tray and bin maps and runs the two extension
// filters in its chain: the job carries the extension's document line and
// its page data with the values it read from the driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/corvid4400.h"
#include "framework/object/persist/persist.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/filters/aafilter.h"
#include "framework/pipeline/printer/printer.h"
#include "platform/rw/bstream.h"
#include "testing/extensionprinter.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

// The shipped PCL XL printer with extensions allowed (984), the two maps
// that new trays and bins extend, and the extension filters before it.
std::string ExtensionPrinterData() {
  MPersistentObject* root = BuildCorvid4400Root(Corvid4400Language::kPclXl);
  uint32_t treeKey = 353, printerKey = 76, allowed = 984;
  MPersistentObject* tree = root->FindByKey(&treeKey);
  auto* printer = dynamic_cast<GPrinter*>(root->FindByKey(&printerKey));
  if (!tree || !printer) {
    delete root;
    return {};
  }
  printer->GetOwnConfiguration()->AddChild(new GValueAttribute(1, &allowed));
  KvAddExtensionPaperMaps(printer);
  MPersistentObject* held = tree->RemoveDescendant(printer);
  tree->AddChild(new GAAFilter1());
  tree->AddChild(new GAAFilter2());
  tree->AddChild(held);
  RWbostream out;
  RWWriteObject(out, root);
  delete root;
  return out.Bytes();
}

std::string RunWithExtensions(const KvFreshMachine& machine, const std::string& options) {
  const fs::path data = fs::path(machine.Dir()) / "extension.kvd";
  {
    std::ofstream file(data, std::ios::binary);
    const std::string bytes = ExtensionPrinterData();
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const fs::path out = fs::path(machine.Dir()) / "job.pcl";
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT "' --data '" +
                              data.string() + "' " + options + " '" KV_SAMPLE_JOB "' '" +
                              out.string() + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KvprintExtensionTest, TheJobCarriesTheSampleExtensionsData) {
  KvFreshMachine machine;
  const std::string job = RunWithExtensions(machine, "--extension kvsampleext.so");
  ASSERT_FALSE(job.empty());
  // The document line in the PJL header, with the page-description code the
  // extension read (12, PCL XL) and the settings stored at registration.
  const size_t line = job.find("@PJL COMMENT KVSAMPLE PDL=12 SETTINGS=SMPL01\r\n");
  ASSERT_NE(std::string::npos, line);
  EXPECT_LT(line, job.find("@PJL ENTER LANGUAGE="));
  // The first pass's page start and the second pass's page end.
  const size_t start = job.find("KVSAMPLE PAGE START PAPER=");
  const size_t end = job.find("KVSAMPLE PAGE END PDL=12");
  ASSERT_NE(std::string::npos, start);
  ASSERT_NE(std::string::npos, end);
  EXPECT_LT(start, end);
}

TEST(KvprintExtensionTest, AFolderInTheNameRegistersNothing) {
  KvFreshMachine machine;
  EXPECT_TRUE(RunWithExtensions(machine, "--extension ../host/kvsampleext.so").empty());
  const std::string job = RunWithExtensions(machine, "");
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(std::string::npos, job.find("KVSAMPLE"));
}

}  // namespace
