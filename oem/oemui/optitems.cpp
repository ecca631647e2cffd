// The driver option-item access. The driver exposes only the current
// keyword of a feature, so listing a feature's options selects each one,
// reads it back and puts the selection back.
#include "oem/oemui/optitems.h"

#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "oem/shared/oemhelper.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/controls.h"

namespace {

// The overlay warning icon on an option is read throughout as its conflict mark: plain selection
// avoids such options, while walks and forced selection lift the mark for the driver call.
constexpr BYTE kConflict = OPTPF_OVERLAY_WARNING_ICON;

// Null when the parameter block, its UI object or the driver's procedure table is missing. One
// test of this result therefore covers all three before a driver call.
OEMUIPROCS* Procs(const OEMCUIPPARAM* p) {
  return p && p->poemuiobj ? p->poemuiobj->pOemUIProcs : nullptr;
}

// The text in the ANSI code page; false when a character has no place in it.
bool ToAnsi(LPCWSTR text, std::string* out) {
  if (!text) return false;
  bool lossy = false;
  *out = KvToCodePageDefault(CP_ACP, KvWide(text), "?", &lossy);
  return !lossy;
}

// LPTR zeroes the memory, so the extra character is the terminator. The string belongs to the
// caller, who frees it with LocalFree.
LPWSTR NewWide(const std::u16string& text) {
  auto* s = static_cast<LPWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (s) std::memcpy(s, text.c_str(), text.size() * sizeof(WCHAR));
  return s;
}

// The feature keyword of a driver item: the pointer at byte 8 of its record.
const char* KeywordOf(const OPTITEM& item) {
  if (!item.UserData) return nullptr;
  const char* keyword = nullptr;
  // Copying the bytes reads the pointer without assuming that the record is aligned for it.
  std::memcpy(&keyword, reinterpret_cast<const BYTE*>(item.UserData) + 8, sizeof keyword);
  return keyword;
}

// Keywords are ASCII; the process keeps the "C" locale.
bool EqualsNoCase(const char* a, const std::string& b) {
  return a && strcasecmp(a, b.c_str()) == 0;
}

// Null for an item without a type and for an index outside 0 to Count - 1, so callers can pass a
// selection unchecked.
OPTPARAM* Option(OPTITEM* item, LONG index) {
  if (!item->pOptType || index < 0 || index >= item->pOptType->Count) return nullptr;
  return &item->pOptType->pOptParam[index];
}

// The item must already carry its new state, since the driver reads it from there; only the old
// selection travels as an argument. Procs is used without a test, so callers must have checked it.
void Update(OEMCUIPPARAM* p, OPTITEM* item, LONG previous, DWORD mode) {
  Procs(p)->DrvUpdateUISetting(p->poemuiobj, item, static_cast<DWORD>(previous), mode);
}

// Tells the driver of the item's selection; with `lift`, the conflict mark
// of the selected option is cleared for the call and set again, so that
// the driver takes the selection and the sheet still shows the conflict.
void UpdateLifting(OEMCUIPPARAM* p, OPTITEM* item, LONG previous, DWORD mode, bool lift) {
  // The option is looked up through the current selection, so Sel must be set before this is
  // called.
  OPTPARAM* option = Option(item, item->Sel);
  const bool marked = lift && option && (option->Flags & kConflict);
  if (marked) option->Flags &= static_cast<BYTE>(~kConflict);
  Update(p, item, previous, mode);
  if (marked) option->Flags |= kConflict;
}

void Select(OEMCUIPPARAM* p, OPTITEM* item, LONG index, DWORD mode, bool lift) {
  // The old index is saved before it is overwritten because the driver is told both, and the
  // changed flag is set before the call so that the driver sees it.
  const LONG previous = item->Sel;
  item->Sel = index;
  item->Flags |= OPTIF_CHANGED;
  UpdateLifting(p, item, previous, mode, lift);
}

// The slots start as null, so a partly filled list can be told from a full one. An empty list
// still gets one slot, which leaves a null return to mean only that memory ran out.
LPWSTR* NewList(size_t count) {
  return static_cast<LPWSTR*>(LocalAlloc(LPTR, (count ? count : 1) * sizeof(LPWSTR)));
}

void FreeList(LPWSTR* list, size_t count) {
  OemHelper().FreeStringList(reinterpret_cast<void**>(list), static_cast<DWORD>(count));
}

// Walks the options of a feature: selects each, reads its keyword back and
// asks `stop` whether to stop there. Answers the index it stopped at (the
// count when it did not), -1 and the read's code when a read failed.
template <class Stop>
LONG WalkOptions(OEMCUIPPARAM* p, LPCWSTR feature, OPTITEM* item, DWORD mode, int* code,
                 Stop stop) {
  // The walk leaves the item on the last option it tried, so the caller must put the remembered
  // selection back unless it wants that option. Without a stop, three options are tried as 0, 1
  // and 2 and the answer is 3. The callback takes ownership of each keyword it is given.
  const WORD count = item->pOptType->Count;
  for (LONG j = 0; j < count; ++j) {
    Select(p, item, j, mode, true);
    LPWSTR keyword = nullptr;
    *code = GetDriverSetting(p, feature, &keyword);
    // Nothing needs freeing here: GetDriverSetting hands out a string only with kOptionDone.
    if (*code != kOptionDone) return -1;
    const bool done = stop(j, keyword);
    if (done) return j;
  }
  return count;
}

}  // namespace

