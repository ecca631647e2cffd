// Downloaded-font lists and the PCL XL download records.
#include "framework/pdl/pclxl/xldownloadedfont.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/downloadtest.h"
#include "testing/fonttest.h"

using namespace fonttest;

namespace {

using downloadtest::MemoryDevice;
// After the kind come the record's size in bytes, its use stamp and the name that the device logs
// on removal.
constexpr auto Download = downloadtest::Download<GXLDownloadedFontRef>;

// A font of a kind (bit 0 bitmap, bit 1 outline) and an encoding.
std::unique_ptr<TestFont> Font(uint32_t kind, int32_t encoding, uint32_t flags = 0) {
  GFontDescription d = Description();
  d.encoding = encoding;
  GFontRequest r;
  r.flags = flags;
  auto* imp = MakeImp(nullptr, d, r);
  imp->kind = kind;
  return std::make_unique<TestFont>(imp, nullptr);
}

// Two outline fonts that differ only in encoding must keep separate records, and a hit must also
// be attached to the font that asked.
TEST(XLDownloadedFontList, FindsByEncodingAndKind) {
  MemoryDevice device;
  GXLDownloadedFontList list;
  auto latin = Font(2, 4), cyrillic = Font(2, 14);
  auto* first = Download(list, device, *latin, GDownloadedFont::kOutline, 100, 1, u"A");
  auto* second = Download(list, device, *cyrillic, GDownloadedFont::kOutline, 200, 2, u"B");
  EXPECT_EQ(2u, list.GetCount());
  // A fresh font object with the same description, so the match has to come from the list and not
  // from the object that was downloaded.
  auto again = Font(2, 14);
  GDownloadedFontRef* found = list.Find(*again);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(second->GetRecord(), found->GetRecord());
  EXPECT_EQ(found, again->GetDownloadedFont());  // attached to the font
  EXPECT_EQ(first->GetRecord(), list.Find(*Font(2, 4))->GetRecord());
  EXPECT_EQ(nullptr, list.Find(*Font(1, 4)));     // a bitmap font needs a bitmap download
  EXPECT_EQ(nullptr, list.Find(*Font(2, 4, 2)));  // a resident request needs kind 1
  EXPECT_EQ(300u, list.GetTotalBytes());
}

// Bitmap and resident records match only at the same realisation, unlike outlines.
TEST(XLDownloadedFontList, BitmapAndResidentMatchesNeedTheSameRealisation) {
  MemoryDevice device;
  GXLDownloadedFontList list;
  auto bitmap = Font(1, 4);
  // Flag 2 in the request makes this a resident lookup even though the font's kind is outline.
  auto resident = Font(2, 4, 2);
  Download(list, device, *bitmap, GDownloadedFont::kBitmap, 10, 1, u"bmp");
  Download(list, device, *resident, GDownloadedFont::kResident, 0, 1, u"res");
  EXPECT_NE(nullptr, list.Find(*Font(1, 4)));
  EXPECT_NE(nullptr, list.Find(*Font(2, 4, 2)));
  GFontDescription taller = Description();
  // Only the em height differs from the downloaded bitmap, which is enough to refuse it.
  taller.emHeight = 120;
  auto* imp = MakeImp(nullptr, taller);
  imp->kind = 1;
  TestFont tall(imp, nullptr);
  EXPECT_EQ(nullptr, list.Find(tall));
}

TEST(XLDownloadedFontList, ReleaseAllKeepsNodesAndEvictionPicksTheOldestDownload) {
  MemoryDevice device;
  GXLDownloadedFontList list;
  auto font = Font(2, 4);
  auto resident = Font(2, 4, 2);
  Download(list, device, *resident, GDownloadedFont::kResident, 50, 0, u"res");
  Download(list, device, *font, GDownloadedFont::kOutline, 100, 7, u"new");
  Download(list, device, *Font(1, 4), GDownloadedFont::kBitmap, 30, 3, u"old");
  // This record has the oldest stamp but holds no bytes, so evicting it would free nothing.
  Download(list, device, *Font(2, 16), GDownloadedFont::kOutline, 0, 1, u"empty");
  // 50 + 100 + 30 + 0: the resident font's bytes count here too.
  EXPECT_EQ(180u, device.reserved);
  EXPECT_EQ(30u,
            list.EvictLeastRecentlyUsed());  // stamp 3; never the resident one or the empty record
  EXPECT_EQ(100u, list.EvictLeastRecentlyUsed());
  // The resident font's 50 bytes are still held, yet there is nothing left to evict.
  EXPECT_EQ(0u, list.EvictLeastRecentlyUsed());
  EXPECT_EQ((std::vector<std::u16string>{u"old", u"new"}), device.removed);
  list.ReleaseAll();
  EXPECT_EQ(0u, list.GetTotalBytes());
  EXPECT_EQ(0u, device.reserved);
  EXPECT_EQ(2u, device.removed.size());        // the resident font stays on the printer
  // Eviction took this font's bytes and removed it from the device, but its node stays in the
  // list.
  EXPECT_NE(nullptr, list.Find(*Font(2, 4)));  // still found
  EXPECT_NE(nullptr, list.Find(*Font(2, 4, 2)));
}

TEST(XLDownloadedFontRef, SharesOneRecordWithTheVerticalFlag) {
  MemoryDevice device;
  auto ref = std::make_unique<GXLDownloadedFontRef>(&device);
  EXPECT_EQ(0, ref->GetVerticalMetrics());
  std::unique_ptr<GXLDownloadedFontRef> copy(ref->Copy());
  copy->SetVerticalMetrics(1);
  EXPECT_EQ(1, ref->GetVerticalMetrics());
  // Both references count on the one record, so it must outlive the first of them.
  EXPECT_EQ(2u, ref->GetRecord()->GetUseCount());
  ref.reset();
  EXPECT_EQ(1u, copy->GetRecord()->GetUseCount());
  // A new record that has not been downloaded has the font id -1.
  EXPECT_EQ(-1, copy->GetDeviceFontId());
}

}  // namespace
