// The About page of the device sheet.
#include "oem/oemui/aboutpage.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "oem/oemui/oemmodule.h"
#include "oem/oemui/printercontext.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/printprocdir.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/filemap.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/timeconv.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/verinfo.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"

namespace {

constexpr UINT kBitmapLogo = 139, kBitmapMask = 134;
// In bytes: room for 128 UTF-16 units, the closing zero included.
constexpr size_t kStoredBytes = 256;

// Control and help topic pairs (-1: no topic), closed by a zero pair.
constexpr DWORD kHelpMap[] = {157, DWORD(-1), 160, DWORD(-1), 161, DWORD(-1), 156, DWORD(-1),
                              163, DWORD(-1), 164, DWORD(-1), 158, 15212,     0,   0};

// One line the status list can show: the string resource, the text used when that cannot be
// loaded, and whether a date may follow it.
struct StatusText {
  UINT id;
  const char16_t* fallback;
  bool dated;
};
constexpr StatusText kStatusTexts[] = {
    {3044, u"Last configured", true},
    {3045, u"Default Configuration", true},
    {3046, u"Auto-Configured", true},
    {3047, u"Not Auto-Configured", false},
    {3048, u"Auto-Configuration Not Attempted", false},
    {3049, u"Administrator Preferences", true},
    {3050, u"Administrator Preferences Not Applied", false},
    {3051, u"No Administrator Preferences", false},
    {3076, u"User-Configured", false},
    {3077, u"Administrator-Configured", false},
};

// Changes only the letters a to z; accented and other letters stay as they are.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return text;
}

// A path without a backslash is returned whole, and one that ends in a backslash gives an empty
// name.
std::u16string FilePart(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// A string value within the bytes read: false when missing, of another
// type or not ended by its zero inside the buffer.
bool ReadText(HANDLE printer, const char16_t* name, std::u16string* out) {
  WCHAR text[kStoredBytes / sizeof(WCHAR)] = {};
  DWORD type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(text),
                      sizeof text, &needed) != ERROR_SUCCESS ||
      type != REG_SZ || needed > sizeof text)
    return false;
  // The size comes back in bytes. "AB" with its zero takes 6 bytes, so 3 units are searched and
  // the zero is found at 2.
  const size_t chars = needed / sizeof(WCHAR);
  size_t length = 0;
  while (length < chars && text[length]) ++length;
  // No zero was found among the units read. An empty result of 0 bytes ends here as well, and the
  // caller's string stays untouched.
  if (length == chars) return false;
  *out = std::u16string(text, length);
  return true;
}

// A DWORD value: false when missing or of another type or size.
bool ReadNumber(HANDLE printer, const char16_t* name, DWORD* out) {
  // Read into a local first, so the caller's number keeps its value when the read fails.
  DWORD value = 0, type = 0, needed = 0;
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(&value),
                      sizeof value, &needed) != ERROR_SUCCESS ||
      type != REG_DWORD || needed != sizeof value)
    return false;
  *out = value;
  return true;
}

}  // namespace

CAboutPage::CAboutPage() : CPageBase(kTitleId, u"About") {}

INT_PTR CAboutPage::DlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CPageBase::PageProc(window, message, wParam, lParam);
}

INT_PTR CAboutPage::OnMessage(PageContext& context, HWND window, UINT message, WPARAM wParam,
                              LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(context, window);
    case WM_PAINT:
      PaintLogo(window);
      return TRUE;
    case WM_HELP: {
      // For WM_HELP, lParam points to a HELPINFO that names the control asked about; for the
      // context menu below, the window comes in wParam.
      const auto* help = reinterpret_cast<const HELPINFO*>(lParam);
      if (help) Help(context, static_cast<HWND>(help->hItemHandle), HELP_WM_HELP);
      return TRUE;
    }
    case WM_CONTEXTMENU:
      Help(context, reinterpret_cast<HWND>(wParam), HELP_CONTEXTMENU);
      return TRUE;
    case WM_NOTIFY:
      // The status list is rebuilt each time the page comes to the front, so values changed
      // elsewhere show up. The check on fStatus skips this until the controls are known, and the
      // base class gets the notification in either case.
      if (lParam && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE && fStatus)
        RefreshConfigStatus();
      return CPageBase::OnMessage(context, window, message, wParam, lParam);
    default:
      return CPageBase::OnMessage(context, window, message, wParam, lParam);
  }
}

