// The universal driver's form-to-tray table "TrayFormTable" (REG_BINARY
// printer data), as the driver writes it from its form-to-tray items:
//   u16  row count (the leading word), little-endian
//   rows: UTF-16LE tray name, 0000, UTF-16LE form name, 0000, u32 flags
//   an end row of an empty tray name and an empty form name, flags 0
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/base/windef.h"

using KvTrayFormRow = std::pair<std::u16string, std::u16string>;  // tray, form

std::vector<BYTE> KvEncodeTrayFormTable(const std::vector<KvTrayFormRow>& rows);
// Writes the table into the printer's data; the status of the write.
DWORD KvWriteTrayFormTable(HANDLE printer, const std::vector<KvTrayFormRow>& rows);
