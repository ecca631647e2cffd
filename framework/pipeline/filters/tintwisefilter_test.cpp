// The Tintwise filter: the basic option set's halftone and colour map per
// kind of object, the enhanced sets' page-start attributes, setting 339,
// and option sets that do not exist.
#include "framework/pipeline/filters/tintwisefilter.h"

#include <gtest/gtest.h>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/coloroption.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/text/textgraphic.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"

using namespace kvkeys;

namespace {

// The attribute constructors take the key by address, so it needs a named variable.
uint32_t kTintwiseKey = kTintwise;

class TintwiseTest : public ::testing::Test {
 protected:
  // Setting 339 goes into the job's configuration and the choices into the document's state before
  // the document start is processed, because the filter reads both while handling that command.
  // The default of 0 lets the choices be read.
  void Start(GTintwiseFilter& filter, GAttribute* choices, int16_t cached = 0) {
    uint32_t key = kOptionSetChoice, documentKey = 246;
    job.GetConfiguration()->AddChild(new GValueAttribute(cached, &key));
    auto* document = new GState(&documentKey);
    document->AddChild(choices);
    filter.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, document, nullptr)));
  }
  // Answers -1 when the option is missing, a value that none of the expected choices uses.
  static int32_t Choice(GState* state, RWClassID id) {
    auto* option = dynamic_cast<GColorOption*>(kvfilters::ChildOfClass(state, id));
    return option ? option->GetChoice() : -1;
  }
  ChainJobState job;
};

// Colour maps (table 0) 11, 12, 13 and halftones (table 1) 21, 22, 23 for
// text, graphics and photos.
GAttribute* Basic() { return new GTintwiseAttribute(&kTintwiseKey, 11, 21, 12, 22, 13, 23); }

// The six choices all differ, so a halftone taken for a colour map, or one kind taken for another,
// shows up as a wrong number.
TEST_F(TintwiseTest, BasicSetGivesEachKindOfObjectItsHalftoneAndColourMap) {
  GTintwiseFilter filter(u"t", nullptr, nullptr, nullptr, GTintwiseFilter::kBasic);
  Start(filter, Basic());
  ASSERT_TRUE(filter.IsEnabled());
  struct Case {
    const char* what;
    GGraphic* graphic;
    int32_t halftone, colourMap;
  };
  const Case cases[] = {
      {"text", new GTextStringGraphic(), 21, 11},
      {"vector", new GRectangleGraphic({0, 0, 1, 1}, nullptr, nullptr), 22, 12},
      {"raster", new GRasterGraphic(), 23, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GCountedPtr hold(c.graphic);
    // The filter passes over a graphic that has no state, so each one gets an empty bundle to
    // receive the options.
    c.graphic->SetAttributes(new GGraphicBundle());
    filter.Process(hold);
    EXPECT_EQ(Choice(c.graphic->PeekState(), kGHalftoneID), c.halftone);
    EXPECT_EQ(Choice(c.graphic->PeekState(), kGColorMapID), c.colourMap);
  }
  // A halftone the application chose stays; only the colour map is added.
  auto* bundle = new GGraphicBundle();
  // 99 is none of the document's choices, so finding it afterwards proves that the filter did not
  // replace it with 22.
  bundle->AddChild(new GHalftone(99, nullptr));
  GCountedPtr rect(new GRectangleGraphic({0, 0, 1, 1}, bundle, nullptr));
  filter.Process(rect);
  EXPECT_EQ(Choice(bundle, kGHalftoneID), 99);
  EXPECT_EQ(Choice(bundle, kGColorMapID), 12);
  // Page starts get nothing with the basic set.
  GCountedPtr page(new GPageStart());
  filter.Process(page);
  EXPECT_EQ(kvfilters::ChildOfClass(kvfilters::StateOf(page), kGTintwiseAttributeID), nullptr);
}

// Each attribute is built from distinct numbers, so values that change places between reading and
// writing would break the comparison. In the first case the 1 is text's colour map: it is read
// into fEnhanced[3] and written back as the first value.
TEST_F(TintwiseTest, EnhancedSetsPutTheirAttributeIntoEveryPageStart) {
  struct Case {
    int32_t set;
    GAttribute* choices;
    RWClassID id;
  };
  const Case cases[] = {
      {GTintwiseFilter::kEnhanced,
       new GTintwiseEnhancedAttribute(&kTintwiseKey, 1, 2, 3, 4, 5, 6, 7, 8),
       kGTintwiseEnhancedAttributeID},
      {GTintwiseFilter::kEnhancedVersion2,
       new GTintwiseEnhancedAttributeVer2(&kTintwiseKey, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10),
       kGTintwiseEnhancedAttributeVer2ID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // The copy is taken before Start hands the choices to the document's state, so the comparison
    // does not depend on what becomes of them there.
    GCountedPtr original(c.choices->DeepCopy());
    GTintwiseFilter filter(u"t", nullptr, nullptr, nullptr, c.set);
    Start(filter, c.choices);
    // The second page shows that the choices read at the document start serve later pages too and
    // are not used up by the first.
    for (int page = 0; page < 2; ++page) {
      GCountedPtr start(new GPageStart());
      filter.Process(start);
      MPersistentObject* added = kvfilters::ChildOfClass(kvfilters::StateOf(start), c.id);
      ASSERT_NE(added, nullptr);
      EXPECT_EQ(added->GetKey(), kTintwiseKey);
      EXPECT_TRUE(added->IsEqualTo(original.Get()));
    }
    // Graphics are left alone.
    auto* bundle = new GGraphicBundle();
    // Only the basic set adds options to graphics, so the rectangle's bundle must stay without a
    // halftone.
    GCountedPtr rect(new GRectangleGraphic({0, 0, 1, 1}, bundle, nullptr));
    filter.Process(rect);
    EXPECT_EQ(kvfilters::ChildOfClass(bundle, kGHalftoneID), nullptr);
  }
}

TEST_F(TintwiseTest, ChoicesAreReadOnlyWhenSetting339IsZeroOrOne) {
  for (int16_t cached : {0, 1, 2, -1}) {
    // A new job for each value keeps its configuration down to a single setting 339.
    ChainJobState local;
    uint32_t key = kOptionSetChoice, documentKey = 246;
    local.GetConfiguration()->AddChild(new GValueAttribute(cached, &key));
    auto* document = new GState(&documentKey);
    document->AddChild(Basic());
    GTintwiseFilter filter(u"t", nullptr, nullptr, nullptr, GTintwiseFilter::kBasic);
    filter.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &local, document, nullptr)));
    // The flag is 1 even for 2 and -1, because the filter sets it before it checks the setting.
    EXPECT_EQ(filter.HasRead(), 1);
    bool read = cached == 0 || cached == 1;
    // Slot 0 is text's halftone and slot 3 text's colour map. The arrays of a new filter start at
    // zero, so 0 means that nothing was read.
    EXPECT_EQ(filter.GetBasicChoices()[0], read ? 21u : 0u) << cached;
    EXPECT_EQ(filter.GetBasicChoices()[3], read ? 11u : 0u) << cached;
    filter.Process(GCountedPtr(new GDocumentEnd()));
    EXPECT_EQ(filter.HasRead(), 0);
  }
}

