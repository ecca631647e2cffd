// Global atoms of the stand-in layer: texts of at most 255 characters
// shared by number (0xC000 and up), counted per addition; numbers below
// 0xC000 are integer atoms whose name is "#<number>". The table is the
// process's (a second start in the same host sees it).
#pragma once

#include "platform/win32/window/winuser.h"

// 0 for a null, empty or too long name, or a full table.
ATOM GlobalAddAtomA(LPCSTR name);
ATOM GlobalFindAtomA(LPCSTR name);
// The name's length copied (cut to size - 1), 0 for an unknown atom.
UINT GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
// 0 when done (the last deletion removes it), else the atom.
ATOM GlobalDeleteAtom(ATOM atom);

namespace kvwin {
// How many string atoms exist now.
size_t GlobalAtomCount();
void ResetGlobalAtoms();
}  // namespace kvwin
