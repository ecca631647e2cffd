// Custom sizes: unit conversion and rounding, dots, equality, the margin
// pool, media built from custom sizes, stored forms.
#include "framework/object/paper/custommediasize.h"

#include <gtest/gtest.h>

#include "framework/object/paper/marginpool.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// Pins down custom paper sizes, margin pools and the media built from them by comparing results
// with numbers worked out by hand. The cases climb in layers: unit conversion first, then the size
// object that relies on it, then the pool of margin records, and last the media that combine a
// size, a resolution, an orientation and margins. Stored forms are checked by building bytes by
// hand or by saving and reading back. The two configuration builders supply the margin sources for
// the media cases, and objects returned as raw pointers go straight into a unique_ptr.
TEST(ConvertSize, TableWithRoundingHalvesUp) {
  struct Case {
    int32_t from, to;
    uint32_t in, out;
  } cases[] = {
      {1, 0, 210, 827},     // 826.77
      {1, 2, 210, 82677},   // 82677.17
      {0, 1, 850, 216},     // 215.9
      {0, 3, 850, 215900},  // exact
      {0, 2, 850, 85000},
      {2, 0, 85050, 851},  // 850.5 rounds up
      {2, 0, 85049, 850},
      {2, 1, 85000, 216},
      {2, 3, 1, 3},     // 2.54
      {3, 0, 127, 1},   // 0.5 rounds up
      {3, 1, 1500, 2},  // 1.5 rounds up
      {3, 2, 254, 100},
      {1, 3, 297, 297000},
      {0, 0, 123, 123},
      {7, 1, 123, 123},  // unknown units leave the value
      {1, -1, 123, 123},
      // Products beyond 32 bits neither wrap nor lose the quotient.
      {1, 2, 100000, 39370079},  // 100 m: v x 50000 overflows 32 bits
      {3, 2, 4000000000u, 1574803150},
      {1, 2, 0xFFFFFFFFu, 0xFFFFFFFFu},  // saturates
  };
  for (const Case& c : cases) {
    // Both dimensions start from the same input, so each row checks that width and height go
    // through the same arithmetic.
    uint32_t w = c.in, h = c.in;
    ConvertSize(c.from, c.to, w, h);
    EXPECT_EQ(w, c.out) << c.from << "->" << c.to << " " << c.in;
    EXPECT_EQ(h, c.out);
  }
}

// Covers the path from a stored size to other units and to dots, and back from dots to a size.
// Resolutions apply per axis, so 85000 x 110000 at 300 x 1200 gives 85000 x 300 / 10000 = 2550 and
// 110000 x 1200 / 10000 = 13200.
TEST(GCustomMediaSize, UnitsAndDots) {
  GCustomMediaSize a(16385, "Card", kUnitMillimetre, 210, 297, nullptr);
  a.SetUnit(kUnitMillimetre);
  EXPECT_EQ(a.GetSize(), (GSize32{210, 297}));
  EXPECT_EQ(a.GetSizeInUnit(kUnitHundredthInch), (GSize32{827, 1169}));
  // An unknown unit is still stored as the unit code; only the conversion is left out, so the
  // numbers 210 and 297 stay as they were.
  a.SetUnit(7);
  EXPECT_EQ(a.GetUnit(), 7);
  EXPECT_EQ(a.GetSize(), (GSize32{210, 297}));

  GCustomMediaSize letter(16386, "L", kUnitTenThousandthInch, 85000, 110000, nullptr);
  EXPECT_EQ(letter.GetSizeInDots(600, 600), (GSize32{5100, 6600}));
  EXPECT_EQ(letter.GetSizeInDots(300, 1200), (GSize32{2550, 13200}));
  letter.SetUnit(kUnitHundredthInch);
  EXPECT_EQ(letter.GetSize(), (GSize32{850, 1100}));

  // From dots: 5100 dots at 600 dpi is 850 hundredths, then millimetres.
  GCustomMediaSize fromDots(16387, "D", 600, 600, kUnitMillimetre, 5100, 6600, nullptr);
  EXPECT_EQ(fromDots.GetUnit(), kUnitMillimetre);
  EXPECT_EQ(fromDots.GetSize(), (GSize32{216, 279}));
  // A zero resolution affects its own axis only: the width becomes 0, while the height is still
  // 6600 x 100 / 600 = 1100.
  GCustomMediaSize zeroRes(1, "Z", 0, 600, kUnitHundredthInch, 5100, 6600, nullptr);
  EXPECT_EQ(zeroRes.GetSize(), (GSize32{0, 1100}));

  // The product 4000000000 x 1200 needs more than 32 bits before the division by 10000 brings it
  // back into range.
  GCustomMediaSize huge(1, "H", kUnitTenThousandthInch, 4000000000u, 10, nullptr);
  EXPECT_EQ(huge.GetSizeInDots(1200, 1200).cx, 480000000u);  // no 32-bit wrap
  EXPECT_EQ(a.Accept(nullptr), 0u);
}

