// The universal driver's records that both plug-ins share: the GetInfo and
// DevMode modes and the device-mode parameter record.
#pragma once

#include "platform/win32/base/windef.h"
#include "platform/win32/base/wingdi.h"

inline constexpr DWORD OEMGI_GETSIGNATURE = 1;
inline constexpr DWORD OEMGI_GETINTERFACEVERSION = 2;
inline constexpr DWORD OEMGI_GETVERSION = 3;

inline constexpr DWORD OEMDM_SIZE = 1;
inline constexpr DWORD OEMDM_DEFAULT = 2;
inline constexpr DWORD OEMDM_CONVERT = 3;
inline constexpr DWORD OEMDM_MERGE = 4;

// In memory only; callers set cbSize to sizeof (36 on the 32-bit system,
// the least a plug-in accepts).
struct OEMDMPARAM {
  DWORD cbSize;
  void* pdriverobj;
  HANDLE hPrinter;
  HANDLE hModule;
  DEVMODEW* pPublicDMIn;
  DEVMODEW* pPublicDMOut;
  void* pOEMDMIn;
  void* pOEMDMOut;
  DWORD cbBufSize;
};
inline constexpr DWORD kOemDmParamMinSize = 36;

// The header the driver puts before each plug-in's block in its private
// part: the block's size with the header, the plug-in's signature and
// version (12 bytes, little-endian).
struct OEM_DMEXTRAHEADER {
  DWORD dwSize;
  DWORD dwSignature;
  DWORD dwVersion;
};
static_assert(sizeof(OEM_DMEXTRAHEADER) == 12);
