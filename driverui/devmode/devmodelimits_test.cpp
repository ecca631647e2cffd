// The device mode at its limits: name fields filled to the last unit, the
// defaults that the configuration chooses, the colour and collate
// adjustments, the stored length and capacity, the size boundaries and
// reads that must stay inside the bytes given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "driverui/os/prtkey.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/devmodetest.h"

using namespace devmode;

namespace {

// A store whose printer and driver names and configuration values the test
// chooses before the device mode is built.
class NamedStore : public TestStore {
 public:
  explicit NamedStore(const std::u16string& printer = u"Corvid",
                      const std::u16string& driver = u"Corvid 4400", int16_t codec = 1)
      : TestStore(codec) {
    fPrinterName = RWWString(printer);
    fDriverName = RWWString(driver);
  }
  void Config(uint32_t key, int16_t value) {
    fConfiguration->AddChild(new GValueAttribute(value, &key));
  }
  int32_t IsFormInDatabase(const RWWString& name) override {
    return name == fExtraForm || TestStore::IsFormInDatabase(name);
  }
  RWWString fExtraForm = u"Ledger";
};

std::u16string Letters(size_t n) {
  std::u16string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char16_t>(u'A' + i % 26);
  return s;
}

TEST(DevModeLimits, DeviceNameKeepsItsTerminatorAndItsField) {
  for (size_t length : {31u, 32u, 33u, 40u}) {
    NamedStore store(Letters(length));
    GDevMode dm(&store, nullptr);
    const uint8_t* b = dm.GetBuffer();
    size_t kept = std::min<size_t>(length, 31);
    for (size_t i = 0; i < kept; ++i) EXPECT_EQ(u'A' + i % 26, LoadU16(b + 2 * i)) << length;
    EXPECT_EQ(0, LoadU16(b + 62)) << length;  // the 32nd unit is the terminator
    EXPECT_EQ(kSpecVersion, LoadU16(b + kSpec)) << length;
  }
}

TEST(DevModeLimits, ModelNameFillsThirtyTwoBytesAndNoMore) {
  for (size_t length : {31u, 32u, 33u}) {
    NamedStore store(u"Corvid", Letters(length));
    GDevMode dm(&store, nullptr);
    const uint8_t* b = dm.GetBuffer();
    for (size_t i = 0; i < 32; ++i)
      EXPECT_EQ(i < length ? 'A' + i % 26 : 0, b[kModelName + i]) << length << " " << i;
    EXPECT_EQ(0u, LoadU32(b + kAppFlags)) << length;
    std::vector<uint8_t> out(kTotalSize);
    ASSERT_EQ(kTotalSize, dm.CopyOut(out.data(), out.size()));
    EXPECT_EQ(0, std::memcmp(out.data() + kModelName, b + kModelName, 31)) << length;
    // The copy out ends the own model name at its last byte.
    EXPECT_EQ(0, dm.GetBuffer()[kModelName + 31]) << length;
  }
}

TEST(DevModeLimits, DefaultColourManagementMapping) {
  struct Case {
    int16_t icm, method, intent;  // -1: absent
    uint32_t dmMethod, dmIntent;
    bool flags;
  } cases[] = {
      {1, 1, 1, 2, 1, true},  {1, 2, 2, 3, 3, true},  {1, 3, 3, 4, 4, true},
      {1, 0, 0, 1, 2, true},  {1, 7, 9, 1, 2, true},  {1, -1, 2, 0, 3, true},
      {1, 3, -1, 4, 0, true}, {0, 2, 2, 0, 0, false}, {-1, 2, 2, 0, 0, false},
      {2, 1, 1, 0, 0, false},
  };
  for (const Case& c : cases) {
    NamedStore store;
    if (c.icm >= 0) store.Config(298, c.icm);
    if (c.method >= 0) store.Config(350, c.method);
    if (c.intent >= 0) store.Config(351, c.intent);
    GDevMode dm(&store, nullptr);
    const uint8_t* b = dm.GetBuffer();
    SCOPED_TRACE(testing::Message() << c.icm << " " << c.method << " " << c.intent);
    EXPECT_EQ(c.dmMethod, LoadU32(b + kICMMethod));
    EXPECT_EQ(c.dmIntent, LoadU32(b + kICMIntent));
    uint32_t both = kDmICMMethod | kDmICMIntent;
    EXPECT_EQ(c.flags ? both : 0u, LoadU32(b + kFields) & both);
  }
}

TEST(DevModeLimits, DefaultColourAndTheMonochromeAdjustment) {
  struct Case {
    int16_t colorSwitch, option;  // -1: absent
    uint32_t flags;               // the store's flag word
    uint16_t color;
    bool colorFlag;
  } cases[] = {
      {-1, -1, 0, 2, true},   {0, 0, 0, 2, true},     {1, 0, 0, 1, false},
      {1, 2, 0, 1, false},    {1, 1, 0, 2, true},     {3, 1, 0, 2, true},
      {-1, 0, 0x80, 1, true},  // adjusted: colour becomes monochrome
      {-1, 2, 0x80, 1, true}, {-1, 1, 0x80, 2, true}, {-1, 3, 0x80, 2, true},
      {-1, 0, 0x40, 2, true}, {1, 0, 0x80, 1, false},  // already 1: the flag stays clear
  };
  for (const Case& c : cases) {
    NamedStore store;
    if (c.colorSwitch >= 0) store.Config(294, c.colorSwitch);
    if (c.option >= 0) store.Config(339, c.option);
    store.UpdateApplicationFlags(c.flags);
    GDevMode dm(&store, nullptr);
    const uint8_t* b = dm.GetBuffer();
    SCOPED_TRACE(testing::Message() << c.colorSwitch << " " << c.option << " " << c.flags);
    EXPECT_EQ(c.color, LoadU16(b + kColor));
    EXPECT_EQ(c.colorFlag, (LoadU32(b + kFields) & kDmColor) != 0);
  }
}

TEST(DevModeLimits, AdjustCollateAroundItsBoundaries) {
  struct Case {
    int16_t supported;  // configuration 231; -1: absent
    uint16_t spec, size;
    bool flag;
    int16_t collate;
    bool flagAfter;
    int16_t collateAfter;
  } cases[] = {
      {1, 0x401, 220, true, 2, true, 1},
      {1, 0x401, 220, true, 0, true, 0},
      {1, 0x401, 220, true, -1, true, 1},
      {1, 0x400, 220, false, 0, true, 1},
      {1, 0x401, 220, false, 5, true, 1},
      {0, 0x401, 220, true, 1, false, 0},
      {-1, 0x401, 220, true, 1, false, 0},
      {2, 0x401, 220, true, 1, true, 1},
      // Too old or too small: untouched.
      {0, 0x401, 219, true, 1, true, 1},
      {0, 0x30A, 220, true, 1, true, 1},
      {0, 777, 220, true, 1, true, 1},
      {0, 0x402, 220, true, 1, true, 1},
      {1, 0x401, 219, true, 2, true, 2},
  };
  for (const Case& c : cases) {
    NamedStore store;
    if (c.supported >= 0) store.Config(231, c.supported);
    GDevMode dm(&store, nullptr);
    uint8_t* b = dm.GetBuffer();
    StoreU16(b + kSpec, c.spec);
    StoreU16(b + kSize, c.size);
    uint32_t fields = LoadU32(b + kFields) & ~kDmCollate;
    StoreU32(b + kFields, fields | (c.flag ? kDmCollate : 0));
    StoreU16(b + kCollate, static_cast<uint16_t>(c.collate));
    dm.AdjustCollate();
    SCOPED_TRACE(testing::Message() << c.supported << " " << c.spec << " " << c.size << " "
                                    << c.flag << " " << c.collate);
    EXPECT_EQ(c.flagAfter, (LoadU32(b + kFields) & kDmCollate) != 0);
    EXPECT_EQ(c.collateAfter, static_cast<int16_t>(LoadU16(b + kCollate)));
    EXPECT_EQ(fields, LoadU32(b + kFields) & ~kDmCollate);  // no other flag moves
  }
}

// A packed device mode whose private part carries a marker text.
std::vector<uint8_t> PackedWithMarker(GSettingsStore& store) {
  GDevMode source(&store, nullptr);
  MPersistentObject* tree = source.GetTree()->DeepCopy();
  static_cast<GStringAttribute*>(StoreFind(tree, 261))->SetText("marker");
  EXPECT_EQ(1, source.Pack(tree));
  StoreRelease(tree);
  std::vector<uint8_t> out(kTotalSize);
  EXPECT_EQ(kTotalSize, source.CopyOut(out.data(), out.size()));
  return out;
}

RWCString MarkerAfterMerge(GSettingsStore& store, const std::vector<uint8_t>& bytes, size_t size) {
  GDevMode dm(&store, nullptr);
  EXPECT_EQ(1, dm.Merge(bytes.data(), size));
  auto* s = dynamic_cast<GStringAttribute*>(StoreFind(dm.GetTree(), 261));
  return s ? s->GetString() : RWCString("missing");
}

TEST(DevModeLimits, StoredLengthUpToTheCapacity) {
  for (int16_t codec : {1, 0}) {
    SCOPED_TRACE(codec);
    NamedStore store(u"Corvid", u"Corvid 4400", codec);
    const std::vector<uint8_t> packed = PackedWithMarker(store);
    ASSERT_LT(LoadU16(packed.data() + kLengthField), kDataCapacity);
    // The compressed stream ends on its own: a length that takes in the
    // whole area (902) still reads; one past it is refused.
    std::vector<uint8_t> bytes = packed;
    StoreU16(bytes.data() + kLengthField, 902);
    EXPECT_EQ(RWCString("marker"), MarkerAfterMerge(store, bytes, bytes.size()));
    StoreU16(bytes.data() + kLengthField, 903);
    EXPECT_EQ(RWCString(""), MarkerAfterMerge(store, bytes, bytes.size()));
    // An empty data area (no length, or a zero first byte) leaves the defaults.
    bytes = packed;
    StoreU16(bytes.data() + kLengthField, 0);
    EXPECT_EQ(RWCString(""), MarkerAfterMerge(store, bytes, bytes.size()));
    bytes = packed;
    bytes[kData] = 0;
    EXPECT_EQ(RWCString(""), MarkerAfterMerge(store, bytes, bytes.size()));
  }
}

// Letters a 64-character alphabet draws from a seeded sequence: text that
// zlib cannot squeeze much, so its compressed size grows with its length.
std::string ScatteredText(size_t n) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text(n, ' ');
  uint32_t x = 2463534242u;
  for (char& c : text) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = kAlphabet[x % 64];
  }
  return text;
}

