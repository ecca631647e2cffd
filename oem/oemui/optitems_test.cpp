// The driver option-item access over the universal driver's items: reads,
// finds, the option walks and their restore, selections with the conflict
// mark, hiding and disabling, and the Quick Set lists.
#include "oem/oemui/optitems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oem/shared/oemhelper.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

namespace {

// Builds one feature record in a single expression, so Description can list the features as a
// table. The selection is the zero-based option index the feature starts on, the first option
// unless the caller says otherwise.
KvUniFeature Feature(const char* keyword, const char16_t* name, BYTE pubId,
                     std::vector<KvUniOption> options, LONG selection = 0) {
  KvUniFeature f;
  f.fKeyword = keyword;
  f.fName = name;
  f.fPubId = pubId;
  f.fOptions = std::move(options);
  f.fSelection = selection;
  return f;
}

// Orientation (public, no keyword), a duplex item, media with a constraint
// on the envelope tray, an output bin, a feature named by resource ids,
// and two more items without public ids.
std::unique_ptr<KvUniItems> Description(bool withDuplex = true) {
  // The order of the push_back calls fixes the item indexes the tests use: 2 is MediaType, 3
  // InputBin, 5 OutputBin, 6 Copies. A feature inserted in between shifts them, and so does
  // leaving out the duplex item, which moves every later item down by one.
  std::vector<KvUniFeature> f;
  f.push_back(Feature("", u"Orientation", DMPUB_ORIENTATION,
                      {{"", u"Portrait", 0}, {"", u"Landscape", 0}}));
  if (withDuplex)
    f.push_back(Feature("Duplex", u"Two-sided", DMPUB_DUPLEX,
                        {{"NONE", u"Off", 0}, {"VERTICAL", u"Long edge", 0}}));
  // Starts on option 1, Glossy. That choice matters beyond this item: through the second
  // constraint below, manual feed is conflict-marked from the start of every test.
  f.push_back(Feature("MediaType", u"Paper type", DMPUB_NONE,
                      {{"Plain", u"Plain", 0},
                       {"Glossy", u"Glossy", 0},
                       {"Transparency", u"Transparency", 0},
                       {"Envelope", u"Envelope", 0}},
                      1));
  f.push_back(Feature("InputBin", u"Source", DMPUB_DEFSOURCE,
                      {{"Tray1", u"Tray 1", 0}, {"Manual", u"Manual feed", 0}}));
  // Both options have empty names and carry only a resource id, so the display-name calls have no
  // text to list for them.
  f.push_back(
      Feature("Resolution", u"", DMPUB_NONE, {{"600dpi", u"", 801}, {"1200dpi", u"", 802}}));
  f.push_back(Feature("OutputBin", u"Output", DMPUB_NONE, {{"Upper", u"Upper", 0}}));
  f.push_back(Feature("Copies", u"Copies", DMPUB_COPIES_COLLATE, {{"1", u"1", 0}}));
  // In each row the first pair, once selected, forbids the second: Manual in InputBin marks
  // Transparency, and Glossy in MediaType marks Manual.
  std::vector<KvUniConstraint> c = {{"InputBin", "Manual", "MediaType", "Transparency"},
                                    {"MediaType", "Glossy", "InputBin", "Manual"}};
  // Settings that exist without an option item. The one with an empty value lets a test tell an
  // empty answer from a filled one.
  std::vector<KvUniSetting> s = {{"JRConstraints", "JRCHDPartial"}, {"Empty", ""}};
  return std::make_unique<KvUniItems>(std::move(f), std::move(c), std::move(s));
}

// Copies the strings out before freeing the list, so the caller compares plain values and must not
// touch the list afterwards. A null entry shows up as "(null)" in the comparison instead of being
// read as a string.
std::vector<std::u16string> Take(LPWSTR* list, DWORD count) {
  std::vector<std::u16string> out;
  for (DWORD i = 0; i < count; ++i) out.push_back(list[i] ? KvWide(list[i]) : u"(null)");
  OemHelper().FreeStringList(reinterpret_cast<void**>(list), count);
  return out;
}

class OptItemsTest : public ::testing::Test {
 protected:
  // Catches a list or string that a test or the code under test left unfreed. It runs while
  // fDriver still exists, so the driver description itself may not hold counted blocks at this
  // point.
  void TearDown() override { EXPECT_EQ(KvLocalBlockCount(), 0u); }
  std::unique_ptr<KvUniItems> fDriver = Description();
  // Must stay declared after fDriver: members are initialized in declaration order, and this one
  // reads the driver object.
  OEMCUIPPARAM* fParam = fDriver->Param();
};

TEST_F(OptItemsTest, GetDriverSettingReadsTheCurrentKeyword) {
  LPWSTR value = nullptr;
  ASSERT_EQ(GetDriverSetting(fParam, u"MediaType", &value), kOptionDone);
  EXPECT_EQ(KvWide(value), u"Glossy");
  LocalFree(value);
  ASSERT_EQ(GetDriverSetting(fParam, u"JRConstraints", &value), kOptionDone);  // no item
  EXPECT_EQ(KvWide(value), u"JRCHDPartial");
  LocalFree(value);
  // The pointer still holds the address freed just above, so the null check that follows proves
  // that a failed call clears its output.
  EXPECT_EQ(GetDriverSetting(fParam, u"Empty", &value), kOptionNotFound);
  EXPECT_EQ(value, nullptr);
  // Feature keywords are narrow strings in the driver; U+4E2D has no counterpart there, which
  // gives the conversion error instead of kOptionNotFound.
  EXPECT_EQ(GetDriverSetting(fParam, u"Media\u4e2d", &value), kOptionConversionFailed);
  EXPECT_EQ(GetDriverSetting(nullptr, u"MediaType", &value), kOptionRefused);
}

TEST_F(OptItemsTest, FindersByKeywordAndPublicId) {
  OPTITEM* item = nullptr;
  // The lower-case spelling shows that keywords match without regard to case.
  ASSERT_EQ(FindOptItemByKeyword(fParam, u"mediatype", &item), kOptionDone);
  EXPECT_EQ(item, &fDriver->Items()[2]);
  EXPECT_EQ(FindOptItemByKeyword(fParam, u"Staple", &item), kOptionNotFound);
  ASSERT_EQ(FindOptItemByDMPubId(fParam, DMPUB_DUPLEX, -1, &item), kOptionDone);
  EXPECT_EQ(item, &fDriver->Items()[1]);
  ASSERT_EQ(FindOptItemByDMPubId(fParam, 0x100 | DMPUB_DEFSOURCE, -1, &item), kOptionDone);
  EXPECT_EQ(item, &fDriver->Items()[3]);  // the low byte of the id
  // With id 0 the third argument counts, from zero, the items that have no public id: MediaType is
  // 0, Resolution 1 and OutputBin 2, so 3 already runs past the last one.
  ASSERT_EQ(FindOptItemByDMPubId(fParam, 0, 2, &item), kOptionDone);
  EXPECT_EQ(item, &fDriver->Items()[5]);  // the third item without a public id
  EXPECT_EQ(FindOptItemByDMPubId(fParam, 0, 3, &item), kOptionNotFound);
  // A zeroed record has no items to search, which is answered as refused and not as a failed
  // search.
  OEMCUIPPARAM empty{};
  EXPECT_EQ(FindOptItemByDMPubId(&empty, 1, -1, &item), kOptionRefused);
}

TEST_F(OptItemsTest, OptionKeywordsWalkEveryOptionAndPutTheSelectionBack) {
  LPWSTR* list = nullptr;
  DWORD count = 0;
  // The keywords are gathered by selecting each option in turn and reading the setting back, so
  // the call changes the driver's state for a while and has to restore it.
  ASSERT_EQ(GetFeatureOptionKeywords(fParam, u"MediaType", &list, &count, OEMCUIP_DOCPROP),
            kOptionDone);
  EXPECT_EQ(Take(list, count),
            (std::vector<std::u16string>{u"Plain", u"Glossy", u"Transparency", u"Envelope"}));
  // The selection lives in two places, the item's Sel and the driver's own current option; both
  // must be back on Glossy.
  EXPECT_EQ(fDriver->Items()[2].Sel, 1);
  EXPECT_EQ(fDriver->Current("MediaType"), "Glossy");
  // One update per option, then the restore.
  EXPECT_EQ(fDriver->TakeLog(),
            (std::vector<std::string>{"MediaType 0<-1 mode 1", "MediaType 1<-0 mode 1",
                                      "MediaType 2<-1 mode 1", "MediaType 3<-2 mode 1",
                                      "MediaType 1<-3 mode 1"}));
  // A feature without an item answers its one setting.
  ASSERT_EQ(GetFeatureOptionKeywords(fParam, u"JRConstraints", &list, &count, 1), kOptionDone);
  EXPECT_EQ(Take(list, count), (std::vector<std::u16string>{u"JRCHDPartial"}));
}

TEST_F(OptItemsTest, ConflictMarkedOptionsAreLiftedOnlyForTheCall) {
  // Glossy paper forbids manual feed; manual feed forbids transparencies.
  EXPECT_EQ(SelectFeatureOption(fParam, u"InputBin", 1, OEMCUIP_DOCPROP), kOptionRefused);
  // Moving from Glossy to Plain lifts the mark from manual feed, so the same selection that was
  // refused above now succeeds. Once manual feed is taken, Transparency becomes the marked option.
  ASSERT_EQ(SelectFeatureOption(fParam, u"MediaType", 0, OEMCUIP_DOCPROP), kOptionDone);
  ASSERT_EQ(SelectFeatureOption(fParam, u"InputBin", 1, OEMCUIP_DOCPROP), kOptionDone);
  EXPECT_EQ(SelectFeatureOption(fParam, u"InputBin", 1, OEMCUIP_DOCPROP), kOptionDone);  // no call
  OPTPARAM* transparency = &fDriver->Items()[2].pOptType->pOptParam[2];
  ASSERT_TRUE(transparency->Flags & OPTPF_OVERLAY_WARNING_ICON);
  // A marked option is on offer but none is selected; only a selected one counts as a warning.
  EXPECT_FALSE(HasWarnedSelection(fParam));
  EXPECT_EQ(SelectFeatureOption(fParam, u"MediaType", 2, OEMCUIP_DOCPROP), kOptionRefused);
  EXPECT_EQ(fDriver->Items()[2].Sel, 0);
  // Two updates for all the selections so far: the refused ones and the repeated one never reached
  // the driver.
  EXPECT_EQ(fDriver->TakeLog(),
            (std::vector<std::string>{"MediaType 0<-1 mode 1", "InputBin 1<-0 mode 1"}));
  // MediaType has four options, so 3 is the highest valid index; 4 and -1 test both edges.
  EXPECT_EQ(SelectFeatureOption(fParam, u"MediaType", 4, OEMCUIP_DOCPROP), kOptionRefused);
  EXPECT_EQ(SelectFeatureOption(fParam, u"MediaType", -1, OEMCUIP_DOCPROP), kOptionRefused);

  // The walk takes the marked option too, and the mark stays.
  fDriver->TakeLog();
  LPWSTR* list = nullptr;
  DWORD count = 0;
  ASSERT_EQ(GetFeatureOptionKeywords(fParam, u"MediaType", &list, &count, 1), kOptionDone);
  EXPECT_EQ(Take(list, count)[2], u"Transparency");
  for (const std::string& line : fDriver->TakeLog())
    EXPECT_EQ(line.find("refused"), std::string::npos) << line;
  EXPECT_TRUE(transparency->Flags & OPTPF_OVERLAY_WARNING_ICON);
}

TEST_F(OptItemsTest, SelectionsByIdKeywordAndName) {
  // Glossy forbids manual feed: only a forced selection takes it.
  OPTPARAM* manual = &fDriver->Items()[3].pOptType->pOptParam[1];
  ASSERT_TRUE(manual->Flags & OPTPF_OVERLAY_WARNING_ICON);
  // Here kOptionDone does not mean the option was taken: the marked option is skipped and Sel
  // stays 0. SelectFeatureOption answers kOptionRefused in the same situation, so callers of this
  // one must look at the item to know.
  EXPECT_EQ(SelectOptionByDMPubId(fParam, DMPUB_DEFSOURCE, -1, 1), kOptionDone);
  EXPECT_EQ(fDriver->Items()[3].Sel, 0);
  EXPECT_EQ(ForceSelectOptionByDMPubId(fParam, DMPUB_DEFSOURCE, -1, 1), kOptionDone);
  EXPECT_EQ(fDriver->Items()[3].Sel, 1);
  EXPECT_EQ(fDriver->Current("InputBin"), "Manual");
  // Forcing leaves the conflict mark in place, and since the marked option is now the selected
  // one, HasWarnedSelection turns true.
  EXPECT_TRUE(manual->Flags & OPTPF_OVERLAY_WARNING_ICON);
  EXPECT_TRUE(HasWarnedSelection(fParam));

  // The copies item has a single option, yet 7 is accepted: its Sel is a number of copies and is
  // not checked against the option count.
  EXPECT_EQ(SelectOptionByDMPubId(fParam, DMPUB_COPIES_COLLATE, -1, 7), kOptionDone);
  EXPECT_EQ(fDriver->Items()[6].Sel, 7);  // the copies item holds the count

  EXPECT_EQ(SelectOptionByKeywordValue(fParam, u"MediaType", u"envelope", 1), kOptionDone);
  EXPECT_EQ(fDriver->Current("MediaType"), "Envelope");
  // An unknown keyword must leave the earlier selection, Envelope, as it was.
  EXPECT_EQ(SelectOptionByKeywordValue(fParam, u"MediaType", u"Vellum", 1), kOptionNoMatch);
  EXPECT_EQ(fDriver->Current("MediaType"), "Envelope");

  OPTITEM* bin = &fDriver->Items()[3];
  EXPECT_EQ(SelectOptionByDisplayName(fParam, bin, u"Tray 1", 1), kOptionDone);
  EXPECT_EQ(bin->Sel, 0);
  // Display names are compared exactly here, unlike the keywords above, so the lower-case spelling
  // finds nothing.
  EXPECT_EQ(SelectOptionByDisplayName(fParam, bin, u"tray 1", 1), kOptionNoMatch);

  OPTITEM* found = nullptr;
  EXPECT_EQ(GetOptionIndexByKeyword(fParam, u"MediaType", u"Glossy", &found), 1);
  // No match gives the option count, 4, which is one past the last valid index. Callers must
  // compare with the count, because -1 is kept for a missing feature or item.
  EXPECT_EQ(GetOptionIndexByKeyword(fParam, u"MediaType", u"Vellum", &found), 4);
  EXPECT_EQ(GetOptionIndexByKeyword(fParam, u"Staple", u"On", &found), -1);
  EXPECT_EQ(fDriver->Current("MediaType"), "Envelope");
}

TEST_F(OptItemsTest, DisplayNamesSkipResourceIds) {
  LPWSTR* list = nullptr;
  // Starts at a wrong value so that the 0 below can only come from the call.
  DWORD count = 9;
  ASSERT_EQ(GetOptionDisplayNames(fParam, u"Resolution", &list, &count), kOptionDone);
  EXPECT_EQ(count, 0u);
  // An empty list still goes through the free, or the block count in TearDown could fail.
  Take(list, count);
  ASSERT_EQ(GetOptionDisplayNamesByDMPubId(fParam, DMPUB_DUPLEX, -1, &list, &count), kOptionDone);
  EXPECT_EQ(Take(list, count), (std::vector<std::u16string>{u"Off", u"Long edge"}));
  LPWSTR keyword = nullptr;
  // This lookup ignores case, while SelectOptionByDisplayName does not.
  ASSERT_EQ(GetOptionKeywordByDisplayName(fParam, u"MediaType", u"GLOSSY", &keyword), kOptionDone);
  EXPECT_EQ(KvWide(keyword), u"Glossy");
  LocalFree(keyword);
  EXPECT_EQ(GetOptionKeywordByDisplayName(fParam, u"Resolution", u"600", &keyword), kOptionRefused);
  LPWSTR name = nullptr;
  ASSERT_EQ(GetCurrentOptionDisplayName(fParam, DMPUB_ORIENTATION, &name), kOptionDone);
  EXPECT_EQ(KvWide(name), u"Portrait");
  LocalFree(name);
}

TEST_F(OptItemsTest, HideAndDisableAnswerOnceDone) {
  EXPECT_EQ(HideOptItemByKeyword(fParam, u"OutputBin", 1), kOptionDone);
  EXPECT_EQ(HideOptItemByKeyword(fParam, u"OutputBin", 1), kOptionAlreadyHidden);
  EXPECT_TRUE(fDriver->Items()[5].Flags & OPTIF_HIDE);
  // Passes mode 2 so that the log can show the caller's mode reaching the driver unchanged.
  EXPECT_EQ(DisableOptItemByKeyword(fParam, u"OutputBin", 2), kOptionDone);
  EXPECT_EQ(DisableOptItemByKeyword(fParam, u"OutputBin", 2), kOptionAlreadyDisabled);
  EXPECT_EQ(HideOptItemByDMPubId(fParam, DMPUB_DUPLEX, -1), kOptionDone);
  EXPECT_EQ(HideOptItemByDMPubId(fParam, DMPUB_DUPLEX, -1), kOptionAlreadyHidden);
  EXPECT_EQ(DisableOptItemByDMPubId(fParam, DMPUB_DUPLEX, -1), kOptionDone);
  EXPECT_EQ(HideOptionOfDMPubItem(fParam, DMPUB_DEFSOURCE, -1, 1), kOptionAlreadyHidden);  // marked
  // The currently selected option can be hidden as well: Sel is 0 here.
  EXPECT_EQ(HideOptionOfDMPubItem(fParam, DMPUB_DEFSOURCE, -1, 0), kOptionDone);
  EXPECT_EQ(HideOptionOfDMPubItem(fParam, DMPUB_DEFSOURCE, -1, 0), kOptionAlreadyHidden);
  EXPECT_EQ(HideOptionOfDMPubItem(fParam, DMPUB_DEFSOURCE, -1, 2), kOptionRefused);
  const std::vector<std::string> log = fDriver->TakeLog();
  // One update for each of the five calls that answered kOptionDone; the repeated and refused
  // calls add none. The entry at index 1 is the disabling of OutputBin, with its selection
  // unchanged at 0.
  EXPECT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], "OutputBin 0<-0 mode 2");
}

