// The driver entry, the driver-function table and the 26 entries. Every
// entry but DrvDitherColor is guarded: an exception answers the entry's
// failure value with the engine's last error set (a start-up that throws
// reports failure, not success).
#include "render/ddi/ddientry.h"

#include <cstring>
#include <memory>
#include <new>

#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/settings/provider.h"
#include "render/ddi/ddidraw.h"
#include "render/ddi/ntpdev.h"
#include "render/ddi/renderregistry.h"
#include "render/device/errordevice.h"
#include "render/device/ntdevice.h"
#include "render/fonts/bmfontnt.h"
#include "render/fonts/fontconsumer.h"
#include "render/fonts/ntfntcache.h"
#include "render/fonts/ntfntmtr.h"
#include "render/fonts/ttfontnt.h"
#include "render/kernel/kmreserve.h"
#include "render/kernel/kmruntime.h"
#include "render/kernel/kosfactry.h"
#include "render/output/spoolport.h"

namespace {

// Receives the engine's calls and turns each handle into the device that does the work.
// DrvEnableDriver must succeed first: it publishes the function table and sets the server that
// DrvEnablePDEV asks for a device. The handle given back to the engine is an NTPdev record, and a
// device surface leads to the same record through its dhpdev. Drawing entries pass through
// RecordingDevice, whose classification decides between recording on the device, drawing into the
// band bitmap and doing nothing. DrvDisablePDEV gives the device's ticket back, and
// DrvDisableDriver empties the server and undoes the start-up.
constexpr ULONG kMinimumEngineVersion = 0x20000;
// Smallest record size, in bytes, that DrvEnableDriver accepts; a call with 8 is refused before
// the record is written.
constexpr ULONG kEnableDataSize = 12;
constexpr ULONG kGeneralFailure = 31;
constexpr size_t kReserve = 1024;
// The brush over the whole rectangle, as the engine fills a text's rectangles.
constexpr ROP4 kPatternCopy = 0xF0F0;

// The DLL's process-wide state, set by DrvEnableDriver.
struct DriverState {
  // Not owned here. Null until a start-up gets as far as the server and again after
  // DrvDisableDriver; DrvEnablePDEV fails on null and DrvDisablePDEV then skips the release.
  GDriverServer* server = nullptr;
  // Owned here, while the provider registry is handed only the raw pointer, so it must be
  // unregistered before this is reset.
  std::unique_ptr<GSpoolerProvider> provider;
};
// The static is built on the first call, so the state exists whichever entry runs first, including
// a shutdown after a refused start-up.
DriverState& State() {
  static DriverState state;
  return state;
}

// Runs the body and returns its result, or the failure value when it throws, so no C++ exception
// unwinds into the engine. T is named at each call so that a plain 0 or nullptr converts to the
// entry's type. Void entries use Guarded<int> and drop the result.
template <class T, class F>
T Guarded(T failure, F&& body) {
  try {
    return body();
  } catch (...) {
    EngSetLastError(kGeneralFailure);
    return failure;
  }
}

// The handle is the NTPdev pointer that DrvEnablePDEV returned, so this is a plain cast without a
// check; null stays null.
NTPdev* PdevOf(DHPDEV pdev) { return static_cast<NTPdev*>(pdev); }
// Gives null both for a null handle and for a record without a device, so callers need just one
// test.
GNTDevice* DeviceOf(DHPDEV pdev) { return pdev ? PdevOf(pdev)->device : nullptr; }

// The device behind a device surface, or none.
GNTDevice* DeviceOfSurface(SURFOBJ* surface) {
  SURFOBJ* s = surface;
  // With a null device and kind 0 ClassifySurface only tells engine surfaces from device surfaces:
  // it cannot reach the band code or replace s, so s->dhpdev below is still that of the caller's
  // surface.
  if (!s || ClassifySurface(nullptr, &s, 0) == kEngineSurface) return nullptr;
  return DeviceOf(s->dhpdev);
}

// The device for a drawing entry and the call's class; for a band call
// *surface becomes the band bitmap.
GNTDevice* RecordingDevice(SURFOBJ** surface, int32_t kind, int32_t* classification) {
  // The device has to be found first, because ClassifySurface may put the band bitmap in *surface
  // and the engine's handle is then no longer reachable from it. Without a device the class is
  // kEngineSurface, so *classification is set on every path.
  GNTDevice* device = DeviceOfSurface(*surface);
  *classification = device ? ClassifySurface(device, surface, kind) : kEngineSurface;
  return device;
}

// The engine device of the DrvEnablePDEV call in progress: the key word
// keeps only 32 bits of it, and a new device reads its data file through it.
thread_local HDEV tEnablingDevice = nullptr;

// The renderer's objects for the kernel OS factory.
GSettingsStore* MakeDevice(GPrinterKey* key) {
  if (!key) return nullptr;
  auto* device =
      new (std::nothrow) GNTDevice(key->GetHandle(), key->GetPrinterName(), key->GetDriverName(),
                                   key->GetPortName(), key->GetFlags());
  // The handle comes from the DrvEnablePDEV call running on this same thread; outside such a call
  // the variable is normally null.
  if (device) device->SetEngineDevice(tEnablingDevice);
  return device;
}

// A null store, or one that is not a GNTDevice, gives a null handle, since dynamic_cast answers
// null for both.
HDEV EngineDeviceOf(GSettingsStore* store) {
  auto* device = dynamic_cast<GNTDevice*>(store);
  return device ? device->GetEngineDevice() : nullptr;
}

// On success the wrapper takes ownership of the device. A store that is not a GNTDevice is refused
// with null and stays with the caller.
GSettingsStore* MakeErrorDevice(GSettingsStore* device) {
  auto* wrapped = dynamic_cast<GNTDevice*>(device);
  if (!wrapped) return nullptr;
  return new (std::nothrow) GErrorDevice(std::unique_ptr<GNTDevice>(wrapped));
}

// The port gets the printer handle and port name the device was created with; a store of another
// type has neither, so null is returned.
GOutputPort* MakeOutputPort(GSettingsStore* store) {
  auto* device = dynamic_cast<GNTDevice*>(store);
  if (!device) return nullptr;
  return new (std::nothrow) GNTSpoolPort(device->GetPrinterHandle(), device->GetPortName());
}

// The engine fonts' objects: each device's font cache, the bitmap fonts'
// glyph providers and their metrics objects.
GFontCache* MakeFontCache(GJobState* owner) { return new (std::nothrow) GFontCacheNT(owner); }
// Like the makers around it, this answers null instead of throwing when the allocation fails.
MPersistentObject* MakeBitmapFontManager() { return new (std::nothrow) GBitmapFontManagerNT(); }
MPersistentObject* MakeFontMetrics() { return new (std::nothrow) GFontMetricsNT(); }

// The engine font registry calls an owner back when the engine destroys a
// font it holds.
void DropFontOfOwner(GJobState* owner, uint32_t key, uint32_t slot) {
  // An owner that is not a GNTDevice is ignored.
  if (auto* device = dynamic_cast<GNTDevice*>(owner)) device->DropEngineFont(key, slot);
}

}  // namespace