// The compressed stream may fill the data area to its last byte; one byte
// more is refused, with no length left for the old bytes.
TEST(DevModeLimits, APrivatePartOfExactlyTheDataCapacity) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  auto packWith = [&](size_t n) {
    MPersistentObject* tree = dm.GetTree()->DeepCopy();
    static_cast<GStringAttribute*>(StoreFind(tree, 261))->SetText(ScatteredText(n).c_str());
    const int32_t packed = dm.Pack(tree);
    StoreRelease(tree);
    return packed;
  };
  size_t exact = 0;
  for (size_t n = 900; n < 1400 && !exact; ++n)
    if (packWith(n) == 1 && LoadU16(dm.GetBuffer() + kLengthField) == kDataCapacity) exact = n;
  ASSERT_NE(0u, exact) << "no text gave a stream of exactly 902 bytes";
  std::vector<uint8_t> full = codectest::Bytes(dm);
  GDevMode reader(&store, nullptr);
  EXPECT_EQ(1, reader.Merge(full.data(), full.size()));
  auto* s = dynamic_cast<GStringAttribute*>(StoreFind(reader.GetTree(), 261));
  ASSERT_TRUE(s);
  EXPECT_EQ(RWCString(ScatteredText(exact).c_str()), s->GetString());

  size_t longer = exact + 1;
  while (longer < exact + 64 && packWith(longer) == 1) ++longer;
  ASSERT_LT(longer, exact + 64);
  EXPECT_EQ(0, LoadU16(dm.GetBuffer() + kLengthField));
}

