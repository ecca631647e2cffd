// UTF-16 text helpers of the stand-in layer: conversions and the system's
// case-insensitive name comparison.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/base/windef.h"

// Length of a NUL-terminated wide text; 0 for null.
size_t KvWideLength(const WCHAR* text);

// The text of a possibly null wide pointer.
std::u16string KvWide(const WCHAR* text);

// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD) and back.
std::string KvToUtf8(std::u16string_view text);
std::u16string KvFromUtf8(std::string_view text);

// Case-insensitive equality and ordering of names (ASCII letters fold).
bool KvNameEquals(std::u16string_view a, std::u16string_view b);

// Host path of a Windows-style path: backslashes become slashes.
std::string KvHostPath(std::u16string_view path);

// Copies text with its NUL into a buffer of `capacity` characters; answers
// false (writing nothing) when it does not fit.
bool KvCopyWide(std::u16string_view text, WCHAR* buffer, size_t capacity);
