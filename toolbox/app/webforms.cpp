// The web forms' check values, their temporary pages and the web-analysis
// form. Every text written into a page is escaped for its place; the check
// values are computed over the texts themselves.
#include "toolbox/app/webforms.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/controls.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/bus/busrecords.h"
#include "toolbox/services/captable.h"
#include "toolbox/services/services.h"

namespace {

// This is 0x8005 with its bits reversed, the form a register needs when it shifts right and takes
// the lowest bit first, as Crc16Update does.
constexpr uint16_t kArcPolynomial = 0xA001;
constexpr int kWebAnalysisAddressItem = 28;
constexpr UINT kLanguageString = 1592;
constexpr UINT kVersionString = 1593;
// Fields of the hardware record (query 109) and the engine record (117).
constexpr size_t kSerialAt = 8, kSerialSize = 32;
// Offsets are in bytes from the start of the record. The model runs from 40 to 104, where the
// firmware begins, but the firmware ends at 168 and the date begins at 172, so the four bytes
// between them are left unread.
constexpr size_t kModelAt = 40, kModelSize = 64;
constexpr size_t kFirmwareAt = 104, kFirmwareSize = 64;
constexpr size_t kDateAt = 172, kDateSize = 64;
constexpr size_t kPageCountAt = 4;
// The text is read from byte 1 on, so it has at most 261 characters.
constexpr size_t kDeviceIdRecord = 262;
// These bytes are also read from byte 1 on, so the block passed in must hold at least 513 bytes.
constexpr size_t kCounterBlockSize = 512;

// Guards Pages(). Both are function statics, built at their first use, so no order of start-up
// between files matters.
std::mutex& PagesMutex() {
  static std::mutex mutex;
  return mutex;
}
// The pages to delete, kept as host paths ready for unlink. Hold PagesMutex while touching the
// list.
std::vector<std::string>& Pages() {
  static std::vector<std::string> pages;
  return pages;
}

// A NUL-ended text of the record's field.
std::string Field(const uint8_t* record, size_t at, size_t size) {
  // A text that fills its field has no NUL, so the length is bounded by the field and never runs
  // into the next one. The record must hold at least `at` + `size` bytes.
  const char* text = reinterpret_cast<const char*>(record + at);
  return std::string(text, strnlen(text, size));
}

std::string Upper(std::string text) {
  // The cast matters because toupper is undefined for negative values, which a char above 0x7F can
  // be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A hidden field and its check field over the upper-cased value.
void AddField(std::string& page, const char* name, const char* check, const std::string& value) {
  // The value is posted in its own case and escaped just for the markup. The check below covers
  // the unescaped text, upper-cased: for "a&b" it is taken over "A&B".
  page += "<input name=\"" + std::string(name) + "\" type=\"hidden\" value=\"" +
          EscapeHtmlAttribute(value) + "\">\n";
  page += "<input name=\"" + std::string(check) + "\" type=\"hidden\" value=\"" +
          CheckText(Upper(value)) + "\">\n";
}

}  // namespace

// The caller carries the register from byte to byte. For example, register 0 and byte 0x01 with
// polynomial 0xA001 give 0xA001 after the first bit and 0xC0C1 after the eighth.
uint16_t Crc16Update(uint16_t crc, uint8_t byte, uint16_t polynomial) {
  for (int bit = 0; bit < 8; ++bit) {
    // Both lowest bits are compared before the shifts, which drop them.
    const bool differs = ((crc ^ byte) & 1) != 0;
    crc = static_cast<uint16_t>(crc >> 1);
    if (differs) crc ^= polynomial;
    byte = static_cast<uint8_t>(byte >> 1);
  }
  return crc;
}

int32_t ComputeCheckValue(const char* text, size_t length) {
  // A null text counts as an empty one.
  if (!text || length == 0) return -1;
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i)
    crc = Crc16Update(crc, static_cast<uint8_t>(text[i]), kArcPolynomial);
  // The result is -1 or lies between 1 and 65535. A real CRC of 0 shares -1 with the empty text,
  // so a caller cannot tell the two apart.
  return crc == 0 ? -1 : crc;
}

