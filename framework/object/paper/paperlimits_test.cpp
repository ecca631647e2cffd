// Paper handling at its edges: empty and null variants, the installable
// switch on a unit that is not installed, media of another stored version
// and margins that come out negative.
#include <gtest/gtest.h>

#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attributecomposite.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

GCountedPtr Variant(size_t trays) {
  auto* v = new GAttributeComposite();
  for (size_t i = 0; i < trays; ++i) v->AddChild(new GTray("tray", int16_t(i + 1), nullptr));
  return GCountedPtr(v);
}

TEST(PaperLimits, EmptyAndNullVariantsDoNotCountAsTheSmallest) {
  struct Case {
    std::vector<int> sizes;  // -1: a null variant
    uint32_t smallest, largest;
  } cases[] = {
      {{0, 3, 2}, 2, 3}, {{3, 0}, 3, 3}, {{0}, 0, 0},       {{-1, 2}, 2, 2},
      {{-1}, 0, 0},      {{}, 0, 0},     {{4, 1, 0}, 1, 4},
  };
  for (const Case& c : cases) {
    GPaperHandlingDevice d;
    uint16_t id = 1;
    for (int n : c.sizes) d.AddChild(id++, n < 0 ? GCountedPtr() : Variant(size_t(n)));
    EXPECT_EQ(d.MinVariantSize(), c.smallest) << c.sizes.size();
    EXPECT_EQ(d.MaxVariantSize(), c.largest) << c.sizes.size();
  }
  // The selected variant's size follows the selection, empty or not.
  GPaperHandlingDevice d;
  d.AddChild(5, Variant(0));
  d.AddChild(6, Variant(2));
  EXPECT_EQ(d.SelectedVariantSize(), 0u);
  ASSERT_EQ(d.SetSelectedId(6), 1);
  EXPECT_EQ(d.SelectedVariantSize(), 2u);
}

TEST(PaperLimits, InstallableSwitchOnAUnitThatIsNotInstalled) {
  uint32_t key = 91;
  struct Case {
    int32_t installable;
    int32_t installed;  // after SetInstallable on a unit not installed
    int setInstalled;   // what SetInstalled(0) then answers
  } cases[] = {{0, 1, 0}, {1, 0, 1}, {2, 0, 0}};
  for (const Case& c : cases) {
    GPaperHandlingDevice d("Option", GPaperHandlingDevice::kInput, 1, 0, 0, 0, &key);
    ASSERT_EQ(d.IsInstalled(), 0);
    d.SetInstallable(c.installable);
    EXPECT_EQ(d.IsInstallable(), c.installable);
    EXPECT_EQ(d.IsInstalled(), c.installed) << c.installable;
    EXPECT_EQ(d.SetInstalled(0), c.setInstalled) << c.installable;
    EXPECT_EQ(d.IsInstalled(), c.setInstalled ? 0 : c.installed) << c.installable;
  }
}

// A device in the stored form of the given version with variants whose
// member counts are given (-1: a null reference instead of a variant).
std::string StoredDevice(uint32_t version, const std::vector<int>& variants) {
  Bytes b;
  b.open(1010).attr(7, 1, 0).u32(version).text("Unit").u32(0).u32(1).u32(1).u16(2);
  b.u32(static_cast<uint32_t>(variants.size()));
  uint32_t instance = 10;
  uint16_t id = 1;
  for (int n : variants) {
    b.u16(id++);
    if (n < 0) {
      b.ref(0);
      continue;
    }
    b.open(757).attr(0, instance++, 1).u32(1).u32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) b.ref(0);  // null members keep the bytes short
    b.close();
  }
  if (version >= 2) {
    b.u32(2).u32(0);
    b.open(786).root(0, instance).u32(1).text("").text("Unit").u16(12).close();
  }
  return b.close().s;
}

