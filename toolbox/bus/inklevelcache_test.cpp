// The "Ink level" cache: one value per printer, in the machine's key or,
// where that cannot be written, the user's, and read back from there.
#include "toolbox/bus/inklevelcache.h"

#include <gtest/gtest.h>

#include "platform/win32/registry/machine.h"

namespace {

// A root no key can be created under, as HKEY_LOCAL_MACHINE is for a
// standard user.
const HKEY kUnwritable = reinterpret_cast<HKEY>(uintptr_t{0x8000FF00u});

bool InRoot(const char16_t* root, const CInkLevelCache& cache) {
  KvRegValue value;
  return KvMachineGetValue(root + cache.Path(), u"Ink level", &value);
}

class InkLevelCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { KvMachine::Get().Reset(); }
};

TEST_F(InkLevelCacheTest, EachPrinterKeepsItsOwnLevels) {
  const CInkLevelCache first(kInkLevelKeySupply, "Corvid upstairs");
  const CInkLevelCache second(kInkLevelKeySupply, "Corvid downstairs");
  EXPECT_EQ(u"SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\Common\\Corvid upstairs", first.Path());
  ASSERT_TRUE(first.Write("645A4132"));
  ASSERT_TRUE(second.Write("01020304"));
  EXPECT_EQ("645A4132", first.Read(9));
  EXPECT_EQ("01020304", second.Read(9));
  EXPECT_EQ("", CInkLevelCache(kInkLevelKeyTwo, "Corvid upstairs").Read(9));  // another line
  EXPECT_EQ("", CInkLevelCache(kInkLevelKeySupply, "Corvid elsewhere").Read(9));
}

TEST_F(InkLevelCacheTest, AStandardUserKeepsItsCacheInItsOwnKey) {
  const CInkLevelCache user(kInkLevelKeyThree, "Corvid", kUnwritable);
  ASSERT_TRUE(user.Write("FE3CFE"));
  EXPECT_EQ("FE3CFE", user.Read(7));
  EXPECT_TRUE(InRoot(u"HKEY_CURRENT_USER\\", user));
  EXPECT_FALSE(InRoot(u"HKEY_LOCAL_MACHINE\\", user));
  // Neither root writable: nothing changes.
  EXPECT_FALSE(CInkLevelCache(kInkLevelKeyThree, "Corvid", kUnwritable, kUnwritable).Write("00"));
  EXPECT_EQ("FE3CFE", user.Read(7));
}

TEST_F(InkLevelCacheTest, TheMachinesValueGoesBeforeTheUsers) {
  const CInkLevelCache machine(kInkLevelKeySupply, "Corvid");
  const CInkLevelCache user(kInkLevelKeySupply, "Corvid", kUnwritable);
  ASSERT_TRUE(user.Write("11111111"));
  EXPECT_EQ("11111111", machine.Read(9));  // nothing in the machine's key yet
  ASSERT_TRUE(machine.Write("22222222"));
  EXPECT_EQ("22222222", machine.Read(9));
  EXPECT_EQ("11111111", user.Read(9));
  EXPECT_TRUE(InRoot(u"HKEY_LOCAL_MACHINE\\", machine));
}

TEST_F(InkLevelCacheTest, ValuesThatAreNotLevelTexts) {
  const CInkLevelCache cache(kInkLevelKeySupply, "\\\\print7\\Corvid");
  EXPECT_EQ(u"SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\Common\\,,print7,Corvid", cache.Path());
  EXPECT_EQ("", cache.Read(9));  // missing
  ASSERT_TRUE(cache.Write(""));
  EXPECT_EQ("", cache.Read(9));
  ASSERT_TRUE(cache.Write("645A4132FF"));  // longer than the buffer
  EXPECT_EQ("", cache.Read(9));
  EXPECT_EQ("645A4132FF", cache.Read(11));
  EXPECT_EQ("", cache.Read(0));
  KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\" + cache.Path(), u"Ink level", 0x41);
  EXPECT_EQ("", cache.Read(9));  // not a string
}

TEST_F(InkLevelCacheTest, WithoutAPrinterTheLinesKeyItself) {
  EXPECT_EQ(u"SOFTWARE\\Kelvane\\KV Printers\\KVCG Toolbox\\Common",
            CInkLevelCache(kInkLevelKeyTwo, nullptr).Path());
}

}  // namespace
