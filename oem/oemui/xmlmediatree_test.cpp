// The media-type tree from the helper file's groups: headings from the
// string library, media types by their display names under them, nested
// subgroups, what is expanded and scrolled, and the items' levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/xmlrules.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/treeview.h"

namespace {

constexpr char16_t kLibrary[] = u"C:\\drivers\\3\\kvsvctab.DLL";

// Wraps the groups in the least that a load accepts: the named component, one feature and one
// macro. F and M only satisfy that check and never show in the tree.
std::string Helper(const char* groups) {
  return std::string(
             "<device><software><component><name>Zephra</name><helper>"
             "<features><feature><name>F</name></feature></features>"
             "<macros><macro><name>M</name></macro></macros><groups>") +
         groups + "</groups></helper></component></software></device>";
}

// Each test gets a new library, rule set and tree, but the last item of each level is kept in a
// module variable of the tree code, which neither SetUp nor TearDown resets.
class MediaTypeTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    KvRegisterModule(kLibrary, {});
    // The module has to be registered before it can be loaded below. Only these two ids have a
    // text; the empty heading case relies on 3999 having none.
    KvSetModuleStrings(kLibrary, 0x0409, {{3201, u"Papers"}, {3202, u"Photo papers"}});
    fLibrary = LoadLibraryExW(kLibrary, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(fLibrary, nullptr);
    // Display names differ from the keywords, so that a keyword shown
    // where its name belongs shows.
    KvUniFeature media;
    media.fKeyword = "MediaType";
    media.fName = u"Type";
    media.fPubId = 12;
    media.fOptions = {{"PLAIN", u"Plain paper", 0},
                      {"GLOSSY", u"Glossy photo", 0},
                      {"TRANS", u"Transparency film", 0},
                      {"MATTE", u"Matte photo", 0}};
    std::vector<KvUniFeature> features{media};
    fItems = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                          std::vector<KvUniSetting>{});
    // The rules work on what fItems hands out, so fItems is a member declared before fRules and is
    // destroyed after it.
    fRules.sheetParam = fItems->Param();
    fXml.strings.hStringLibrary = fLibrary;
    HWND parent =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    fTree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD, 0, 0, 90, 90, parent, 373, nullptr,
                            nullptr);
  }
  void TearDown() override {
    // fXml itself lives on until after TearDown, so its file is let go here, ahead of the block
    // count.
    fXml.file.Release();
    FreeLibrary(fLibrary);
    KvUnregisterModule(kLibrary);
    KvClearModuleResources(kLibrary);
    kvwin::ResetWindows();
    // Catches a local heap block left over from the test, such as a display name that
    // InsertMediaType did not free after inserting its item.
    EXPECT_EQ(KvLocalBlockCount(), 0u);
  }
  // Empties the tree, loads the groups and fills it again, so one test can run many cases. In the
  // returned lines two spaces stand for each level below the first, and "+" marks an expanded
  // item.
  std::vector<std::string> Fill(const char* groups) {
    SendMessageW(fTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    EXPECT_EQ(fXml.file.LoadText(Helper(groups)), 1) << groups;
    fXml.FillMediaTypeTree(fTree, &fRules);
    return kvwin::TreeLines(fTree);
  }
  TVITEMW Read(const char16_t* text) {
    TVITEMW item{};
    item.mask = TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    item.hItem = kvwin::FindTreeItem(fTree, text);
    // Starting from -1 shows that the 0 expected for both images really came from the tree and was
    // not left over from this initialisation.
    item.iImage = item.iSelectedImage = -1;
    EXPECT_TRUE(SendMessageW(fTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
        << KvToUtf8(text);
    return item;
  }
  using Lines = std::vector<std::string>;

  HMODULE fLibrary = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  CFeatureRules fRules;
  CXmlRules fXml;
  HWND fTree = nullptr;
};

TEST_F(MediaTypeTreeTest, GroupsBecomeHeadingsOverTheirMediaTypes) {
  // "matte" is in lower case and still finds MATTE, as option names match without regard to case.
  // TRANS comes after the subgroup and returns to level 2: its parent is the last level-1 item,
  // still Papers, and it follows Photo papers.
  const Lines lines = Fill(
      "<group><resource_id>3201</resource_id><name>PLAIN</name>"
      "<subgroup><resource_id>3202</resource_id><name>GLOSSY</name><name>matte</name>"
      "</subgroup><name>TRANS</name></group>");
  EXPECT_EQ(lines, (Lines{"+Papers", "  Plain paper", "  +Photo papers", "    Glossy photo",
                          "    Matte photo", "  Transparency film"}));
  // The item's data is its level; a parent's images are 0.
  struct Case {
    const char16_t* text;
    LPARAM level;
  } cases[] = {{u"Papers", 1},
               {u"Plain paper", 2},
               {u"Photo papers", 2},
               {u"Matte photo", 3},
               {u"Transparency film", 2}};
  for (const Case& c : cases) {
    const TVITEMW item = Read(c.text);
    EXPECT_EQ(item.lParam, c.level) << KvToUtf8(c.text);
    EXPECT_EQ(item.iImage, 0) << KvToUtf8(c.text);
    EXPECT_EQ(item.iSelectedImage, 0) << KvToUtf8(c.text);
  }
  // The group's heading is scrolled to the top.
  EXPECT_EQ(SendMessageW(fTree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0),
            reinterpret_cast<LRESULT>(kvwin::FindTreeItem(fTree, u"Papers")));
}

TEST_F(MediaTypeTreeTest, EdgesOfTheGroups) {
  // VELLUM has no display name, so nothing is inserted for it. In the subgroup without a heading,
  // GLOSSY goes in at level 3 below PLAIN, the last level-2 item. PLAIN shows no "+" because it
  // was expanded while it had no children, and only a subgroup's own heading is expanded
  // afterwards.
  const struct {
    const char* what;
    const char* groups;
    Lines lines;
  } cases[] = {
      {"two groups in order, the last scrolled to the top",
       "<group><resource_id>3202</resource_id><name>GLOSSY</name></group>"
       "<group><resource_id>3201</resource_id><name>PLAIN</name></group>",
       {"+Photo papers", "  Glossy photo", "+Papers", "  Plain paper"}},
      {"a string the library lacks is an empty heading",
       "<group><resource_id>3999</resource_id><name>PLAIN</name></group>",
       {"+", "  Plain paper"}},
      {"a name that is no media type adds nothing",
       "<group><resource_id>3201</resource_id><name>VELLUM</name><name>PLAIN</name></group>",
       {"+Papers", "  Plain paper"}},
      {"a subgroup without a heading goes below the last level-2 item",
       "<group><resource_id>3201</resource_id><name>PLAIN</name>"
       "<subgroup><name>GLOSSY</name></subgroup></group>",
       {"+Papers", "  Plain paper", "    Glossy photo"}},
      {"other elements are passed over",
       "<group><comment>x</comment><resource_id>3201</resource_id><name>PLAIN</name></group>",
       {"+Papers", "  Plain paper"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Fill(c.groups), c.lines) << c.what;
  // Fill empties the tree each time, so this looks at the last case alone, where Papers is the
  // only heading.
  EXPECT_EQ(SendMessageW(fTree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0),
            reinterpret_cast<LRESULT>(kvwin::FindTreeItem(fTree, u"Papers")));
}

// The shipped universal printer's helper file, over these media types
// (it also names "Transparency", which they lack).
TEST_F(MediaTypeTreeTest, TheShippedHelperFileGroupsItsMediaTypes) {
  const char* dir = std::getenv("KV_TESTDATA");
  // The data folder lies three levels above the test data, whether that comes from the environment
  // or is the relative default.
  const std::string path = std::string(dir ? dir : "testdata") + "/../../../data/kvuniversal.xml";
  ASSERT_EQ(fXml.file.Load(KvFromUtf8(path).c_str()), 1);
  fXml.FillMediaTypeTree(fTree, &fRules);
  // The fixture's keyword is TRANS, so the file's "Transparency" finds no option and adds no line.
  EXPECT_EQ(kvwin::TreeLines(fTree),
            (Lines{"+Papers", "  Plain paper", "  +Photo papers", "    Glossy photo"}));
}

TEST_F(MediaTypeTreeTest, NothingWithoutALoadedFileOrBeforeAHeading) {
  // No file has been loaded yet, so the fill returns before it touches the tree.
  fXml.FillMediaTypeTree(fTree, &fRules);
  EXPECT_TRUE(kvwin::TreeLines(fTree).empty());
  // A fresh tree: the heading of the last fill belongs to another tree, so
  // media types before any heading of this one are left out.
  HWND other =
      CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD, 0, 0, 9, 9, nullptr, 374, nullptr, nullptr);
  // Leaves fTree's Papers behind as the last level-1 item, which the next fill meets.
  Fill("<group><resource_id>3201</resource_id><name>PLAIN</name></group>");
  ASSERT_EQ(fXml.file.LoadText(Helper("<group><name>GLOSSY</name>"
                                      "<resource_id>3202</resource_id><name>PLAIN</name></group>")),
            1);
  // Called directly because Fill works on fTree only. GLOSSY comes first and is given fTree's
  // Papers as its parent, which `other` does not hold, so the insertion fails. Once Photo papers
  // is in, it is the last level-1 item and PLAIN goes below it.
  fXml.FillMediaTypeTree(other, &fRules);
  EXPECT_EQ(kvwin::TreeLines(other), (Lines{"+Photo papers", "  Plain paper"}));
  // Levels outside 1 to 3 must be refused before they index the three-element array of last items:
  // 4 would read element 3, and 0 element -2.
  EXPECT_EQ(fXml.strings.InsertTreeItem(other, u"x", 4), nullptr);
  EXPECT_EQ(fXml.strings.InsertTreeItem(other, u"x", 0), nullptr);
}

}  // namespace
