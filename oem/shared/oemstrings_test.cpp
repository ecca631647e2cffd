// The string loader in a chosen language and the hexadecimal readers.
#include "oem/shared/oemstrings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"

namespace {

TEST(OemStrings, LoadStringInLanguage) {
  const std::u16string module = u"C:\\x\\strings.dll";
  KvRegisterModule(module, {});
  KvSetModuleStrings(module, 1033, {{17, u"seventeen"}, {31, u"thirty-one"}});
  HMODULE m = LoadLibraryExW(module.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(nullptr, m);
  std::atomic<WORD> language{1033};
  WCHAR out[8];
  EXPECT_EQ(9, LoadStringInLanguage(m, 17, out, 8, &language, nullptr));
  EXPECT_EQ(u"sevente", std::u16string(out));  // capacity - 1 characters and a zero
  EXPECT_EQ(10, LoadStringInLanguage(m, 31, out, 0, &language, nullptr));
  EXPECT_EQ(0, LoadStringInLanguage(m, 18, out, 8, &language, nullptr));  // empty slot
  EXPECT_EQ(0, LoadStringInLanguage(m, 40, out, 8, &language, nullptr));  // no block
  // A block cut short is read as far as it goes.
  KvSetModuleResource(module, {kRtString, {}}, {3, {}}, 1033, {5, 0, 'a', 0});
  EXPECT_EQ(0, LoadStringInLanguage(m, 32, out, 8, &language, nullptr));
  EXPECT_EQ(0, LoadStringInLanguage(m, 47, out, 8, &language, nullptr));
  FreeLibrary(m);
  KvUnregisterModule(module);
  KvClearModuleResources(module);
}

TEST(OemStrings, HexReaders) {
  EXPECT_EQ(0u, HexDigitValue('0'));
  EXPECT_EQ(9u, HexDigitValue('9'));
  EXPECT_EQ(10u, HexDigitValue('a'));
  EXPECT_EQ(15u, HexDigitValue('F'));
  EXPECT_EQ(0u, HexDigitValue('g'));
  EXPECT_EQ(0u, HexDigitValue('$'));
  EXPECT_EQ(0xC1060010u, HexToUInt("C1060010"));
  EXPECT_EQ(0xC1060010u, HexToUInt("C10600109"));  // at most eight
  EXPECT_EQ(0xAB0u, HexToUInt("AB;"));             // ';' counts as 0
  EXPECT_EQ(0xABu, HexToUInt("AB"));               // stops at the zero
  EXPECT_EQ(0u, HexToUInt(""));
}

}  // namespace
