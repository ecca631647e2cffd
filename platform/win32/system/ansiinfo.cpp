// System information in the ANSI forms. Settings live under the machine
// key HKEY_LOCAL_MACHINE\KvMachine\Names.
#include "platform/win32/system/ansiinfo.h"

#include <cstring>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

namespace {

const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

bool Setting(const char16_t* name, std::u16string* out) {
  KvRegValue v;
  if (!KvMachineGetValue(kNamesKey, name, &v)) return false;
  *out = LoadUtf16Text(v.fData.data(), v.fData.size());
  return true;
}

DWORD SettingDword(const char16_t* name, DWORD fallback) {
  KvRegValue v;
  if (!KvMachineGetValue(kNamesKey, name, &v) || v.fData.size() != 4) return fallback;
  return LoadU32(v.fData.data());
}

// Copies `text` with its NUL: the characters copied, or the size needed
// when it does not fit.
UINT CopyOrSize(const std::string& text, LPSTR buffer, UINT capacity) {
  if (!buffer || text.size() + 1 > capacity) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}

UINT Directory(const char16_t* name, const char16_t* fallback, LPSTR buffer, UINT capacity) {
  std::u16string dir = fallback;
  Setting(name, &dir);
  if (dir.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  return CopyOrSize(KvToCodePage(CP_ACP, dir), buffer, capacity);
}

struct LocaleFormats {
  LANGID fLanguage;
  const char* fDate;
  const char* fTime;
  const char* fAm;
  const char* fPm;
};

// The short date and the time format of each locale the machine knows.
constexpr LocaleFormats kLocales[] = {
    {1033, "M/d/yyyy", "h:mm:ss tt", "AM", "PM"},  {2057, "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {1031, "dd.MM.yyyy", "HH:mm:ss", "", ""},      {1036, "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {1040, "dd/MM/yyyy", "H.mm.ss", "", ""},       {3082, "dd/MM/yyyy", "H:mm:ss", "", ""},
    {1043, "d-M-yyyy", "H:mm:ss", "", ""},         {1049, "dd.MM.yyyy", "H:mm:ss", "", ""},
    {1025, "dd/MM/yy", "hh:mm:ss tt", "AM", "PM"}, {1037, "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {1041, "yyyy/MM/dd", "H:mm:ss", "", ""},       {1042, "yyyy-MM-dd", "tt h:mm:ss", "AM", "PM"},
    {2052, "yyyy/M/d", "H:mm:ss", "", ""},         {1028, "yyyy/M/d", "tt hh:mm:ss", "AM", "PM"},
};

const LocaleFormats& FormatsOf(LCID locale) {
  LANGID language = static_cast<LANGID>(locale & 0xFFFF);
  if (locale == LOCALE_USER_DEFAULT || language == 0) language = GetUserDefaultLangID();
  if (locale == LOCALE_SYSTEM_DEFAULT) language = GetSystemDefaultLangID();
  for (const LocaleFormats& f : kLocales)
    if (f.fLanguage == language) return f;
  return kLocales[0];
}

std::string Number(int value, size_t width) {
  std::string s = std::to_string(value);
  while (s.size() < width) s.insert(s.begin(), '0');
  return s;
}

// Expands a date or time picture: runs of one pattern letter are fields,
// quoted text is copied.
std::string Expand(const char* picture, const SYSTEMTIME& t, const LocaleFormats& f) {
  std::string out;
  for (const char* p = picture; *p;) {
    const char c = *p;
    if (c == '\'') {
      for (++p; *p && *p != '\''; ++p) out.push_back(*p);
      if (*p) ++p;
      continue;
    }
    size_t run = 1;
    while (p[run] == c) ++run;
    const int hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    switch (c) {
      case 'd':
        out += Number(t.wDay, run >= 2 ? 2 : 1);
        break;
      case 'M':
        out += Number(t.wMonth, run >= 2 ? 2 : 1);
        break;
      case 'y':
        out += run >= 3 ? Number(t.wYear, 4) : Number(t.wYear % 100, 2);
        break;
      case 'h':
        out += Number(hour12, run >= 2 ? 2 : 1);
        break;
      case 'H':
        out += Number(t.wHour, run >= 2 ? 2 : 1);
        break;
      case 'm':
        out += Number(t.wMinute, run >= 2 ? 2 : 1);
        break;
      case 's':
        out += Number(t.wSecond, run >= 2 ? 2 : 1);
        break;
      case 't': {
        const std::string mark = t.wHour < 12 ? f.fAm : f.fPm;
        out += run >= 2 ? mark : mark.substr(0, 1);
        break;
      }
      default:
        out.append(run, c);
        break;
    }
    p += run;
  }
  return out;
}

int Format(LCID locale, const SYSTEMTIME* time, LPCSTR format, bool date, LPSTR buffer,
           int capacity) {
  if (capacity < 0 || (capacity > 0 && !buffer)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME now{};
  if (time)
    now = *time;
  else
    GetLocalTime(&now);
  const LocaleFormats& f = FormatsOf(locale);
  const std::string text = Expand(format ? format : (date ? f.fDate : f.fTime), now, f);
  const int needed = static_cast<int>(text.size() + 1);
  if (capacity == 0) return needed;
  if (needed > capacity) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return needed;
}

std::string Ansi(LPCSTR text) { return text ? text : ""; }

bool EqualsNoCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  OSVERSIONINFOW wide{};
  const DWORD size = info->dwOSVersionInfoSize;
  // The wide record of the same kind: the extended one adds 8 bytes to both.
  wide.dwOSVersionInfoSize = size == 148 ? 276 : size == 156 ? 284 : 0;
  if (!GetVersionExW(&wide)) return FALSE;
  info->dwMajorVersion = wide.dwMajorVersion;
  info->dwMinorVersion = wide.dwMinorVersion;
  info->dwBuildNumber = wide.dwBuildNumber;
  info->dwPlatformId = wide.dwPlatformId;
  const std::string csd = KvToCodePage(CP_ACP, KvWide(wide.szCSDVersion)).substr(0, 127);
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::memcpy(info->szCSDVersion, csd.data(), csd.size());
  return TRUE;
}

BOOL GetComputerNameA(LPSTR buffer, LPDWORD chars) {
  if (!chars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WCHAR wide[MAX_PATH + 1];
  DWORD n = MAX_PATH + 1;
  if (!GetComputerNameW(wide, &n)) return FALSE;
  const std::string name = KvToCodePage(CP_ACP, std::u16string_view(wide, n));
  if (!buffer || name.size() + 1 > *chars) {
    *chars = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *chars = static_cast<DWORD>(name.size());
  return TRUE;
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT capacity) {
  return Directory(u"WindowsDirectory", u"C:\\WINDOWS", buffer, capacity);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT capacity) {
  return Directory(u"SystemDirectory", u"C:\\WINDOWS\\system32", buffer, capacity);
}

void KvMachineSetDirectories(std::u16string_view windows, std::u16string_view system) {
  KvMachineSetString(kNamesKey, u"WindowsDirectory", windows);
  KvMachineSetString(kNamesKey, u"SystemDirectory", system);
}

LANGID GetSystemDefaultLangID() {
  return static_cast<LANGID>(SettingDword(u"SystemLanguage", 1033));
}

LANGID GetUserDefaultLangID() { return static_cast<LANGID>(SettingDword(u"UserLanguage", 1033)); }

void KvMachineSetDefaultLanguages(LANGID system, LANGID user) {
  KvMachineSetDword(kNamesKey, u"SystemLanguage", system);
  KvMachineSetDword(kNamesKey, u"UserLanguage", user);
}

int GetDateFormatA(LCID locale, DWORD, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer,
                   int capacity) {
  return Format(locale, time, format, true, buffer, capacity);
}

int GetTimeFormatA(LCID locale, DWORD, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer,
                   int capacity) {
  return Format(locale, time, format, false, buffer, capacity);
}

DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer, DWORD capacity) {
  std::string text = Ansi(fallback);
  if (EqualsNoCase(Ansi(section), "windows") && EqualsNoCase(Ansi(key), "device")) {
    std::u16string entry, name, port;
    if (Setting(u"WinIniDevice", &entry)) {
      text = KvToCodePage(CP_ACP, entry);
    } else if (Setting(u"DefaultPrinter", &name) && !name.empty()) {
      Setting(u"DefaultPrinterPort", &port);
      text = KvToCodePage(CP_ACP, name + u",winspool," + port);
    }
  }
  if (!buffer || capacity == 0) return 0;
  const size_t n = std::min<size_t>(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

BOOL GetDefaultPrinterW(LPWSTR buffer, LPDWORD chars) {
  if (!chars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name;
  if (!Setting(u"DefaultPrinter", &name) || name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!buffer || name.size() + 1 > *chars) {
    *chars = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  KvCopyWide(name, buffer, *chars);
  *chars = static_cast<DWORD>(name.size() + 1);
  return TRUE;
}

BOOL GetDefaultPrinterA(LPSTR buffer, LPDWORD chars) {
  if (!chars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name;
  if (!Setting(u"DefaultPrinter", &name) || name.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const std::string ansi = KvToCodePage(CP_ACP, name);
  if (!buffer || ansi.size() + 1 > *chars) {
    *chars = static_cast<DWORD>(ansi.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  *chars = static_cast<DWORD>(ansi.size() + 1);
  return TRUE;
}

void KvMachineSetDefaultPrinter(std::u16string_view name, std::u16string_view port) {
  KvMachineSetString(kNamesKey, u"DefaultPrinter", name);
  KvMachineSetString(kNamesKey, u"DefaultPrinterPort", port);
}

void KvMachineSetWinIniDevice(std::u16string_view entry) {
  KvMachineSetString(kNamesKey, u"WinIniDevice", entry);
}