// Whatever stood in the data area behind a shorter stream is cleared, so
// the same settings give the same bytes whatever was packed before.
TEST(DevModeLimits, TheDataAreaBehindTheStreamIsClear) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  MPersistentObject* tree = dm.GetTree()->DeepCopy();
  auto* text = static_cast<GStringAttribute*>(StoreFind(tree, 261));
  text->SetText(ScatteredText(600).c_str());
  ASSERT_EQ(1, dm.Pack(tree));
  const size_t longLength = LoadU16(dm.GetBuffer() + kLengthField);
  text->SetText("short");
  ASSERT_EQ(1, dm.Pack(tree));
  const size_t length = LoadU16(dm.GetBuffer() + kLengthField);
  ASSERT_LT(length, longLength);
  const uint8_t* b = dm.GetBuffer();
  EXPECT_TRUE(std::all_of(b + kData + length, b + kTotalSize, [](uint8_t v) { return v == 0; }));
  GDevMode fresh(&store, nullptr);
  ASSERT_EQ(1, fresh.Pack(tree));
  EXPECT_EQ(codectest::Bytes(fresh), codectest::Bytes(dm));
  StoreRelease(tree);
}

// Both name fields through a printer attached later and read back: the
// device name keeps 31 characters and its terminator in its 32, the model
// name all 32 bytes.
TEST(DevModeLimits, NamesOfAnAttachedPrinterAtTheirFieldsEdges) {
  for (size_t length : {31u, 32u, 33u}) {
    SCOPED_TRACE(length);
    TestStore store;
    GDevMode dm(&store, nullptr);
    const std::u16string name = Letters(length);
    GPrinterKey key(nullptr, RWWString(name), RWWString(name), RWWString(u"LPT1:"), 0);
    dm.AttachPrinter(key);
    const uint8_t* b = dm.GetBuffer();
    EXPECT_EQ(RWWString(name.substr(0, 31)), dm.GetDeviceName());
    EXPECT_EQ(0, LoadU16(b + kDeviceName + 62));
    std::u16string model = name.substr(0, 32);
    EXPECT_EQ(RWWString(model), dm.GetModelName());
    for (size_t i = 0; i < 32; ++i)
      EXPECT_EQ(i < length ? 'A' + i % 26 : 0, b[kModelName + i]) << i;
    EXPECT_EQ(kSpecVersion, LoadU16(b + kSpec));  // the field behind the device name
    EXPECT_EQ(kAppFlags, kModelName + 32u);
    EXPECT_EQ(0u, LoadU32(b + kAppFlags));  // the field behind the model name

    // The same printer again changes nothing; a name that differs only
    // past what the fields keep is the same printer.
    const std::vector<uint8_t> before = codectest::Bytes(dm);
    dm.AttachPrinter(key);
    EXPECT_EQ(before, codectest::Bytes(dm));
    GPrinterKey longer(nullptr, RWWString(name + u"Z"), RWWString(name + u"Z"), RWWString(u"LPT1:"),
                       0);
    dm.AttachPrinter(longer);
    if (length >= 32) {
      EXPECT_EQ(before, codectest::Bytes(dm));
    } else {
      EXPECT_EQ(RWWString(name + u"Z"), dm.GetModelName());  // its 32nd byte is new
    }
  }
}