// Equality needs the same id, name and physical size, but not the same unit: 210 mm and 210000
// micrometres match. Each unequal object differs from the first in one respect, so a failure
// points at the comparison that broke.
TEST(GCustomMediaSize, Equality) {
  GCustomMediaSize mm(16385, "A4", kUnitMillimetre, 210, 297, nullptr);
  GCustomMediaSize um(16385, "A4", kUnitMicrometre, 210000, 297000, nullptr);
  GCustomMediaSize named(16385, "A4 card", kUnitMillimetre, 210, 297, nullptr);
  GCustomMediaSize other(16386, "A4", kUnitMillimetre, 210, 297, nullptr);
  GCustomMediaSize taller(16385, "A4", kUnitMillimetre, 210, 298, nullptr);
  EXPECT_TRUE(mm.IsEqualTo(&um));
  EXPECT_FALSE(mm.IsEqualTo(&named));
  EXPECT_FALSE(mm.IsEqualTo(&other));
  EXPECT_FALSE(mm.IsEqualTo(&taller));
  GCustomMediaSize copy;
  copy = mm;
  EXPECT_TRUE(copy.IsEqualTo(&mm));
  EXPECT_TRUE(RoundTripsEqual(&mm));

  Bytes g;
  // The hand-built bytes fix the stored order of version, id, name, unit, width and height. Saving
  // the object again must reproduce them exactly, which a mere round trip would not prove.
  g.open(775).attr(276, 4, 1).u32(1).u16(16385).text("A4").u32(1).u32(210).u32(297).close();
  auto back = As<GCustomMediaSize>(ReadBinary(g.s));
  ASSERT_TRUE(back);
  // The size read back equals the micrometre one in id, name and dimensions, so the attribute key
  // alone makes the two unequal.
  EXPECT_FALSE(back->IsEqualTo(&um));  // key 276 against key 0
  EXPECT_EQ(back->GetSize(), (GSize32{210, 297}));
  EXPECT_EQ(SaveBinary(back.get()), g.s);
  RWFile f;
  RWWriteObject(f, back.get());
  // The written object takes six bytes more than BinaryStoreSize reports, so that function must
  // count the object's own data only.
  EXPECT_EQ(f.MemoryContents().size(), 4u + 2u + back->BinaryStoreSize());
}

// Records are addressed by the index that Add returns; a null record is refused with -1 and an
// index past the end gives a null pointer.
TEST(GMarginPool, RecordsAndStoredForm) {
  GMarginPool pool;
  EXPECT_EQ(pool.GetRecord(0), nullptr);
  EXPECT_EQ(pool.Add(nullptr), -1);
  GMarginRecord r;
  r.groups[1].left = 3000;
  EXPECT_EQ(pool.Add(&r), 0);
  // Changing the local record after the first Add shows that the pool keeps a copy: record 0 must
  // still hold 3000 afterwards.
  r.groups[1].left = 4000;
  EXPECT_EQ(pool.Add(&r), 1);
  ASSERT_NE(pool.GetRecord(1), nullptr);
  EXPECT_EQ(pool.GetRecord(0)->groups[1].left, 3000u);
  EXPECT_EQ(pool.GetRecord(2), nullptr);
  GMarginPool copy(pool);
  // Different addresses show that copying a pool duplicates its records and does not share them.
  EXPECT_NE(copy.GetRecord(0), pool.GetRecord(0));
  EXPECT_EQ(copy.RecordCount(), 2u);
  EXPECT_FALSE(pool.IsKindOf(753));

  auto back = As<GMarginPool>(ReadBinary(SaveBinary(&pool)));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->RecordCount(), 2u);
  EXPECT_EQ(back->GetRecord(1)->groups[1].left, 4000u);
  RWFile f;
  RWWriteObject(f, &pool);
  EXPECT_EQ(f.MemoryContents().size(), 4u + 2u + pool.BinaryStoreSize());
  // Writing leaves the file position at the end, so it must go back to the start before the read.
  f.SeekToBegin();
  MPersistentObject* fromFile = nullptr;
  MPersistentObject::ReadFromFile(f, fromFile);
  std::unique_ptr<MPersistentObject> owned(fromFile);
  ASSERT_TRUE(dynamic_cast<GMarginPool*>(fromFile));
  EXPECT_EQ(static_cast<GMarginPool*>(fromFile)->GetRecord(1)->groups[1].left, 4000u);

  // Another version leaves the pool empty; a count far beyond the data
  // fails without allocating for it.
  GMarginPool kept(pool);
  // The pool being restored starts with two records, so a count of 0 proves that the restore
  // discards old contents and not merely that it read nothing.
  Bytes v2;
  v2.root(0, 0).u32(2).u32(1);
  RWbistream in(v2.s.data(), v2.s.size());
  kept.RestoreFromStream(in);
  EXPECT_EQ(kept.RecordCount(), 0u);

  Bytes huge;
  // The count claims 0x40000000 records, but only two words follow it.
  huge.open(1014).root(0, 0).u32(1).u32(0x40000000).u32(1).u32(2).close();
  bool failed = false;
  EXPECT_FALSE(ReadBinary(huge.s, &failed));
  EXPECT_TRUE(failed);
}

