// The automatic configuration: answers stored by their type bytes, the
// stored answers turned into installable options, the media-change stamp,
// the servers found and registered by their file names, and whole runs
// against a real snmpd on loopback.
#include "oem/oemui/autoconfig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/commonuiprop.h"
#include "oem/oemui/itemcallbacks.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemhelper.h"
#include "platform/com/objbase.h"
#include "platform/outside/kvautoapi.h"
#include "platform/outside/kvsnmp.h"
#include "platform/spool/tcpipport.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/messagebox.h"
#include "testing/snmp/overrideagent.h"
#include "testing/snmp/snmpagent.h"
#include "testing/testmachine.h"

namespace {

using Bytes = std::vector<BYTE>;

// Prefix of the agent's private objects. Model() appends the numbers for the model name and the
// media names to it, while its other objects have full identifiers below .1.3.6.1.2.1.
constexpr char kE[] = ".1.3.6.1.4.1.32473";

// Each test starts with a fresh machine that has one printer, "Office", and the server files in
// place. A test then calls Sheet() for the items it needs, writes answers with the Set helpers or
// lets an agent supply them, runs the configuration and reads back item selections or printer
// data. Sheet() copies the current printer handle, so it has to be called again after Install().
class AutoConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(AllFiles()); }
  void TearDown() override {
    // The items go first because their parameter block holds the printer handle that is closed
    // next. The loop below then undoes every COM start a test left open, as several tests call
    // CoInitializeEx without a matching CoUninitialize.
    fItems.reset();
    if (fPrinter) ClosePrinter(fPrinter);
    CoFreeUnusedLibraries();
    while (KvComInitCount() > 0) CoUninitialize();
  }
  // The complete set of dependent files. Tests that want a failed server search install a list
  // without Kvprobe.exe instead.
  static std::vector<std::u16string> AllFiles() {
    return {u"kvautocfgPS.dll", u"kvautocfg.exe", u"kvautoapi.dll",  u"Kvprobeps.dll",
            u"Kvprobe.exe",     u"kvsvctab.dll",  u"kvminisetup.dll"};
  }
  // May run a second time within a test to change the file list, so it first closes the handle the
  // earlier run opened. Any fConfig made before that still holds the closed handle.
  void Install(const std::vector<std::u16string>& files) {
    if (fPrinter) ClosePrinter(fPrinter);
    KvDriverExtra extra;
    extra.fDependentFiles = files;
    KvDriverSetup driver;
    driver.fName = u"Universal";
    driver.fDriverPath = u"C:\\drivers\\3\\unidrv.dll";
    driver.fConfigFile = u"C:\\drivers\\3\\unidrvui.dll";
    KvAddPrinterDriver(driver, extra);
    KvAddTcpIpPort(u"IP_corvid", u"corvid", 161);
    KvPrinterSetup printer;
    printer.fName = u"Office";
    printer.fPort = u"IP_corvid";
    printer.fDriver = u"Universal";
    KvAddPrinter(printer);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, &all));
    LPWSTR path = nullptr;
    // The helper builds a path inside the driver directory for the file name "x". Cutting that one
    // character off again leaves the directory with its separator, which is where the servers are
    // put.
    ASSERT_TRUE(OemHelper().DriverDirectoryFile(fPrinter, &path, u"x"));
    std::u16string dir = KvWide(path);
    LocalFree(path);
    KvInstallAutoConfigServers(dir.substr(0, dir.size() - 1));
  }
  // Builds the sheet's items and a new CAutoConfig bound to them, so no selection or cached model
  // from an earlier case carries over. Printer data is not reset here: values written before the
  // call stay stored.
  void Sheet(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings = {}) {
    fItems = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                          std::move(settings));
    fItems->Param()->hPrinter = fPrinter;
    fItems->Param()->pPrinterName = const_cast<LPWSTR>(u"Office");
    fConfig = std::make_unique<CAutoConfig>();
    fConfig->printerHandle = fPrinter;
    fConfig->SetPrinterName(u"Office");
    fConfig->sheetParam = fItems->Param();
  }
  void Set(const std::u16string& name, DWORD type, const Bytes& data) {
    // SetPrinterDataW takes a writable name, hence the local copy. The same holds for the reading
    // helpers below.
    std::u16string n = name;
    ASSERT_EQ(SetPrinterDataW(fPrinter, n.data(), type, const_cast<BYTE*>(data.data()),
                              static_cast<DWORD>(data.size())),
              0u);
  }
  void SetDword(const std::u16string& name, DWORD v) {
    // Printer data keeps a DWORD in little-endian order: 131072, which is 0x00020000, becomes the
    // bytes 00 00 02 00.
    Set(name, REG_DWORD, Bytes{BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)});
  }
  // Stores UTF-16 in little-endian order with a terminator, so an empty text still occupies two
  // bytes.
  void SetText(const std::u16string& name, const std::u16string& text) {
    Bytes b;
    for (char16_t c : text) b.insert(b.end(), {BYTE(c), BYTE(c >> 8)});
    b.insert(b.end(), {0, 0});
    Set(name, REG_SZ, b);
  }
  // Asks for the size with a null buffer first and then reads exactly that many bytes. A value
  // that does not exist gives an empty vector and leaves the type at REG_NONE.
  Bytes Data(const std::u16string& name, DWORD* type) {
    std::u16string n = name;
    DWORD needed = 0;
    *type = REG_NONE;
    if (GetPrinterDataW(fPrinter, n.data(), type, nullptr, 0, &needed) != ERROR_MORE_DATA &&
        needed == 0)
      return {};
    Bytes data(needed);
    GetPrinterDataW(fPrinter, n.data(), type, data.data(), needed, &needed);
    return data;
  }
  // A null buffer makes a value with content answer ERROR_MORE_DATA, so that code also proves the
  // value exists.
  bool Has(const std::u16string& name) {
    std::u16string n = name;
    DWORD type = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(fPrinter, n.data(), &type, nullptr, 0, &needed);
    return rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA;
  }
  DWORD Dword(const std::u16string& name) {
    DWORD type = 0;
    const Bytes b = Data(name, &type);
    // The filler is returned for a missing value, another type or a wrong size, so such a case
    // fails the comparison instead of passing as 0.
    DWORD v = 0xDEADBEEF;
    if (type == REG_DWORD && b.size() == 4) std::memcpy(&v, b.data(), 4);
    return v;
  }
  // Terminators are kept in the result, so expected texts must spell them out with an explicit
  // length. Without the length a literal would end at its first zero character.
  std::u16string Text(const std::u16string& name) {
    DWORD type = 0;
    const Bytes b = Data(name, &type);
    if (type != REG_SZ && type != REG_MULTI_SZ) return u"<not text>";
    std::u16string t;
    for (size_t i = 0; i + 1 < b.size(); i += 2) t.push_back(char16_t(b[i] | b[i + 1] << 8));
    return t;
  }
  bool AgentReachable() {
    CSnmpClient client("corvid", "public", "", 500, 1, 0, 0);
    CSnmpVarBindList list(CSnmpVarBind(".1.3.6.1.2.1.1.3.0"));
    return client.Get(list) == kSnmpOk;
  }
  // Reads the agent directly, past the code under test, and gives -1 when the request fails.
  int32_t AgentInteger(const std::string& oid) {
    CSnmpClient client("corvid", "public", "", 1000, 2, 0, 0);
    CSnmpVarBindList list(CSnmpVarBind(oid.c_str()));
    return client.Get(list) == kSnmpOk ? list[0].GetInteger() : -1;
  }
  // The process id and the test name keep test processes that run side by side out of each other's
  // agent folders.
  std::string AgentFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return (std::filesystem::temp_directory_path() /
            ("kvautocfg-" + std::to_string(::getpid()) + "-" + info->name()))
        .string();
  }

  // Declared first, so it is constructed before the other members and destroyed after them.
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  std::unique_ptr<CAutoConfig> fConfig;
};

