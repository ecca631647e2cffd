/*
 * Answers questions about the device, printer, user and system through the JobEnvironment
 * interface. MakeDeviceEnvironment wraps a PDEVOBJ, and the methods read from the private and
 * public devmode, the spooler, the registry or the OEM helper, with nothing cached between calls.
 * A failed lookup is reported by false or an empty optional, leaving the caller to choose a
 * substitute. Text and bytes from blocks the helper allocates are copied into strings or vectors
 * before the block is released with LocalFree. ReadSettings, JobRetentionAllowed and
 * StoreRetentionWords share four retention fields: read, try on a copy, write back.
 */
#include "oem/render/deviceenvironment.h"

#include <chrono>
#include <cstring>

#include "oem/render/gpdoptions.h"
#include "oem/render/oempdev.h"
#include "oem/shared/oemdevmode.h"
#include "oem/shared/oemhelper.h"
#include "platform/outside/kvjobstore.h"
#include "platform/spool/jobinfo.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/verinfo.h"
#include "support/utf8.h"

namespace {

// A local-heap block the shared helpers handed out.
template <class T>
struct LocalBlock {
  // Frees the block when the scope ends, so text taken from it has to be copied before then.
  ~LocalBlock() {
    if (p) LocalFree(p);
  }
  T* p = nullptr;
};

std::u16string Text(const WCHAR* text) { return text ? std::u16string(text) : std::u16string(); }

// Only a to z change; 32 is the distance between the cases, so 'd' (100) becomes 'D' (68).
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return text;
}

std::u16string FileNameOf(std::u16string_view path) {
  size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool FileVersion(const std::u16string& file, FileVersionFacts& out) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
  if (size == 0) return false;
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data())) return false;
  void* value = nullptr;
  UINT length = 0;
  // The backslash asks for the root block with the fixed version facts. The result points into
  // block, so it is copied out before block goes away.
  if (!VerQueryValueW(block.data(), u"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  VS_FIXEDFILEINFO info;
  std::memcpy(&info, value, sizeof info);
  out = {info.dwFileVersionMS, info.dwFileVersionLS};
  return true;
}

bool RegistryText(const char16_t* key, const char16_t* name, std::u16string& out) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  WCHAR buffer[128] = {};  // 256 bytes
  // One character is held back from the zeroed buffer, so text stored without a terminator still
  // ends. A value of more than 254 bytes fails the query and gives false.
  DWORD size = sizeof buffer - sizeof(WCHAR);
  DWORD type = 0;
  LSTATUS status =
      RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS) return false;
  out = std::u16string(buffer);
  return true;
}

class DeviceEnvironment final : public JobEnvironment {
 public:
  // Keeps the pointer without owning it; the device must outlive this object.
  explicit DeviceEnvironment(PDEVOBJ device) : fDevice(device) {}

  bool ReadSettings(JobSettings& s) override {
    const auto* dm = static_cast<const OemPrivateDevmode*>(fDevice->pOEMDM);
    const DEVMODEW* pub = fDevice->pPublicDM;
    // Both devmodes are needed; without either, s is left untouched.
    if (!dm || !pub) return false;
    s.printerCode = dm->printerCode;
    s.retentionMode = dm->retentionMode;
    s.pin = dm->jobPin;
    s.requirePin = dm->requirePin;
    s.customJobNameSet = dm->useCustomJobName;
    s.customJobName = OemFieldText(dm->jobName);
    s.jobStorageAvailable = dm->jobRetentionAvailable;
    s.retentionInstalled = dm->jobRetentionInstalled;
    s.hardDisk = dm->hardDiskInstalled;
    s.memory = uint32_t(dm->installedMemory);
    // The partial hard-disk constraint is the one that weighs each allowance.
    s.retentionConstraintSwitch = dm->hardDiskConstraint == 1 ? 1 : 0;
    std::copy(std::begin(dm->hdInstalledList), std::end(dm->hdInstalledList), s.allowanceWithDisk);
    std::copy(std::begin(dm->hdNotInstalledList), std::end(dm->hdNotInstalledList),
              s.allowanceWithoutDisk);
    s.manualDuplex = dm->manualDuplex;
    s.flipEdge = dm->flipPagesUp;
    s.rotatedOrientation = dm->rotatedOrientation;
    s.printProcessor = dm->printProcessor;
    s.booklet = dm->booklet;
    s.nUpChoice = dm->nupChoice;
    s.fitToSize = dm->fitToOtherSize;
    s.scale = dm->scalePercent;
    s.duplex = uint32_t(dm->duplex);
    // strnlen stops at the field's size, so a name that fills all of it without a terminator is
    // not read past its end.
    s.hostAppName.assign(reinterpret_cast<const char*>(dm->hostApp),
                         strnlen(reinterpret_cast<const char*>(dm->hostApp), kOemHostAppBytes));
    s.userName = OemFieldText(dm->jobUserName);
    s.colorMode = dm->colorMode;
    s.printPathLevel = dm->printPathLevel;
    s.watermarkOn = dm->wmSelected;
    s.firstPageOnly = dm->wmFirstPageOnly;
    s.dmOrientation = pub->dmOrientation;
    s.dmDuplex = pub->dmDuplex;
    s.dmPrintQuality = pub->dmPrintQuality;
    s.dmYResolution = pub->dmYResolution;
    s.dmPaperWidth = pub->dmPaperWidth;
    s.dmPaperLength = pub->dmPaperLength;
    s.dmMediaType = pub->dmMediaType;
    return true;
  }