// Asks the driver twice, first without a buffer to learn the size, then for the text. On success
// the caller owns the string and frees it with LocalFree.
int GetDriverSetting(OEMCUIPPARAM* p, LPCWSTR feature, LPWSTR* out) {
  if (out) *out = nullptr;
  if (!Procs(p) || !out) return kOptionRefused;
  std::string name;
  if (!ToAnsi(feature, &name)) return kOptionConversionFailed;
  DWORD needed = 0, options = 0;
  // The return codes of both calls are ignored. If the driver leaves the size at 0, the buffer is
  // one zero byte, the value comes out empty and the answer is kOptionNotFound.
  Procs(p)->DrvGetDriverSetting(p->poemuiobj, name.c_str(), nullptr, 0, &needed, &options);
  auto* buffer = static_cast<char*>(LocalAlloc(LPTR, static_cast<size_t>(needed) + 1));
  if (!buffer) return kOptionNoMemory;
  // An answer longer than asked for is cut: the buffer holds needed bytes
  // and always ends in a zero.
  DWORD again = 0;
  Procs(p)->DrvGetDriverSetting(p->poemuiobj, name.c_str(), buffer, needed, &again, &options);
  const std::string value(buffer, strnlen(buffer, needed));
  LocalFree(buffer);
  if (value.empty()) return kOptionNotFound;
  *out = NewWide(KvFromCodePage(CP_ACP, value));
  return *out ? kOptionDone : kOptionNoMemory;
}

// The first item whose keyword matches, ignoring case, is the answer. The driver's procedures are
// not needed for this, so callers that go on to update the item must test them separately.
int FindOptItemByKeyword(OEMCUIPPARAM* p, LPCWSTR keyword, OPTITEM** out) {
  if (out) *out = nullptr;
  if (!p || !p->pDrvOptItems || !out) return kOptionRefused;
  std::string wanted;
  if (!ToAnsi(keyword, &wanted)) return kOptionConversionFailed;
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    OPTITEM& item = p->pDrvOptItems[i];
    if (!EqualsNoCase(KeywordOf(item), wanted)) continue;
    // A match without a type is refused rather than skipped, which lets callers of this lookup use
    // pOptType without testing it.
    if (!item.pOptType) return kOptionRefused;
    *out = &item;
    return kOptionDone;
  }
  return kOptionNotFound;
}

// A non-zero id finds the first item with that id and ignores n. An id of 0 finds the item
// numbered n, from 0, among those whose DMPubID is 0. Unlike the keyword lookup, it does not check
// pOptType.
int FindOptItemByDMPubId(OEMCUIPPARAM* p, DWORD id, int n, OPTITEM** out) {
  if (out) *out = nullptr;
  if (!p || !p->pDrvOptItems || !out) return kOptionRefused;
  int seen = 0;
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    OPTITEM& item = p->pDrvOptItems[i];
    // Only the low byte of the id is compared, so 0x102 finds item 2. The counter moves only on
    // items with id 0: for ids 0, 5, 0 and n = 1, the first sees 0, the second is passed over and
    // the third sees 1 and matches.
    const bool match = id ? item.DMPubID == (id & 0xFF) : item.DMPubID == 0 && seen++ == n;
    if (!match) continue;
    *out = &item;
    return kOptionDone;
  }
  return kOptionNotFound;
}