TEST_F(OptItemsTest, QuickSetListsOfFeaturesAndPublicItems) {
  LPWSTR* names = nullptr;
  LPWSTR* values = nullptr;
  DWORD count = 0;
  ASSERT_EQ(GetAllFeatureSettings(fParam, &names, &values, &count), kOptionDone);
  // Orientation is left out because it has no keyword; the rest follow in item order.
  EXPECT_EQ(Take(names, count),
            (std::vector<std::u16string>{u"Duplex", u"MediaType", u"InputBin", u"Resolution",
                                         u"OutputBin", u"Copies"}));
  // The values are option keywords, not display names: NONE and not Off.
  EXPECT_EQ(Take(values, count),
            (std::vector<std::u16string>{u"NONE", u"Glossy", u"Tray1", u"600dpi", u"Upper", u"1"}));
  ASSERT_EQ(GetPublicItemSettings(fParam, &names, &values, &count), kOptionDone);
  EXPECT_EQ(Take(names, count), (std::vector<std::u16string>{u"Copies"}));
  Take(values, count);

  auto noDuplex = Description(false);
  ASSERT_EQ(GetPublicItemSettings(noDuplex->Param(), &names, &values, &count), kOptionDone);
  // Duplex joins the public list only when the driver has no duplex item of its own. Copies reads
  // "0" because this list gives the item's Sel, where the feature list gave the keyword "1".
  EXPECT_EQ(Take(names, count), (std::vector<std::u16string>{u"Copies", u"Duplex"}));
  EXPECT_EQ(Take(values, count), (std::vector<std::u16string>{u"0", u"NONE"}));
}

}  // namespace
