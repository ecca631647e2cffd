// The device object: construction, the call-order validator, error
// recording, the PDEV operations with the page metrics, GDIINFO and
// DEVINFO, the reset and the rebind.
#include "render/device/ntdevice.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "driverui/devmode/devmode.h"
#include "driverui/os/prtkey.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/graphics/graphic.h"
#include "platform/ddi/gdi/engobj.h"
#include "render/ddi/ntpdev.h"
#include "render/fonts/ntfntcache.h"

// Holds a printer device's identity, settings and call-order state, and answers the engine's
// requests to enable, complete, reset and disable it. Validate compares each request with the
// state, and the PDEV operations stop when it refuses. EnablePDEV picks a device mode, builds and
// resolves the settings, then describes the page medium through FillGdiInfo and FillDevInfo, which
// read the fields set just before. ResetPDEV moves a running job onto a new PDEV by exchanging
// state between two devices. The flag declared here is shared by the whole process and follows the
// device enabled last.
std::atomic<int32_t> gFaceNameQueryFlag{0};

namespace {

// Code pages to the job state's code-page ids.
struct CodePageId {
  USHORT codePage;
  uint32_t id;
};
// GetCodePage searches this by ANSI code page, so 1252 gives 4, and a page that is not listed
// gives 0.
constexpr CodePageId kCodePageIds[] = {
    {874, 15}, {932, 17}, {936, 18}, {949, 21}, {950, 23}, {1250, 5},  {1251, 14},
    {1252, 4}, {1253, 7}, {1254, 6}, {1255, 8}, {1256, 9}, {1257, 12}, {1361, 22},
};

// Pipeline codes to the engine's last error; any other code is 31.
struct ErrorMapping {
  uint16_t code;
  ULONG engineError;
};
// The right-hand numbers are Win32 error codes: 3, recorded when a palette cannot be made, becomes
// 8, not enough memory, and 7 becomes 87, invalid parameter.
constexpr ErrorMapping kEngineErrors[] = {
    {2, 112}, {3, 8},    {4, 1223},   {5, 1223},   {7, 87},
    {8, 55},  {101, 14}, {102, 1001}, {103, 1450}, {403, 1906},
};
constexpr ULONG kGeneralFailure = 31;

// Text capabilities: the capability bit of node 127 or 128 and its flag.
struct TextCap {
  uint32_t bit;
  FLONG flag;
};
// FillGdiInfo tests each row on its own and ORs the flags together, so the order of rows has no
// effect.
constexpr TextCap kTextCaps[] = {
    {15, TC_CP_STROKE},    {12, TC_UA_ABLE}, {11, TC_IA_ABLE},    {9, TC_SA_CONTIN},
    {14, TC_OP_CHARACTER}, {13, TC_SO_ABLE}, {8, TC_SA_INTEGER},  {16, TC_OP_STROKE},
    {7, TC_SA_DOUBLE},     {5, TC_CR_ANY},   {6, TC_SF_X_YINDEP}, {4, TC_CR_90},
};

constexpr FLONG kRecordedCaps = GCAPS_BEZIERS | GCAPS_ALTERNATEFILL | GCAPS_WINDINGFILL |
                                GCAPS_HALFTONE | GCAPS_OPAQUERECT;                      // 0x11D
constexpr FLONG kRasterCaps = GCAPS_HALFTONE | GCAPS_COLOR_DITHER | GCAPS_MONO_DITHER;  // 0x430

// A null node, a missing set and a child of another type all count as capability absent, so
// callers need no checks of their own.
bool CapabilityTest(MPersistentObject* node, uint32_t set, uint32_t bit) {
  uint32_t key = set;
  auto* caps = node ? dynamic_cast<GCapabilities*>(node->FindByKey(&key)) : nullptr;
  return caps && caps->Test(bit);
}

// The fallback is returned whenever the lookup fails, whatever the lookup may have left in the
// local value.
int16_t TreeValue(MPersistentObject* tree, uint32_t key, int16_t fallback) {
  int16_t value = fallback;
  return StoreValue(tree, key, &value) ? value : fallback;
}

LOGFONTW MakeFont(const char16_t* face, LONG height, BYTE pitchAndFamily) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = 400;
  font.lfPitchAndFamily = pitchAndFamily;
  // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the terminator.
  for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) font.lfFaceName[i] = face[i];
  return font;
}

}  // namespace

