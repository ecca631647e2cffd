// The watermark list and the watermark pool. A pool record (1,568 bytes,
// little-endian, zero behind the last field):
//   name, text, font face   each UTF-16LE units, then three zero bytes
//   angle, size             u16, two zero bytes
//   direction, shade, style one byte each
//   0x00C0C0C0              u32
//   colour                  u16, two zero bytes
//   0x00C0C0C0              u32
#include "oem/oemui/watermarkeditor.h"

#include <algorithm>
#include <cstdint>

#include "oem/oemui/pages/poolstore.h"
#include "oem/shared/oemdevmode.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

namespace {

// Holds the watermark list in memory and moves it between the stored pool, the page's list box and
// the device mode. LoadPool fills the list from the printer's values and, for a restricted user,
// from the user's own; LoadNoneEntry relies on a flag set during that load. SavePool works out
// again which store may be written, packs each chosen entry into a fixed-size record and removes
// the values it did not rewrite. SeedPool runs the whole cycle once: built-in entries, merge,
// device mode, save, clear. Entries are matched by exact name, and their flags decide what is
// shown and what is saved.
constexpr DWORD kGreyWord = 0x00C0C0C0;
constexpr size_t kTextChars = 255;
constexpr DWORD kTailBytes = 23;  // angle to the second grey word
constexpr UINT kIdsUntitled = 885, kIdsUntitledNumbered = 886;

struct BuiltInRow {
  UINT id;
  const char16_t* fallback;
};
// Rows 1 to 3 of the built-in entries; row 0 is the none entry.
constexpr BuiltInRow kBuiltIns[] = {{879, u"Confidential"}, {878, u"Draft"}, {880, u"SAMPLE"}};

// LB_GETTEXT writes a terminator as well, so the buffer is one unit longer than the reported
// length and is cut back afterwards. A bad index makes the length negative (LB_ERR) and gives an
// empty string.
std::u16string ListText(HWND list, LRESULT index) {
  const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (length < 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(length));
  return text;
}

// A null list box, or a count of LB_ERR, gives an empty vector, because the loop then never runs.
std::vector<std::u16string> ListTexts(HWND list) {
  std::vector<std::u16string> texts;
  const LRESULT count = list ? SendMessageW(list, LB_GETCOUNT, 0, 0) : 0;
  for (LRESULT i = 0; i < count; ++i) texts.push_back(ListText(list, i));
  return texts;
}

bool Contains(const std::vector<std::u16string>& names, const std::u16string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// Reads three texts of varying length, then the fixed fields. FALSE means that the record was too
// short or a text could not be read, and the caller's entry is then unchanged.
BOOL UnpackWatermarkEntry(const BYTE* data, DWORD size, WatermarkEntry* entry) {
  if (!data || !entry) return FALSE;
  const OemHelper helper;
  const BYTE* cursor = data;
  const BYTE* end = data + size;
  // Everything is read into a copy, which replaces the caller's entry only after the last field,
  // so a record cut short leaves no half-read entry behind.
  WatermarkEntry read = *entry;
  for (std::u16string* text : {&read.name, &read.text, &read.font}) {
    if (!helper.BlobReadWideString(&cursor, end, text)) return FALSE;
    // The cut comes after the cursor has passed the whole text, so an overlong name is shortened
    // without shifting the fields behind it.
    if (text->size() > kTextChars) text->resize(kTextChars);
  }
  // The reads below are not given the end of the data, so this one check has to cover them all.
  // The sum is angle 4, size 4, three single bytes, grey word 4, colour 4 and grey word 4, which
  // makes 23.
  if (static_cast<size_t>(end - cursor) < kTailBytes) return FALSE;
  read.angle = helper.BlobReadDword(&cursor);
  read.size = helper.BlobReadDword(&cursor);
  read.direction = helper.BlobReadByte(&cursor);
  read.shade = helper.BlobReadByte(&cursor);
  read.style = helper.BlobReadByte(&cursor);
  // Steps over the first grey word. The second one follows the colour and is not read, though the
  // length check above requires it.
  cursor += 4;
  read.colour = helper.BlobReadDword(&cursor);
  // The flags are no part of the record. They say where an entry came from and stay as the caller
  // had them; the load functions set them after unpacking.
  read.flags = entry->flags;
  *entry = std::move(read);
  return TRUE;
}

// Cuts at the last "#" and drops the unit before it too, which is the space that MakeUniqueName
// puts there. In "Untitled #2" the mark is at 8+1, so 8 units remain; "#5" has nothing before the
// mark and becomes empty.
void StripNumberSuffix(std::u16string* name) {
  const size_t mark = name->rfind(u'#');
  if (mark == std::u16string::npos) return;
  name->resize(mark == 0 ? 0 : mark - 1);
}

CWatermarkEditor::CWatermarkEditor() { InitUntitledNames(); }

// Builds the record that UnpackWatermarkEntry reads back. The buffer starts as zeros and always
// has the full size, so the bytes behind the last field need no writing; 1,539 + 23 = 1,562 of
// 1,568 are used at most.
std::vector<BYTE> CWatermarkEditor::PackEntry(const WatermarkEntry& e) {
  std::vector<BYTE> record(kWatermarkRecordSize, 0);
  const OemHelper helper;
  BYTE* cursor = record.data();
  // Three texts of at most 255 characters take 1,539 bytes, the rest 23.
  for (const std::u16string* text : {&e.name, &e.text, &e.font})
    helper.BlobWriteWideString(&cursor, std::u16string_view(*text).substr(0, kTextChars));
  // Each of these word writes takes four bytes of the record, the value and two zero bytes, which
  // is why the unpacking side reads angle, size and colour as DWORDs.
  helper.BlobWriteWord(&cursor, static_cast<WORD>(e.angle));
  helper.BlobWriteWord(&cursor, static_cast<WORD>(e.size));
  helper.BlobWriteByte(&cursor, static_cast<BYTE>(e.direction));
  helper.BlobWriteByte(&cursor, static_cast<BYTE>(e.shade));
  helper.BlobWriteByte(&cursor, static_cast<BYTE>(e.style));
  helper.BlobWriteDword(&cursor, kGreyWord);
  helper.BlobWriteWord(&cursor, static_cast<WORD>(e.colour));
  helper.BlobWriteDword(&cursor, kGreyWord);
  return record;
}

// Appends the printer's readable records to the given list and returns how many values it took,
// not how many it could read. A record that fails to unpack therefore still uses up one of the
// places that LoadPool shares out.
size_t CWatermarkEditor::ReadPrinterPool(OEMCUIPPARAM* p, BOOL restricted,
                                         std::list<WatermarkEntry>* into,
                                         std::vector<std::u16string>* names) const {
  std::vector<PoolValue> values = ReadPrinterPoolValues(p->hPrinter, kWatermarkPoolKey);
  const size_t taken = std::min(values.size(), kWatermarkMaxEntries);
  for (size_t i = 0; i < taken; ++i) {
    WatermarkEntry e;
    if (!UnpackWatermarkEntry(values[i].data.data(), static_cast<DWORD>(values[i].data.size()), &e))
      continue;
    // For a restricted user the printer's entries are read-only, except the none entry, which
    // stays editable in either case.
    e.flags = restricted && e.name != noneText ? kWatermarkReadOnly : kWatermarkEditable;
    if (names) names->push_back(e.name);
    // The index is told from the value's name and not from the loop counter, since the enumeration
    // need not follow the numbers.
    if (values[i].name == PoolValueName(kWatermarkPoolValue, 0)) e.flags |= kWatermarkFromIndexZero;
    into->push_back(std::move(e));
  }
  return taken;
}

// Appends to the list without clearing it. The printer's values come first and the user's fill
// what is left of the maximum: with 10 from the printer, 21 of a user's 25 are taken. A full
// printer pool ends the load before the user's store is read. FALSE means that neither store gave
// anything.
BOOL CWatermarkEditor::LoadPool(OEMCUIPPARAM* p, BOOL restricted) {
  if (!p) return FALSE;
  std::vector<std::u16string> printerNames;
  const size_t taken = ReadPrinterPool(p, restricted, &entries, &printerNames);
  if (taken == kWatermarkMaxEntries) return TRUE;
  bool userRead = false;
  std::vector<PoolValue> values;
  if (restricted &&
      ReadUserPoolValues(p->hPrinter, kWatermarkPoolKey, kWatermarkMaxEntries - taken, &values)) {
    for (const PoolValue& v : values) {
      WatermarkEntry e;
      if (!UnpackWatermarkEntry(v.data.data(), static_cast<DWORD>(v.data.size()), &e)) continue;
      e.flags = kWatermarkEditable;
      // A user's entry with the name of a printer's entry stays in the list but is hidden from the
      // list box. It has to stay, because SavePool rewrites the user's store from this list.
      if (Contains(printerNames, e.name)) e.flags |= kWatermarkHidden;
      entries.push_back(std::move(e));
      userRead = true;
    }
  }
  return taken > 0 || userRead;
}

// The stored none entry goes into the entry read from "WatermarkPool:0",
// which need not be the first of the enumeration.
void CWatermarkEditor::LoadNoneEntry(HANDLE printer, LPCWSTR, OemPrivateDevmode*, DEVMODEW*) {
  auto target = std::find_if(entries.begin(), entries.end(), [](const WatermarkEntry& e) {
    return e.flags & kWatermarkFromIndexZero;
  });
  if (target == entries.end()) return;
  std::vector<BYTE> record(kWatermarkRecordSize);
  DWORD type = 0, needed = 0;
  const std::u16string value = PoolValueName(kWatermarkPoolValue, 0);
  if (GetPrinterDataExW(printer, kWatermarkPoolKey, value.c_str(), &type, record.data(),
                        kWatermarkRecordSize, &needed) != ERROR_SUCCESS)
    return;
  WatermarkEntry read;
  // The size passed is the one the call reported, not the buffer's, so the unpacking stops at the
  // end of the stored data.
  if (!UnpackWatermarkEntry(record.data(), needed, &read)) return;
  // Whatever name the record carries, the entry must answer to the none text, by which the other
  // methods find it. Font, size and the other attributes stay as stored, and the flags of the
  // replaced entry are carried over.
  if (!KvNameEquals(read.name, noneText)) read.name = read.text = noneText;
  read.flags = target->flags;
  *target = std::move(read);
}

// Row 0 is the none entry and rows 1 to 3 take their name from kBuiltIns[row - 1], so the row must
// lie between 0 and 3. The size of rows 1 to 3 depends on the language; for English it is 90, 220
// and 140.
WatermarkEntry CWatermarkEditor::BuiltIn(int row, const std::u16string& font, DWORD angle) const {
  WatermarkEntry e;
  if (row == 0) {
    e.name = noneText;
    e.size = 80;
  } else {
    WCHAR text[kUiTextChars] = {};
    const BuiltInRow& b = kBuiltIns[row - 1];
    e.name = LoadResString(b.id, text) ? KvWide(text) : std::u16string(b.fallback);
    e.size = static_cast<DWORD>(GetLanguageLayoutValue(row - 1));
    e.style = 1;
  }
  e.text = e.name;
  e.font = font;
  e.angle = angle;
  e.shade = 1;
  return e;
}

// Overwrites the first four entries by position, whatever their names, and keeps their flags. With
// fewer than four entries those present are still reset, but the result is FALSE.
BOOL CWatermarkEditor::ResetDefaultEntries() {
  WCHAR face[kUiTextChars] = {};
  GetDialogFontName(face);
  int row = 0;
  for (auto it = entries.begin(); it != entries.end() && row < 4; ++it, ++row) {
    const DWORD flags = it->flags;
    *it = BuiltIn(row, KvWide(face), static_cast<DWORD>(diagonalAngle));
    it->flags = flags;
  }
  return row == 4;
}

// Expects an empty list, as it counts its own four entries as the total so far. The built-in
// entries go in before the stored ones, so a stored "Draft" gives way to the built-in one. The
// merge must come before the save, which deletes stored values that are not in the list.
BOOL CWatermarkEditor::SeedPool(OEMCUIPPARAM* p, BOOL restricted) {
  if (!p) return FALSE;
  if (restricted) return TRUE;
  WCHAR face[kUiTextChars] = {};
  GetDialogFontName(face);
  for (int row = 0; row < 4; ++row) {
    entries.push_back(BuiltIn(row, KvWide(face), 52));
    entries.back().flags = kWatermarkEditable;
  }
  MergeStoredPool(restricted, p, 4);
  if (p->pOEMDM) ApplyDevmodeWatermark(static_cast<OemPrivateDevmode*>(p->pOEMDM));
  const BOOL saved = SavePool(p);
  entries.clear();
  storedPool.clear();
  return saved;
}

void CWatermarkEditor::MergeStoredPool(BOOL restricted, OEMCUIPPARAM* p, size_t count) {
  if (!p) return;
  storedPool.clear();
  ReadPrinterPool(p, restricted, &storedPool, nullptr);
  for (const WatermarkEntry& stored : storedPool) {
    if (count >= kWatermarkMaxEntries) break;
    // The check runs against the growing list, so it drops stored entries named like a built-in
    // one and also repeats within the stored pool.
    if (HasEntry(stored.name)) continue;
    entries.push_back(stored);
    // The entry will be saved under a new index, so the mark of index zero must not travel with
    // it.
    entries.back().flags &= ~kWatermarkFromIndexZero;
    ++count;
  }
}

// Copies the device mode's attributes into the entries of exactly the same name; with no such
// entry nothing changes. Direction 0 means diagonal, and then the angle is set to the diagonal one
// in the entry and in the device mode alike, so an angle of 17 there becomes 52.
void CWatermarkEditor::ApplyDevmodeWatermark(OemPrivateDevmode* dm) {
  if (!dm) return;
  const std::u16string name = OemFieldText(dm->wmName);
  for (WatermarkEntry& e : entries) {
    if (e.name != name) continue;
    e.text = OemFieldText(dm->wmText);
    e.font = OemFieldText(dm->wmFont);
    e.angle = dm->wmAngle;
    e.size = dm->wmFontSize;
    e.direction = dm->wmDirection;
    e.shade = dm->wmShadeLevel;
    e.style = dm->wmFontStyle;
    e.colour = dm->wmColor;
    if (dm->wmDirection == 0) dm->wmAngle = e.angle = static_cast<DWORD>(diagonalAngle);
  }
}

BOOL CWatermarkEditor::WritePoolValue(const WatermarkEntry& entry, BOOL restricted, HANDLE printer,
                                      int index) {
  const std::vector<BYTE> record = PackEntry(entry);
  const std::u16string value = PoolValueName(kWatermarkPoolValue, index);
  return WriteUserOrPrinterValue(printer, restricted, kWatermarkPoolKey, value.c_str(),
                                 record.data(), kWatermarkRecordSize);
}

// A restricted user's pool lies under the user's registry root, the other one under the printer's
// key. Any status but ERROR_SUCCESS gives FALSE.
BOOL CWatermarkEditor::DeleteStoredPool(BOOL restricted, HANDLE printer) {
  if (!restricted) return DeletePrinterKeyW(printer, kWatermarkPoolKey) == ERROR_SUCCESS;
  std::u16string root;
  if (!UserPoolRoot(printer, &root)) return FALSE;
  const std::u16string path = root + u"\\" + kWatermarkPoolKey;
  return RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()) == ERROR_SUCCESS;
}

BOOL CWatermarkEditor::SavePool(OEMCUIPPARAM* p) {
  if (!p || entries.empty()) return FALSE;
  HANDLE writer = nullptr;
  int reopened = 0;
  // Whether the user is restricted is found out here by opening the printer, not passed in, and it
  // decides which store is read, written and tidied below. A nonzero `reopened` means that the
  // handle must be closed at the end.
  const BOOL restricted =
      OpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM, &writer, &reopened);
  if (!writer) return FALSE;
  std::list<WatermarkEntry> stored;
  if (restricted) {
    std::vector<PoolValue> values;
    // Reads the user's store without a limit, so that entries LoadPool had no room for are known
    // here and survive the rewrite.
    ReadUserPoolValues(writer, kWatermarkPoolKey, SIZE_MAX, &values);
    for (const PoolValue& v : values) {
      WatermarkEntry e;
      if (UnpackWatermarkEntry(v.data.data(), static_cast<DWORD>(v.data.size()), &e))
        stored.push_back(std::move(e));
    }
  }
  // Holds pointers into `entries` and `stored`, so neither list may lose an element before the
  // writes are done. The position in this vector becomes the index of the stored value.
  std::vector<const WatermarkEntry*> toWrite;
  if (!restricted) {
    for (const WatermarkEntry& e : entries)
      if (e.flags & kWatermarkEditable) toWrite.push_back(&e);
  } else {
    std::vector<std::u16string> names;
    for (const WatermarkEntry& e : entries) {
      if (!(e.flags & kWatermarkEditable) || e.name == noneText) continue;
      toWrite.push_back(&e);
      names.push_back(e.name);
    }
    for (const WatermarkEntry& e : stored) {
      // Brings back stored entries that the list does not hold, unless the user deleted them or an
      // entry of that name is already due to be written. Without the deleted names, a removed
      // entry would return from the store at once.
      if (Contains(deletedNames, e.name) || Contains(names, e.name)) continue;
      toWrite.push_back(&e);
      names.push_back(e.name);
    }
    if (toWrite.size() > static_cast<size_t>(kWatermarkUserValues))
      toWrite.resize(kWatermarkUserValues);
    deletedNames.clear();
  }
  // The new values go in first; the earlier ones that were not rewritten
  // go only once every new value is stored, so a failed write loses none.
  bool written = true;
  std::vector<std::u16string> kept;
  for (size_t i = 0; i < toWrite.size() && written; ++i) {
    written = WritePoolValue(*toWrite[i], restricted, writer, static_cast<int>(i));
    kept.push_back(PoolValueName(kWatermarkPoolValue, static_cast<long>(i)));
  }
  // `kept` names the values just written. After four old values and three new ones,
  // "WatermarkPool:3" is the one left to delete. With nothing to write, the list passed is empty.
  if (written) DeleteOtherPoolValues(writer, restricted, kWatermarkPoolKey, kept);
  if (reopened) ClosePrinter(writer);
  return written ? TRUE : FALSE;
}

