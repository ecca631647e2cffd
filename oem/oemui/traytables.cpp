// The tray and media tables. Grammar of the values read here:
//   KVTRAYINFOREGDATA / KVMEDIAINFOREGDATA: records packed from offset 0,
//     each UTF-16LE name, 00 00 00, u32 little-endian id; zero bytes after
//   TrayFormTable: [u16 leading word, universal driver's device mode only]
//     rows of UTF-16 tray name, 0000, UTF-16 form name, 0000, 4 bytes
//   UserDefinedMedia: UTF-16 names, each terminated, then an empty name
// Every value is read at the size the registry reports for it and decoded
// within that size.
#include "oem/oemui/traytables.h"

#include <algorithm>
#include <cstring>

#include "oem/oemui/commonuiprop.h"
#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

// A value read whole; FALSE when it is absent or cannot be read.
BOOL ReadValue(HANDLE printer, const char16_t* name, std::vector<BYTE>* out, DWORD* type) {
  // The size is asked for first and the data read second. The name goes into a local string
  // because the call takes a writable pointer.
  std::u16string n(name);
  DWORD needed = 0, t = 0;
  const DWORD rc = GetPrinterDataW(printer, n.data(), &t, nullptr, 0, &needed);
  if (rc != ERROR_MORE_DATA && rc != ERROR_SUCCESS) return FALSE;
  out->assign(needed, 0);
  // An empty value skips the second call and succeeds with an empty vector, so callers must check
  // the size themselves.
  if (needed &&
      GetPrinterDataW(printer, n.data(), &t, out->data(), needed, &needed) != ERROR_SUCCESS)
    return FALSE;
  // The second call reports the size again; a value that shrank between the two calls is cut to
  // what was really read.
  out->resize(needed);
  if (type) *type = t;
  return TRUE;
}

// Accepts a value only when it is a REG_DWORD of exactly 4 bytes, so the copy can't run past the
// data. On failure `value` is left untouched.
BOOL ReadDwordValue(HANDLE printer, const char16_t* name, DWORD* value) {
  std::vector<BYTE> data;
  DWORD type = 0;
  if (!ReadValue(printer, name, &data, &type) || type != REG_DWORD || data.size() != 4)
    return FALSE;
  std::memcpy(value, data.data(), 4);
  return TRUE;
}

// Needs both the count and the data value. The count is only an upper limit for the decoder, so
// fewer records may come back than it states. On failure `out` is left empty.
BOOL ReadRecords(HANDLE printer, const char16_t* countName, const char16_t* dataName,
                 size_t nameChars, std::vector<TrayMediaRecord>* out) {
  out->clear();
  DWORD count = 0;
  std::vector<BYTE> data;
  DWORD type = 0;
  if (!ReadDwordValue(printer, countName, &count) || !ReadValue(printer, dataName, &data, &type))
    return FALSE;
  *out = DecodeTrayMediaRecords(data.data(), static_cast<DWORD>(data.size()), count, nameChars);
  return TRUE;
}

// A missing or malformed value counts as not combined.
bool CombinedMedia(HANDLE printer) {
  DWORD combined = 0;
  return ReadDwordValue(printer, kOemCombinedMediaStatus, &combined) && combined != 0;
}

// The user-defined names, in order.
std::vector<std::u16string> UserDefinedNames(HANDLE printer, bool* readable) {
  std::vector<std::u16string> names;
  LPWSTR list = nullptr;
  DWORD count = 0;
  *readable = OemHelper().ReadUserDefinedMedia(printer, &list, &count) != FALSE;
  if (!*readable) return names;
  // Each step passes a name and its terminator: after "Card" the pointer moves 4 + 1 = 5
  // characters. The walk ends at `count` names or at the empty name, whichever comes first.
  for (const WCHAR* p = list; names.size() < count && *p; p += names.back().size() + 1)
    names.emplace_back(KvWide(p));
  // The list belongs to this function once it is read; the names were copied out above, so it can
  // go now.
  LocalFree(list);
  return names;
}

// Reads a UTF-16 name at `at` within the first `size` bytes; false when no
// terminator lies inside.
bool ReadName(const std::vector<BYTE>& b, size_t size, size_t* at, std::u16string* name) {
  name->clear();
  // Both bytes of a character must lie within `size`, so an odd last byte is never read. `at`
  // moves only when a terminator is found.
  for (size_t p = *at; p + 2 <= size; p += 2) {
    // Low byte first: 41 00 gives 0x0041, "A".
    const char16_t c = static_cast<char16_t>(b[p] | b[p + 1] << 8);
    if (c == 0) {
      *at = p + 2;
      return true;
    }
    name->push_back(c);
  }
  return false;
}

// Clears the whole slot before copying, so the text is always terminated and nothing old stays
// behind it. `text` must therefore not point into the slot itself. At most slotChars - 1
// characters are copied, whatever `maxChars` allows.
void CopySlot(WCHAR* slot, size_t slotChars, const std::u16string& text, size_t maxChars) {
  std::memset(slot, 0, slotChars * sizeof(WCHAR));
  const size_t n = std::min({text.size(), maxChars, slotChars - 1});
  std::memcpy(slot, text.data(), n * sizeof(WCHAR));
}

}  // namespace

