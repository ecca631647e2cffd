// Code page 1252 conversions of the spooler's ANSI calls.
#include "platform/spool/ansitext.h"

#include "platform/win32/ansi/ansicodec.h"

namespace kvspool {

std::string ToAnsi(std::u16string_view text) { return KvWideToAnsi(text); }

std::u16string FromAnsi(std::string_view text) { return KvAnsiToWide(text); }

}  // namespace kvspool
