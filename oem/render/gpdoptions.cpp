/*
 * Turns the printer description's current option keywords into table positions. ReadGpdOptionIndex
 * gets the keyword from ReadGpdOption, which asks the driver services in the ANSI code page, and
 * OptionIndex looks it up. The answer goes to UTF-16 and back to that code page before the exact,
 * case-sensitive comparison.
 */
#include "oem/render/gpdoptions.h"

#include <cstring>

#include "oem/render/driverservices.h"
#include "oem/render/oempdev.h"
#include "platform/win32/system/codepage.h"

const char* PjlEncodingName(uint32_t index) {
  return index < std::size(kPjlEncodingOptions) ? kPjlEncodingOptions[index]
                                                : kPjlEncodingOptions[0];
}

std::optional<uint32_t> OptionIndex(std::string_view option, GpdOptionTable table) {
  std::optional<uint32_t> found;
  for (size_t i = 0; i < table.size(); ++i)
    if (option == table[i]) found = uint32_t(i);
  return found;
}

std::optional<std::u16string> ReadGpdOption(PDEVOBJ device, std::u16string_view feature) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev || !pdev->driverServices) return std::nullopt;
  std::string keyword = KvToCodePage(CP_ACP, feature);
  // Counts bytes after conversion: in a double-byte code page 200 characters can become 400 bytes
  // and be refused here, although they pass the character limit in ReadGpdOptionIndex.
  if (keyword.size() > 256) return std::nullopt;
  char answer[256] = {};
  DWORD needed = 0;
  if (!ServicesGetDriverSetting(pdev->driverServices, device, keyword.c_str(), answer,
                                sizeof answer, &needed))
    return std::nullopt;
  // The answer is a terminated text inside the buffer, however long it says it is.
  std::string_view text(answer, strnlen(answer, sizeof answer));
  // An empty answer counts as no option, so callers get either nothing or a nonempty answer to
  // convert.
  if (text.empty()) return std::nullopt;
  return KvFromCodePage(CP_ACP, text);
}

std::optional<uint32_t> ReadGpdOptionIndex(PDEVOBJ device, std::u16string_view feature,
                                           GpdOptionTable table) {
  if (feature.size() > 255) return std::nullopt;
  std::optional<std::u16string> option = ReadGpdOption(device, feature);
  if (!option) return std::nullopt;
  return OptionIndex(KvToCodePage(CP_ACP, *option), table);
}
