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

// Puts the program's resources in place, as its image carries them: the
// string table (messages 2 to 7) in 24 languages and the group icon
// "SCRUB_ICON". Done once at start.
void RegisterScrubResources();

// A message from the string table in a language (its LANGID), falling back on
// the language's primary language with its default sublanguage and then on
// English (1033).
std::u16string ScrubText(int id, WORD language);

}  // namespace kvscrub
