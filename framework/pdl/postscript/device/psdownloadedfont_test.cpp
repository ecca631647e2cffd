// The PostScript download records and list: outline matches by the stored
// request, font ids from the device, release and eviction.
#include "framework/pdl/postscript/device/psdownloadedfont.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/downloadtest.h"
#include "testing/fonttest.h"

using namespace fonttest;

namespace {

// The memory device with the PostScript font ids and removal commands.
class FontDevice : public downloadtest::MemoryDevice, public GPSFontDevice {
 public:
  // The counter is raised before it is returned, so the first id is 1, and it is 1 again after
  // ResetFontIds has put the counter back to 0.
  uint32_t NextFontId() override { return ++ids; }
  void ResetFontIds() override { ids = 0; }
  void WriteFontRemoval(int16_t slot, int32_t kind) override { removals.push_back({slot, kind}); }
  uint32_t ids = 0;
  std::vector<std::pair<int16_t, int32_t>> removals;
};

constexpr auto Download = downloadtest::Download<GPSDownloadedFontRef>;

// An outline font with the requested weight, italic and second angle.
std::unique_ptr<TestFont> Outline(uint16_t weight, int32_t italic, double angle,
                                  uint32_t requestValue2 = 0) {
  GFontDescription d = Description();
  GFontRequest r;
  r.requestedWeight = weight;
  r.requestedItalic = italic;
  r.secondAngle.Set(static_cast<float>(angle));
  r.requestValue2 = requestValue2;
  auto* imp = MakeImp(nullptr, d, r);
  imp->kind = 2;
  return std::make_unique<TestFont>(imp, nullptr);
}

TEST(PSDownloadedFontList, OutlineMatchFollowsTheStoredRequestValue) {
  // Each row probes a download of weight 400, italic 0 and second angle 10. With 2 stored, a
  // change in one of the three loses the match. With 4 stored, angle 20 still matches but weight
  // 700 or italic 1 does not. With 0 or 7, even a probe that differs in all three is found.
  struct Case {
    uint32_t stored;  // request value 2 of the download
    uint16_t weight;
    int32_t italic;
    double angle;
    bool found;
  } cases[] = {
      {2, 400, 0, 10, true},  {2, 400, 0, 20, false}, {2, 700, 0, 10, false},
      {2, 400, 1, 10, false}, {4, 400, 0, 20, true},  {4, 700, 0, 10, false},
      {4, 400, 1, 10, false}, {0, 700, 1, 20, true},  {7, 700, 1, 20, true},
  };
  for (const Case& c : cases) {
    // A fresh device and list for each row keep a record of an earlier row from being found by a
    // later one.
    FontDevice device;
    GPSDownloadedFontList list;
    auto stored = Outline(400, 0, 10, c.stored);
    Download(list, device, *stored, GDownloadedFont::kOutline, 100, 1, u"1TTArial");
    // The probe keeps the default request value 0, so only the value stored with the download can
    // choose the rule.
    auto probe = Outline(c.weight, c.italic, c.angle);
    EXPECT_EQ(list.Find(*probe) != nullptr, c.found)
        << c.stored << " " << c.weight << " " << c.italic << " " << c.angle;
  }
}

TEST(PSDownloadedFont, ReleaseRemovesTheSlotOfItsNameAndEmptiesTheGlyphs) {
  FontDevice device;
  GPSDownloadedFontList list;
  auto font = Outline(400, 0, 0);
  auto* record = Download(list, device, *font, GDownloadedFont::kType42, 500, 1, u"12TTArial");
  record->AddGlyph(65);
  record->AddGlyphCount(1);
  EXPECT_EQ(record->GetFontId(), 1u);
  EXPECT_EQ(record->GetFontId(), 1u);  // kept once drawn
  record->Release();
  // Slot 12 comes from the digits leading "12TTArial", and 4 is the kind the record was downloaded
  // with, kType42.
  EXPECT_EQ(device.removals, (std::vector<std::pair<int16_t, int32_t>>{{12, 4}}));
  EXPECT_EQ(record->GetBytes(), 0u);
  EXPECT_EQ(record->GetGlyphCount(), 0);
  EXPECT_EQ(record->HasGlyph(65), 0);
  EXPECT_EQ(device.reserved, 0u);
  // A second release has no bytes to give back and writes nothing.
  record->Release();
  EXPECT_EQ(device.removals.size(), 1u);
  // The id was given up; the next one comes from the device's counter.
  EXPECT_EQ(record->GetFontId(), 2u);
  // The restart acts on the counter that the device shares among its records. The first record had
  // drawn 2, yet the next record to ask starts again at 1.
  EXPECT_EQ(record->ResetFontIds(), 1);
  auto* other = Download(list, device, *font, GDownloadedFont::kOutline, 10, 2, u"3TT");
  EXPECT_EQ(other->GetFontId(), 1u);
}

TEST(PSDownloadedFont, ResidentRecordsAreNotRemoved) {
  FontDevice device;
  GPSDownloadedFontList list;
  auto font = Outline(400, 0, 0);
  // The name "5" would give a slot to remove, so only the resident kind can keep the removal from
  // being written. The bytes are given back all the same.
  auto* record = Download(list, device, *font, GDownloadedFont::kResident, 50, 1, u"5");
  record->Release();
  EXPECT_TRUE(device.removals.empty());
  EXPECT_EQ(record->GetBytes(), 0u);
}

TEST(PSDownloadedFont, FontNumbers) {
  struct Case {
    const char16_t* name;
    int16_t number;
  } cases[] = {{u"12TTArial", 12},
               {u"-7BM", -7},
               {u"TT", 0},
               {u"", 0},
               {u"0000000000000000000000000000009", 9},
               {u"99999999", 32767}};
  // Digits after the sign are read up to the first other character, and a name without leading
  // digits gives 0. A number too large for 16 bits stops at 32767 instead of wrapping.
  for (const Case& c : cases) EXPECT_EQ(PSParseFontNumber(c.name), c.number);
}

TEST(PSDownloadedFontList, EvictionReachesType42AndReleaseAllEmptiesTheNumbers) {
  FontDevice device;
  GPSDownloadedFontList list;
  auto font = Outline(400, 0, 0);
  Download(list, device, *font, GDownloadedFont::kOutline, 100, 5, u"1");
  auto* type42 = Download(list, device, *font, GDownloadedFont::kType42, 300, 2, u"2");
  Download(list, device, *font, GDownloadedFont::kResident, 50, 1, u"3");
  // The Type 42 record, downloaded with 2, goes before the outline with 5. The resident record has
  // the lowest value, 1, and is still passed over.
  EXPECT_EQ(list.EvictLeastRecentlyUsed(), 300u);
  EXPECT_EQ(type42->GetBytes(), 0u);
  EXPECT_EQ(list.EvictLeastRecentlyUsed(), 100u);
  EXPECT_EQ(list.EvictLeastRecentlyUsed(), 0u);  // resident fonts stay

  list.AddNumber(42);
  EXPECT_EQ(list.TestNumber(42), 1);
  list.ReleaseAll();
  EXPECT_EQ(list.TestNumber(42), 0);
}

}  // namespace
