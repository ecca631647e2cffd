// The device mode: the default bytes, packing and merging in both private
// forms, and device modes from outside that are truncated, foreign or lie.
#include "driverui/devmode/devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driverui/codec/classfilter.h"
#include "framework/object/os/gfileinstream.h"
#include "platform/rw/collect.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/devmodetest.h"

using namespace devmode;

namespace {

using codectest::Bytes;

// Offsets are in bytes and the device name has two bytes a character: for "Corvid", offset 4 is
// the third letter and offset 12 the terminator after six.
TEST(DevMode, DefaultBytesForASmallConfiguration) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  const uint8_t* b = dm.GetBuffer();
  EXPECT_EQ(u'C', LoadU16(b + 0));
  EXPECT_EQ(u'r', LoadU16(b + 4));
  EXPECT_EQ(0, LoadU16(b + 12));
  // The form name follows the same arithmetic: kFormName + 10 is the sixth letter of "Letter" and
  // kFormName + 12 its terminator.
  const struct {
    size_t offset;
    uint16_t value;
  } words[] = {{kSpec, 0x401},      {kDrvVersion, 24},      {kSize, 220},
               {kExtra, 952},       {kPaperSize, 1},        {kScale, 100},
               {kColor, 2},         {kDuplex, 1},           {kCollate, 0},
               {kFormName, u'L'},   {kFormName + 10, u'r'}, {kFormName + 12, 0},
               {kTotalField, 1172}, {kHeaderField, 46},     {kVersion, 4},
               {kOffsetField, 50},  {kCapacityField, 902}};
  for (const auto& w : words) EXPECT_EQ(w.value, LoadU16(b + w.offset)) << w.offset;
  // The comparison is exact, so the paper size and scale hold 1 and 100 above while their DM_ bits
  // stay clear; of the paper fields only the form name is announced.
  EXPECT_EQ(kDmFormName | kDmColor | kDmDuplex, LoadU32(b + kFields));
  // All 32 bytes are compared, so the zero padding after the 11 letters counts too.
  EXPECT_EQ(0,
            std::memcmp(b + kModelName, "Corvid 4400\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32));
  EXPECT_EQ(0u, LoadU32(b + kAppFlags));
  ASSERT_TRUE(dm.GetTree());
  EXPECT_EQ(360u, dm.GetTree()->GetKey());
}

TEST(DevMode, DefaultPublicPartAndHeaderAreByteExact) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  // Zero-filled, so each byte not stored below must be 0 in the buffer. That includes the
  // compressed length at 266: a default device mode has no packed data until Pack runs. The data
  // area from 270 on is not compared.
  std::vector<uint8_t> expected(kData, 0);
  uint8_t* e = expected.data();
  const char16_t printer[] = u"Corvid";
  // The loop stops before the terminator; the zero fill supplies it.
  for (size_t i = 0; printer[i]; ++i) StoreU16(e + 2 * i, printer[i]);
  StoreU16(e + kSpec, 0x401);
  StoreU16(e + kDrvVersion, 24);
  StoreU16(e + kSize, 220);
  StoreU16(e + kExtra, 952);
  StoreU32(e + kFields, kDmFormName | kDmColor | kDmDuplex);
  StoreU16(e + kPaperSize, 1);
  StoreU16(e + kScale, 100);
  StoreU16(e + kColor, 2);
  StoreU16(e + kDuplex, 1);
  const char16_t letter[] = u"Letter";
  for (size_t i = 0; letter[i]; ++i) StoreU16(e + kFormName + 2 * i, letter[i]);
  StoreU16(e + kTotalField, 1172);
  StoreU16(e + kHeaderField, 46);
  std::memcpy(e + kModelName, "Corvid 4400", 11);
  StoreU16(e + kVersion, 4);
  StoreU16(e + kOffsetField, 50);
  StoreU16(e + kCapacityField, 902);
  EXPECT_EQ(expected, std::vector<uint8_t>(dm.GetBuffer(), dm.GetBuffer() + kData));
}

TEST(DevMode, PackAndMergeRoundTripInBothForms) {
  // 1 selects the settings-tree codec, 0 the generic persistence.
  for (int16_t codec : {1, 0}) {
    SCOPED_TRACE(codec);
    TestStore store(codec);
    GDevMode source(&store, nullptr);
    // Edits go to a copy, so the source's own tree and buffer change only through Pack. Pack keeps
    // a copy of its own, which is why this one is released right after.
    MPersistentObject* tree = source.GetTree()->DeepCopy();
    static_cast<GValueAttribute*>(StoreFind(tree, 291))->SetValue(7);
    static_cast<GValueAttribute*>(StoreFind(tree, 253))->SetValue(1);
    ASSERT_EQ(1, source.Pack(tree));
    StoreRelease(tree);
    std::vector<uint8_t> bytes = Bytes(source);
    EXPECT_GT(LoadU16(bytes.data() + kLengthField), 0);
    EXPECT_LE(LoadU16(bytes.data() + kLengthField), kDataCapacity);
    EXPECT_EQ(7, static_cast<int16_t>(LoadU16(bytes.data() + kCopies)));
    EXPECT_EQ(3, static_cast<int16_t>(LoadU16(bytes.data() + kDuplex)));  // long edge, portrait

    // The target starts from the defaults, so the 7 and the 1 can only come from the merged bytes.
    GDevMode target(&store, nullptr);
    EXPECT_EQ(1, target.Merge(bytes.data(), bytes.size()));
    EXPECT_EQ(7, TreeValue(target.GetTree(), 291));
    EXPECT_EQ(1, TreeValue(target.GetTree(), 253));
  }
}

TEST(DevMode, PublicFieldsMergeIntoTheTree) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  // Exactly the public part, with an extra size of 0: there is no model name to recognise, so
  // IsCompatible refuses it, yet Merge still applies the fields whose bits are set.
  std::vector<uint8_t> app(kPublicSize, 0);
  StoreU16(app.data() + kSpec, 0x401);
  StoreU16(app.data() + kSize, 220);
  StoreU32(app.data() + kFields, kDmCopies | kDmPaperSize | kDmOrientation);
  StoreU16(app.data() + kCopies, 0);  // not positive: 1
  StoreU16(app.data() + kPaperSize, 9);
  StoreU16(app.data() + kOrientation, 2);
  EXPECT_FALSE(dm.IsCompatible(app.data(), app.size()));
  EXPECT_EQ(1, dm.Merge(app.data(), app.size()));
  EXPECT_EQ(1, TreeValue(dm.GetTree(), 291));
  // The tree holds the driver's own form id, here 23 for system paper size 9, and the orientation
  // as an angle, so landscape (2) over the default 0 becomes 90.
  EXPECT_EQ(23, TreeValue(dm.GetTree(), 260));
  EXPECT_EQ(90, TreeValue(dm.GetTree(), 265));
}

