// Colour options: defaults, dispatch, equality, the shared halftone id,
// choice mapping and stored forms; and the dispatch of trays and media.
#include "framework/pipeline/gstate/coloroption.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/configuration.h"
#include "testing/recordingperipheral.h"
#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// Checks the colour options through one table of expected values, then covers by hand what the
// table can't express. The table test builds each option, sends it to a recording peripheral, maps
// its choice through small configurations and stores it. Later tests cover equality across
// classes, the class that a stored halftone comes back as, and exact stored bytes. The last test
// uses the same recorder to check how paper objects dispatch.
struct OptionCase {
  const char* name;
  std::function<GColorOption*()> make;
  RWClassID id;
  uint16_t defaultChoice;
  const char* handler;
  uint32_t list;
};

// The two halftones share id 790 and list 533, and the two sRGB options share list 552, so their
// handler names are what tells each pair apart in dispatch.
const OptionCase kOptions[] = {
    {"GColorMap", [] { return new GColorMap(); }, 791, 15, "SetColorMap", 537},
    {"GHalftone", [] { return new GHalftone(); }, 790, 40, "SetHalftone", 533},
    {"GHalftoneEnhanced", [] { return new GHalftoneEnhanced(); }, 790, 40, "SetHalftoneEnhanced",
     533},
    {"GNeutralGrays", [] { return new GNeutralGrays(); }, 798, 70, "SetNeutralGrays", 543},
    {"GEdgeControl", [] { return new GEdgeControl(); }, 799, 93, "SetEdgeControl", 545},
    {"GSRGBColor", [] { return new GSRGBColor(); }, 800, 98, "SetSRGBColor", 552},
    {"GSRGBExtension", [] { return new GSRGBExtension(); }, 1202, 100, "SetSRGBExtension", 552},
};

// A configuration whose list maps the value `from` to `to`.
GCountedPtr ConfigMapping(uint32_t listKey, int16_t from, int16_t to) {
  // Only the list's key matters to the lookup under test; the association and its two values get
  // key 0.
  auto* config = new GConfiguration();
  auto* list = new MAssociationList(&listKey);
  uint32_t zero = 0;
  list->Insert(new MPersistentAssociation(new GValueAttribute(from, &zero),
                                          new GValueAttribute(to, &zero), &zero));
  config->AddChild(list);
  return GCountedPtr(config);
}

TEST(GColorOption, DefaultsDispatchAndMapping) {
  for (const OptionCase& c : kOptions) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<GColorOption> o(c.make());
    EXPECT_EQ(o->IsA(), c.id);
    EXPECT_EQ(o->TypeId(), c.id);
    EXPECT_EQ(o->GetChoice(), c.defaultChoice);
    // The default constructors pass a null key, which reads back as 0.
    EXPECT_EQ(o->GetKey(), 0u);
    EXPECT_TRUE(o->IsKindOf(c.id) && o->IsKindOf(754) && o->IsKindOf(753) && o->IsKindOf(751));
    // 757 is a kind of GState, which the options are not.
    EXPECT_FALSE(o->IsKindOf(757));

    RecordingPeripheral p;
    // An arbitrary answer, to show that Accept returns what the handler returned.
    p.SetAnswer(7);
    EXPECT_EQ(o->Accept(&p), 7u);
    // Asserted, not just expected, because the next lines index the first entry.
    ASSERT_EQ(p.Log().size(), 1u);
    EXPECT_EQ(p.Log()[0], c.handler);
    EXPECT_EQ(p.Received()[0], o.get());

    // Four lookups follow: a match, the wrong list, the wrong value and no configuration. For
    // GColorMap, list 537 maps 15 to 3; list 538, or an entry for 16, gives 0.
    EXPECT_EQ(o->MapChoice(ConfigMapping(c.list, static_cast<int16_t>(c.defaultChoice), 3)), 3);
    EXPECT_EQ(o->MapChoice(ConfigMapping(c.list + 1, static_cast<int16_t>(c.defaultChoice), 3)), 0);
    EXPECT_EQ(o->MapChoice(ConfigMapping(c.list, static_cast<int16_t>(c.defaultChoice + 1), 3)), 0);
    EXPECT_EQ(o->MapChoice(GCountedPtr()), 0);

    EXPECT_TRUE(RoundTripsEqual(o.get()));
    RWFile f;
    RWWriteObject(f, o.get());
    // The written object takes six bytes more than BinaryStoreSize, so a size that disagrees with
    // the save methods fails here.
    EXPECT_EQ(f.MemoryContents().size(), 4u + 2u + o->BinaryStoreSize());
  }
}

