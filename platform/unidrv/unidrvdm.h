// The universal driver's device mode: the public part, then the driver's
// private part, which opens with the word "PRIV" and carries each
// plug-in's block after it. Byte layout of the private part:
//   0 u32 0x56495250 ("PRIV")  4 u16 version 1  6 u16 0
//   8 u32 bytes of plug-in blocks that follow
//   12 the plug-in's block: its 12-byte OEM_DMEXTRAHEADER (size with the
//      header, signature, version), then the plug-in's own fields
#pragma once

#include <cstddef>

#include "platform/win32/base/windef.h"

inline constexpr DWORD kUniDrvPrivSignature = 0x56495250;
inline constexpr WORD kUniDrvPrivVersion = 1;
inline constexpr size_t kUniDrvPrivHeader = 12;

struct UNIDRV_PRIVATE_HEADER {
  DWORD dwSignature;
  WORD wVersion;
  WORD wReserved;
  DWORD dwOemBytes;
};
static_assert(sizeof(UNIDRV_PRIVATE_HEADER) == kUniDrvPrivHeader);
