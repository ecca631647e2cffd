// The tree view keeps its items in sibling order under their parents,
// reads and changes them by handle, expands and scrolls, and tells its
// parent what a user's click does in the order the system tells it.
#include "platform/win32/window/treeview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives a tree view through window messages and checks the answers, the order of its items and
// what its parent hears. The fixture makes a fresh parent and tree for each test; Parent logs each
// WM_NOTIFY as a Heard in gHeard and refuses the one code held in gVeto. A test therefore sets
// gVeto, acts, and then reads the log, clearing it between steps. Lines() gives the tree as text:
// two spaces per level, "+" before an expanded item and "*" before the selected one.
struct Heard {
  UINT code;
  UINT action;
  HTREEITEM oldItem, newItem;
};
// In order of arrival, so index 0 is the first thing the parent heard since the last clear.
std::vector<Heard> gHeard;
UINT gVeto = 0;  // the notification the parent answers nonzero

// The control id must arrive both in wParam and in the header. Only 373 passes, so a notification
// from the tree with id 374 would fail here.
LRESULT Parent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    EXPECT_EQ(wParam, 373u);
    EXPECT_EQ(header->idFrom, 373u);
    Heard h{header->code, 0, nullptr, nullptr};
    // A click carries a plain NMHDR; reading it as NMTREEVIEWW would run past its end. Its action
    // and items therefore stay zero in the log.
    if (header->code != NM_CLICK) {
      const auto* tv = reinterpret_cast<const NMTREEVIEWW*>(lParam);
      h = {header->code, tv->action, tv->itemOld.hItem, tv->itemNew.hItem};
    }
    gHeard.push_back(h);
    // A nonzero answer to a "changing" or "expanding" notification refuses the step before it
    // happens.
    return header->code == gVeto ? 1 : 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

class TreeViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows live in one table for the whole process, so what an earlier test left must go before
    // new ones are made.
    kvwin::ResetWindows();
    gHeard.clear();
    gVeto = 0;
    fParent =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    // The class has no registered procedure, so Parent goes into the slot that Send calls. It is
    // set after creation and never sees WM_CREATE.
    SetWindowLongPtrW(fParent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Parent));
    // WS_CHILD makes 373 the control id; without it the id would be 0 and Parent's checks would
    // fail.
    fTree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD, 0, 0, 90, 60, fParent, 373, nullptr,
                            nullptr);
  }
  void TearDown() override { kvwin::ResetWindows(); }

  // Inserts an item, by default as the last child, and returns its handle, or null when the tree
  // refuses the place.
  HTREEITEM Add(HTREEITEM parent, const char16_t* text, HTREEITEM after = TVI_LAST,
                LPARAM data = 0) {
    TVINSERTSTRUCTW in{};
    in.hParent = parent;
    in.hInsertAfter = after;
    in.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE;
    // The same struct serves reading and writing text, so its pointer is not const.
    in.item.pszText = const_cast<LPWSTR>(text);
    in.item.lParam = data;
    // A fixed image, which the test of reading expects back. The selected image stays out of the
    // mask and should read as 0.
    in.item.iImage = 7;
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(fTree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
  }
  // The root, caret and first visible relations start from no item, hence the null default.
  HTREEITEM Next(WPARAM relation, HTREEITEM from = nullptr) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(fTree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
  }
  LRESULT Expand(HTREEITEM item, WPARAM code) {
    return SendMessageW(fTree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item));
  }
  std::vector<std::string> Lines() { return kvwin::TreeLines(fTree); }

  HWND fParent = nullptr, fTree = nullptr;
};

