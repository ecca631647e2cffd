// System parameters of the stand-in layer: the non-client metrics, whose
// message font face is the machine setting Names\MessageFont ("Tahoma" by
// default).
#pragma once

#include <string_view>

#include "platform/win32/base/wingdi.h"

inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;

// The metrics of 500 bytes (without the padded border width).
struct NONCLIENTMETRICSW {
  UINT cbSize;
  int iBorderWidth;
  int iScrollWidth;
  int iScrollHeight;
  int iCaptionWidth;
  int iCaptionHeight;
  LOGFONTW lfCaptionFont;
  int iSmCaptionWidth;
  int iSmCaptionHeight;
  LOGFONTW lfSmCaptionFont;
  int iMenuWidth;
  int iMenuHeight;
  LOGFONTW lfMenuFont;
  LOGFONTW lfStatusFont;
  LOGFONTW lfMessageFont;
};
static_assert(sizeof(NONCLIENTMETRICSW) == 500);

// SPI_GETNONCLIENTMETRICS only, into a structure whose cbSize and `size`
// are 500; ERROR_INVALID_PARAMETER otherwise.
BOOL SystemParametersInfoW(UINT action, UINT size, void* data, UINT winIni);
void KvMachineSetMessageFont(std::u16string_view face);
