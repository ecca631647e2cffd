// Texts of the pages: a string of the resource module, and the settings'
// 8-bit strings to and from the pages' wide strings.
#pragma once

#include <cstdint>
#include <string>

// The string of the id (empty when the resource module has none).
std::u16string UIText(uint32_t id);
std::string NarrowText(const std::u16string& text);
std::u16string WideText(const std::string& text);