// Tests run from cheap to specific: a null or non-device surface is the engine's, then a missing
// device or kind 0 means recording, and only then is the device asked how it renders. *surface is
// changed for kDrawIntoBand alone. For example, kind 4 on a device that rasterises graphics gives
// 2 with a band bitmap and 4 without one.
int32_t ClassifySurface(GNTDevice* device, SURFOBJ** surface, int32_t kind) {
  if (!surface || !*surface || (*surface)->iType != STYPE_DEVICE) return kEngineSurface;
  if (!device || kind == 0) return kRecordOnDevice;
  // The argument is true for text (kind 2) and false for every other kind, so text and graphics on
  // one page can go different ways: text may be recorded while paths and blits are rasterised.
  const bool raster = device->RendersAsRaster(kind == 2);
  if (!raster) return kRecordOnDevice;
  // Rasterised pages are drawn into the band controller's bitmap; without
  // one there is nothing to draw into.
  SURFOBJ* band = device->Band().BandSurface();
  if (!band) return kNoBandSurface;
  *surface = band;
  // Reached only when the call is redirected; the other answers do not reset the clip.
  device->Band().ResetSavedClip();
  return kDrawIntoBand;
}

// The array length is fixed by the header. An extra row fails to compile, but a row too few would
// leave a zeroed entry, which reads as index 0, DrvEnablePDEV, with a null function. The casts to
// PFN also hide signature mismatches from the compiler, so each function must match the engine's
// prototype by hand.
const DRVFN kDriverFunctionTable[kDriverFunctionCount] = {
    {INDEX_DrvEnablePDEV, reinterpret_cast<PFN>(&DrvEnablePDEV)},
    {INDEX_DrvResetPDEV, reinterpret_cast<PFN>(&DrvResetPDEV)},
    {INDEX_DrvCompletePDEV, reinterpret_cast<PFN>(&DrvCompletePDEV)},
    {INDEX_DrvDisablePDEV, reinterpret_cast<PFN>(&DrvDisablePDEV)},
    {INDEX_DrvEnableSurface, reinterpret_cast<PFN>(&DrvEnableSurface)},
    {INDEX_DrvDisableSurface, reinterpret_cast<PFN>(&DrvDisableSurface)},
    {INDEX_DrvStartDoc, reinterpret_cast<PFN>(&DrvStartDoc)},
    {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&DrvEndDoc)},
    {INDEX_DrvStartPage, reinterpret_cast<PFN>(&DrvStartPage)},
    {INDEX_DrvSendPage, reinterpret_cast<PFN>(&DrvSendPage)},
    {INDEX_DrvRealizeBrush, reinterpret_cast<PFN>(&DrvRealizeBrush)},
    {INDEX_DrvStrokePath, reinterpret_cast<PFN>(&DrvStrokePath)},
    {INDEX_DrvFillPath, reinterpret_cast<PFN>(&DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, reinterpret_cast<PFN>(&DrvStrokeAndFillPath)},
    {INDEX_DrvPaint, reinterpret_cast<PFN>(&DrvPaint)},
    {INDEX_DrvBitBlt, reinterpret_cast<PFN>(&DrvBitBlt)},
    {INDEX_DrvStretchBlt, reinterpret_cast<PFN>(&DrvStretchBlt)},
    {INDEX_DrvCopyBits, reinterpret_cast<PFN>(&DrvCopyBits)},
    {INDEX_DrvTextOut, reinterpret_cast<PFN>(&DrvTextOut)},
    {INDEX_DrvDestroyFont, reinterpret_cast<PFN>(&DrvDestroyFont)},
    {INDEX_DrvFontManagement, reinterpret_cast<PFN>(&DrvFontManagement)},
    {INDEX_DrvEscape, reinterpret_cast<PFN>(&DrvEscape)},
    {INDEX_DrvDrawEscape, reinterpret_cast<PFN>(&DrvDrawEscape)},
    {INDEX_DrvStartBanding, reinterpret_cast<PFN>(&DrvStartBanding)},
    {INDEX_DrvNextBand, reinterpret_cast<PFN>(&DrvNextBand)},
    {INDEX_DrvDitherColor, reinterpret_cast<PFN>(&DrvDitherColor)},
};

