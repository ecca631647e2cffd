// The media-type tree of the paper page, from the helper file's groups:
//   group    := resource_id | name | subgroup   (any number, in order)
//   subgroup := resource_id | name
// A `resource_id` is a heading (the string library's text, empty when it
// has none), a `name` a "MediaType" option shown by its display name.
#include <string>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/xmlrules.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/treeview.h"

namespace {

// The last item of each level, the module's: a level-2 item goes below the
// last level-1 item whichever tree or call inserted it.
HTREEITEM gLastItem[3] = {};

void Expand(HWND tree, HTREEITEM item) {
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

}  // namespace

HTREEITEM CUiHelper::InsertTreeItem(HWND tree, LPCWSTR text, int level) const {
  if (level < 1 || level > 3) return nullptr;
  HTREEITEM parent = level == 1 ? TVI_ROOT : gLastItem[level - 2];
  if (!parent) return nullptr;
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  insert.hInsertAfter = gLastItem[level - 1] ? gLastItem[level - 1] : TVI_LAST;
  insert.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM;
  insert.item.pszText = const_cast<LPWSTR>(text ? text : u"");
  insert.item.lParam = level;
  const auto item = reinterpret_cast<HTREEITEM>(
      SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
  if (!item) return nullptr;
  if (level > 1) {
    TVITEMW images{};
    images.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    images.hItem = parent;
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&images));
  }
  gLastItem[level - 1] = item;
  return item;
}

namespace {

// A media type's item by its display name; none for a name that is no
// option of "MediaType".
HTREEITEM InsertMediaType(const CUiHelper& ui, HWND tree, CFeatureRules* rules,
                          const XmlDomNode& name, int level) {
  LPWSTR shown = nullptr;
  const std::u16string keyword = KvFromUtf8(name.Text());
  HTREEITEM item = nullptr;
  if (CXmlRules::GetOptionDisplayName(rules, u"MediaType", keyword.c_str(), &shown) == 0)
    item = ui.InsertTreeItem(tree, shown, level);
  LocalFree(shown);
  return item;
}

}  // namespace

void CXmlRules::FillMediaTypeTree(HWND tree, CFeatureRules* rules) {
  if (!file.loaded || !tree) return;
  for (const XmlDomNode& group : file.groupList) {
    HTREEITEM heading = nullptr;
    for (const XmlDomNode& child : group.Children()) {
      const std::string kind = child.Name();
      if (kind == "resource_id") {
        WCHAR text[kUiTextChars] = {};
        LoadResourceIdText(child, text);
        heading = strings.InsertTreeItem(tree, text, 1);
      } else if (kind == "name") {
        Expand(tree, InsertMediaType(strings, tree, rules, child, 2));
      } else if (kind == "subgroup") {
        AddMediaSubgroup(tree, rules, child);
      }
      if (heading) {
        Expand(tree, heading);
        SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(heading));
      }
    }
  }
}

void CXmlRules::AddMediaSubgroup(HWND tree, CFeatureRules* rules, const XmlDomNode& subgroup) {
  HTREEITEM heading = nullptr;
  for (const XmlDomNode& child : subgroup.Children()) {
    const std::string kind = child.Name();
    if (kind == "resource_id") {
      WCHAR text[kUiTextChars] = {};
      LoadResourceIdText(child, text);
      heading = strings.InsertTreeItem(tree, text, 2);
    } else if (kind == "name") {
      InsertMediaType(strings, tree, rules, child, 3);
    }
  }
  if (heading) Expand(tree, heading);
}
