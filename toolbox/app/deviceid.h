// The printer's IEEE 1284 device identifier as the toolbox reads it: key
// and value tokens between ':' and ';'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CPrinterStatus;
class CPrinterLink;

// The tokens of the text split at every ':' and ';', empty ones skipped.
std::vector<std::string_view> DeviceIdTokens(std::string_view id);

// The identifier text of query 136 (from byte 1 of the record, up to its
// NUL); false, with an empty text, when the printer does not answer.
bool ReadDeviceId(CPrinterLink& link, std::string& id);
bool ReadDeviceId(CPrinterStatus& status, std::string& id);