std::string CheckText(std::string_view upperCased) {
  // The mask leaves at most four digits, so the NUL fits as well. There are no leading zeros:
  // 0x00A1 gives "a1".
  char text[8];
  std::snprintf(
      text, sizeof text, "%x",
      static_cast<unsigned>(ComputeCheckValue(upperCased.data(), upperCased.size())) & 0xFFFFu);
  return text;
}

bool CreateTemporaryFile(char* path, size_t size, const char* prefix, const char* extension,
                         bool deleteAtExit) {
  if (!path || size == 0 || !prefix || !extension) return false;
  // Emptied first, so a failure further down leaves an empty path and not the caller's old bytes.
  path[0] = 0;
  char folder[256];
  // The call returns 0 on failure and the size it needs when the buffer is too short; the next
  // line refuses both.
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder) return false;
  // Shared by all calls, so two of them within the same clock tick still start at different
  // numbers.
  static std::atomic<unsigned> next{0};
  const unsigned start = GetTickCount() + next.fetch_add(1);
  // A fresh name each time: a file already there, whoever made it, is
  // never opened, truncated or followed.
  for (unsigned i = 0; i < 0x10000; ++i) {
    char name[300];
    const int written = std::snprintf(name, sizeof name, "%s%s%X.%s", folder, prefix,
                                      (start + i) & 0xFFFFu, extension);
    // The name and its NUL must fit the caller's buffer. This is tested before the file is made,
    // so a buffer that is too short leaves no file behind.
    if (written <= 0 || static_cast<size_t>(written) >= size) return false;
    const std::string host = KvHostPath(KvAnsiToWide(name));
    // O_EXCL makes the test for a free name and the creation one step, so no other process can
    // slip in between. The umask may take bits from this mode, which is why it is set again by
    // fchmod.
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Just a taken name is worth another try; an error such as a missing folder would meet the
      // next name too.
      if (errno == EEXIST) continue;
      return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    // The added 1 copies the NUL.
    std::memcpy(path, name, static_cast<size_t>(written) + 1);
    if (deleteAtExit) {
      std::lock_guard<std::mutex> lock(PagesMutex());
      Pages().push_back(host);
    }
    return true;
  }
  // All 65536 names are taken.
  return false;
}

bool CreateTemporaryPage(char* path, size_t size) {
  return CreateTemporaryFile(path, size, "KVW", "htm", true);
}

bool WriteTemporaryPage(const char* path, std::string_view text) {
  if (!path || !*path) return false;
  std::string bytes;
  // Room for about one line feed in sixteen characters; this saves reallocations and does not
  // limit the text.
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    // "A\nB" has three bytes and becomes four.
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  // The page was made by CreateTemporaryPage, the user's alone.
  WriteTextFile(path, bytes);
  return true;
}

void DeleteTemporaryPages() {
  // Held until the list is cleared, so a page added by another thread meanwhile cannot be dropped
  // from the list without being deleted.
  std::lock_guard<std::mutex> lock(PagesMutex());
  for (const std::string& page : Pages()) ::unlink(page.c_str());
  // A second call finds an empty list and does nothing; pages made later start a new one.
  Pages().clear();
}