  // Writes back only the four fields JobRetentionAllowed tries out, so later readers of the
  // private devmode see the new values. Without a private devmode nothing happens.
  void StoreRetentionWords(const JobSettings& s) override {
    auto* dm = static_cast<OemPrivateDevmode*>(fDevice->pOEMDM);
    if (!dm) return;
    dm->hardDiskInstalled = s.hardDisk;
    dm->jobRetentionInstalled = s.retentionInstalled;
    dm->installedMemory = LONG(s.memory);
    dm->retentionMode = s.retentionMode;
  }

  // The job id comes from the OEM device state, so both that state and a printer handle are
  // needed. The strings are copied because job is freed on return.
  bool JobRecord(JobRecordFacts& out) override {
    OemPdev* pdev = DeviceState(fDevice);
    if (!pdev || !fDevice->hPrinter) return false;
    LocalBlock<JOB_INFO_2W> job;
    if (!OemHelper().GetJobInfo2(fDevice->hPrinter, pdev->jobId, &job.p) || !job.p) return false;
    out.printerName = Text(job.p->pPrinterName);
    out.machineName = Text(job.p->pMachineName);
    out.documentName = Text(job.p->pDocument);
    out.dataType = Text(job.p->pDatatype);
    out.submitted = job.p->Submitted;
    return true;
  }

  bool PluginVersion(FileVersionFacts& out) override {
    LocalBlock<DRIVER_INFO_3W> driver;
    if (!fDevice->hPrinter ||
        !OemHelper().GetPrinterDriverInfo3(fDevice->hPrinter, nullptr, nullptr, &driver.p))
      return false;
    // The names lie end to end, each with its own terminator, and an empty name ends the list. The
    // step of length + 1 moves past a name and its terminator: after "A.DLL" it is 6.
    for (const WCHAR* file = driver.p->pDependentFiles; file && *file;
         file += std::char_traits<char16_t>::length(file) + 1)
      if (Upper(FileNameOf(file)) == u"KVOEMRENDER.DLL") return FileVersion(file, out);
    return false;
  }

  bool DriverVersion(FileVersionFacts& out) override {
    LocalBlock<DRIVER_INFO_3W> driver;
    if (!fDevice->hPrinter ||
        !OemHelper().GetPrinterDriverInfo3(fDevice->hPrinter, nullptr, nullptr, &driver.p))
      return false;
    std::u16string path = Text(driver.p->pDriverPath);
    std::u16string name = Upper(FileNameOf(path));
    // The name is compared in capitals: "unidrv.dll" passes, while "pscript5.dll" is refused and
    // its version is not read.
    if (name.find(u"UNIDRV") == std::u16string::npos || name.find(u".DLL") == std::u16string::npos)
      return false;
    return FileVersion(path, out);
  }

