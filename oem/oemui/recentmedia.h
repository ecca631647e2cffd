// The recently used media types a device mode keeps for the media-type
// short list: three name slots, oldest first, each at most 49 characters.
#pragma once

#include <string>

#include "oem/shared/oemdevmode.h"

using RecentMediaSlot = BYTE[kOemShortNameChars * 2];
using RecentMediaSlots = RecentMediaSlot[3];

// A slot's name, cut to 49 characters when it was stored without its
// terminator.
std::u16string RecentMediaName(const RecentMediaSlot& slot);
// Whether a non-empty slot holds `name`.
bool IsRecentMediaName(const RecentMediaSlots& slots, const std::u16string& name);
// `name` goes into the first empty slot; when all three are full the oldest
// goes and the others move up, and `name` takes the last.
void EnterRecentMediaName(RecentMediaSlots& slots, const std::u16string& name);