int WriteWebAnalysisForm(const uint8_t* hardware, const uint8_t* deviceId,
                         const uint8_t* counterBlock, const PrinterPortInfo* printer,
                         const uint8_t* engine, char* path, size_t size) {
  // The file is made first, so without one no text is built. The page is then put together in
  // memory and written in one go at the end.
  if (!CreateTemporaryPage(path, size)) return 0;
  char address[100] = {};
  CISStringList names;
  GetAllSupportedRealnames(&names);
  if (const char* first = names.Find(1))
    GetStrDataFromSPC(first, kWebAnalysisAddressItem, address, sizeof address);

  std::string page =
      "<HTML>\n<HEAD>\n<SCRIPT LANGUAGE=\"JavaScript\"> <!--\n// -->\n</SCRIPT>\n</HEAD>\n"
      "<BODY OnLoad=\"document.webanalyze.submit()\" >\n";
  page += "<FORM name=\"webanalyze\" action=\"" + EscapeHtmlAttribute(address) +
          "\" method=\"post\">\n";

  // The record's own model comes first; the driver's name stands in when there is no record or its
  // field is blank.
  std::string model = hardware ? Field(hardware, kModelAt, kModelSize) : std::string();
  if (model.empty() && printer)
    model = std::string(printer->fRealName, strnlen(printer->fRealName, sizeof printer->fRealName));
  if (!model.empty()) AddField(page, "printer_model", "pid", model);
  if (hardware) {
    const std::string date = Field(hardware, kDateAt, kDateSize);
    if (!date.empty()) AddField(page, "bod", "bid", date);
    const std::string serial = Field(hardware, kSerialAt, kSerialSize);
    if (!serial.empty()) AddField(page, "serial_no.", "sid", serial);
  }
  if (engine) {
    // Copied out because the count's place in a byte buffer need not be aligned for a 32-bit read.
    // It is posted as a signed number, so 0xFFFFFFFF appears as "-1".
    uint32_t pages = 0;
    std::memcpy(&pages, engine + kPageCountAt, sizeof pages);
    AddField(page, "total_pages", "tid", std::to_string(static_cast<int32_t>(pages)));
  }
  // Unlike the other texts, the firmware is not tested for being empty: a blank field still posts
  // its pair, with "ffff" as the check.
  if (hardware)
    AddField(page, "firmwareversion.", "fid", Field(hardware, kFirmwareAt, kFirmwareSize));
  const std::string language = ToolboxString(kLanguageString, 80);
  if (!language.empty()) AddField(page, "language", "lid", language);
  if (deviceId) {
    // Byte 0 is not part of the text.
    const std::string id = Field(deviceId, 1, kDeviceIdRecord - 1);
    if (!id.empty()) AddField(page, "device_id", "did", id);
  }
  const std::string version = ToolboxString(kVersionString, 20);
  if (!version.empty()) AddField(page, "ver_toolbox", "vid", version);
  if (counterBlock) {
    std::string hex;
    // Three characters for each byte, 1536 in all.
    hex.reserve(3 * kCounterBlockSize);
    for (size_t i = 0; i < kCounterBlockSize; ++i) {
      // Two digits, a space and the NUL.
      char group[4];
      // Starts at the block's byte 1. The space after the last group stays and is part of the
      // checked text.
      std::snprintf(group, sizeof group, "%02x ", counterBlock[1 + i]);
      hex += group;
    }
    // AddField is not used because this value has a line break in front of it. It holds
    // hexadecimal digits and spaces alone, so there is nothing to escape.
    page += "<input name=\"nvram\" type=\"hidden\"\n value=\"" + hex + "\">\n";
    // The digits are posted in lower case but checked in upper case, "0A " for a posted "0a ".
    page += "<input name=\"nid\" type=\"hidden\" value=\"" + CheckText(Upper(hex)) + "\">\n";
  }
  page += "</FORM>\n</BODY>\n</HTML>\n";
  return WriteTemporaryPage(path, page) ? 1 : 0;
}

// --- The usage, support and order-supplies pages ------------------------

namespace {

constexpr char kToolboxKey[] = "SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\";

// One service: the registry value that may name its host, the host used otherwise, and the fixed
// path.
struct ServiceAddress {
  const char* fValue;
  const char* fHost;
  const char* fPath;
};
// Indexed by WebService, so the rows must keep the order of that enum.
constexpr ServiceAddress kServices[] = {
    {"UsageHost", "usage.kelvane.example", "/cvd4400/odometer.php"},
    {"SupportHost", "support.kelvane.example", "/post-embed/myprinter"},
    {"SuppliesHost", "supplies.kelvane.example", "/go/ordersupplies-na"},
};

bool IsHostText(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':')
      return false;
  return true;
}

// `limit` counts characters and the size handed on is one larger: 511 asks for 512.
std::string Str(UINT id, int limit) { return ToolboxString(id, limit + 1); }
std::string Html(UINT id, int limit = 511) { return EscapeHtmlAttribute(Str(id, limit)); }