GNTDevice::GNTDevice(void* printerHandle, const RWWString& printerName, const RWWString& driverName,
                     const RWWString& portName, uint32_t keyWord)
    : fPrinterHandle(printerHandle), fKeyWord(keyWord) {
  fPrinterName = printerName;
  fDriverName = driverName;
  fPortName = portName;
}

GNTDevice::~GNTDevice() { ReleaseRasterCache(); }

// The cache is made on first use. Without a factory the answer is null, and the next call tries
// again.
GFontCache* GNTDevice::GetFontCache() {
  if (!fFontCache)
    if (GOSFactory* factory = GOSFactory::Instance())
      fFontCache.reset(factory->CreateFontCache(this));
  return fFontCache.get();
}

// Looks at the member directly rather than through GetFontCache, so dropping a font never creates
// a cache. With no cache, or one of another type, the cast gives null and nothing happens.
void GNTDevice::DropEngineFont(uint32_t key, uint32_t slot) {
  if (auto* cache = dynamic_cast<GFontCacheNT*>(fFontCache.get())) cache->DropEngineFont(key, slot);
}

void GNTDevice::PrepareForCache() {
  if (fFontCache) fFontCache->Clear();
}

uint32_t GNTDevice::GetJobId() const { return fPdev ? fPdev->ticket : 0; }

// An abort already known to the job state wins and keeps its value; the engine is asked only while
// there is a page surface to ask about.
int32_t GNTDevice::IsAbortRequested() {
  if (int32_t aborted = GJobState::IsAbortRequested()) return aborted;
  return fPageSurface ? EngCheckAbort(fPageSurface) : 0;
}

uint32_t GNTDevice::GetCodePage() {
  USHORT oem = 0, ansi = 0;
  EngGetCurrentCodePage(&oem, &ansi);
  for (const CodePageId& c : kCodePageIds)
    if (c.codePage == ansi) return c.id;
  return 0;
}

// Makes a new key on each call and keeps no pointer to it, so the caller owns it.
// InvalidateMediaCache takes the same five values back from such a key.
GPrinterKey* GNTDevice::GetPrinterKey() {
  return new GPrinterKey(fPrinterHandle, fPrinterName, fDriverName, fPortName, fKeyWord);
}

// Rebinds the device to the printer in the key. A null key keeps the present names and handle but
// still drops the caches and resets the state below.
void GNTDevice::InvalidateMediaCache(const GPrinterKey* key) {
  GJobState::InvalidateMediaCache(key);
  ReleaseRasterCache();
  if (key) {
    fPrinterHandle = key->GetHandle();
    // The comparison must come before the name is replaced: the device mode belongs to the old
    // printer and is dropped only when the name really changes.
    if (!(key->GetPrinterName() == fPrinterName)) {
      fPrinterName = key->GetPrinterName();
      fDevMode.reset();
    }
    fDriverName = key->GetDriverName();
    fPortName = key->GetPortName();
    fKeyWord = key->GetFlags();
  }
  // With no page surface, IsAbortRequested stops asking the engine.
  fPageSurface = nullptr;
  fOneBand = 0;
  fWatermarkBracket = 0;
  fWatermarkValue = 0;
  // A rebound device starts with no forms and asks the printer again.
  fForms = GVdpFormState();
  fPassThroughState = 0x8000;
  fPassThroughMark = 0;
  fIgnorePostScript = 0;
  fChannelMode = 0;
  UpdateApplicationFlags(GetFlags());
}

