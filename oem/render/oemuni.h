// The rendering plug-in as a COM in-process server: its class factory, its
// object behind IPrintOemUni and the module's two entries.
#pragma once

#include <atomic>

#include "platform/com/objbase.h"
#include "platform/unidrv/renderoem.h"

// {6D6ABF26-9F38-11D1-882A-00C04FB961EC}
inline constexpr CLSID CLSID_OEMRENDER = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};

extern "C" {
// The default visibility exports the entry, so that it can be found by name with GetProcAddress.
// On success the caller owns one reference to the object in *ppv.
__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                 void** ppv);
// S_OK means that no plug-in object is alive and no server lock is held.
__attribute__((visibility("default"))) HRESULT DllCanUnloadNow();
}

// The hook mask of vector output (BitBlt, StretchBlt, PlgBlt, TextOut, Paint,
// the three path hooks, CopyBits, StretchBltROP, TransparentBlt, AlphaBlend
// and GradientFill).
inline constexpr DWORD kVectorHookMask = 0x3A4FF;

// The object the driver talks to. It lives on the heap and deletes itself at the last Release, so
// it must be made with new and never deleted directly.
class COemUni final : public IPrintOemUni {
 public:
  // Construction and destruction keep the count of live objects that DllCanUnloadNow reads.
  COemUni();
  ~COemUni();
  // A copy would share the services pointer without counting it, and its destruction would lower
  // the live count without having raised it.
  COemUni(const COemUni&) = delete;
  COemUni& operator=(const COemUni&) = delete;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) override;
  HRESULT DevMode(DWORD mode, OEMDMPARAM* param) override;
  HRESULT EnableDriver(DWORD version, DWORD size, DRVENABLEDATA* data) override;
  // Ends the use of the published services; the object itself stays alive until its references are
  // released.
  HRESULT DisableDriver() override;
  HRESULT EnablePDEV(PDEVOBJ device, PWSTR printerName, ULONG patternCount, HSURF* patterns,
                     ULONG gdiInfoSize, GDIINFO* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo,
                     DRVENABLEDATA* driverData, PVOID* state) override;
  HRESULT DisablePDEV(PDEVOBJ device) override;
  HRESULT ResetPDEV(PDEVOBJ oldDevice, PDEVOBJ newDevice) override;
  // Must succeed before EnablePDEV, which relies on the services stored here.
  HRESULT PublishDriverInterface(IUnknown* services) override;
  HRESULT GetImplementedMethod(const char* name) override;
  // Writes a 32-bit hook mask into buffer; size and needed are not used.
  HRESULT DriverDMS(PVOID device, PVOID buffer, DWORD size, DWORD* needed) override;
  // Runs the printer description's command with this id; count, params and result are ignored.
  HRESULT CommandCallback(PDEVOBJ device, DWORD id, DWORD count, DWORD* params,
                          INT* result) override;
  // The methods without parameter names below are there because the interface demands them, except
  // TextOutAsBitmap, which does its work.
  HRESULT ImageProcessing(PDEVOBJ, BYTE*, void*, BYTE*, DWORD, void*, BYTE**) override;
  HRESULT FilterGraphics(PDEVOBJ, BYTE*, DWORD) override;
  HRESULT Compression(PDEVOBJ, BYTE*, BYTE*, DWORD, DWORD, INT*) override;
  HRESULT HalftonePattern(PDEVOBJ device, BYTE* pattern, DWORD width, DWORD height, DWORD count,
                          DWORD callbackId, BYTE* resource, DWORD resourceSize) override;
  HRESULT MemoryUsage(PDEVOBJ, void*) override;
  HRESULT TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) override;
  HRESULT DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) override;
  HRESULT DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, DWORD*, DWORD*) override;
  HRESULT TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) override;
  HRESULT OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) override;
  HRESULT SendFontCmd(PDEVOBJ device, PUNIFONTOBJ font, const FINVOCATION* invocation) override;
  HRESULT TextOutAsBitmap(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                          BRUSHOBJ*, POINTL*, ULONG) override;

 private:
  IPrintOemDriverUni* fServices = nullptr;  // a counted reference
  // Starts at 1 for the creator, so a query during creation cannot bring the count to zero.
  std::atomic<LONG> fRefs{1};
};

// Makes COemUni objects and refuses aggregation. Like them it deletes itself at the last Release,
// but it is left out of the live object count.
class COemUniClassFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  // The creator's reference, which DllGetClassObject drops after its query.
  std::atomic<LONG> fRefs{1};
};