TEST_F(AutoConfigTest, AnswersAreStoredByTheirTypeBytes) {
  // The leading 01 15 is a marker and not text: only "Plain" is stored, widened to two bytes per
  // character.
  const Bytes plain = {0x01, 0x15, 'P', 'l', 'a', 'i', 'n'};
  // After the marker 02 4E the bytes are taken in pairs: 41 00 gives "A", 00 01 gives U+0100, the
  // single "z" is dropped and a terminator is added.
  const Bytes wide = {0x02, 0x4E, 'A', 0, 0x00, 0x01, 'z'};  // the odd last byte is no character
  const Bytes raw = {0x01, 0x03};
  const Bytes tabbed = {'a', 0x09, 'b'};
  const Bytes ending = {'o', 'k', 0};
  const struct {
    const char* what;
    DWORD existingType;  // of the reset value (REG_NONE: none)
    Bytes data;
    BYTE type;
    DWORD wantType;  // REG_NONE: nothing written
    Bytes want;
  } cases[] = {
      {"integer", REG_NONE, {0x00, 0x00, 0x02, 0x00}, 1, REG_DWORD, {0x00, 0x00, 0x02, 0x00}},
      {"counter", REG_NONE, {7, 0, 0, 0}, 2, REG_DWORD, {7, 0, 0, 0}},
      {"unsigned", REG_NONE, {9, 0, 0, 0}, 8, REG_DWORD, {9, 0, 0, 0}},
      {"an integer of 3 bytes", REG_NONE, {1, 2, 3}, 1, REG_NONE, {}},
      {"an unknown type", REG_NONE, {'a'}, 3, REG_NONE, {}},
      {"01 15 text", REG_NONE, plain, 4, REG_SZ, {'P', 0, 'l', 0, 'a', 0, 'i', 0, 'n', 0, 0, 0}},
      {"02 4E wide text", REG_NONE, wide, 5, REG_SZ, {'A', 0, 0x00, 0x01, 0, 0}},
      {"empty", REG_BINARY, {}, 0, REG_SZ, {0, 0}},
      {"01 03 over a binary reset", REG_BINARY, raw, 0, REG_BINARY, raw},
      {"01 03 over a text reset", REG_SZ, raw, 0, REG_SZ, {0x01, 0, 0x03, 0, 0, 0}},
      {"a tab is not printable", REG_NONE, tabbed, 4, REG_BINARY, tabbed},
      {"a last zero byte is printable", REG_NONE, ending, 4, REG_SZ, {'o', 0, 'k', 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // The old value is removed first because the type already stored influences the result: 01 03
    // stays binary over a binary value but becomes text over a text value.
    DeletePrinterDataW(fPrinter, const_cast<LPWSTR>(u"ANSWER"));
    if (c.existingType == REG_BINARY) Set(u"ANSWER", REG_BINARY, Bytes{0});
    if (c.existingType == REG_SZ) SetText(u"ANSWER", u" ");
    const Bytes exact(c.data);
    // An empty answer is passed as a null pointer with length 0, which has to end up as an empty
    // text and not as a missing value.
    StoreDeviceAnswer(u"ANSWER", fPrinter, exact.empty() ? nullptr : exact.data(),
                      static_cast<DWORD>(exact.size()), c.type);
    DWORD type = 0;
    const Bytes got = Data(u"ANSWER", &type);
    if (c.wantType == REG_NONE) {
      EXPECT_FALSE(Has(u"ANSWER")) << c.what;
      continue;
    }
    EXPECT_EQ(type, c.wantType) << c.what;
    EXPECT_EQ(got, c.want) << c.what;
  }
  // Past 512 bytes nothing is stored.
  const Bytes longText(513, 'x');
  // The limit counts the bytes of the answer as received: 513 are refused while 512 are accepted,
  // although the widened text takes more room in the store.
  StoreDeviceAnswer(u"LONG", fPrinter, longText.data(), 513, 4);
  EXPECT_FALSE(Has(u"LONG"));
  StoreDeviceAnswer(u"LONG", fPrinter, longText.data(), 512, 4);
  EXPECT_EQ(Text(u"LONG").size(), 513u);  // 512 characters and the terminator
}

// The reset writes a different mark for each kind of answer: a single space for a model text, 6400
// for a number, one zero byte for device memory and an empty string for a media name. Code that
// reads the answers must know these marks to tell an answer from silence.
TEST_F(AutoConfigTest, ResetMarksEveryAnswerAsMissing) {
  Sheet({});
  EXPECT_EQ(fConfig->ResetAnswers(), 1);
  EXPECT_EQ(Text(u"MODEL_NAME"), std::u16string(u" \0", 2));
  EXPECT_EQ(Dword(u"hrMemorySize"), 6400u);
  EXPECT_EQ(Dword(u"prtInputMaxCapacity6"), 6400u);
  // The capacities end at 6 and the input models at 15, the same bounds ApplyAnswers uses for its
  // loops.
  EXPECT_FALSE(Has(u"prtInputMaxCapacity7"));
  EXPECT_EQ(Text(u"prtInputModel15"), std::u16string(u" \0", 2));
  DWORD type = 0;
  EXPECT_EQ(Data(u"PHD6-DEVICE-MEMORY", &type), Bytes{0});
  EXPECT_EQ(type, DWORD(REG_BINARY));
  EXPECT_EQ(Data(u"MEDIA24-NAME", &type), (Bytes{0, 0}));
  EXPECT_EQ(type, DWORD(REG_SZ));
}

// The item starts at option 1, "64MB", so a case that must change nothing is recognised by that
// keyword. The last option is a help entry and has no size in its name.
KvUniFeature Memory(const char* keyword) {
  return Feature(keyword, DMPUB_NONE, {"32MB", "64MB", "128MB", "256MB", "HelpIndex_4"}, 1);
}

// The answer comes in kilobytes and is divided by 1024 before the comparison: 131072 gives 128 and
// hits "128MB" exactly, 20000 gives 19 and falls below the smallest option, 600000 gives 585 and
// lies above 256, so the last usable option is taken.
TEST_F(AutoConfigTest, TheMemoryAnswerSelectsTheFittingOption) {
  const struct {
    DWORD kilobytes;
    DWORD pdl;
    std::string want;
  } cases[] = {
      {131072, PDL_PCL6, "128MB"},       {20000, PDL_PCL6, "32MB"}, {600000, PDL_PS, "256MB"},
      {600000, PDL_PCL6, "HelpIndex_4"},  // only PostScript leaves out its help option
      {6400, PDL_PCL6, "64MB"},           // the mark of a missing answer changes nothing
  };
  for (const auto& c : cases) {
    // Both features are present in each case, so the test also shows that the page description
    // language decides which of them is read and set.
    Sheet({Memory("Memory"), Memory("InstalledMemory")});
    fConfig->pdlType = c.pdl;
    // ApplyAnswers does nothing unless this value is 1, and it writes 0 when it has finished,
    // which the last check of the loop confirms.
    SetDword(u"DevSetUpdate", 1);
    SetDword(u"hrMemorySize", c.kilobytes);
    fConfig->ApplyAnswers();
    EXPECT_EQ(fItems->Current(c.pdl == PDL_PS ? "InstalledMemory" : "Memory"), c.want)
        << c.kilobytes;
    EXPECT_EQ(Dword(u"DevSetUpdate"), 0u);
  }
}

// The duplex unit starts as not installed and the disk as installed, so the first case has to
// change only the former and the second only the latter.
TEST_F(AutoConfigTest, InstalledUnitsFromTheAnswers) {
  const struct {
    const char* what;
    DWORD path;  // prtMediaPathType2
    DWORD disk3;
    std::string duplex, disk;
  } cases[] = {
      {"answered", 4, 3, "Installed", "Installed"},
      {"not answered", 6400, 4, "NotInstalled", "NotInstalled"},
  };
  for (const auto& c : cases) {
    Sheet({Feature("DuplexUnit", DMPUB_NONE, {"NotInstalled", "Installed"}, 0),
           Feature("PrinterHardDisk", DMPUB_NONE, {"NotInstalled", "Installed"}, 1)});
    SetDword(u"DevSetUpdate", 1);
    SetDword(u"prtMediaPathType2", c.path);
    // Disk 2 carries the missing mark and disk 4 is not written at all, which leaves disk 3 to
    // decide. Only the value 3 counts as a hard disk, so 4 in the second case removes it.
    SetDword(u"hrDiskStorageMedia2", 6400);
    SetDword(u"hrDiskStorageMedia3", c.disk3);
    fConfig->ApplyAnswers();
    EXPECT_EQ(fItems->Current("DuplexUnit"), c.duplex) << c.what;
    EXPECT_EQ(fItems->Current("PrinterHardDisk"), c.disk) << c.what;
  }
}

// One pass over everything that depends on model texts and capacities. The items start in states
// that differ from the expected ones where that matters: the accessory on "Stacker" and Tray4 as
// installed, so leaving them alone would fail.
TEST_F(AutoConfigTest, AccessoryMailboxAndTraysFromTheModels) {
  Sheet(
      {Feature("AccessoryOutputBins", DMPUB_NONE, {"Stacker", "NONE", "Mailbox5"}, 0),
       Feature("KVInstallableHCO", DMPUB_NONE, {"Mailbox5-MBX5", "Stacker-STK9"}),
       Feature("MailboxModes", DMPUB_NONE,
               {"MailboxModeStacker", "MailboxModeSeparator", "MailboxModeCollator"}),
       Feature("KVInstallableTrayFeatureName", DMPUB_NONE, {"Tray3", "Tray4", "Envelope"}),
       Feature("KVInstallableTraySize", DMPUB_NONE, {"Tray3-500-LOWER_CASSETTE", "Tray4-250-HCI"}),
       Feature("KVInstallableTrayName", DMPUB_NONE, {"EnvFeeder-ENV2"}),
       Feature("Tray3", DMPUB_NONE, {"NotInstalled", "Installed"}),
       Feature("Tray4", DMPUB_NONE, {"NotInstalled", "Installed"}, 1),
       Feature("Envelope", DMPUB_NONE, {"NONE", "EnvFeeder"})});
  SetDword(u"DevSetUpdate", 1);
  // An empty model is skipped, so the accessory has to be found through the second device.
  SetText(u"PHD1-MODEL", u"");
  // Matching ignores case and accepts the pattern anywhere in the model: "MBX5" from the option
  // "Mailbox5-MBX5" is found here, while "STK9" is found in no model and the stacker is passed
  // over.
  SetText(u"PHD2-MODEL", u"kv mbx5 mailbox");
  // The first byte must be 1 and the second is the mode, counted from 1, so 3 selects the third
  // mode, the collator.
  Set(u"PHD2-DEVICE-MEMORY", REG_BINARY, Bytes{0x01, 0x03});
  // Envelope has no tray record of its own name, so it is treated as a choice among trays:
  // "EnvFeeder" is picked because its pattern "ENV2" occurs in this input model.
  SetText(u"prtInputModel4", u"KV ENV2 feeder");
  // LOWER_CASSETTE belongs to capacity 3, and 500 equals the number in "Tray3-500-LOWER_CASSETTE",
  // so the tray counts as installed.
  SetDword(u"prtInputMaxCapacity3", 500);
  // HCI belongs to capacity 5. The match must be exact, so a larger capacity than the option names
  // does not count either.
  SetDword(u"prtInputMaxCapacity5", 300);  // Tray4 holds 250
  fConfig->ApplyAnswers();
  EXPECT_EQ(fItems->Current("AccessoryOutputBins"), "Mailbox5");
  EXPECT_EQ(fItems->Current("MailboxModes"), "MailboxModeCollator");
  EXPECT_EQ(fItems->Current("Tray3"), "Installed");
  EXPECT_EQ(fItems->Current("Tray4"), "NotInstalled");
  EXPECT_EQ(fItems->Current("Envelope"), "EnvFeeder");
}

// The mask is read with its first byte highest and number n sits at bit n - 1. 30 00 is 0x3000
// with bits 12 and 13 set, so 13 and 14 are taken; 00 30 sets bits 4 and 5, which lie outside
// 13-24.
TEST_F(AutoConfigTest, TheMediaNamesOfTheMaskedRange) {
  const struct {
    const char* what;
    Bytes mask;
    std::u16string want;  // "" : the value deleted
  } cases[] = {
      {"30 00: numbers 13 and 14", {0x30, 0x00}, std::u16string(u"Glossy\0Card\0\0", 13)},
      {"00 30: numbers 5 and 6, outside the range", {0x00, 0x30}, u""},
      {"no mask: every number", {0x00}, std::u16string(u"Glossy\0Card\0Vellum\0\0", 20)},
  };
  for (const auto& c : cases) {
    Sheet({}, {{"KVMediaPMLRange", "13-24"}});
    // An old list is stored first, so the second case shows that it is deleted when no name is
    // left.
    SetText(u"UserDefinedMedia", u"Old");
    SetDword(u"DevSetUpdate", 1);
    SetText(u"MEDIA13-NAME", u"Glossy");
    SetText(u"MEDIA14-NAME", u"Card");
    // A single space is the mark of a text that was not answered, so number 15 is left out even
    // when there is no mask.
    SetText(u"MEDIA15-NAME", u" ");
    SetText(u"MEDIA16-NAME", u"Vellum");
    Set(u"MEDIA-NAMES-AVAILABLE", REG_BINARY, c.mask);
    fConfig->ApplyAnswers();
    if (c.want.empty())
      EXPECT_FALSE(Has(u"UserDefinedMedia")) << c.what;
    else
      EXPECT_EQ(Text(u"UserDefinedMedia"), c.want) << c.what;
  }
}

TEST_F(AutoConfigTest, TheNotifyDateIsStampedOnlyWhenTheMediaChange) {
  Sheet({});
  // The lengths are given because the texts contain zeros: "Glossy" and "Card" with their
  // terminators make 7 + 5 = 12 characters. The zero that c_str() adds behind them closes the
  // list.
  const std::u16string a(u"Glossy\0Card\0", 12), same(u"GLOSSY\0card\0", 12),
      other(u"Glossy\0Vellum\0", 14), one(u"Glossy\0", 7);
  const struct {
    const std::u16string* before;
    const std::u16string* after;
    DWORD nb, na;
    bool stamps;
  } cases[] = {
      {&a, &same, 2, 2, false},        {&a, &other, 2, 2, true},    {&a, &one, 2, 1, true},
      {nullptr, nullptr, 0, 0, false}, {nullptr, &one, 0, 1, true},
  };
  for (const auto& c : cases) {
    // Removed before each case, so a stamp can only come from the call that follows.
    DeletePrinterDataW(fPrinter, const_cast<LPWSTR>(u"NotifyDate"));
    fConfig->StampNotifyDateOnMediaChange(c.before ? c.before->c_str() : nullptr,
                                          c.after ? c.after->c_str() : nullptr, c.nb, c.na);
    EXPECT_EQ(Has(u"NotifyDate"), c.stamps) << c.nb << " " << c.na;
  }
  fConfig->StampNotifyDateOnMediaChange(a.c_str(), other.c_str(), 2, 2);
  const std::u16string stamp = Text(u"NotifyDate");
  ASSERT_EQ(stamp.size(), 20u);  // MM/DD/YYYY:hh:mm:ss and the terminator
  EXPECT_EQ(stamp[2], u'/');
  EXPECT_EQ(stamp[10], u':');
}

// Only a dependent file whose own name is the server's counts, and the
// programs are started by their quoted full paths.
TEST_F(AutoConfigTest, ServerFilesByTheirNamesAndRegisteredByFullPath) {
  Sheet({Feature("AutoConfiguration", DMPUB_NONE, {"Off", "On"}, 1)});
  CAutoConfig::ServerPaths paths;
  ASSERT_TRUE(fConfig->FindServerFiles(&paths));
  EXPECT_NE(paths[4].find(u"\\KVPROBE.EXE"), std::u16string::npos) << KvToUtf8(paths[4]);
  // Checking and registering the servers happens with COM started on this thread, as it would be
  // in a real run. TearDown ends it.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_FALSE(fConfig->ServersRegistered());
  // Receives what this call registered. The same value goes to ReleaseServerFiles below, after
  // which the servers are gone again.
  DWORD registered = 0;
  ASSERT_TRUE(fConfig->EnsureServersRegistered(paths, &registered));
  EXPECT_EQ(registered, 7u);
  EXPECT_TRUE(fConfig->ServersRegistered());
  // The path may contain spaces, so the command line has to open with a quote and close it right
  // after the program name. The show value 0 means the program runs without a visible window.
  bool quoted = false;
  for (const auto& s : KvProcessStarts())
    if (s.commandLine.find("KVPROBE.EXE\" -RegServer") != std::string::npos)
      quoted = s.commandLine[0] == '"' && s.show == 0;
  EXPECT_TRUE(quoted);
  fConfig->ReleaseServerFiles(paths, registered);
  EXPECT_FALSE(fConfig->ServersRegistered());

  // The name "OldKvprobe.exe" ends like the server's own name, so a search by ending alone would
  // accept it. The server file must count as missing here, and the setup then hides the item.
  Install({u"kvautocfgPS.dll", u"kvautocfg.exe", u"kvautoapi.dll", u"Kvprobeps.dll",
           u"OldKvprobe.exe"});
  Sheet({Feature("AutoConfiguration", DMPUB_NONE, {"Off", "On"}, 1)});
  EXPECT_FALSE(fConfig->FindServerFiles(nullptr));
  fConfig->SetupAutoConfigurationItem();
  EXPECT_TRUE(fItems->Items()[0].Flags & OPTIF_HIDE);
}

TEST_F(AutoConfigTest, TheDeviceSheetsButtonAndHiddenDataItems) {
  for (LONG selection : {0, 1}) {
    Sheet({Feature("AutoConfiguration", DMPUB_NONE, {"Off", "On"}, selection),
           Feature("KVInstallableTraySize", DMPUB_NONE, {"Tray3-500-HCI"}),
           Feature("KVInstallableHCO", DMPUB_NONE, {"Mailbox5-MBX"}),
           Feature("Memory", DMPUB_NONE, {"32MB"})});
    // The button and its title are allocated from the sheet's heap, so the test supplies one. It
    // is destroyed only after the items that point into it are gone.
    HANDLE heap = HeapCreate(0, 0, 0);
    fItems->Param()->hOEMHeap = heap;
    fConfig->SetupAutoConfigurationItem();
    fConfig->HideAutoConfigDataItems();
    const OPTITEM& item = fItems->Items()[0];
    const auto* push = static_cast<const EXTPUSH*>(item.pExtChkBox);
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(KvWide(push->pTitle), u"Update Now");
    EXPECT_EQ(push->Flags, 0);
    EXPECT_EQ(item.Flags & (OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK),
              OPTIF_EXT_IS_EXTPUSH | OPTIF_CALLBACK);
    // With "Off", option 0, selected the button is present but disabled.
    EXPECT_EQ((item.Flags & OPTIF_EXT_DISABLED) != 0, selection == 0);
    // The two items that only carry data for the configuration are hidden, while the ordinary
    // memory item stays visible.
    EXPECT_TRUE(fItems->Items()[1].Flags & OPTIF_HIDE);
    EXPECT_TRUE(fItems->Items()[2].Flags & OPTIF_HIDE);
    EXPECT_FALSE(fItems->Items()[3].Flags & OPTIF_HIDE);
    fItems.reset();
    HeapDestroy(heap);
  }
}

TEST_F(AutoConfigTest, TheCommunicationErrorNeedsTheStringLibrary) {
  Sheet({});
  const size_t before = kvwin::MessageBoxRecords().size();
  // Without the string library the call reports failure and shows no box at all.
  EXPECT_FALSE(fConfig->ShowCommunicationError());
  EXPECT_EQ(kvwin::MessageBoxRecords().size(), before);
  LPWSTR path = nullptr;
  ASSERT_TRUE(OemHelper().DriverDirectoryFile(fPrinter, &path, u"kvsvctab.DLL"));
  const std::u16string library = KvWide(path);
  LocalFree(path);
  // The library is registered with no strings in it, so the box must fall back on the built-in
  // English texts.
  KvRegisterModule(library, {});
  EXPECT_TRUE(fConfig->ShowCommunicationError());
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), before + 1);
  const auto& box = kvwin::MessageBoxRecords().back();
  EXPECT_EQ(box.text,
            u"This command could not be completed because a printer communication error "
            u"occurred.");
  EXPECT_EQ(box.caption, u"For Your Information");
  EXPECT_EQ(box.type, MB_ICONERROR);
  // The call loaded the library itself and so has to free it again before it returns.
  EXPECT_EQ(KvModuleLoadCount(library), 0);
  KvUnregisterModule(library);
}