// Searches the plug-in's own items and compares the id in full, not by its low byte. The driver's
// list must be present although it is not searched; a missing plug-in list simply means not found.
int FindOemOptItemByDMPubId(OEMCUIPPARAM* p, DWORD id, OPTITEM** out) {
  if (out) *out = nullptr;
  if (!p || !p->pDrvOptItems || !out) return kOptionRefused;
  for (DWORD i = 0; p->pOEMOptItems && i < p->cOEMOptItems; ++i) {
    if (p->pOEMOptItems[i].DMPubID != id) continue;
    *out = &p->pOEMOptItems[i];
    return kOptionDone;
  }
  return kOptionNotFound;
}

int GetFeatureOptionKeywords(OEMCUIPPARAM* p, LPCWSTR feature, LPWSTR** out, DWORD* count,
                             DWORD mode) {
  if (out) *out = nullptr;
  if (count) *count = 0;
  if (!Procs(p) || !out || !count) return kOptionRefused;
  OPTITEM* item = nullptr;
  // A feature that cannot be found among the items may still have a setting in the driver, so its
  // current keyword is returned as a list of one.
  if (FindOptItemByKeyword(p, feature, &item) != kOptionDone) {
    LPWSTR keyword = nullptr;
    const int code = GetDriverSetting(p, feature, &keyword);
    if (code != kOptionDone) return code;
    LPWSTR* list = NewList(1);
    if (!list) {
      LocalFree(keyword);
      return kOptionNoMemory;
    }
    list[0] = keyword;
    *out = list;
    *count = 1;
    return kOptionDone;
  }
  const WORD n = item->pOptType->Count;
  LPWSTR* list = NewList(n);
  if (!list) return kOptionNoMemory;
  const LONG remembered = item->Sel;
  int code = kOptionDone;
  const LONG stopped = WalkOptions(p, feature, item, mode, &code, [&](LONG j, LPWSTR keyword) {
    // The list takes over the string. After a failed read the later slots are still null, and the
    // whole list is freed below.
    list[j] = keyword;
    return false;
  });
  // Runs before the failure check so that a failed read restores the selection too. With three
  // options and a remembered 2 the walk already ends there and no extra driver call is made; with
  // a remembered 0, the driver is told of a move from its last index back to 0.
  if (item->Sel != remembered) Select(p, item, remembered, mode, true);
  if (stopped < 0) {
    FreeList(list, n);
    return kOptionKeywordUnreadable;
  }
  *out = list;
  *count = n;
  return kOptionDone;
}

namespace {

// Copies the option texts without moving the selection or calling the driver. The names are
// packed: with three options of which the second is a resource id, the count is 2 and the third
// option's name sits at index 1, so positions match option indexes only when nothing was skipped.
int DisplayNames(OPTITEM* item, LPWSTR** out, DWORD* count) {
  if (!item->pOptType) return kOptionRefused;
  const WORD n = item->pOptType->Count;
  LPWSTR* list = NewList(n);
  if (!list) return kOptionNoMemory;
  DWORD got = 0;
  for (WORD j = 0; j < n; ++j) {
    const LPWSTR name = item->pOptType->pOptParam[j].pData;
    if (IsResourceName(name)) continue;  // a resource id, not a text
    if (!(list[got] = NewWide(KvWide(name)))) {
      FreeList(list, n);
      return kOptionNoMemory;
    }
    ++got;
  }
  *out = list;
  *count = got;
  return kOptionDone;
}

}  // namespace

int GetOptionDisplayNames(OEMCUIPPARAM* p, LPCWSTR feature, LPWSTR** out, DWORD* count) {
  if (out) *out = nullptr;
  if (count) *count = 0;
  if (!out || !count) return kOptionRefused;
  OPTITEM* item = nullptr;
  const int code = FindOptItemByKeyword(p, feature, &item);
  return code != kOptionDone ? code : DisplayNames(item, out, count);
}