// The control handles must be stored before anything is filled in, because the fill methods return
// at once when theirs is null. The status list is left empty here; it is filled when the page is
// activated.
BOOL CAboutPage::OnInitDialog(PageContext& context, HWND window) {
  OEMUIPSPARAM* sheet = Sheet();
  void* block =
      sheet && sheet->hOEMHeap ? HeapAlloc(sheet->hOEMHeap, HEAP_ZERO_MEMORY, 4) : nullptr;
  if (!context.page || !block) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  fWindow = window;
  fVersion = GetDlgItem(window, kIdVersion);
  fFiles = GetDlgItem(window, kIdFiles);
  fStatus = GetDlgItem(window, kIdStatus);
  SetControlResText(883, GetDlgItem(window, kIdNotice), u"Copyright Kelvane. All rights reserved.");
  // The ampersand marks the access key, here R and in the next label F.
  SetControlResText(3433, GetDlgItem(window, kIdFilesLabel), u"D&river Files:");
  SetControlResText(3432, GetDlgItem(window, kIdStatusLabel), u"Con&figuration Status:");
  DRIVER_INFO_3W* driver = nullptr;
  if (OemHelper().GetPrinterDriverInfo3(sheet->hPrinter, sheet->pPrinterName, nullptr, &driver) &&
      driver) {
    ShowDriverVersion(driver);
    FillDriverFiles(driver, context);
  }
  // Reached when the query failed too; LocalFree accepts null.
  LocalFree(driver);
  return TRUE;
}

// Picks one dependent file to stand for the whole driver. The search ends at kvsvctab.DLL; if that
// is not in the list, the last file is the one left in "chosen", so its version is shown.
void CAboutPage::ShowDriverVersion(const DRIVER_INFO_3W* info) {
  if (!info || !fVersion) return;
  std::u16string chosen;
  // The names lie one after another, each ended by a zero, and an empty name ends the list. The
  // step is the length plus one to pass that zero.
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += KvWideLength(p) + 1) {
    chosen = KvWide(p);
    if (KvNameEquals(FilePart(chosen), u"kvsvctab.DLL")) break;
  }
  const std::u16string name = KvWide(info->pName);
  // Without dependent files the driver's name stands alone.
  const std::u16string text =
      chosen.empty() ? name : name + u"  (" + GetFileVersionText(chosen) + u")";
  SetWindowTextW(fVersion, text.c_str());
}

void CAboutPage::FillDriverFiles(const DRIVER_INFO_3W* info, const PageContext& context) {
  if (!info || !fFiles) return;
  // These four may be null or empty and are then skipped. Names are not compared, so a file that
  // is also among the dependent ones gets a second line.
  for (const WCHAR* file : {info->pDataFile, info->pDriverPath, info->pConfigFile, info->pHelpFile})
    if (file && *file) AddFileLine(KvWide(file));
  for (const WCHAR* p = info->pDependentFiles; p && *p; p += KvWideLength(p) + 1)
    AddFileLine(KvWide(p));
  // The print processor, from its folder on the printer's server.
  const std::u16string processor =
      context.printer ? KvWide(context.printer->fPrintProcessorFile) : std::u16string();
  PRINTER_INFO_2W* printer = nullptr;
  if (!processor.empty() && Sheet() &&
      OemHelper().GetPrinterInfo2(Sheet()->hPrinter, Sheet()->pPrinterName, nullptr, &printer) &&
      printer) {
    // Null for a printer on this machine, which the call below takes to mean the local server.
    LPWSTR server = printer->pServerName;
    DWORD needed = 0;
    // This first call only asks for the size in bytes; it is expected to fail and to set "needed".
    GetPrintProcessorDirectoryW(server, nullptr, 1, nullptr, 0, &needed);
    // The spare zero unit keeps the folder text terminated, whatever the second call writes.
    std::vector<BYTE> folder(needed + sizeof(WCHAR), 0);
    if (needed && GetPrintProcessorDirectoryW(server, nullptr, 1, folder.data(), needed, &needed)) {
      const std::u16string path =
          KvWide(reinterpret_cast<const WCHAR*>(folder.data())) + u"\\" + processor;
      // The file is opened only to see that it can be. A print processor that cannot be opened
      // gets no line, whereas the driver files above are listed even when no version is found for
      // them.
      HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        AddFileLine(path);
      }
    }
  }
  LocalFree(printer);
  // Selects the first line, once all of them have been added.
  SendMessageW(fFiles, LB_SETCURSEL, 0, 0);
}