TEST_F(AutoConfigTest, WithoutTheProbeServerTheInstallRunTriesNothing) {
  Install({u"kvautocfgPS.dll", u"kvautocfg.exe", u"kvautoapi.dll", u"Kvprobeps.dll"});
  // Outcome 0 is written before anything is asked: DevSetUpdate is absent, so the reset of the
  // answers was not reached.
  RunInstallAutoConfiguration(u"Office");
  EXPECT_EQ(Dword(u"AQCStatus"), 0u);
  EXPECT_FALSE(Has(u"DevSetUpdate"));
  // The install run's COM asks for authenticated connections.
  ASSERT_FALSE(KvComSecurityCalls().empty());
  EXPECT_EQ(KvComSecurityCalls().back().authnLevel, RPC_C_AUTHN_LEVEL_CONNECT);
  // The run starts COM for itself and has to leave the count balanced.
  EXPECT_EQ(KvComInitCount(), 0);
}

TEST_F(AutoConfigTest, AnAgentThatDoesNotAnswerIsNotReady) {
  // The host name leads to a loopback port on which nothing listens, so the servers are found but
  // the probe gets no reply.
  KvAddNetworkHost("corvid", "127.0.0.1", KvFreeUdpPort());
  RunInstallAutoConfiguration(u"Office");
  EXPECT_EQ(Dword(u"AQCStatus"), 1u);
  Sheet({});
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  EXPECT_FALSE(fConfig->Run());
  EXPECT_EQ(fConfig->outcome, 1);
  // "Update Now" on the sheet falls back to the second tray's stored status.
  KvMachineSetVersion(2, 5, 0, 2195);
  for (const char* tray2Status : {"TRUE", "FALSE"}) {
    Sheet({Feature("AutoConfiguration", DMPUB_NONE, {"Off", "On"}, 1),
           Feature("Tray2", DMPUB_NONE, {"NotInstalled", "Installed"}, 1)},
          {{"KVInstallableTray2Status", tray2Status}});
    const std::string stored = "S:0100";  // cut short: the second tray reads 0
    Set(u"KVSTSSTR", REG_BINARY, Bytes(stored.begin(), stored.end()));
    CFeatureRules sheet;
    // The sheet callback finds the rules object through the user data of the parameter block, so
    // the fallback works with this object and not with fConfig.
    OemDeviceUserData data{};
    data.rules = &sheet;
    fItems->Param()->pOEMUserData = &data;
    CPSUICBPARAM cb{};
    cb.cbSize = sizeof cb;
    // This reason is what the property sheet sends when the button of an item is pressed.
    cb.Reason = CPSUICB_REASON_EXTPUSH;
    cb.pCurItem = &fItems->Items()[0];
    // Tray2 starts as installed. With the setting TRUE the stored status decides and the tray is
    // deselected; with FALSE the item keeps its selection and the callback reports no change.
    const bool fallback = std::string(tray2Status) == "TRUE";
    EXPECT_EQ(DeviceItemCallback(&cb, fItems->Param()),
              fallback ? CPSUICB_ACTION_OPTIF_CHANGED : CPSUICB_ACTION_NONE);
    EXPECT_EQ(fItems->Items()[1].Sel, fallback ? 0 : 1);
  }
}