TEST(DevModeLimits, HeaderFieldsAreCheckedOneByOne) {
  NamedStore store(u"Corvid", u"Corvid 4400", 0);
  const std::vector<uint8_t> packed = PackedWithMarker(store);
  EXPECT_TRUE(GDevModeBase::CheckHeader(packed.data(), packed.size()));
  EXPECT_FALSE(GDevModeBase::CheckHeader(packed.data(), packed.size() - 1));
  const struct {
    size_t offset;
    uint16_t value;
    bool header;      // CheckHeader still passes (it does not look at the field)
    bool compatible;  // IsCompatible without the codec (it compares the words)
  } cases[] = {
      {kSpec, 0x400, false, true},         {kExtra, 953, false, true},
      {kTotalField, 1171, false, false},   {kHeaderField, 47, false, false},
      {kVersion, 3, false, false},         {kOffsetField, 51, true, false},
      {kCapacityField, 901, false, false}, {kCapacityField, 903, false, false},
  };
  GDevMode dm(&store, nullptr);
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = packed;
    StoreU16(bytes.data() + c.offset, c.value);
    EXPECT_EQ(c.header, GDevModeBase::CheckHeader(bytes.data(), bytes.size())) << c.offset;
    EXPECT_EQ(c.compatible ? 1 : 0, dm.IsCompatible(bytes.data(), bytes.size())) << c.offset;
    if (!c.compatible) {
      EXPECT_EQ(RWCString(""), MarkerAfterMerge(store, bytes, bytes.size()));
    }
  }
  std::vector<uint8_t> resized = packed;
  StoreU16(resized.data() + kSize, 221);
  EXPECT_FALSE(GDevModeBase::CheckHeader(resized.data(), resized.size()));
  // The model name compares to its end or its 32nd byte.
  std::vector<uint8_t> bytes = packed;
  bytes[kModelName + 11] = 'X';  // past "Corvid 4400"'s terminator in the own copy
  EXPECT_EQ(0, dm.IsCompatible(bytes.data(), bytes.size()));
  bytes = packed;
  StoreU16(bytes.data() + kExtra, 45);
  EXPECT_EQ(0, dm.IsCompatible(bytes.data(), bytes.size()));
}