extern "C" BOOL DrvEnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    // Runs before the arguments are checked, so even a refused call has started the runtime and
    // needs DrvDisableDriver to stop it.
    StartKernelRuntime();
    // Nothing is written to the record before this test, so a refused caller finds it unchanged.
    if (engineVersion < kMinimumEngineVersion || size < kEnableDataSize || !data) return 0;
    // Reports the driver's own fixed version, not the engine's: an engine passing 0x30000 still
    // reads 0x20000 here. The engine's number goes to the factory below.
    data->iDriverVersion = kMinimumEngineVersion;
    data->c = kDriverFunctionCount;
    // The record's field is a pointer to non-const, hence the cast. The engine gets the address of
    // the static table, which must not be written through it.
    data->pdrvfn = const_cast<DRVFN*>(kDriverFunctionTable);
    RegisterRenderLibraryClasses();
    CreateKernelOSFactory();
    GOSFactory* factory = GOSFactory::Instance();
    // From here on a start-up can fail with the record already filled, so the caller must go by
    // the return value and not by data->c.
    if (!factory) return 0;
    factory->SetEngineVersion(engineVersion);
    // A factory of another type gets no makers, and start-up carries on without them.
    if (auto* kernel = dynamic_cast<GKernelOSFactory*>(factory)) {
      KernelObjectMakers makers;
      makers.device = &MakeDevice;
      makers.errorDevice = &MakeErrorDevice;
      makers.outputPort = &MakeOutputPort;
      makers.engineDevice = &EngineDeviceOf;
      makers.fontCache = &MakeFontCache;
      makers.bitmapFontManager = &MakeBitmapFontManager;
      makers.fontMetrics = &MakeFontMetrics;
      // The makers have internal linkage, so the factory can reach them only through these
      // pointers. They have to be set before the first DrvEnablePDEV, since a new GNTDevice is
      // built by MakeDevice.
      kernel->SetObjectMakers(makers);
    }
    km::InstallReserveNewHandler(kReserve);
    EngineFontMetrics::SetDropHandler(&DropFontOfOwner);
    if (!CreateTTFontFilePoolNT()) return 0;
    GDriverServer::Create();
    State().server = GDriverServer::Instance();
    // A failed start-up undoes none of the steps before it; DrvDisableDriver takes them down and
    // copes with a null server.
    if (!State().server) return 0;
    // A second start-up without a shutdown between keeps the existing provider. Replacing it would
    // destroy an object the registry still points to.
    if (!State().provider) {
      State().provider = std::make_unique<GSpoolerProvider>();
      GProviderRegistry::Instance().Register(State().provider.get(),
                                             GSpoolerProvider::kRegisteredName);
    }
    return 1;
  });
}