// The objects the agent serves in place of its own. The console language starts at 3, a value
// other than the 1 used during the query, so a test can tell whether it was put back.
std::vector<KvAgentObject> Model(bool duplex) {
  const std::string e = kE;
  std::vector<KvAgentObject> o = {
      {e + ".2.3.9.4.2.1.1.3.2.0", "octet_str", "\"Corvid 4400\""},
      {".1.3.6.1.2.1.25.2.2.0", "integer", "131072"},
      {".1.3.6.1.2.1.25.3.6.1.2.3", "integer", "3"},
      {e + ".2.3.9.4.2.1.4.1.8.3.13.1.0", "octet_str", "\"Glossy\""},
      {e + ".2.3.9.4.2.1.4.1.8.3.14.1.0", "octet_str", "\"Heavy Card\""},
      {".1.3.6.1.2.1.43.5.1.1.10.1", "integer", "3", true},
  };
  // Without this object the agent gives no media path, and the mark 6400 from the reset stays
  // stored.
  if (duplex) o.push_back({".1.3.6.1.2.1.43.13.4.1.9.1.2", "integer", "4"});
  return o;
}

TEST_F(AutoConfigTest, TheInstallRunAsksTheAgent) {
  for (bool duplex : {true, false}) {
    KvOverrideAgent agent;
    ASSERT_TRUE(agent.Start(AgentFolder(), "corvid", Model(duplex)));
    SetText(u"prtConsoleLocalization", u"");  // the installation made the row
    RunInstallAutoConfiguration(u"Office");
    EXPECT_EQ(Dword(u"AQCStatus"), 3u);
    // The install run only stores answers. The 1 left here tells a later ApplyAnswers that there
    // is something to apply.
    EXPECT_EQ(Dword(u"DevSetUpdate"), 1u);
    EXPECT_EQ(Text(u"MODEL_NAME"), std::u16string(u"Corvid 4400\0", 12));
    EXPECT_EQ(Dword(u"hrMemorySize"), 131072u);
    EXPECT_EQ(Dword(u"hrDiskStorageMedia3"), 3u);
    EXPECT_EQ(Dword(u"prtMediaPathType2"), duplex ? 4u : 6400u);
    EXPECT_EQ(Text(u"MEDIA14-NAME"), std::u16string(u"Heavy Card\0", 11));
    // The console language was set to 1 for the query and is 3 again.
    EXPECT_EQ(AgentInteger(".1.3.6.1.2.1.43.5.1.1.10.1"), 3);
    EXPECT_EQ(Dword(u"prtConsoleLocalization"), 1u);
  }
}

