// The version reader over the machine's version blocks: the first
// translation, and no translation for a file without one or a cut block.
#include "driverui/pages/fileversioninfo.h"

#include <gtest/gtest.h>

#include "platform/win32/base/module.h"
#include "platform/win32/system/verinfo.h"

namespace {

constexpr const char16_t* kModule = u"C:\\drivers\\kvres.dll";

std::vector<uint8_t> HebrewBlock() {
  return KvMakeVersionBlockWithStrings({4, 4, 0, 12}, {4, 4, 0, 0}, 0x040D, 1255,
                                       {{u"ProductName", u"Corvid"}});
}

TEST(GFileVersionInfo, TranslationOfTheResourceModule) {
  std::vector<uint8_t> cut = HebrewBlock();
  cut.resize(cut.size() - 12);  // its length field still counts the whole block
  struct Row {
    const char* what;
    std::vector<uint8_t> block;
    uint32_t translation;
    int32_t layout;
  };
  const Row rows[] = {
      {"Hebrew", HebrewBlock(), 0x04E7040Du, GFileVersionInfo::kLayout32},
      {"no translation", KvMakeVersionBlock({1, 0, 0, 0}, {1, 0, 0, 0}), 0,
       GFileVersionInfo::kLayoutNotSet},
      {"cut", cut, 0, GFileVersionInfo::kLayoutNotSet},
      {"none", {}, 0, GFileVersionInfo::kLayoutNotSet},
  };
  KvRegisterModule(kModule, {});
  HMODULE module = LoadLibraryW(kModule);
  ASSERT_NE(nullptr, module);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    KvMachineSetFileVersionBlock(kModule, row.block);
    GFileVersionInfo info(module);
    EXPECT_EQ(kModule, info.FileName());
    EXPECT_EQ(row.translation, info.Translation());
    EXPECT_EQ(row.layout, info.Layout());
  }
  FreeLibrary(module);
  KvUnregisterModule(kModule);
}

}  // namespace