// A configuration with the given margin source under it.
std::unique_ptr<GConfiguration> ConfigWithPool(const GMarginRecord& r) {
  auto config = std::make_unique<GConfiguration>();
  uint32_t key = kMarginPoolKey;
  auto* pool = new GMarginPool(&key);
  pool->Add(&r);
  config->AddChild(pool);
  return config;
}

// Adds the first count margins in the order left, top, right, bottom under keys 332 to 335. The
// count must not exceed 4, the length of the value table; a smaller one leaves out the last
// margins.
std::unique_ptr<GConfiguration> ConfigWithPlainMargins(int count) {
  auto config = std::make_unique<GConfiguration>();
  uint32_t key = kPlainMarginsKey;
  auto* node = new GAttributeComposite(&key);
  const int16_t values[] = {2500, 1000, 5000, 2000};  // 0.25, 0.1, 0.5, 0.2 inch
  for (int i = 0; i < count; ++i) {
    uint32_t k = 332 + static_cast<uint32_t>(i);
    node->AddChild(new GValueAttribute(values[i], &k));
  }
  config->AddChild(node);
  return config;
}

// At 600 dpi the letter size is 5100 x 6600 dots, and 90 degrees swaps the two. Without a
// configuration the imageable area equals the whole sheet.
TEST(MediumFromCustomSize, SizesMarginsAndOrientation) {
  GCustomMediaSize letter(16390, "Custom", kUnitTenThousandthInch, 85000, 110000, nullptr);
  std::unique_ptr<GMedia> m(MediumFromCustomSize(letter, nullptr, 600, 600, 90));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetPaperSize(), (GSize16{6600, 5100}));
  EXPECT_EQ(m->GetImageableSize(), (GSize16{6600, 5100}));
  EXPECT_EQ(m->GetPaperId(), 16390);
  EXPECT_EQ(m->GetKey(), 190u);
  EXPECT_EQ(m->GetOrientation(), 90);
  EXPECT_EQ(m->GetName(), "Custom");

  GMarginRecord r;
  r.groups[0] = {5000, 0, 0, 0};
  // Pool margins are in micrometres, and group 1 serves 90 degrees while group 0 serves 0 degrees.
  // Conversion goes through ten-thousandths of an inch: 3000 becomes 1181, then 1181 x 600 / 10000
  // is cut to 70 dots. The right margin of 25400 is one inch, or 600 dots.
  r.groups[1] = {3000, 2540, 25400, 0};  // 3 mm, 0.1 inch, 1 inch
  auto pooled = ConfigWithPool(r);
  std::unique_ptr<GMedia> turned(MediumFromCustomSize(letter, pooled.get(), 600, 600, 90));
  EXPECT_EQ(turned->GetImageableOrigin(), (GPoint16{70, 60}));  // 1181 ten-thousandths = 70.86 dots
  EXPECT_EQ(turned->GetImageableSize(), (GSize16{6600 - 600 - 70, 5100 - 60}));
  std::unique_ptr<GMedia> upright(MediumFromCustomSize(letter, pooled.get(), 600, 600, 0));
  EXPECT_EQ(upright->GetImageableOrigin(), (GPoint16{118, 0}));  // 5 mm
  // An angle of 45 degrees matches no margin group, so the medium gets no margins.
  std::unique_ptr<GMedia> slanted(MediumFromCustomSize(letter, pooled.get(), 600, 600, 45));
  EXPECT_EQ(slanted->GetImageableOrigin(), (GPoint16{0, 0}));

  auto plain = ConfigWithPlainMargins(4);
  // Plain margins are already in ten-thousandths of an inch, so 2500 gives 150 dots and 5000 gives
  // 300.
  std::unique_ptr<GMedia> p(MediumFromCustomSize(letter, plain.get(), 600, 600, 0));
  EXPECT_EQ(p->GetImageableOrigin(), (GPoint16{150, 60}));
  EXPECT_EQ(p->GetImageableSize(), (GSize16{5100 - 150 - 300, 6600 - 60 - 120}));
  // With the bottom margin absent, the other three are ignored as well; a partial set counts as no
  // margins.
  auto three = ConfigWithPlainMargins(3);
  std::unique_ptr<GMedia> none(MediumFromCustomSize(letter, three.get(), 600, 600, 0));
  EXPECT_EQ(none->GetImageableOrigin(), (GPoint16{0, 0}));
  EXPECT_EQ(none->GetImageableSize(), (GSize16{5100, 6600}));
}

