// The values extensions read through the get-value entries: each code at
// document start, page start, page end and in the user interface, and the
// paper, tray and media type maps.
#include "framework/pipeline/store/extvalues.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/store/extmgr.h"

namespace {

GValueAttribute* Value(uint32_t key, int16_t v) { return new GValueAttribute(v, &key); }
GStringAttribute* Text(uint32_t key, const char* t) { return new GStringAttribute(t, &key); }
// Builds a nested node, as codes 170, 180, 200 and 260 to 264 need: they find the group first and
// then read the key inside it.
template <class... Children>
GAttributeComposite* Group(uint32_t key, Children*... children) {
  auto* g = new GAttributeComposite(&key);
  (g->AddChild(children), ...);
  return g;
}
// Letter at 600 dpi: 5100 x 6600 dots, imageable 4900 x 6400 from (100, 150).
GMedia* Medium(int16_t paperId, int32_t orientation, const char* mediaType) {
  // The key under which the provider looks for a medium, both in the command's bundle and in the
  // settings.
  uint32_t key = 259;
  // The sizes leave margins of 150 at the top, 50 at the bottom and 100 on either side, so a
  // mix-up of top and bottom shows. The media type goes in as the second text, the one code 80
  // reads; "first" would give 83.
  auto* m = new GMedia("m", {5100, 6600}, {4900, 6400}, {100, 150}, orientation, paperId, 600, 600,
                       &key, 0, "first", mediaType);
  return m;
}

// The job's current settings: every attribute with a value told apart from
// the command's.
std::unique_ptr<GAttributeComposite> JobSettings() {
  uint32_t none = 0;
  auto s = std::make_unique<GAttributeComposite>(&none);
  s->AddChild(Value(260, 8));  // A3
  s->AddChild(Value(265, 90));
  s->AddChild(Text(261, "Glossy"));
  s->AddChild(Text(262, "Bond"));
  // Matches no known media type, so code 82 must answer 83.
  s->AddChild(Text(973, "Nothing known"));
  s->AddChild(Value(258, 3));
  // Inside the run of trays 21 to 26, so 111 expects 120 + (22 - 21) = 121.
  s->AddChild(Value(263, 22));
  // Not a listed tray, so 112 expects the number itself.
  s->AddChild(Value(921, 77));
  // Falls in the bin range that is computed: 137 + (17 - 16) = 138.
  s->AddChild(Value(248, 17));
  s->AddChild(Value(253, 2));
  s->AddChild(Value(279, 1));
  s->AddChild(Value(280, 55));
  // Three pages per sheet has no code and must pass through, while page order 2 becomes 183.
  s->AddChild(Group(329, Value(266, 3), Value(268, 2)));
  // Code 190 answers this value; code 191 needs it to be present but answers from 289, here 7,
  // which gives 199.
  s->AddChild(Value(278, 5));
  s->AddChild(Value(289, 7));
  // Depth 3 fits none of the 600 x 600 cases, which makes code 200 fall back to 600.
  s->AddChild(Group(249, Value(323, 600), Value(324, 600), Value(325, 3)));
  s->AddChild(Value(442, 12));
  s->AddChild(Value(270, 1));
  // A 2 where only 1 counts as on, so code 224 expects 0.
  s->AddChild(Value(271, 2));
  s->AddChild(Value(269, 42));
  s->AddChild(Value(291, 7));
  // Code 245 reads 247 at the three commands and 292 in the user interface; both are set so that
  // it answers 1.
  s->AddChild(Value(247, 2));
  s->AddChild(Value(292, 1));
  // Not a listed paper, so code 250 expects 59.
  s->AddChild(Value(272, 99));
  s->AddChild(Value(252, 4));
  // 444 is neither absent nor -1, which lets code 210 go on to read 442. The 2 under 308 again
  // must not count as on.
  s->AddChild(Group(365, Value(444, 5), Value(239, 1), Value(308, 2), Value(925, 31), Value(307, 6),
                    Value(310, 1)));
  // Its paper 1 and orientation 0 would give 31 and 71. Page end expects 40 and 72 instead, which
  // shows that codes 30 and 70 read attributes 260 and 265 and not this medium.
  s->AddChild(Medium(1, 0, "Plain"));  // page end's medium is the settings'
  return s;
}

// The command's attributes.
GState* CommandBundle() {
  uint32_t key = 246;
  auto* b = new GState(&key);
  // Paper 9 is unlisted and gives 59, orientation 270 gives 74 and "Labels" gives 87, each
  // different from what the settings give.
  b->AddChild(Medium(9, 270, "Labels"));
  // Used at page start only, where 19 becomes 113. At document start code 110 still expects 117,
  // from tray 3 of the settings.
  b->AddChild(Value(258, 19));
  b->AddChild(Value(248, 4));
  b->AddChild(Value(253, 1));
  b->AddChild(Value(279, 2));
  // 16 pages per sheet gives 176 and order 0 gives 181, both expected at document start only.
  b->AddChild(Group(329, Value(266, 16), Value(268, 0)));
  b->AddChild(Value(278, 1));
  b->AddChild(Value(289, 0));
  b->AddChild(Group(249, Value(323, 300), Value(324, 300), Value(325, 1)));
  // With 444 set in the settings, this -1 is what makes code 210 answer 211 at document start.
  b->AddChild(Value(442, -1));
  b->AddChild(Value(270, 0));
  b->AddChild(Value(271, 1));
  b->AddChild(Value(269, 11));
  b->AddChild(Value(291, 3));
  b->AddChild(Value(252, 2));
  return b;
}

// Hands out whatever block the test sets. Left at null, it stands for a manager without a shared
// block.
class BlockManager : public GExtensionManager {
 public:
  const GExtensionSharedBlock* GetSharedBlock() const override { return block; }
  GExtensionSharedBlock* block = nullptr;
};

// A marker for the reader: where the result is not 0 the test expects the output to be untouched
// and never compares this value.
constexpr uint16_t kNo = 0xFFFF;  // not answered with 0 (the result is given apart)

struct Row {
  uint16_t code;
  // Expected output at document start, page start, page end and in the
  // user interface; kNo with the result in the matching results column.
  uint16_t out[4];
  // Rows that leave this out expect result 0 in all four columns.
  uint16_t results[4] = {0, 0, 0, 0};
};

// One row per code. A column that differs from its neighbours shows a change of source: 130 is 149
// from the command's bin 4 at document start and 138 from the settings' bin 17 elsewhere.
const Row kRows[] = {
    {10, {12, 12, 12, 12}},
    {30, {59, 59, 40, 40}},  // the medium's paper 9 is not mapped; settings 260 = 8
    {60, {5100, 5100, 5100, kNo}, {0, 0, 0, 4}},
    {61, {6600, 6600, 6600, kNo}, {0, 0, 0, 4}},
    {62, {4900, 4900, 4900, kNo}, {0, 0, 0, 4}},
    {63, {6400, 6400, 6400, kNo}, {0, 0, 0, 4}},
    {64, {150, 150, 150, kNo}, {0, 0, 0, 4}},
    {65, {50, 50, 50, kNo}, {0, 0, 0, 4}},
    {66, {100, 100, 100, kNo}, {0, 0, 0, 4}},
    {67, {100, 100, 100, kNo}, {0, 0, 0, 4}},
    {70, {74, 74, 72, 72}},
    {80, {87, 87, 97, 97}},
    {81, {84, 84, 84, 84}},
    {82, {83, 83, 83, 83}},
    {110, {117, 113, 117, 117}},
    {111, {121, 121, 121, 121}},
    {112, {77, 77, 77, 77}},
    {130, {149, 138, 138, 138}},
    {150, {152, 152, 153, 153}},
    {160, {162, 161, 161, 161}},
    {165, {46, 46, 46, 46}},
    {170, {176, 3, 3, 3}},  // 3 is not translated
    {180, {181, 183, 183, 183}},
    {190, {1, 5, 5, 5}},
    {191, {192, 199, 199, 199}},
    {200, {201, 201, 600, 600}},  // 600 x 600 at depth 3 is the horizontal resolution
    {210, {211, 12, 12, 12}},
    {220, {0, 1, 1, 1}},
    {224, {1, 0, 0, 0}},
    {230, {11, 42, 42, 42}},
    {240, {3, 7, 7, 7}},
    {245, {1, 1, 1, 1}},
    {250, {59, 59, 59, 59}},
    {260, {1, 1, 1, 1}},
    {261, {0, 0, 0, 0}},
    {262, {31, 31, 31, 31}},
    {263, {6, 6, 6, 6}},
    {264, {1, 1, 1, 1}},
    {265, {2, 4, 4, 4}},
    {99, {kNo, kNo, kNo, kNo}, {3, 3, 3, 3}},
    {0, {kNo, kNo, kNo, kNo}, {3, 3, 3, 3}},
};

class ExtensionValues : public ::testing::Test {
 protected:
  // Goes through the overload that takes a manager, so both overloads run. The settings are in the
  // block in either case; passing them as uiSettings as well is what selects the user interface.
  uint16_t Ask(uint16_t code, MPersistentObject* command, bool ui, uint16_t* out) {
    // Only the first three members are given; the store and the extension records keep their
    // defaults.
    GExtensionSharedBlock block{settings.get(), command, &device};
    BlockManager manager;
    manager.block = &block;
    return ProvideExtensionValue(code, out, ui ? settings.get() : nullptr, &manager);
  }

