// The bus library's resources (compiled from kvbus.rct), entered into the
// module at the path, or into the program's own module.
#pragma once

#include <string_view>

void RegisterBusResources(std::u16string_view module);
void RegisterBusResources();
