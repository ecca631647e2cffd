// Debugger output of the stand-in layer: OutputDebugStringA is captured in
// memory (at least the last 64 KiB) so that tests and hosts can read the trace.
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

void OutputDebugStringA(LPCSTR text);

// The captured text since the last take, and clears it.
std::string KvTakeDebugOutput();
