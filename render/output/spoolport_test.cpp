// The spool port and the spooler provider.
#include "render/output/spoolport.h"

#include <gtest/gtest.h>

#include "platform/ddi/ddistate.h"
#include "testing/settingstest.h"

namespace {

// Any handle stands for a printer of the engine's capture.
HANDLE Printer() { return reinterpret_cast<HANDLE>(0x5150); }

class SpoolPortTest : public ::testing::Test {
 protected:
  // Empties the capture for the shared handle, so that exact comparisons see only the bytes of the
  // current test.
  void SetUp() override {
    kvddi::ResetEngine();
    kvddi::ClearWrittenBytes(Printer());
  }
  std::vector<uint8_t> fData = std::vector<uint8_t>(100, 0x5A);
};

TEST_F(SpoolPortTest, TheFirstWriteStartsAnOpenedPort) {
  GNTSpoolPort port(Printer(), u"LPT1:");
  ASSERT_EQ(port.Open(u"doc"), 0);
  uint32_t written = 0;
  // No explicit start comes before this; WriteRaw moves the port from opened to started by itself.
  EXPECT_EQ(port.WriteRaw(fData.data(), 100, &written), 0);
  EXPECT_EQ(written, 100u);
  EXPECT_EQ(port.GetState(), GOutputPort::kStarted);
  EXPECT_EQ(kvddi::WrittenBytes(Printer()), fData);
}

TEST_F(SpoolPortTest, AShortWriteAnswersFiveWithTheCountTaken) {
  GNTSpoolPort port(Printer(), u"LPT1:");
  port.Open(u"doc");
  // The next write falls 40 bytes short, so 100 - 40 = 60 are taken.
  kvddi::FailWrite(1, 40);
  uint32_t written = 0;
  EXPECT_EQ(port.WriteRaw(fData.data(), 100, &written), 5);
  EXPECT_EQ(written, 60u);
  // A short write does not close the port, so the second write below reaches the engine again
  // instead of being refused with 1.
  EXPECT_EQ(port.GetState(), GOutputPort::kStarted);
  kvddi::FailWrite(1);
  EXPECT_EQ(port.WriteRaw(fData.data(), 100, &written), 5);
  EXPECT_EQ(written, 0u);
}

TEST_F(SpoolPortTest, NoHandleClosedAndShutPortsWriteNothingAndSaySo) {
  // Starts at a nonzero value, so the 0 expected below proves that the refusal cleared it.
  uint32_t written = 7;
  GNTSpoolPort none(nullptr, u"LPT1:");
  EXPECT_EQ(none.WriteRaw(fData.data(), 100, &written), 1);
  EXPECT_EQ(written, 0u);
  // Never opened, so the write neither starts it nor reaches the engine.
  GNTSpoolPort closed(Printer(), u"LPT1:");
  EXPECT_EQ(closed.WriteRaw(fData.data(), 100, &written), 1);
  closed.Open(u"doc");
  closed.Shut();
  EXPECT_FALSE(closed.IsValid());
  EXPECT_EQ(closed.Write("abc", &written), 1);
  EXPECT_TRUE(kvddi::WrittenBytes(Printer()).empty());
}

TEST(SpoolerProviderTest, CapabilitiesKindAndStoredForm) {
  GSpoolerProvider provider;
  EXPECT_TRUE(provider.Supports(1));
  // The capabilities are 3, so masks 1 and 3 are covered while 4 is not.
  EXPECT_TRUE(provider.Supports(3));
  EXPECT_FALSE(provider.Supports(4));
  for (RWClassID id : {953, 952, 751}) EXPECT_TRUE(provider.IsKindOf(id)) << id;
  EXPECT_FALSE(provider.IsKindOf(954));
  GSpoolerProvider other;
  EXPECT_TRUE(provider.IsEqualTo(&provider));
  // Equality is identity: two freshly made providers with the same content still differ.
  EXPECT_FALSE(provider.IsEqualTo(&other));
  // The provider base's part, then its own version word.
  auto back = settingstest::ReadBinary(settingstest::SaveBinary(&provider));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->IsA(), 953);
  // The last 4 bytes are the provider's own version word; the 16 before them belong to the base.
  EXPECT_EQ(provider.BinaryStoreSize(), 12u + 4u + 4u);
  EXPECT_EQ(provider.CreateSession(nullptr, "x", 0, u"p"), nullptr);
}

}  // namespace