TEST_F(TreeViewTest, ItemsStandInSiblingOrderUnderTheirParents) {
  HTREEITEM paper = Add(TVI_ROOT, u"Paper");
  // A null parent means the root, just as TVI_ROOT does: Film ends up beside Paper.
  HTREEITEM film = Add(nullptr, u"Film");
  HTREEITEM first = Add(TVI_ROOT, u"First", TVI_FIRST);
  HTREEITEM plain = Add(paper, u"Plain");
  HTREEITEM bond = Add(paper, u"Bond");
  // After a sibling; after an item of another parent it goes last.
  EXPECT_NE(Add(paper, u"Matte", plain), nullptr);
  EXPECT_NE(Add(paper, u"Glossy", film), nullptr);
  EXPECT_NE(Add(bond, u"Heavy"), nullptr);
  // No item has this handle, so nothing is inserted and the count below stays at 8.
  EXPECT_EQ(Add(reinterpret_cast<HTREEITEM>(uintptr_t{999999}), u"Lost"), nullptr);
  EXPECT_EQ(SendMessageW(fTree, TVM_GETCOUNT, 0, 0), 8);
  // Paper first holds Plain, Bond. Matte goes after Plain, giving Plain, Matte, Bond, and Glossy
  // goes last because Film is not Paper's child. Children are listed although nothing is expanded,
  // hence no "+".
  EXPECT_EQ(Lines(), (std::vector<std::string>{"First", "Paper", "  Plain", "  Matte", "  Bond",
                                               "    Heavy", "  Glossy", "Film"}));
  EXPECT_EQ(Next(TVGN_ROOT), first);
  EXPECT_EQ(Next(TVGN_NEXT, first), paper);
  EXPECT_EQ(Next(TVGN_NEXT, film), nullptr);
  EXPECT_EQ(Next(TVGN_CHILD, paper), plain);
  EXPECT_EQ(Next(TVGN_CHILD, TVI_ROOT), first);
  EXPECT_EQ(Next(TVGN_CHILD, film), nullptr);
  EXPECT_EQ(Next(TVGN_PARENT, bond), paper);
  // The parent of a root item reads as null, not as TVI_ROOT.
  EXPECT_EQ(Next(TVGN_PARENT, paper), nullptr);
  EXPECT_EQ(Next(TVGN_CARET), nullptr);
}

