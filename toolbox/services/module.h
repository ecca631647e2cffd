// The services library's process state: its module, the right-to-left
// flag, and the attach and detach hooks.
#pragma once

#include <string_view>

#include "platform/win32/base/windef.h"

// Keeps the module (and enters its resources), sets the right-to-left flag
// when the system locale is Arabic or Hebrew on a system newer than
// NT 4.0; always TRUE.
BOOL OnProcessAttach(HINSTANCE module);
void OnProcessDetach();
// The mirrored dialogs are used.
bool RightToLeft();

// The services' resources, compiled from the resource tables.
void RegisterServicesResources(std::u16string_view module);