// RemoveAmpersands edits a NUL-ended buffer in place, hence the copy. It must run before the
// escaping, or it would meet the ampersands of the escapes themselves.
std::string TitleText(UINT id) {
  std::string title = Str(id, 511);
  std::vector<char> text(title.begin(), title.end());
  text.push_back('\0');
  RemoveAmpersands(text.data());
  return EscapeHtmlAttribute(text.data());
}

// The printer-information document as the worker wrote it; false when it
// is missing or cannot be read.
bool ReadDocument(std::string& text) {
  char path[kPrinterInfoPathSize] = {};
  if (!GetPrinterInfoFilePath(path)) return false;
  size_t length = 0;
  std::unique_ptr<char[]> bytes = ReadTextFile(path, &length);
  if (!bytes) return false;
  // Takes the length read and does not stop at a NUL.
  text.assign(bytes.get(), length);
  return true;
}

// Puts the method right after the first such tag, so "<Access_Method></Access_Method>" becomes
// "<Access_Method>usagetrail</Access_Method>". Without the tag the text stays as it is. It must
// run before the document is escaped, as the tag is searched for in its plain form.
void InsertAccessMethod(std::string& text, const char* method) {
  constexpr std::string_view kTag = "<Access_Method>";
  const size_t at = text.find(kTag);
  if (at != std::string::npos) text.insert(at + kTag.size(), method);
}

// The value starts with a line feed before the document, which whoever reads the field back has to
// expect.
std::string HiddenDocument(const char* name, const std::string& text) {
  return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"\n" +
         EscapeHtmlAttribute(text) + "\">\n";
}

void OpenPage(const char* path) {
  ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}

// The head and the form of the two visible pages (steps 1 to 3).
std::string VisiblePageHead(UINT title, const std::string& action) {
  // Leaves the form, the table and a cell open. ButtonRow closes that cell and starts the button
  // row, and SubmitRow closes the rest, so the three must be used in this order.
  return "<HTML><HEAD><TITLE>" + TitleText(title) +
         "</TITLE>\n<SCRIPT LANGUAGE=\"JavaScript\" TYPE=\"text/javascript\">"
         "function fncOnClick()\n{\nclose();\n}\n</SCRIPT></HEAD>\n"
         "<BODY BGCOLOR=\"#FFFFFF\"><center>\n<FORM ACTION=\"" +
         EscapeHtmlAttribute(action) +
         "\" METHOD=\"POST\"><table width=\"480\" border=\"0\" cellspacing=\"0\" "
         "cellpadding=\"0\">\n<tr><td colspan=\"3\"><div align=\"justify\"><br><br><br><font "
         "face=\"Helvetica,Arial\" color=\"#000000\" size=\"2\"><P>\n";
}

// The close and disclaimer buttons (steps 5 and 6); false without the
// disclaimer page.
bool ButtonRow(std::string& page, int disclaimerLimit) {
  const std::string close = Html(3095);
  const std::string disclaimerButton = Html(3096, 63);
  char disclaimer[300] = {};
  // Made before anything is appended, so on failure the caller's page is unchanged.
  if (!WriteDisclaimerPage(disclaimer, sizeof disclaimer, disclaimerLimit)) return false;
  // In a script string a backslash starts an escape, so a folder beginning with "t" would turn
  // into a tab.
  BackslashesToSlashes(disclaimer);
  // The page's path goes into a script string inside a quoted attribute:
  // a folder with spaces stays one attribute.
  page +=
      "</div></td></tr><tr><td>&nbsp;</td></tr><tr><td align=\"left\" width=\"22%\"><INPUT "
      "type=\"button\" name=\"Close This Window\" onClick=\"fncOnClick()\" value=\"" +
      close +
      "\"></td><td align=\"center\" width=\"41%\"><INPUT type=\"button\" name=\"Disclaimer\" "
      "onClick=\"window.open(&quot;" +
      EscapeHtmlAttribute(disclaimer) + "&quot;)\" value=\"" + disclaimerButton +
      "\"></td><td align=\"right\" width=\"36%\">";
  return true;
}