int GetOptionDisplayNamesByDMPubId(OEMCUIPPARAM* p, DWORD id, int n, LPWSTR** out, DWORD* count) {
  if (out) *out = nullptr;
  if (count) *count = 0;
  if (!out || !count) return kOptionRefused;
  OPTITEM* item = nullptr;
  const int code = FindOptItemByDMPubId(p, id, n, &item);
  return code != kOptionDone ? code : DisplayNames(item, out, count);
}

int GetCurrentOptionDisplayName(OEMCUIPPARAM* p, DWORD id, LPWSTR* out) {
  if (out) *out = nullptr;
  OPTITEM* item = nullptr;
  // With n at -1, an id of 0 can match nothing, because the running count starts at 0.
  const int code = FindOptItemByDMPubId(p, id, -1, &item);
  if (code != kOptionDone) return code;
  const OPTPARAM* option = Option(item, item->Sel);
  if (!option) return kOptionRefused;
  if (IsResourceName(option->pData)) return kOptionNoMatch;
  *out = NewWide(KvWide(option->pData));
  return *out ? kOptionDone : kOptionNoMemory;
}

// Pairs keywords and display names by position. This works only when both lists cover the same
// options, so unequal counts, as after a skipped resource name, are refused instead of matched
// wrongly.
int GetOptionKeywordByDisplayName(OEMCUIPPARAM* p, LPCWSTR feature, LPCWSTR name, LPWSTR* out) {
  if (out) *out = nullptr;
  if (!out || !name) return kOptionRefused;
  LPWSTR* keywords = nullptr;
  LPWSTR* names = nullptr;
  DWORD keywordCount = 0, nameCount = 0;
  // Listing the keywords selects each option in the driver in turn and then restores the
  // selection, so even this lookup causes driver calls.
  const int a = GetFeatureOptionKeywords(p, feature, &keywords, &keywordCount, OEMCUIP_DOCPROP);
  const int b = GetOptionDisplayNames(p, feature, &names, &nameCount);
  int code = kOptionNoMatch;
  if (a != kOptionDone || b != kOptionDone || keywordCount != nameCount) {
    code = kOptionRefused;
  } else {
    for (DWORD i = 0; i < nameCount; ++i) {
      if (!KvNameEquals(KvWide(names[i]), KvWide(name))) continue;
      *out = NewWide(KvWide(keywords[i]));
      code = *out ? kOptionDone : kOptionNoMemory;
      break;
    }
  }
  // Both lists are freed on every path. One that could not be built arrives here as null with a
  // count of 0.
  FreeList(keywords, keywordCount);
  FreeList(names, nameCount);
  return code;
}

// Answers -1 when the feature cannot be looked up, and the option count both when no keyword
// matched and when a read failed. With four options, a match on the third gives 2 and no match
// gives 4, so callers must test for both ends of the range.
int GetOptionIndexByKeyword(OEMCUIPPARAM* p, LPCWSTR feature, LPCWSTR keyword, OPTITEM** found) {
  if (found) *found = nullptr;
  OPTITEM* item = nullptr;
  if (!Procs(p) || !keyword || FindOptItemByKeyword(p, feature, &item) != kOptionDone) return -1;
  if (found) *found = item;
  const LONG remembered = item->Sel;
  int code = kOptionDone;
  const std::u16string wanted = KvWide(keyword);
  const LONG index = WalkOptions(p, feature, item, OEMCUIP_DOCPROP, &code, [&](LONG, LPWSTR k) {
    const bool match = KvNameEquals(KvWide(k), wanted);
    LocalFree(k);
    return match;
  });
  // The selection always goes back, and the driver always hears of it.
  item->Sel = remembered;
  item->Flags |= OPTIF_CHANGED;
  // The item already holds the remembered index, so the driver is given that same index as the
  // previous one, whatever option the walk stopped at.
  UpdateLifting(p, item, remembered, OEMCUIP_DOCPROP, true);
  return index < 0 ? item->pOptType->Count : index;
}

