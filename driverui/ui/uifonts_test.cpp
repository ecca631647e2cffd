// The library's part in the mass-storage fonts: a connection's copies of
// the server's directory files (only into the library's own folder), the
// configured font list, and the refresh at each document's start.
#include "driverui/ui/uifonts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/docevents.h"
#include "driverui/ui/uitest.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/store/setstore.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "testing/massstoragetest.h"

namespace {

namespace fs = std::filesystem;

TEST(ServerFontFiles, ServerFolderOfAConnection) {
  EXPECT_EQ(u"\\\\srv\\print$\\w32x86\\2\\", ServerDriverFolder(u"\\\\srv\\Corvid 4400"));
  EXPECT_EQ(u"\\\\srv\\share\\print$\\w32x86\\2\\", ServerDriverFolder(u"\\\\srv\\share\\Corvid"));
  EXPECT_EQ(u"", ServerDriverFolder(u"Corvid 4400"));  // a local printer
  EXPECT_EQ(u"", ServerDriverFolder(u"\\Corvid"));     // nothing left before the backslash
  EXPECT_EQ(u"", ServerDriverFolder(u""));
}

// Only a plain file name directly in the driver folder is written, from the
// file of that name in the server's folder.
TEST(ServerFontFiles, CopiesOnlyIntoTheDriverFolder) {
  const std::u16string server = u"\\\\srv\\print$\\w32x86\\2\\";
  const std::u16string driver = u"C:\\drivers";
  const struct {
    const char16_t* target;
    const char16_t* source;
  } kCases[] = {
      {u"C:\\drivers\\disk1.dir", u"\\\\srv\\print$\\w32x86\\2\\disk1.dir"},
      {u"C:\\drivers\\fonts 2.lst", u"\\\\srv\\print$\\w32x86\\2\\fonts 2.lst"},
      {u"C:\\Windows\\system32\\kernel32.dll", u""},  // outside the folder
      {u"C:\\drivers\\sub\\disk1.dir", u""},          // a folder below it
      {u"C:\\drivers\\..\\disk1.dir", u""},
      {u"C:\\drivers\\a/../../boot.ini", u""},  // a name with a folder
      {u"C:\\drivers\\..", u""},
      {u"C:\\drivers\\.", u""},
      {u"C:\\drivers\\", u""},
      {u"C:\\drivers\\c:evil", u""},
      {u"C:\\drivers\\x\x01y", u""},
      {u"C:\\driversX\\disk1.dir", u""},  // a folder that only starts like it
      {u"C:\\drive\\disk1.dir", u""},
      {u"disk1.dir", u""},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(std::u16string(c.source), ServerFontSource(server, c.target, driver))
        << KvToUtf8(c.target);
  // Without a server or a driver folder nothing is copied.
  EXPECT_EQ(u"", ServerFontSource(u"", u"C:\\drivers\\disk1.dir", driver));
  EXPECT_EQ(u"", ServerFontSource(server, u"\\disk1.dir", u""));
}

int IgnoreEscape(HDC, uint32_t, const void*, size_t, void*, size_t) { return 0; }

// The library in a folder of its own under a fresh temporary folder, beside
// a server's driver folder and a folder outside both.
class UiFontsTest : public UiLibraryTest {
 protected:
  UiFontsTest() {
    std::string pattern = (fs::temp_directory_path() / "kvuifonts-XXXXXX").string();
    fRoot = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
    fs::create_directories(fRoot / "drv");
    fs::create_directories(fRoot / "srv" / "print$" / "w32x86" / "2");
    fs::create_directories(fRoot / "outside");
    fModulePath = Wide(fRoot / "drv") + u"\\kvdrvui.dll";
  }
  ~UiFontsTest() override {
    std::error_code ec;
    fs::remove_all(fRoot, ec);
  }
  void SetUp() override {
    ASSERT_FALSE(fRoot.empty());
    UiLibraryTest::SetUp();
    SetUiEscapeSender(&IgnoreEscape);
  }
  void TearDown() override {
    SetUiEscapeSender(nullptr);
    UiLibraryTest::TearDown();
  }

  // A host folder in the backslash form the library's paths take.
  static std::u16string Wide(const fs::path& p) {
    std::u16string text = KvFromUtf8(p.string());
    for (char16_t& c : text)
      if (c == u'/') c = u'\\';
    return text;
  }
  static void Write(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The printer's data, as an administrator writes and reads it.
  static void SetText(const std::u16string& printer, const char16_t* name,
                      const std::u16string& text) {
    HANDLE h = OpenAdmin(printer);
    ASSERT_NE(nullptr, h);
    std::vector<BYTE> bytes;
    for (char16_t c : text) bytes.insert(bytes.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
    SetPrinterDataW(h, const_cast<LPWSTR>(name), REG_SZ, bytes.data(),
                    static_cast<DWORD>(bytes.size()));
    ClosePrinter(h);
  }
  static std::u16string Text(const std::u16string& printer, const char16_t* name) {
    HANDLE h = OpenAdmin(printer);
    BYTE data[512] = {};
    DWORD type = 0, needed = 0;
    const DWORD rc =
        GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, data, sizeof data, &needed);
    ClosePrinter(h);
    if (rc != ERROR_SUCCESS) return u"(absent)";
    std::u16string text;
    for (DWORD i = 0; i + 1 < needed; i += 2) text += char16_t(data[i] | data[i + 1] << 8);
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
  }
  static uint32_t Dword(const std::u16string& printer, const char16_t* name) {
    HANDLE h = OpenAdmin(printer);
    BYTE data[4] = {};
    DWORD type = 0, needed = 0;
    const DWORD rc = GetPrinterDataW(h, const_cast<LPWSTR>(name), &type, data, 4, &needed);
    ClosePrinter(h);
    return rc == ERROR_SUCCESS ? LoadU32(data) : 0xDEADu;
  }
  static HANDLE OpenAdmin(const std::u16string& printer) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    std::u16string name = printer;
    OpenPrinterW(name.data(), &h, &defaults);
    return h;
  }
  // One document on an application's context through the library's entry.
  void PrintDocument(HDC dc) {
    std::vector<uint8_t> dm = DefaultDevMode();
    CreateDCEventInput input{nullptr, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), FALSE};
    DEVMODEW* handed = nullptr;
    ASSERT_EQ(1, DrvDocumentEvent(fPrinter, dc, kDocEventCreateDCPre, sizeof input, &input,
                                  sizeof handed, &handed));
    EXPECT_EQ(1, DrvDocumentEvent(fPrinter, dc, kDocEventCreateDCPost, sizeof handed, &handed, 0,
                                  nullptr));
    EXPECT_EQ(1, DrvDocumentEvent(fPrinter, dc, kDocEventStartDoc, 0, nullptr, 0, nullptr));
    DrvDocumentEvent(fPrinter, dc, kDocEventEndDoc, 0, nullptr, 0, nullptr);
    DrvDocumentEvent(fPrinter, dc, kDocEventEndDocPost, 0, nullptr, 0, nullptr);
    DrvDocumentEvent(fPrinter, dc, kDocEventDeleteDC, 0, nullptr, 0, nullptr);
  }

  // The first font of the stored added fonts' list with the key; "-"
  // without that list.
  std::string StoredFont(uint32_t key) {
    uint32_t id = 0;
    GUISettingsStore* ui = GDriverServer::Instance()->AcquirePrinterObject(
        new GPrinterKey(fPrinter, RWWString(u""), 0), &id);
    std::string font = "-";
    if (MPersistentObject* stored = ui ? ui->LoadNamedObject(u"AddedFonts") : nullptr) {
      auto* fonts = dynamic_cast<GDeviceFontListComposite*>(stored);
      auto* list = fonts ? dynamic_cast<GDeviceFontList*>(fonts->FindChild(&key)) : nullptr;
      GDeviceFontDescription d;
      if (list && list->GetFontAt(0, d)) font = d.GetTypeface().str();
      StoreRelease(stored);
    }
    if (ui) GDriverServer::Instance()->ReleasePrinterObject(id);
    return font;
  }

  fs::path fRoot;
};

TEST_F(UiFontsTest, ConnectionCopiesTheServersFilesIntoTheDriverFolderOnly) {
  // A connection whose name leads to the server's folder.
  const std::u16string connection = Wide(fRoot / "srv") + u"\\Corvid 4400";
  KvPrinterSetup printer;
  printer.fName = connection;
  printer.fPort = u"FILE:";
  printer.fDriver = kUiPrinter;
  KvAddPrinter(printer);
  const fs::path serverFolder = fRoot / "srv" / "print$" / "w32x86" / "2";
  for (const char* name : {"disk.dir", "rom.dir", "flash.dir", "victim.dll", "dimm.dir"})
    Write(serverFolder / name, std::string("server's ") + name);
  Write(fRoot / "outside" / "victim.dll", "keep me");
  Write(fRoot / "drv" / "disk.dir", "old");
  const std::u16string driver = Wide(fRoot / "drv");
  SetText(connection, u"DiskFonts1", u"disk.dir");                // a plain name
  SetText(connection, u"ROMAddOnFonts1", driver + u"\\rom.dir");  // a full path in the folder
  SetText(connection, u"FlashFonts1", Wide(fRoot / "outside") + u"\\victim.dll");
  SetText(connection, u"DIMMFonts1", u"../outside/dimm.dir");  // a name with a folder
  std::u16string name = connection;

  EXPECT_EQ(1, DrvPrinterEvent(name.data(), 1, 0, 0));               // PRINTER_EVENT_ADD_CONNECTION
  EXPECT_EQ("server's disk.dir", Read(fRoot / "drv" / "disk.dir"));  // overwritten
  EXPECT_EQ("server's rom.dir", Read(fRoot / "drv" / "rom.dir"));
  EXPECT_EQ("keep me", Read(fRoot / "outside" / "victim.dll"));
  EXPECT_FALSE(fs::exists(fRoot / "outside" / "dimm.dir"));
  EXPECT_FALSE(fs::exists(fRoot / "drv" / "flash.dir"));
  EXPECT_FALSE(fs::exists(fRoot / "drv" / "victim.dll"));

  // A refreshed cache copies again.
  Write(serverFolder / "disk.dir", "server's newer disk.dir");
  EXPECT_EQ(1, DrvPrinterEvent(name.data(), 5, 0, 0));  // PRINTER_EVENT_CACHE_REFRESH
  EXPECT_EQ("server's newer disk.dir", Read(fRoot / "drv" / "disk.dir"));
  EXPECT_EQ(1u, KvOpenPrinterCount());  // only the fixture's handle stays open
}

TEST_F(UiFontsTest, LocalPrinterEventsCopyNothing) {
  SetText(kUiPrinter, u"DiskFonts1", u"disk.dir");
  std::u16string name = kUiPrinter;
  EXPECT_EQ(1, DrvPrinterEvent(name.data(), 1, 0, 0));
  EXPECT_FALSE(fs::exists(fRoot / "drv" / "disk.dir"));
  EXPECT_EQ(1, DrvPrinterEvent(name.data(), 2, 0, 0));  // the removals need nothing
  EXPECT_EQ(0, DrvPrinterEvent(name.data(), 77, 0, 0));
}

TEST_F(UiFontsTest, FontListSettingGoesToTheFirstMemoryModule) {
  const struct {
    bool file;
    int16_t reset;  // -1: no value 317
    const char16_t* disk;
    const char16_t* module;
  } kCases[] = {
      {false, 1, u"disk.dir", u"(absent)"},
      {true, -1, u"disk.dir", u"fonts.lst"},
      {true, 0, u"disk.dir", u"fonts.lst"},
      {true, 2, u"", u"fonts.lst"},  // the devices reset first
  };
  for (const auto& c : kCases) {
    SetText(kUiPrinter, u"DiskFonts1", u"disk.dir");
    SetText(kUiPrinter, u"DIMMFonts1", u"(absent)");
    HANDLE admin = OpenAdmin(kUiPrinter);
    uint32_t id = 0;
    auto* object = dynamic_cast<GDXVOSUI*>(GDriverServer::Instance()->AcquirePrinterObject(
        new GPrinterKey(admin, RWWString(u""), 0), &id));
    ASSERT_NE(nullptr, object);
    GConfiguration* config = object->GetConfiguration();
    uint32_t key = 445;
    if (c.file) config->AddChild(new GStringAttribute("fonts.lst", &key));
    key = 317;
    if (c.reset >= 0) config->AddChild(new GValueAttribute(c.reset, &key));
    EXPECT_EQ(c.file ? 1 : 0, object->ApplyFontListSetting());
    EXPECT_EQ(c.disk, Text(kUiPrinter, u"DiskFonts1")) << c.reset;
    EXPECT_EQ(c.module, Text(kUiPrinter, u"DIMMFonts1")) << c.reset;
    uint32_t k = 445;
    delete config->RemoveDescendantByKey(&k);
    k = 317;
    delete config->RemoveDescendantByKey(&k);
    GDriverServer::Instance()->ReleasePrinterObject(id);
    ClosePrinter(admin);
  }
}

// Each document's start refreshes the added fonts, writing the states with
// an own handle when the application's handle may not write the data.
TEST_F(UiFontsTest, DocumentsRefreshTheAddedFonts) {
  mstest::FontRecord font;
  font.name = "Disk Sans";
  Write(fRoot / "drv" / "disk.dir", mstest::FontDirectory(3, {font}));
  SetText(kUiPrinter, u"DiskFonts1", u"disk.dir");
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x5A});
  PrintDocument(dc);
  EXPECT_EQ(1u << 4, Dword(kUiPrinter, u"DisabledMSDs"));
  EXPECT_EQ(1u, Dword(kUiPrinter, u"MassStorageFonts"));
  EXPECT_EQ(u"RegWriteTestStr", Text(kUiPrinter, u"RegWriteTestStr"));
  EXPECT_EQ("Disk Sans", StoredFont(420));
  EXPECT_EQ(1u, KvOpenPrinterCount());  // the own handle was closed

  // The disk's file is gone at the next document.
  fs::remove(fRoot / "drv" / "disk.dir");
  PrintDocument(dc);
  EXPECT_EQ(0u, Dword(kUiPrinter, u"DisabledMSDs"));
  EXPECT_EQ(0u, Dword(kUiPrinter, u"MassStorageFonts"));
  EXPECT_EQ("-", StoredFont(420));
}

}  // namespace