std::vector<TrayMediaRecord> DecodeTrayMediaRecords(const BYTE* data, DWORD size, DWORD count,
                                                    size_t nameChars) {
  std::vector<TrayMediaRecord> records;
  const OemHelper helper;
  const BYTE* cursor = data;
  const BYTE* end = data + size;
  while (records.size() < count && cursor < end) {
    TrayMediaRecord r;
    std::u16string name;
    // The id is read only if four bytes remain after the name; otherwise the records decoded so
    // far are the result.
    if (!helper.BlobReadWideString(&cursor, end, &name) || end - cursor < 4) break;
    r.id = helper.BlobReadDword(&cursor);
    // Leaves room for the terminator in the answer's slot: a 24-character slot keeps 23
    // characters. `nameChars` must be at least 1.
    r.name = name.substr(0, nameChars - 1);
    records.push_back(std::move(r));
  }
  return records;
}

BOOL ReadTrayRecords(HANDLE printer, std::vector<TrayMediaRecord>* out) {
  return ReadRecords(printer, u"KVTrayCount", u"KVTRAYINFOREGDATA", kBinNameSlot, out);
}

BOOL ReadMediaRecords(HANDLE printer, std::vector<TrayMediaRecord>* out) {
  return ReadRecords(printer, kOemMediaCount, u"KVMEDIAINFOREGDATA", kMediaNameSlot, out);
}

BOOL ReadTrayFormTable(HANDLE printer, TrayFormTable* out) {
  std::u16string name = u"TrayFormTable";
  DWORD needed = 0, type = 0;
  // Unlike ReadValue, an empty value is a failure here.
  if (GetPrinterDataW(printer, name.data(), &type, nullptr, 0, &needed) != ERROR_MORE_DATA ||
      needed == 0)
    return FALSE;
  out->buffer.assign(static_cast<size_t>(needed) * 2, 0);
  DWORD got = 0;
  // The whole doubled buffer is offered, so a value that grew since the size query still fits up
  // to twice its first size. `got` then holds its real length.
  if (GetPrinterDataW(printer, name.data(), &type, out->buffer.data(),
                      static_cast<DWORD>(out->buffer.size()), &got) != ERROR_SUCCESS)
    return FALSE;
  out->size = got;
  // Both the count and the list take the leading word by the "PRIV" test,
  // so that they cannot disagree.
  out->start = OemHelper().IsUniversalDriverDevmode(printer) ? 2 : 0;
  return TRUE;
}

DWORD WalkTrayFormRows(const TrayFormTable& table, DWORD limit,
                       std::vector<std::u16string>* trays) {
  // The rows end with the value: counting its size from after a skipped
  // word would read one more, empty row from the buffer's zero half.
  const size_t size = std::min<size_t>(table.size, table.buffer.size());
  DWORD rows = 0;
  size_t at = table.start;
  std::u16string tray, form;
  while (rows < limit && at < size) {
    // ReadName never moves `at` past `size`, so `size - at` can't wrap. Tray "A" with form "B"
    // takes 4 + 4 + 4 = 12 bytes: `at` goes 0, 4, 8, and the last four bytes complete the row.
    if (!ReadName(table.buffer, size, &at, &tray) || !ReadName(table.buffer, size, &at, &form) ||
        size - at < 4)
      break;
    at += 4;
    ++rows;
    if (trays) trays->push_back(tray);
  }
  return rows;
}

BOOL IsInstallationComplete(HANDLE printer) {
  DWORD value = 1;
  return ReadDwordValue(printer, kOemInstallationComplete, &value) && value == 0;
}

BOOL CountTrayFormRows(HANDLE printer, const void*, DWORD* rows) {
  TrayFormTable table;
  // A table without one complete row still succeeds, with zero rows.
  if (!rows || !ReadTrayFormTable(printer, &table)) return FALSE;
  *rows = WalkTrayFormRows(table, 0xFFFFFFFFu, nullptr);
  return TRUE;
}

BOOL CountMediaBins(HANDLE printer, DWORD* count) {
  if (!count || !CombinedMedia(printer)) return FALSE;
  std::vector<TrayMediaRecord> media;
  if (!ReadMediaRecords(printer, &media)) return FALSE;
  bool readable = false;
  DWORD n = static_cast<DWORD>(UserDefinedNames(printer, &readable).size());
  // User names and named media types are added up. Five records, two of them " ", and one user
  // name give 3 + 1 = 4.
  for (const auto& m : media) n += m.name != u" ";
  *count = n;
  return TRUE;
}