TEST_F(TreeViewTest, ItemsAreReadAndChangedByHandle) {
  HTREEITEM paper = Add(TVI_ROOT, u"Paper", TVI_LAST, 41);
  HTREEITEM plain = Add(paper, u"Plain paper", TVI_LAST, 42);
  WCHAR text[6];
  // The filler makes sure that a zero found after "Plain" was written by the tree: five characters
  // and the zero fill all six places.
  std::fill(std::begin(text), std::end(text), u'#');
  TVITEMW got{};
  got.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
  got.hItem = plain;
  got.pszText = text;
  got.cchTextMax = 6;
  // A value the tree would not hold, so the 0 expected below must have been written by the call.
  got.iSelectedImage = -5;
  ASSERT_TRUE(SendMessageW(fTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(std::u16string(text), u"Plain");  // cut to the buffer with its zero
  EXPECT_EQ(got.lParam, 42);
  EXPECT_EQ(got.iImage, 7);
  EXPECT_EQ(got.iSelectedImage, 0);
  EXPECT_EQ(got.cChildren, 0);
  got.hItem = paper;
  got.mask = TVIF_CHILDREN | TVIF_PARAM;
  ASSERT_TRUE(SendMessageW(fTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.cChildren, 1);
  EXPECT_EQ(got.lParam, 41);
  // Only the fields of the mask change.
  TVITEMW set{};
  set.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  set.hItem = paper;
  set.iImage = 3;
  set.iSelectedImage = 4;
  // Left out of the mask on purpose: the item must keep 41.
  set.lParam = 99;
  ASSERT_TRUE(SendMessageW(fTree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
  got.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  ASSERT_TRUE(SendMessageW(fTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.iImage, 3);
  EXPECT_EQ(got.iSelectedImage, 4);
  EXPECT_EQ(got.lParam, 41);
  got.hItem = nullptr;
  EXPECT_FALSE(SendMessageW(fTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_FALSE(SendMessageW(fTree, TVM_GETITEMW, 0, 0));
}

TEST_F(TreeViewTest, ExpandingAndScrollingKeepTheirState) {
  HTREEITEM paper = Add(TVI_ROOT, u"Paper");
  HTREEITEM glossy = Add(paper, u"Glossy");
  HTREEITEM photo = Add(glossy, u"Photo");
  HTREEITEM film = Add(TVI_ROOT, u"Film");
  // The cases run in order on one item, each from the state the last one left. Expanding an open
  // item still answers TRUE, the two toggles open and close it, and code 0 changes nothing and
  // answers FALSE.
  struct Case {
    WPARAM code;
    LRESULT result;
    bool expanded;
  } cases[] = {{TVE_EXPAND, TRUE, true}, {TVE_EXPAND, TRUE, true},  {TVE_COLLAPSE, TRUE, false},
               {TVE_TOGGLE, TRUE, true}, {TVE_TOGGLE, TRUE, false}, {0, FALSE, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(paper, c.code), c.result) << c.code;
    // The state mask asks for the expanded bit alone, so a plain comparison is enough.
    TVITEMW got{TVIF_STATE, paper, 0, TVIS_EXPANDED, nullptr, 0, 0, 0, 0, 0};
    SendMessageW(fTree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.state == TVIS_EXPANDED, c.expanded) << c.code;
  }
  EXPECT_FALSE(Expand(nullptr, TVE_EXPAND));
  EXPECT_FALSE(Expand(film, TVE_EXPAND));  // no children
  // The top item starts as the first root; scrolling an item to the top
  // opens the items above it.
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), paper);
  // The last case left Paper closed, and Glossy was never opened, so both must open to show Photo.
  EXPECT_TRUE(
      SendMessageW(fTree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(photo)));
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), photo);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"+Paper", "  +Glossy", "    Photo", "Film"}));
  EXPECT_FALSE(SendMessageW(fTree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, 0));
  // Photo, the top item, goes with its parent, and the top falls back to Paper.
  EXPECT_TRUE(SendMessageW(fTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(glossy)));
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), paper);
  EXPECT_EQ(Next(TVGN_NEXT, paper), film);
  EXPECT_TRUE(gHeard.empty());  // expanding and scrolling tell the parent nothing
}

TEST_F(TreeViewTest, AClickTellsTheParentAndMovesTheSelection) {
  HTREEITEM paper = Add(TVI_ROOT, u"Paper");
  HTREEITEM plain = Add(paper, u"Plain");
  HTREEITEM film = Add(TVI_ROOT, u"Film");
  // Plain lies in a closed Paper; selecting it also opens Paper, as the "+" below shows.
  ASSERT_TRUE(kvwin::ClickTreeItem(fParent, 373, plain));
  ASSERT_EQ(gHeard.size(), 3u);
  EXPECT_EQ(gHeard[0].code, NM_CLICK);
  EXPECT_EQ(gHeard[1].code, TVN_SELCHANGINGW);
  EXPECT_EQ(gHeard[2].code, TVN_SELCHANGEDW);
  // Entry 0 is the click, which has no items to compare.
  for (size_t i : {1u, 2u}) {
    EXPECT_EQ(gHeard[i].action, TVC_BYMOUSE);
    EXPECT_EQ(gHeard[i].oldItem, nullptr);
    EXPECT_EQ(gHeard[i].newItem, plain);
  }
  EXPECT_EQ(Next(TVGN_CARET), plain);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"+Paper", "  *Plain", "Film"}));
  // A click on the selected item tells only the click.
  gHeard.clear();
  ASSERT_TRUE(kvwin::ClickTreeItem(fParent, 373, plain));
  EXPECT_EQ(gHeard.size(), 1u);
  // The parent may keep the old selection.
  gHeard.clear();
  gVeto = TVN_SELCHANGINGW;
  // Film was clicked but refused: the parent hears the click and the "changing", never a
  // "changed", and the call answers false.
  EXPECT_FALSE(kvwin::ClickTreeItem(fParent, 373, film));
  EXPECT_EQ(gHeard.size(), 2u);
  EXPECT_EQ(Next(TVGN_CARET), plain);
  // The program's own choice tells the change without a cause.
  gHeard.clear();
  gVeto = 0;
  EXPECT_TRUE(SendMessageW(fTree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(film)));
  // No click comes first this time, so index 1 is the "changed" notification.
  ASSERT_EQ(gHeard.size(), 2u);
  EXPECT_EQ(gHeard[1].action, TVC_UNKNOWN);
  EXPECT_EQ(gHeard[1].oldItem, plain);
  EXPECT_EQ(gHeard[1].newItem, film);
  EXPECT_EQ(Next(TVGN_CARET), film);
  // No control has the id 374 here, and a null item cannot be clicked.
  EXPECT_FALSE(kvwin::ClickTreeItem(fParent, 374, film));
  EXPECT_FALSE(kvwin::ClickTreeItem(fParent, 373, nullptr));
}

