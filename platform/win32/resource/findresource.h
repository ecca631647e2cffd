// The system's language-neutral resource look-up: the form most programs
// call when they leave the choice of language to the system.
#pragma once

#include "platform/win32/resource/resource.h"

using LPCSTR = const char*;

inline LPCSTR MAKEINTRESOURCEA(WORD id) {
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}

// The resource in the neutral language, else the user's interface
// language, else the first language the module has; names and types by
// number only. Null (with the last error) when there is none.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
