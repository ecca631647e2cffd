// The mass-storage devices' printer data and the stored added fonts across
// documents: which devices are read, their states, the stored lists kept,
// rebuilt or dropped.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/pipeline/store/massstoragedevices.h"
#include "framework/pipeline/store/setstore.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "testing/massstoragetest.h"

namespace {

using mstest::FontDirectory;
using mstest::FontRecord;

class FontStore : public GUISettingsStore {
 public:
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  int32_t IsRemotePrinter() override { return remote; }
  int32_t remote = 0;
};

class AddedFontsTest : public ::testing::Test {
 protected:
  void SetUp() override { fFactory = mstest::MassStorageFactory::Install(); }
  void TearDown() override { DestroyOSFactory(); }

  // A device's directory file in the driver folder, with one font.
  void PutDevice(const char16_t* value, const std::string& font, uint32_t revision) {
    FontRecord r;
    r.name = font;
    fFactory->strings[value] = std::u16string(value) + u".dir";
    fFactory->files[u"C:\\drivers\\" + std::u16string(value) + u".dir"] =
        FontDirectory(revision, {r});
  }
  void RemoveFile(const char16_t* value) {
    fFactory->files.erase(u"C:\\drivers\\" + std::u16string(value) + u".dir");
  }
  uint32_t Dword(const char16_t* name) {
    auto found = fFactory->dwords.find(name);
    return found == fFactory->dwords.end() ? 0xDEADu : found->second;
  }
  // The first font of the list with the key in the stored "AddedFonts", or
  // "-" without that list.
  std::string StoredFont(uint32_t key) {
    std::unique_ptr<MPersistentObject> stored(
        fFactory->LoadObjectByName(nullptr, u"AddedFonts", 0));
    auto* fonts = dynamic_cast<GDeviceFontListComposite*>(stored.get());
    auto* list = fonts ? dynamic_cast<GDeviceFontList*>(fonts->FindChild(&key)) : nullptr;
    if (!list) return "-";
    GDeviceFontDescription d;
    return list->GetFontAt(0, d) ? d.GetTypeface().str() : "";
  }
  // One document's refresh; the number of lists it answers (-1 for none).
  int Refresh() {
    std::unique_ptr<GDeviceFontListComposite> fonts(fStore.LoadAddedFonts());
    return fonts ? static_cast<int>(fonts->ListCount()) : -1;
  }

