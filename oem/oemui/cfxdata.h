// String values of the printer's data that an imported device
// configuration left: read whole, whatever their length, into a new
// local-heap buffer (freed with LocalFree), always terminated.
#pragma once

#include "platform/win32/base/windef.h"

// The key the imported configuration's device-mode items live under.
inline constexpr char16_t kCfxDevModeItemsKey[] = u"CFXDriverData\\Printing\\DevModeItems";

// 1 and a new string of value `value` under `key`; 0 when it cannot be read.
BOOL ReadPrinterDataExString(HANDLE printer, LPCWSTR key, LPCWSTR value, LPWSTR* out);
// The same for a value of the printer's own data.
BOOL ReadPrinterDataString(HANDLE printer, LPCWSTR value, LPWSTR* out);