// A regression: sizes used to be cut to 16 bits, so a large custom size at
// 1200 dpi came out negative.
TEST(MediumFromCustomSize, LargeSizeAtHighResolutionStaysRight) {
  GCustomMediaSize banner(16391, "Banner", kUnitTenThousandthInch, 170000, 360000,
                          nullptr);  // 17 x 36 in
  // At 1200 dpi the height would be 43200 dots, above the signed 16-bit limit of 32767. Half the
  // resolution gives 10200 x 21600, which fits, so the medium must report 600 dpi along with those
  // dots.
  std::unique_ptr<GMedia> m(MediumFromCustomSize(banner, nullptr, 1200, 1200, 0));
  ASSERT_TRUE(m);
  GSize16 size = m->GetPaperSize();
  ASSERT_GT(size.cx, 0);
  ASSERT_GT(size.cy, 0);
  // The real dimensions survive: dots / resolution in inches.
  EXPECT_EQ(size.cx * 10000 / m->GetXResolution(), 170000);
  EXPECT_EQ(size.cy * 10000 / m->GetYResolution(), 360000);
  EXPECT_EQ(m->GetXResolution(), 600);

  // At 600 dpi the longer side is 21600 dots and fits, so the requested resolution is kept and
  // only the turn by 90 degrees swaps the sides.
  std::unique_ptr<GMedia> fits(MediumFromCustomSize(banner, nullptr, 600, 600, 90));
  EXPECT_EQ(fits->GetPaperSize(), (GSize16{21600, 10200}));
  EXPECT_EQ(fits->GetXResolution(), 600);
}

// Unequal resolutions show which axis each one scales: width 8.5 x 300 = 2550 and height 11 x 1200
// = 13200. The turn by 270 degrees then swaps the dots, while the reported resolutions stay 300
// and 1200.
TEST(MediumFromCustomSize, EntryPointsReadTheSettings) {
  GCustomMediaSize letter(16390, "Custom", kUnitTenThousandthInch, 85000, 110000, nullptr);
  GAttributeComposite settings;
  uint32_t nodeKey = kResolutionNodeKey, xKey = 323, yKey = 324, oKey = kOrientationKey;
  auto* node = new GAttributeComposite(&nodeKey);
  node->AddChild(new GValueAttribute(300, &xKey));
  node->AddChild(new GValueAttribute(1200, &yKey));
  settings.AddChild(node);
  settings.AddChild(new GValueAttribute(270, &oKey));
  std::unique_ptr<GMedia> job(MediumFromJobSettings(letter, nullptr, &settings));
  EXPECT_EQ(job->GetXResolution(), 300);
  EXPECT_EQ(job->GetYResolution(), 1200);
  EXPECT_EQ(job->GetOrientation(), 270);
  EXPECT_EQ(job->GetPaperSize(), (GSize16{13200, 2550}));

  // The resolution passed in wins over the 300 x 1200 held in the settings; only the orientation
  // still comes from them.
  std::unique_ptr<GMedia> ui(MediumFromUserSettings(letter, nullptr, &settings, 600, 600));
  EXPECT_EQ(ui->GetOrientation(), 270);
  EXPECT_EQ(ui->GetPaperSize(), (GSize16{6600, 5100}));
  std::unique_ptr<GMedia> bare(MediumFromJobSettings(letter, nullptr, nullptr));
  EXPECT_EQ(bare->GetXResolution(), 600);
  EXPECT_EQ(bare->GetOrientation(), 0);
}

}  // namespace