void CAboutPage::AddFileLine(const std::u16string& path) {
  if (!fFiles) return;
  std::u16string line = Upper(FilePart(path));
  // Twelve is the length of a full 8.3 name. "KVDRVUI.DLL" has 11 characters and gets one blank,
  // so that short names reach the same tab stop; longer names are left as they are.
  if (line.size() < 12) line.append(12 - line.size(), u' ');
  line += u"\t\t" + GetFileVersionText(path);
  SendMessageW(fFiles, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

// Tries the version resource first, then the date of the last write, and returns an empty text
// when neither can be had.
std::u16string CAboutPage::GetFileVersionText(const std::u16string& path) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size != 0) {
    std::vector<BYTE> block(size, 0);
    void* value = nullptr;
    UINT length = 0;
    // The query "\\" asks for the root block, the fixed version numbers that do not depend on a
    // language. The length check guards against a block too short to hold them.
    if (GetFileVersionInfoW(path.c_str(), handle, size, block.data()) &&
        VerQueryValueW(block.data(), u"\\", &value, &length) && value &&
        length >= sizeof(VS_FIXEDFILEINFO)) {
      const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
      char text[64];
      // Each DWORD packs two 16-bit numbers, the higher one first: 0x00050001 prints as "5.1".
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed->dwFileVersionMS >> 16,
                    fixed->dwFileVersionMS & 0xFFFF, fixed->dwFileVersionLS >> 16,
                    fixed->dwFileVersionLS & 0xFFFF);
      const std::u16string wide = KvFromCodePage(GetACP(), text);
      return wide.size() <= 256 ? wide : std::u16string();
    }
  }
  // Also reached when the file has version data but no usable fixed block.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  FILETIME written{};
  SYSTEMTIME utc{};
  const bool dated =
      GetFileTime(file, nullptr, nullptr, &written) && FileTimeToSystemTime(&written, &utc);
  CloseHandle(file);
  if (!dated) return {};
  char text[32];
  // Month, day and year in UTC without leading zeros, so 9 March 2004 gives "3.9.2004".
  std::snprintf(text, sizeof text, "%u.%u.%u", unsigned{utc.wMonth}, unsigned{utc.wDay},
                unsigned{utc.wYear});
  return KvFromUtf8(text);
}

// Reads up to six numbers in the order month, day, year, hour, minute, second, and turns them from
// UTC into local time. "3/9/2004:14:5:0" gives 3, 9, 2004, 14, 5 and 0. Numbers that are missing
// stay 0.
std::u16string CAboutPage::FormatStoredDate(const std::u16string& stored) const {
  const std::u16string text = stored.substr(0, 254);
  int parts[6] = {};
  int at = 0;
  bool digits = false;
  for (char16_t c : text) {
    if (c == u'/' || c == u':') {
      // Stops at the sixth separator, before a seventh number could be written past the end of the
      // array.
      if (++at == 6) break;
      continue;
    }
    // Any other character is passed over without ending the number; only a slash or a colon moves
    // on to the next one.
    if (c < u'0' || c > u'9') continue;
    digits = true;
    parts[at] = parts[at] * 10 + (c - u'0');
    // The cap keeps a long run of digits from overflowing the int: the largest next step is 99999
    // * 10 + 9.
    if (parts[at] > 99999) parts[at] = 99999;
  }
  SYSTEMTIME utc{};
  utc.wMonth = static_cast<WORD>(parts[0]);
  utc.wDay = static_cast<WORD>(parts[1]);
  utc.wYear = static_cast<WORD>(parts[2]);
  utc.wHour = static_cast<WORD>(parts[3]);
  utc.wMinute = static_cast<WORD>(parts[4]);
  utc.wSecond = static_cast<WORD>(parts[5]);
  SYSTEMTIME local{};
  // A null zone means the one currently set. If the conversion fails, the date is used as it was
  // stored and the time is left at zero.
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    local = SYSTEMTIME{};
    local.wMonth = utc.wMonth;
    local.wDay = utc.wDay;
    local.wYear = utc.wYear;
  }
  // A date the system cannot format (no such day) shows as stored.
  FILETIME valid{};
  std::u16string date;
  if (digits && SystemTimeToFileTime(&local, &valid) && OemHelper().FormatJobDate(local, &date))
    return date;
  return stored;
}

