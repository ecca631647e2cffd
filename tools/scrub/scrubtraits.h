// The two builds of the uninstaller differ in their character type and in
// the form of every system call: these traits pick the wide (W) or the ANSI
// (A) form, so that one source serves both programs.
#pragma once

#include <string>
#include <string_view>

#include "platform/spool/winspool.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/windef.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"
#include "platform/win32/file/findfile.h"
#include "platform/win32/profile/profile.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/session/session.h"
#include "platform/win32/setup/setupapi.h"
#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/window/messagebox.h"

namespace kvscrub {

// The NT family build: UTF-16 texts and the wide calls.
struct WideCalls {
  using Char = WCHAR;
  using String = std::u16string;
  using PrinterInfo = PRINTER_INFO_2W;
  using DriverInfo = DRIVER_INFO_3W;
  static constexpr bool kWide = true;
  // The OS classes this build serves.
  static constexpr int kFirstClass = 3, kLastClass = 4;

  static String Text(std::u16string_view t) { return String(t); }
  static std::u16string Wide(const String& s) { return s; }
  static Char* P(const String& s) { return const_cast<Char*>(s.c_str()); }

  static DWORD Profile(const Char* section, const Char* key, const Char* fallback, Char* buffer,
                       DWORD size, const Char* file) {
    return GetPrivateProfileStringW(section, key, fallback, buffer, size, file);
  }
  static int Box(const String& text, const String& caption, UINT type) {
    return MessageBoxW(nullptr, text.c_str(), caption.c_str(), type);
  }
  static DWORD ModulePath(Char* buffer, DWORD size) {
    return GetModuleFileNameW(nullptr, buffer, size);
  }
  static bool Version(DWORD* platform, DWORD* major, DWORD* minor) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return false;
    *platform = info.dwPlatformId;
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
    return true;
  }
  static HANDLE Open(const String& path, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  }
  static BOOL Delete(const String& path) { return DeleteFileW(path.c_str()); }
  static DWORD Attributes(const String& path) { return GetFileAttributesW(path.c_str()); }
  static BOOL SetAttributes(const String& path, DWORD a) {
    return SetFileAttributesW(path.c_str(), a);
  }
  static BOOL Replace(const String& from, const String& to) {
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  using FindData = WIN32_FIND_DATAW;
  static HANDLE FindFirst(const String& pattern, FindData* d) {
    return FindFirstFileW(pattern.c_str(), d);
  }
  static BOOL FindNext(HANDLE h, FindData* d) { return FindNextFileW(h, d); }

  static LSTATUS RegOpen(HKEY root, const String& path, REGSAM access, HKEY* key) {
    return RegOpenKeyExW(root, path.c_str(), 0, access, key);
  }
  static LSTATUS RegQuery(HKEY key, const String& name, DWORD* type, BYTE* data, DWORD* size) {
    return RegQueryValueExW(key, name.c_str(), nullptr, type, data, size);
  }
  static LSTATUS RegSet(HKEY key, const String& name, DWORD type, const BYTE* data, DWORD size) {
    return RegSetValueExW(key, name.c_str(), 0, type, data, size);
  }
  static LSTATUS RegDeleteValue(HKEY key, const String& name) {
    return RegDeleteValueW(key, name.c_str());
  }
  static LSTATUS RegDeleteKey(HKEY root, const String& path) {
    return RegDeleteKeyW(root, path.c_str());
  }

  static BOOL EnumPrinters(DWORD flags, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
    return EnumPrintersW(flags, nullptr, 2, buffer, size, needed, count);
  }
  static BOOL OpenPrinter(Char* name, HANDLE* h, DWORD access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(name, h, &defaults);
  }
  static BOOL DeleteConnection(Char* name) { return DeletePrinterConnectionW(name); }
  // Every environment on the NT family.
  static BOOL EnumDrivers(BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
    return EnumPrinterDriversW(nullptr, const_cast<LPWSTR>(u"all"), 3, buffer, size, needed, count);
  }
  static BOOL DeleteDriver(Char* environment, Char* name) {
    return DeletePrinterDriverW(nullptr, environment, name);
  }
  static BOOL DriverDirectory(Char* environment, BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverDirectoryW(nullptr, environment, 1, buffer, size, needed);
  }

  static HDEVINFO AllDevices() {
    return SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  }
  static BOOL DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* d, BYTE* buffer, DWORD size,
                             DWORD* required) {
    return SetupDiGetDeviceRegistryPropertyW(set, d, SPDRP_HARDWAREID, nullptr, buffer, size,
                                             required);
  }
  static HINF OpenInf(const String& path) {
    return SetupOpenInfFileW(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  }
  static BOOL FirstLine(HINF inf, const String& section, INFCONTEXT* c) {
    return SetupFindFirstLineW(inf, section.c_str(), nullptr, c);
  }
  static BOOL LineText(INFCONTEXT* c, Char* buffer, DWORD size, DWORD* required) {
    return SetupGetLineTextW(c, nullptr, nullptr, nullptr, buffer, size, required);
  }
  static UINT WindowsFolder(Char* buffer, UINT size) { return GetWindowsDirectoryW(buffer, size); }
  static UINT SystemFolder(Char* buffer, UINT size) { return GetSystemDirectoryW(buffer, size); }
  static BOOL LookupShutdown(LUID* luid) {
    return LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, luid);
  }
};

