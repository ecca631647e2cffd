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
#include <mutex>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/bus/busrecords.h"
#include "toolbox/services/captable.h"
#include "toolbox/services/services.h"

namespace {

constexpr uint16_t kArcPolynomial = 0xA001;
constexpr int kWebAnalysisAddressItem = 28;
constexpr UINT kLanguageString = 1592;
constexpr UINT kVersionString = 1593;
// Fields of the hardware record (query 109) and the engine record (117).
constexpr size_t kSerialAt = 8, kSerialSize = 32;
constexpr size_t kModelAt = 40, kModelSize = 64;
constexpr size_t kFirmwareAt = 104, kFirmwareSize = 64;
constexpr size_t kDateAt = 172, kDateSize = 64;
constexpr size_t kPageCountAt = 4;
constexpr size_t kDeviceIdRecord = 262;
constexpr size_t kCounterBlockSize = 512;

std::mutex& PagesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::string>& Pages() {
  static std::vector<std::string> pages;
  return pages;
}

// A NUL-ended text of the record's field.
std::string Field(const uint8_t* record, size_t at, size_t size) {
  const char* text = reinterpret_cast<const char*>(record + at);
  return std::string(text, strnlen(text, size));
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A hidden field and its check field over the upper-cased value.
void AddField(std::string& page, const char* name, const char* check, const std::string& value) {
  page += "<input name=\"" + std::string(name) + "\" type=\"hidden\" value=\"" +
          EscapeHtmlAttribute(value) + "\">\n";
  page += "<input name=\"" + std::string(check) + "\" type=\"hidden\" value=\"" +
          CheckText(Upper(value)) + "\">\n";
}

}  // namespace

uint16_t Crc16Update(uint16_t crc, uint8_t byte, uint16_t polynomial) {
  for (int bit = 0; bit < 8; ++bit) {
    const bool differs = ((crc ^ byte) & 1) != 0;
    crc = static_cast<uint16_t>(crc >> 1);
    if (differs) crc ^= polynomial;
    byte = static_cast<uint8_t>(byte >> 1);
  }
  return crc;
}

int32_t ComputeCheckValue(const char* text, size_t length) {
  if (!text || length == 0) return -1;
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i)
    crc = Crc16Update(crc, static_cast<uint8_t>(text[i]), kArcPolynomial);
  return crc == 0 ? -1 : crc;
}

std::string CheckText(std::string_view upperCased) {
  char text[8];
  std::snprintf(
      text, sizeof text, "%x",
      static_cast<unsigned>(ComputeCheckValue(upperCased.data(), upperCased.size())) & 0xFFFFu);
  return text;
}

bool CreateTemporaryPage(char* path, size_t size) {
  if (!path || size == 0) return false;
  path[0] = 0;
  char folder[256];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  if (n == 0 || n >= sizeof folder) return false;
  static std::atomic<unsigned> next{0};
  const unsigned start = GetTickCount() + next.fetch_add(1);
  // A fresh name each time: a file already there, whoever made it, is
  // never opened, truncated or followed.
  for (unsigned i = 0; i < 0x10000; ++i) {
    char name[300];
    const int written =
        std::snprintf(name, sizeof name, "%sKVW%X.htm", folder, (start + i) & 0xFFFFu);
    if (written <= 0 || static_cast<size_t>(written) >= size) return false;
    const std::string host = KvHostPath(KvAnsiToWide(name));
    const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    std::memcpy(path, name, static_cast<size_t>(written) + 1);
    std::lock_guard<std::mutex> lock(PagesMutex());
    Pages().push_back(host);
    return true;
  }
  return false;
}

bool WriteTemporaryPage(const char* path, std::string_view text) {
  if (!path || !*path) return false;
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  // The page was made by CreateTemporaryPage, the user's alone.
  WriteTextFile(path, bytes);
  return true;
}

void DeleteTemporaryPages() {
  std::lock_guard<std::mutex> lock(PagesMutex());
  for (const std::string& page : Pages()) ::unlink(page.c_str());
  Pages().clear();
}

int WriteWebAnalysisForm(const uint8_t* hardware, const uint8_t* deviceId,
                         const uint8_t* counterBlock, const PrinterPortInfo* printer,
                         const uint8_t* engine, char* path, size_t size) {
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
    uint32_t pages = 0;
    std::memcpy(&pages, engine + kPageCountAt, sizeof pages);
    AddField(page, "total_pages", "tid", std::to_string(static_cast<int32_t>(pages)));
  }
  if (hardware)
    AddField(page, "firmwareversion.", "fid", Field(hardware, kFirmwareAt, kFirmwareSize));
  const std::string language = ToolboxString(kLanguageString, 80);
  if (!language.empty()) AddField(page, "language", "lid", language);
  if (deviceId) {
    const std::string id = Field(deviceId, 1, kDeviceIdRecord - 1);
    if (!id.empty()) AddField(page, "device_id", "did", id);
  }
  const std::string version = ToolboxString(kVersionString, 20);
  if (!version.empty()) AddField(page, "ver_toolbox", "vid", version);
  if (counterBlock) {
    std::string hex;
    hex.reserve(3 * kCounterBlockSize);
    for (size_t i = 0; i < kCounterBlockSize; ++i) {
      char group[4];
      std::snprintf(group, sizeof group, "%02x ", counterBlock[1 + i]);
      hex += group;
    }
    page += "<input name=\"nvram\" type=\"hidden\"\n value=\"" + hex + "\">\n";
    page += "<input name=\"nid\" type=\"hidden\" value=\"" + CheckText(Upper(hex)) + "\">\n";
  }
  page += "</FORM>\n</BODY>\n</HTML>\n";
  return WriteTemporaryPage(path, page) ? 1 : 0;
}