// The walk itself makes the selection: it stops on the matching option and leaves it selected,
// with the driver already told.
int SelectOptionByKeywordValue(OEMCUIPPARAM* p, LPCWSTR feature, LPCWSTR keyword, DWORD mode) {
  OPTITEM* item = nullptr;
  if (!Procs(p) || !keyword) return kOptionRefused;
  int code = FindOptItemByKeyword(p, feature, &item);
  if (code != kOptionDone) return code;
  const LONG remembered = item->Sel;
  const std::u16string wanted = KvWide(keyword);
  const LONG index = WalkOptions(p, feature, item, mode, &code, [&](LONG, LPWSTR k) {
    const bool match = KvNameEquals(KvWide(k), wanted);
    LocalFree(k);
    return match;
  });
  // An index equal to the count means that the walk ran to the end, and -1 that a read failed.
  // Both fall through to restoring the old selection.
  if (index >= 0 && index < item->pOptType->Count) return kOptionDone;
  Select(p, item, remembered, mode, false);
  // Every option read and none matched: that is no match, not success.
  return code == kOptionDone ? kOptionNoMatch : code;
}

BOOL HasWarnedSelection(OEMCUIPPARAM* p) {
  if (!p || !p->pDrvOptItems) return FALSE;
  for (DWORD i = 0; i < p->cDrvOptItems; ++i) {
    OPTITEM& item = p->pDrvOptItems[i];
    // Items without a text name are passed over, except the form-name item, which is checked
    // however it is named.
    if ((!item.pName || IsResourceName(item.pName)) && item.DMPubID != DMPUB_FORMNAME) continue;
    const OPTPARAM* option = Option(&item, item.Sel);
    if (option && (option->Flags & kConflict)) return TRUE;
  }
  return FALSE;
}

// Names and values share their indexes. A setting that cannot be read keeps its name with a null
// value, and the answer becomes kOptionNotFound although both lists are still handed over, so the
// caller has to free them in that case too.
int GetAllFeatureSettings(OEMCUIPPARAM* p, LPWSTR** names, LPWSTR** values, DWORD* count) {
  if (names) *names = nullptr;
  if (values) *values = nullptr;
  if (count) *count = 0;
  if (!Procs(p) || !p->pDrvOptItems || !names || !values || !count) return kOptionRefused;
  const DWORD n = p->cDrvOptItems;
  LPWSTR* nameList = NewList(n);
  LPWSTR* valueList = NewList(n);
  if (!nameList || !valueList) {
    // One of the two may have been allocated, but no slot has been filled yet, hence the count of
    // 0.
    FreeList(nameList, 0);
    FreeList(valueList, 0);
    return kOptionNoMemory;
  }
  int code = kOptionDone;
  DWORD got = 0;
  for (DWORD i = 0; i < n; ++i) {
    const char* keyword = KeywordOf(p->pDrvOptItems[i]);
    if (!keyword) continue;
    const std::u16string wide = KvFromCodePage(CP_ACP, keyword);
    nameList[got] = NewWide(wide);
    if (!nameList[got]) {
      FreeList(nameList, n);
      FreeList(valueList, n);
      return kOptionNoMemory;
    }
    const int read = GetDriverSetting(p, wide.c_str(), &valueList[got]);
    // Only running out of memory ends the listing; other read failures are noted in the code and
    // the loop goes on.
    if (read == kOptionNoMemory) {
      FreeList(nameList, n);
      FreeList(valueList, n);
      return kOptionNoMemory;
    }
    if (read != kOptionDone) code = kOptionNotFound;
    ++got;
  }
  *names = nameList;
  *values = valueList;
  *count = got;
  return code;
}

