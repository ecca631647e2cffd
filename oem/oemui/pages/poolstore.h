// The stores of the Quick Set and watermark pools: binary values below a
// printer-data key, or, for a user who may not write the printer's data,
// below HKEY_CURRENT_USER "Software\Kelvane\<guid>\<key>", where <guid> is
// printer data "KVPresetRoot" "KVRestrictedUserGuid".
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

struct PoolValue {
  std::u16string name;
  std::vector<BYTE> data;
};

// The values of the printer-data key in their order of creation (none when
// the key is missing or cannot be enumerated).
std::vector<PoolValue> ReadPrinterPoolValues(HANDLE printer, LPCWSTR key);
// "Software\Kelvane\<guid>" of the printer's restricted users; false when
// the guid cannot be read.
bool UserPoolRoot(HANDLE printer, std::u16string* root);
// The values of the user's key (created when missing), by index, at most
// `limit` of them; a value that cannot be read is skipped. False when the
// guid cannot be read or the key cannot be opened.
bool ReadUserPoolValues(HANDLE printer, LPCWSTR key, size_t limit, std::vector<PoolValue>* out);
// Deletes one value of the store.
bool DeletePoolValue(HANDLE printer, bool perUser, LPCWSTR key, LPCWSTR name);
// Deletes every value of the store's key whose name `keep` does not hold.
void DeleteOtherPoolValues(HANDLE printer, bool perUser, LPCWSTR key,
                           const std::vector<std::u16string>& keep);
// "<prefix><n>" ("%s%d").
std::u16string PoolValueName(LPCWSTR prefix, long n);
