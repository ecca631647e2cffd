// The uninstaller's string table: messages 2 to 7 by language.
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

namespace kvscrub {

inline constexpr int kMsgConfirm = 2;
inline constexpr int kMsgNoChanges = 3;
inline constexpr int kMsgRemoved = 4;
inline constexpr int kMsgRestart = 5;
inline constexpr int kMsgNotRemoved = 6;
inline constexpr int kMsgNoScript = 7;

// The text of a message in a language (its LANGID), falling back on the
// language's primary language and then on English (1033).
std::u16string ScrubText(int id, WORD language);

}  // namespace kvscrub