// The date is added only when the table marks the text as dated and the caller passes one, so the
// same id can appear with or without it. An id that is not in the table adds nothing.
void CAboutPage::AddStatusLine(UINT id, const std::u16string* date) {
  if (!fStatus) return;
  const StatusText* text = nullptr;
  for (const StatusText& t : kStatusTexts)
    if (t.id == id) text = &t;
  if (!text) return;
  WCHAR loaded[kUiTextChars] = {};
  std::u16string line = LoadResString(id, loaded) ? KvWide(loaded) : text->fallback;
  if (text->dated && date) line += u" " + *date;
  SendMessageW(fStatus, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void CAboutPage::RefreshConfigStatus() {
  if (!fStatus) return;
  // Cleared first, since this runs at every activation and the lines would otherwise pile up.
  SendMessageW(fStatus, LB_RESETCONTENT, 0, 0);
  HANDLE printer = Sheet() ? Sheet()->hPrinter : nullptr;
  std::u16string stored, installed;
  const bool haveInstall = ReadText(printer, u"InstallDate", &stored);
  if (haveInstall) installed = FormatStoredDate(stored);
  // Null when there is no install date; the lines that would carry it are then shown without one.
  const std::u16string* installDate = haveInstall ? &installed : nullptr;
  DWORD autoConfig = 0, preferences = 0, changed = 0;
  const bool haveAuto = ReadNumber(printer, u"AQCStatus", &autoConfig);
  // Exactly one of the three lines appears for the values 1 to 3, and none for another value or a
  // missing one.
  if (haveAuto && autoConfig == 1) AddStatusLine(3048, nullptr);
  if (haveAuto && autoConfig == 2) AddStatusLine(3047, nullptr);
  if (haveAuto && autoConfig == 3) AddStatusLine(3046, installDate);
  bool administrator = false;
  if (ReadNumber(printer, u"CFXStatus", &preferences)) {
    if (preferences == 1) AddStatusLine(3051, nullptr);
    if (preferences == 2) AddStatusLine(3050, nullptr);
    if (preferences == 3) {
      // This value is read only when the preferences were applied. It decides nothing here but the
      // closing line further down.
      administrator = ReadNumber(printer, u"PrnPropChng", &changed) && changed == 1;
      AddStatusLine(3049, installDate);
    }
  }
  std::u16string notified;
  // No notify date: the list closes with the install date and how the printer came to be set up.
  if (!ReadText(printer, u"NotifyDate", &notified)) {
    AddStatusLine(3044, installDate);
    // Auto-configuration wins over the administrator. With AQCStatus 3 the line is 3046 whatever
    // the preferences say; with AQCStatus 2, CFXStatus 3 and PrnPropChng 1 it is 3077; with
    // neither it is 3045. No date is passed, as the line above has just shown it.
    AddStatusLine(haveAuto && autoConfig == 3 ? 3046 : administrator ? 3077 : 3045, nullptr);
    return;
  }
  const std::u16string notifyDate = FormatStoredDate(notified);
  // With a notify date the last configuration is put down to the user, and that date takes the
  // place of the install date.
  AddStatusLine(3044, &notifyDate);
  AddStatusLine(3076, nullptr);
}

void CAboutPage::Help(const PageContext& context, HWND window, UINT command) const {
  std::u16string file;
  if (context.printer) {
    // The printer's first help file is preferred; the driver's own is used only when that is
    // empty.
    file = KvWide(context.printer->fFirstHelpFile);
    if (file.empty()) file = KvWide(context.printer->fDriverHelpFile);
  }
  // The ANSI call needs the path in the system code page. The map goes along as control and topic
  // pairs, from which the help program picks the topic of the control in question.
  WinHelpA(window, KvToCodePage(CP_ACP, file).c_str(), command,
           reinterpret_cast<ULONG_PTR>(kHelpMap));
}

void CAboutPage::PaintLogo(HWND window) const {
  PAINTSTRUCT paint{};
  // BeginPaint also marks the window as painted. Without it and its matching EndPaint, WM_PAINT
  // would keep coming.
  HDC dc = BeginPaint(window, &paint);
  DrawMaskedBitmap(window, dc, kBitmapLogo, kBitmapMask, kIdLogo, OemModuleInstance());
  EndPaint(window, &paint);
}