  mstest::MassStorageFactory* fFactory = nullptr;
  FontStore fStore;
};

TEST_F(AddedFontsTest, PathsAndDeviceStates) {
  fFactory->strings[u"DiskFonts1"] = u"disk.dir";
  fFactory->strings[u"FlashFonts2"] = u"D:\\fonts\\flash.dir";
  EXPECT_EQ(RWWString(u"C:\\drivers\\disk.dir"), GetMassStorageFontPath(&fStore, 2));
  EXPECT_EQ(RWWString(u"D:\\fonts\\flash.dir"), GetMassStorageFontPath(&fStore, 5));
  EXPECT_EQ(RWWString(), GetMassStorageFontPath(&fStore, 0));
  EXPECT_EQ(RWWString(), GetMassStorageFontPath(&fStore, 10));

  // Device i's two bits are 2i and 2i + 1.
  fFactory->dwords[u"DisabledMSDs"] = 0x000C0009u;  // device 0: 1, device 1: 2, device 9: 3
  EXPECT_EQ(1u, GetMassStorageDeviceState(&fStore, 0));
  EXPECT_EQ(2u, GetMassStorageDeviceState(&fStore, 1));
  EXPECT_EQ(0u, GetMassStorageDeviceState(&fStore, 2));
  EXPECT_EQ(0u, GetMassStorageDeviceState(&fStore, 5));
  EXPECT_EQ(3u, GetMassStorageDeviceState(&fStore, 9));
  EXPECT_EQ(1, SetMassStorageDeviceState(&fStore, 1, 1));
  EXPECT_EQ(0x000C0005u, Dword(u"DisabledMSDs"));
  EXPECT_EQ(1, SetMassStorageDeviceState(&fStore, 6, 2));
  EXPECT_EQ(0x000C2005u, Dword(u"DisabledMSDs"));

  EXPECT_EQ(1, SetMassStorageFontPath(&fStore, 7, RWWString(u"module.dir")));
  EXPECT_EQ(u"module.dir", fFactory->strings[u"DIMMFonts2"]);
}

TEST_F(AddedFontsTest, FlagFollowsPathsAndDisabledMemoryModules) {
  const struct {
    const char16_t* value;
    uint32_t states;
    uint32_t flag;
  } kCases[] = {
      {nullptr, 0, 0},
      {u"ROMAddOnFonts1", 0x2, 1},  // devices 0-5 count even when disabled
      {u"FlashFonts2", 0, 1},
      {u"DIMMFonts1", 0, 1},
      {u"DIMMFonts1", 1u << 13, 0},  // device 6 disabled
      {u"DIMMFonts4", 1u << 19, 0},  // device 9 disabled
      {u"DIMMFonts4", 1u << 18, 1},  // device 9 used
  };
  for (const auto& c : kCases) {
    fFactory->strings.clear();
    fFactory->dwords.clear();
    if (c.value) fFactory->strings[c.value] = u"f.dir";
    fFactory->dwords[u"DisabledMSDs"] = c.states;
    EXPECT_EQ(c.flag == 1 ? 1 : 0, RefreshMassStorageFontsFlag(&fStore));
    EXPECT_EQ(c.flag, Dword(u"MassStorageFonts") == 0xDEADu ? 0 : Dword(u"MassStorageFonts"));
    EXPECT_EQ(c.flag, static_cast<uint32_t>(MassStorageFontsEnabled(&fStore)));
    EXPECT_EQ(0, RefreshMassStorageFontsFlag(&fStore));  // unchanged the second time
  }
}

TEST_F(AddedFontsTest, NothingStoredAndNoDevicesGivesNone) {
  EXPECT_EQ(-1, Refresh());
  EXPECT_EQ(0, fFactory->saves);
  EXPECT_EQ(0xDEADu, Dword(u"DisabledMSDs"));
}

// A disk is read and marked used; an undecided memory module is not read.
TEST_F(AddedFontsTest, DiskIsReadWhileUndecidedMemoryModuleIsNot) {
  PutDevice(u"DiskFonts1", "Disk font", 1);
  PutDevice(u"DIMMFonts1", "Module font", 1);
  fFactory->dwords[u"DisabledMSDs"] = 0;
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ("Disk font", StoredFont(420));
  EXPECT_EQ("-", StoredFont(422));
  EXPECT_EQ(1u << 4, Dword(u"DisabledMSDs"));  // device 2 used, device 6 undecided
  EXPECT_EQ(1u, Dword(u"MassStorageFonts"));

  // Once marked used, the memory module is read at the next document.
  SetMassStorageDeviceState(&fStore, 6, 1);
  EXPECT_EQ(2, Refresh());
  EXPECT_EQ("Module font", StoredFont(422));
}

TEST_F(AddedFontsTest, StoredListIsKeptUnlessTheFileIsNewer) {
  PutDevice(u"FlashFonts1", "Flash v5", 5);
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ(1, fFactory->saves);
  // The same revision with other fonts: the stored list stands, nothing saved.
  PutDevice(u"FlashFonts1", "Flash v5 again", 5);
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ("Flash v5", StoredFont(418));
  EXPECT_EQ(1, fFactory->saves);
  // An older file leaves it too; a newer one replaces it.
  PutDevice(u"FlashFonts1", "Flash v4", 4);
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ("Flash v5", StoredFont(418));
  PutDevice(u"FlashFonts1", "Flash v6", 6);
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ("Flash v6", StoredFont(418));
  EXPECT_EQ(2, fFactory->saves);
}

TEST_F(AddedFontsTest, StatesAcrossDocuments) {
  PutDevice(u"ROMAddOnFonts2", "Cartridge", 1);
  PutDevice(u"DiskFonts2", "Disk", 1);
  EXPECT_EQ(2, Refresh());
  EXPECT_EQ((1u << 2) | (1u << 6), Dword(u"DisabledMSDs"));

  // The cartridge is taken out: its state returns to undecided and a local
  // printer drops its list.
  RemoveFile(u"ROMAddOnFonts2");
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ(1u << 6, Dword(u"DisabledMSDs"));
  EXPECT_EQ("-", StoredFont(417));
  EXPECT_EQ("Disk", StoredFont(421));

  // The user disables the disk: its file is no longer read and its list goes.
  SetMassStorageDeviceState(&fStore, 3, 2);
  EXPECT_EQ(0, Refresh());
  EXPECT_EQ(2u << 6, Dword(u"DisabledMSDs"));
  EXPECT_EQ("-", StoredFont(421));
  EXPECT_EQ(0u, Dword(u"MassStorageFonts"));

  // The cartridge comes back and is listed again.
  PutDevice(u"ROMAddOnFonts2", "Cartridge", 1);
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ("Cartridge", StoredFont(417));
  EXPECT_EQ(1u, Dword(u"MassStorageFonts"));
}

// A printer on a server keeps the lists of devices it cannot see.
TEST_F(AddedFontsTest, RemotePrinterKeepsListsOfMissingDevices) {
  PutDevice(u"DiskFonts1", "Disk", 1);
  EXPECT_EQ(1, Refresh());
  fStore.remote = 1;
  RemoveFile(u"DiskFonts1");
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ("Disk", StoredFont(420));
  EXPECT_EQ(0u, GetMassStorageDeviceState(&fStore, 2));
  fStore.remote = 0;
  EXPECT_EQ(0, Refresh());
  EXPECT_EQ("-", StoredFont(420));
}

// A directory that cannot be read leaves its device without a list.
TEST_F(AddedFontsTest, UnreadableDirectoryDropsTheDevicesList) {
  PutDevice(u"DiskFonts1", "Disk", 1);
  PutDevice(u"FlashFonts1", "Flash", 1);
  EXPECT_EQ(2, Refresh());
  fFactory->files[u"C:\\drivers\\DiskFonts1.dir"].resize(35);
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ("-", StoredFont(420));
  EXPECT_EQ("Flash", StoredFont(418));
  EXPECT_EQ(1u, GetMassStorageDeviceState(&fStore, 2));  // the device stays in use
}

TEST_F(AddedFontsTest, OtherObjectUnderTheNameCountsAsNone) {
  GDeviceFontList stray;
  fFactory->SaveObjectByName(nullptr, u"AddedFonts", &stray);
  EXPECT_EQ(-1, Refresh());
  PutDevice(u"DiskFonts1", "Disk", 1);
  EXPECT_EQ(1, Refresh());
  EXPECT_EQ("Disk", StoredFont(420));
}

}  // namespace
