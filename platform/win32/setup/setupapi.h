// The Setup API of the stand-in layer: the machine's Plug and Play devices
// with their hardware ids, and INF files, in the wide and ANSI forms.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

struct HWND__;
using HWND = HWND__*;
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using HDEVINFO = void*;
using HINF = void*;

// The device record as the system lays it out for 32-bit callers; the
// stand-in keeps the member's index in Reserved.
struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  DWORD Reserved;
};
static_assert(sizeof(SP_DEVINFO_DATA) == 28);

inline constexpr DWORD DIGCF_DEFAULT = 0x01;
inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_ALLCLASSES = 0x04;
inline constexpr DWORD SPDRP_DEVICEDESC = 0x00;
inline constexpr DWORD SPDRP_HARDWAREID = 0x01;
inline constexpr UINT DIF_REMOVE = 0x05;
inline constexpr DWORD INF_STYLE_OLDNT = 0x01;
inline constexpr DWORD INF_STYLE_WIN4 = 0x02;
inline constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;
inline constexpr DWORD ERROR_EXPECTED_SECTION_NAME = 0xE0000000u;
inline constexpr DWORD ERROR_LINE_NOT_FOUND = 0xE0000102u;
inline constexpr DWORD ERROR_WRONG_INF_STYLE = 0xE0000100u;
inline constexpr DWORD ERROR_SECTION_NOT_FOUND = 0xE0000101u;
inline constexpr DWORD ERROR_NO_SUCH_DEVINST = 0xE000020Bu;
inline constexpr DWORD ERROR_DI_DO_DEFAULT = 0xE000020Eu;

// Devices. With DIGCF_ALLCLASSES and no enumerator the set holds every
// device of the machine, in the machine's order; anything else is refused
// (ERROR_INVALID_PARAMETER).
HDEVINFO SetupDiGetClassDevsW(const GUID* classGuid, LPCWSTR enumerator, HWND parent, DWORD flags);
HDEVINFO SetupDiGetClassDevsA(const GUID* classGuid, LPCSTR enumerator, HWND parent, DWORD flags);
// The record's cbSize must be 28 (ERROR_INVALID_USER_BUFFER); past the last
// member: ERROR_NO_MORE_ITEMS.
BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* data);
// SPDRP_HARDWAREID only: the REG_MULTI_SZ list. A device without one:
// ERROR_INVALID_DATA; no buffer or a short one: ERROR_INSUFFICIENT_BUFFER
// with the size needed in bytes; a device removed meanwhile:
// ERROR_NO_SUCH_DEVINST.
BOOL SetupDiGetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       LPDWORD type, LPBYTE buffer, DWORD size, LPDWORD required);
BOOL SetupDiGetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* data, DWORD property,
                                       LPDWORD type, LPBYTE buffer, DWORD size, LPDWORD required);
// DIF_REMOVE removes the device from the machine; a device its set-up
// marks locked (KvDeviceSetup::fLocked) refuses with ERROR_ACCESS_DENIED.
BOOL SetupDiCallClassInstaller(UINT function, HDEVINFO set, SP_DEVINFO_DATA* data);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// INF files.
struct INFCONTEXT {
  void* Inf;
  void* CurrentInf;
  UINT Section;
  UINT Line;
};
// A file that does not parse as the style asked for: INVALID_HANDLE_VALUE
// with ERROR_WRONG_INF_STYLE (a missing file: ERROR_FILE_NOT_FOUND).
HINF SetupOpenInfFileW(LPCWSTR name, LPCWSTR infClass, DWORD style, UINT* errorLine);
HINF SetupOpenInfFileA(LPCSTR name, LPCSTR infClass, DWORD style, UINT* errorLine);
void SetupCloseInfFile(HINF inf);
// A null key takes the section's first line. ERROR_LINE_NOT_FOUND when
// there is none.
BOOL SetupFindFirstLineW(HINF inf, LPCWSTR section, LPCWSTR key, INFCONTEXT* context);
BOOL SetupFindFirstLineA(HINF inf, LPCSTR section, LPCSTR key, INFCONTEXT* context);
BOOL SetupFindNextLine(const INFCONTEXT* in, INFCONTEXT* out);
// With a context: that line's fields after its key, joined by commas. The
// size counts characters with the NUL; a short buffer gets
// ERROR_INSUFFICIENT_BUFFER with the size needed.
BOOL SetupGetLineTextW(const INFCONTEXT* context, HINF inf, LPCWSTR section, LPCWSTR key,
                       LPWSTR buffer, DWORD size, LPDWORD required);
BOOL SetupGetLineTextA(const INFCONTEXT* context, HINF inf, LPCSTR section, LPCSTR key,
                       LPSTR buffer, DWORD size, LPDWORD required);

// Machine set-up: a device by its instance path (for example
// u"USB\\VID_1E0A&PID_4400\\6&2A1B3C&0&1") under
// HKLM\SYSTEM\CurrentControlSet\Enum, with its "HardwareID" list.
struct KvDeviceSetup {
  std::u16string fInstance;
  std::vector<std::u16string> fHardwareIds;  // empty: the device has none
  bool fLocked = false;
};
void KvAddDevice(const KvDeviceSetup& device);
bool KvDeviceExists(std::u16string_view instance);
