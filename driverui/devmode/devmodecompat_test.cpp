// Device modes of other sizes and older drivers: which count as this
// driver's, how far they are read, how an older private part is converted,
// and the printer's names in the device mode.
#include <gtest/gtest.h>

#include <cstring>
#include <istream>
#include <ostream>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "driverui/os/prtkey.h"
#include "framework/object/codec/glzwcodec.h"
#include "framework/object/os/gfileinstream.h"
#include "framework/object/persist/membuf.h"
#include "platform/rw/collect.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/devmodetest.h"

using namespace devmode;

namespace {

using codectest::Bytes;

RWCString TextOf(MPersistentObject* tree, uint32_t key) {
  auto* s = dynamic_cast<GStringAttribute*>(StoreFind(tree, key));
  return s ? s->GetString() : RWCString("missing");
}

// The private part as an older driver wrote it: the tree in the generic
// persistence, LZW-compressed, in a data area just as long as it needs.
std::vector<uint8_t> OlderDeviceMode(GDevModeBase& source, MPersistentObject* tree) {
  std::vector<uint8_t> serial(kWorkBuffer);
  GFileOutStream out(serial.data(), static_cast<uint32_t>(serial.size()), 0);
  RWWriteObject(*out.GetStream(), tree);
  out.Flush();
  std::vector<uint8_t> packed(kWorkBuffer);
  GMemoryInBuf inBuf(serial.data(), out.GetPosition());
  GMemoryOutBuf outBuf(packed.data(), packed.size());
  std::istream input(&inBuf);
  std::ostream output(&outBuf);
  GLzwCodec codec;
  EXPECT_TRUE(codec.Compress(input, output));
  size_t n = static_cast<size_t>(output.tellp());
  EXPECT_LT(n, kDataCapacity - 100);
  std::vector<uint8_t> dm = Bytes(source);
  dm.resize(kData + n);
  std::memcpy(dm.data() + kData, packed.data(), n);
  StoreU16(dm.data() + kExtra, static_cast<uint16_t>(dm.size() - kPublicSize));
  StoreU16(dm.data() + kLengthField, static_cast<uint16_t>(n));
  StoreU16(dm.data() + kCapacityField, static_cast<uint16_t>(n));
  return dm;
}

TEST(DevModeCompat, PrivateHeaderOf46BytesIsEnough) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  const std::vector<uint8_t> whole = Bytes(dm);
  struct Case {
    const char* name;
    size_t size;
    uint16_t extra;
    bool model;  // the model name stays this driver's
    bool compatible;
  } cases[] = {
      {"today's device mode", kTotalSize, 952, true, true},
      {"the private header alone", kPublicSize + 46, 46, true, true},
      {"one byte short of the header", kPublicSize + 45, 45, true, false},
      {"header declared but not given", kPublicSize + 40, 46, true, false},
      {"another driver's", kTotalSize, 952, false, false},
      {"public part only", kPublicSize, 0, true, false},
      {"too short to hold its sizes", 60, 952, true, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = whole;
    StoreU16(bytes.data() + kExtra, c.extra);
    if (!c.model) bytes[kModelName + 3] ^= 0x20;
    EXPECT_EQ(c.compatible ? 1 : 0, dm.IsCompatible(bytes.data(), c.size)) << c.name;
  }
  // Without the settings-tree codec the header words must be today's too.
  TestStore generic(0);
  GDevMode plain(&generic, nullptr);
  std::vector<uint8_t> bytes = Bytes(plain);
  EXPECT_EQ(1, plain.IsCompatible(bytes.data(), bytes.size()));
  StoreU16(bytes.data() + kCapacityField, 800);
  EXPECT_EQ(0, plain.IsCompatible(bytes.data(), bytes.size()));
}

TEST(DevModeCompat, OlderPrivatePartIsConverted) {
  TestStore store;
  GDevMode source(&store, nullptr);
  MPersistentObject* tree = source.GetTree()->DeepCopy();
  static_cast<GValueAttribute*>(StoreFind(tree, 291))->SetValue(7);
  static_cast<GStringAttribute*>(StoreFind(tree, 261))->SetText("older");
  std::vector<uint8_t> dm = OlderDeviceMode(source, tree);
  StoreRelease(tree);
  ASSERT_LT(dm.size(), kTotalSize);

  GDevMode target(&store, nullptr);
  EXPECT_EQ(1, target.IsCompatible(dm.data(), dm.size()));
  EXPECT_EQ(1, target.Merge(dm.data(), dm.size()));
  EXPECT_EQ(7, TreeValue(target.GetTree(), 291));
  EXPECT_EQ(RWCString("older"), TextOf(target.GetTree(), 261));
  // Repacked in today's form.
  std::vector<uint8_t> out = Bytes(target);
  EXPECT_EQ(952, LoadU16(out.data() + kExtra));
  EXPECT_EQ(902, LoadU16(out.data() + kCapacityField));
  GDevMode again(&store, nullptr);
  again.Merge(out.data(), out.size());
  EXPECT_EQ(RWCString("older"), TextOf(again.GetTree(), 261));
}

// An older public part is merged for the fields it holds; a field whose bit
// is set but that lies past dmSize is not read.
TEST(DevModeCompat, ShortPublicPartMergesTheFieldsItHolds) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  const size_t dmSize = kCollate + 2;  // through dmCollate, without the form name
  std::vector<uint8_t> app(dmSize, 0);
  StoreU16(app.data() + kSpec, 0x400);
  StoreU16(app.data() + kSize, static_cast<uint16_t>(dmSize));
  StoreU32(app.data() + kFields, kDmCopies | kDmOrientation | kDmFormName | kDmICMMethod);
  StoreU16(app.data() + kCopies, 5);
  StoreU16(app.data() + kOrientation, 2);
  EXPECT_EQ(1, dm.Merge(app.data(), app.size()));
  EXPECT_EQ(5, TreeValue(dm.GetTree(), 291));
  EXPECT_EQ(90, TreeValue(dm.GetTree(), 265));
  EXPECT_EQ(1, TreeValue(dm.GetTree(), 260));  // the form name was not there to read
  // A part that ends inside dmCopies leaves copies alone.
  std::vector<uint8_t> cut(app.begin(), app.begin() + kCopies + 1);
  StoreU16(cut.data() + kSize, static_cast<uint16_t>(cut.size()));
  GDevMode other(&store, nullptr);
  EXPECT_EQ(1, other.Merge(cut.data(), cut.size()));
  EXPECT_EQ(1, TreeValue(other.GetTree(), 291));
  EXPECT_EQ(90, TreeValue(other.GetTree(), 265));
}

