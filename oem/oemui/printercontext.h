// The current sheet's printer record: the printer's port, print processor,
// help files, attributes and servers, and the DeviceCapabilities lists
// that live while a sheet is open.
#pragma once

#include "oem/shared/oemhelper.h"
#include "platform/win32/base/windef.h"

struct PrinterContext {
  static constexpr size_t kChars = 256;
  WCHAR fPortName[kChars] = {};
  WCHAR fPrintProcessorFile[kChars] = {};
  WCHAR fDriverHelpFile[kChars] = {};
  WCHAR fFirstHelpFile[kChars] = {};  // the first ".HLP" dependent file
  DWORD fAttributes = 0;
  LPWSTR fPrintProcessor = nullptr;
  LPWSTR fServerName = nullptr;
  // The sheet's lists (local-heap blocks of the shared helpers).
  LPWSTR fPaperNames = nullptr;
  WORD* fPaperIds = nullptr;
  OemPoint* fPaperSizes = nullptr;  // tenths of a millimetre, one a paper id
  DWORD fPaperCount = 0;
  static constexpr size_t kBinNameChars = 24;  // one DC_BINNAMES entry
  LPWSTR fBinNames = nullptr;
  WORD* fBinIds = nullptr;
  DWORD fBinCount = 0;
  LPWSTR fMediaTypeNames = nullptr;
  DWORD* fMediaTypeIds = nullptr;
  DWORD fMediaTypeCount = 0;
};