// The Windows 9x build: 8-bit texts in the ANSI code page and the A calls.
struct AnsiCalls {
  using Char = char;
  using String = std::string;
  using PrinterInfo = PRINTER_INFO_2A;
  using DriverInfo = DRIVER_INFO_3A;
  static constexpr bool kWide = false;
  static constexpr int kFirstClass = 1, kLastClass = 2;

  static String Text(std::u16string_view t) { return KvWideToAnsi(t); }
  static std::u16string Wide(const String& s) { return KvAnsiToWide(s); }
  static Char* P(const String& s) { return const_cast<Char*>(s.c_str()); }

  static DWORD Profile(const Char* section, const Char* key, const Char* fallback, Char* buffer,
                       DWORD size, const Char* file) {
    return GetPrivateProfileStringA(section, key, fallback, buffer, size, file);
  }
  static int Box(const String& text, const String& caption, UINT type) {
    return MessageBoxA(nullptr, text.c_str(), caption.c_str(), type);
  }
  static DWORD ModulePath(Char* buffer, DWORD size) {
    return GetModuleFileNameA(nullptr, buffer, size);
  }
  static bool Version(DWORD* platform, DWORD* major, DWORD* minor) {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return false;
    *platform = info.dwPlatformId;
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
    return true;
  }
  static HANDLE Open(const String& path, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags) {
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
  }
  static BOOL Delete(const String& path) { return DeleteFileA(path.c_str()); }
  static DWORD Attributes(const String& path) { return GetFileAttributesA(path.c_str()); }
  static BOOL SetAttributes(const String& path, DWORD a) {
    return SetFileAttributesA(path.c_str(), a);
  }
  static BOOL Replace(const String& from, const String& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  using FindData = WIN32_FIND_DATAA;
  static HANDLE FindFirst(const String& pattern, FindData* d) {
    return FindFirstFileA(pattern.c_str(), d);
  }
  static BOOL FindNext(HANDLE h, FindData* d) { return FindNextFileA(h, d); }

  static LSTATUS RegOpen(HKEY root, const String& path, REGSAM access, HKEY* key) {
    return RegOpenKeyExA(root, path.c_str(), 0, access, key);
  }
  static LSTATUS RegQuery(HKEY key, const String& name, DWORD* type, BYTE* data, DWORD* size) {
    return RegQueryValueExA(key, name.c_str(), nullptr, type, data, size);
  }
  static LSTATUS RegSet(HKEY key, const String& name, DWORD type, const BYTE* data, DWORD size) {
    return RegSetValueExA(key, name.c_str(), 0, type, data, size);
  }
  static LSTATUS RegDeleteValue(HKEY key, const String& name) {
    return RegDeleteValueA(key, name.c_str());
  }
  static LSTATUS RegDeleteKey(HKEY root, const String& path) {
    return RegDeleteKeyA(root, path.c_str());
  }

  static BOOL EnumPrinters(DWORD flags, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
    return EnumPrintersA(flags, nullptr, 2, buffer, size, needed, count);
  }
  static BOOL OpenPrinter(Char* name, HANDLE* h, DWORD access) {
    PRINTER_DEFAULTSA defaults{nullptr, nullptr, access};
    return OpenPrinterA(name, h, &defaults);
  }
  static BOOL DeleteConnection(Char* name) { return DeletePrinterConnectionA(name); }
  // The machine's own environment on Windows 9x.
  static BOOL EnumDrivers(BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
    return EnumPrinterDriversA(nullptr, nullptr, 3, buffer, size, needed, count);
  }
  static BOOL DeleteDriver(Char* environment, Char* name) {
    return DeletePrinterDriverA(nullptr, environment, name);
  }
  static BOOL DriverDirectory(Char* environment, BYTE* buffer, DWORD size, DWORD* needed) {
    return GetPrinterDriverDirectoryA(nullptr, environment, 1, buffer, size, needed);
  }

  static HDEVINFO AllDevices() {
    return SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  }
  static BOOL DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* d, BYTE* buffer, DWORD size,
                             DWORD* required) {
    return SetupDiGetDeviceRegistryPropertyA(set, d, SPDRP_HARDWAREID, nullptr, buffer, size,
                                             required);
  }
  static HINF OpenInf(const String& path) {
    return SetupOpenInfFileA(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  }
  static BOOL FirstLine(HINF inf, const String& section, INFCONTEXT* c) {
    return SetupFindFirstLineA(inf, section.c_str(), nullptr, c);
  }
  static BOOL LineText(INFCONTEXT* c, Char* buffer, DWORD size, DWORD* required) {
    return SetupGetLineTextA(c, nullptr, nullptr, nullptr, buffer, size, required);
  }
  static UINT WindowsFolder(Char* buffer, UINT size) { return GetWindowsDirectoryA(buffer, size); }
  static UINT SystemFolder(Char* buffer, UINT size) { return GetSystemDirectoryA(buffer, size); }
  static BOOL LookupShutdown(LUID* luid) {
    return LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", luid);
  }
};

}  // namespace kvscrub