BOOL AnswerBinList(HANDLE printer, const void*, WORD* ids, DWORD capacity, DWORD* count) {
  TrayFormTable table;
  std::vector<TrayMediaRecord> trays;
  if (!ids || !count || !ReadTrayFormTable(printer, &table) || !ReadTrayRecords(printer, &trays) ||
      trays.empty())
    return FALSE;
  DWORD written = 0;
  // Counts every id but stores only those below `capacity`, so a short array is never overrun.
  const auto put = [&](WORD id) {
    if (written < capacity) ids[written] = id;
    ++written;
  };
  put(static_cast<WORD>(trays[0].id));
  std::vector<std::u16string> rowTrays;
  const DWORD rows = WalkTrayFormRows(table, 0xFFFFFFFFu, &rowTrays);
  for (const auto& name : rowTrays) {
    // A row with an empty tray name, or one that matches no tray record, puts no id.
    if (name.empty()) continue;
    const auto hit = std::find_if(trays.begin(), trays.end(),
                                  [&](const TrayMediaRecord& t) { return t.name == name; });
    if (hit != trays.end()) put(static_cast<WORD>(hit->id));
  }
  DWORD added = 0;
  if (!AppendMediaBinIds(printer, ids, rows, capacity, &added)) {
    added = 0;
    for (size_t i = rows; i < trays.size(); ++i) put(0);
  }
  *count = rows + added;
  return TRUE;
}

// `added` counts the entries that didn't fit as well. Placeholders named " " are used up by the
// user-defined names in order, and those left over are skipped. AppendMediaBinNames skips the same
// records, so ids and names line up entry by entry.
BOOL AppendMediaBinIds(HANDLE printer, WORD* ids, DWORD start, DWORD capacity, DWORD* added) {
  std::vector<TrayMediaRecord> media;
  if (!added || !CombinedMedia(printer) || !ReadMediaRecords(printer, &media)) return FALSE;
  bool readable = false;
  size_t userNames = UserDefinedNames(printer, &readable).size();
  DWORD n = 0;
  for (const auto& m : media) {
    if (m.name == u" ") {
      if (userNames == 0) continue;
      --userNames;
    }
    // The placeholder keeps its own record's id: id 7 is answered as 1007.
    if (start + n < capacity) ids[start + n] = static_cast<WORD>(m.id + kMediaBinIdBase);
    ++n;
  }
  *added = n;
  return TRUE;
}

BOOL AppendMediaBinNames(HANDLE printer, LPWSTR names, DWORD start, DWORD capacity, DWORD* added) {
  std::vector<TrayMediaRecord> media;
  if (!added || !CombinedMedia(printer) || !ReadMediaRecords(printer, &media)) return FALSE;
  bool readable = false;
  const std::vector<std::u16string> user = UserDefinedNames(printer, &readable);
  size_t next = 0;
  DWORD n = 0;
  for (const auto& m : media) {
    const std::u16string* name = &m.name;
    if (m.name == u" ") {
      if (next == user.size()) continue;
      // Points into `user`, which outlives the loop, so no name is copied before its slot is
      // filled.
      name = &user[next++];
    }
    // Entry 5 begins at character 5 * 24 = 120.
    if (start + n < capacity) CopySlot(names + (start + n) * kBinNameSlot, kBinNameSlot, *name, 23);
    ++n;
  }
  *added = n;
  return TRUE;
}

void FillUserMediaNames(HANDLE printer, DWORD count, LPWSTR names) {
  bool readable = false;
  const std::vector<std::u16string> user = UserDefinedNames(printer, &readable);
  if (!readable || !names) return;
  size_t next = 0;
  for (DWORD i = 0; i < count && next < user.size(); ++i) {
    WCHAR* slot = names + static_cast<size_t>(i) * kMediaNameSlot;
    // Only a slot holding exactly one space is replaced, and a user name is used up only then.
    // Placeholders beyond the last user name stay as they are.
    if (slot[0] == u' ' && slot[1] == 0) CopySlot(slot, kMediaNameSlot, user[next++], 63);
  }
}

BOOL ReviewPaperNames(HANDLE printer, LPWSTR names, DWORD count) {
  LONG width = 0, height = 0;
  if (!names || !OemHelper().IsUniversalDriverDevmode(printer) ||
      !IsInstallationComplete(printer) || ReadCustomRange(printer, &width, &height) != 0)
    return FALSE;
  DWORD needed = 0, forms = 0;
  // This call only asks for the buffer size, so its result is ignored; `needed` left at zero means
  // there are no forms to match.
  EnumFormsW(printer, 1, nullptr, 0, &needed, &forms);
  std::vector<BYTE> buffer(needed);
  if (!needed || !EnumFormsW(printer, 1, buffer.data(), needed, &needed, &forms)) return FALSE;
  // The records' name pointers lead into this same buffer, which must live as long as `info` is
  // used.
  const auto* info = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  // Each name is matched against the forms and written back in its own
  // slot, so the driver's answer stands as it was.
  for (DWORD i = 0; i < count; ++i) {
    WCHAR* slot = names + static_cast<size_t>(i) * kMediaNameSlot;
    // A name may fill its slot without a terminator, so the search stops at the slot's 64
    // characters.
    std::u16string name(slot, std::find(slot, slot + kMediaNameSlot, u'\0'));
    for (DWORD f = 0; f < forms; ++f)
      if (info[f].pName && KvWide(info[f].pName) == name) {
        // `name` is a separate copy, which matters because CopySlot clears the slot first.
        CopySlot(slot, kMediaNameSlot, name, kMediaNameSlot - 1);
        break;
      }
  }
  return TRUE;
}