  std::unique_ptr<GAttributeComposite> settings = JobSettings();
  // Of the class that code 10 answers with 12.
  GSaltor device;
  GDocumentStart documentStart;
  GPageStart pageStart{CommandBundle(), nullptr};
  // Page end carries a full bundle too, so a value wrongly taken from the command would differ
  // from the expected one.
  GPageEnd pageEnd{CommandBundle(), nullptr};
};

TEST_F(ExtensionValues, EachCodeAtEachCommandAndInTheUserInterface) {
  // This command gets its bundle here, while the two page commands receive theirs in their
  // constructors.
  documentStart.SetAttributes(CommandBundle());
  // The order matches the columns of Row. The last entry has no command and is asked as the user
  // interface.
  MPersistentObject* commands[4] = {&documentStart, &pageStart, &pageEnd, nullptr};
  for (const Row& row : kRows) {
    for (int i = 0; i < 4; ++i) {
      // Equal to no expected output, so a value left unwritten cannot pass for an answer.
      uint16_t out = 0xBEEF;
      const uint16_t result = Ask(row.code, commands[i], i == 3, &out);
      SCOPED_TRACE(::testing::Message() << "code " << row.code << " column " << i);
      EXPECT_EQ(result, row.results[i]);
      EXPECT_EQ(out, row.results[i] ? 0xBEEF : row.out[i]);  // written only with 0
    }
  }
}

TEST_F(ExtensionValues, OtherCommandsAnswerOnlyTheCommandFreeCodes) {
  // A document end is a command of none of the three classes; it and a null command must behave
  // alike.
  GDocumentEnd documentEnd;
  for (MPersistentObject* command :
       {static_cast<MPersistentObject*>(&documentEnd), static_cast<MPersistentObject*>(nullptr)}) {
    uint16_t out = 0xBEEF;
    EXPECT_EQ(Ask(30, command, false, &out), 1);
    EXPECT_EQ(Ask(110, command, false, &out), 1);
    EXPECT_EQ(Ask(60, command, false, &out), 1);
    // Has to come before the next call, which succeeds and overwrites out; it covers the three
    // refusals above.
    EXPECT_EQ(out, 0xBEEF);
    EXPECT_EQ(Ask(10, command, false, &out), 0);
    EXPECT_EQ(out, 12);
    EXPECT_EQ(Ask(263, command, false, &out), 0);
    EXPECT_EQ(out, 6);
    // Answers 0 although the settings hold 247 = 2 and 292 = 1, since neither is read at other
    // commands.
    EXPECT_EQ(Ask(245, command, false, &out), 0);
    EXPECT_EQ(out, 0);
    // Unknown is reported ahead of the missing command.
    EXPECT_EQ(Ask(99, command, false, &out), 3);
  }
}

TEST(ExtensionValueContext, MissingBlockDeviceOrSourcesAnswerOne) {
  uint16_t out = 0xBEEF;
  BlockManager manager;
  EXPECT_EQ(ProvideExtensionValue(10, &out, nullptr, &manager), 1);  // no shared block
  EXPECT_EQ(ProvideExtensionValue(10, &out, nullptr, static_cast<GExtensionManager*>(nullptr)), 1);

  uint32_t none = 0;
  GAttributeComposite empty(&none);
  GPageStart bare;  // no bundle, no medium
  GExtensionSharedBlock block{&empty, &bare, nullptr};
  // Each code fails at a different point: 10 has no device, 30 and 60 no medium, 110 and 191 no
  // bundle to read, 245 no attribute 247 and 260 no device settings.
  for (uint16_t code : {10, 30, 60, 70, 80, 110, 191, 200, 245, 260})
    EXPECT_EQ(ProvideExtensionValue(code, &out, nullptr, &block), 1) << code;
  EXPECT_EQ(out, 0xBEEF);
  // 210: no device settings answers 211 whatever 442 holds.
  EXPECT_EQ(ProvideExtensionValue(210, &out, nullptr, &block), 0);
  EXPECT_EQ(out, 211);
  // In the user interface an absent 292 is 0.
  EXPECT_EQ(ProvideExtensionValue(245, &out, &empty, &block), 0);
  EXPECT_EQ(out, 0);

  GPostScript postscript;
  GPcl5e pcl5e;
  // A device that exists but is of neither known class is answered like a missing one.
  block.device = &postscript;
  EXPECT_EQ(ProvideExtensionValue(10, &out, nullptr, &block), 1);
  block.device = &pcl5e;
  EXPECT_EQ(ProvideExtensionValue(10, &out, nullptr, &block), 0);
  EXPECT_EQ(out, 11);
}

// Checks every map entry, then the fallbacks.
TEST(ExtensionValueMaps, PaperTrayAndMediaTypeWhole) {
  // The last five pairs are unlisted numbers, including a negative one and 0x4000, and must all
  // give 59.
  const std::pair<int, int> paper[] = {
      {1, 31},  {6, 32},  {8, 40},  {13, 42}, {14, 43}, {15, 41}, {16, 44},     {17, 34},
      {21, 35}, {22, 36}, {23, 33}, {27, 37}, {39, 38}, {40, 39}, {41, 47},     {42, 48},
      {43, 50}, {44, 49}, {55, 46}, {0, 59},  {2, 59},  {9, 59},  {0x4000, 59}, {-1, 59}};
  for (auto [number, code] : paper) EXPECT_EQ(PaperCodeOf(number), code) << number;
  // Covers both ends of the computed run, 21 and 26, and numbers outside it such as 27 and 300,
  // which must come back unchanged.
  const std::pair<int, int> trays[] = {{1, 116},  {2, 126},  {3, 117},  {4, 127},  {5, 128},
                                       {6, 115},  {13, 118}, {18, 114}, {19, 113}, {20, 119},
                                       {21, 120}, {22, 121}, {23, 122}, {24, 123}, {25, 124},
                                       {26, 125}, {0, 0},    {7, 7},    {27, 27},  {300, 300}};
  for (auto [number, code] : trays) EXPECT_EQ(TrayCodeOf(number), code) << number;
  // The last four entries differ from a listed name in case or by a trailing space, or are empty
  // or null, and must all give 83.
  const std::pair<const char*, int> types[] = {{"Plain", 89},
                                               {"Preprinted", 90},
                                               {"Letterhead", 88},
                                               {"Transparency", 94},
                                               {"Prepunched", 91},
                                               {"Labels", 87},
                                               {"Bond", 84},
                                               {"Recycled", 92},
                                               {"Color", 86},
                                               {"Card Stock", 85},
                                               {"Rough", 93},
                                               {"Vellum", 95},
                                               {"Heavy", 96},
                                               {"Glossy", 97},
                                               {"Gloss", 97},
                                               {"28lb Type1", 98},
                                               {"28 lb Type1", 98},
                                               {"28lb Type2", 99},
                                               {"28 lb Type2", 99},
                                               {"Envelope", 100},
                                               {"plain", 83},
                                               {"Plain ", 83},
                                               {"", 83},
                                               {nullptr, 83}};
  // A null char pointer must not be streamed, so the failure message puts a word in its place.
  for (auto [name, code] : types) EXPECT_EQ(MediaTypeCodeOf(name), code) << (name ? name : "null");
}

}  // namespace