std::string SubmitRow() {
  return "<INPUT type=\"submit\" name=\"Submit Information\" value=\"" + Html(3097) +
         "\">&nbsp;</td></tr></table></FORM></center></BODY></HTML>\n";
}

std::string Bold(UINT id) { return "&nbsp;<B>" + Html(id) + "</B>&nbsp;"; }

}  // namespace

std::string ToolboxServiceHost(const char* setting, const char* fallback) {
  // The fallback stands unless the value can be read, is a plain string and looks like a host.
  std::string host = fallback;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kToolboxKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    char value[256] = {};
    DWORD type = 0;
    // One byte is held back, so the buffer ends in a zero even if the stored text has none. A
    // longer value makes the query fail and the fallback is used.
    DWORD size = sizeof value - 1;
    if (RegQueryValueExA(key, setting, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && IsHostText(std::string(value, strnlen(value, size))))
      host.assign(value, strnlen(value, size));
    RegCloseKey(key);
  }
  return host;
}

std::string WebServiceAddress(WebService service) {
  const ServiceAddress& s = kServices[static_cast<int>(service)];
  return "https://" + ToolboxServiceHost(s.fValue, s.fHost) + s.fPath;
}

bool OpenUsageForm(const std::string& address) {
  char path[300] = {};
  if (!CreateTemporaryPage(path, sizeof path)) return false;
  std::string text;
  // The page's file exists by now; on failure it is not opened and waits for DeleteTemporaryPages.
  if (!ReadDocument(text)) return false;
  // The support service is recognised by comparing addresses, so `address` must come from
  // WebServiceAddress for that match to work.
  InsertAccessMethod(
      text, address == WebServiceAddress(WebService::kSupport) ? "kv_quickaid" : "usagetrail");
  MarkAutosend(text);
  // The page shows nothing to click: it submits itself as soon as it has loaded.
  std::string page =
      "<HTML>\n<HEAD>\n<SCRIPT LANGUAGE=\"JavaScript\">\n</SCRIPT>\n</HEAD>"
      "\n\n<BODY OnLoad=\"document.theForm.submit()\">\n"
      "\n<FORM name=\"theForm\" action=\"" +
      EscapeHtmlAttribute(address) + "\" method=\"POST\">\n";
  page += HiddenDocument("XML_string", text);
  page += "</FORM></BODY></HTML>\n";
  if (!WriteTemporaryPage(path, page)) return false;
  OpenPage(path);
  return true;
}

bool OpenSupportForm() {
  char path[300] = {};
  if (!CreateTemporaryPage(path, sizeof path)) return false;
  std::string page = VisiblePageHead(2950, WebServiceAddress(WebService::kSupport));
  page += Html(3085) + "<P>" + Html(3086, 1023);
  page += "&nbsp;&nbsp;<a target=\"_blank\" href=\"" + Html(3105) +
          "\"><font face=\"Helvetica,Arial\" size=\"2\">" + Html(3087) + "</font></a><P>";
  page += Html(3088) + Bold(3089) + Html(3090) + Bold(3091) + Html(3090) + Bold(3091) + Html(3092) +
          Bold(3093) + "&nbsp;" + Html(3094);
  // Runs before the document is read, so a disclaimer page may be made even when the support page
  // is not opened.
  if (!ButtonRow(page, 1023)) return false;
  std::string text;
  if (!ReadDocument(text)) return false;
  InsertAccessMethod(text, "kv_quickaid");
  MarkAutosend(text);
  page += HiddenDocument("XML_string", text) + SubmitRow();
  if (!WriteTemporaryPage(path, page)) return false;
  OpenPage(path);
  return true;
}

