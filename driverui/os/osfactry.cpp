// The user-interface build of the OS factory: creation, time, streams,
// locks, the module, files and names, and the locale.
#include "driverui/os/osfactry.h"

#include <ctime>
#include <new>
#include <random>
#include <vector>

#include "driverui/os/prtkey.h"
#include "driverui/os/uniquename.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/server/minihook.h"
#include "driverui/server/semlock.h"
#include "framework/object/os/gfileinstream.h"
#include "framework/object/os/glocaleinfo.h"
#include "framework/object/os/gprinterdataaccessor.h"
#include "framework/object/os/osversion.h"
#include "framework/object/os/unicode.h"
#include "framework/object/persist/fatal.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

const char kUnit[] = "osfactry";
// Starts from the fixed seed 1, so a process that never calls SeedRandom draws the same numbers on
// every run.
std::minstd_rand sRandom(1);
// Candidates tried before a unique name is given up (a folder that cannot
// hold files would otherwise be tried for ever).

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table directly. February has 29 days in 2000 and
// 2004 but 28 in 1900.
int DaysIn(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Moves a date record by a number of minutes (|minutes| below a day),
// carrying into hours, days, months and years.
void Shift(OsDateTime& t, int32_t bias) {
  // Division truncates toward zero, so both parts keep the sign of the bias: -90 gives -30 minutes
  // and -1 hour. At 00:30 on 1 March 2004 that makes minute 0 and hour -1, which the loop below
  // turns into 23:00 on 29 February.
  int minute = t.minute + bias % 60;
  int hour = t.hour + bias / 60;
  if (minute < 0) {
    minute += 60;
    --hour;
  } else if (minute >= 60) {
    minute -= 60;
    ++hour;
  }
  int day = t.day, month = t.month, year = t.year, dow = t.dayOfWeek;
  while (hour < 0) {
    hour += 24;
    // Adding 6 is one day back modulo 7 and keeps the remainder from going negative on day 0.
    dow = (dow + 6) % 7;
    if (--day < 1) {
      if (--month < 1) {
        month = 12;
        --year;
      }
      // Month and year must be stepped back first, because the length wanted is that of the month
      // being entered.
      day = DaysIn(year, month);
    }
  }
  while (hour >= 24) {
    hour -= 24;
    dow = (dow + 1) % 7;
    // The day is compared with the month being left, before the month moves: 31 December steps to
    // 32, which becomes day 1, then month 13 becomes January of the next year.
    if (++day > DaysIn(year, month)) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  t = OsDateTime{static_cast<uint16_t>(year),
                 static_cast<uint16_t>(month),
                 static_cast<uint16_t>(day),
                 static_cast<uint16_t>(hour),
                 static_cast<uint16_t>(minute),
                 t.second,
                 0,
                 static_cast<uint16_t>(dow)};
}

// Both slashes count, so GetModuleDirectory can cut either form of path.
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A registry text value read into a buffer of `bytes` bytes.
bool ReadRegText(HKEY key, const char16_t* name, DWORD bytes, RWWString* out) {
  // The buffer is fixed, so a value longer than it makes the query fail and counts as missing; 128
  // bytes hold 64 UTF-16 units. Expandable text is accepted but its variables are not expanded.
  std::vector<BYTE> buffer(bytes);
  DWORD size = bytes, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, buffer.data(), &size) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::u16string text;
  // Stored text may lack its NUL or have an odd length. The loop stops at the first NUL or the
  // last whole unit, whichever comes first.
  for (DWORD i = 0; i + 1 < size; i += 2) {
    char16_t c = static_cast<char16_t>(LoadU16(buffer.data() + i));
    if (!c) break;
    text += c;
  }
  *out = RWWString(text);
  return true;
}

}  // namespace

void SetRandomSeedForTest(uint32_t seed) { sRandom.seed(seed); }

// The guard is made with the object because EnsureLock relies on it to create the other locks.
GNTServices::GNTServices() : fGuard(new GSemaphoreLock()) {}

GNTServices::~GNTServices() = default;

GOSFactory* GNTOSFactory::Create() {
  // Whatever factory is already installed is answered as it is.
  if (!Instance()) SetInstance(new GNTOSFactory());
  return Instance();
}

// Subjects built with the per-printer object and the devices: none yet.
GUISettingsStore* GNTServices::CreatePrinterUI(GPrinterKey*) { return nullptr; }
GSettingsStore* GNTServices::CreateDevice(GPrinterKey*) { return nullptr; }
// Hands back the pointer it was given, so the result is not a second object to free.
GSettingsStore* GNTServices::CreateErrorDevice(GSettingsStore* device) { return device; }
GFontCache* GNTServices::CreateFontCache(GJobState*) { return nullptr; }
GOutputPort* GNTServices::CreateOutputPort(GSettingsStore*) { return nullptr; }
MPersistentObject* GNTServices::CreateBitmapFontManager() { return nullptr; }
MPersistentObject* GNTServices::CreateFontMetrics() { return nullptr; }
GCodePageConverterList* GNTServices::CreateCodePageConverter() { return nullptr; }