// Each output is optional; a null pointer skips that value.
void GNTDevice::GetDeviceNames(RWWString* name, void** handle, uint32_t* keyWord) const {
  if (name) *name = fPrinterName;
  if (handle) *handle = fPrinterHandle;
  if (keyWord) *keyWord = fKeyWord;
}

// --- Call order -----------------------------------------------------------

uint16_t GNTDevice::Validate(int32_t kind) const {
  const int32_t D = fD, S = fS, P = fP, A = fA, B = fB;
  // In the error state only the calls that wind a job down get through, so the engine can still
  // end and release what it started.
  if (D == kInError)
    return kind == kDisablePDEV || kind == kDisableSurface || kind == kEndDoc || kind == kSendPage
               ? 0
               : kDeviceInError;
  bool allowed = false;
  switch (kind) {
    case 1:
    case 2:
    case kEnablePDEV:
    case 4:
    case kRealizeBrush:
      allowed = true;
      break;
    case kCompletePDEV:
      // CompletePDEV leaves kSurfaceNone behind, so a second completion is refused.
      allowed = D == kPdevEnabled && S == kSurfaceNone;
      break;
    case kDisablePDEV:
      // An enabled surface blocks this, so it has to be disabled before its PDEV.
      allowed = D == kPdevEnabled && (S == kSurfaceNone || S == kPdevCompleted);
      break;
    case kResetNew:
      allowed = D == kPdevEnabled && S == kPdevCompleted;
      break;
    case kResetOld:
      // The old device may be in a document, but the new one, checked as kResetNew, must be
      // completed and outside any document.
      allowed =
          (D == kPdevEnabled && S == kPdevCompleted) || (D == kInDocument && A == 1 && B == 0);
      break;
    case kEnableSurface:
      // The document case serves a reset in mid-job: ResetPDEV puts the old device back to
      // kPdevCompleted while it stays in its document.
      allowed = S == kPdevCompleted && (D == kPdevEnabled || D == kInDocument);
      break;
    case kDisableSurface:
      // kResetInDocument is the state ResetPDEV gives the device that received the old surface, so
      // that surface can still be disabled.
      allowed = S == kSurfaceEnabled && (D == kResetInDocument || D == kPdevEnabled);
      break;
    case kStartDoc:
      allowed = (D == kPdevEnabled && S == kSurfaceEnabled) ||
                (D == kInDocument && S == kSurfaceEnabled && A == 0 && P == 0);
      break;
    case kEndDoc:
      // A pending start lets the document end even when the first condition does not hold.
      allowed = D == kInDocument && ((A == 1 && B == 0) || fStartPending);
      break;
    case kStartPage:
      allowed = D == kInDocument && A == 1;
      break;
    case kSendPage:
      allowed = D == kInDocument && P == 1 && B == 0;
      break;
    case kStartBanding:
      allowed = D == kInDocument && B == 0 && (A == 1 || P == 1);
      break;
    case kNextBand:
      // Needs B to be 1 where kStartBanding needs 0, so the two requests are never both allowed.
      allowed = D == kInDocument && P == 1 && B == 1;
      break;
    case kEscape:
      allowed =
          D == kInDocument || (D == kPdevEnabled && (S == kPdevCompleted || S == kSurfaceEnabled));
      break;
    case kDrawing:
      allowed = D == kInDocument && P == 1;
      break;
    default:
      allowed = false;
      break;
  }
  return allowed ? 0 : kOutOfOrder;
}

ULONG GNTDevice::EngineErrorFor(uint16_t code) {
  for (const ErrorMapping& m : kEngineErrors)
    if (m.code == code) return m.engineError;
  return kGeneralFailure;
}

void GNTDevice::RecordError(uint16_t code) {
  // Code 0 leaves the engine's last error as it was, so a success cannot overwrite an earlier
  // failure.
  if (code != 0) EngSetLastError(EngineErrorFor(code));
}