// Row 0 has no number and row n carries n + 1, so the numbered names run from 2 to 30. The prefix
// already ends in "#", and the digits follow it directly.
void CWatermarkEditor::InitUntitledNames() {
  WCHAR text[kUiTextChars] = {};
  untitled[0].name = LoadResString(kIdsUntitled, text) ? KvWide(text) : u"Untitled";
  WCHAR prefix[kUiTextChars] = {};
  const std::u16string numbered =
      LoadResString(kIdsUntitledNumbered, prefix) ? KvWide(prefix) : u"Untitled #";
  for (int row = 1; row < kUntitledRows; ++row)
    untitled[row].name = numbered + KvFromUtf8(std::to_string(row + 1));
  for (UntitledRow& r : untitled) r.used = 0;
}

// Only sets marks and never clears them; a caller who wants the current state clears them first,
// as TakeUntitledName does.
void CWatermarkEditor::MarkUsedUntitledNames(HWND listBox) {
  const std::vector<std::u16string> shown = ListTexts(listBox);
  for (UntitledRow& r : untitled)
    if (Contains(shown, r.name)) r.used = 1;
}

// Gives the first name the list box does not show; with "Untitled", "Untitled #2" and "Untitled
// #4" shown that is "Untitled #3". The marks are rebuilt from the box on each call, so a name must
// be added to the box before the next call or it is given out again. When all are shown, `name` is
// unchanged.
BOOL CWatermarkEditor::TakeUntitledName(HWND listBox, std::u16string* name) {
  for (UntitledRow& r : untitled) r.used = 0;
  MarkUsedUntitledNames(listBox);
  for (UntitledRow& r : untitled) {
    if (r.used) continue;
    r.used = 1;
    *name = r.name;
    return TRUE;
  }
  return FALSE;
}

