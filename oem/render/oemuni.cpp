/*
 * Serves the plug-in's COM object and class factory, and passes the driver's calls on to helpers
 * that do the rendering work. DllGetClassObject makes a factory, CreateInstance makes the object,
 * and the driver then publishes its services before it enables a device context, since EnablePDEV
 * hands that stored pointer on. The helpers' success flags become S_OK or E_FAIL here. Two
 * module-wide counters, live objects and server locks, decide whether the module may be unloaded.
 */
#include "oem/render/oemuni.h"

#include <cstring>
#include <new>

#include "oem/render/enablepdev.h"
#include "oem/render/fontcmd.h"
#include "oem/render/gpdoptions.h"
#include "oem/render/halftone.h"
#include "oem/render/oempdev.h"
#include "oem/render/pjlheader.h"
#include "oem/render/texthook.h"
#include "oem/shared/oemdevmode.h"
#include "oem/shared/oemhelper.h"

namespace {

// Both counters are atomic because COM objects can be made, locked and released on different
// threads.
std::atomic<LONG> gServerLockCount{0};
std::atomic<LONG> gLiveObjectCount{0};

// The optional methods the plug-in implements.
constexpr const char* kImplemented[] = {"CommandCallback", "DisableDriver", "DisablePDEV",
                                        "DriverDMS",       "DevMode",       "EnableDriver",
                                        "EnablePDEV",      "GetInfo",       "HalftonePattern",
                                        "ResetPDEV",       "SendFontCmd",   "TextOutAsBitmap"};

// The tests run left to right, so a null device is caught before its state is looked up or its
// private device mode is read.
bool HasStateAndDevmode(PDEVOBJ device) { return device && DeviceState(device) && device->pOEMDM; }

}  // namespace

// --- The object ------------------------------------------------------------

COemUni::COemUni() { ++gLiveObjectCount; }

// Gives back the services if DisableDriver has not done so, and counts the object down last, once
// nothing of it is needed.
COemUni::~COemUni() {
  if (fServices) fServices->Release();
  --gLiveObjectCount;
}

