// The error device.
#include "render/device/errordevice.h"

// The base gets a null first argument and fixed names, so nothing of the wrapped device's identity
// is copied into this object. The caller's pointer is empty afterwards.
GErrorDevice::GErrorDevice(std::unique_ptr<GNTDevice> wrapped)
    : GNTDevice(nullptr, u"Error Device Name", u"Error Model Name", u"Error Port Name", 0),
      fWrapped(std::move(wrapped)) {}

GErrorDevice::~GErrorDevice() = default;

// The parameters are unnamed because none is read or written: the caller's output buffers keep
// what they held, so they carry no result after this failure.
BOOL GErrorDevice::EnablePDEV(NTPdev*, const DEVMODEW*, const WCHAR*, ULONG, HSURF*, ULONG, ULONG*,
                              ULONG, DEVINFO*, HDEV, const WCHAR*, HANDLE) {
  return Fail<BOOL>(0);
}
BOOL GErrorDevice::ResetPDEV(GNTDevice*) { return Fail<BOOL>(0); }
BOOL GErrorDevice::StartDoc(const WCHAR*, DWORD) { return Fail<BOOL>(0); }
// The wrapped EndDoc runs first, as Fail's argument, and its result is returned; error 14 is set
// after it and replaces the last error it left. A result of 1 can therefore come back with error
// 14 set.
BOOL GErrorDevice::EndDoc(FLONG flags) { return Fail(fWrapped->EndDoc(flags)); }
BOOL GErrorDevice::StartPage(SURFOBJ*) { return Fail<BOOL>(0); }
BOOL GErrorDevice::SendPage() { return Fail(fWrapped->SendPage()); }
BOOL GErrorDevice::TextOut(STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                           POINTL*, MIX) {
  return Fail<BOOL>(0);
}
// The three path calls answer -1 because in the driver interface 0 asks the engine to draw the
// path itself in simpler calls, whereas -1 reports an error.
int32_t GErrorDevice::StrokePath(PathRecord&, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                                 MIX) {
  return Fail<int32_t>(-1);
}
int32_t GErrorDevice::FillPath(PathRecord&, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return Fail<int32_t>(-1);
}
int32_t GErrorDevice::StrokeAndFillPath(PathRecord&, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                        BRUSHOBJ*, POINTL*, MIX, FLONG) {
  return Fail<int32_t>(-1);
}
int32_t GErrorDevice::Paint(CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) { return Fail<int32_t>(0); }
BOOL GErrorDevice::BitBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                          BRUSHOBJ*, POINTL*, ROP4) {
  return Fail<BOOL>(0);
}
BOOL GErrorDevice::StretchBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*,
                              RECTL*, RECTL*, POINTL*, ULONG) {
  return Fail<BOOL>(0);
}
BOOL GErrorDevice::CopyBits(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) {
  return Fail<BOOL>(0);
}
BOOL GErrorDevice::RealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
  return Fail<BOOL>(0);
}
ULONG GErrorDevice::Escape(ULONG, ULONG, PVOID, ULONG, PVOID) { return Fail<ULONG>(0); }
ULONG GErrorDevice::DrawEscape(ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID) { return Fail<ULONG>(0); }
ULONG GErrorDevice::FontManagement(FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) {
  return Fail<ULONG>(0);
}
BOOL GErrorDevice::StartBanding(POINTL*) { return Fail<BOOL>(0); }
BOOL GErrorDevice::NextBand(POINTL*) { return Fail<BOOL>(0); }