// Each output may be null. The outputs are cleared first, so on failure the two times are blank,
// while the bias is still answered.
int32_t GNTServices::GetTimes(OsDateTime* local, OsDateTime* shifted, int32_t* bias) {
  if (local) *local = OsDateTime{};
  if (shifted) *shifted = OsDateTime{};
  if (bias) *bias = fBias;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // GetLocalTime has no result to test, so a year still at 0 is taken as failure.
  if (now.wYear == 0) return 0;
  OsDateTime t{now.wYear,   now.wMonth,  now.wDay, now.wHour,
               now.wMinute, now.wSecond, 0,        now.wDayOfWeek};
  if (local) *local = t;
  Shift(t, fBias);
  if (shifted) *shifted = t;
  return 1;
}

// The bias is added to local time, so a positive one moves the shifted time later: 15 minutes at
// 23:50 gives 00:05 on the next day.
void GNTServices::SetTimeZoneBias(int32_t minutes) { fBias = minutes; }

int32_t GNTServices::GetOsVersion(OsVersionRecord* record) {
  return GetOsVersionCode(record) ? 1 : 0;
}

// These stream makers answer null when the allocation fails. A stream that is returned may still
// have failed to open, so callers test IsGood as well, and they own the object.
GFileInStream* GNTServices::OpenMemoryReader(const void* data, uint32_t size, int kind) {
  return new (std::nothrow) GFileInStream(data, size, kind);
}

GFileInStream* GNTServices::OpenFileReader(const char16_t* name, int kind) {
  return new (std::nothrow) GFileInStream(name, kind);
}

GFileOutStream* GNTServices::OpenMemoryWriter(void* buffer, uint32_t size, int kind) {
  return new (std::nothrow) GFileOutStream(buffer, size, kind);
}

GFileOutStream* GNTServices::OpenFileWriter(const char16_t* name, int kind) {
  return new (std::nothrow) GFileOutStream(name, kind);
}

void GNTServices::EnsureLock(GLock** slot) {
  if (!slot || *slot) return;
  if (fGuard->Acquire() != 0) ReportError(2, kFatalLockAcquire, kUnit, __LINE__, "");
  // The slot is tested again under the guard, because another thread may have filled it after the
  // first test; without this, two threads could each create a lock and use different ones. If the
  // allocation fails the slot stays null.
  if (!*slot) *slot = CreateLock();
  if (fGuard->Release() != 0) ReportError(2, kFatalLockRelease, kUnit, __LINE__, "");
}

GLock* GNTServices::CreateLock() { return new (std::nothrow) GSemaphoreLock(); }

void GNTServices::SetModuleHandle(void* module) { fModule = module; }
void* GNTServices::GetModuleHandle() { return fModule; }

RWWString GNTServices::GetDataFileName(GSettingsStore* store) {
  if (!store) return RWWString();
  // Held until the function returns, as the handle it gives is used in the calls below.
  std::unique_ptr<GPrinterKey> key(store->GetPrinterKey());
  HANDLE printer = key ? key->GetHandle() : nullptr;
  bool opened = false;
  if (!printer) {
    if (!OpenPrinterW(const_cast<LPWSTR>(store->GetPrinterName().data()), &printer, nullptr))
      return RWWString();
    opened = true;
  }
  RWWString path;
  DWORD needed = 0;
  // This first call only asks for the size. If it stays 0, the second call is skipped and the path
  // is empty.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  if (needed && GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) {
    // The record's strings lie in the same buffer, so they are read while it is still alive.
    auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buffer.data());
    if (info->pDataFile) path = RWWString(info->pDataFile);
  }
  if (opened) ClosePrinter(printer);
  return path;
}

// Starts from the class defaults and overwrites only the settings that could be read as text, so a
// missing key or value leaves its default. The caller owns the result.
GLocaleInfo* GNTServices::CreateLocaleInfo() {
  auto* info = new (std::nothrow) GLocaleInfo();
  if (!info) return nullptr;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Control Panel\\International", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return info;
  for (int i = 0; i < GLocaleInfo::kNumberCount; ++i) {
    RWWString text;
    if (!ReadRegText(key, GLocaleInfo::kNumberNames[i], 128, &text)) continue;
    // Decimal, as the settings are read: "00000409" gives 409.
    int32_t value = 0;
    for (char16_t c : text.str()) {
      if (c < u'0' || c > u'9') break;
      // Computed unsigned so that an overlong number wraps instead of overflowing a signed type.
      // Text that does not begin with a digit gives 0.
      value = static_cast<int32_t>(static_cast<uint32_t>(value) * 10u +
                                   static_cast<uint32_t>(c - u'0'));
    }
    info->SetNumber(static_cast<GLocaleInfo::Number>(i), value);
  }
  for (int i = 0; i < GLocaleInfo::kStringCount; ++i) {
    RWWString text;
    if (!ReadRegText(key, GLocaleInfo::kTextNames[i], 128, &text)) continue;
    RWCString narrow;
    ToNarrowString(text, narrow);
    info->SetText(static_cast<GLocaleInfo::Text>(i), narrow.data());
  }
  RegCloseKey(key);
  return info;
}

