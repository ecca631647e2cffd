// The tree view control of the headless window model. Item handles are
// numbers that no tree of the process gives twice, so a handle kept from a
// deleted item or another tree finds nothing instead of a wrong item.
#include "platform/win32/window/treeview.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win32/base/wstr.h"

namespace {

using ItemId = uintptr_t;

// Holds the items of each tree window in memory and turns tree view messages into changes of them.
// Items refer to each other by number through a map, while their order lives in the parent's child
// list or the root list. Plain messages run under one process-wide lock. Moving the selection and
// the simulated clicks take that lock in short stretches, because they notify the parent in
// between and its handler may send messages to the same tree; the item is therefore checked again
// before it is changed.
struct Node {
  ItemId parent = 0;  // 0: a root item
  std::vector<ItemId> children;
  std::u16string text;
  int image = 0, selectedImage = 0, childCount = 0;
  UINT state = 0;
  LPARAM data = 0;
};

struct Tree {
  std::map<ItemId, Node> nodes;
  std::vector<ItemId> roots;
  // 0 means no selection, and for firstVisible that the first root stands in.
  ItemId caret = 0, firstVisible = 0;
};

struct State {
  std::mutex fMutex;
  std::map<HWND, Tree> fTrees;
  // Starts at 1 because 0 means "no item" or "root level". The counter is shared by the trees and
  // outlives ResetTreeViews, so old handles stay unknown.
  ItemId fNextId = 1;
};

State& S() {
  static State* s = new State();
  return *s;
}

ItemId IdOf(HTREEITEM item) { return reinterpret_cast<ItemId>(item); }
HTREEITEM HandleOf(ItemId id) { return id ? reinterpret_cast<HTREEITEM>(id) : nullptr; }

bool IsRoot(HTREEITEM item) { return !item || item == TVI_ROOT; }

// `parent` must be 0 or a known item, since indexing the map with an unknown number would add an
// empty node.
std::vector<ItemId>& SiblingsOf(Tree& t, ItemId parent) {
  return parent ? t.nodes[parent].children : t.roots;
}

// Climbs parent by parent and stops after a root item, whose parent 0 is no key in the map. An
// item does not count as below itself, and id 0 gives false.
bool IsBelow(const Tree& t, ItemId id, ItemId ancestor) {
  for (auto it = t.nodes.find(id); it != t.nodes.end(); it = t.nodes.find(it->second.parent))
    if (it->second.parent == ancestor) return true;
  return false;
}

// The item after `id` among its siblings; 0 at the end.
ItemId NextSibling(Tree& t, ItemId id) {
  const std::vector<ItemId>& s = SiblingsOf(t, t.nodes[id].parent);
  auto at = std::find(s.begin(), s.end(), id);
  return at != s.end() && at + 1 != s.end() ? *(at + 1) : 0;
}

// Removes the item and everything under it, but not its entry in the parent's list: the caller
// must unlink it there first.
void Erase(Tree& t, ItemId id) {
  const std::vector<ItemId> children = t.nodes[id].children;
  for (ItemId child : children) Erase(t, child);
  // A caret or scroll position on a removed item falls back to 0, without a notification.
  if (t.caret == id) t.caret = 0;
  if (t.firstVisible == id) t.firstVisible = 0;
  t.nodes.erase(id);
}

// `id` must be in the tree, as at() throws otherwise. Just the fields named in the mask are
// written.
void Fill(const Tree& t, ItemId id, TVITEMW* item) {
  const Node& n = t.nodes.at(id);
  if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
    // One place is kept for the terminator: with cchTextMax 4, "Folder" comes back as "Fol".
    const size_t length = std::min(n.text.size(), static_cast<size_t>(item->cchTextMax) - 1);
    std::copy_n(n.text.data(), length, item->pszText);
    item->pszText[length] = 0;
  }
  if (item->mask & TVIF_IMAGE) item->iImage = n.image;
  if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = n.selectedImage;
  if (item->mask & TVIF_PARAM) item->lParam = n.data;
  // The selected bit is worked out from the caret, and bits outside stateMask read as 0.
  if (item->mask & TVIF_STATE)
    item->state = (n.state | (t.caret == id ? TVIS_SELECTED : 0)) & item->stateMask;
  // Real children report 1 however many there are; the stored count matters while there are none,
  // so an item can claim children before they are inserted.
  if (item->mask & TVIF_CHILDREN) item->cChildren = n.children.empty() ? n.childCount : 1;
}

