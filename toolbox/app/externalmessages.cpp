// Queries of other programs and the help-id section.
#include "toolbox/app/externalmessages.h"

#include <cstring>

#include "platform/win32/window/windowansi.h"
#include "support/lebytes.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/bus/busrecords.h"

namespace {

constexpr uint16_t kQueryInk = 113;
constexpr uint32_t kInkRecordSize = 240;
constexpr uint16_t kQueryDuplexer = 146;
constexpr uint32_t kDuplexerRecordSize = 16;

std::string ClassOf(HWND window) {
  const std::u16string wide = kvwin::WindowClass(window);
  std::string out;
  // A class name with characters outside ASCII gets question marks, so it cannot equal
  // kUsageAgentClass, which has none.
  for (char16_t c : wide) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

}  // namespace

ULONG_PTR ReadCopyDataPort(const COPYDATASTRUCT* data, char* port, size_t size) {
  if (!port || size == 0) return 0;
  port[0] = 0;
  if (!data || data->dwData < kCopyDataFirstKind || data->dwData > kCopyDataLastKind ||
      !data->lpData)
    return 0;
  // The name must end inside the bytes the sender gave.
  const auto* bytes = static_cast<const char*>(data->lpData);
  const void* nul = std::memchr(bytes, 0, data->cbData);
  if (!nul) return 0;
  const size_t length = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
  // The NUL needs a place too: a buffer of 256 takes names of up to 255 characters.
  if (length >= size) return 0;
  std::memcpy(port, bytes, length + 1);
  return data->dwData;
}

LRESULT AnswerCopyData(ULONG_PTR kind, CPrinterStatus& status) {
  if (kind == kCopyDataInkLevel) {
    uint8_t record[kInkRecordSize] = {};
    if (!status.Query(kQueryInk, record, sizeof record) || !(record[4] & 0x08)) return 0;
    // Adding 1 keeps 0 free for no answer. The word 0x00A12345 shifted right by 20 gives 10, so
    // the reply is 11; the low 20 bits are dropped.
    return static_cast<LRESULT>((LoadU32(record + 168) >> 20) + 1);
  }
  if (kind == kCopyDataDuplexer) {
    uint8_t record[kDuplexerRecordSize] = {};
    if (!status.Query(kQueryDuplexer, record, sizeof record)) return 0;
    // Gives 1 or 2, so a clear bit still differs from a failed query.
    return (record[8] & 1) + 1;
  }
  return 0;
}

LRESULT OnCopyData(const COPYDATASTRUCT* data, const std::vector<StatusOfPort>& statuses) {
  char port[256];
  const ULONG_PTR kind = ReadCopyDataPort(data, port, sizeof port);
  if (!kind) return 0;
  for (const auto& [record, status] : statuses) {
    if (!record || !status) continue;
    // The field size bounds the comparison, and case counts. The first match settles the query,
    // even when its object answers 0.
    if (strncmp(record->fPortName, port, sizeof record->fPortName) != 0) continue;
    return AnswerCopyData(kind, *status);
  }
  return 0;
}

int AnswerUsageAgent(HWND from, bool statusStarted) {
  if (!IsWindow(from) || ClassOf(from) != kUsageAgentClass) return 0;
  PostMessageA(from, kMsgAgentAnswer, statusStarted ? 1 : 0, 0);
  return 1;
}

std::vector<HelpIdEntry> ParseHelpIdSection(const char* section, size_t size) {
  std::vector<HelpIdEntry> out;
  if (!section) return out;
  // An empty entry ends the section, so a NUL in the first byte gives an empty list.
  for (size_t at = 0; at < size && section[at];) {
    const char* entry = section + at;
    const void* nul = std::memchr(entry, 0, size - at);
    const size_t length =
        nul ? static_cast<size_t>(static_cast<const char*>(nul) - entry) : size - at;
    const std::string text(entry, length);
    // For an entry cut off by the end, this moves past size and ends the loop before section[at]
    // is read.
    at += length + 1;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    uint32_t id = 0;
    // Reading stops at the first character that is not a digit: 12ab gives 12 and abc gives 0.
    for (size_t i = equals + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      id = id * 10 + static_cast<uint32_t>(text[i] - '0');
    out.push_back({text.substr(0, equals), id});
  }
  return out;
}