void CWatermarkEditor::ReleaseUntitledName(const std::u16string& name) {
  for (UntitledRow& r : untitled)
    if (r.name == name) r.used = 0;
}

// Tries " #2" to " #30" and takes the first that no entry has, hidden ones included. The suffix
// goes behind the name as it is, so "Memo #2" would become "Memo #2 #2" unless StripNumberSuffix
// ran first.
BOOL CWatermarkEditor::MakeUniqueName(std::u16string* name) const {
  for (int n = 2; n <= kUntitledRows; ++n) {
    const std::u16string candidate = *name + u" #" + KvFromUtf8(std::to_string(n));
    if (HasEntry(candidate)) continue;
    *name = candidate;
    return TRUE;
  }
  return FALSE;
}

// Compares the texts itself, so upper and lower case differ, which LB_FINDSTRINGEXACT would
// ignore. Any localized form of the none name finds the none row; -1 means not found.
int CWatermarkEditor::FindListIndex(HWND listBox, const std::u16string& name) const {
  const std::vector<std::u16string> shown = ListTexts(listBox);
  const bool none = MatchesLocalizedNone(name.c_str(), hStringLibrary);
  for (size_t i = 0; i < shown.size(); ++i)
    if (shown[i] == name || (none && shown[i] == noneText)) return static_cast<int>(i);
  return -1;
}

