// The printer's IEEE 1284 device identifier as the toolbox reads it: key
// and value tokens between ':' and ';'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CPrinterStatus;
class CPrinterLink;

// The tokens of the text split at every ':' and ';', empty ones skipped.
std::vector<std::string_view> DeviceIdTokens(std::string_view id);

// The token after the last "S" token of the identifier: its status value;
// nothing when no "S" token has one after it.
std::optional<std::string_view> FindStatusValue(std::string_view text);

// The identifier text of query 136 (from byte 1 of the record, up to its
// NUL); false, with an empty text, when the printer does not answer.
bool ReadDeviceId(CPrinterLink& link, std::string& id);
bool ReadDeviceId(CPrinterStatus& status, std::string& id);

// The number in `count` hexadecimal digits (either case) at `at` of the
// text, if all of them are there.
std::optional<uint32_t> HexField(std::string_view s, size_t at, size_t count);
