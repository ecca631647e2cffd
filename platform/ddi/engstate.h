// State shared by the stand-in engine's own units (not for callers).
#pragma once

#include <string>

namespace kvddi {

void AddDebugLine(std::string line);
void ResetPool();
void ResetDebugLines();
void ResetPrint();
void ResetClock();
void ResetNative();

}  // namespace kvddi