void Store(Node& n, const TVITEMW& item) {
  // A null text pointer with TVIF_TEXT set clears the text.
  if (item.mask & TVIF_TEXT) n.text = item.pszText ? KvWide(item.pszText) : std::u16string();
  if (item.mask & TVIF_IMAGE) n.image = item.iImage;
  if (item.mask & TVIF_SELECTEDIMAGE) n.selectedImage = item.iSelectedImage;
  if (item.mask & TVIF_PARAM) n.data = item.lParam;
  // The selected state follows the caret alone.
  if (item.mask & TVIF_STATE) {
    const UINT mask = item.stateMask & ~TVIS_SELECTED;
    // With n.state 0x20, stateMask 0x22 and item.state 0x02, mask is 0x20 and the result 0: the
    // item closes and the selected bit is ignored.
    n.state = (n.state & ~mask) | (item.state & mask);
  }
  if (item.mask & TVIF_CHILDREN) n.childCount = item.cChildren;
}

HTREEITEM Insert(Tree& t, ItemId& nextId, const TVINSERTSTRUCTW& in) {
  const ItemId parent = IsRoot(in.hParent) ? 0 : IdOf(in.hParent);
  // An unknown parent is refused before a number is used up.
  if (parent && !t.nodes.count(parent)) return nullptr;
  const ItemId id = nextId++;
  Node n;
  n.parent = parent;
  Store(n, in.item);
  t.nodes.emplace(id, std::move(n));
  // The new number must be in both the map and a sibling list: look-ups use the first, walks the
  // second.
  std::vector<ItemId>& s = SiblingsOf(t, parent);
  // An item to follow that is no sibling puts the new one last.
  auto after = std::find(s.begin(), s.end(), IdOf(in.hInsertAfter));
  // TVI_LAST matches no sibling, so it ends in the push_back below.
  if (in.hInsertAfter == TVI_FIRST)
    s.insert(s.begin(), id);
  else if (after != s.end())
    s.insert(after + 1, id);
  else
    s.push_back(id);
  return HandleOf(id);
}

// `from` may be 0 or unknown; the count checks keep the map's operator[] from adding a node for
// it.
ItemId NextItem(Tree& t, WPARAM relation, ItemId from) {
  const ItemId first = t.roots.empty() ? 0 : t.roots.front();
  switch (relation) {
    case TVGN_ROOT:
      return first;
    case TVGN_CARET:
      return t.caret;
    case TVGN_FIRSTVISIBLE:
      return t.firstVisible ? t.firstVisible : first;
    case TVGN_CHILD:
      if (!from) return first;
      return t.nodes.count(from) && !t.nodes[from].children.empty() ? t.nodes[from].children.front()
                                                                    : 0;
    case TVGN_NEXT:
      return t.nodes.count(from) ? NextSibling(t, from) : 0;
    case TVGN_PARENT:
      return t.nodes.count(from) ? t.nodes[from].parent : 0;
    default:
      return 0;
  }
}

// The parent's answer to a notification of `tree`.
LRESULT Notify(HWND tree, NMHDR* header, UINT code) {
  header->hwndFrom = tree;
  header->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(tree));
  header->code = code;
  // The parent's handler runs before this returns and may send messages to the tree, so the caller
  // must not hold the lock.
  return SendMessageW(GetParent(tree), WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

// An item as the notifications describe it; all zero for none.
TVITEMW Described(HWND tree, ItemId id) {
  TVITEMW item{};
  State& s = S();
  std::lock_guard lock(s.fMutex);
  auto t = s.fTrees.find(tree);
  if (!id || t == s.fTrees.end() || !t->second.nodes.count(id)) return item;
  // Text is left out, so pszText stays null and a handler that wants it has to ask with hItem.
  item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
  item.hItem = HandleOf(id);
  item.stateMask = ~0u;
  Fill(t->second, id, &item);
  return item;
}

bool Exists(HWND tree, ItemId id) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  auto t = s.fTrees.find(tree);
  return t != s.fTrees.end() && t->second.nodes.count(id) != 0;
}

ItemId Caret(HWND tree) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  auto t = s.fTrees.find(tree);
  return t == s.fTrees.end() ? 0 : t->second.caret;
}

