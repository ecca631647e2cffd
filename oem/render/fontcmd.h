// The font-selection command of the printer description, expanded with the
// selected device font's height and width.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unidrv/renderoem.h"

// The expanded command's room: an expansion past it is refused.
inline constexpr size_t kFontCommandCapacity = 100;

// Expands "#HEIGHT" (any case) and "#V" to the font height x 0.06 and "#H"
// to 600 x 100 / the font width, each as "%.2f"; `variable` answers a font
// variable (none when it cannot be had). None for another "#" sequence, an
// unanswered variable or an expansion of more than 100 bytes.
std::optional<std::string> ExpandFontCommand(
    std::string_view command, const std::function<std::optional<LONG>(DWORD)>& variable);

// Writes the device font's expanded selection command; false (nothing
// written) when it does not expand. A missing or empty command writes
// nothing and succeeds.
bool SendFontCmd(PDEVOBJ device, PUNIFONTOBJ font, const FINVOCATION* invocation);