TEST(DevModeCompat, AttachPrinterWritesBothNames) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  EXPECT_EQ(RWWString(u"Corvid"), dm.GetDeviceName());
  EXPECT_EQ(RWWString(u"Corvid 4400"), dm.GetModelName());
  GPrinterKey key(nullptr, RWWString(u"Office colour printer on the second floor, east"),
                  RWWString(u"Corvid 4400 PS"), RWWString(u"LPT1:"), 0);
  dm.AttachPrinter(key);
  EXPECT_EQ(RWWString(u"Office colour printer on the se"), dm.GetDeviceName());  // 31 characters
  EXPECT_EQ(0, LoadU16(dm.GetBuffer() + kDeviceName + 62));
  EXPECT_EQ(RWWString(u"Corvid 4400 PS"), dm.GetModelName());
  EXPECT_EQ(0, dm.GetBuffer()[kModelName + 14]);
  // A device mode of the old model name is no longer this driver's.
  TestStore fresh;
  GDevMode old(&fresh, nullptr);
  std::vector<uint8_t> bytes = Bytes(old);
  EXPECT_EQ(0, dm.IsCompatible(bytes.data(), bytes.size()));
}

TEST(DevModeCompat, FailedPackLeavesNoLengthForTheOldData) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  ASSERT_EQ(1, dm.Pack(nullptr));
  ASSERT_GT(LoadU16(dm.GetBuffer() + kLengthField), 0);
  // A bin name of 3,000 bytes that zlib cannot shrink enough.
  MPersistentObject* tree = dm.GetTree()->DeepCopy();
  std::string noise(3000, ' ');
  uint32_t seed = 12345;
  for (char& c : noise) {
    seed = seed * 1103515245 + 12345;
    c = static_cast<char>(33 + (seed >> 16) % 90);
  }
  static_cast<GStringAttribute*>(StoreFind(tree, 261))->SetText(noise.c_str());
  EXPECT_EQ(0, dm.Pack(tree));
  StoreRelease(tree);
  EXPECT_EQ(0, LoadU16(dm.GetBuffer() + kLengthField));
  // Another device mode merging it reads no stale settings from it.
  std::vector<uint8_t> bytes = Bytes(dm);
  GDevMode other(&store, nullptr);
  EXPECT_EQ(1, other.Merge(bytes.data(), bytes.size()));
  EXPECT_EQ(RWCString(""), TextOf(other.GetTree(), 261));
}

}  // namespace
