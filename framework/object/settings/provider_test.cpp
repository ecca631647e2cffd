// The provider registry and the classification of port names.
#include "framework/object/settings/provider.h"

#include <gtest/gtest.h>

#include "platform/rw/bstream.h"

namespace {

// The smallest concrete session: it fills in the two pure virtual methods and inherits the
// constructor, so tests can check what the registry passed along.
class TestSession : public GProviderSession {
 public:
  using GProviderSession::GProviderSession;
  bool IsValid() override { return true; }
  uint16_t Run(MPersistentObject*, void*) override { return 0; }
};

// A provider that makes objects (or not) and records who asked.
class TestProvider : public GProvider {
 public:
  TestProvider(uint32_t caps, bool makes) : fCaps(caps), fMakes(makes) {}
  uint32_t GetCapabilities() const override { return fCaps; }
  MPersistentObject* CreateDeviceObject(GJobState*, const char* name, uint32_t,
                                        const char16_t*) override {
    // The call is recorded before the decision to make anything, so a provider that declines still
    // counts as asked.
    fLastName = name;
    ++fAsked;
    return fMakes ? new MPersistentObject() : nullptr;
  }
  GProviderSession* CreateSession(GSettingsStore* owner, const char* name, uint32_t,
                                  const char16_t* printer) override {
    fLastName = name;
    ++fAsked;
    return fMakes ? new TestSession(this, owner, printer) : nullptr;
  }
  std::string fLastName;
  int fAsked = 0;

 private:
  uint32_t fCaps;
  bool fMakes;
};

// The registry is shared by the whole process and holds plain pointers to providers that are
// locals of each test. Emptying it after each test keeps those pointers and names from reaching
// the next one; by then the providers are gone, and Reset does not touch them.
class ProviderRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override { GProviderRegistry::Instance().Reset(); }
  GProviderRegistry& reg = GProviderRegistry::Instance();
};

TEST_F(ProviderRegistryTest, ProviderInBothLists) {
  // 0x10003 has bits 0 and 1 in the device half and bit 16 in the session half, so a single
  // registration serves both requests below.
  TestProvider both(0x10003, true);
  EXPECT_EQ(reg.Register(&both, "A"), 0);
  std::unique_ptr<MPersistentObject> port(reg.CreateDeviceObject(nullptr, u"LPT1:", 0));
  EXPECT_NE(port, nullptr);
  std::unique_ptr<GProviderSession> session(reg.CreateSession(nullptr, u"Printer", 0x10000));
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->GetProvider(), &both);
  EXPECT_EQ(session->GetPrinterName(), RWWString(u"Printer"));
  EXPECT_EQ(both.fLastName, "A");
  // One provider gives 2 here, because the mask has bits in both halves and each list is counted
  // by itself.
  EXPECT_EQ(reg.CountProviders(0x10001), 2u);
  EXPECT_EQ(reg.Find("A"), &both);
  EXPECT_EQ(reg.Find("a"), nullptr);  // names keep their case
}

TEST_F(ProviderRegistryTest, FirstRegistrationWins) {
  TestProvider first(3, true), second(3, true), silent(0, true);
  EXPECT_EQ(reg.Register(&first, "A"), 0);
  EXPECT_EQ(reg.Register(&second, "A"), 1);
  // The name has to be unique, not the provider: the one refused as "A" is accepted as "B".
  EXPECT_EQ(reg.Register(&second, "B"), 0);
  EXPECT_EQ(reg.Register(&silent, "C"), 0);  // accepted, but it stands in neither list
  // Mask 0 fits both providers, and the first answers both times, so the second is never reached.
  // The unnamed unique_ptr deletes each object at once.
  for (int i = 0; i < 2; ++i)
    std::unique_ptr<MPersistentObject>(reg.CreateDeviceObject(nullptr, u"x", 0));
  EXPECT_EQ(first.fAsked, 2);
  EXPECT_EQ(second.fAsked, 0);
  EXPECT_EQ(silent.fAsked, 0);
  EXPECT_EQ(reg.Find("C"), nullptr);  // a provider with mask 0 stands in no list
  EXPECT_EQ(reg.Unregister("A"), 0);
  EXPECT_EQ(reg.Unregister("never"), 0);
  // With "A" gone, "B" is now the first device provider and gets the request.
  std::unique_ptr<MPersistentObject>(reg.CreateDeviceObject(nullptr, u"x", 0));
  EXPECT_EQ(second.fAsked, 1);
}

