// Media, the media pool's searches, the optional-media and booklet lists.
#include "framework/object/paper/mediapool.h"

#include <gtest/gtest.h>

#include "framework/object/paper/optmediacomposite.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// The caller owns the new medium and hands it to a pool or a unique_ptr. The imageable area is 200
// narrower and 300 lower than the paper, with its origin at 100, 100, so the right margin is 100
// and the bottom margin 200.
GMedia* Medium(int16_t paperId, int16_t w, int16_t h, int32_t orientation = 0, uint16_t xres = 600,
               uint16_t yres = 600, const char* name = "m") {
  return new GMedia(name, {w, h}, {static_cast<int16_t>(w - 200), static_cast<int16_t>(h - 300)},
                    {100, 100}, orientation, paperId, xres, yres, nullptr, 0, nullptr, nullptr);
}

TEST(GMedia, DerivedEdgesAndMargins) {
  uint32_t key = 190;
  GMedia m("A4", {4960, 7016}, {4760, 6716}, {120, 100}, 90, 9, 600, 600, &key, 3, "first",
           "second");
  // The edges are 120 + 4760 = 4880 and 100 + 6716 = 6816, which leaves 4960 - 4880 = 80 and 7016
  // - 6816 = 200 as margins.
  EXPECT_EQ(m.GetImageableRect(), (GRect16{120, 100, 4880, 6816}));
  EXPECT_EQ(m.GetImageableEnd(), (GPoint16{4880, 6816}));
  EXPECT_EQ(m.GetRightBottomMargins(), (GSize16{80, 200}));
  GMedia d;
  EXPECT_EQ(d.GetXResolution(), 600);
  EXPECT_EQ(d.GetYResolution(), 600);
  EXPECT_EQ(d.GetName(), "");
  EXPECT_TRUE(d.IsKindOf(1002) && d.IsKindOf(753) && d.IsKindOf(751));
  // The target starts with default values and no key given, so the checks below show that
  // assignment brings over the attribute part as well as the fields.
  d = m;
  EXPECT_TRUE(d.IsEqualTo(&m));
  EXPECT_EQ(d.GetKey(), 190u);
}

TEST(GMedia, EqualityCoversEveryField) {
  std::unique_ptr<GMedia> base(Medium(9, 4960, 7016));
  // Each change is made to a fresh copy, so the cases do not build on one another and base stays
  // as it was.
  auto differs = [&](auto change) {
    GMedia other(*base);
    change(other);
    return !other.IsEqualTo(base.get());
  };
  // The control case: an unchanged copy is equal, so the differences found below come from the
  // change and not from copying.
  EXPECT_FALSE(differs([](GMedia&) {}));
  EXPECT_TRUE(differs([](GMedia& m) { m.SetPaperId(10); }));
  EXPECT_TRUE(differs([](GMedia& m) { m.SetFurtherValue(1); }));
  EXPECT_TRUE(differs([](GMedia& m) { m.SetSecondText(RWCString("x")); }));
  EXPECT_TRUE(differs([](GMedia& m) { m.SetFirstText(RWCString("x")); }));
  EXPECT_TRUE(differs([](GMedia& m) { m.SetKey(4); }));
  std::unique_ptr<GMedia> fine(Medium(9, 4960, 7016, 0, 1200, 600));
  EXPECT_FALSE(fine->IsEqualTo(base.get()));  // x resolution only

  // Equality matters to the pool as well: these two differ in x resolution alone and must not be
  // taken for the same medium.
  GMediaPool pool;
  pool.AddChild(Medium(9, 4960, 7016));
  pool.AddChild(Medium(9, 4960, 7016, 0, 1200, 600));
  EXPECT_EQ(pool.Count(), 2u);  // both kept
}

TEST(NormalizeAngle, Table) {
  struct Case {
    // The pairs cover both signs, exact multiples and more than one turn: 719 is 360 + 359, and -1
    // comes out as 359.
    int32_t in, out;
  } cases[] = {{0, 0}, {90, 90}, {450, 90}, {-90, 270}, {-1, 359}, {-360, 0}, {360, 0}, {719, 359}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeAngle(c.in), c.out) << c.in;
}

