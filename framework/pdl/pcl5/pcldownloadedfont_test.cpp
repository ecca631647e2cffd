// The PCL 5 code mapper, download records and their soft-font ids.
#include "framework/pdl/pcl5/pcldownloadedfont.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/pdl/pcl5/pcl5e.h"

namespace {

// A device that records what the records ask of it.
class FontHostDouble : public GDownloadedFontDevice, public GPclFontHost {
 public:
  void ReserveDeviceMemory(uint32_t bytes) override { reserved += bytes; }
  void ReleaseDeviceMemory(uint32_t bytes) override { released += bytes; }
  void RemoveDownloadedFont(const RWWString&) override { ++removedByName; }
  // The counter is raised before it is answered, so starting one below kFirstSoftFontId makes the
  // first id 1001.
  int32_t NextSoftFontId() override { return ++last; }
  void ResetSoftFontIds() override { last = kFirstSoftFontId - 1; }
  void DeleteFont(int32_t id) override { deleted.push_back(id); }

  uint32_t reserved = 0, released = 0;
  int removedByName = 0;
  int32_t last = kFirstSoftFontId - 1;
  std::vector<int32_t> deleted;
};

TEST(PclCharCodeMapper, ModeOneMapsFrom128To0x8000) {
  GPclCharCodeMapper m;
  m.SetRange(1);
  EXPECT_EQ(m.Map(65), 65);
  EXPECT_EQ(m.Map(127), 127);
  // New codes follow the order of first use, not the size of the code; asking for 200 again finds
  // its entry and uses up nothing.
  EXPECT_EQ(m.Map(200), 32768);
  EXPECT_EQ(m.Map(300), 32769);
  EXPECT_EQ(m.Map(200), 32768);
  // The offset is 0xFFFF - 128 = 0xFF7F, which falls in page 255, the last of the table.
  EXPECT_EQ(m.Map(0xFFFF), 32770);  // the last page of offsets exists
}

TEST(PclCharCodeMapper, ModeZeroMapsFrom256InOrder) {
  GPclCharCodeMapper m;
  m.SetRange(0);
  EXPECT_EQ(m.GetFirstMappedCode(), 256);
  EXPECT_EQ(m.Map(200), 200);
  EXPECT_EQ(m.Map(300), 256);
  EXPECT_EQ(m.Map(400), 257);
  EXPECT_EQ(m.Map(300), 256);
  // Reset drops the assigned codes and restarts the counter, so 400, which had 257, is now first
  // and gets 256.
  m.Reset();
  EXPECT_EQ(m.Map(400), 256);
}

TEST(PclCharCodeMapper, UsedUpRangeLeavesCharactersOutAndNeverWraps) {
  GPclCharCodeMapper m;
  m.SetRange(1);
  // 0x8000 to 0xFFFF: 32,768 new codes, then none.
  uint32_t handed = 0;
  // The last code mapped is 128 + 32767 = 32895, which gets 0xFFFF. The next one below is the
  // first to be refused.
  for (uint32_t c = 128; c <= 0xFFFF && handed < 32768; ++c, ++handed)
    ASSERT_EQ(m.Map(static_cast<uint16_t>(c)), 0x8000 + handed);
  EXPECT_EQ(m.Map(static_cast<uint16_t>(128 + 32768)), GPclCharCodeMapper::kNoCode);
  EXPECT_EQ(m.Map(128), 0x8000);  // earlier codes keep theirs
  EXPECT_EQ(m.Map(static_cast<uint16_t>(128 + 32768)), GPclCharCodeMapper::kNoCode);

  GPclCharCodeMapper zero;
  zero.SetRange(0);
  // Asked in ascending order, each code meets a counter of its own value and maps to itself. Even
  // 0xFFFF still gets a code; the range is used up only after it.
  for (uint32_t c = 256; c <= 0xFFFF; ++c) ASSERT_EQ(zero.Map(static_cast<uint16_t>(c)), c);
}

TEST(PclDownloadedFont, IdsComeFromTheDeviceCounterOnFirstRequest) {
  FontHostDouble host;
  GPclDownloadedFontRef a(&host);
  GPclDownloadedFontRef b(&host);
  EXPECT_EQ(a.GetSoftFontId(), 1001);
  EXPECT_EQ(a.GetSoftFontId(), 1001);
  // Both records draw from the host's one counter, so the page id follows the id already given to
  // a. The page is the code's high byte, 0x01 for both 0x0141 and 0x01FF.
  EXPECT_EQ(b.GetPageSoftFontId(0x0141), 1002);
  EXPECT_EQ(b.GetPageSoftFontId(0x01FF), 1002);  // same page of 256 codes
  EXPECT_EQ(b.GetPageSoftFontId(0x0200), 1003);
  EXPECT_EQ(b.ResetSoftFontIds(), 1);
  GPclDownloadedFontRef c(&host);
  EXPECT_EQ(c.GetSoftFontId(), 1001);
}

TEST(PclDownloadedFont, EachDeviceCountsItsOwnIds) {
  GPcl5e first, second;
  GPclDownloadedFontRef a(&first);
  GPclDownloadedFontRef b(&second);
  EXPECT_EQ(a.GetSoftFontId(), 1001);
  EXPECT_EQ(b.GetSoftFontId(), 1001);
  // The device's counter runs on from the first record's 1001, untouched by the other device.
  GPclDownloadedFontRef a2(&first);
  EXPECT_EQ(a2.GetSoftFontId(), 1002);
  first.ResetSoftFontIds();
  GPclDownloadedFontRef a3(&first);
  EXPECT_EQ(a3.GetSoftFontId(), 1001);
}

TEST(PclDownloadedFont, ReleaseDeletesBothPagesAndKeepsTheirIds) {
  FontHostDouble host;
  GPclDownloadedFontRef ref(&host);
  int32_t low = ref.GetPageSoftFontId(0x0041);
  int32_t high = ref.GetPageSoftFontId(0x8041);
  ref.SetPageDownloaded(0x0041);
  ref.SetPageDownloaded(0x8041);
  // Release does nothing for a record without bytes, so some must be charged for the deletion to
  // happen.
  ref.AddBytes(500);
  ref.AddGlyph(0x41);
  ref.Release();
  // Pages are deleted in ascending order of their high byte, 0x00 before 0x80.
  EXPECT_EQ(host.deleted, (std::vector<int32_t>{low, high}));
  EXPECT_EQ(host.released, 500u);
  EXPECT_EQ(host.removedByName, 0);
  EXPECT_EQ(ref.GetBytes(), 0u);
  EXPECT_FALSE(ref.HasGlyph(0x41));
  EXPECT_FALSE(ref.IsPageDownloaded(0x0041));
  EXPECT_FALSE(ref.IsPageDownloaded(0x8041));
  // Sent again, the pages keep their ids.
  EXPECT_EQ(ref.GetPageSoftFontId(0x0041), low);
  EXPECT_EQ(ref.GetPageSoftFontId(0x8041), high);
  ref.Release();  // nothing charged: nothing deleted again
  EXPECT_EQ(host.deleted.size(), 2u);
}

TEST(PclDownloadedFont, ReleaseOfAWholeFontClearsItsId) {
  FontHostDouble host;
  GPclDownloadedFontRef ref(&host);
  int32_t id = ref.GetSoftFontId();
  ref.AddBytes(10);
  ref.Release();
  EXPECT_EQ(host.deleted, (std::vector<int32_t>{id}));
  EXPECT_EQ(ref.GetSoftFontId(), id + 1);  // a new download, a new id
}

TEST(PclDownloadedFont, ResidentAndDeviceLessRecordsOnlyClearCounts) {
  FontHostDouble host;
  GPclDownloadedFontRef resident(&host);
  // The id is drawn first so that only the resident mark can be what stops the deletion.
  resident.GetSoftFontId();
  resident.SetPermanent(GDownloadedFont::kResident);
  resident.AddBytes(7);
  resident.Release();
  EXPECT_TRUE(host.deleted.empty());
  EXPECT_EQ(host.released, 7u);

  // The cast picks the device constructor; a plain nullptr would fit the record constructor just
  // as well.
  GPclDownloadedFontRef alone(static_cast<GDownloadedFontDevice*>(nullptr));
  EXPECT_EQ(alone.GetSoftFontId(), 0);
  alone.AddBytes(3);
  alone.Release();
  EXPECT_EQ(alone.GetBytes(), 0u);
}

TEST(PclDownloadedFont, CopiesShareTheRecord) {
  FontHostDouble host;
  auto ref = std::make_unique<GPclDownloadedFontRef>(&host);
  ref->MarkSent();
  std::unique_ptr<GPclDownloadedFontRef> copy(ref->Copy());
  // The original goes first: the copy alone must keep the record alive, with its sent mark and a
  // use count of 1.
  ref.reset();
  EXPECT_EQ(static_cast<GPclDownloadedFont*>(copy->GetRecord())->IsSent(), 1);
  EXPECT_EQ(copy->GetRecord()->GetUseCount(), 1u);
}

}  // namespace
