// A driver feature's current option through the parameter record of the
// sheet the plug-in serves (the driver calls its font installer and the
// external-font update while a sheet of the printer is open).
#include <cstring>
#include <string>

#include "oem/oemui/oemoperations.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/wstr.h"

BOOL OemReadDriverFeature(COemUI* ui, const char* keyword, char* text, DWORD capacity) {
  if (text && capacity) text[0] = 0;
  OEMCUIPPARAM* param = ui ? ui->FeatureRules().sheetParam : nullptr;
  if (!param || !keyword || !text || !capacity) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  const std::u16string feature = KvFromUtf8(keyword);
  LPWSTR value = nullptr;
  const bool read = GetDriverSetting(param, feature.c_str(), &value) == kOptionDone && value;
  const std::string option = read ? KvToUtf8(KvWide(value)) : std::string();
  LocalFree(value);
  if (!read || option.size() >= capacity) {
    SetLastError(read ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_DATA);
    return FALSE;
  }
  std::memcpy(text, option.c_str(), option.size() + 1);
  return TRUE;
}