TEST_F(AutoConfigTest, UpdateNowAppliesTheAnswersAndStampsOnlyAChange) {
  KvOverrideAgent agent;
  ASSERT_TRUE(agent.Start(AgentFolder(), "corvid", Model(true)));
  // Run() on the sheet relies on COM being started by its caller, unlike the install run.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  // The first pass creates the media list and the second finds an identical one, so only the first
  // may write the date. The sheet is rebuilt each time, which makes the second pass select all
  // options anew.
  for (int run = 0; run < 2; ++run) {
    Sheet({Memory("Memory"), Feature("DuplexUnit", DMPUB_NONE, {"NotInstalled", "Installed"}),
           Feature("PrinterHardDisk", DMPUB_NONE, {"NotInstalled", "Installed"})},
          {{"KVMediaPMLRange", "13-24"}});
    fConfig->pdlType = PDL_PCL6;
    DeletePrinterDataW(fPrinter, const_cast<LPWSTR>(u"NotifyDate"));
    ASSERT_TRUE(fConfig->Run()) << run;
    EXPECT_EQ(fConfig->outcome, 3);
    EXPECT_EQ(fItems->Current("Memory"), "128MB");
    EXPECT_EQ(fItems->Current("DuplexUnit"), "Installed");
    EXPECT_EQ(fItems->Current("PrinterHardDisk"), "Installed");
    // The list has 7 + 11 characters for the names with their terminators and one more zero to
    // close it, 19 in all.
    EXPECT_EQ(Text(u"UserDefinedMedia"), std::u16string(u"Glossy\0Heavy Card\0\0", 19));
    EXPECT_EQ(Dword(u"DevSetUpdate"), 0u);
    // The second run finds the same names.
    EXPECT_EQ(Has(u"NotifyDate"), run == 0) << run;
    // The servers are registered for the length of one run only, so the second pass has to
    // register them again.
    EXPECT_FALSE(fConfig->ServersRegistered());
  }
}

}  // namespace
