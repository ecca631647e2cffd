// The on-disk command list, the null command and the face download.
#include "framework/pipeline/commands/cmdondisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "framework/object/os/unicode.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/downloadface.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "testing/fonttabletest.h"
#include "testing/fonttest.h"
#include "testing/pipetest.h"
#include "testing/recordfiletest.h"
#include "testing/recordingperipheral.h"
#include "testing/testjobstate.h"

using namespace pipetest;
using namespace fonttest;

namespace {

// Exercises the on-disk list against real record files, and with it the null command and the face
// download. The fixture turns a leaf name into the wide file name the list wants. Most list tests
// add commands, call Unload so that later reads have to go to the file, and then compare the class
// ids met in a replay. The remaining tests work without a list and check which fields survive
// storing, how names are cut and the exact bytes written.
class OnDiskList : public RecordFileTest {
 protected:
  RWWString Wide(const std::string& leaf) const {
    RWWString wide;
    ToWideString(Name(leaf), wide);
    return wide;
  }
};

GCountedPtr Rectangle(int16_t left) {
  return GCountedPtr(
      new GRectangleGraphic(ShortRect{left, 20, 300, 410}, new GGraphicBundle(), nullptr));
}

std::string Classes(GCommandCompositeOnDisk& list) {
  std::string text;
  // Each call is one full replay: the file is loaded here and unloaded when the iterator goes at
  // the return.
  std::unique_ptr<GIterator> it = list.CreateIterator();
  // Next comes before the first read, since the iterator starts ahead of the first part.
  while (it->Next()) {
    GCountedPtr part = it->CurrentCounted();
    if (!text.empty()) text += ' ';
    text += part ? std::to_string(part->IsA()) : std::string("?");
  }
  return text;
}

TEST_F(OnDiskList, TakesOnlyCommands) {
  GCommandCompositeOnDisk list(Wide("page.rpg"), 1, nullptr);
  EXPECT_EQ(list.GetLoadState(), MPersistentCompositeOnDisk::kLoaded);  // the file is made at once
  EXPECT_FALSE(list.HasError());
  GCountedPtr rect = Rectangle(10);
  list.AddCounted(rect);
  // Neither the state nor the string attribute is a command, so the count stays at 1 after three
  // additions.
  list.AddCounted(GCountedPtr(new GState()));
  list.AddCounted(GCountedPtr(new GStringAttribute("x", nullptr)));
  EXPECT_EQ(list.Count(), 1u);
  const RWClassID id = kGRectangleGraphicID;
  GCountedPtr back = list.MatchClassCounted(&id);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->IsEqualTo(rect.Get()));
  EXPECT_TRUE(list.IsKindOf(606) && list.IsKindOf(601) && list.IsKindOf(751));
}

TEST_F(OnDiskList, AcceptOfTheListAndTheNullCommandCallsNoHandler) {
  RecordingPeripheral peripheral;
  GCommandCompositeOnDisk list(Wide("accept.rpg"), 1, nullptr);
  list.AddCounted(Rectangle(1));
  GNullCommand null;
  EXPECT_EQ(list.Accept(&peripheral), 0);
  EXPECT_EQ(null.Accept(&peripheral), 0);
  EXPECT_TRUE(peripheral.Log().empty());
  // The counter-check: this command does reach its handler, so the empty log above is not due to a
  // recorder that records nothing.
  GDownloadFace face;
  face.Accept(&peripheral);
  ASSERT_EQ(peripheral.Log().size(), 1u);
  EXPECT_EQ(peripheral.Log()[0], "DownloadFace");
}