// The state changes even for code 0; from here Validate refuses all but the winding-down calls.
void GNTDevice::EnterError(uint16_t code) {
  RecordError(code);
  fD = kInError;
}

bool GNTDevice::RendersAsRaster(bool text) const {
  const int16_t mode = GetPrintMode();
  // Mode 3 rasterizes everything; mode 2 rasterizes all but text.
  return mode == 3 || (mode == 2 && !text);
}

ULONG GNTDevice::PaletteColour(ULONG index) const {
  // An empty table means the index is already a colour. Otherwise an index past the end gives
  // white: with the 256 greys, 128 gives 0x808080 and 300 gives 0xFFFFFF.
  if (fPaletteTable.empty()) return index;
  return index < fPaletteTable.size() ? fPaletteTable[index] : 0xFFFFFF;
}

// The identifying fields are cleared with the bitmap, so a later lookup cannot match pixels that
// are gone.
void GNTDevice::ReleaseRasterCache() {
  fCachedBitmap.Release();
  fCachedUniq = 0;
  fCachedBytes = 0;
  fCachedBits = nullptr;
}

// --- PDEV -----------------------------------------------------------------

GMedia* GNTDevice::GetPageMedium() {
  MPersistentObject* settings = GetCurrentSettings();
  int16_t form = 0;
  if (!StoreValue(settings, 260, &form)) return nullptr;
  return GetMediaForPaperId(form);
}

int32_t GNTDevice::TreeValueOf(uint32_t key) { return TreeValue(GetCurrentSettings(), key, 600); }
// Values are 16 bits wide, so the fallback must fit that range too.
int32_t GNTDevice::TreeValueOr(uint32_t key, int32_t fallback) {
  return TreeValue(GetCurrentSettings(), key, static_cast<int16_t>(fallback));
}