// An application's portrait or landscape over each orientation the tree can
// hold: a turned page stays turned, the configuration's rotated permission
// (929) turns the plain ones too, and the orientation list (205) has the
// last word. The tree's orientation shows as portrait (0, 180) or landscape
// (90, 270).
TEST(DevMode, PublicOrientationOverEachTreeOrientation) {
  struct Case {
    int16_t wanted, now;
    int16_t rotated;              // 929; -1 none
    std::vector<int16_t> listed;  // 205; empty: none
    int16_t expected;
  };
  // Portrait over 270 gives 180, since a turned landscape becomes a turned portrait; with 929 set,
  // portrait over a plain 90 gives 180 as well. A result missing from the list falls back to its
  // plain counterpart: landscape over 180 would be 270, but with only 0 and 90 listed it is 90. If
  // that is missing too, as with only 0 listed, the page stays at 0. Wanted values other than 1
  // and 2 leave the angle alone.
  const Case cases[] = {
      {1, 0, -1, {}, 0},         {1, 90, -1, {}, 0},    {1, 180, -1, {}, 180},
      {1, 270, -1, {}, 180},     {2, 0, -1, {}, 90},    {2, 90, -1, {}, 90},
      {2, 180, -1, {}, 270},     {2, 270, -1, {}, 270}, {1, 90, 1, {}, 180},
      {2, 0, 1, {}, 270},        {1, 90, 0, {}, 0},     {1, 270, -1, {0, 90}, 0},
      {2, 180, -1, {0, 90}, 90}, {2, 0, -1, {0}, 0},    {2, 270, -1, {0, 90, 270}, 270},
      {3, 270, -1, {}, 270},     {0, 180, -1, {}, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wanted << " over " << c.now << ", 929 " << c.rotated
                                    << ", " << c.listed.size() << " listed");
    TestStore store;
    // The attribute constructors take their key by address, so one variable is assigned anew for
    // each node.
    uint32_t k = 0;
    if (c.rotated >= 0) store.fConfiguration->AddChild(new GValueAttribute(c.rotated, &(k = 929)));
    if (!c.listed.empty()) {
      auto* list = new GAttributeComposite(&(k = 205));
      for (int16_t angle : c.listed) list->AddChild(new GValueAttribute(angle, &(k = 0)));
      store.fConfiguration->AddChild(list);
    }
    GDevMode dm(&store, nullptr);
    // This changes the held tree without Pack. The default buffer has 0 in the orientation word
    // and its bit clear, so what is checked below was written by Merge.
    static_cast<GValueAttribute*>(StoreFind(dm.GetTree(), 265))->SetValue(c.now);
    std::vector<uint8_t> app(kPublicSize, 0);
    StoreU16(app.data() + kSpec, 0x401);
    StoreU16(app.data() + kSize, 220);
    StoreU32(app.data() + kFields, kDmOrientation);
    StoreU16(app.data() + kOrientation, static_cast<uint16_t>(c.wanted));
    EXPECT_EQ(1, dm.Merge(app.data(), app.size()));
    EXPECT_EQ(c.expected, TreeValue(dm.GetTree(), 265));
    // The public word follows the resulting angle, not the request: landscape with only 0 listed
    // ends at 0 and shows 1.
    const int16_t shown = c.expected == 0 || c.expected == 180 ? 1 : 2;
    EXPECT_EQ(shown, static_cast<int16_t>(LoadU16(dm.GetBuffer() + kOrientation)));
    EXPECT_TRUE(LoadU32(dm.GetBuffer() + kFields) & kDmOrientation);
  }
}

