// The journal of a removal run, for both builds.
#include "tools/scrub/scrubjournal.h"

#include "platform/win32/base/kernel.h"
#include "tools/scrub/scrubtraits.h"

namespace kvscrub {
namespace {

// Records are kept in memory as lists of fields; Append checks a new one with Clean, adds it and
// has Save write them all again. Load must come first, as it sets fPath, without which Save fails
// and the Note methods return false. Records are not taken out one by one: an R record cancels an
// earlier D record when Pending reads them in order. Clean turns away tabs and line ends, which
// would split a field or a record on the next Load.
template <class Char>
bool Clean(const std::basic_string<Char>& field) {
  for (Char c : field)
    if (c == Char('\t') || c == Char('\n') || c == Char('\r')) return false;
  return true;
}

}  // namespace

template <class T>
void ScrubJournal<T>::Load(const String& path) {
  // The caller passes the script's path: scrub9x.ini gives scrub9x.ini.journal. It is kept even
  // when no such file exists, because Save needs it to create one.
  fPath = path + T::Text(u".journal");
  fRecords.clear();
  HANDLE h = T::Open(fPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  DWORD got = 0;
  while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
    bytes.insert(bytes.end(), chunk, chunk + got);
  CloseHandle(h);
  String text;
  for (size_t i = 0; i + sizeof(Char) <= bytes.size(); i += sizeof(Char))
    text.push_back(sizeof(Char) == 2 ? static_cast<Char>(bytes[i] | bytes[i + 1] << 8)
                                     : static_cast<Char>(bytes[i]));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(Char('\n'), at);
    // A line without its end was never written whole: it is not believed.
    if (end == String::npos) break;
    std::vector<String> fields;
    size_t from = at;
    // The last field has no tab after it and ends at the line's end. The test is <=, so an empty
    // last field is kept as well.
    while (from <= end) {
      size_t tab = text.find(Char('\t'), from);
      if (tab == String::npos || tab > end) tab = end;
      fields.push_back(text.substr(from, tab - from));
      from = tab + 1;
    }
    fRecords.push_back(std::move(fields));
    at = end + 1;
  }
}

template <class T>
bool ScrubJournal<T>::CountLowered(const String& path, DWORD* old) const {
  // The first record of a path is the one used, and the path must match exactly, letter case
  // included.
  for (const auto& r : fRecords)
    if (r.size() == 3 && r[0] == T::Text(u"C") && r[2] == path) {
      DWORD n = 0;
      for (Char c : r[1]) n = n * 10 + static_cast<DWORD>(c - Char('0'));
      *old = n;
      return true;
    }
  return false;
}

template <class T>
bool ScrubJournal<T>::NoteCountLowered(const String& path, DWORD old) {
  std::u16string digits;
  for (char c : std::to_string(old)) digits.push_back(static_cast<char16_t>(c));
  return Append({T::Text(u"C"), T::Text(digits), path});
}

template <class T>
bool ScrubJournal<T>::NoteDriver(const Driver& driver) {
  std::vector<String> fields{T::Text(u"D"), driver.fEnvironment, driver.fName, driver.fFolder};
  fields.insert(fields.end(), driver.fFiles.begin(), driver.fFiles.end());
  return Append(std::move(fields));
}

template <class T>
bool ScrubJournal<T>::NoteReleased(const String& environment, const String& name) {
  return Append({T::Text(u"R"), environment, name});
}

template <class T>
std::vector<typename ScrubJournal<T>::Driver> ScrubJournal<T>::Pending() const {
  std::vector<Driver> out;
  for (const auto& r : fRecords) {
    // Four fields are a driver without files; from the fifth on, each field is one of its files.
    if (r.size() >= 4 && r[0] == T::Text(u"D"))
      out.push_back({r[1], r[2], r[3], std::vector<String>(r.begin() + 4, r.end())});
    if (r.size() == 3 && r[0] == T::Text(u"R"))
      std::erase_if(out,
                    [&](const Driver& d) { return d.fEnvironment == r[1] && d.fName == r[2]; });
  }
  return out;
}

template <class T>
void ScrubJournal<T>::Remove() {
  fRecords.clear();
  // With fPath cleared below, a second call deletes nothing, so ScrubMain and DeleteSelfOnExit may
  // both call this.
  if (!fPath.empty()) T::Delete(fPath);
  fPath.clear();
}

template <class T>
bool ScrubJournal<T>::Append(std::vector<String> fields) {
  for (const auto& f : fields)
    if (!Clean(f)) return false;
  fRecords.push_back(std::move(fields));
  return Save();
}

template <class T>
bool ScrubJournal<T>::Save() const {
  if (fPath.empty()) return false;
  std::vector<uint8_t> bytes;
  auto put = [&](Char c) {
    bytes.push_back(static_cast<uint8_t>(c));
    if (sizeof(Char) == 2) bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(c) >> 8));
  };
  for (const auto& r : fRecords) {
    for (size_t i = 0; i < r.size(); ++i) {
      if (i) put(Char('\t'));
      for (Char c : r[i]) put(c);
    }
    put(Char('\n'));
  }
  const String fresh = fPath + T::Text(u".new");
  HANDLE h = T::Open(fresh, GENERIC_WRITE, 0, CREATE_ALWAYS, 0);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // Flushed before the move, so that the old journal gives way only to one written in full.
  bool ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(h);
  // The file was opened without sharing, so it must be closed before it can be deleted or moved.
  CloseHandle(h);
  if (!ok) {
    T::Delete(fresh);
    return false;
  }
  return T::Replace(fresh, fPath);
}

template class ScrubJournal<WideCalls>;
template class ScrubJournal<AnsiCalls>;

}  // namespace kvscrub