// The pointer stays valid while other entries come and go, because the entries live in a
// std::list. It ends with the removal of its own entry.
WatermarkEntry* CWatermarkEditor::AppendEntry() {
  entries.emplace_back();
  return &entries.back();
}

// Compares addresses, not names, so of a visible and a hidden entry with the same name only the
// given one goes.
void CWatermarkEditor::RemoveEntry(WatermarkEntry* entry) {
  entries.remove_if([entry](const WatermarkEntry& e) { return &e == entry; });
}

// Gives the first match in list order. After LoadPool that is the printer's entry, ahead of a
// user's hidden one of the same name.
WatermarkEntry* CWatermarkEditor::FindEntry(const std::u16string& name) {
  for (WatermarkEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

size_t CWatermarkEditor::CountHiddenEntries() const {
  return static_cast<size_t>(std::count_if(entries.begin(), entries.end(), [](const auto& e) {
    return (e.flags & kWatermarkHidden) != 0;
  }));
}

BOOL CWatermarkEditor::HasEntry(const std::u16string& name) const {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const WatermarkEntry& e) { return e.name == name; });
}

void CWatermarkEditor::EnsureNoneEntry() {
  if (HasEntry(noneText)) return;
  WCHAR face[kUiTextChars] = {};
  GetDialogFontName(face);
  entries.push_back(BuiltIn(0, KvWide(face), static_cast<DWORD>(diagonalAngle)));
  entries.back().flags = kWatermarkEditable;
}

