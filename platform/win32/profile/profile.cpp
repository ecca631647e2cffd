// Private profile (INI) files of the stand-in layer. Grammar, line by line
// (CR LF or LF): blank lines and lines whose first non-blank is ";" are
// skipped; "[name]" starts a section (a "[" without its "]" starts one that
// no name finds, so its lines reach nobody); "key = value" or a line without
// "=" is an entry of the current section; lines before any section belong
// to none.
#include "platform/win32/profile/profile.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"
#include "support/wholefile.h"

namespace {

std::u16string Unquote(std::u16string value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool ReadFileBytes(const std::u16string& name, std::vector<uint8_t>* out) {
  std::u16string path = name;
  if (path.find_first_of(u"\\/") == std::u16string::npos)
    path = KvWindowsDirectory() + u"\\" + path;
  out->clear();
  return kvsupport::ReadWholeFile(KvHostPath(path), out);
}

const KvIniSection* FindSection(const std::vector<KvIniSection>& all, std::u16string_view name) {
  for (const auto& s : all)
    if (s.fUsable && KvNameEquals(s.fName, name)) return &s;
  return nullptr;
}

// The answer before it meets the caller's buffer: a value, or a list of
// names each ended by a NUL.
struct Answer {
  std::u16string fText;
  bool fList = false;
};

Answer Lookup(const std::u16string* section, const std::u16string* key,
              const std::u16string& fallback, const std::u16string& file) {
  std::vector<uint8_t> bytes;
  std::vector<KvIniSection> all;
  if (ReadFileBytes(file, &bytes)) all = KvParseIni(bytes);
  Answer a;
  if (!section) {
    a.fList = true;
    for (const auto& s : all)
      if (s.fUsable) a.fText += s.fName + u'\0';
    return a;
  }
  const KvIniSection* s = FindSection(all, *section);
  if (!s) {
    a.fText = fallback;
    return a;
  }
  if (!key) {
    a.fList = true;
    for (const auto& e : s->fEntries) a.fText += e.fKey + u'\0';
    return a;
  }
  for (const auto& e : s->fEntries)
    if (KvNameEquals(e.fKey, *key)) {
      a.fText = e.fValue;
      return a;
    }
  a.fText = fallback;
  return a;
}

// Copies an answer by the system's rules for cutting; C is the caller's
// character type and `text` already in it.
template <class C>
DWORD Deliver(const std::basic_string<C>& text, bool list, C* buffer, DWORD capacity) {
  if (!buffer || capacity == 0) return 0;
  if (list) {
    // A list is its names with their NULs plus the closing NUL.
    if (text.size() + 1 <= capacity) {
      text.copy(buffer, text.size());
      buffer[text.size()] = 0;
      if (text.empty() && capacity > 1) buffer[1] = 0;
      return static_cast<DWORD>(text.size());
    }
    if (capacity < 2) {
      buffer[0] = 0;
      return 0;
    }
    text.copy(buffer, capacity - 2);
    buffer[capacity - 2] = 0;
    buffer[capacity - 1] = 0;
    return capacity - 2;
  }
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  text.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

}  // namespace

std::vector<KvIniSection> KvParseIni(const std::vector<uint8_t>& bytes) {
  std::u16string text = KvDecodeTextFile(bytes);
  std::vector<KvIniSection> out;
  KvIniSection* current = nullptr;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find(u'\n', at);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = KvTrimBlanks(std::u16string_view(text).substr(at, end - at));
    at = end + 1;
    if (!line.empty() && line.back() == u'\r') line = KvTrimBlanks(line.substr(0, line.size() - 1));
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      size_t close = line.find(u']');
      KvIniSection s;
      s.fUsable = close != std::u16string::npos;
      if (s.fUsable) s.fName = KvTrimBlanks(std::u16string_view(line).substr(1, close - 1));
      out.push_back(std::move(s));
      current = &out.back();
      continue;
    }
    if (!current) continue;
    size_t eq = line.find(u'=');
    if (eq == std::u16string::npos)
      current->fEntries.push_back({line, u""});
    else
      current->fEntries.push_back(
          {KvTrimBlanks(std::u16string_view(line).substr(0, eq)),
           Unquote(KvTrimBlanks(std::u16string_view(line).substr(eq + 1)))});
  }
  return out;
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer,
                               DWORD capacity, LPCWSTR file) {
  std::u16string s = KvWide(section), k = KvWide(key);
  Answer a = Lookup(section ? &s : nullptr, key ? &k : nullptr, KvWide(fallback), KvWide(file));
  return Deliver(a.fText, a.fList, buffer, capacity);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer,
                               DWORD capacity, LPCSTR file) {
  std::u16string s = KvAnsiArg(section), k = KvAnsiArg(key);
  Answer a =
      Lookup(section ? &s : nullptr, key ? &k : nullptr, KvAnsiArg(fallback), KvAnsiArg(file));
  return Deliver(KvWideToAnsi(a.fText), a.fList, buffer, capacity);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file) {
  if (!key) return static_cast<UINT>(fallback);
  char text[32] = {};
  const char kMissing[] = "\x01";
  GetPrivateProfileStringA(section, key, kMissing, text, sizeof text, file);
  if (std::strcmp(text, kMissing) == 0) return static_cast<UINT>(fallback);
  // The leading digits, as the system reads them; a value that starts
  // otherwise is 0.
  const char* p = text;
  const bool negative = *p == '-';
  if (negative) ++p;
  UINT value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<UINT>(*p - '0');
  return negative ? 0u - value : value;
}