// Keeps everything up to the opening of the device configuration, then the printer section and the
// supplies section. Whatever else stands in the configuration or after the supplies, such as
// usage, is left out.
std::string SupplySections(const std::string& document) {
  // Returns the text from `from` through the end marker, the marker included: over "a<b>c", from 0
  // to "<b>" gives "a<b>". A start or end that was not found gives an empty text.
  auto upTo = [&document](size_t from, std::string_view end) -> std::string {
    if (from == std::string::npos) return {};
    const size_t at = document.find(end, from);
    return at == std::string::npos ? std::string() : document.substr(from, at + end.size() - from);
  };
  const std::string head = upTo(0, "<Device_Configuration>");
  const std::string printer =
      upTo(document.find("<Printer_Information>"), "</Printer_Information>");
  const std::string supplies =
      upTo(document.find("<Supplies_Information>"), "</Supplies_Information>");
  if (head.empty() || printer.empty() || supplies.empty()) return {};
  // The two closing tags were cut off with the parts left out and are put back, so the tags still
  // pair up.
  return head + printer + "</Device_Configuration>" + supplies + "</Printers>";
}

bool OpenSupplyOrderForm() {
  char path[256] = {};
  if (!CreateTemporaryPage(path, sizeof path)) return false;
  // Read once, so the form's action and the visible link below cannot differ if the setting
  // changes meanwhile.
  const std::string address = WebServiceAddress(WebService::kSupplyOrder);
  std::string page = VisiblePageHead(2951, address);
  page += Html(3106) + "<P>" + Html(3107) + "<P>" + Html(3108);
  page += "&nbsp;&nbsp;<a target=\"_blank\" href=\"" + EscapeHtmlAttribute(address) +
          "\"><font face=\"Helvetica,Arial\" size=\"2\">" + Html(3109) + "</font></a>" + Html(3110);
  if (!ButtonRow(page, 511)) return false;
  std::string text;
  if (!ReadDocument(text)) return false;
  const std::string supplies = SupplySections(text);
  // With a section missing there is nothing fit to order from, so the page is not opened.
  if (supplies.empty()) return false;
  page += HiddenDocument("XMLSupplies", supplies) + SubmitRow();
  if (!WriteTemporaryPage(path, page)) return false;
  OpenPage(path);
  return true;
}

bool WriteDisclaimerPage(char* path, size_t size, int limit) {
  if (!CreateTemporaryPage(path, size)) return false;
  const std::string title = TitleText(3096);
  std::string page = "<HTML><HEAD><TITLE>" + title +
                     "</TITLE>\n<SCRIPT LANGUAGE=\"JavaScript\" TYPE=\"text/javascript\">"
                     "function fncOnClick()\n{\nclose();\n}</SCRIPT></HEAD>\n"
                     "<BODY BGCOLOR=\"#FFFFFF\"><center><FORM><table width=\"480\" border=\"0\" "
                     "cellspacing=\"0\" cellpadding=\"0\"><tr><td colspan=\"2\" "
                     "align=\"center\"><font size=\"5\" face=\"Helvetica,Arial\"><b>" +
                     title +
                     "</b></font></td></tr><tr><td colspan=\"2\"><div align=\"justify\"><br><font "
                     "size=\"2\" face=\"Helvetica,Arial\">\n<p>";
  // `limit` applies to the running text; the link's address and the button keep the default of
  // 511.
  page += Html(3098, limit) + "&nbsp;&nbsp;<a target=\"_blank\" href=\"" + Html(3105) + "\">" +
          Html(3099, limit) + "</a>" + Html(3100, limit);
  for (UINT id : {3101u, 3102u, 3103u}) page += "<P>" + Html(id, limit);
  page +=
      "</font></div></td></tr><tr><td>&nbsp;</td></tr><tr><td align=\"right\" "
      "width=\"32%\"><INPUT type=\"button\" name=\"CloseWindow\" onClick=\"fncOnClick()\" "
      "value=\"" +
      Html(3104) + "\"></td></tr></table></form></BODY></HTML>";
  return WriteTemporaryPage(path, page);
}

// A number other than 1 to 3 does nothing. The forms' results are dropped, so a failure shows just
// as a page that does not open.
void CToolboxApp::OpenUsageJobForm(uint32_t job) {
  switch (job) {
    case 1:
      OpenUsageForm(WebServiceAddress(WebService::kUsageReport));
      break;
    case 2:
      OpenSupportForm();
      break;
    case 3:
      OpenSupplyOrderForm();
      break;
    default:
      break;
  }
}