TEST(DevMode, HostileDeviceModesLeaveTheSettings) {
  TestStore store;
  GDevMode good(&store, nullptr);
  // 261 (the bin by name) travels only in the private part.
  MPersistentObject* tree = good.GetTree()->DeepCopy();
  static_cast<GStringAttribute*>(StoreFind(tree, 261))->SetText("private");
  ASSERT_EQ(1, good.Pack(tree));
  StoreRelease(tree);
  const std::vector<uint8_t> valid = Bytes(good);
  // A lost node reads as "missing" and a default one as "", so the checks can tell a dropped tree
  // from untouched settings.
  auto privateText = [](GDevModeBase& dm) {
    auto* s = dynamic_cast<GStringAttribute*>(StoreFind(dm.GetTree(), 261));
    return s ? s->GetString() : RWCString("missing");
  };
  {
    // Shows that the unchanged bytes do deliver the text; without this the empty results below
    // would prove nothing.
    GDevMode control(&store, nullptr);
    control.Merge(valid.data(), valid.size());
    EXPECT_EQ(RWCString("private"), privateText(control));
  }
  struct Case {
    const char* name;
    size_t size;
    void (*change)(uint8_t*);
  };
  // Each case spoils one thing. A size of 600 leaves 330 of the 902 data bytes, an extra of 500
  // leaves 450, and 903 is one past the capacity. A stream starting with 0x5A has no zlib header,
  // whose low four bits must be 8. A dmSize of 300 moves the expected private part 80 bytes too
  // far, away from the model name.
  const Case cases[] = {
      {"truncated private part", 600, [](uint8_t*) {}},
      {"declares a short private part", kTotalSize, [](uint8_t* b) { StoreU16(b + kExtra, 500); }},
      {"another driver", kTotalSize, [](uint8_t* b) { b[kModelName] = 'X'; }},
      {"oversized compressed length", kTotalSize,
       [](uint8_t* b) { StoreU16(b + kLengthField, 903); }},
      {"corrupt compressed part", kTotalSize, [](uint8_t* b) { std::memset(b + kData, 0x5A, 40); }},
      {"wrong public size", kTotalSize, [](uint8_t* b) { StoreU16(b + kSize, 300); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = valid;
    c.change(bytes.data());
    GDevMode dm(&store, nullptr);
    // Merge answers 1 even when it refuses the private part, so the answer does not tell whether
    // private settings were taken.
    EXPECT_EQ(1, dm.Merge(bytes.data(), c.size)) << c.name;
    ASSERT_TRUE(dm.GetTree()) << c.name;
    EXPECT_EQ(RWCString(""), privateText(dm)) << c.name;
  }
}

TEST(DevMode, FlaggedApplicationsGetThePublicPart) {
  TestStore store;
  // 0x100 is one of the two bits in kShortDevModeFlags.
  store.UpdateApplicationFlags(0x100);
  GDevMode dm(&store, nullptr);
  // The filler shows where CopyOut stops: byte 220 must still be 0xEE. The extra size is written
  // as 0 to match, so dmSize plus extra is again the 220 bytes given.
  std::vector<uint8_t> out(kTotalSize, 0xEE);
  EXPECT_EQ(kPublicSize, dm.CopyOut(out.data(), out.size()));
  EXPECT_EQ(220, LoadU16(out.data() + kSize));
  EXPECT_EQ(0, LoadU16(out.data() + kExtra));
  EXPECT_EQ(0xEE, out[kPublicSize]);
}

TEST(DevMode, StubBlock) {
  // Both rows fit the larger of 1,172 less dmSize and the stub's 152: 220 gives 952, while 1,100
  // would leave only 72 and so gives 152.
  const struct {
    uint16_t dmSize;
    uint16_t extra;
  } cases[] = {{220, 952}, {1100, 152}};
  for (const auto& c : cases) {
    std::vector<uint8_t> dm(c.dmSize + 152, 0xCC);
    StoreU16(dm.data() + kSize, c.dmSize);
    GDevModeBase::WriteStubBlock(dm.data(), dm.size());
    EXPECT_EQ(c.extra, LoadU16(dm.data() + kExtra));
    EXPECT_EQ(0, std::memcmp(dm.data() + c.dmSize, "KVKV", 4));
    EXPECT_EQ(152, LoadU16(dm.data() + c.dmSize + 4));
    // The last stub byte was 0xCC, so 0 here means the block is written to its end.
    EXPECT_EQ(0, dm[c.dmSize + 151]);
  }
}

TEST(DevMode, ValidateAcceptsAKnownFormName) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  std::vector<uint8_t> bytes = Bytes(dm);
  // Orientation and copies are 0 in the default bytes, so both get ordinary values before the
  // whole is validated.
  StoreU16(bytes.data() + kOrientation, 1);
  StoreU16(bytes.data() + kCopies, 1);
  uint32_t failed = 0;
  EXPECT_EQ(1, dm.Validate(bytes.data(), bytes.size(), 1, &failed));  // "Letter"
  EXPECT_EQ(0u, failed);
  const char16_t unknown[] = u"Foolscap";
  // Nine units are the eight letters and the terminator, which replaces all of "Letter".
  for (size_t i = 0; i < 9; ++i) StoreU16(bytes.data() + kFormName + 2 * i, unknown[i]);
  StoreU16(bytes.data() + kColor, 7);
  EXPECT_EQ(0, dm.Validate(bytes.data(), bytes.size(), 1, &failed));
  // Both bits are expected together: validation goes on after the first bad field.
  EXPECT_EQ(kDmFormName | kDmColor, failed);
  // 40 bytes end before dmSize at offset 68.
  EXPECT_EQ(0, dm.Validate(bytes.data(), 40, 1, &failed));  // too short to hold the header
}

TEST(DevMode, GenericPersistenceBuildsOnlySettingsClasses) {
  // Takes over the object and releases it once written. Flush comes before GetPosition, whose
  // answer trims the buffer to the bytes produced.
  auto written = [](MPersistentObject* object) {
    std::vector<uint8_t> buffer(4096);
    GFileOutStream out(buffer.data(), static_cast<uint32_t>(buffer.size()), 0);
    RWWriteObject(*out.GetStream(), object);
    out.Flush();
    buffer.resize(out.GetPosition());
    StoreRelease(object);
    return buffer;
  };
  uint32_t k = 360;
  auto* tree = new GAttributeComposite(&k);
  tree->AddChild(new GValueAttribute(3, &(k = 291)));
  std::vector<uint8_t> settings = written(tree);
  // A well-formed stream of a persistent class that is not a settings class, so the null below
  // comes from the class it names and not from damaged bytes.
  std::vector<uint8_t> peripheral =
      written(new GPrinter(RWWString(u"x"), nullptr, nullptr, &(k = 76)));
  size_t used = 0;
  MPersistentObject* back = ReadSettingsObject(settings.data(), settings.size(), 0, &used);
  ASSERT_TRUE(back);
  EXPECT_EQ(3, TreeValue(back, 291));
  StoreRelease(back);
  EXPECT_FALSE(ReadSettingsObject(peripheral.data(), peripheral.size(), 0, &used));
}

}  // namespace