  std::optional<std::vector<uint8_t>> PrinterData(std::u16string_view name) override {
    if (!fDevice->hPrinter) return std::nullopt;
    std::u16string key(name);
    DWORD type = 0, needed = 0;
    // The first call passes no buffer and only learns the size; its result is not checked because
    // a missing value makes the second call fail too.
    GetPrinterDataW(fDevice->hPrinter, key.data(), &type, nullptr, 0, &needed);
    std::vector<uint8_t> value(needed);
    if (GetPrinterDataW(fDevice->hPrinter, key.data(), &type, value.data(), needed, &needed) != 0)
      return std::nullopt;
    // Cuts the vector to the size the second call reported, never growing it.
    value.resize(std::min<size_t>(needed, value.size()));
    return value;
  }

  std::optional<std::vector<uint8_t>> PerUserValue(std::u16string_view name) override {
    BYTE* bytes = nullptr;
    DWORD size = 0;
    const std::u16string value(name);
    if (!fDevice->hPrinter ||
        !OemHelper().ReadPerUserValue(fDevice->hPrinter, value.c_str(), &bytes, &size) || !bytes)
      return std::nullopt;
    std::vector<uint8_t> out(bytes, bytes + size);
    LocalFree(bytes);
    return out;
  }

  std::optional<std::string> DriverFolderFile(std::u16string_view name) override {
    LPWSTR path = nullptr;
    const std::u16string file(name);
    if (!fDevice->hPrinter ||
        !OemHelper().DriverDirectoryFile(fDevice->hPrinter, &path, file.c_str()) || !path)
      return std::nullopt;
    std::string host = KvHostPath(path);
    LocalFree(path);
    return host;
  }

  bool ShowManualDuplexDialog(const std::vector<uint8_t>& block) override {
    ManualDuplexDialogRecord record;
    LPWSTR path = nullptr;
    // The size must match exactly, since the bytes are copied straight into record below.
    if (block.size() != sizeof record || !fDevice->hPrinter ||
        !OemHelper().DriverDirectoryFile(fDevice->hPrinter, &path, u"kvjobstore.DLL") || !path)
      return false;
    // Only the driver's own copy: a library found by its bare name could
    // be any program's.
    HMODULE library = LoadLibraryW(path);
    // The path is no longer needed once the load was tried, so freeing it here covers the failed
    // load too.
    LocalFree(path);
    if (!library) return false;
    std::memcpy(&record, block.data(), sizeof record);
    OemHelper().ShowManualDuplexDialog(fDevice->hPrinter, record, library);
    FreeLibrary(library);
    return true;
  }

  bool ProductName(std::u16string& out) override {
    return RegistryText(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"ProductName", out);
  }

