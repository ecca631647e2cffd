// The machine's ANSI code page (1252) of the stand-in layer's A calls,
// converted with iconv: an unmapped character becomes '?' one way and
// U+FFFD the other.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string KvWideToAnsi(std::u16string_view text);
std::u16string KvAnsiToWide(std::string_view text);
// The text of a possibly null ANSI pointer, widened.
std::u16string KvAnsiArg(const char* text);
// The text of a file's bytes: UTF-16LE after its byte-order mark, UTF-8
// after its mark, else ANSI.
std::u16string KvDecodeTextFile(const std::vector<uint8_t>& bytes);
// Without its leading and trailing blanks (space, tab, carriage return).
std::u16string KvTrimBlanks(std::u16string_view text);
