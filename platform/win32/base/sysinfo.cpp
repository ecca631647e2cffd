// System information of the stand-in layer. The settings live under the
// machine key HKEY_LOCAL_MACHINE\KvMachine.
#include "platform/win32/base/sysinfo.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

// Answers questions about version, clock, environment and names, mostly from values stored under
// three keys of the machine registry. The readers go through SettingDword, SettingText or
// FixedTime and use a built-in default, or the host's clock, when a value is absent. The
// KvMachineSet functions write the same values, so a name, byte order or size changed on one side
// must change on the other. Environment variables are the exception: they are read from and
// written to the host process itself.
const char16_t kVersionKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Version";
const char16_t kClockKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Clock";
const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";

// A value that is not exactly four bytes long counts as absent and gives the fallback, whatever
// its stored type.
DWORD SettingDword(const char16_t* key, const char16_t* name, DWORD fallback) {
  KvRegValue v;
  if (!KvMachineGetValue(key, name, &v) || v.fData.size() != 4) return fallback;
  return LoadU32(v.fData.data());
}

// Only a missing value gives the fallback; one that is stored but empty is used as it stands.
std::u16string SettingText(const char16_t* key, const char16_t* name, const char16_t* fallback) {
  KvRegValue v;
  if (!KvMachineGetValue(key, name, &v)) return fallback;
  return LoadUtf16Text(v.fData.data(), v.fData.size());
}

// The C library counts years from 1900 and months from 0, so 103 and 6 become 2003 and 7. It has
// no milliseconds, so wMilliseconds stays 0.
SYSTEMTIME FromTm(const std::tm& t) {
  SYSTEMTIME s{};
  s.wYear = static_cast<WORD>(t.tm_year + 1900);
  s.wMonth = static_cast<WORD>(t.tm_mon + 1);
  s.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  s.wDay = static_cast<WORD>(t.tm_mday);
  s.wHour = static_cast<WORD>(t.tm_hour);
  s.wMinute = static_cast<WORD>(t.tm_min);
  s.wSecond = static_cast<WORD>(t.tm_sec);
  return s;
}

// Reads the clock value as eight little-endian words in the field order of SYSTEMTIME. On false
// `out` is untouched, and callers then turn to the host's clock.
bool FixedTime(SYSTEMTIME* out) {
  KvRegValue v;
  if (!KvMachineGetValue(kClockKey, u"FixedLocalTime", &v) || v.fData.size() != sizeof(SYSTEMTIME))
    return false;
  WORD w[8];
  for (int i = 0; i < 8; ++i) w[i] = LoadU16(v.fData.data() + 2 * i);
  *out = SYSTEMTIME{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
  return true;
}

}  // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  KvRegValue sizes;
  bool accepted = false;
  // A stored list replaces the two default sizes rather than adding to them, so an empty list
  // refuses every size. The loop condition ignores a trailing piece shorter than four bytes.
  if (KvMachineGetValue(kVersionKey, u"InfoSizes", &sizes)) {
    for (size_t i = 0; i + 4 <= sizes.fData.size(); i += 4)
      accepted = accepted || LoadU32(&sizes.fData[i]) == info->dwOSVersionInfoSize;
  } else {
    accepted = info->dwOSVersionInfoSize == 276 || info->dwOSVersionInfoSize == 284;
  }
  if (!accepted) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  info->dwMajorVersion = SettingDword(kVersionKey, u"Major", 5);
  info->dwMinorVersion = SettingDword(kVersionKey, u"Minor", 1);
  info->dwBuildNumber = SettingDword(kVersionKey, u"Build", 2600);
  info->dwPlatformId = SettingDword(kVersionKey, u"PlatformId", VER_PLATFORM_WIN32_NT);
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // The caller's size tells how much memory stands behind the pointer. With 276 bytes the extended
  // fields would lie past its end, so they are written only from 284 up.
  if (info->dwOSVersionInfoSize >= sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    ex->wServicePackMajor = ex->wServicePackMinor = ex->wSuiteMask = 0;
    ex->wProductType = BYTE(SettingDword(kVersionKey, u"ProductType", VER_NT_WORKSTATION));
    ex->wReserved = 0;
  }
  return TRUE;
}

DWORD GetVersion() {
  // For the defaults 5, 1 and 2600 the result is 0x0A280105: 0x05, 0x01 shifted by 8, and 0x0A28
  // shifted by 16. Cutting the build to 15 bits keeps bit 31 free for the platform flag.
  DWORD major = SettingDword(kVersionKey, u"Major", 5) & 0xFF;
  DWORD minor = SettingDword(kVersionKey, u"Minor", 1) & 0xFF;
  DWORD build = SettingDword(kVersionKey, u"Build", 2600) & 0x7FFF;
  bool nt =
      SettingDword(kVersionKey, u"PlatformId", VER_PLATFORM_WIN32_NT) == VER_PLATFORM_WIN32_NT;
  return major | minor << 8 | build << 16 | (nt ? 0u : 0x80000000u);
}

void GetLocalTime(SYSTEMTIME* time) {
  // FixedTime has already filled `time` when it answers true, so nothing is left to do.
  if (!time || FixedTime(time)) return;
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  *time = FromTm(t);
}

