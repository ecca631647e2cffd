// The information page's data: the printer's record among the local
// printers and then the connections, its driver's record, the computer's
// name, the date and the time.
#include "tools/infopage/printerinfo.h"

#include <cstring>

#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"
#include "tools/infopage/infopage.h"

namespace {

// An enumeration in the two steps the spooler asks for: the size, then the
// records in a zeroed buffer of that size. False for any failure but the
// short buffer of the first step; an empty list is no failure.
template <class Enumerate>
bool EnumerateInto(std::vector<uint8_t>* buffer, DWORD* count, Enumerate enumerate) {
  DWORD needed = 0;
  *count = 0;
  buffer->clear();
  if (enumerate(nullptr, 0, &needed, count)) return true;
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return false;
  buffer->assign(needed, 0);
  return enumerate(buffer->data(), needed, &needed, count) != FALSE;
}

CString Text(LPCSTR text) { return CString(text ? text : ""); }

}  // namespace

namespace infopage {

bool SameName(const CString& a, const CString& b) {
  // Compared as the spooler does: without case, whole characters (so a
  // double-byte character is never split by the folding).
  return KvNameEquals(KvFromCodePage(CP_ACP, a.Str()), KvFromCodePage(CP_ACP, b.Str()));
}

CString ConnectionName(const PRINTER_INFO_2A& record) {
  return Text(record.pServerName) + "\\" + Text(record.pShareName);
}

bool MatchesConnection(const PRINTER_INFO_2A& record, const CString& name) {
  if (SameName(Text(record.pPrinterName), name)) return true;
  return record.pShareName && *record.pShareName && SameName(ConnectionName(record), name);
}

}  // namespace infopage

bool CInfoPage::CollectPrinterInfo() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  const bool versionOk = GetVersionExA(&version) != FALSE;
  const bool nt = versionOk && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  if (fPrinterName.IsEmpty() && nt && version.dwMajorVersion > 4) {
    char buffer[MAX_PATH];
    DWORD size = MAX_PATH;
    if (!GetDefaultPrinterA(buffer, &size)) return false;
    fPrinterName = buffer;
  }
  if (fPrinterName.IsEmpty()) {
    char buffer[MAX_PATH];
    GetProfileStringA("windows", "device", "", buffer, MAX_PATH);
    // "name,driver,port"; an entry without a comma is the name alone.
    fPrinterName = buffer;
    const int comma = fPrinterName.Find(',');
    if (comma >= 0) fPrinterName = fPrinterName.Left(comma);
    if (fPrinterName.IsEmpty()) return false;
  }

  std::vector<uint8_t> list;
  DWORD count = 0;
  const PRINTER_INFO_2A* found = nullptr;
  auto printers = [&](DWORD flags) {
    return [flags](LPBYTE b, DWORD n, LPDWORD needed, LPDWORD returned) {
      return EnumPrintersA(flags, nullptr, 2, b, n, needed, returned);
    };
  };
  if (!EnumerateInto(&list, &count, printers(PRINTER_ENUM_LOCAL))) return false;
  const auto* records = reinterpret_cast<const PRINTER_INFO_2A*>(list.data());
  for (DWORD i = 0; i < count && !found; ++i)
    if (infopage::SameName(Text(records[i].pPrinterName), fPrinterName)) found = &records[i];
  if (found) {
    fFoundLocal = true;
    fPrinterName = Text(found->pPrinterName);
  } else {
    if (!EnumerateInto(&list, &count, printers(PRINTER_ENUM_CONNECTIONS))) return false;
    records = reinterpret_cast<const PRINTER_INFO_2A*>(list.data());
    for (DWORD i = 0; i < count && !found; ++i)
      if (infopage::MatchesConnection(records[i], fPrinterName)) found = &records[i];
    if (!found) return false;
    fFoundConnection = true;
    // The server-and-share name; a connection without a share keeps the
    // name the spooler lists it under.
    fPrinterName = found->pShareName && *found->pShareName ? infopage::ConnectionName(*found)
                                                           : Text(found->pPrinterName);
  }

  char computer[MAX_PATH];
  DWORD computerSize = MAX_PATH;
  if (GetComputerNameA(computer, &computerSize)) fComputerName = computer;
  fDriverName = Text(found->pDriverName);
  fPortName = Text(found->pPortName);
  fShareName = Text(found->pShareName);
  fLocation = Text(found->pLocation);
  fDataType = Text(found->pDatatype);
  fComment = Text(found->pComment);
  fEnvironment = nt ? "Windows NT x86" : "Windows 4.0";
  if (!versionOk) return false;

  DWORD drivers = 0;
  std::string environment = fEnvironment.Str();
  if (!EnumerateInto(&fDriverBuffer, &drivers, [&](LPBYTE b, DWORD n, LPDWORD needed, LPDWORD r) {
        return EnumPrinterDriversA(nullptr, environment.data(), 3, b, n, needed, r);
      }))
    return false;
  const auto* driverRecords = reinterpret_cast<const DRIVER_INFO_3A*>(fDriverBuffer.data());
  const DRIVER_INFO_3A* driver = nullptr;
  for (DWORD i = 0; i < drivers && !driver; ++i)
    if (infopage::SameName(Text(driverRecords[i].pName), fDriverName)) driver = &driverRecords[i];
  if (!driver) return false;
  fDriverFile = Text(driver->pDriverPath);
  ProductVersionText(fDriverFile, fDriverVersion);
  fDataFile = Text(driver->pDataFile);
  fConfigFile = Text(driver->pConfigFile);
  fDependentFiles = driver->pDependentFiles;
  fMonitor = Text(driver->pMonitorName);
  fHelpFile = Text(driver->pHelpFile);
  char buffer[256];
  if (GetTimeFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, sizeof buffer) > 0)
    fTime = buffer;
  if (GetDateFormatA(LOCALE_USER_DEFAULT, 0, nullptr, nullptr, buffer, sizeof buffer) > 0)
    fDate = buffer;
  return true;
}
