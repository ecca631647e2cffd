// The two builds of the uninstaller differ in their character type and in
// the form of every system call: these traits pick the wide (W) or the ANSI
// (A) form, so that one source serves both programs.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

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

// The one of two forms of a call that a build makes: the wide one (W) or
// the ANSI one (A).
template <bool Wide, class W, class A>
constexpr auto Pick(W wide, A ansi) {
  // The two forms have different types. With a plain if, the auto return type would be deduced
  // twice with different results and would not compile.
  if constexpr (Wide)
    return wide;
  else
    return ansi;
}
// Pastes W and A onto the bare name, so KV_SCRUB_CALL(DeleteFile) picks between DeleteFileW and
// DeleteFileA. It works only where kWide is in scope, and both forms must be declared for either
// build.
#define KV_SCRUB_CALL(name) Pick<kWide>(name##W, name##A)

// The calls of one build. The NT family build (WideCalls) has UTF-16 texts
// and serves OS classes 3 and 4; the Windows 9x build (AnsiCalls) has 8-bit
// texts in the ANSI code page and serves classes 1 and 2.
template <bool IsWide>
struct ScrubCalls {
  using Char = std::conditional_t<IsWide, WCHAR, char>;
  using String = std::basic_string<Char>;
  using PrinterInfo = std::conditional_t<IsWide, PRINTER_INFO_2W, PRINTER_INFO_2A>;
  using DriverInfo = std::conditional_t<IsWide, DRIVER_INFO_3W, DRIVER_INFO_3A>;
  using FindData = std::conditional_t<IsWide, WIN32_FIND_DATAW, WIN32_FIND_DATAA>;
  // KV_SCRUB_CALL refers to this member by name.
  static constexpr bool kWide = IsWide;
  // The OS classes this build serves.
  static constexpr int kFirstClass = IsWide ? 3 : 1, kLastClass = IsWide ? 4 : 2;

  // The branch must be if constexpr: a string of char cannot be built from UTF-16, so the first
  // return would not compile in the ANSI build.
  static String Text(std::u16string_view t) {
    if constexpr (IsWide)
      return String(t);
    else
      return KvWideToAnsi(t);
  }
  static std::u16string Wide(const String& s) {
    if constexpr (IsWide)
      return s;
    else
      return KvAnsiToWide(s);
  }
  // For system calls that take a text by non-const pointer, though it must not be written through.
  // The pointer lasts only as long as s lives unchanged.
  static Char* P(const String& s) { return const_cast<Char*>(s.c_str()); }

  // The size counts characters, not bytes, in both builds.
  static DWORD Profile(const Char* section, const Char* key, const Char* fallback, Char* buffer,
                       DWORD size, const Char* file) {
    return KV_SCRUB_CALL(GetPrivateProfileString)(section, key, fallback, buffer, size, file);
  }
  static int Box(const String& text, const String& caption, UINT type) {
    return KV_SCRUB_CALL(MessageBox)(nullptr, text.c_str(), caption.c_str(), type);
  }
  static DWORD ModulePath(Char* buffer, DWORD size) {
    return KV_SCRUB_CALL(GetModuleFileName)(nullptr, buffer, size);
  }
  // The three results are set only when true is returned.
  static bool Version(DWORD* platform, DWORD* major, DWORD* minor) {
    std::conditional_t<IsWide, OSVERSIONINFOW, OSVERSIONINFOA> info{};
    // Windows tells the structure's version by this size and refuses the call without it. The W
    // and A structures differ in size, as they hold a text.
    info.dwOSVersionInfoSize = sizeof info;
    if (!KV_SCRUB_CALL(GetVersionEx)(&info)) return false;
    *platform = info.dwPlatformId;
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
    return true;
  }
  // Failure is INVALID_HANDLE_VALUE, not null; the same goes for FindFirst.
  static HANDLE Open(const String& path, DWORD access, DWORD share, DWORD disposition,
                     DWORD flags) {
    return KV_SCRUB_CALL(CreateFile)(path.c_str(), access, share, nullptr, disposition, flags,
                                     nullptr);
  }
  static BOOL Delete(const String& path) { return KV_SCRUB_CALL(DeleteFile)(path.c_str()); }
  static DWORD Attributes(const String& path) {
    return KV_SCRUB_CALL(GetFileAttributes)(path.c_str());
  }
  static BOOL SetAttributes(const String& path, DWORD a) {
    return KV_SCRUB_CALL(SetFileAttributes)(path.c_str(), a);
  }
  // Without the flag an existing target would make the move fail.
  static BOOL Replace(const String& from, const String& to) {
    return KV_SCRUB_CALL(MoveFileEx)(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING);
  }
  static HANDLE FindFirst(const String& pattern, FindData* d) {
    return KV_SCRUB_CALL(FindFirstFile)(pattern.c_str(), d);
  }
  static BOOL FindNext(HANDLE h, FindData* d) { return KV_SCRUB_CALL(FindNextFile)(h, d); }

