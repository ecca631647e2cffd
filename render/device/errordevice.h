// A stand-by form of the device: it takes a device's place in the driver
// server's table and fails every engine call with engine error 14, while
// the PDEV, surface, page and document can still be taken down through
// the device it wraps (and owns).
#pragma once

#include <memory>

#include "render/device/ntdevice.h"

// Overrides act in three ways: some answer a failure value through Fail, some forward to the
// wrapped device, and some return a fixed value without touching the engine error. EndDoc and
// SendPage do both of the first two.
class GErrorDevice : public GNTDevice {
 public:
  static constexpr ULONG kEngineError = 14;

  // The pointer must not be null: the forwarding calls use it without a check.
  explicit GErrorDevice(std::unique_ptr<GNTDevice> wrapped);
  ~GErrorDevice() override;

  void ResolveJobSettings() override {}
  uint32_t GetJobId() const override { return fWrapped->GetJobId(); }
  // A constant of this class; the wrapped device is not asked.
  uint16_t GetStatus() override { return 3; }

  void UpdateApplicationFlags(uint32_t) override {}
  // This and the next three answer null, so a caller that can meet this device has to check before
  // using the result.
  MPersistentObject* CreateDefaultSettings() override { return nullptr; }
  MPersistentObject* CreateCurrentSettings() override { return nullptr; }
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  MPersistentObject* QueryPrinterHelper() override { return nullptr; }
  // Forwarded so that the wrapped device, which lives on behind this one, also hears of the
  // change.
  void InvalidateMediaCache(const GPrinterKey* key) override {
    fWrapped->InvalidateMediaCache(key);
  }
  void PrepareForCache() override { fWrapped->PrepareForCache(); }

  BOOL EnablePDEV(NTPdev*, const DEVMODEW*, const WCHAR*, ULONG, HSURF*, ULONG, ULONG*, ULONG,
                  DEVINFO*, HDEV, const WCHAR*, HANDLE) override;
  BOOL ResetPDEV(GNTDevice*) override;
  uint16_t CompletePDEV(HDEV) override { return 0; }
  uint16_t DisablePDEV() override { return fWrapped->DisablePDEV(); }
  // Null is the failure answer here, and nothing reaches the wrapped device; a surface it already
  // has is still released through DisableSurface.
  HSURF EnableSurface() override { return nullptr; }
  void DisableSurface() override { fWrapped->DisableSurface(); }
  BOOL StartDoc(const WCHAR*, DWORD) override;
  BOOL EndDoc(FLONG flags) override;
  BOOL StartPage(SURFOBJ*) override;
  BOOL SendPage() override;
  BOOL TextOut(STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
               MIX) override;
  int32_t StrokePath(PathRecord&, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                     MIX) override;
  int32_t FillPath(PathRecord&, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) override;
  int32_t StrokeAndFillPath(PathRecord&, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*,
                            POINTL*, MIX, FLONG) override;
  int32_t Paint(CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX) override;
  BOOL BitBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*,
              ROP4) override;
  BOOL StretchBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*,
                  RECTL*, POINTL*, ULONG) override;
  BOOL CopyBits(SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*) override;
  BOOL RealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) override;
  ULONG Escape(ULONG, ULONG, PVOID, ULONG, PVOID) override;
  ULONG DrawEscape(ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID) override;
  ULONG FontManagement(FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) override;
  BOOL StartBanding(POINTL*) override;
  BOOL NextBand(POINTL*) override;

  // Borrowed: this object keeps ownership, and the pointer dies with it.
  GNTDevice* GetWrapped() const { return fWrapped.get(); }

 private:
  // Sets engine error 14 and answers the failure value.
  template <class T>
  static T Fail(T value) {
    // Set after the argument has been evaluated, so an error left by a forwarded call is
    // overwritten.
    EngSetLastError(kEngineError);
    return value;
  }
  std::unique_ptr<GNTDevice> fWrapped;
};