TEST_F(ProviderRegistryTest, RequestsSkipProvidersThatDoNotCoverTheMask) {
  TestProvider narrow(1, true), declines(3, false), wide(3, true);
  reg.Register(&narrow, "narrow");
  reg.Register(&declines, "declines");
  reg.Register(&wide, "wide");
  // Mask 2 passes over the provider with capability 1 without asking it, since 1 & 2 is 0. The
  // next covers the mask but returns null, so the search goes on to the third.
  std::unique_ptr<MPersistentObject> made(reg.CreateDeviceObject(nullptr, u"x", 2));
  EXPECT_NE(made, nullptr);
  EXPECT_EQ(narrow.fAsked, 0);
  EXPECT_EQ(declines.fAsked, 1);
  EXPECT_EQ(wide.fAsked, 1);
  // None of the three has a bit above 0xFFFF, so the session list is empty.
  EXPECT_EQ(reg.CreateSession(nullptr, u"p", 0x10000), nullptr);
  // Counting looks at capabilities only, so the provider that declines is included.
  EXPECT_EQ(reg.CountProviders(2), 2u);
}

TEST(GProvider, BaseBehaviour) {
  TestProvider a(3, true);
  EXPECT_TRUE(a.Supports(1));
  EXPECT_FALSE(a.Supports(4));
  // The qualified call goes past the override in TestProvider and reaches the base method.
  EXPECT_EQ(a.GProvider::CreateDeviceObject(nullptr, "n", 0, u"p"), nullptr);
  EXPECT_EQ(a.GProvider::CreateSession(nullptr, "n", 0, u"p"), nullptr);
  for (RWClassID id : {952, 751}) EXPECT_TRUE(a.IsKindOf(id)) << id;
  for (RWClassID id : {953, 957, 753, 0}) EXPECT_FALSE(a.IsKindOf(id)) << id;
}

// Providers are equal as persistent objects are: by their keys, whatever
// else differs.
TEST(GProvider, EqualWhenTheirKeysAre) {
  uint32_t seven = 7, eight = 8;
  // The first two differ in capabilities and in whether they make objects, so only the key can
  // make them equal.
  TestProvider a(3, true), sameKey(0x10000, false), otherKey(3, true);
  a.SetKey(seven);
  sameKey.SetKey(seven);
  otherKey.SetKey(eight);
  EXPECT_TRUE(a.IsEqualTo(&a));
  EXPECT_TRUE(a.IsEqualTo(&sameKey));
  EXPECT_FALSE(a.IsEqualTo(&otherKey));
  EXPECT_FALSE(a.IsEqualTo(nullptr));
  // Not a provider at all, yet equal: the comparison does not ask for the same class.
  MPersistentObject plain(&seven);
  EXPECT_TRUE(a.IsEqualTo(&plain));
}

// The root part (version 1, key, instance number), then the version word 1;
// a stored version is taken whatever it says.
TEST(GProvider, StoredFormIsTheRootPartAndVersionOne) {
  // Builds the string from a range, because the data holds zero bytes at which a C string would
  // end.
  auto bytes = [](std::initializer_list<uint8_t> b) { return std::string(b.begin(), b.end()); };
  TestProvider a(3, true);
  a.SetKey(0x0A0B0C0D);
  a.SetInstanceNumber(0x21);
  RWbostream out;
  a.SaveToStream(out);
  // Four little-endian words: root version 1, the key 0x0A0B0C0D as 0D 0C 0B 0A, instance number
  // 0x21 and the provider version 1.
  EXPECT_EQ(out.Bytes(), bytes({1, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0x21, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(a.BinaryStoreSize(), 16u);

  // The fourth word is a provider version of 0x63, which must be accepted. The last four bytes lie
  // behind the provider and show where reading stopped.
  const std::string stored =
      bytes({1, 0, 0, 0, 0x2C, 0, 0, 0, 0x05, 0, 0, 0, 0x63, 0, 0, 0, 0xEE, 0xDD, 0xCC, 0xBB});
  RWbistream in(stored.data(), stored.size());
  TestProvider back(3, true);
  back.RestoreFromStream(in);
  EXPECT_EQ(back.GetKey(), 0x2Cu);
  uint32_t next = 0;
  in >> next;  // the provider's part ends after its version word
  EXPECT_FALSE(in.fail());
  // EE DD CC BB read as a little-endian word. Any other value would mean that the restore took too
  // few or too many bytes.
  EXPECT_EQ(next, 0xBBCCDDEEu);
}

TEST(ClassifyPortName, Kinds) {
  struct Case {
    const char16_t* name;
    int kind;
  } cases[] = {
      {u"\\\\server\\printer", kPortNetwork},
      {u"LPT1", kPortParallel},
      {u"lpt1:", kPortParallel},
      {u"LPT10", kPortOther},
      {u"LPT1x", kPortOther},
      {u"COM2:", kPortSerial},
      {u"FILE:", kPortFile},
      {u"file:", kPortFile},
      {u"NUL:", kPortNamed},
      {u"USB001", kPortOther},
      {u"xlpt1", kPortOther},
      {u"", kPortOther},
      {u"LPT:", kPortNamed},
  };
  // The length of the name is printed on failure to help tell which case broke.
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyPortName(c.name), c.kind) << RWWString(c.name).length();
  EXPECT_EQ(ClassifyPortName(nullptr), kPortOther);
}

}  // namespace
