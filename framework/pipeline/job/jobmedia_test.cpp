// The job state's media services: turning a medium to a new orientation and
// putting the page's medium into a document or page bundle.
#include <gtest/gtest.h>

#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/gstate/transform.h"
#include "testing/chainjobstate.h"

namespace {
// Paper ids held by the test data. The Letter media of the pool carry the first. The second is the
// id of a size in the custom size list built by the fixture.
constexpr int16_t kLetter = 1;
constexpr int16_t kCustom = 0x4000;

// Builds a Letter medium with equal margins on opposite sides, in dots at 600 dpi. 8.5 x 11 inches
// gives 5100 x 6600, with the sides exchanged at 90 or 270 degrees. The default origin {75, 50}
// leaves an imageable area of 5100 - 150 = 4950 by 6600 - 100 = 6500.
GMedia* Letter(int32_t orientation, GPoint16 origin = {75, 50}) {
  bool portrait = orientation == 0 || orientation == 180;
  GSize16 paper = portrait ? GSize16{5100, 6600} : GSize16{6600, 5100};
  GSize16 imageable{static_cast<int16_t>(paper.cx - 2 * origin.x),
                    static_cast<int16_t>(paper.cy - 2 * origin.y)};
  return new GMedia("Letter", paper, imageable, origin, orientation, kLetter, 600, 600, nullptr, 0,
                    "first", "second");
}

// A job state whose media sizes hold Letter at 0 and 90 degrees, 600 dpi,
// and whose job settings hold a custom size and the job's orientation and
// resolution.
class JobMediaTest : public ::testing::Test {
 protected:
  JobMediaTest() {
    auto* pool = new GMediaPool();
    pool->AddChild(Letter(0));
    // The origin differs from the portrait one on purpose of the check: a result of {60, 90}
    // proves that the medium came from this pool entry and was not computed by turning the 0
    // degree one.
    pool->AddChild(Letter(90, {60, 90}));
    job.SetMediaSizes(pool);
    uint32_t listKey = 276, sizeKey = 0;
    auto* list = new GAttributeComposite(&listKey);
    // 400 x 600 hundredths of an inch is 4 x 6 inches, so 2400 x 3600 dots at 600 dpi. The custom
    // size test starts its medium with those numbers.
    list->AddChild(new GCustomMediaSize(kCustom, "Card", kUnitHundredthInch, 400, 600, &sizeKey));
    list->AddChild(new GCustomMediaSize(0x4400, "Wide", kUnitHundredthInch, 900, 300, &sizeKey));
    job.GetJobSettings()->AddChild(list);
    job.SetValue(362, 265, 0);
    job.SetValue(362, 323, 600);
    job.SetValue(362, 324, 600);
  }
  ChainJobState job;
};

// Compares geometry, orientation and paper id. Key, resolution and texts are left out, so a test
// that cares for them has to check them itself.
void ExpectSameMedium(const GMedia& got, const GMedia& want) {
  EXPECT_EQ(got.GetPaperSize(), want.GetPaperSize());
  EXPECT_EQ(got.GetImageableSize(), want.GetImageableSize());
  EXPECT_EQ(got.GetImageableOrigin(), want.GetImageableOrigin());
  EXPECT_EQ(got.GetOrientation(), want.GetOrientation());
  EXPECT_EQ(got.GetPaperId(), want.GetPaperId());
}

TEST_F(JobMediaTest, ReorientTakesTheMediumOfTheNewOrientationAndKeepsTheKey) {
  uint32_t key = 259;
  GMedia medium("Letter", {5100, 6600}, {4950, 6500}, {75, 50}, 0, kLetter, 600, 600, &key, 0, "",
                "");
  job.ReorientMedia(&medium, 90);
  std::unique_ptr<GMedia> want(Letter(90, {60, 90}));
  ExpectSameMedium(medium, *want);
  // The pool's medium supplies the geometry, but the bundle finds a medium by its key, so 259 has
  // to survive the change.
  EXPECT_EQ(medium.GetKey(), 259u);
}

TEST_F(JobMediaTest, ReorientOfCustomAndOtherIdsUsesTheCustomSizeList) {
  for (int16_t id : {kCustom, int16_t{0x4400}}) {
    uint32_t key = 259;
    // The medium starts with the dimensions of "Card" for both ids. For 0x4400 the expected result
    // is therefore reachable just through a lookup by id, which finds "Wide".
    GMedia medium("Card", {2400, 3600}, {2400, 3600}, {0, 0}, 0, id, 600, 600, &key, 0, "", "");
    job.ReorientMedia(&medium, 90);
    auto* list = kvsettings::Child(job.GetJobSettings(), 276);
    GCustomMediaSize* size = nullptr;
    std::unique_ptr<GIterator> it = list->CreateIterator();
    while (it->Next())
      if (auto* s = static_cast<GCustomMediaSize*>(it->Current()); s->GetId() == id) size = s;
    // The expected medium comes from the same list entry, converted at the medium's resolution and
    // the new orientation, so the test holds no dot sizes of its own.
    std::unique_ptr<GMedia> want(MediumFromCustomSize(*size, job.GetConfiguration(), 600, 600, 90));
    ExpectSameMedium(medium, *want);
    EXPECT_EQ(medium.GetOrientation(), 90) << id;
    EXPECT_EQ(medium.GetKey(), 259u) << id;
  }
}

TEST_F(JobMediaTest, ReorientLeavesTheMediumWhenNothingIsToBeDoneOrFound) {
  struct Case {
    int32_t from, to;
    int16_t id;
    uint16_t resolution;
  } cases[] = {
      {450, 90, kLetter, 600},  // already at 90 once normalised
      {0, 180, kLetter, 600},   // no Letter at 180 degrees
      {0, 90, kLetter, 300},    // none at 300 dpi
      {0, 90, 0x4001, 600},     // a custom id without a size
      {0, 90, -3, 600},         // an id below 0 is looked up as a custom size
  };
  // In every case the geometry, the id and the orientation must come out as they went in. The
  // medium's sizes match no pool entry, so an unwanted replacement would show.
  for (const Case& c : cases) {
    uint32_t key = 259;
    GMedia medium("M", {1000, 2000}, {900, 1900}, {50, 50}, c.from, c.id, c.resolution,
                  c.resolution, &key, 0, "", "");
    const GMedia before(medium);
    job.ReorientMedia(&medium, c.to);
    ExpectSameMedium(medium, before);
    // The first case keeps 450 as it stands: 450 - 360 = 90 is used for the comparison and is not
    // written back.
    EXPECT_EQ(medium.GetOrientation(), c.from) << c.to << " " << c.id;
  }
}

TEST_F(JobMediaTest, ReorientAppliesTheBordersWhenTheJobAsksForThem) {
  kvsettings::SetValue(job.GetJobSettings(), 442, 1);
  uint32_t borderX = 501, borderY = 502;
  // The two values differ so that a mix-up of the axes shows. At 600 dpi the expected origin takes
  // 2500 to 150 dots and 2000 to 120 dots, which is 0.06 dots per unit.
  job.GetConfiguration()->AddChild(new GValueAttribute(2500, &borderX));
  job.GetConfiguration()->AddChild(new GValueAttribute(2000, &borderY));
  uint32_t key = 259;
  GMedia medium("Letter", {5100, 6600}, {4950, 6500}, {75, 50}, 0, kLetter, 600, 600, &key, 0, "",
                "");
  job.ReorientMedia(&medium, 90);
  EXPECT_EQ(medium.GetImageableOrigin(), (GPoint16{120, 150}));  // borders exchanged at 90
  EXPECT_EQ(medium.GetKey(), 259u);
}

// The medium, the transform and what is left of the paper size in a bundle.
struct BundleMedia {
  // Pointers into the bundle, not owned. They hold as long as the bundle does, and null means that
  // no such child was found.
  GMedia* medium = nullptr;
  GTransformAttribute* transform = nullptr;
  MPersistentObject* paperSize = nullptr;
};

// Walks the direct children. If a kind occurs twice, the last one is reported.
BundleMedia Inspect(MPersistentObject* bundle) {
  BundleMedia found;
  std::unique_ptr<GIterator> it = bundle->CreateIterator();
  while (it->Next()) {
    MPersistentObject* child = it->Current();
    if (auto* m = dynamic_cast<GMedia*>(child)) found.medium = m;
    if (auto* t = dynamic_cast<GTransformAttribute*>(child)) found.transform = t;
    // Goes by key rather than class, so a paper size is found whether it is stored as a value or
    // as a string.
    if (child->GetKey() == 260) found.paperSize = child;
  }
  return found;
}

TEST_F(JobMediaTest, DocumentBundleGetsTheMediumWithoutATransform) {
  job.SetText(364, 261, "tray 1");
  job.SetText(364, 262, "tray 2");
  uint32_t stateKey = 246, sizeKey = 260;
  GState state(&stateKey);
  // The paper size is the input: AddMediaForState replaces this child by the medium it stands for,
  // which is why key 260 must be gone afterwards.
  state.AddChild(new GValueAttribute(kLetter, &sizeKey));
  job.AddMediaForState(&state, job.JobNode());
  BundleMedia got = Inspect(&state);
  ASSERT_NE(got.medium, nullptr);
  EXPECT_EQ(got.medium->GetKey(), 259u);
  EXPECT_EQ(got.medium->GetPaperId(), kLetter);
  // The text of attribute 261 lands in the second text, while the first text is still the one from
  // the pool's medium.
  EXPECT_EQ(got.medium->GetSecondText().str(), "tray 1");
  EXPECT_EQ(got.medium->GetFirstText().str(), "first");
  EXPECT_EQ(got.transform, nullptr);
  EXPECT_EQ(got.paperSize, nullptr);
}

TEST_F(JobMediaTest, PaperSizeThatGivesNoMediumIsPutBack) {
  uint32_t stateKey = 256, sizeKey = 260;
  struct Case {
    // The bundle takes this object over when it is added, so it lives until the end of its round
    // of the loop.
    MPersistentObject* paper;
  } cases[] = {{new GValueAttribute(77, &sizeKey)}, {new GStringAttribute("Letter", &sizeKey)}};
  for (const Case& c : cases) {
    GState state(&stateKey);
    state.AddChild(c.paper);
    job.AddMediaForState(&state, job.JobNode());
    BundleMedia got = Inspect(&state);
    EXPECT_EQ(got.medium, nullptr);
    // Compares addresses: the very object that was taken out has to be back, not a copy of it.
    EXPECT_EQ(got.paperSize, c.paper);
  }
  // Without a paper size there is nothing to replace, and the bundle must stay empty.
  GState empty(&stateKey);
  job.AddMediaForState(&empty, job.JobNode());
  EXPECT_EQ(empty.Count(), 0u);
}

// Page bundles: the medium's text is the first pages' text for the first
// pages (one sheet side simplex, two duplex), the later pages' text after,
// unless attribute 264 is not 1 or the cover override is set; every page
// gets a transform to the imageable origin.
TEST_F(JobMediaTest, PageBundlesTakeTheTextOfTheirPageAndATransform) {
  struct Case {
    int16_t duplex, later264;
    int32_t cover;
    std::vector<std::string> texts;  // pages 1, 2, 3
  } cases[] = {
      {0, 1, 0, {"tray 1", "tray 2", "tray 2"}},
      {1, 1, 0, {"tray 1", "tray 1", "tray 2"}},
      {0, 0, 0, {"tray 1", "tray 1", "tray 1"}},
      {0, 1, 1, {"tray 1", "tray 1", "tray 1"}},
  };
  for (const Case& c : cases) {
    // A fresh job state for each case, so the page counter and the settings of one case do not
    // reach the next.
    ChainJobState page;
    auto* pool = new GMediaPool();
    pool->AddChild(Letter(0));
    page.SetMediaSizes(pool);
    for (auto [key, value] : {std::pair{265u, 0}, {323u, 600}, {324u, 600}, {260u, kLetter}})
      page.SetValue(362, key, static_cast<int16_t>(value));
    // Duplex decides how many pages count as first. With 1, pages 1 and 2 share a sheet and take
    // "tray 1", and page 3 is the first to take "tray 2".
    page.SetValue(362, 253, c.duplex);
    page.SetValue(364, 264, c.later264);
    page.SetText(364, 261, "tray 1");
    page.SetText(364, 262, "tray 2");
    page.SetCoverOverride(c.cover);
    for (const std::string& text : c.texts) {
      // The calls run on one job state, so they stand for pages 1, 2 and 3 in turn. The command
      // owns the bundle and must outlive the pointers that Inspect returns.
      std::unique_ptr<GCommand> start(page.CreatePageStart());
      BundleMedia got = Inspect(start->PeekState());
      ASSERT_NE(got.medium, nullptr);
      EXPECT_EQ(got.medium->GetSecondText().str(), text)
          << c.duplex << c.later264 << c.cover << " page " << page.GetPageCounter();
      ASSERT_NE(got.transform, nullptr);
      // 75 and 50 are the default origin of the Letter medium in the pool.
      EXPECT_EQ(got.transform->GetOffset().x, 75);
      EXPECT_EQ(got.transform->GetOffset().y, 50);
      EXPECT_EQ(got.paperSize, nullptr);
    }
  }
}
}  // namespace