int GetPublicItemSettings(OEMCUIPPARAM* p, LPWSTR** names, LPWSTR** values, DWORD* count) {
  if (names) *names = nullptr;
  if (values) *values = nullptr;
  if (count) *count = 0;
  if (!p || !names || !values || !count) return kOptionRefused;
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  OPTITEM* item = nullptr;
  // The copies item holds the number itself in Sel, so a selection of 3 is reported as "3".
  if (FindOptItemByDMPubId(p, DMPUB_COPIES_COLLATE, -1, &item) == kOptionDone)
    pairs.emplace_back(u"Copies", KvFromUtf8(std::to_string(item->Sel)));
  constexpr DWORD kPageOrderItem = 104;
  if (FindOemOptItemByDMPubId(p, kPageOrderItem, &item) == kOptionDone)
    pairs.emplace_back(u"PageOrder", KvFromUtf8(std::to_string(item->Sel)));
  // Duplex is reported only when the driver has no such item, and then as NONE; an existing duplex
  // item adds no pair here.
  if (FindOptItemByDMPubId(p, DMPUB_DUPLEX, -1, &item) != kOptionDone)
    pairs.emplace_back(u"Duplex", u"NONE");
  LPWSTR* nameList = NewList(pairs.size());
  LPWSTR* valueList = NewList(pairs.size());
  bool ok = nameList && valueList;
  for (size_t i = 0; ok && i < pairs.size(); ++i) {
    // Each name is held in a 256-character buffer.
    nameList[i] = static_cast<LPWSTR>(LocalAlloc(LPTR, 256 * sizeof(WCHAR)));
    valueList[i] = NewWide(pairs[i].second);
    ok = nameList[i] && valueList[i];
    // The terminator need not be copied, since the buffer was zeroed when allocated.
    if (ok) std::memcpy(nameList[i], pairs[i].first.c_str(), pairs[i].first.size() * sizeof(WCHAR));
  }
  if (!ok) {
    FreeList(nameList, static_cast<DWORD>(pairs.size()));
    FreeList(valueList, static_cast<DWORD>(pairs.size()));
    return kOptionNoMemory;
  }
  *names = nameList;
  *values = valueList;
  *count = static_cast<DWORD>(pairs.size());
  return kOptionDone;
}

int SelectFeatureOption(OEMCUIPPARAM* p, LPCWSTR feature, LONG index, DWORD mode) {
  OPTITEM* item = nullptr;
  const int code = FindOptItemByKeyword(p, feature, &item);
  if (code != kOptionDone) return code;
  if (!Procs(p)) return kOptionRefused;
  const OPTPARAM* option = Option(item, index);
  // This check comes before the comparison with the current selection, so choosing an option with
  // a conflict mark is refused even when it is already selected.
  if (!option || (option->Flags & kConflict)) return kOptionRefused;
  if (index == item->Sel) return kOptionDone;
  Select(p, item, index, mode, false);
  return kOptionDone;
}

namespace {

int SelectByDMPubId(OEMCUIPPARAM* p, DWORD id, int n, LONG index, bool force) {
  OPTITEM* item = nullptr;
  const int code = FindOptItemByDMPubId(p, id, n, &item);
  if (code != kOptionDone) return code;
  if (!Procs(p)) return kOptionRefused;
  // Must come before the option lookup: a count such as 25 is not an index into the options and
  // would be dropped as out of range.
  if (id == DMPUB_COPIES_COLLATE) {
    // The copies item holds the count itself.
    Select(p, item, index, OEMCUIP_DOCPROP, false);
    return kOptionDone;
  }
  const OPTPARAM* option = Option(item, index);
  // An index out of range, the current selection and an unforced option in conflict all answer
  // kOptionDone with nothing changed, so success does not prove that the selection moved.
  if (!option || index == item->Sel || (!force && (option->Flags & kConflict))) return kOptionDone;
  // Forcing also lifts the conflict mark for the driver call; UpdateLifting puts it back
  // afterwards.
  Select(p, item, index, OEMCUIP_DOCPROP, force);
  return kOptionDone;
}

}  // namespace

int SelectOptionByDMPubId(OEMCUIPPARAM* p, DWORD id, int n, LONG index) {
  return SelectByDMPubId(p, id, n, index, false);
}

int ForceSelectOptionByDMPubId(OEMCUIPPARAM* p, DWORD id, int n, LONG index) {
  return SelectByDMPubId(p, id, n, index, true);
}

int SelectOptionByDisplayName(OEMCUIPPARAM* p, OPTITEM* item, LPCWSTR name, DWORD mode) {
  if (!Procs(p) || !item || !name || !item->pOptType) return kOptionRefused;
  const std::u16string wanted = KvWide(name);
  for (WORD j = 0; j < item->pOptType->Count; ++j) {
    const LPWSTR option = item->pOptType->pOptParam[j].pData;
    // The text must match exactly, case included, unlike the keyword searches above, which go
    // through KvNameEquals. Of two options with the same text the first wins.
    if (IsResourceName(option) || KvWide(option) != wanted) continue;
    item->Sel = j;
    UpdateLifting(p, item, 0, mode, true);
    return kOptionDone;
  }
  return kOptionNoMatch;
}