// A held page survives Unload and two replays: each replay loads the file
// for its own life and unloads it when deleted; nothing is taken.
TEST_F(OnDiskList, APageSurvivesUnloadAndTwoReplays) {
  GCommandCompositeOnDisk list(Wide("replay.rpg"), 1, nullptr);
  list.AddCounted(GCountedPtr(new GPageStart()));
  list.AddCounted(Rectangle(5));
  list.AddCounted(Rectangle(6));
  list.AddCounted(GCountedPtr(new GPageEnd()));
  // Forces the replays below to read the file instead of what is still in memory.
  list.Unload();
  EXPECT_EQ(list.GetLoadState(), MPersistentCompositeOnDisk::kUnloaded);
  // Asked while unloaded, so the number has to come from the cache.
  EXPECT_EQ(list.ChildCount(), 4u);
  // The ids in the order added: page start, two rectangles, page end. A replay that took parts out
  // would fall short of this on the second pass.
  const std::string expected = "709 659 659 710";
  for (int pass = 0; pass < 2; ++pass) {
    {
      // Made and dropped without a step, to show that creating the iterator loads and deleting it
      // unloads. With the one in Classes, each pass loads twice.
      std::unique_ptr<GIterator> it = list.CreateIterator();
      EXPECT_EQ(list.GetLoadState(), MPersistentCompositeOnDisk::kLoaded);
    }
    EXPECT_EQ(list.GetLoadState(), MPersistentCompositeOnDisk::kUnloaded);
    EXPECT_EQ(Classes(list), expected) << pass;
    EXPECT_EQ(list.ChildCount(), 4u);
  }
  // A peripheral replays the parts one by one.
  RecordingPeripheral peripheral;
  // Process wants a counted pointer, which must not own the stack object, so a copy that shares
  // the file is sent.
  GCountedPtr held(new GCommandCompositeOnDisk(list));
  peripheral.Process(held);
  std::vector<std::string> drawn;
  // The log also holds other calls, so only the drawing ones are counted: one for each rectangle.
  for (const std::string& h : peripheral.Log())
    if (h == "DrawRectangle") drawn.push_back(h);
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_FALSE(list.HasError());
}

TEST_F(OnDiskList, TheReplayHookRunsBeforeTheFirstPart) {
  // Static, because a lambda without captures is needed for a plain function pointer. They are
  // reset below so that a repeated run starts from 0.
  static int calls = 0;
  static int loadState = 0;
  calls = 0;
  GReplayFontHook old = SetReplayFontHook([](GCommandCompositeOnDisk& l) {
    ++calls;
    loadState = l.GetLoadState();
  });
  GState* bundle = new GState();
  uint32_t ticket = GCommandCompositeOnDisk::kTicketKey;
  bundle->AddChild(new GStringAttribute("4d", &ticket));
  GCommandCompositeOnDisk list(Wide("hook.rpg"), bundle, 1, nullptr);
  list.AddCounted(Rectangle(1));
  // A new list starts loaded, so without this the hook could not show that it ran before the load.
  list.Unload();
  EXPECT_EQ(Classes(list), "659");
  // The hook is global to the process; putting the old one back keeps it out of the other tests.
  SetReplayFontHook(old);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(loadState, MPersistentCompositeOnDisk::kUnloaded);
  // The two bundles are kept apart: this one asks the list for key 406, while PeekAttributes
  // answers the one given to the constructor.
  EXPECT_EQ(list.GetAttributes().Get(), nullptr);  // the GCommand bundle is not the page's
  EXPECT_EQ(list.PeekAttributes(), bundle);
}

TEST_F(OnDiskList, ThePageBundleIsTheChildWithKey406) {
  GCommandCompositeOnDisk list(Wide("bundle.rpg"), 1, nullptr);
  GCountedPtr held(new GState());
  auto* page = static_cast<GState*>(held.Get());
  uint32_t key = 12;
  page->AddChild(new GStringAttribute("letter", &key));
  // Changes the key of the page object itself, so the comparison at the end is between two states
  // with key 406.
  list.SetAttributes(page);
  list.Unload();
  GCountedPtr found = list.GetAttributes();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->GetKey(), 406u);
  EXPECT_EQ(found->IsA(), kGStateID);
  EXPECT_TRUE(found->IsEqualTo(page)) << Describe(found.Get()) << " vs " << Describe(page);
}

// Stored inside another list, a list comes back naming its own file with
// its commands there; from a virtual stream (a settings stream) never.
TEST_F(OnDiskList, AListRestoresOnlyFromARecordFile) {
  GCommandCompositeOnDisk outer(Wide("outer.rpg"), 1, nullptr);
  {
    GCountedPtr inner(new GCommandCompositeOnDisk(Wide("inner.rpg"), 1, nullptr));
    inner->AddCounted(Rectangle(7));
    outer.AddCounted(inner);
    // The same list that the outer one stores is refused here, since no record file is being read.
    EXPECT_EQ(RoundTripPortable(*static_cast<GCommandCompositeOnDisk*>(inner.Get())), nullptr);
  }
  outer.Unload();
  const RWClassID id = kGCommandCompositeOnDiskID;
  // The inner list is read back from the outer file, and its replay then opens the inner file by
  // the name stored with it.
  GCountedPtr back = outer.FindCountedByClass(&id);
  auto* inner = dynamic_cast<GCommandCompositeOnDisk*>(back.Get());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(Classes(*inner), "659");
  EXPECT_FALSE(inner->HasError());
  const std::string innerFile = Name("inner.rpg").str();
  EXPECT_TRUE(std::filesystem::exists(innerFile));
  // Drops the last hold on the inner list. It was made with delete-on-destroy 1, so its file goes
  // too, and the pointer taken from it is dead from here on.
  back.Release();
  EXPECT_FALSE(std::filesystem::exists(innerFile));
}

