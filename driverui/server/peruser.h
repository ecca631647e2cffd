// Names of the objects a printer keeps per user, under HKEY_CURRENT_USER,
// in the key of the printer's UUID.
#pragma once

#include <string>
#include <string_view>

class GSettingsStore;

// True for the 8-4-4-4-12 hexadecimal form of a UUID and nothing else.
bool IsUuidText(std::u16string_view text);

// "???\2147483649\Software\Kelvane\KVMonolithicPrinters\" + the printer's
// "PrinterUUID" + "\" + leaf. Empty when the printer has no well-formed
// UUID: a value that is not one would reach other keys.
std::u16string PerUserObjectName(GSettingsStore* store, std::u16string_view leaf);
