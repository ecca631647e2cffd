/*
 * Checks the byte layout of string blocks, the lifetime of resource handles, look-up errors and
 * enumeration order, then the entry-point calls of module loading and two language services. The
 * resource tests share a fixture that registers a module, loads it for its resources only and
 * clears everything again, since the resource table is keyed by path and outlives a test.
 * Enumeration callbacks get a Seen through the LONG_PTR parameter and append what they are given
 * as text. The module test records entry-point calls in a static list, which it empties before
 * each part.
 */
#include "platform/win32/resource/resource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/nls.h"
#include "testing/testmachine.h"

namespace {

constexpr char16_t kPath[] = u"C:\\drivers\\res.dll";

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    KvRegisterModule(kPath, {});
    fModule = LoadLibraryExW(kPath, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(nullptr, fModule);
  }
  void TearDown() override {
    // Resources are cleared by path, so this works after the module has been freed and
    // unregistered.
    FreeLibrary(fModule);
    KvUnregisterModule(kPath);
    KvClearModuleResources(kPath);
  }
  HMODULE fModule = nullptr;
};

TEST_F(Resources, StringBlocksInTheSystemsLayout) {
  KvSetModuleStrings(kPath, 1031, {{3772, u"leer"}, {3774, u"fast leer"}});
  // 3772 and 3774 share block 3772 / 16 + 1 = 236, at indexes 12 and 14.
  HRSRC r = FindResourceExW(fModule, RT_STRING, MAKEINTRESOURCEW(236), 1031);
  ASSERT_NE(nullptr, r);
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(fModule, r)));
  std::vector<uint8_t> bytes(data, data + SizeofResource(fModule, r));
  std::vector<uint8_t> expected(24, 0);  // twelve empty strings
  // Length 4 and "leer" for index 12, two zero bytes for the empty index 13, then length 9 for
  // index 14, whose text follows.
  const uint8_t middle[] = {4, 0, 'l', 0, 'e', 0, 'e', 0, 'r', 0, 0, 0, 9, 0};
  expected.insert(expected.end(), std::begin(middle), std::end(middle));
  for (char c : std::string("fast leer")) {
    expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(0);
  }
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(expected, bytes);
}

// A replaced resource's bytes are given back, and clearing the module gives
// back all of its own; the same bytes set again keep the entry and its
// handle.
TEST_F(Resources, ReplacedAndClearedResourcesAreFreed) {
  // The count covers every module in the process, so the test compares with a starting value
  // instead of 0.
  const size_t before = KvModuleResourceBytes();
  KvSetModuleResource(kPath, {kRtString, {}}, {7, {}}, 0, std::vector<uint8_t>(1000, 1));
  HRSRC first = FindResourceExW(fModule, RT_STRING, MAKEINTRESOURCEW(7), 0);
  ASSERT_NE(nullptr, first);
  KvSetModuleResource(kPath, {kRtString, {}}, {7, {}}, 0, std::vector<uint8_t>(1000, 1));
  EXPECT_EQ(first, FindResourceExW(fModule, RT_STRING, MAKEINTRESOURCEW(7), 0));
  EXPECT_EQ(before + 1000, KvModuleResourceBytes());
  // 48 replacements of 3000 bytes each; only the last, filled with 49, may still count.
  for (uint8_t fill = 2; fill < 50; ++fill)
    KvSetModuleResource(kPath, {kRtString, {}}, {7, {}}, 0, std::vector<uint8_t>(3000, fill));
  EXPECT_EQ(before + 3000, KvModuleResourceBytes());
  HRSRC last = FindResourceExW(fModule, RT_STRING, MAKEINTRESOURCEW(7), 0);
  ASSERT_NE(nullptr, last);
  EXPECT_EQ(49, static_cast<const uint8_t*>(LockResource(LoadResource(fModule, last)))[2999]);
  // Another language is another resource.
  KvSetModuleResource(kPath, {kRtString, {}}, {7, {}}, 1031, std::vector<uint8_t>(10, 1));
  EXPECT_EQ(before + 3010, KvModuleResourceBytes());
  KvClearModuleResources(kPath);
  EXPECT_EQ(before, KvModuleResourceBytes());
  EXPECT_EQ(nullptr, FindResourceExW(fModule, RT_STRING, MAKEINTRESOURCEW(7), 0));
}

