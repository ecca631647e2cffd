// A configuration prepared in the maker's configuration library is taken
// over when the printer is added: kvprint installs a Corvid 4400 whose
// settings say that administrator preferences are in use (1100 = 1), the
// driver's default device mode imports the prepared settings, and both the
// printer's capabilities and kvprint's job show them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/corvid4400.h"
#include "host/kvprint/printjob.h"
#include "host/kvprint/testprinterdata.h"
#include "platform/outside/kvcfx.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "testing/corvidvariant.h"
#include "testing/jobstream.h"
#include "testing/testmachine.h"
#include "testing/xldisasm.h"

namespace {

namespace fs = std::filesystem;

// kvcfx's folder of prepared configurations for one test.
class PreparedConfigurations {
 public:
  explicit PreparedConfigurations(const KvFreshMachine& machine)
      : fDir(fs::path(machine.Dir()) / "cfx") {
    fs::create_directories(fDir);
    ::setenv("KV_CFX_DIR", fDir.c_str(), 1);
  }
  ~PreparedConfigurations() { ::unsetenv("KV_CFX_DIR"); }
  void Prepare(const std::u16string& printer, const std::string& text) const {
    std::ofstream(KvCfxFileOf(printer), std::ios::binary) << text;
  }

 private:
  fs::path fDir;
};

// The Corvid 4400 with administrator preferences in use and economy mode
// among its document settings, as a data file in the machine's folder.
std::string AdministeredDataFile(const KvFreshMachine& machine) {
  const std::string bytes = Corvid4400DataFileWith([](GPrinter* printer) {
    uint32_t key = 246;
    auto* document =
        dynamic_cast<GAttributeComposite*>(printer->GetOwnConfiguration()->FindByKey(&key));
    if (!document) return;
    for (const auto& [id, value] : {std::pair<uint32_t, int16_t>{1100, 1}, {252, 0}})
      document->AddChild(new GValueAttribute(value, &id));
  });
  const fs::path file = fs::path(machine.Dir()) / "administered.kvd";
  std::ofstream(file, std::ios::binary) << bytes;
  return bytes.empty() ? std::string() : file.string();
}

// The administered printer's data file, with a prepared configuration that
// turns its default round to the rotated landscape.
std::string RotatedLandscapeDataFile(const KvFreshMachine& machine,
                                     const PreparedConfigurations& cfx) {
  cfx.Prepare(kCorvid4400Model, "printing/Orientation = RotatedLandscape\n");
  return AdministeredDataFile(machine);
}

// Runs kvprint on the sample job; the job stream, or empty.
std::vector<uint8_t> Print(const KvFreshMachine& machine, const std::string& options) {
  const fs::path out = fs::path(machine.Dir()) / "job.pcl";
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT "' " + options +
                              " '" KV_SAMPLE_JOB "' '" + out.string() + "' >'" + out.string() +
                              ".log' 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::ifstream log(out.string() + ".log");
    ADD_FAILURE() << std::string(std::istreambuf_iterator<char>(log), {});
    return {};
  }
  std::ifstream in(out, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::u16string PrinterString(const char16_t* name) { return PrinterText(kCorvid4400Model, name); }

// The settings in the driver's default device mode show in the printer's
// capabilities: a default turned round the other way.
TEST(KvprintConfigurationTest, APreparedConfigurationShowsInTheCapabilities) {
  KvFreshMachine machine;
  PreparedConfigurations cfx(machine);
  const std::string data = RotatedLandscapeDataFile(machine, cfx);
  ASSERT_FALSE(data.empty());
  ASSERT_EQ("", kvprint::InstallPrinter(kCorvid4400Model, data, u"" KV_DRVUI));
  std::u16string name = kCorvid4400Model;
  EXPECT_EQ(270, DeviceCapabilitiesW(name.c_str(), u"FILE:", DC_ORIENTATION, nullptr, nullptr));
  const std::u16string date = PrinterString(u"CFXLastUpdate");
  EXPECT_EQ(12u, date.size()) << std::string(date.begin(), date.end());  // "MM/ DD/ YYYY"
}

// kvprint installs the printer on its first run and prints the job with the
// imported settings.
TEST(KvprintConfigurationTest, APreparedConfigurationShowsInTheJob) {
  KvFreshMachine machine;
  PreparedConfigurations cfx(machine);
  cfx.Prepare(kCorvid4400Model, "printing/EconoMode = TRUE\n");
  const std::string data = AdministeredDataFile(machine);
  ASSERT_FALSE(data.empty());
  const KvJobStream job = KvSplitJob(Print(machine, "--data '" + data + "'"));
  ASSERT_TRUE(job.ok);
  EXPECT_NE(job.header.find("@PJL SET ECONOMODE=ON\r\n"), std::string::npos) << job.header;
}

// The first BeginPage line of a job, or empty.
std::string FirstPage(const KvJobStream& job) {
  XLDisassembly d = XLDisassemble(job.xl);
  if (!d.ok) return "(" + d.error + ")";
  for (const std::string& line : d.lines)
    if (line.rfind("BeginPage", 0) == 0) return line;
  return {};
}

// A printer whose default is turned the other way round prints: kvprint's
// portrait keeps the turn (rotated portrait, 180 degrees) and its landscape
// is the rotated landscape (270 degrees), on the same paper.
TEST(KvprintConfigurationTest, APrinterWhoseDefaultIsRotatedLandscapePrints) {
  KvFreshMachine machine;
  PreparedConfigurations cfx(machine);
  const std::string data = RotatedLandscapeDataFile(machine, cfx);
  ASSERT_FALSE(data.empty());
  const struct {
    const char* options;
    const char* page;
  } cases[] = {
      {"",
       "BeginPage Orientation=ubyte(2) MediaSource=ubyte(1) MediaType=ubyte[5]\"Plain\" "
       "MediaSize=ubyte[6]\"LETTER\""},
      {"--landscape",
       "BeginPage Orientation=ubyte(3) MediaSource=ubyte(1) MediaType=ubyte[5]\"Plain\" "
       "MediaSize=ubyte[6]\"LETTER\""},
      {"--landscape --paper a4",
       "BeginPage Orientation=ubyte(3) MediaSource=ubyte(1) MediaType=ubyte[5]\"Plain\" "
       "MediaSize=ubyte[2]\"A4\""},
  };
  for (const auto& c : cases) {
    const KvJobStream job = KvSplitJob(Print(machine, "--data '" + data + "' " + c.options));
    ASSERT_TRUE(job.ok) << c.options;
    EXPECT_EQ(FirstPage(job).rfind(c.page, 0), 0u) << c.options << ": " << FirstPage(job);
  }
}

// The shipped printer does not use administrator preferences: the same
// prepared configuration changes nothing.
TEST(KvprintConfigurationTest, WithoutAdministratorPreferencesNothingIsImported) {
  KvFreshMachine machine;
  PreparedConfigurations cfx(machine);
  cfx.Prepare(kCorvid4400Model,
              "printing/Orientation = RotatedLandscape\nprinting/EconoMode = TRUE\n");
  const KvJobStream job = KvSplitJob(Print(machine, ""));
  ASSERT_TRUE(job.ok);
  EXPECT_EQ(job.header.find("ECONOMODE"), std::string::npos) << job.header;
  std::u16string name = kCorvid4400Model;
  EXPECT_EQ(90, DeviceCapabilitiesW(name.c_str(), u"FILE:", DC_ORIENTATION, nullptr, nullptr));
  EXPECT_EQ(u"(none)", PrinterString(u"CFXLastUpdate"));
}

}  // namespace