bool GNTDevice::FillGdiInfo(GDIINFO* info, GMedia* medium) {
  const GSize16 imageable = medium->GetImageableSize();
  const int32_t xRes = medium->GetXResolution(), yRes = medium->GetYResolution();
  // Must come before the arithmetic, which divides by both resolutions. A refusal here makes
  // EnablePDEV record code 7.
  if (imageable.cx <= 0 || imageable.cy <= 0 || xRes <= 0 || yRes <= 0) return false;
  MPersistentObject* settings = GetCurrentSettings();
  const bool raster = RendersAsRaster(false);

  info->ulVersion = 0x401;
  info->ulTechnology = DT_RASPRINTER;
  // Pixels to millimetres, with 25.4 scaled by ten to stay in integers: 4,800 pixels at 600 dpi is
  // 4800 * 254 / 6000, about 203 mm.
  info->ulHorzSize = static_cast<ULONG>(EngMulDiv(imageable.cx, 254, xRes * 10));
  info->ulVertSize = static_cast<ULONG>(EngMulDiv(imageable.cy, 254, yRes * 10));
  info->ulHorzRes = static_cast<ULONG>(imageable.cx);
  info->ulVertRes = static_cast<ULONG>(imageable.cy);
  info->cBitsPixel = fColorMode == 1 ? 24 : (GetFlags() & 0x80000) ? 8 : 1;
  info->cPlanes = 1;
  bool twoColours = TreeValue(StoreChild(settings, 365), 518, 0) == 1 || fMonochrome;
  if (twoColours) {
    info->ulNumColors = 2;
  } else {
    uint64_t colours = uint64_t{1} << std::min<ULONG>(info->cBitsPixel * info->cPlanes, 32);
    // At least 256 colours are reported even for one bit per pixel. At 24 bits the count
    // 16,777,216 has its low 16 bits all zero and is lowered to 16,777,215.
    colours = std::max<uint64_t>(colours, 256);
    if ((colours & 0xFFFF) == 0) colours -= 1;
    info->ulNumColors = static_cast<ULONG>(std::min<uint64_t>(colours, 0xFFFFFFFFu));
  }
  info->flRaster = 0;
  // The device mode's resolution is the medium's: both come from 323/324.
  info->ulLogPixelsX = info->ulAspectX = static_cast<ULONG>(xRes);
  info->ulLogPixelsY = info->ulAspectY = static_cast<ULONG>(yRes);
  // Approximates the diagonal as the horizontal resolution times the square root of two: 600 gives
  // 848.
  info->ulAspectXY = static_cast<ULONG>(xRes * 1414 / 1000);
  info->xStyleStep = 1;
  info->yStyleStep = 1;
  info->denStyleStep = xRes / 25;
  info->ulDACRed = info->ulDACGreen = info->ulDACBlue = 0;
  const GPoint16 origin = medium->GetImageableOrigin();
  const GSize16 paper = medium->GetPaperSize();
  info->ptlPhysOffset = POINTL{origin.x, origin.y};
  info->szlPhysSize = SIZEL{paper.cx, paper.cy};

  FLONG text = 0;
  MPersistentObject* caps = StoreFind(GetConfiguration(), 112);
  // Device fonts have their own capability set; the same bit numbers are tested in either one.
  const uint32_t set = fDeviceFont ? 128 : 127;
  for (const TextCap& c : kTextCaps)
    if (CapabilityTest(caps, set, c.bit)) text |= c.flag;
  if (CapabilityTest(caps, 126, 3)) text |= TC_VA_ABLE;
  info->flTextCaps = text;

  info->ulDevicePelsDPI = 600;
  info->ulPrimaryOrder = 0;
  info->flHTFlags = HT_FLAG_HAS_BLACK_DYE;
  info->ulHTPatternSize = 15;
  if (!raster) {
    info->ulHTOutputFormat = 2;
    info->ulHTPatternSize = 5;
  } else {
    ULONG registers = 256;
    // 6, 0 and 4 are the engine's halftone formats for 24, 1 and 8 bits per pixel. Zero registers
    // marks direct colour.
    if (fColorMode == 1) {
      info->ulHTOutputFormat = 6, registers = 0;
    } else if (fOneBit) {
      info->ulHTOutputFormat = 0, registers = 2;
    } else {
      info->ulHTOutputFormat = 4;
    }
    info->ulNumPalReg = registers;
    // The earlier count is capped by the palette size, so a two-colour job on a 256-entry palette
    // still reports 2.
    info->ulNumColors = registers == 0 ? 0xFFFFFF : std::min(info->ulNumColors, registers);
    info->ciDevice = COLORINFO{{6810, 3050, 0},
                               {2260, 6550, 0},
                               {1810, 500, 0},
                               {2000, 2450, 0},
                               {5210, 2100, 0},
                               {4750, 5100, 0},
                               {3324, 3474, 10000},
                               10000,
                               10000,
                               10000,
                               1422,
                               952,
                               787,
                               495,
                               324,
                               248};
  }
  return true;
}