extern "C" void DrvDisableDriver() {
  Guarded<int>(0, [] {
    // Null after a refused or failed start-up, in which case the remaining steps still run.
    if (GDriverServer* server = State().server) {
      // The server is emptied first, while the provider, the font file pool and the runtime still
      // exist for the devices it has kept as spares.
      server->DropCachedObjects();
      server->Clear();
    }
    // Must come before the reset below, as the registry holds a raw pointer to the provider. It
    // uses the same name as the registration.
    GProviderRegistry::Instance().Unregister(GSpoolerProvider::kRegisteredName);
    State().provider.reset();
    State().server = nullptr;
    DestroyTTFontFilePool();
    EngineFontMetrics::Destroy();
    km::RemoveReserveNewHandler();
    // Comes last, mirroring StartKernelRuntime, which is the first step of the start-up.
    StopKernelRuntime();
    return 0;
  });
}

// --- PDEV entries ---------------------------------------------------------

DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR logicalAddress, ULONG patternCount, HSURF* patterns,
                     ULONG capsSize, ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                     LPWSTR deviceName, HANDLE printer) {
  return Guarded<DHPDEV>(nullptr, [&]() -> DHPDEV {
    GDriverServer* server = State().server;
    if (!server) return nullptr;
    // Keeps the low 32 bits of the handle: 0x123456789 becomes 0x23456789. The full handle
    // therefore travels to a new device through tEnablingDevice.
    const auto keyWord = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(hdev));
    // A null device name is replaced by an empty string, so the RWWString is never built from a
    // null pointer.
    auto* key = new (std::nothrow) GPrinterKey(
        MakeKernelPrinterKey(printer, RWWString(deviceName ? deviceName : u""), keyWord));
    if (!key) return nullptr;
    // Zero stands for no ticket; the clean-up below and DrvDisablePDEV both test for it before
    // releasing.
    uint32_t ticket = 0;
    // Must be set before AcquireDevice, because a new device is made inside that call and
    // MakeDevice reads the handle there.
    tEnablingDevice = hdev;
    auto* device = dynamic_cast<GNTDevice*>(server->AcquireDevice(key, &ticket));
    tEnablingDevice = nullptr;
    // Repeated here because the server may answer with a spare device that did not pass through
    // MakeDevice in this call and still carries the handle of an earlier PDEV.
    if (device) device->SetEngineDevice(hdev);
    if (!device) {
      // A ticket can be issued even when the object obtained is not a GNTDevice; it has to be
      // given back or the server would go on counting it as in use.
      if (ticket) server->ReleaseDevice(ticket);
      return nullptr;
    }
    // The record belongs to the engine's handle from here until DrvDisablePDEV deletes it; it
    // borrows the device, which is held through the ticket.
    auto* pdev = new (std::nothrow) NTPdev{ticket, device, nullptr};
    if (!pdev) {
      server->ReleaseDevice(ticket);
      return nullptr;
    }
    // Only the answer 1 counts as success. On anything else the palette, the record and the ticket
    // are given up here, because the engine gets a null handle and has nothing to pass to
    // DrvDisablePDEV.
    if (device->EnablePDEV(pdev, devmode, logicalAddress, patternCount, patterns, capsSize, gdiInfo,
                           devInfoSize, devInfo, hdev, deviceName, printer) != 1) {
      if (pdev->palette) EngDeletePalette(pdev->palette);
      delete pdev;
      server->ReleaseDevice(ticket);
      return nullptr;
    }
    return pdev;
  });
}

