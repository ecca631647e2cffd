// System information of the stand-in layer: version, environment, clock and
// time zone, computer and user names; with the machine settings behind them.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

// The extended form: a 284-byte record also answers the product type
// (machine setting ProductType, 1 workstation by default).
struct OSVERSIONINFOEXW : OSVERSIONINFOW {
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
inline constexpr BYTE VER_NT_WORKSTATION = 1;

// Fails with ERROR_INVALID_PARAMETER unless the structure's size is one the
// machine accepts (276 and 284 on a fresh machine).
BOOL GetVersionExW(OSVERSIONINFOW* info);
// Low byte major, second byte minor, high word the build; bit 31 set outside
// the NT family.
DWORD GetVersion();

struct TIME_ZONE_INFORMATION {
  LONG Bias;
  WCHAR StandardName[32];
  SYSTEMTIME StandardDate;
  LONG StandardBias;
  WCHAR DaylightName[32];
  SYSTEMTIME DaylightDate;
  LONG DaylightBias;
};
inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;

void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);
DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* info);

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD capacity);
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);  // null value removes it

BOOL GetComputerNameW(LPWSTR buffer, LPDWORD chars);
// The OEM code page: the machine setting Names\OEMCodePage, 437 by default.
UINT GetOEMCP();
BOOL GetUserNameW(LPWSTR buffer, LPDWORD chars);

// Machine settings (stored with the machine).
void KvMachineSetVersion(DWORD platformId, DWORD major, DWORD minor, DWORD build);
void KvMachineSetVersionInfoSizes(const std::vector<DWORD>& accepted);
void KvMachineSetLocalTime(const SYSTEMTIME* fixed);  // null: the host's clock
void KvMachineSetTimeZoneBias(LONG minutes);
void KvMachineSetComputerName(std::u16string_view name);
void KvMachineSetUserName(std::u16string_view name);