// The printer's own setting comes first, then TMP, then TEMP, then the fixed spool folder.
RWWString GNTServices::GetTempDirectory(GSettingsStore* store) {
  RWWString folder = ReadPrinterString(store, u"TempDirectoryLocation", RWWString());
  if (!folder.isNull()) return folder;
  for (const char16_t* name : {u"TMP", u"TEMP"}) {
    WCHAR small[1];
    // The one-character buffer is only a probe: for a non-empty variable the call returns the
    // length needed, NUL included. A variable that exists but is empty is still used, so an empty
    // TMP hides TEMP.
    DWORD needed = GetEnvironmentVariableW(name, small, 1);
    if (needed == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) continue;
    std::vector<WCHAR> buffer(needed + 1);
    DWORD n = GetEnvironmentVariableW(name, buffer.data(), needed + 1);
    return RWWString(buffer.data(), n);
  }
  return RWWString(u"\\SystemRoot\\System32\\Spool\\Printers");
}

RWWString GNTServices::GetModuleDirectory() {
  // The folder is worked out once and kept, so the module handle must be set before the first
  // call; a null handle would name the running program instead.
  if (fModuleDirectory.isNull()) {
    WCHAR path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameW(static_cast<HMODULE>(fModule), path, MAX_PATH);
    std::u16string text(path, n);
    size_t cut = text.size();
    while (cut > 0 && !IsSeparator(text[cut - 1])) --cut;
    // Drops the separator too: "C:\Drivers\kvdrvui.dll" stops with cut at 11 and keeps the first
    // 10 characters, "C:\Drivers". A path without a separator gives an empty folder.
    fModuleDirectory = RWWString(text.substr(0, cut ? cut - 1 : 0));
  }
  return fModuleDirectory;
}

MiniInstallerHook* GNTServices::CreateMiniInstallerHook(const char16_t* printer, void* handle) {
  return new (std::nothrow) MiniInstallerHook(RWWString(printer), handle);
}

namespace {
// Answers 1 when the file was created, 0 when the name is taken and -1 for any other failure.
// CREATE_NEW tests and creates in one step, so two processes cannot both claim a name; the empty
// file stays behind to hold it.
int ClaimWin32Name(const std::u16string& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return 1;
  }
  return GetLastError() == ERROR_FILE_EXISTS ? 0 : -1;
}
}  // namespace

RWWString GNTServices::MakeUniqueFileName(const RWWString& folder, const RWWString& name,
                                          int create) {
  return MakeUniqueName(*this, folder, name, create, &ClaimWin32Name);
}

// The clock counts whole seconds, so two seedings within one second start the same sequence.
void GNTServices::SeedRandom() { sRandom.seed(static_cast<uint32_t>(std::time(nullptr))); }

// The mask keeps the low 15 bits, giving 0 to 32767.
int32_t GNTServices::Random() { return static_cast<int32_t>(sRandom() & 0x7FFF); }

int32_t GNTServices::FileExists(const RWWString& path) {
  // Access 0 asks for neither reading nor writing. A folder answers 0, since opening one needs a
  // flag that is not passed here.
  HANDLE file = CreateFileW(path.data(), 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

int32_t GNTServices::CreateEmptyFile(const RWWString& path) {
  // CREATE_ALWAYS empties a file that already exists, so its old contents are lost.
  HANDLE file = CreateFileW(path.data(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(file);
  return 1;
}

char16_t GNTServices::GetPathSeparator() { return u'\\'; }
RWWString GNTServices::GetNameTemplate() { return RWWString(u"&&&&&&&&.&&&"); }
// Answers null when memory runs out. Blocks must go back through Free, which pairs with this form
// of new and accepts null.
void* GNTServices::Allocate(size_t bytes) { return ::operator new(bytes, std::nothrow); }
void GNTServices::Free(void* block) { ::operator delete(block); }
void GNTServices::SetEngineVersion(uint32_t) {}

GPrinterDataAccessor* GNTServices::CreatePrinterDataAccessor(GSettingsStore* store) {
  return new (std::nothrow) GPrinterDataAccessor(store, this);
}

int32_t GNTServices::AskYesNo() { return 0; }
int32_t GNTServices::QueryValue32() { return -1; }