TEST(DevModeLimits, MergeReadsPublicFieldsOnlyFromALongEnoughPart) {
  // A public part merges the fields it holds: copies (offset 86) are there
  // in each of these, whether or not the part reaches the ICM method (188);
  // a part that ends inside dmCopies does not give it.
  for (uint16_t dmSize : {87, 187, 188, 220}) {
    NamedStore store;
    GDevMode dm(&store, nullptr);
    std::vector<uint8_t> app(std::max<size_t>(dmSize, kCopies + 2), 0);
    StoreU16(app.data() + kSpec, 0x401);
    StoreU16(app.data() + kSize, dmSize);
    StoreU32(app.data() + kFields, kDmCopies);
    StoreU16(app.data() + kCopies, 7);
    EXPECT_EQ(1, dm.Merge(app.data(), dmSize));
    EXPECT_EQ(dmSize >= 88 ? 7 : 1, TreeValue(dm.GetTree(), 291)) << dmSize;
  }
  // Fewer bytes than the size fields need: nothing is read past them (the
  // heap block is exactly as long as the size given).
  for (size_t size : {0u, 1u, 69u, 70u, 71u, 72u}) {
    NamedStore store;
    GDevMode dm(&store, nullptr);
    std::unique_ptr<uint8_t[]> app(new uint8_t[size ? size : 1]());
    if (size >= 72) StoreU16(app.get() + kSize, 220);
    EXPECT_EQ(1, dm.Merge(size ? app.get() : nullptr, size)) << size;
    EXPECT_EQ(1, TreeValue(dm.GetTree(), 291)) << size;
  }
}