BOOL DrvResetPDEV(DHPDEV oldPdev, DHPDEV newPdev) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    GNTDevice* oldDevice = DeviceOf(oldPdev);
    GNTDevice* newDevice = DeviceOf(newPdev);
    // The old device does the work and gets the new one as its argument; if either handle lacks a
    // device the answer is 0 and nothing is carried over.
    return oldDevice && newDevice ? oldDevice->ResetPDEV(newDevice) : 0;
  });
}

void DrvCompletePDEV(DHPDEV pdev, HDEV hdev) {
  Guarded<int>(0, [&] {
    if (GNTDevice* device = DeviceOf(pdev)) device->CompletePDEV(hdev);
    return 0;
  });
}

void DrvDisablePDEV(DHPDEV pdev) {
  Guarded<int>(0, [&] {
    NTPdev* record = PdevOf(pdev);
    if (!record) return 0;
    // The device is shut down while the record and its palette still exist. Its back pointer is
    // cleared only if it still names this record, so a newer record set on the same device is left
    // alone.
    if (record->device) {
      record->device->DisablePDEV();
      // The device outlives its PDEV as the server's spare: it must not
      // reach the record any more.
      if (record->device->GetPdev() == record) record->device->SetPdev(nullptr);
    }
    if (record->palette) EngDeletePalette(record->palette);
    // The ticket goes back after the device has been detached, since the server may then hand the
    // device to another PDEV. If the driver was already disabled there is no server to tell, and
    // the record is still deleted.
    if (State().server && record->ticket) State().server->ReleaseDevice(record->ticket);
    delete record;
    return 0;
  });
}

HSURF DrvEnableSurface(DHPDEV pdev) {
  return Guarded<HSURF>(nullptr, [&]() -> HSURF {
    GNTDevice* device = DeviceOf(pdev);
    // A null surface handle is the failure answer, given for a handle without a device too.
    return device ? device->EnableSurface() : nullptr;
  });
}

void DrvDisableSurface(DHPDEV pdev) {
  Guarded<int>(0, [&] {
    if (GNTDevice* device = DeviceOf(pdev)) device->DisableSurface();
    return 0;
  });
}

// --- Document, page and escape entries -------------------------------------

BOOL DrvStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    // A null surface or an engine bitmap leads to no device, so the call answers 0 without
    // reaching any job. The entries below down to DrvDrawEscape work the same way and never
    // redirect to the band bitmap.
    GNTDevice* device = DeviceOfSurface(surface);
    return device ? device->StartDoc(documentName, jobId) : 0;
  });
}

BOOL DrvEndDoc(SURFOBJ* surface, FLONG flags) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    GNTDevice* device = DeviceOfSurface(surface);
    return device ? device->EndDoc(flags) : 0;
  });
}

BOOL DrvStartPage(SURFOBJ* surface) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    GNTDevice* device = DeviceOfSurface(surface);
    // Unlike the other page entries, this one also hands the engine's surface itself to the
    // device.
    return device ? device->StartPage(surface) : 0;
  });
}

BOOL DrvSendPage(SURFOBJ* surface) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    GNTDevice* device = DeviceOfSurface(surface);
    return device ? device->SendPage() : 0;
  });
}

BOOL DrvStartBanding(SURFOBJ* surface, POINTL* origin) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    GNTDevice* device = DeviceOfSurface(surface);
    return device ? device->StartBanding(origin) : 0;
  });
}

BOOL DrvNextBand(SURFOBJ* surface, POINTL* origin) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    GNTDevice* device = DeviceOfSurface(surface);
    return device ? device->NextBand(origin) : 0;
  });
}