using FaceDownload = fonttest::FontTableTest;

TEST_F(FaceDownload, KeepsEncodingAndFontButNotTheDriverFields) {
  auto* imp = MakeImp();
  GDownloadFace face(std::make_unique<TestFont>(imp, &device), 17);
  // The driver fields get values other than their defaults, so finding 0 and an empty name after
  // the round trip proves that they are not stored.
  face.SetDeviceValue(5);
  face.SetFaceName("Arial");
  face.SetFaceValue(9);
  auto back = RoundTripFile(face);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetEncoding(), 17);
  ASSERT_NE(back->GetFont(), nullptr);
  EXPECT_EQ(back->GetFont()->GetImp(), imp);
  EXPECT_EQ(back->GetDeviceValue(), 0);
  EXPECT_EQ(back->GetFaceValue(), 0);
  char name[GDownloadFace::kFaceNameLength + 1];
  back->GetFaceName(name);
  EXPECT_STREQ(name, "");
  // Holds although the device value is 5 on one side and 0 on the other: equality leaves the
  // driver fields out.
  EXPECT_TRUE(back->IsEqualTo(&face));
  EXPECT_EQ(table.Count(), 1u);  // saving made the face ready in the table

  GDownloadFace copy(face);
  EXPECT_EQ(copy.GetEncoding(), 17);
  // The copy has a font object of its own, yet compares equal, so fonts are compared by content.
  EXPECT_NE(copy.GetFont(), face.GetFont());
  EXPECT_TRUE(copy.IsEqualTo(&face));
  GDownloadFace other(nullptr, 17);
  // The encoding is 17 on both sides, so only the absent font makes the difference; two absent
  // fonts are equal, as the next line shows.
  EXPECT_FALSE(other.IsEqualTo(&face));
  EXPECT_TRUE(other.IsEqualTo(std::make_unique<GDownloadFace>(nullptr, 17).get()));
  EXPECT_FALSE(other.IsEqualTo(std::make_unique<GDownloadFace>(nullptr, 18).get()));
}

TEST(FaceName, IsCutTo128CharactersAndTerminated) {
  GDownloadFace face;
  const std::string longName(129, 'n');
  EXPECT_EQ(face.SetFaceName(longName.c_str()), 1);
  char out[GDownloadFace::kFaceNameLength + 2];
  // Filled with a visible letter so that stray writes show. The array has 130 places: 0 to 127
  // take the name, 128 the terminator, and 129 must keep its x.
  std::memset(out, 'x', sizeof out);
  EXPECT_EQ(face.GetFaceName(out), 1);
  EXPECT_EQ(std::string(out), std::string(128, 'n'));
  EXPECT_EQ(out[129], 'x');  // nothing written past the terminator
  // A shorter name after a long one checks that the terminator moves forward and no old letters
  // show behind it.
  face.SetFaceName("ab");
  face.GetFaceName(out);
  EXPECT_STREQ(out, "ab");
}

TEST(NullCommand, StoredFormIsTheCommandAndAVersion) {
  GNullCommand null;
  // A value unlike its neighbours, so that its place in the expected bytes can be told apart.
  null.SetInstanceNumber(3);
  RWFile file;
  RWWriteObject(file, &null);
  // The class id 712 stands near the front, the instance number 3 in the command's part, and the
  // last word is the null command's own version, 1.
  EXPECT_EQ(file.MemoryContents(), U32(0x8888) + U16(712) + U32(1) + U32(0) + U32(3) + U32(1) +
                                       U16(0xFFFF) + U32(0) + U32(1));
  EXPECT_TRUE(null.IsKindOf(712) && null.IsKindOf(601) && null.IsKindOf(751));
  auto back = RoundTripFile(null);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->IsEqualTo(&null));
}

}  // namespace