TEST_F(Resources, LookupErrorsTellWhatIsMissing) {
  // String 1 makes block 1 in language 1031. Each look-up below misses one step earlier than the
  // one before: language, then name, then type.
  KvSetModuleStrings(kPath, 1031, {{1, u"eins"}});
  EXPECT_EQ(nullptr, FindResourceExW(fModule, RT_STRING, MAKEINTRESOURCEW(1), 1033));
  EXPECT_EQ(ERROR_RESOURCE_LANG_NOT_FOUND, GetLastError());
  EXPECT_EQ(nullptr, FindResourceExW(fModule, RT_STRING, MAKEINTRESOURCEW(2), 1031));
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
  EXPECT_EQ(nullptr, FindResourceExW(fModule, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(1), 1031));
  EXPECT_EQ(ERROR_RESOURCE_TYPE_NOT_FOUND, GetLastError());
}

struct Seen {
  std::vector<std::string> fItems;
  size_t fStopAfter = 100;
};

std::string KeyText(LPCWSTR id) {
  return IS_INTRESOURCE(id) ? std::to_string(KvResourceNumber(id)) : KvToUtf8(KvWide(id));
}

BOOL OnType(HMODULE, LPWSTR type, LONG_PTR p) {
  auto* seen = reinterpret_cast<Seen*>(p);
  seen->fItems.push_back(KeyText(type));
  // Compared after the push: with fStopAfter 1, 1 < 1 is false and the first item ends the
  // enumeration.
  return seen->fItems.size() < seen->fStopAfter;
}

BOOL OnName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p) {
  reinterpret_cast<Seen*>(p)->fItems.push_back(KeyText(name));
  return TRUE;
}

BOOL OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR p) {
  reinterpret_cast<Seen*>(p)->fItems.push_back(std::to_string(language));
  return TRUE;
}