TEST(GMediaPool, SearchByOrientationResolutionAndRange) {
  GMediaPool pool;
  pool.AddChild(Medium(1, 200, 300));
  pool.AddChild(Medium(2, 201, 300));
  pool.AddChild(Medium(3, 150, 150, 90));
  pool.AddChild(Medium(4, 100, 100, 0, 300, 300));
  pool.AddChild(Medium(5, 100, 100));

  // Media 1 and 5 lie exactly on the upper and lower limit, so they test that both ends are
  // included. Medium 3 fits by size and fails on orientation alone, medium 4 on resolution alone.
  auto it = pool.CreateSearchIterator(0, 600, 600, {100, 100}, {200, 300});
  std::vector<int16_t> ids;
  while (it->Next()) ids.push_back(static_cast<GMedia*>(it->Current())->GetPaperId());
  EXPECT_EQ(ids, (std::vector<int16_t>{1, 5}));  // 201 x 300 is out, as are 90 degrees and 300 dpi
  ASSERT_TRUE(it->Next());                       // starts over after the end
  EXPECT_EQ(static_cast<GMedia*>(it->Current())->GetPaperId(), 1);
  // Without the reset the next stop would be medium 5, since the iterator stands on medium 1.
  it->Reset();
  ASSERT_TRUE(it->Next());
  EXPECT_EQ(static_cast<GMedia*>(it->Current())->GetPaperId(), 1);
}

TEST(GMediaPool, FindMedium) {
  GMediaPool pool;
  // The pointer is kept because the pool holds this very object, which lets the checks below
  // compare addresses. The pool owns it once it is added.
  GMedia* first = Medium(9, 4960, 7016, 0, 600, 600, "first");
  pool.AddChild(first);
  pool.AddChild(Medium(9, 4960, 7016, 0, 600, 600, "second"));
  pool.AddChild(Medium(9, 7016, 4960, 90));
  pool.AddChild(Medium(1, 9920, 14032, 0, 1200, 1200));
  pool.AddChild(first);  // the same object is not added twice
  EXPECT_EQ(pool.Count(), 4u);

  // The media named "first" and "second" both fit the first case, and pool order decides. Angle
  // 360 finds nothing, as the search does not normalize: a caller with such an angle has to pass
  // it through NormalizeAngle. In the fourth case only the y resolution is wrong.
  struct Case {
    int16_t id;
    int32_t orientation;
    uint16_t xres, yres;
    const char* name;  // null: not found
  } cases[] = {
      {9, 0, 600, 600, "first"}, {9, 90, 600, 600, "m"},  {9, 360, 600, 600, nullptr},
      {9, 0, 600, 300, nullptr}, {1, 0, 1200, 1200, "m"}, {2, 0, 600, 600, nullptr},
  };
  for (const Case& c : cases) {
    GMedia* m = pool.FindMedium(c.id, c.orientation, c.xres, c.yres);
    if (!c.name) {
      EXPECT_EQ(m, nullptr) << c.id << " " << c.orientation;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.id << " " << c.orientation;
    EXPECT_EQ(m->GetName(), c.name);
  }
  EXPECT_EQ(pool.FindMedium(9, 0, 600), first);
  EXPECT_TRUE(pool.IsKindOf(1006) && pool.IsKindOf(764) && pool.IsKindOf(757) &&
              pool.IsKindOf(753));
  // The searches run on iterators with a position of their own, so the pool's current medium is
  // still the first one added.
  EXPECT_EQ(pool.GetCurrent(), first);
}

TEST(GMediaPool, StoredForms) {
  GMediaPool pool;
  pool.AddChild(Medium(9, 4960, 7016));
  pool.AddChild(Medium(1, 5100, 6600));
  EXPECT_TRUE(RoundTripsEqual(&pool));
  auto back = As<GMediaPool>(ReadBinary(SaveBinary(&pool)));
  ASSERT_TRUE(back);
  // The media come back as children of the restored pool, where the search can find them.
  EXPECT_NE(back->FindMedium(1, 0, 600), nullptr);

  std::unique_ptr<GMedia> m(Medium(9, 4960, 7016));
  m->SetSecondText(RWCString("A4"));
  EXPECT_TRUE(RoundTripsEqual(m.get()));
  RWFile f;
  RWWriteObject(f, m.get());
  // The same 6 bytes precede the object as for any object written this way here; the rest must
  // match BinaryStoreSize, text lengths included.
  EXPECT_EQ(f.MemoryContents().size(), 4u + 2u + m->BinaryStoreSize());

  // Golden: name "Ltr", 5100 x 6600, imageable 4900 x 6400 at 100, 100,
  // 0 degrees, 600 x 600, further 0, texts "" and "L", paper id 1.
  Bytes b;
  b.open(1002)
      .attr(190, 7, 1)
      .u32(1)
      .text("Ltr")
      .u16(5100)
      .u16(6600)
      .u16(4900)
      .u16(6400)
      .u16(100)
      .u16(100);
  b.u32(0).u16(600).u16(600).u16(0).text("").text("L").u16(1).close();
  auto g = As<GMedia>(ReadBinary(b.s));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->GetPaperSize(), (GSize16{5100, 6600}));
  EXPECT_EQ(g->GetSecondText(), "L");
  // The whole object must come back byte for byte, attribute part included.
  EXPECT_EQ(SaveBinary(g.get()), b.s);

  Bytes v2;
  // The key comes from the attribute part, which is read before the version. The text after
  // version 2 must not reach the name, and the leftover bytes must not make the read fail.
  v2.open(1002).attr(3, 7, 1).u32(2).text("ignored").close();
  auto old = As<GMedia>(ReadBinary(v2.s));
  ASSERT_TRUE(old);
  EXPECT_EQ(old->GetKey(), 3u);
  EXPECT_EQ(old->GetName(), "");
  EXPECT_EQ(old->GetXResolution(), 600);
}