ULONG DrvEscape(SURFOBJ* surface, ULONG escape, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  return Guarded<ULONG>(0, [&]() -> ULONG {
    GNTDevice* device = DeviceOfSurface(surface);
    return device ? device->Escape(escape, inSize, in, outSize, out) : 0;
  });
}

ULONG DrvDrawEscape(SURFOBJ* surface, ULONG escape, CLIPOBJ* clip, RECTL* rectangle, ULONG inSize,
                    PVOID in) {
  return Guarded<ULONG>(0, [&]() -> ULONG {
    GNTDevice* device = DeviceOfSurface(surface);
    return device ? device->DrawEscape(escape, clip, rectangle, inSize, in) : 0;
  });
}

ULONG DrvFontManagement(SURFOBJ* surface, FONTOBJ* font, ULONG mode, ULONG inSize, PVOID in,
                        ULONG outSize, PVOID out) {
  return Guarded<ULONG>(0, [&]() -> ULONG {
    if (!surface) {
      // Without a surface only the face-name query is answered, from the
      // last enabled PDEV's job.
      ULONG asked = 0;
      // The length test protects the 4-byte copy below; a shorter or null input, or any other
      // mode, answers 0.
      if (mode != QUERYESCSUPPORT || !in || inSize < 4) return 0;
      // Copied instead of read through a cast pointer, as nothing here guarantees the alignment of
      // the caller's buffer.
      std::memcpy(&asked, in, 4);
      return asked == GETFACENAME ? static_cast<ULONG>(gFaceNameQueryFlag.load()) : 0;
    }
    GNTDevice* device = DeviceOfSurface(surface);
    return device ? device->FontManagement(font, mode, inSize, in, outSize, out) : 0;
  });
}

// The font's cache key is iUniq shifted left by five: iUniq 3 gives 96, with the low five bits
// zero. The caches are told before the consumer record goes, and a null font is ignored.
void DrvDestroyFont(FONTOBJ* font) {
  Guarded<int>(0, [&] {
    if (!font) return 0;
    // Every device that holds the font in its cache drops it.
    ForgetEngineFont(static_cast<uint32_t>(font->iUniq) << 5);
    // pvConsumer is an untyped pointer, so the cast back is what makes the right destructor run.
    // It must never hold an object of another type.
    delete static_cast<FontConsumerRecord*>(font->pvConsumer);
    // Cleared so that a second call for the same font deletes a null pointer, which does nothing.
    font->pvConsumer = nullptr;
    return 0;
  });
}

// Ignores its arguments and cannot throw, so it needs no guard and accepts null pointers.
ULONG DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) { return DCR_HALFTONE; }

// --- Drawing entries --------------------------------------------------------
// Each finds its device, then records the call (rewriting a complex clip
// the device cannot take), draws it into the band, or, without a band
// bitmap, answers 1 with nothing drawn (the page then fails at its end).

BOOL DrvRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                     XLATEOBJ* translation, ULONG hatch) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    int32_t kind = 0;
    GNTDevice* device = RecordingDevice(&target, 3, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::RealizeBrush(device, brush, target, pattern, mask, translation, hatch);
    // Without a band bitmap this answers 0, where the drawing entries answer 1, because no brush
    // has been realised for the caller to use.
    if (kind != kRecordOnDevice) return 0;
    return device->RealizeBrush(brush, pattern, mask, translation, hatch);
  });
}

BOOL DrvStrokePath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                   BRUSHOBJ* brush, POINTL* brushOrigin, LINEATTRS* line, MIX mix) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    int32_t kind = 0;
    // The copy takes the redirection to the band, so surface goes on naming the engine's device
    // surface, which the clip rewriter is given below.
    SURFOBJ* target = surface;
    GNTDevice* device = RecordingDevice(&target, 4, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::StrokePath(device, target, path, clip, transform, brush, brushOrigin, line,
                                  mix);
    // Only kNoBandSurface can reach this return: a device was found, so the surface is a device
    // surface and kEngineSurface is ruled out.
    if (kind != kRecordOnDevice) return 1;
    // Tested after the band case, so only calls that will be recorded have their clip rewritten.
    if (regionclip::NeedsRewrite(device, clip))
      return regionclip::StrokePath(device, surface, path, clip, transform, brush, brushOrigin,
                                    line, mix);
    // A null path is passed on as a record with zero flags and a null pointer instead of being
    // read.
    PathRecord record{path ? path->fl : 0, path, 0};
    // The device's answer is a number of which only 1 means success, so any other value, such as
    // -1, becomes 0 and not a nonzero BOOL.
    return device->StrokePath(record, clip, transform, brush, brushOrigin, line, mix) == 1;
  });
}

