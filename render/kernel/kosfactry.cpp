// The kernel OS factory: the slots that make objects, time, random
// numbers, versions, files and folders.
#include "render/kernel/kosfactry.h"

#include <new>

#include "driverui/os/objstore.h"
#include "driverui/os/uniquename.h"
#include "driverui/server/prtbase.h"
#include "framework/object/os/glocaleinfo.h"
#include "framework/object/os/gprinterdataaccessor.h"
#include "framework/pipeline/job/jobstate.h"
#include "platform/ddi/ddistate.h"
#include "platform/win32/base/wstr.h"
#include "render/kernel/cpconvnt.h"
#include "render/kernel/englock.h"
#include "render/kernel/kmfile.h"
#include "render/kernel/kmruntime.h"
#include "render/kernel/kmstreams.h"

namespace {

// The default answer of GetTempDirectory. It is a kernel name, so it still has to pass through
// HostPath before the page filters can use it.
constexpr char16_t kSpoolFolder[] = u"\\SystemRoot\\System32\\Spool\\Printers";

// The month must be at least 1, since month 0 would index the table at -1. Both callers' paths
// keep it in 1 to 12.
int DaysIn(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap years only when 400 divides them: February has 28 days in 1900 and 29
  // in 2000.
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[(month - 1) % 12];
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A folder that printer data may name: an absolute path of the kernel's
// name space with no ".." component.
bool IsSafeFolder(const std::u16string& path) {
  // Refuses drive paths such as "C:\Temp" and relative names: only a leading backslash starts a
  // name of the kernel's name space.
  if (path.empty() || path[0] != u'\\') return false;
  size_t start = 0;
  // The bound is inclusive so that the component after the last separator is looked at even when
  // it is empty; start then moves to size + 1 and ends the loop.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    // Compares the whole component, so "\SystemRoot\a..b" passes while "\SystemRoot\..\etc" is
    // refused.
    if (path.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

// Create-new through the native calls: an existing file is never truncated
// or taken over.
int ClaimNewFile(const std::u16string& path) {
  // The exclusive flag makes the open fail on a name already taken. Success leaves an empty file
  // behind, which holds the name after the handle is closed. A 0 means any failure to open, not
  // just a taken name.
  KMFileHandle file = KMFileOpenShare(path.c_str(), kOpenWrite | kOpenCreate | kOpenExclusive,
                                      kShareNone, kPermissionWrite);
  if (!file) return 0;
  KMFileClose(file);
  return 1;
}

}  // namespace

// Registers itself as the process's instance, so whoever creates the object need not. The guard
// may stay null when its allocation fails; EnsureLock tests for that.
GKernelOSFactory::GKernelOSFactory() {
  SetInstance(this);
  fGuard = new (std::nothrow) GEngineSemaphoreLock();
}

GKernelOSFactory::~GKernelOSFactory() { delete fGuard; }

// An instance that is already registered is handed back as it is, whatever its class. A caller
// that casts the answer to GKernelOSFactory must know that no other kind of factory was set up
// before.
GOSFactory* CreateKernelOSFactory() {
  if (GOSFactory* existing = GOSFactory::Instance()) return existing;
  auto* factory = new (std::nothrow) GKernelOSFactory();
  return factory;
}

GUISettingsStore* GKernelOSFactory::CreatePrinterUI(GPrinterKey*) { return nullptr; }
// This slot and the next five go through fMakers, a copy taken by SetObjectMakers: changing the
// caller's table afterwards has no effect until it is set again.
GSettingsStore* GKernelOSFactory::CreateDevice(GPrinterKey* key) {
  return fMakers.device ? fMakers.device(key) : nullptr;
}
GSettingsStore* GKernelOSFactory::CreateErrorDevice(GSettingsStore* device) {
  return fMakers.errorDevice ? fMakers.errorDevice(device) : nullptr;
}
GFontCache* GKernelOSFactory::CreateFontCache(GJobState* owner) {
  return fMakers.fontCache ? fMakers.fontCache(owner) : nullptr;
}
GOutputPort* GKernelOSFactory::CreateOutputPort(GSettingsStore* device) {
  return fMakers.outputPort ? fMakers.outputPort(device) : nullptr;
}
MPersistentObject* GKernelOSFactory::CreateBitmapFontManager() {
  return fMakers.bitmapFontManager ? fMakers.bitmapFontManager() : nullptr;
}
MPersistentObject* GKernelOSFactory::CreateFontMetrics() {
  return fMakers.fontMetrics ? fMakers.fontMetrics() : nullptr;
}
GCodePageConverterList* GKernelOSFactory::CreateCodePageConverter() {
  return new (std::nothrow) GCodePageConverterNT();
}

// Walks one day at a time, so the work grows with the distance. Adding 1 to 2024-12-31 makes day
// 32, which turns into day 1 of month 13 and then 2025-01-01. The time and the weekday are left
// alone.
void ShiftDays(OsDateTime* date, int days) {
  int year = date->year, month = date->month, day = date->day;
  for (; days > 0; --days) {
    if (++day > DaysIn(year, month)) {
      day = 1;
      if (++month > 12) month = 1, ++year;
    }
  }
  for (; days < 0; ++days) {
    // The month steps back before the day is looked up, because the new day is the last one of the
    // earlier month: one day before 2024-03-01 is month 2, day 29.
    if (--day < 1) {
      if (--month < 1) month = 12, --year;
      day = DaysIn(year, month);
    }
  }
  date->year = static_cast<uint16_t>(year);
  date->month = static_cast<uint16_t>(month);
  date->day = static_cast<uint16_t>(day);
}

// Each of the three outputs may be null and is then skipped. The shifted time is the engine's
// local time plus fBias minutes.
int32_t GKernelOSFactory::GetTimes(OsDateTime* local, OsDateTime* shifted, int32_t* bias) {
  OsDateTime now{};
  if (bias) *bias = fBias;
  ENG_TIME_FIELDS time{};
  EngQueryLocalTime(&time);
  now.year = time.usYear;
  now.month = time.usMonth;
  now.day = time.usDay;
  now.hour = time.usHour;
  now.minute = time.usMinute;
  now.second = time.usSecond;
  now.dayOfWeek = time.usWeekday;
  if (local) *local = now;
  if (!shifted) return 1;
  // Division and remainder both truncate toward zero, so the two parts carry the sign of the bias:
  // -90 gives -1 hour and -30 minutes, and 00:30 becomes hour -1, minute 0.
  int hour = now.hour + fBias / 60;
  int minute = now.minute + fBias % 60;
  // Minutes are carried before the hour is tested, since the carry can push the hour over
  // midnight: 00:10 with a bias of -20 gives minute -10, then 50 with hour -1, then 23:50 of the
  // day before.
  if (minute < 0) minute += 60, --hour;
  if (minute > 59) minute -= 60, ++hour;
  int days = 0;
  // The hour is corrected by one day at most, which covers a bias of up to 24 hours either way.
  if (hour < 0) hour += 24, days = -1;
  if (hour > 23) hour -= 24, days = 1;
  *shifted = now;
  // Seconds and weekday stay those of the local time, even when the date moves to another day.
  shifted->hour = static_cast<uint16_t>(hour);
  shifted->minute = static_cast<uint16_t>(minute);
  // A month outside 1 to 12 would take DaysIn outside its table, so such a date is passed on
  // unmoved.
  if (now.month >= 1 && now.month <= 12) ShiftDays(shifted, days);
  return 1;
}

// Positive minutes move the shifted time of GetTimes forward. The value is kept in 16 bits, so it
// must fit that range.
void GKernelOSFactory::SetTimeZoneBias(int32_t minutes) { fBias = static_cast<int16_t>(minutes); }

int32_t GKernelOSFactory::GetOsVersion(OsVersionRecord* record) {
  if (!record) return 0;
  record->platform = 11;
  // Only two versions are told apart, with 0x30000 as the first to answer 0x50000. Until
  // SetEngineVersion is called the engine version is 0, which answers 0x40000.
  record->version = fEngineVersion < 0x30000 ? 0x40000 : 0x50000;
  record->build = fEngineVersion;
  return 1;
}

GFileInStream* GKernelOSFactory::OpenMemoryReader(const void* data, uint32_t size, int kind) {
  return new (std::nothrow) GFileInStream(data, size, kind);
}
GFileInStream* GKernelOSFactory::OpenFileReader(const char16_t* name, int kind) {
  return OpenKernelFileReader(name, kind);
}
GFileOutStream* GKernelOSFactory::OpenMemoryWriter(void* buffer, uint32_t size, int kind) {
  return new (std::nothrow) GFileOutStream(buffer, size, kind);
}
GFileOutStream* GKernelOSFactory::OpenFileWriter(const char16_t* name, int kind) {
  return OpenKernelFileWriter(name, kind);
}

// The slot is tested again under the guard because another thread may have filled it between the
// first test and Acquire; without that, its lock would be overwritten. The slot stays null when
// CreateLock fails.
void GKernelOSFactory::EnsureLock(GLock** slot) {
  if (!slot || *slot) return;
  if (fGuard) fGuard->Acquire();
  if (!*slot) *slot = CreateLock();
  if (fGuard) fGuard->Release();
}

GLock* GKernelOSFactory::CreateLock() {
  auto* lock = new (std::nothrow) GEngineSemaphoreLock();
  // A lock can be allocated and still report itself unusable. It is deleted here so that callers
  // have only null to test for.
  if (lock && !lock->IsValid()) {
    delete lock;
    return nullptr;
  }
  return lock;
}

// Must be set before the first GetModuleDirectory call, which keeps its answer for good.
void GKernelOSFactory::SetModuleHandle(void* module) { fModule = module; }
void* GKernelOSFactory::GetModuleHandle() { return fModule; }

// Goes from the settings store to the engine's device and from there to the file name; a gap at
// any step answers a null string.
RWWString GKernelOSFactory::GetDataFileName(GSettingsStore* store) {
  if (!store || !fMakers.engineDevice) return RWWString();
  HDEV device = fMakers.engineDevice(store);
  LPWSTR name = device ? EngGetPrinterDataFileName(device) : nullptr;
  return name ? RWWString(name) : RWWString();
}

GLocaleInfo* GKernelOSFactory::CreateLocaleInfo() { return new (std::nothrow) GLocaleInfo(); }

// Reads the printer data on each call, so a changed value takes effect at the next one. The answer
// is a host path, although the stored value is a kernel name.
RWWString GKernelOSFactory::GetTempDirectory(GSettingsStore* store) {
  RWWString folder = ReadPrinterString(store, u"TempDirectoryLocation", RWWString());
  // Printer data is outside input: only a folder of the kernel's name space
  // that cannot climb out of it.
  if (folder.isNull() || !IsSafeFolder(folder.str())) folder = RWWString(kSpoolFolder);
  // The page filters make their spool files with the host's own file calls:
  // they get the host folder that the kernel's name stands for (a kernel
  // name taken as a host path named a folder that never exists, and every
  // filter that holds pages failed its first page).
  const std::u16string host = KvFromUtf8(kvddi::HostPath(folder.str()));
  return RWWString(host.c_str());
}

RWWString GKernelOSFactory::GetModuleDirectory() {
  // A flag of its own, not an empty string, marks the lookup as done, so a failed one is
  // remembered too and not repeated.
  if (!fModuleDirectoryKnown) {
    WCHAR path[MAX_PATH + 1] = {};
    std::u16string text;
    if (fModule && EngGetFilePath(static_cast<HANDLE>(fModule), &path)) text = path;
    size_t cut = text.rfind(GetPathSeparator());
    fModuleDirectory =
        RWWString(cut == std::u16string::npos ? std::u16string() : text.substr(0, cut));
    fModuleDirectoryKnown = true;
  }
  return fModuleDirectory;
}

MiniInstallerHook* GKernelOSFactory::CreateMiniInstallerHook(const char16_t*, void*) {
  return nullptr;
}

RWWString GKernelOSFactory::MakeUniqueFileName(const RWWString& folder, const RWWString& name,
                                               int create) {
  // Claimed with create-new through the native calls.
  return MakeUniqueName(*this, folder, name, create, &ClaimNewFile);
}

// Packs the time into 32 bits without overlap: day from bit 27, hour from 22, minute from 16,
// second from 10, and milliseconds, at most 999, in the low ten. Month and year are left out.
void GKernelOSFactory::SeedRandom() {
  ENG_TIME_FIELDS time{};
  EngQueryLocalTime(&time);
  fSeed = (uint32_t{time.usDay} << 27) | (uint32_t{time.usHour} << 22) |
          (uint32_t{time.usMinute} << 16) | (uint32_t{time.usSecond} << 10) | time.usMilliseconds;
}

// A linear congruence modulo 2^32 through unsigned wraparound. Bits 16 to 30 are answered, 0 to
// 32767, since the low bits of such a sequence repeat soonest. From the initial seed 1 the first
// answer is 346.
int32_t GKernelOSFactory::Random() {
  fSeed = fSeed * 22695477u + 1u;
  return static_cast<int32_t>((fSeed >> 16) & 0x7FFF);
}

// Tests for the file by loading it as a module, so one that exists but cannot be loaded counts as
// missing. The load is undone at once.
int32_t GKernelOSFactory::FileExists(const RWWString& path) {
  HANDLE module = EngLoadModule(const_cast<WCHAR*>(path.data()));
  if (!module) return 0;
  EngFreeModule(module);
  return 1;
}

int32_t GKernelOSFactory::CreateEmptyFile(const RWWString& path) {
  return ClaimNewFile(path.str());
}

char16_t GKernelOSFactory::GetPathSeparator() { return u'\\'; }
RWWString GKernelOSFactory::GetNameTemplate() { return RWWString(u"&&&&&&&&.&&&"); }
// Blocks from Allocate must go back through Free, its counterpart in the kernel runtime.
void* GKernelOSFactory::Allocate(size_t bytes) { return KernelOperatorNew(bytes); }
void GKernelOSFactory::Free(void* block) { KernelOperatorDelete(block); }
void GKernelOSFactory::SetEngineVersion(uint32_t version) { fEngineVersion = version; }

GPrinterDataAccessor* GKernelOSFactory::CreatePrinterDataAccessor(GSettingsStore* store) {
  return new (std::nothrow) GPrinterDataAccessor(store, this);
}

int32_t GKernelOSFactory::SaveObjectByName(GSettingsStore* store, const char16_t* name,
                                           MPersistentObject* object) {
  // 0xFFFF marks a mode not read yet. The first call with a store reads it, and it then serves
  // later stores as well. Without a store, 0 is used for this call but not kept, so a later call
  // can still read the real mode.
  if (fCodecMode == 0xFFFF && store) fCodecMode = ReadObjectStoreCodecMode(store);
  return SaveObjectAsChunks(*this, store, name, object, fCodecMode == 0xFFFF ? 0 : fCodecMode);
}

MPersistentObject* GKernelOSFactory::LoadObjectByName(GSettingsStore* store, const char16_t* name,
                                                      int flag) {
  // Shares the cached mode with SaveObjectByName; whichever runs first with a store sets it.
  if (fCodecMode == 0xFFFF && store) fCodecMode = ReadObjectStoreCodecMode(store);
  return LoadObjectFromChunks(*this, store, name, flag, fCodecMode == 0xFFFF ? 0 : fCodecMode);
}

// The registry is out of the kernel's reach.
int32_t GKernelOSFactory::WritePrinterKeyString(GSettingsStore*, const char16_t*, const char16_t*,
                                                const char16_t*) {
  return 0;
}
// Like the other registry readers below, behaves as if nothing were stored: the caller's fallback
// comes straight back.
RWWString GKernelOSFactory::ReadPrinterKeyString(GSettingsStore*, const char16_t*, const char16_t*,
                                                 const RWWString& fallback) {
  return fallback;
}
int32_t GKernelOSFactory::DeletePrinterDataValue(GSettingsStore*, const char16_t*) { return 0; }
RWWString GKernelOSFactory::ReadMachineString(const char16_t*, const char16_t*,
                                              const RWWString& fallback) {
  return fallback;
}
uint32_t GKernelOSFactory::ReadMachineDword(const char16_t*, const char16_t*, uint32_t fallback) {
  return fallback;
}
int32_t GKernelOSFactory::SetMachineDwordIfAbsent(const char16_t*, const char16_t*, uint32_t) {
  return 0;
}
int32_t GKernelOSFactory::MachineKeyExists(const char16_t*) { return 0; }
RWWString GKernelOSFactory::ReadUserString(const char16_t*, const char16_t*,
                                           const RWWString& fallback) {
  return fallback;
}
uint32_t GKernelOSFactory::ReadUserDword(const char16_t*, const char16_t*, uint32_t fallback) {
  return fallback;
}
int32_t GKernelOSFactory::UserKeyExists(const char16_t*) { return 0; }
int32_t GKernelOSFactory::AskYesNo() { return 0; }
int32_t GKernelOSFactory::QueryValue32() { return -1; }

void* GKernelOSFactory::PrinterHandleOf(GSettingsStore* store) {
  GJobState* device = store ? store->GetDeviceInterface() : nullptr;
  // A null device and a device that is not a printer both end as null here. The printer data
  // methods take that null as "no device" and answer their fallback or 0.
  auto* printer = dynamic_cast<GPrinterBase*>(device);
  return printer ? printer->GetPrinterHandle() : nullptr;
}
