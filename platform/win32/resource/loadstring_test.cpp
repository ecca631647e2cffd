// Strings from a module's string table: by id across blocks, cut to the
// caller's buffer, in the neutral language first and else the lowest.
#include "platform/win32/resource/loadstring.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"

namespace {

TEST(LoadStringTest, FindsCutsAndFallsBack) {
  const std::u16string path = u"C:\\drivers\\strings.dll";
  KvRegisterModule(path, {});
  // Ids 1, 17 and 13620 fall in blocks 1, 2 and 852, so this one call makes three separate
  // resources.
  KvSetModuleStrings(path, 0x409, {{1, u"one"}, {17, u"seventeen"}, {13620, u"Kelvane"}});
  KvSetModuleStrings(path, 0, {{40, u"neutral forty"}});
  // Id 40 is in block 3, which the neutral language has too, and the neutral text must win; id 50
  // is in block 4, which only 0x407 has, so the last fallback finds it.
  KvSetModuleStrings(path, 0x407, {{40, u"vierzig"}, {50, u"fünfzig"}});
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, module);
  struct Case {
    UINT id;
    int capacity;
    int answer;
    std::u16string text;
  };
  // Id 3 has its block but an empty slot, 99999 has no block at all, and capacity 1 leaves room
  // only for the NUL; all three answer 0.
  const Case cases[] = {{1, 64, 3, u"one"},
                        {17, 64, 9, u"seventeen"},
                        {13620, 64, 7, u"Kelvane"},
                        {17, 5, 4, u"seve"},
                        {40, 64, 13, u"neutral forty"},
                        {3, 64, 0, u""},
                        {50, 64, 7, u"fünfzig"},
                        {99999, 64, 0, u""},
                        {1, 1, 0, u""}};
  for (const Case& c : cases) {
    WCHAR buffer[65];
    // The filler shows a write past the capacity: with 64 places allowed, index 64 of the 65 must
    // still be '#'.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(c.answer, LoadStringW(module, c.id, buffer, c.capacity)) << c.id;
    EXPECT_EQ(c.text, std::u16string(buffer)) << c.id;
    EXPECT_EQ(u'#', buffer[c.capacity]) << c.id;
  }
  EXPECT_EQ(0, LoadStringW(module, 1, nullptr, 10));
  FreeLibrary(module);
  KvClearModuleResources(path);
  KvUnregisterModule(path);
}

}  // namespace