namespace {

// Marks a found item hidden or disabled; `code` is what the lookup answered.
int SetItemFlag(OEMCUIPPARAM* p, int code, OPTITEM* item, DWORD flag, int already, DWORD mode) {
  // Passing the lookup's failure straight through lets callers hand over its result unchecked,
  // since the item may be null in that case.
  if (code != kOptionDone) return code;
  if (!Procs(p)) return kOptionRefused;
  if (item->Flags & flag) return already;
  item->Flags |= flag;
  // The selection has not moved, so the current index serves as the previous one and the call
  // reports only the new flag.
  Update(p, item, item->Sel, mode);
  return kOptionDone;
}

}  // namespace

int HideOptItemByKeyword(OEMCUIPPARAM* p, LPCWSTR feature, DWORD mode) {
  OPTITEM* item = nullptr;
  const int code = FindOptItemByKeyword(p, feature, &item);
  return SetItemFlag(p, code, item, OPTIF_HIDE, kOptionAlreadyHidden, mode);
}

int DisableOptItemByKeyword(OEMCUIPPARAM* p, LPCWSTR feature, DWORD mode) {
  OPTITEM* item = nullptr;
  const int code = FindOptItemByKeyword(p, feature, &item);
  return SetItemFlag(p, code, item, OPTIF_DISABLED, kOptionAlreadyDisabled, mode);
}

int HideOptItemByDMPubId(OEMCUIPPARAM* p, DWORD id, int n) {
  OPTITEM* item = nullptr;
  const int code = FindOptItemByDMPubId(p, id, n, &item);
  return SetItemFlag(p, code, item, OPTIF_HIDE, kOptionAlreadyHidden, OEMCUIP_DOCPROP);
}

int DisableOptItemByDMPubId(OEMCUIPPARAM* p, DWORD id, int n) {
  OPTITEM* item = nullptr;
  const int code = FindOptItemByDMPubId(p, id, n, &item);
  return SetItemFlag(p, code, item, OPTIF_DISABLED, kOptionAlreadyDisabled, OEMCUIP_DOCPROP);
}

int HideOptionOfDMPubItem(OEMCUIPPARAM* p, DWORD id, int n, LONG index) {
  OPTITEM* item = nullptr;
  const int code = FindOptItemByDMPubId(p, id, n, &item);
  if (code != kOptionDone) return code;
  OPTPARAM* option = Option(item, index);
  if (!option || !Procs(p)) return kOptionRefused;
  // An option with a conflict mark is answered as already hidden: it does not get the hide flag
  // and the driver is not told.
  if (option->Flags & (OPTPF_HIDE | kConflict)) return kOptionAlreadyHidden;
  option->Flags |= OPTPF_HIDE;
  Update(p, item, item->Sel, OEMCUIP_DOCPROP);
  return kOptionDone;
}

namespace {

std::u16string ComboEntryText(HWND combo, LONG index) {
  const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  // The length leaves out the terminator that CB_GETLBTEXT writes, so one more character is
  // reserved and then cut off again. An error from either message gives an empty text.
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  if (SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(text.data())) < 0)
    return {};
  text.resize(static_cast<size_t>(length));
  return text;
}

}  // namespace

// Turns a combo box position into an option index by comparing texts, as the two need not agree:
// if "A4" is entry 0 in the box but the second option of the item, the answer is 1.
int FindComboOption(LONG index, HWND combo, const OPTITEM* item) {
  if (index < 0 || !combo || !item || !item->pOptType) return -1;
  if (index >= SendMessageW(combo, CB_GETCOUNT, 0, 0)) return -1;
  const std::u16string text = ComboEntryText(combo, index);
  for (WORD j = 0; j < item->pOptType->Count; ++j) {
    const LPWSTR name = item->pOptType->pOptParam[j].pData;
    if (!IsResourceName(name) && KvWide(name) == text) return j;
  }
  return -1;
}

// Finds the first entry equal to the whole text, case included. If the count message fails, its
// negative answer keeps the loop from running and the result is -1.
int FindComboText(LPCWSTR text, HWND combo) {
  if (!text || !combo) return -1;
  const std::u16string wanted = KvWide(text);
  const LONG count = static_cast<LONG>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (LONG i = 0; i < count; ++i)
    if (ComboEntryText(combo, i) == wanted) return i;
  return -1;
}