TEST_F(TreeViewTest, AButtonClickTogglesAndACollapseSelectsTheClosedItem) {
  HTREEITEM paper = Add(TVI_ROOT, u"Paper");
  HTREEITEM plain = Add(paper, u"Plain");
  // This also opens Paper, so the first button click below is a collapse.
  ASSERT_TRUE(kvwin::ClickTreeItem(fParent, 373, plain));
  gHeard.clear();
  gVeto = TVN_ITEMEXPANDINGW;
  EXPECT_FALSE(kvwin::ClickTreeButton(fParent, 373, paper));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"+Paper", "  *Plain"}));
  gHeard.clear();
  gVeto = 0;
  ASSERT_TRUE(kvwin::ClickTreeButton(fParent, 373, paper));
  std::vector<UINT> codes;
  for (const Heard& h : gHeard) codes.push_back(h.code);
  // Closing Paper hides the selected Plain, so the selection moves to Paper, and only after the
  // collapse has been told.
  EXPECT_EQ(codes, (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW, TVN_SELCHANGINGW,
                                      TVN_SELCHANGEDW}));
  EXPECT_EQ(gHeard[0].action, TVE_COLLAPSE);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"*Paper", "  Plain"}));
  ASSERT_TRUE(kvwin::ClickTreeButton(fParent, 373, paper));
  // Paper is already selected, so opening it ends with the expansion and no selection change
  // follows.
  EXPECT_EQ(gHeard.back().code, TVN_ITEMEXPANDEDW);
  EXPECT_EQ(gHeard.back().action, TVE_EXPAND);
}

TEST_F(TreeViewTest, DeletedItemsAndOtherTreesHandlesFindNothing) {
  HTREEITEM paper = Add(TVI_ROOT, u"Paper");
  HTREEITEM plain = Add(paper, u"Plain");
  HTREEITEM film = Add(TVI_ROOT, u"Film");
  // Selects a child of the item to be deleted, so that the deletion has a caret to clear.
  ASSERT_TRUE(kvwin::ClickTreeItem(fParent, 373, plain));
  EXPECT_TRUE(SendMessageW(fTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(paper)));
  // Plain went with Paper, so its handle is dead, both for deleting and as a parent.
  EXPECT_FALSE(SendMessageW(fTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(plain)));
  EXPECT_EQ(Next(TVGN_CARET), nullptr);
  EXPECT_EQ(Next(TVGN_ROOT), film);
  EXPECT_EQ(Add(plain, u"Orphan"), nullptr);
  HWND other =
      CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD, 0, 0, 9, 9, fParent, 374, nullptr, nullptr);
  // Film is alive, but in the first tree; a handle means nothing to another tree.
  EXPECT_FALSE(SendMessageW(other, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(film)));
  EXPECT_EQ(kvwin::FindTreeItem(fTree, u"Film"), film);
  EXPECT_EQ(kvwin::FindTreeItem(other, u"Film"), nullptr);
  // TVI_ROOT stands for the whole tree: every item goes.
  EXPECT_TRUE(SendMessageW(fTree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(fTree, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
