// The private escapes the plug-in answers, and the records they exchange
// with the other printing components.
//
// JobStorageRecord (1,140 bytes, little-endian), the answer to 3900:
//   0 user name (16 UTF-16 characters and a 0) | 34 job name (the same) |
//   68 PJL encoding index | 72 show the job-storage dialog (1) |
//   76 custom-job-name word | 80 ManualDuplexInfo (1,060 bytes:
//   512 + 512 paths, 1,024 six offsets, 1,048 manual duplex on,
//   1,052 modal, 1,056 page order)
// Escape3888Input (444 bytes): nine words at 0, a 16-bit word at 36,
//   words at 40 and 56.
// DRAWPATTERNRECT input: 12 bytes (16-bit x, y, width, height, style,
//   pattern), 20 bytes (32-bit position and size, 16-bit style and
//   pattern), 24 bytes (the same and a transform handle).
#pragma once

#include <cstddef>

#include "platform/ddi/winddi.h"

inline constexpr ULONG kEscShowManualDuplex = 3884;
inline constexpr ULONG kEscQueryPrintableArea = 3885;
inline constexpr ULONG kEscQuerySettings = 3886;
inline constexpr ULONG kEscSetPageWatermark = 3888;
inline constexpr ULONG kEscQueryJobStorage = 3900;
inline constexpr ULONG kEscDrawPatternRect = 25;
inline constexpr ULONG kEscQueryEscSupport = 8;

inline constexpr size_t kJobStorageRecordSize = 1140;
inline constexpr size_t kManualDuplexInfoSize = 1060;
inline constexpr size_t kManualDuplexInfoOffset = 80;
inline constexpr size_t kSettingsSnapshotSize = 1864;
inline constexpr size_t kEscape3888InputSize = 444;

// The plug-in's Escape hook.
ULONG OemEscape(SURFOBJ* surface, ULONG code, ULONG inputSize, PVOID input, ULONG outputSize,
                PVOID output);