// A successful query adds a reference that the caller must release; an unknown interface clears
// *ppv and adds none.
HRESULT COemUni::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemUni)) {
    *ppv = static_cast<IPrintOemUni*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG COemUni::AddRef() { return ULONG(++fRefs); }

ULONG COemUni::Release() {
  // The new count is kept in a local because fRefs is gone once the object deletes itself.
  LONG refs = --fRefs;
  if (refs == 0) delete this;
  return ULONG(refs);
}

HRESULT COemUni::GetInfo(DWORD mode, PVOID buffer, DWORD size, DWORD* needed) {
  return OemHelper().OemGetInfo(mode, buffer, size, needed) ? S_OK : E_FAIL;
}

HRESULT COemUni::DevMode(DWORD mode, OEMDMPARAM* param) {
  return OemHelper().OemDevMode(mode, param) ? S_OK : E_FAIL;
}

HRESULT COemUni::EnableDriver(DWORD version, DWORD size, DRVENABLEDATA* data) {
  return OemEnableDriver(version, size, data) ? S_OK : E_FAIL;
}

HRESULT COemUni::DisableDriver() {
  // Clearing the pointer after the release keeps the destructor from releasing it again, and lets
  // a later publish store new services.
  if (fServices) fServices->Release();
  fServices = nullptr;
  return S_OK;
}

// Forwards the published services, which are null if nothing was published. The printer name,
// pattern surfaces and structure sizes are not passed on.
HRESULT COemUni::EnablePDEV(PDEVOBJ device, PWSTR, ULONG, HSURF*, ULONG, GDIINFO* gdiInfo, ULONG,
                            DEVINFO* devInfo, DRVENABLEDATA* driverData, PVOID* state) {
  return OemEnablePDEV(device, fServices, gdiInfo, devInfo, driverData, state);
}

HRESULT COemUni::DisablePDEV(PDEVOBJ device) {
  OemDisablePDEV(device);
  return S_OK;
}

HRESULT COemUni::ResetPDEV(PDEVOBJ oldDevice, PDEVOBJ newDevice) {
  OemResetPDEV(oldDevice, newDevice);
  return S_OK;
}

// The first services win: a second publish returns S_OK without querying the new ones.
// QueryInterface already counts the reference, so it is stored without another AddRef.
HRESULT COemUni::PublishDriverInterface(IUnknown* services) {
  if (fServices) return S_OK;
  void* found = nullptr;
  if (!services || FAILED(services->QueryInterface(IID_IPrintOemDriverUni, &found)) || !found) {
    fServices = nullptr;
    return E_FAIL;
  }
  fServices = static_cast<IPrintOemDriverUni*>(found);
  return S_OK;
}

// Compares whole names with case, so sendFontCmd is not SendFontCmd. A null name is answered like
// an unknown one, with S_FALSE and not an error.
HRESULT COemUni::GetImplementedMethod(const char* name) {
  if (!name) return S_FALSE;
  for (const char* method : kImplemented)
    if (std::strcmp(name, method) == 0) return S_OK;
  return S_FALSE;
}

// Tells the driver which drawing calls the plug-in wants to hook, as a bit mask. With vectorOutput
// at 2, a colour job gets kVectorHookMask but a monochrome job gets 0.
HRESULT COemUni::DriverDMS(PVOID device, PVOID buffer, DWORD, DWORD*) {
  auto* devobj = static_cast<PDEVOBJ>(device);
  if (!HasStateAndDevmode(devobj) || !buffer) {
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  const OemPdev& pdev = *DeviceState(devobj);
  const auto& dm = *static_cast<const OemPrivateDevmode*>(devobj->pOEMDM);
  // In monochrome only the exact value 1 turns vector output on.
  bool vector = dm.colorMode == kColorModeMonochrome ? pdev.vectorOutput == 1 : pdev.vectorOutput;
  DWORD mask = vector ? kVectorHookMask : 0;
  // The mask is written even when it is 0, so the caller's old value does not survive; memcpy puts
  // no demand on the buffer's alignment.
  std::memcpy(buffer, &mask, sizeof mask);
  return S_OK;
}

// Returns S_OK even when the state or a device mode is missing; then no command is run and only
// the last error tells.
HRESULT COemUni::CommandCallback(PDEVOBJ device, DWORD id, DWORD, DWORD*, INT*) {
  if (!HasStateAndDevmode(device) || !device->pPublicDM) {
    SetLastError(ERROR_INVALID_DATA);
    return S_OK;
  }
  OemCommandCallback(device, id);
  return S_OK;
}

HRESULT COemUni::HalftonePattern(PDEVOBJ device, BYTE* pattern, DWORD width, DWORD height,
                                 DWORD count, DWORD, BYTE*, DWORD) {
  return HalftonePatternFromGpd(device, pattern, width, height, count) ? S_OK : E_FAIL;
}

HRESULT COemUni::SendFontCmd(PDEVOBJ device, PUNIFONTOBJ font, const FINVOCATION* invocation) {
  // The leading :: picks the free function; without it the name would find this method itself.
  return ::SendFontCmd(device, font, invocation) ? S_OK : E_FAIL;
}

HRESULT COemUni::TextOutAsBitmap(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip,
                                 RECTL* extra, RECTL* opaque, BRUSHOBJ* foreground,
                                 BRUSHOBJ* opaqueBrush, POINTL* brushOrigin, ULONG mix) {
  // Exactly 1 counts as drawn; other results are reported as failure.
  return DrawGlyphBitmaps(surface, text, font, clip, extra, opaque, foreground, opaqueBrush,
                          brushOrigin, mix) == 1
             ? S_OK
             : E_FAIL;
}

// This and the stubs below answer E_NOTIMPL, in step with GetImplementedMethod, whose list leaves
// them out.
HRESULT COemUni::ImageProcessing(PDEVOBJ, BYTE*, void*, BYTE*, DWORD, void*, BYTE**) {
  return E_NOTIMPL;
}
HRESULT COemUni::FilterGraphics(PDEVOBJ, BYTE*, DWORD) { return E_NOTIMPL; }
HRESULT COemUni::Compression(PDEVOBJ, BYTE*, BYTE*, DWORD, DWORD, INT*) { return E_NOTIMPL; }
HRESULT COemUni::MemoryUsage(PDEVOBJ, void*) { return E_NOTIMPL; }
HRESULT COemUni::TTYGetInfo(PDEVOBJ, DWORD, PVOID, DWORD, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni::DownloadFontHeader(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni::DownloadCharGlyph(PDEVOBJ, PUNIFONTOBJ, HGLYPH, DWORD*, DWORD*) {
  return E_NOTIMPL;
}
HRESULT COemUni::TTDownloadMethod(PDEVOBJ, PUNIFONTOBJ, DWORD*) { return E_NOTIMPL; }
HRESULT COemUni::OutputCharStr(PDEVOBJ, PUNIFONTOBJ, DWORD, DWORD, PVOID) { return E_NOTIMPL; }

// --- The class factory -----------------------------------------------------

HRESULT COemUniClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG COemUniClassFactory::AddRef() { return ULONG(++fRefs); }

ULONG COemUniClassFactory::Release() {
  LONG refs = --fRefs;
  if (refs == 0) delete this;
  return ULONG(refs);
}

// The new object starts with one reference. A successful query makes it two and the release leaves
// the caller's one; after a failed query the same release takes it to zero and deletes the object.
HRESULT COemUniClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* object = new (std::nothrow) COemUni();
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

// Each TRUE needs a matching FALSE, since a lock left over keeps DllCanUnloadNow at S_FALSE.
HRESULT COemUniClassFactory::LockServer(BOOL lock) {
  if (lock)
    ++gServerLockCount;
  else
    --gServerLockCount;
  return S_OK;
}

// --- The module's entries --------------------------------------------------

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!IsEqualCLSID(clsid, CLSID_OEMRENDER)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) COemUniClassFactory();
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(riid, ppv);
  // Drops the creating reference, so the factory lives on only if the query above gave the caller
  // one.
  factory->Release();
  return hr;
}

// Factories are not counted here; a client that holds just a factory keeps the module by
// LockServer.
HRESULT DllCanUnloadNow() {
  return gLiveObjectCount == 0 && gServerLockCount == 0 ? S_OK : S_FALSE;
}
