/*
 * Fills a halftone pattern buffer from numbers in the printer description's custom data.
 * HalftonePatternFromGpd fetches the text with CustomDataText, lets ParseDitherPattern build the
 * bytes in a local vector, and copies them out only when all are there. DitherPatternSize sets how
 * many values are required, so the caller must size its buffer with the same width, height and
 * count.
 */
#include "oem/render/halftone.h"

#include <algorithm>
#include <string>

#include "oem/render/driverservices.h"
#include "oem/render/oempdev.h"
#include "platform/win32/system/codepage.h"

namespace {

constexpr std::u16string_view kOpenTag = u"[KVDither]";
constexpr std::u16string_view kCloseTag = u"[/KVDither]";
constexpr DWORD kOemCustomData = 1;
constexpr DWORD kUserDefinedDither = 256;

// A decimal integer as the C runtime reads one: blanks, a sign, digits up
// to the first other character; 0 without digits.
int64_t DecimalValue(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  int64_t value = 0;
  // The cap keeps long digit runs from overflowing. It is a multiple of 256, so a capped number
  // becomes byte 0.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t{1} << 40);
  return negative ? -value : value;
}

}  // namespace

uint32_t DitherPatternSize(DWORD width, DWORD height, DWORD count) {
  uint64_t cells = uint64_t(width) * height;
  // For example, 5 x 5 gives 25 cells, padded to 28 bytes; two such patterns take 56.
  uint64_t padded = (cells + 3) / 4 * 4;
  uint64_t total = padded * count;
  return total > 0xFFFFFFFFu ? 0 : uint32_t(total);
}

bool ParseDitherPattern(std::u16string_view text, DWORD width, DWORD height, DWORD count,
                        std::vector<uint8_t>& out) {
  uint64_t needed = uint64_t(DitherPatternSize(width, height, count));
  // Size 0 can mean an empty pattern or one too large; a nonzero product marks the latter. An
  // empty pattern still needs both tags, then succeeds with no bytes.
  if (needed == 0 && uint64_t(width) * height * count != 0) return false;
  if (text.size() < needed) return false;
  size_t open = text.find(kOpenTag);
  if (open == std::u16string_view::npos) return false;
  size_t start = open + kOpenTag.size();
  size_t close = text.find(kCloseTag, start);
  if (close == std::u16string_view::npos) return false;
  std::u16string_view values = text.substr(start, close - start);
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(needed));
  // Padding bytes need values too, and surplus values are ignored. An empty item counts as 0:
  // "1,,3" gives 255, 0, 253.
  while (bytes.size() < needed && !values.empty()) {
    size_t comma = values.find(u',');
    bytes.push_back(uint8_t(-DecimalValue(values.substr(0, comma))));
    values = comma == std::u16string_view::npos ? std::u16string_view() : values.substr(comma + 1);
  }
  if (bytes.size() < needed) return false;
  out = std::move(bytes);
  return true;
}

std::optional<std::u16string> CustomDataText(PDEVOBJ device) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return std::nullopt;
  DWORD size = 0;
  // This call without a buffer only asks for the size; its result is judged by whether size stays
  // 0.
  ServicesGetGpdData(pdev->driverServices, device, kOemCustomData, nullptr, nullptr, 0, &size);
  if (size == 0) return std::nullopt;
  std::string data(size_t(size) + 1, '\0');
  DWORD again = 0;
  if (!ServicesGetGpdData(pdev->driverServices, device, kOemCustomData, nullptr, data.data(), size,
                          &again) ||
      again != size)
    return std::nullopt;
  // Stops at the first zero byte, so a terminator counted in size stays out of the text.
  return KvFromCodePage(CP_ACP, std::string_view(data.c_str()));
}

bool HalftonePatternFromGpd(PDEVOBJ device, BYTE* pattern, DWORD width, DWORD height, DWORD count) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev || !pattern) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  const auto text = CustomDataText(device);
  std::vector<uint8_t> bytes;
  if (!text || !ParseDitherPattern(*text, width, height, count, bytes)) return false;
  std::copy(bytes.begin(), bytes.end(), pattern);
  // Without a public device mode the pattern is still delivered and the call succeeds.
  if (device->pPublicDM) device->pPublicDM->dmDitherType = kUserDefinedDither;
  return true;
}