// Moves the caret with its two notifications (the parent's lock free), and
// opens the new item's ancestors so that it shows.
bool Select(HWND tree, ItemId id, UINT action) {
  // Id 0 is allowed and clears the selection.
  if (id && !Exists(tree, id)) return false;
  const ItemId old = Caret(tree);
  // Selecting the selected item succeeds without any notification.
  if (old == id) return true;
  NMTREEVIEWW change{};
  change.action = action;
  change.itemOld = Described(tree, old);
  change.itemNew = Described(tree, id);
  if (Notify(tree, &change.hdr, TVN_SELCHANGINGW)) return false;
  {
    State& s = S();
    std::lock_guard lock(s.fMutex);
    auto t = s.fTrees.find(tree);
    // The handler ran with the lock free and may have deleted the item or the tree, so both are
    // looked up again.
    if (t == s.fTrees.end() || (id && !t->second.nodes.count(id))) return false;
    Tree& tr = t->second;
    tr.caret = id;
    // Starts at the parent: the ancestors open, while the item's own expansion stays as it was.
    for (ItemId up = id ? tr.nodes[id].parent : 0; up; up = tr.nodes[up].parent)
      tr.nodes[up].state |= TVIS_EXPANDED;
  }
  // Described afresh, because the selected bit has now moved from the old item to the new one.
  change.itemOld = Described(tree, old);
  change.itemNew = Described(tree, id);
  Notify(tree, &change.hdr, TVN_SELCHANGEDW);
  return true;
}

void Lines(const Tree& t, const std::vector<ItemId>& level, size_t depth,
           std::vector<std::string>* out) {
  for (ItemId id : level) {
    const Node& n = t.nodes.at(id);
    // At depth 1 a selected, expanded item "docs" becomes two blanks followed by "*+docs".
    std::string line(depth * 2, ' ');
    if (t.caret == id) line += '*';
    if (n.state & TVIS_EXPANDED) line += '+';
    out->push_back(line + KvToUtf8(n.text));
    Lines(t, n.children, depth + 1, out);
  }
}

// Tests an item before its children and those before its next sibling, so the topmost match in
// display order wins. The caller holds the lock.
ItemId Find(const Tree& t, const std::vector<ItemId>& level, std::u16string_view text) {
  for (ItemId id : level) {
    const Node& n = t.nodes.at(id);
    if (n.text == text) return id;
    if (ItemId below = Find(t, n.children, text)) return below;
  }
  return 0;
}

}  // namespace

namespace kvwin {

LRESULT TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = false;
  // Apart from WM_DESTROY, messages outside 0x1100 to 0x11FF are left with *handled false for
  // other code to answer.
  if (message != WM_DESTROY && (message < TV_FIRST || message > TV_FIRST + 0xFF)) return 0;
  if (!KvNameEquals(WindowClass(window), WC_TREEVIEWW)) return 0;
  *handled = true;
  // Selection moves tell the parent, so they run without the lock.
  if (message == TVM_SELECTITEM && wParam == TVGN_CARET)
    return Select(window, IdOf(reinterpret_cast<HTREEITEM>(lParam)), TVC_UNKNOWN) ? TRUE : FALSE;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // The first tree message to a window creates its empty tree here.
  Tree& t = s.fTrees[window];
  const auto item = reinterpret_cast<HTREEITEM>(lParam);
  // Null and TVI_ROOT both become 0 and are not `known`. For the insert, get and set messages
  // lParam points to a record, so `id` and `known` mean nothing there.
  const ItemId id = IsRoot(item) ? 0 : IdOf(item);
  const bool known = id && t.nodes.count(id);
  switch (message) {
    case WM_DESTROY:
      // This ends the life of `t`, so nothing may use it afterwards.
      s.fTrees.erase(window);
      return 0;
    case TVM_INSERTITEMW:
      return lParam ? reinterpret_cast<LRESULT>(
                          Insert(t, s.fNextId, *reinterpret_cast<const TVINSERTSTRUCTW*>(lParam)))
                    : 0;
    case TVM_DELETEITEM:
      if (IsRoot(item)) {
        // Drops the caret and scroll position with the items; the number counter lies outside the
        // tree and runs on.
        t = Tree{};
        return TRUE;
      }
      if (!known) return FALSE;
      {
        std::vector<ItemId>& siblings = SiblingsOf(t, t.nodes[id].parent);
        // Unlinked before Erase, which removes the node that holds the parent's number.
        siblings.erase(std::remove(siblings.begin(), siblings.end(), id), siblings.end());
      }
      Erase(t, id);
      return TRUE;
    case TVM_EXPAND: {
      // An item without children has nothing to open.
      if (!known || (t.nodes[id].children.empty() && !t.nodes[id].childCount)) return FALSE;
      UINT& state = t.nodes[id].state;
      // The low two bits carry the action: 1 closes, 2 opens, 3 toggles, and 0 changes nothing and
      // returns FALSE.
      const WPARAM code = wParam & 0x3;
      if (code == TVE_EXPAND) state |= TVIS_EXPANDED;
      if (code == TVE_COLLAPSE) state &= ~TVIS_EXPANDED;
      if (code == TVE_TOGGLE) state ^= TVIS_EXPANDED;
      return code ? TRUE : FALSE;
    }
    case TVM_GETCOUNT:
      // Counts items at every depth, also those inside closed parents.
      return static_cast<LRESULT>(t.nodes.size());
    case TVM_GETNEXTITEM:
      return reinterpret_cast<LRESULT>(HandleOf(NextItem(t, wParam, id)));
    case TVM_SELECTITEM:
      // The scroll position: the item shows at the top.
      if (wParam != TVGN_FIRSTVISIBLE || !known) return FALSE;
      t.firstVisible = id;
      for (ItemId up = t.nodes[id].parent; up; up = t.nodes[up].parent)
        t.nodes[up].state |= TVIS_EXPANDED;
      return TRUE;
    case TVM_GETITEMW:
    case TVM_SETITEMW: {
      auto* record = reinterpret_cast<TVITEMW*>(lParam);
      // A null hItem is number 0, which no item has, so it fails here as well.
      if (!record || !t.nodes.count(IdOf(record->hItem))) return FALSE;
      if (message == TVM_GETITEMW)
        Fill(t, IdOf(record->hItem), record);
      else
        Store(t.nodes[IdOf(record->hItem)], *record);
      return TRUE;
    }
    default:
      *handled = false;
      return 0;
  }
}