BOOL DrvFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush,
                 POINTL* brushOrigin, MIX mix, FLONG options) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    int32_t kind = 0;
    GNTDevice* device = RecordingDevice(&surface, 4, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::FillPath(device, surface, path, clip, brush, brushOrigin, mix, options);
    if (kind != kRecordOnDevice) return 1;
    if (regionclip::NeedsRewrite(device, clip))
      return regionclip::FillPath(device, path, clip, brush, brushOrigin, mix, options);
    PathRecord record{path ? path->fl : 0, path, 0};
    return device->FillPath(record, clip, brush, brushOrigin, mix, options) == 1;
  });
}

BOOL DrvStrokeAndFillPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* strokeBrush, LINEATTRS* line, BRUSHOBJ* fillBrush,
                          POINTL* brushOrigin, MIX mix, FLONG options) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    int32_t kind = 0;
    GNTDevice* device = RecordingDevice(&surface, 4, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::StrokeAndFillPath(device, surface, path, clip, transform, strokeBrush, line,
                                         fillBrush, brushOrigin, mix, options);
    if (kind != kRecordOnDevice) return 1;
    // The combined call has no rewriting counterpart here. It is declined with 0 and nothing
    // recorded, whereas separate stroke and fill calls are rewritten.
    if (regionclip::NeedsRewrite(device, clip)) return 0;
    PathRecord record{path ? path->fl : 0, path, 0};
    return device->StrokeAndFillPath(record, clip, transform, strokeBrush, line, fillBrush,
                                     brushOrigin, mix, options) == 1;
  });
}

BOOL DrvPaint(SURFOBJ* surface, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* brushOrigin, MIX mix) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    int32_t kind = 0;
    // Looks the device up without classifying, so the surface is not yet redirected and the band's
    // saved clip is not yet reset while the watermark question is decided.
    GNTDevice* probe = DeviceOfSurface(surface);
    if (probe && probe->GetWatermarkBracket() && probe->RendersAsRaster(false)) {
      // A watermark is recorded, not rasterised, in the bracket's colour.
      GNTDevice* device = RecordingDevice(&surface, 3, &kind);
      // Kind 3 asks the same raster question as the test above, so what remains here is a missing
      // band bitmap, answered with 1 as elsewhere.
      if (kind != kDrawIntoBand) return 1;
      // The brush is the caller's, so its colour is saved and put back after the paint. A null
      // brush is passed on as it is, with no colour to swap.
      const ULONG colour = brush ? brush->iSolidColor : 0;
      if (brush) brush->iSolidColor = device->GetWatermarkValue();
      // Goes to the device's own Paint although the call was classified for the band.
      const int32_t done = device->Paint(clip, brush, brushOrigin, mix);
      if (brush) brush->iSolidColor = colour;
      return done == 1;
    }
    GNTDevice* device = RecordingDevice(&surface, 5, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::Paint(device, surface, clip, brush, brushOrigin, mix);
    if (kind != kRecordOnDevice) return 1;
    return device->Paint(clip, brush, brushOrigin, mix) == 1;
  });
}

BOOL DrvBitBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, RECTL* targetRect, POINTL* sourcePoint, POINTL* maskPoint,
               BRUSHOBJ* brush, POINTL* brushOrigin, ROP4 rop4) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    int32_t kind = 0;
    GNTDevice* device = RecordingDevice(&target, 4, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::BitBlt(device, target, source, mask, clip, translation, targetRect,
                              sourcePoint, maskPoint, brush, brushOrigin, rop4);
    if (kind != kRecordOnDevice) return 1;
    if (regionclip::NeedsRewrite(device, clip))
      return regionclip::BitBlt(device, source, mask, clip, translation, targetRect, sourcePoint,
                                maskPoint, brush, brushOrigin, rop4);
    // Passed back as it comes, without the comparison with 1 that the path and paint entries make.
    return device->BitBlt(source, mask, clip, translation, targetRect, sourcePoint, maskPoint,
                          brush, brushOrigin, rop4);
  });
}