TEST(PaperLimits, NullVariantsInAStreamAreDropped) {
  struct Case {
    uint32_t version;
    std::vector<int> variants;
    uint32_t count;
    std::vector<uint16_t> ids;
    int32_t byMemory;  // version 1: derived from the variants kept
  } cases[] = {
      {2, {0, -1, 0}, 2, {1, 3}, 0},
      {2, {-1}, 0, {}, 0},
      {1, {0, -1}, 1, {1}, 0},
      {1, {-1, 0, 0}, 2, {2, 3}, 1},
  };
  for (const Case& c : cases) {
    bool failed = true;
    auto d = As<GPaperHandlingDevice>(ReadBinary(StoredDevice(c.version, c.variants), &failed));
    ASSERT_TRUE(d) << c.version << " " << c.variants.size();
    EXPECT_FALSE(failed);
    EXPECT_EQ(d->ChildCount(), c.count);
    GShortIdList list;
    d->CollectChildIds(list);
    EXPECT_EQ(std::vector<uint16_t>(list.Data(), list.Data() + list.Entries()), c.ids);
    for (uint16_t id = 1; id <= c.variants.size(); ++id)
      EXPECT_EQ(d->HasChild(id), c.variants[id - 1] >= 0) << id;
    if (c.version == 1) {
      EXPECT_EQ(d->GetSelectByDeviceMemory(), c.byMemory);
    }
    EXPECT_EQ(d->GetSelectedId(), 2);  // the stored selection, even when its variant is gone
  }
}

TEST(PaperLimits, MediumOfAnotherVersionKeepsItsValues) {
  for (uint32_t version : {0u, 2u, 0xFFFFFFFFu}) {
    Bytes b;
    b.open(1002).attr(5, 7, 1).u32(version).text("Ltr").u16(5100).u16(6600).u16(4900);
    b.u16(6400).u16(100).u16(100).u32(90).u16(300).u16(1200).u16(3).text("a").text("b").u16(1);
    b.close();
    bool failed = false;
    auto m = As<GMedia>(ReadBinary(b.s, &failed));
    ASSERT_TRUE(m) << version;
    EXPECT_EQ(m->GetKey(), 5u) << version;  // the attribute part is read
    EXPECT_EQ(m->GetName(), "") << version;
    EXPECT_EQ(m->GetPaperSize(), (GSize16{0, 0})) << version;
    EXPECT_EQ(m->GetOrientation(), 0) << version;
    EXPECT_EQ(m->GetXResolution(), 600) << version;
    EXPECT_EQ(m->GetYResolution(), 600) << version;
    EXPECT_EQ(m->GetPaperId(), 0) << version;
  }
}

TEST(PaperLimits, MarginsAndEdgesKeepTheirSign) {
  struct Case {
    GSize16 paper, imageable;
    GPoint16 origin;
    GSize16 margins;
    GRect16 rect;
  } cases[] = {
      // Imageable area wider and taller than what is left of the sheet.
      {{1000, 2000}, {995, 1980}, {10, 30}, {-5, -10}, {10, 30, 1005, 2010}},
      // An origin left of and above the sheet.
      {{1000, 2000}, {900, 1900}, {-20, -40}, {120, 140}, {-20, -40, 880, 1860}},
      {{1000, 2000}, {800, 1700}, {100, 200}, {100, 100}, {100, 200, 900, 1900}},
  };
  for (const Case& c : cases) {
    GMedia m("Edge", c.paper, c.imageable, c.origin, 0, 1, 600, 300, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(m.GetRightBottomMargins(), c.margins);
    EXPECT_EQ(m.GetImageableRect(), c.rect);
    EXPECT_EQ(m.GetImageableEnd(), (GPoint16{c.rect.right, c.rect.bottom}));
    // And the signs survive the stored form.
    auto back = As<GMedia>(ReadBinary(SaveBinary(&m)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetImageableOrigin(), c.origin);
    EXPECT_EQ(back->GetRightBottomMargins(), c.margins);
    EXPECT_EQ(back->GetYResolution(), 300);
  }
}

}  // namespace