TEST(GOptMediaComposite, ListsAndIndexes) {
  GOptMediaComposite empty;
  EXPECT_EQ(empty.GetAt(0), -1);
  GOptMediaComposite o(4, 77);
  o.Add(1);
  o.Add(9);
  struct Case {
    int32_t index;
    int16_t value;
  } cases[] = {{-1, -1}, {0, 1}, {1, 9}, {2, -1}};
  // An index below 0 or at the count answers -1 rather than failing; with two values, 2 is the
  // first index past the end.
  for (const Case& c : cases) EXPECT_EQ(o.GetAt(c.index), c.value) << c.index;
  EXPECT_EQ(o.GetKey(), 4);
  EXPECT_EQ(o.Count(), 2u);
  EXPECT_EQ(o.CreateIterator(), nullptr);
  EXPECT_EQ(o.Accept(nullptr), 1u);
  EXPECT_FALSE(o.IsKindOf(757));

  auto* copy = new GOptMediaComposite(o);
  GOptMediaComposite spare(4, 0);
  spare.Add(1);
  spare.Add(9);
  EXPECT_TRUE(spare.IsEqualTo(&o));  // the spare value is ignored
  spare.Add(3);
  EXPECT_FALSE(spare.IsEqualTo(&o));
  {
    GOptMediaComposite gone(o);
    delete copy;  // the other copy keeps its own list
    EXPECT_EQ(gone.GetAt(1), 9);
  }

  GBookletComposite b(9, 0);
  b.AddPair(2, 3);
  // A pair goes in as two separate values, so the count rises by 2 and each half has its own
  // index.
  EXPECT_EQ(b.Count(), 2u);
  EXPECT_EQ(b.GetAt(0), 2);
  EXPECT_EQ(b.GetAt(1), 3);
  GOptMediaComposite sameValues(9, 0);
  sameValues.Add(2);
  sameValues.Add(3);
  // Key and values agree, so the class alone makes the two unequal.
  EXPECT_FALSE(b.IsEqualTo(&sameValues));  // another class
  EXPECT_TRUE(RoundTripsEqual(&o));
  EXPECT_TRUE(RoundTripsEqual(&b));
}

TEST(GOptMediaComposite, StoredVersions) {
  Bytes v2;
  // After the attribute part and version 2 come key 3, spare 5, a count of 2 and the values 1 and
  // 7. The key is this 16-bit word, not the 0 of the attribute part.
  v2.open(796).attr(0, 1, 1).u32(2).u16(3).u16(5).u32(2).u16(1).u16(7).close();
  auto o = As<GOptMediaComposite>(ReadBinary(v2.s));
  ASSERT_TRUE(o);
  EXPECT_EQ(o->GetKey(), 3);
  EXPECT_EQ(o->GetAt(1), 7);
  // The spare value 5 must survive the round trip even though equality ignores it.
  EXPECT_EQ(SaveBinary(o.get()), v2.s);

  // Above 2: key and spare are read, the list stays (empty here).
  Bytes v3;
  v3.open(794).attr(0, 1, 1).u32(3).u16(8).u16(0).close();
  auto b = As<GBookletComposite>(ReadBinary(v3.s));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->GetKey(), 8);
  EXPECT_EQ(b->Count(), 0u);

  // A count beyond the data fails without reserving room for it.
  Bytes huge;
  // The count claims 4294967280 values of two bytes, over 8 GB, and a single one follows. The read
  // has to run out of data and report failure instead of asking for that memory.
  huge.open(796).attr(0, 1, 1).u32(2).u16(3).u16(5).u32(0xFFFFFFF0).u16(1).close();
  bool failed = false;
  EXPECT_FALSE(ReadBinary(huge.s, &failed));
  EXPECT_TRUE(failed);
}

}  // namespace