void GetSystemTime(SYSTEMTIME* time) {
  if (!time) return;
  SYSTEMTIME fixed;
  // The fixed time is stored as local time, so UTC is that time plus the bias.
  if (FixedTime(&fixed)) {
    std::tm t{};
    t.tm_year = fixed.wYear - 1900;
    t.tm_mon = fixed.wMonth - 1;
    t.tm_mday = fixed.wDay;
    t.tm_hour = fixed.wHour;
    // The minutes may leave the range 0 to 59, and timegm carries the excess into hours and days:
    // 18:30 with a bias of 300 gives minute 330, which becomes 23:30. The cast to LONG restores
    // the sign of a bias east of UTC.
    t.tm_min = fixed.wMinute + static_cast<LONG>(SettingDword(kClockKey, u"Bias", 0));
    t.tm_sec = fixed.wSecond;
    std::time_t when = timegm(&t);
    // Converting back yields normalized fields and a weekday that fits the possibly changed date.
    gmtime_r(&when, &t);
    *time = FromTm(t);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm t{};
  gmtime_r(&now, &t);
  *time = FromTm(t);
}

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info) {
  if (!info) return 0xFFFFFFFFu;
  // Zeroing leaves the names empty and the daylight fields at 0; the bias is the one thing
  // reported.
  std::memset(info, 0, sizeof *info);
  info->Bias = static_cast<LONG>(SettingDword(kClockKey, u"Bias", 0));
  return TIME_ZONE_ID_UNKNOWN;
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD capacity) {
  const char* value = name ? std::getenv(KvToUtf8(KvWide(name)).c_str()) : nullptr;
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::u16string text = KvFromUtf8(value);
  SetLastError(ERROR_SUCCESS);  // an empty value answers 0 too
  // A short or null buffer gets the size needed with the NUL, a filled one the length without it.
  // For "abc", capacity 3 answers 4 and capacity 4 answers 3.
  if (!KvCopyWide(text, buffer, capacity)) return static_cast<DWORD>(text.size() + 1);
  return static_cast<DWORD>(text.size());
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string n = KvToUtf8(KvWide(name));
  // The last argument of setenv makes it replace an existing value. An empty value is stored as
  // empty, while null removes the variable; removing one that is not set succeeds too.
  int rc = value ? ::setenv(n.c_str(), KvToUtf8(KvWide(value)).c_str(), 1) : ::unsetenv(n.c_str());
  return rc == 0 ? TRUE : FALSE;
}

UINT GetOEMCP() { return SettingDword(kNamesKey, u"OEMCodePage", 437); }

// `chars` carries the capacity in and a count out. The count leaves out the NUL on success and
// includes it on failure: for "KVHOST", 6 or 7.
BOOL GetComputerNameW(LPWSTR buffer, LPDWORD chars) {
  if (!chars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = SettingText(kNamesKey, u"ComputerName", u"KVHOST");
  if (!KvCopyWide(name, buffer, *chars)) {
    *chars = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  *chars = static_cast<DWORD>(name.size());
  return TRUE;
}

BOOL GetUserNameW(LPWSTR buffer, LPDWORD chars) {
  if (!chars) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::u16string name = SettingText(kNamesKey, u"UserName", u"kvuser");
  // Unlike GetComputerNameW, the count includes the NUL on success as well, so "kvuser" answers 7
  // either way.
  DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!KvCopyWide(name, buffer, *chars)) {
    *chars = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *chars = needed;
  return TRUE;
}

// The numbers are stored in full. GetVersionExW returns them so, while GetVersion cuts them to its
// narrower fields.
void KvMachineSetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build) {
  KvMachineSetDword(kVersionKey, u"PlatformId", platformId);
  KvMachineSetDword(kVersionKey, u"Major", major);
  KvMachineSetDword(kVersionKey, u"Minor", minor);
  KvMachineSetDword(kVersionKey, u"Build", build);
}

void KvMachineSetVersionInfoSizes(const std::vector<DWORD>& accepted) {
  std::vector<uint8_t> data;
  // Each size becomes four bytes, lowest first, as LoadU32 reads them in GetVersionExW: 276 is
  // stored as 14 01 00 00 in hexadecimal.
  for (DWORD s : accepted)
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(s >> (8 * i)));
  KvMachineSetBinary(kVersionKey, u"InfoSizes", data.data(), data.size());
}

void KvMachineSetLocalTime(const SYSTEMTIME* fixed) {
  if (!fixed) {
    // Removing the value makes FixedTime fail, which brings back the host's clock. The bias under
    // the same key stays. The key may not exist yet, hence the test of `k`.
    KvMachine::Get().Write([](KvRegKey& root) {
      KvRegKey* k = KvMachine::Find(root, KvSplitKeyPath(kClockKey));
      return k && k->RemoveValue(u"FixedLocalTime");
    });
    return;
  }
  // The order must match the one in which FixedTime fills its SYSTEMTIME.
  const WORD w[8] = {fixed->wYear, fixed->wMonth,  fixed->wDayOfWeek, fixed->wDay,
                     fixed->wHour, fixed->wMinute, fixed->wSecond,    fixed->wMilliseconds};
  uint8_t data[16];
  for (int i = 0; i < 8; ++i) StoreU16(data + 2 * i, w[i]);
  KvMachineSetBinary(kClockKey, u"FixedLocalTime", data, sizeof data);
}

void KvMachineSetTimeZoneBias(LONG minutes) {
  // A negative bias is stored as its 32-bit pattern, -60 as 0xFFFFFFC4, and the readers cast it
  // back to LONG.
  KvMachineSetDword(kClockKey, u"Bias", static_cast<DWORD>(minutes));
}

void KvMachineSetComputerName(std::u16string_view name) {
  KvMachineSetString(kNamesKey, u"ComputerName", name);
}
void KvMachineSetUserName(std::u16string_view name) {
  KvMachineSetString(kNamesKey, u"UserName", name);
}