TEST(DevModeLimits, IsSameReadsNoMoreThanItIsGiven) {
  NamedStore store;
  GDevMode dm(&store, nullptr);
  std::vector<uint8_t> own(kTotalSize);
  ASSERT_EQ(kTotalSize, dm.CopyOut(own.data(), own.size()));
  EXPECT_EQ(1, dm.IsSame(own.data(), own.size()));
  // Heap copies of exactly the given size, so that a read past them shows.
  for (size_t size : {size_t{kTotalSize - 1}, size_t{kPublicSize}, size_t{72}, size_t{71}}) {
    std::vector<uint8_t> part(own.begin(), own.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(0, dm.IsSame(part.data(), part.size())) << size;
  }
  std::vector<uint8_t> changed = own;
  changed[kTotalSize - 1] ^= 1;
  EXPECT_EQ(0, dm.IsSame(changed.data(), changed.size()));
  changed = own;
  StoreU16(changed.data() + kExtra, 951);
  EXPECT_EQ(0, dm.IsSame(changed.data(), changed.size()));
}

TEST(DevModeLimits, UnterminatedFormNameIsNoForm) {
  NamedStore store;
  GDevMode dm(&store, nullptr);
  std::vector<uint8_t> bytes(kTotalSize);
  ASSERT_EQ(kTotalSize, dm.CopyOut(bytes.data(), bytes.size()));
  EXPECT_EQ(1, dm.CheckFormName(bytes.data()));  // "Letter"
  // "Letter" followed by 26 more units fills the field with no terminator.
  for (size_t i = 6; i < 32; ++i) StoreU16(bytes.data() + kFormName + 2 * i, u'x');
  StoreU16(bytes.data() + kLogPixels, 0);  // a terminator just after the field
  EXPECT_EQ(0, dm.CheckFormName(bytes.data()));
  // A known form of 31 units ends in the field's last unit.
  const std::u16string name31 = u"Letter" + std::u16string(25, u'x');
  store.fExtraForm = RWWString(name31);
  EXPECT_EQ(0, dm.CheckFormName(bytes.data()));  // still unterminated
  StoreU16(bytes.data() + kFormName + 62, 0);
  EXPECT_EQ(1, dm.CheckFormName(bytes.data()));
  // The same 32 units known as a form are still no name without a terminator.
  store.fExtraForm = RWWString(u"Letter" + std::u16string(26, u'x'));
  StoreU16(bytes.data() + kFormName + 62, u'x');
  EXPECT_EQ(0, dm.CheckFormName(bytes.data()));
  std::memset(bytes.data() + kFormName, 0, 64);
  EXPECT_EQ(0, dm.CheckFormName(bytes.data()));  // empty
}

TEST(DevModeLimits, StubBlockNeedsRoomForItsWholeBlock) {
  const struct {
    uint16_t dmSize;
    size_t capacity;
    bool written;
    uint16_t extra;
  } cases[] = {
      {220, 372, true, 952},   {220, 371, false, 0},    {1020, 1172, true, 152},
      {1019, 1171, true, 153}, {1100, 1252, true, 152}, {1100, 1251, false, 0},
      {1200, 1352, true, 152},  // larger than the whole device mode: the block's size
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> dm(c.capacity, 0xCC);
    StoreU16(dm.data() + kSize, c.dmSize);
    StoreU16(dm.data() + kExtra, 0);
    GDevModeBase::WriteStubBlock(dm.data(), dm.size());
    SCOPED_TRACE(testing::Message() << c.dmSize << " " << c.capacity);
    if (!c.written) {
      EXPECT_EQ(0, LoadU16(dm.data() + kExtra));
      EXPECT_EQ(0xCC, dm.back());
      continue;
    }
    EXPECT_EQ(c.extra, LoadU16(dm.data() + kExtra));
    EXPECT_EQ(0, std::memcmp(dm.data() + c.dmSize, "KVKV\x98\x00", 6));
    for (size_t i = 6; i < 152; ++i) EXPECT_EQ(0, dm[c.dmSize + i]) << i;
    if (c.capacity > c.dmSize + 152u) {
      EXPECT_EQ(0xCC, dm[c.dmSize + 152]);
    }
  }
}

}  // namespace
