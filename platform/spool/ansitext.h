// Texts of the spooler's ANSI calls: the machine's ANSI code page (1252),
// converted with iconv; an unmapped character becomes '?' (or U+FFFD).
#pragma once

#include <string>
#include <string_view>

namespace kvspool {

std::string ToAnsi(std::u16string_view text);
std::u16string FromAnsi(std::string_view text);

}  // namespace kvspool