BOOL DrvStretchBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
                   XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* halftoneOrigin,
                   RECTL* targetRect, RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    int32_t kind = 0;
    GNTDevice* device = RecordingDevice(&target, 4, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::StretchBlt(device, target, source, mask, clip, translation, adjustment,
                                  halftoneOrigin, targetRect, sourceRect, maskPoint);
    if (kind != kRecordOnDevice) return 1;
    // The clip goes to the device unchanged, as in DrvCopyBits: neither has a rewriting step. The
    // mode reaches only the recording path.
    return device->StretchBlt(source, mask, clip, translation, adjustment, halftoneOrigin,
                              targetRect, sourceRect, maskPoint, mode);
  });
}

BOOL DrvCopyBits(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                 RECTL* targetRect, POINTL* sourcePoint) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    // Has to come before RecordingDevice, which finds no device for an engine bitmap and would
    // make the call answer 0. A null rectangle fails, since there is no area to fill.
    if (target && target->iType != STYPE_DEVICE) {
      // The engine reading back from the device surface gets white.
      return targetRect ? EngEraseSurface(target, targetRect, 0xFFFFFFFF) : 0;
    }
    int32_t kind = 0;
    GNTDevice* device = RecordingDevice(&target, 4, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::CopyBits(device, target, source, clip, translation, targetRect, sourcePoint);
    if (kind != kRecordOnDevice) return 1;
    return device->CopyBits(source, clip, translation, targetRect, sourcePoint);
  });
}

BOOL DrvTextOut(SURFOBJ* surface, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                MIX mix) {
  return Guarded<BOOL>(0, [&]() -> BOOL {
    int32_t kind = 0;
    // Kind 2 asks how text is rendered, not graphics, so a band answer here means that the text
    // itself is rasterised.
    GNTDevice* device = RecordingDevice(&surface, 2, &kind);
    if (!device) return 0;
    if (kind == kDrawIntoBand)
      return banddraw::TextOut(device, surface, string, font, clip, extra, opaque, foreground,
                               opaqueBrush, brushOrigin, mix);
    if (kind != kRecordOnDevice) return 1;
    // Text is recorded at this point, so a raster answer for graphics means the two go separate
    // ways on this page.
    if (device->RendersAsRaster(false)) {
      // Graphics go into bands: so do the text's opaque box and its extra
      // rectangles (underline, strike-out), which the band's image then
      // puts under and over the text. The text alone is recorded, in the
      // palette colours of its brushes.
      if (SURFOBJ* band = device->Band().BandSurface()) {
        // The box is drawn before the extra rectangles so that it cannot cover them. It is skipped
        // without a rectangle or a brush, and a failed blit answers 0 before any text is recorded.
        if (opaque && opaqueBrush &&
            !banddraw::BitBlt(device, band, nullptr, nullptr, clip, nullptr, opaque, nullptr,
                              nullptr, opaqueBrush, brushOrigin, kPatternCopy))
          return 0;
        // The list ends at a rectangle whose four fields are all zero: {300,620,600,630} followed
        // by {0,0,0,0} gives one blit. A null list gives none.
        for (RECTL* r = extra; r && (r->left || r->top || r->right || r->bottom); ++r)
          if (!banddraw::BitBlt(device, band, nullptr, nullptr, clip, nullptr, r, nullptr, nullptr,
                                foreground, brushOrigin, kPatternCopy))
            return 0;
      }
      // Stack brushes carry the mapped colours, so the caller's brushes are not altered. A null
      // brush counts as colour 0.
      BRUSHOBJ text{device->PaletteColour(foreground ? foreground->iSolidColor : 0), nullptr, 0};
      BRUSHOBJ back{device->PaletteColour(opaqueBrush ? opaqueBrush->iSolidColor : 0), nullptr, 0};
      // The rectangles are passed as null because they belong to the band's image; handing them on
      // would record them a second time.
      return device->TextOut(string, font, clip, nullptr, nullptr, &text, &back, brushOrigin, mix);
    }
    // Text and graphics are both recorded, so the rectangles go to the device together with the
    // text.
    return device->TextOut(string, font, clip, extra, opaque, foreground, opaqueBrush, brushOrigin,
                           mix);
  });
}