bool GNTDevice::FillDevInfo(DEVINFO* info) {
  const bool raster = RendersAsRaster(false);
  const ULONG bits = fColorMode == 1 ? 24 : fOneBit ? 1 : 8;
  if (!raster) {
    info->flGraphicsCaps = kRecordedCaps;
    uint32_t emf = ReadPrinterValue(u"EMFEnable", 0);
    if (GetFlags() & 0x20) emf = 0;
    // Metafile spooling stays off unless the printer value enables it, flag 0x20 does not veto it
    // and the EMF flag is 1.
    if (!(emf && GetEmfFlag() == 1)) info->flGraphicsCaps |= GCAPS_DONTJOURNAL;
    if (GetFlags() & 4) info->flGraphicsCaps |= GCAPS_GEOMETRICWIDE;
  } else {
    // Reads fOneBand, so EnablePDEV has to set that first.
    info->flGraphicsCaps = kRasterCaps | (fOneBand ? GCAPS_DONTJOURNAL : 0);
  }
  // Ten points in device pixels, negative to ask for character height. The 36 is half of 72 and
  // rounds to nearest: at 600 dpi, -6036 / 72 gives -83.
  const LONG height =
      (static_cast<LONG>(TreeValue(GetCurrentSettings(), 324, 600)) * -10 - 36) / 72;
  info->lfDefaultFont = MakeFont(u"Courier", height, 0x31);
  info->lfAnsiVarFont = MakeFont(u"Helvetica", height, 0x22);
  info->lfAnsiFixFont = MakeFont(u"Courier", height, 0x31);
  info->cFonts = 0;
  // Emptied on every call, so a device that ends up with no indexed palette does not keep old
  // entries for PaletteColour to read.
  fPaletteTable.clear();
  if (!raster) {
    info->iDitherFormat = BMF_24BPP;
    info->cxDither = info->cyDither = 0;
    info->hpalDefault = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
    return info->hpalDefault != nullptr;
  }
  info->iDitherFormat = bits == 24 ? BMF_24BPP : bits == 8 ? BMF_8BPP : BMF_1BPP;
  info->cxDither = info->cyDither = 16;
  if (bits == 1) {
    fPaletteTable = {0x000000, 0xFFFFFF};
  } else if (bits == 8) {
    fPaletteTable.resize(256);
    for (ULONG i = 0; i < 256; ++i) fPaletteTable[i] = i * 0x010101;
  }
  // The table is still empty at 24 bits, which selects a direct BGR palette instead of an indexed
  // one.
  info->hpalDefault = fPaletteTable.empty()
                          ? EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0)
                          : EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(fPaletteTable.size()),
                                             fPaletteTable.data(), 0, 0, 0);
  return info->hpalDefault != nullptr;
}

// The order state moves to enabled only at the very end. A failure on the way returns 0 with that
// state unchanged, though the PDEV pointer and settings have already been replaced.
BOOL GNTDevice::EnablePDEV(NTPdev* pdev, const DEVMODEW* devmode, const WCHAR* logicalAddress,
                           ULONG patternCount, HSURF* patterns, ULONG capsSize, ULONG* gdiInfo,
                           ULONG devInfoSize, DEVINFO* devInfo, HDEV, const WCHAR*, HANDLE) {
  if (Validate(kEnablePDEV) != 0) return 0;
  if (logicalAddress) fPortName = RWWString(logicalAddress);
  fPdev = pdev;
  // A device mode the driver cannot read is the printer's defaults: the
  // size fields must describe a block inside the engine's buffer.
  const auto* bytes = reinterpret_cast<const uint8_t*>(devmode);
  size_t size = 0;
  if (devmode) {
    // The total covers the public part and the driver's private data behind it. Adding as size_t
    // keeps two large 16-bit sizes from wrapping.
    size_t total = size_t{devmode->dmSize} + devmode->dmDriverExtra;
    if (devmode->dmSize >= 68 && devmode->dmSize <= sizeof(DEVMODEW) &&
        total <= devmode::kTotalSize)
      size = total;
    else
      bytes = nullptr;
  }
  // A missing and a rejected device mode both arrive here as null with size 0.
  SelectDevMode(size ? bytes : nullptr, size);
  // The tree is built from the mode just selected and must be resolved before the colour and
  // monochrome choices are read from it.
  SetCurrentSettings(CreateCurrentSettings());
  ResolveJobSettings();
  fColorMode = GetResolvedSettings().colorAsGray;
  fMonochrome = GetResolvedSettings().textAsBlack;
  fPostScript = GetDeviceClassId() == 768 ? 1 : 0;
  gFaceNameQueryFlag.store(fPostScript);
  ApplyDeviceSettings(nullptr);
  // Either the flag or print mode 2 forces a single band.
  fOneBand = (GetFlags() & 0x02000000) ? 1 : GetPrintMode() == 2 ? 1 : 0;

  std::unique_ptr<GMedia> medium(GetPageMedium());
  if (!medium) {
    RecordError(7);
    return 0;
  }
  GDIINFO info{};
  // The engine's buffer may be shorter or longer than this structure, so the smaller size is
  // copied. Starting from its contents preserves the fields FillGdiInfo does not set.
  if (gdiInfo) std::memcpy(&info, gdiInfo, std::min<size_t>(capsSize, sizeof info));
  if (!FillGdiInfo(&info, medium.get())) {
    RecordError(7);
    return 0;
  }
  if (gdiInfo) std::memcpy(gdiInfo, &info, std::min<size_t>(capsSize, sizeof info));
  DEVINFO dev{};
  if (!FillDevInfo(&dev)) {
    RecordError(3);
    return 0;
  }
  if (devInfo) std::memcpy(devInfo, &dev, std::min<size_t>(devInfoSize, sizeof dev));
  if (pdev) pdev->palette = dev.hpalDefault;
  if (patterns)
    for (ULONG i = 0; i < patternCount; ++i) patterns[i] = nullptr;
  fS = kSurfaceNone;
  fD = kPdevEnabled;
  return 1;
}