void ResetTreeViews() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fTrees.clear();
}

bool ClickTreeItem(HWND dialog, int id, HTREEITEM item) {
  HWND tree = GetDlgItem(dialog, id);
  if (!tree || !Exists(tree, IdOf(item))) return false;
  NMHDR click{};
  Notify(tree, &click, NM_CLICK);
  // Select checks the item again after the NM_CLICK handler has run. The caret is compared too,
  // since a TVN_SELCHANGED handler may have moved the selection elsewhere.
  return Select(tree, IdOf(item), TVC_BYMOUSE) && Caret(tree) == IdOf(item);
}

bool ClickTreeButton(HWND dialog, int id, HTREEITEM item) {
  HWND tree = GetDlgItem(dialog, id);
  const ItemId at = IdOf(item);
  if (!tree || !Exists(tree, at)) return false;
  NMTREEVIEWW change{};
  change.itemNew = Described(tree, at);
  change.action = (change.itemNew.state & TVIS_EXPANDED) ? TVE_COLLAPSE : TVE_EXPAND;
  if (Notify(tree, &change.hdr, TVN_ITEMEXPANDINGW)) return false;
  bool caretHidden = false;
  {
    State& s = S();
    std::lock_guard lock(s.fMutex);
    Tree& t = s.fTrees[tree];
    // If the handler destroyed the tree, the line above made an empty one, and this check fails
    // for it as for a deleted item.
    if (!t.nodes.count(at)) return false;
    t.nodes[at].state ^= TVIS_EXPANDED;
    // Worked out under the lock but acted on after it is released, because Select takes the lock
    // itself and notifies the parent.
    caretHidden = change.action == TVE_COLLAPSE && IsBelow(t, t.caret, at);
  }
  change.itemNew = Described(tree, at);
  Notify(tree, &change.hdr, TVN_ITEMEXPANDEDW);
  // A collapse that hides the selected item selects the collapsed one.
  if (caretHidden) Select(tree, at, TVC_UNKNOWN);
  return true;
}

HTREEITEM FindTreeItem(HWND tree, std::u16string_view text) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  auto t = s.fTrees.find(tree);
  // Find gives 0 for no match, which HandleOf turns into null.
  return t == s.fTrees.end() ? nullptr : HandleOf(Find(t->second, t->second.roots, text));
}

std::vector<std::string> TreeLines(HWND tree) {
  std::vector<std::string> out;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  auto t = s.fTrees.find(tree);
  if (t != s.fTrees.end()) Lines(t->second, t->second.roots, 0, &out);
  return out;
}

}  // namespace kvwin