TEST(TintwiseStoreTest, UnknownOptionSetsAreNone) {
  // The value 2 matters most here, as it lies between valid sets and a simple range check would
  // let it through.
  for (int32_t set : {0, 1, 3, 4, 2, 5, -1}) {
    GTintwiseFilter filter(u"t", nullptr, nullptr, nullptr, set);
    bool known = set == 0 || set == 1 || set == 3 || set == 4;
    EXPECT_EQ(filter.GetOptionSet(), known ? set : 0) << set;
  }
  // A stored option set 2 restores as 0; 4 as 4; a version other than 3 keeps.
  GTintwiseFilter plain(u"t", nullptr, nullptr, nullptr, 0);
  // The qualified call writes the base part alone, so its length is the offset at which the
  // filter's own part begins. This works because both filters are built with the same base
  // arguments.
  RWbostream base;
  plain.GPeripheral::SaveToStream(base);
  const size_t at = base.Bytes().size();
  GTintwiseFilter four(u"t", nullptr, nullptr, nullptr, 4);
  RWbostream out;
  four.SaveToStream(out);
  // The version 3 comes as four bytes and the option set 4 as two, low byte first.
  EXPECT_EQ(out.Bytes().substr(at), std::string("\x03\0\0\0\x04\0", 6));
  EXPECT_EQ(four.BinaryStoreSize(), plain.GPeripheral::BinaryStoreSize() + 6);
  struct Case {
    uint8_t version, set;
    int32_t expected;
  };
  // The last case stops at version 2 and so keeps the 1 given to the constructor, although the
  // stored set is a valid 4. The third stores FF FF, which reads as -1 and becomes 0.
  const Case cases[] = {{3, 4, 4}, {3, 2, 0}, {3, 0xFF, 0}, {2, 4, 1}};
  for (const Case& c : cases) {
    std::string bytes = out.Bytes();
    bytes[at] = static_cast<char>(c.version);
    // The option set's low byte follows the four version bytes, and its high byte is the next one.
    bytes[at + 4] = static_cast<char>(c.set);
    bytes[at + 5] = static_cast<char>(c.set == 0xFF ? 0xFF : 0);
    RWbistream in(bytes.data(), bytes.size());
    GTintwiseFilter back(u"t", nullptr, nullptr, nullptr, 1);
    back.RestoreFromStream(in);
    EXPECT_EQ(back.GetOptionSet(), c.expected) << int(c.version) << " " << int(c.set);
  }
}

}  // namespace
