// Dynamic libraries, persistable numbers, the peripheral proxy and add-on
// installation, over in-process modules of the library stand-in.
#include "framework/pipeline/chain/dynamiclibrary.h"

#include <gtest/gtest.h>

#include <map>

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/chain/peripheralproxy.h"
#include "framework/pipeline/chain/persistablenumber.h"
#include "framework/pipeline/commands/command.h"
#include "platform/rw/bstream.h"
#include "platform/rw/rwfile.h"
#include "platform/win32/base/module.h"
#include "testing/recordingperipheral.h"

namespace {
// Has no trailing separator, so Load has to add one to arrive at kAddOnPath, the path the module
// is registered under.
const char16_t kFolder[] = u"C:\\drivers";
const char16_t kAddOnPath[] = u"C:\\drivers\\addon.dll";

// Counts of calls to the two add-on entries, set back to 0 by the fixture before each test.
int gCreated = 0;
int gDestroyed = 0;

// Expects two zero words as its arguments, and hands the new object back as an integer.
uintptr_t CreateAddOn(const void* arguments) {
  auto* words = static_cast<const uint32_t*>(arguments);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  ++gCreated;
  // The cast to GPeripheral* comes before the conversion to an integer, because DestroyAddOn reads
  // the same value back as a GPeripheral*.
  return reinterpret_cast<uintptr_t>(static_cast<GPeripheral*>(new RecordingPeripheral()));
}

uintptr_t DestroyAddOn(const void* arguments) {
  // The argument is the address of the argument block, whose first item is the object pointer,
  // hence the extra dereference.
  GPeripheral* object = *static_cast<GPeripheral* const*>(arguments);
  ++gDestroyed;
  delete object;
  return 0;
}

// Sets bit 16 above the sum, so that a caller that fails to cut the result to 16 bits is noticed.
uintptr_t Query(uintptr_t first, uintptr_t second) { return 0x10000 | (first + second); }

// Gives each test a registered module with a create, a destroy and a query entry, reachable under
// the plain name "addon.dll".
class AddOnTest : public ::testing::Test {
 protected:
  AddOnTest() {
    gCreated = gDestroyed = 0;
    GDynamicLibrary::SetLibraryFolder(kFolder);
    KvRegisterModule(kAddOnPath, {{"_C_GENERIC_ADDON", reinterpret_cast<FARPROC>(&CreateAddOn)},
                                  {"_D_GENERIC_ADDON", reinterpret_cast<FARPROC>(&DestroyAddOn)},
                                  {"Query", reinterpret_cast<FARPROC>(&Query)}});
  }
  ~AddOnTest() override {
    KvUnregisterModule(kAddOnPath);
    // The folder is static and would otherwise carry over into later tests.
    GDynamicLibrary::ClearLibraryFolder();
  }
};

TEST_F(AddOnTest, LoadTwiceLoadsOnceAndCopiesHoldTheirOwnLoad) {
  GDynamicLibrary library(u"addon.dll");
  library.Unload();  // never loaded: nothing happens
  EXPECT_EQ(library.Load(), 1);
  // The second call answers from the flag, which is why the load count below is still 1.
  EXPECT_EQ(library.Load(), 1);
  EXPECT_EQ(KvModuleLoadCount(kAddOnPath), 1);
  {
    GDynamicLibrary copy(library);
    EXPECT_EQ(copy.IsLoaded(), 1);
    EXPECT_EQ(KvModuleLoadCount(kAddOnPath), 2);
    GDynamicLibrary assigned;
    assigned = library;
    // One load each for library, copy and assigned.
    EXPECT_EQ(KvModuleLoadCount(kAddOnPath), 3);
  }
  // The two inner objects gave back their own loads when the block ended, and the outer one is
  // untouched.
  EXPECT_EQ(KvModuleLoadCount(kAddOnPath), 1);
  library.Unload();
  EXPECT_EQ(KvModuleLoadCount(kAddOnPath), 0);
}

TEST_F(AddOnTest, EntriesAreCalledByName) {
  GDynamicLibrary library(u"addon.dll");
  // Query answers 0x10000 | 5 = 0x10005, of which 5 remains.
  EXPECT_EQ(library.CallEntry("Query", 2, 3), 5);  // the low 16 bits
  EXPECT_EQ(library.CallEntry("Missing", 2, 3), 0);
  // The failed lookup did not undo the load made by the first call.
  EXPECT_EQ(library.IsLoaded(), 1);
}

TEST_F(AddOnTest, OnlyPlainFileNamesInTheDriverFolderLoad) {
  // The second name is the full path of the registered module, so it is refused for its form and
  // not because the module is missing.
  for (const char16_t* name :
       {u"..\\addon.dll", u"C:\\drivers\\addon.dll", u"sub/addon.dll", u"", u".."}) {
    GDynamicLibrary library(name);
    // Prints the length of the name to tell the failing case apart.
    EXPECT_EQ(library.Load(), 0) << std::u16string(name).size();
  }
  // An empty folder counts as set, so there is no return to the factory's folder and even a good
  // name is refused.
  GDynamicLibrary::SetLibraryFolder(u"");
  GDynamicLibrary library(u"addon.dll");
  EXPECT_EQ(library.Load(), 0);
}

TEST_F(AddOnTest, RestoreUnloadsAndTakesTheNewName) {
  GDynamicLibrary stored(u"other.dll");
  RWbostream out;
  stored.SaveToStream(out);
  GDynamicLibrary library(u"addon.dll");
  // The library must be loaded first, or the later checks for an unloaded state would prove
  // nothing.
  ASSERT_EQ(library.Load(), 1);
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  library.RestoreFromStream(in);
  EXPECT_EQ(library.IsLoaded(), 0);
  EXPECT_EQ(library.GetName(), RWWString(u"other.dll"));
  EXPECT_EQ(KvModuleLoadCount(kAddOnPath), 0);
  // "other.dll" has 9 characters: 12 for the root part, 8 more and 18 for the text make 38.
  EXPECT_EQ(library.BinaryStoreSize(), 12u + 8u + 2u * 9u);
}

TEST_F(AddOnTest, EqualityNeedsNameAndLoadState) {
  GDynamicLibrary a(u"addon.dll"), b(u"addon.dll"), c(u"x.dll");
  EXPECT_TRUE(a.IsEqualTo(&b));
  EXPECT_FALSE(a.IsEqualTo(&c));
  a.Load();
  // The names still match; the load flag, 1 against 0, and the module handle now differ.
  EXPECT_FALSE(a.IsEqualTo(&b));
}

TEST_F(AddOnTest, KeptProxyForwardsAndHandsTheAddOnBack) {
  {
    GPeripheralProxy proxy(u"addon.dll", 0, GPeripheralProxy::kModeKept);
    ASSERT_EQ(proxy.HasAddOn(), 1);
    // In this mode the add-on is made with the proxy, before any command arrives.
    EXPECT_EQ(gCreated, 1);
    GCountedPtr page(new GPageStart());
    // The same command object has to come back from the proxy.
    EXPECT_EQ(proxy.Process(page).Get(), page.Get());
  }
  // Leaving the block destroyed the proxy, which must hand the add-on back and then drop its load
  // of the library.
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(KvModuleLoadCount(kAddOnPath), 0);
}

TEST_F(AddOnTest, EntryNamesByKind) {
  struct Case {
    uint32_t kind;
    const char16_t* create;
  } cases[] = {{0, u"_C_GENERIC_ADDON"}, {1, u"_C_PCLXL_ADDON"}, {2, u"_C_PCL_ADDON"},
               {3, u"_C_PS_ADDON"},      {4, u"_C_PJL_ADDON"},   {5, u""}};
  for (const Case& c : cases) {
    // The entry name depends on the kind alone, so a library that is not registered will do.
    GPeripheralProxy proxy(u"none.dll", c.kind, GPeripheralProxy::kModeNever);
    EXPECT_EQ(proxy.GetCreateEntry(), RWWString(c.create)) << c.kind;
  }
  // These two differ in nothing but the kind, so the kind must take part in equality.
  GPeripheralProxy a(u"none.dll", 1, 2), b(u"none.dll", 2, 2);
  EXPECT_FALSE(a.IsEqualTo(&b));
}

TEST_F(AddOnTest, PerCommandProxyMakesAndReturnsTheAddOnEachTime) {
  GPeripheralProxy proxy(u"addon.dll", 0, GPeripheralProxy::kModePerCommand);
  EXPECT_EQ(proxy.HasAddOn(), 0);
  proxy.Process(GCountedPtr(new GPageStart()));
  proxy.Process(GCountedPtr(new GPageEnd()));
  // One add-on per command: two commands make two and destroy two.
  EXPECT_EQ(gCreated, 2);
  EXPECT_EQ(gDestroyed, 2);
}

// A composite whose configuration names two libraries, of which only the
// second loads: during the document its children are that proxy, then its
// own children; afterwards only its own.
TEST_F(AddOnTest, InstalledAddOnsStandBeforeTheOwnChildrenForOneDocument) {
  // The same key goes to the composite and to the list below, which is how the composite finds the
  // list in its configuration.
  uint32_t listKey = 64;
  GPeripheralComposite chain(u"chain", nullptr, nullptr, nullptr, &listKey, 0,
                             GPeripheralProxy::kModeKept);
  auto* config = new GConfiguration();
  auto* list = new GAttributeComposite(&listKey);
  uint32_t firstKey = 1, secondKey = 2;
  // Nothing is registered under this name, so its load fails and it must add no child.
  list->AddChild(new GStringAttribute("missing.dll", &firstKey));
  list->AddChild(new GStringAttribute("addon.dll", &secondKey));
  config->AddChild(list);
  // The composite holds the configuration through a counted pointer from here on, so the test does
  // not delete it.
  chain.SetConfiguration(config);
  auto* own1 = new RecordingPeripheral();
  auto* own2 = new RecordingPeripheral();
  chain.AddChild(own1);
  chain.AddChild(own2);
  chain.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
  // One proxy for the library that loads, plus the two own children.
  ASSERT_EQ(chain.Count(), 3u);
  EXPECT_EQ(chain.ChildList().Children().Data()[0]->IsA(), kGPeripheralProxyID);
  EXPECT_EQ(chain.ChildList().Children().Data()[1].Get(), own1);
  EXPECT_EQ(chain.ChildList().Children().Data()[2].Get(), own2);
  chain.Process(GCountedPtr(new GDocumentEnd()));
  ASSERT_EQ(chain.Count(), 2u);
  EXPECT_EQ(chain.ChildList().Children().Data()[0].Get(), own1);
  // The one add-on made at the document start was given back at its end.
  EXPECT_EQ(gCreated, 1);
  EXPECT_EQ(gDestroyed, 1);
}

TEST_F(AddOnTest, NoAddOnsWithModeTwo) {
  GPeripheralComposite chain;
  chain.AddChild(new RecordingPeripheral());
  // Called directly, without a document start, and the child count has to stay at 1.
  InstallAddOns(chain);
  EXPECT_EQ(chain.Count(), 1u);
}

TEST(PersistableNumberTest, OrderAndEquality) {
  GPersistableULong big(0xFFFFFFFFu), one(1u);
  // Taken as signed, 0xFFFFFFFF would be -1 and sort below 1; the answer 1 shows an unsigned
  // comparison.
  EXPECT_EQ(big.CompareTo(&one), 1);
  GPersistableLong minus(-1), plus(1);
  EXPECT_EQ(minus.CompareTo(&plus), -1);
  EXPECT_EQ(plus.CompareTo(&plus), 0);
  GPersistableULong a(7u), b(7u);
  // The values stay equal while the keys differ: IsEqual looks at the value alone, IsEqualTo at
  // the key as well.
  b.SetKey(5);
  EXPECT_TRUE(a.IsEqual(&b));
  EXPECT_FALSE(a.IsEqualTo(&b));
  EXPECT_EQ(a.BinaryStoreSize(), 20u);
}

TEST(PersistableNumberTest, RoundTrip) {
  // A negative value shows that the sign survives storing.
  GPersistableLong value(-42);
  RWbostream out;
  value.SaveToStream(out);
  GPersistableLong back;
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  back.RestoreFromStream(in);
  EXPECT_EQ(back.GetValue(), -42);
}
// A stored proxy whose add-on is an object of another class (found by
// fuzzing, file form): the add-on is refused at restore, so that releasing
// or processing never treats it as a peripheral.
TEST(PeripheralProxy, StoredAddOnOfAnotherClassIsRefused) {
  const char kHex[] =
      "888800000b03007623887500000b03007623010000000000000000000012000000000000000051ffffffffffffff"
      "04000000000000518800";
  std::string bytes;
  // Takes two hex digits per byte; checking both characters stops the loop at the terminator.
  for (size_t i = 0; kHex[i] && kHex[i + 1]; i += 2)
    bytes.push_back(static_cast<char>(std::stoi(std::string(kHex + i, 2), nullptr, 16)));
  RWFile file(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  MPersistentObject* obj = nullptr;
  // The read may throw after it has already set obj, so the exception is dropped and obj itself is
  // examined below.
  try {
    MPersistentObject::ReadFromFile(file, obj);
  } catch (const RWxmsg&) {
  }
  // Takes ownership before the assertion, which leaves the test early when it fails.
  std::unique_ptr<MPersistentObject> held(obj);
  auto* proxy = dynamic_cast<GPeripheralProxy*>(obj);
  ASSERT_NE(proxy, nullptr);
  EXPECT_EQ(proxy->HasAddOn(), 0);
  GCountedPtr page(new GPageStart());
  proxy->Process(page);
  proxy->ReleaseAddOn();
}

}  // namespace