TEST(GColorOption, EqualityIgnoresKeysAndFollowsTheClassId) {
  uint32_t k3 = 3, k9 = 9;
  GColorMap a(15, &k3), b(15, &k9), c(16, &k3);
  EXPECT_TRUE(a.IsEqualTo(&b));
  EXPECT_FALSE(a.IsEqualTo(&c));
  GHalftone h(40, &k3);
  GHalftoneEnhanced e(40, &k9);
  // Equal in both directions, since both classes answer id 790 and the choices match; the keys
  // differ.
  EXPECT_TRUE(h.IsEqualTo(&e));
  EXPECT_TRUE(e.IsEqualTo(&h));
  GNeutralGrays n(15, &k3);
  // Same choice and key, but ids 791 and 798 differ.
  EXPECT_FALSE(a.IsEqualTo(&n));
  GColorMap copy(c);
  // The copy starts with choice 16, so 15 below proves that the assignment took effect.
  copy = a;
  EXPECT_EQ(copy.GetChoice(), 15);
  EXPECT_EQ(copy.GetKey(), 3u);
  // Only the low 16 bits are the choice.
  GEdgeControl wide(0x10005, nullptr);
  EXPECT_EQ(wide.GetChoice(), 5);
}

TEST(GColorOption, SharedHalftoneIdRestoresAsEnhanced) {
  uint32_t key = 12;
  // 44 is not the default 40, so finding it after the restore shows that it came from the stored
  // bytes.
  GHalftone h(44, &key);
  auto back = ReadBinary(SaveBinary(&h));
  ASSERT_TRUE(back);
  auto* e = dynamic_cast<GHalftoneEnhanced*>(back.get());
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->GetChoice(), 44);
  EXPECT_EQ(e->GetKey(), 12u);
  RecordingPeripheral p;
  e->Accept(&p);
  EXPECT_EQ(p.Log()[0], "SetHalftoneEnhanced");
}

TEST(GColorOption, StoredForm) {
  // Root, attribute and state parts, then version 1 and the choice.
  Bytes b;
  // The first 1 is the version of the state part and the second that of the option part; 72
  // differs from the default 70.
  b.open(798).attr(5, 9, 1).u32(1).u32(1).u32(72).close();
  auto n = As<GNeutralGrays>(ReadBinary(b.s));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->GetChoice(), 72);
  EXPECT_EQ(SaveBinary(n.get()), b.s);

  Bytes v2;
  // Only the option's version changes, to 2, so 72 is never taken as the choice.
  v2.open(798).attr(5, 9, 1).u32(1).u32(2).u32(72).close();
  auto kept = As<GNeutralGrays>(ReadBinary(v2.s));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetChoice(), 70);  // the default stays
}

TEST(PaperDispatch, TraysAndMediaReachTheirHandlers) {
  RecordingPeripheral p;
  p.SetAnswer(4);
  GTray tray("T", 2, nullptr);
  GMedia media;
  EXPECT_EQ(tray.Accept(&p), 4u);
  EXPECT_EQ(media.Accept(&p), 4u);
  ASSERT_EQ(p.Log().size(), 2u);
  EXPECT_EQ(p.Log()[0], "SetTray");
  EXPECT_EQ(p.Log()[1], "SetMedia");
  GBin bin("B", 1, nullptr);
  GPaperHandlingDevice device;
  // A bin and a device answer 1 instead of the recorder's 4 and leave the log at two entries: they
  // reach no recorded handler.
  EXPECT_EQ(bin.Accept(&p), 1u);
  EXPECT_EQ(device.Accept(&p), 1u);
  EXPECT_EQ(p.Log().size(), 2u);
}

}  // namespace