TEST_F(Resources, EnumerationOrder) {
  // Ids 40 and 1 give blocks 3 and 1. Block 1 is set in the order 1033, 0, 1031, so the expected
  // ascending lists can't come from the order of insertion.
  KvSetModuleStrings(kPath, 1033, {{40, u"a"}, {1, u"b"}});
  KvSetModuleStrings(kPath, 0, {{1, u"c"}});
  KvSetModuleStrings(kPath, 1031, {{1, u"d"}});
  KvSetModuleResource(kPath, {555, {}}, {1, {}}, 0, {1});
  // A key with a name ignores its number. Names are handed out in upper case, and the query by
  // "custom" below must still find them.
  KvSetModuleResource(kPath, {0, u"Custom"}, {0, u"zeta"}, 0, {1});
  KvSetModuleResource(kPath, {0, u"Custom"}, {0, u"Alpha"}, 0, {1});
  Seen types;
  EXPECT_TRUE(EnumResourceTypesW(fModule, OnType, reinterpret_cast<LONG_PTR>(&types)));
  EXPECT_EQ((std::vector<std::string>{"CUSTOM", "6", "555"}), types.fItems);
  Seen names;
  EXPECT_TRUE(EnumResourceNamesW(fModule, RT_STRING, OnName, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ((std::vector<std::string>{"1", "3"}), names.fItems);
  Seen named;
  EXPECT_TRUE(EnumResourceNamesW(fModule, u"custom", OnName, reinterpret_cast<LONG_PTR>(&named)));
  EXPECT_EQ((std::vector<std::string>{"ALPHA", "ZETA"}), named.fItems);
  Seen languages;
  EXPECT_TRUE(EnumResourceLanguagesW(fModule, RT_STRING, MAKEINTRESOURCEW(1), OnLanguage,
                                     reinterpret_cast<LONG_PTR>(&languages)));
  EXPECT_EQ((std::vector<std::string>{"0", "1031", "1033"}), languages.fItems);
  Seen stopped;
  stopped.fStopAfter = 1;
  EXPECT_FALSE(EnumResourceTypesW(fModule, OnType, reinterpret_cast<LONG_PTR>(&stopped)));
  EXPECT_EQ(ERROR_RESOURCE_ENUM_USER_STOP, GetLastError());
  EXPECT_EQ(1u, stopped.fItems.size());
}

// DllMain of a registered module: attach at the first full load, detach at
// the last free; a resources-only load calls neither.
std::vector<DWORD>& Calls() {
  static std::vector<DWORD> calls;
  return calls;
}
bool gRefuse = false;
BOOL TestDllMain(HINSTANCE, DWORD reason, LPVOID) {
  Calls().push_back(reason);
  return !(gRefuse && reason == DLL_PROCESS_ATTACH);
}

TEST(Modules, DllMainSeesAttachAndDetach) {
  const char16_t path[] = u"C:\\x\\entry.dll";
  KvRegisterModule(path, {{"DllMain", reinterpret_cast<FARPROC>(&TestDllMain)}});
  Calls().clear();
  // This load calls no entry point but holds a reference, so the detach waits until `data` is
  // freed, after `a` and `b`.
  HMODULE data = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  EXPECT_TRUE(Calls().empty());
  HMODULE a = LoadLibraryW(path);
  HMODULE b = LoadLibraryW(u"ENTRY.DLL");
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::vector<DWORD>{DLL_PROCESS_ATTACH}, Calls());
  FreeLibrary(a);
  FreeLibrary(b);
  EXPECT_EQ(std::vector<DWORD>{DLL_PROCESS_ATTACH}, Calls());  // still loaded as data
  FreeLibrary(data);
  EXPECT_EQ((std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}), Calls());
  Calls().clear();
  gRefuse = true;
  // A refused attach is followed by a detach, and the failed load leaves no count behind.
  EXPECT_EQ(nullptr, LoadLibraryW(path));
  EXPECT_EQ(ERROR_DLL_INIT_FAILED, GetLastError());
  EXPECT_EQ((std::vector<DWORD>{DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}), Calls());
  EXPECT_EQ(0, KvModuleLoadCount(path));
  // gRefuse is global and would make later loads through TestDllMain fail.
  gRefuse = false;
  KvUnregisterModule(path);
}

TEST(Nls, LettersAndDigits) {
  struct Case {
    WCHAR c;
    BOOL alnum;
  };
  // The cases sit at the edges of the rules: 0xAA is the first accepted code above 'z', 0xD7 and
  // 0xF7 are the two signs left out among the Latin-1 letters, and 0x2014 lies in no letter range.
  const Case cases[] = {{u'0', TRUE},  {u'9', TRUE},  {u'A', TRUE},   {u'z', TRUE},   {0x00, FALSE},
                        {0x01, FALSE}, {u' ', FALSE}, {u';', FALSE},  {u'$', FALSE},  {0x7F, FALSE},
                        {0xA0, FALSE}, {0xAA, TRUE},  {0xB2, TRUE},   {0xC0, TRUE},   {0xD7, FALSE},
                        {0xF7, FALSE}, {0xFF, TRUE},  {0x4E2D, TRUE}, {0x2014, FALSE}};
  for (const Case& c : cases) EXPECT_EQ(c.alnum, IsCharAlphaNumericW(c.c)) << int(c.c);
}

TEST(Nls, UserInterfaceLanguageIsAMachineSetting) {
  KvFreshMachine machine;
  // With no stored value the answer is built from English and the default sublanguage: 1 << 10 | 9
  // = 1033.
  EXPECT_EQ(1033, GetUserDefaultUILanguage());
  KvMachineSetUILanguage(1031);
  EXPECT_EQ(1031, GetUserDefaultUILanguage());
}

}  // namespace