// Removes the second none entry, if there is one, and rebuilds the list box. The selection is read
// first because resetting the box loses it.
void CWatermarkEditor::RemoveDuplicateNone(HWND listBox) {
  LRESULT selection = SendMessageW(listBox, LB_GETCURSEL, 0, 0);
  SendMessageW(listBox, LB_RESETCONTENT, 0, 0);
  int seen = 0;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // The counter moves only for none entries, as the first test short-circuits for the others.
    // The loop has to end after the erase, which invalidates the iterator.
    if (it->name != noneText || ++seen < 2) continue;
    entries.erase(it);
    if (selection > 0) --selection;
    break;
  }
  FillNameList(listBox);
  SendMessageW(listBox, LB_SETCURSEL, static_cast<WPARAM>(selection), 0);
}

// Appends to what the box already shows and leaves out hidden and repeated names. A row of the box
// therefore need not match a position in `entries`; go from one to the other by name.
void CWatermarkEditor::FillNameList(HWND listBox) const {
  for (const WatermarkEntry& e : entries) {
    if (e.flags & kWatermarkHidden) continue;
    if (Contains(ListTexts(listBox), e.name)) continue;
    SendMessageW(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
  }
}

// Leaves the deleted and the untitled names alone. SavePool refuses an empty list, so a save after
// this does not wipe the store.
void CWatermarkEditor::FreeLists() {
  entries.clear();
  storedPool.clear();
}