  static LSTATUS RegOpen(HKEY root, const String& path, REGSAM access, HKEY* key) {
    return KV_SCRUB_CALL(RegOpenKeyEx)(root, path.c_str(), 0, access, key);
  }
  // On entry *size is the room in data, on return the value's length, both in bytes even for wide
  // texts.
  static LSTATUS RegQuery(HKEY key, const String& name, DWORD* type, BYTE* data, DWORD* size) {
    return KV_SCRUB_CALL(RegQueryValueEx)(key, name.c_str(), nullptr, type, data, size);
  }
  static LSTATUS RegSet(HKEY key, const String& name, DWORD type, const BYTE* data, DWORD size) {
    return KV_SCRUB_CALL(RegSetValueEx)(key, name.c_str(), 0, type, data, size);
  }
  static LSTATUS RegDeleteValue(HKEY key, const String& name) {
    return KV_SCRUB_CALL(RegDeleteValue)(key, name.c_str());
  }
  // On the NT family a key that still has subkeys is not deleted, so they have to go first.
  static LSTATUS RegDeleteKey(HKEY root, const String& path) {
    return KV_SCRUB_CALL(RegDeleteKey)(root, path.c_str());
  }

  // Level 2 must match PrinterInfo, the type the buffer is read as. Sizes are in bytes, and the
  // texts of the entries lie in the same buffer, so it must outlive them.
  static BOOL EnumPrinters(DWORD flags, BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
    return KV_SCRUB_CALL(EnumPrinters)(flags, nullptr, 2, buffer, size, needed, count);
  }
  static BOOL OpenPrinter(Char* name, HANDLE* h, DWORD access) {
    // No data type and no device mode, just the access asked for; deleting a printer needs more
    // than the default access.
    std::conditional_t<IsWide, PRINTER_DEFAULTSW, PRINTER_DEFAULTSA> defaults{nullptr, nullptr,
                                                                              access};
    return KV_SCRUB_CALL(OpenPrinter)(name, h, &defaults);
  }
  static BOOL DeleteConnection(Char* name) { return KV_SCRUB_CALL(DeletePrinterConnection)(name); }
  // Every environment on the NT family; the machine's own on Windows 9x.
  static BOOL EnumDrivers(BYTE* buffer, DWORD size, DWORD* needed, DWORD* count) {
    // Null stands for the machine's own environment. Level 3 below must match DriverInfo.
    Char* environment = nullptr;
    if constexpr (IsWide) environment = const_cast<LPWSTR>(u"all");
    return KV_SCRUB_CALL(EnumPrinterDrivers)(nullptr, environment, 3, buffer, size, needed, count);
  }
  static BOOL DeleteDriver(Char* environment, Char* name) {
    return KV_SCRUB_CALL(DeletePrinterDriver)(nullptr, environment, name);
  }
  // Level 1 yields a plain path of Char, but the size is in bytes, unlike in WindowsFolder and
  // SystemFolder.
  static BOOL DriverDirectory(Char* environment, BYTE* buffer, DWORD size, DWORD* needed) {
    return KV_SCRUB_CALL(GetPrinterDriverDirectory)(nullptr, environment, 1, buffer, size, needed);
  }

  // DIGCF_PRESENT is left out, so devices that are installed but unplugged are listed too. The
  // caller has to release the set.
  static HDEVINFO AllDevices() {
    return KV_SCRUB_CALL(SetupDiGetClassDevs)(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES);
  }
  // Reads the hardware ids, a list of texts that each end in a null, with one more null after the
  // last. Sizes are in bytes.
  static BOOL DeviceProperty(HDEVINFO set, SP_DEVINFO_DATA* d, BYTE* buffer, DWORD size,
                             DWORD* required) {
    return KV_SCRUB_CALL(SetupDiGetDeviceRegistryProperty)(set, d, SPDRP_HARDWAREID, nullptr,
                                                           buffer, size, required);
  }
  static HINF OpenInf(const String& path) {
    return KV_SCRUB_CALL(SetupOpenInfFile)(path.c_str(), nullptr, INF_STYLE_WIN4, nullptr);
  }
  // A null key matches the section's first line, whatever its key.
  static BOOL FirstLine(HINF inf, const String& section, INFCONTEXT* c) {
    return KV_SCRUB_CALL(SetupFindFirstLine)(inf, section.c_str(), nullptr, c);
  }
  // The context alone names the line, so file, section and key stay null. The size is in
  // characters.
  static BOOL LineText(INFCONTEXT* c, Char* buffer, DWORD size, DWORD* required) {
    return KV_SCRUB_CALL(SetupGetLineText)(c, nullptr, nullptr, nullptr, buffer, size, required);
  }
  static UINT WindowsFolder(Char* buffer, UINT size) {
    return KV_SCRUB_CALL(GetWindowsDirectory)(buffer, size);
  }
  static UINT SystemFolder(Char* buffer, UINT size) {
    return KV_SCRUB_CALL(GetSystemDirectory)(buffer, size);
  }
  // Written out by hand because the name's literal differs in type as well. It only finds the
  // privilege's LUID; enabling it is a separate step.
  static BOOL LookupShutdown(LUID* luid) {
    if constexpr (IsWide)
      return LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, luid);
    else
      return LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", luid);
  }
};

#undef KV_SCRUB_CALL

using WideCalls = ScrubCalls<true>;
using AnsiCalls = ScrubCalls<false>;

}  // namespace kvscrub
