// Combo box notifications beyond those of controls.h, and the extended
// combo box ("ComboBoxEx32") with its image list.
#pragma once

#include "platform/win32/window/controls.h"

inline constexpr WORD CBN_DROPDOWN = 7;