BOOL GNTDevice::ResetPDEV(GNTDevice* newDevice) {
  if (!newDevice) return 0;
  // Both devices are checked before anything moves, so a refused reset leaves the two untouched.
  if (Validate(kResetOld) != 0 || newDevice->Validate(kResetNew) != 0) return 0;
  // Each device keeps its own device mode object (it is bound to its own
  // store); the settings trees carry the job's choices across.
  std::swap(fCurrentSettings, newDevice->fCurrentSettings);
  std::swap(fMonochrome, newDevice->fMonochrome);
  // The old surface goes to the new device object, where it will be disabled; this one is left
  // free to enable another.
  newDevice->fSurface = fSurface;
  fSurface = nullptr;
  fHdev = newDevice->fHdev;
  if (newDevice->fFontCache)
    if (GFontCache* cache = GetFontCache()) newDevice->fFontCache->MoveAllTo(cache);
  if (fPdev && newDevice->fPdev) {
    // Contents are swapped first, then the pointers. If the old PDEV has ticket 5 and the new one
    // 0, this device ends up on the new PDEV with ticket 5, and the other device sits behind the
    // old PDEV with 0.
    std::swap(fPdev->ticket, newDevice->fPdev->ticket);
    std::swap(fPdev->device, newDevice->fPdev->device);
    std::swap(fPdev, newDevice->fPdev);
  }
  const bool inDocument = fD == kInDocument;
  fS = kPdevCompleted;
  // In a document the other device is left with a surface to disable; outside one it can be
  // disabled as a PDEV at once.
  newDevice->fD = inDocument ? kResetInDocument : kPdevEnabled;
  newDevice->fS = inDocument ? kSurfaceEnabled : kSurfaceNone;
  // The job in progress keeps its state under the new device mode; only
  // its colour and monochrome choices are taken again.
  fColorMode = newDevice->fColorMode;
  return 1;
}

uint16_t GNTDevice::CompletePDEV(HDEV hdev) {
  // Passes only once after EnablePDEV, while the state is still kSurfaceNone; a refusal leaves the
  // stored handle alone.
  if (uint16_t refused = Validate(kCompletePDEV)) return refused;
  fS = kPdevCompleted;
  fHdev = hdev;
  return 0;
}

uint16_t GNTDevice::DisablePDEV() {
  if (uint16_t refused = Validate(kDisablePDEV)) return refused;
  ResolveJobSettings();
  // This also leaves the error state, since Validate lets the call through there, and the device
  // can then be enabled again.
  fD = kNoDocument;
  return 0;
}