  bool OsVersion(OsVersionFacts& out) override {
    OSVERSIONINFOEXW info{};
    // GetVersionExW refuses the structure unless its size is set first.
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExW(&info)) return false;
    out = {info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber, info.wProductType};
    return true;
  }

  bool DomainName(std::u16string& out) override {
    const char16_t* key = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
    // The second value is tried only when the first cannot be read; a first value that is present
    // but empty still counts as found.
    return RegistryText(key, u"DefaultDomainName", out) ||
           RegistryText(key, u"CachePrimaryDomain", out);
  }

  bool ToLocalTime(const SYSTEMTIME& utc, SYSTEMTIME& local) override {
    local = UtcToLocal(utc);
    return true;
  }

  bool PortName(std::u16string& out) override {
    LocalBlock<PRINTER_INFO_2W> printer;
    if (!fDevice->hPrinter ||
        !OemHelper().GetPrinterInfo2(fDevice->hPrinter, nullptr, nullptr, &printer.p))
      return false;
    out = Text(printer.p->pPortName);
    return true;
  }

  bool MediaTypes(std::vector<std::pair<DWORD, std::u16string>>& out) override {
    LocalBlock<PRINTER_INFO_2W> printer;
    if (!fDevice->hPrinter ||
        !OemHelper().GetPrinterInfo2(fDevice->hPrinter, nullptr, nullptr, &printer.p))
      return false;
    LocalBlock<DWORD> ids;
    LocalBlock<WCHAR> names;
    DWORD idCount = 0, nameCount = 0;
    OemHelper helper;
    // Ids and names come from separate calls and are paired by index, so unequal counts are
    // refused. out is cleared only after these checks and keeps its contents on failure.
    if (!helper.GetMediaTypeIds(printer.p->pPrinterName, u"LPT1:", nullptr, &ids.p, &idCount) ||
        !helper.GetMediaTypeNames(printer.p->pPrinterName, u"LPT1:", nullptr, &names.p,
                                  &nameCount) ||
        idCount != nameCount || idCount == 0)
      return false;
    out.clear();
    for (DWORD i = 0; i < idCount; ++i) {
      // Each name takes a fixed 64 characters, so the one at index 2 starts at 128. A name that
      // fills its slot has no terminator, hence the bounded search.
      const WCHAR* name = names.p + size_t(i) * 64;
      out.emplace_back(ids.p[i], std::u16string(name, std::find(name, name + 64, u'\0')));
    }
    return true;
  }

  std::optional<std::string> GpdOption(const char* feature) override {
    // The feature name is read in the ANSI code page, while the option goes back as UTF-8.
    auto option = ReadGpdOption(fDevice, KvFromCodePage(CP_ACP, feature));
    if (!option) return std::nullopt;
    return kvutf8::Utf16ToUtf8(*option);
  }

  std::string ToAnsi(std::u16string_view text) override { return KvToCodePage(CP_ACP, text); }

  void ReplaceUndisplayableChars(std::u16string& text, const char* encoding) override {
    OemHelper().ReplaceUndisplayableChars(&text, encoding);
  }

  bool JobRetentionAllowed(const JobSettings& s) override {
    const auto* dm = static_cast<const OemPrivateDevmode*>(fDevice->pOEMDM);
    if (!dm) return false;
    // The trial values go into a copy, so asking the question leaves the device's own devmode as
    // it was; StoreRetentionWords is what changes it.
    OemPrivateDevmode constrained = *dm;
    constrained.hardDiskInstalled = s.hardDisk;
    constrained.jobRetentionInstalled = s.retentionInstalled;
    constrained.installedMemory = LONG(s.memory);
    constrained.retentionMode = s.retentionMode;
    return OemHelper().JobRetentionAllowed(&constrained);
  }

  std::u16string CleanJobTitle(std::u16string_view title, const char* encoding) override {
    OemPdev* pdev = DeviceState(fDevice);
    // The helper is given a terminated string, which a view does not promise.
    std::u16string terminated(title);
    std::u16string out;
    OemHelper().CleanJobTitle(fDevice->hPrinter, pdev ? pdev->jobId : 0, terminated.c_str(), &out,
                              encoding);
    return out;
  }

 private:
  PDEVOBJ fDevice;
};

}  // namespace

std::unique_ptr<JobEnvironment> MakeDeviceEnvironment(PDEVOBJ device) {
  return std::make_unique<DeviceEnvironment>(device);
}

SYSTEMTIME UtcToLocal(const SYSTEMTIME& utc) {
  using namespace std::chrono;
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  sys_days day = year_month_day(year(utc.wYear), month(utc.wMonth), std::chrono::day(utc.wDay));
  // Bias is UTC minus local time in minutes, so it is subtracted: with 300, 17:00 becomes 12:00;
  // with -60, 23:30 on 31 December becomes 00:30 on 1 January, and the date and weekday below
  // follow from that.
  auto moment =
      day + hours(utc.wHour) + minutes(utc.wMinute) + seconds(utc.wSecond) - minutes(zone.Bias);
  sys_days localDay = floor<days>(moment);
  year_month_day date(localDay);
  hh_mm_ss<seconds> time(floor<seconds>(moment - localDay));
  // Starting from a copy keeps wMilliseconds, which is not recomputed.
  SYSTEMTIME local = utc;
  local.wYear = WORD(int(date.year()));
  local.wMonth = WORD(unsigned(date.month()));
  local.wDay = WORD(unsigned(date.day()));
  // c_encoding counts from Sunday as 0, as wDayOfWeek does.
  local.wDayOfWeek = WORD(weekday(localDay).c_encoding());
  local.wHour = WORD(time.hours().count());
  local.wMinute = WORD(time.minutes().count());
  local.wSecond = WORD(time.seconds().count());
  return local;
}
