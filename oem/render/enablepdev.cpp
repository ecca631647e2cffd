/*
 * Builds, carries over and frees the device state behind the plug-in's hooks. OemEnableDriver
 * hands out the hook table; OemEnablePDEV allocates the state, attaches it to the device object
 * and fills it from the printer description, the device modes and the driver's GDIINFO, writing
 * some answers back into the private device mode, GDIINFO and DEVINFO. The steps build on one
 * another: the colour mode and the vector option must be known before the palette is made, and the
 * driver's printable area is stored before margin emulation replaces it. OemResetPDEV copies job
 * state between two states, and Discard is the single place that frees one.
 */
#include "oem/render/enablepdev.h"

#include <algorithm>
#include <string>

#include "oem/render/colormaps.h"
#include "oem/render/deviceenvironment.h"
#include "oem/render/escapes.h"
#include "oem/render/gpdoptions.h"
#include "oem/render/hooks.h"
#include "oem/render/jobenvironment.h"
#include "oem/render/passhooks.h"
#include "oem/render/patternbrush.h"
#include "oem/render/rasterhooks.h"
#include "oem/render/texthook.h"
#include "oem/render/xmlmargins.h"
#include "oem/shared/oemdevmode.h"
#include "oem/shared/oemhelper.h"
#include "platform/com/xmldom.h"
#include "platform/spool/printprocessor.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"

namespace {

// The table stores hooks of different signatures under one pointer type. The compiler therefore
// cannot check that a function fits its index; a wrong pairing shows up when the driver calls it.
template <class Fn>
PFN AsPfn(Fn* fn) {
  return reinterpret_cast<PFN>(fn);
}

}  // namespace

// The size is fixed at kHookCount: an entry too many does not compile, but one too few leaves a
// zeroed entry that OemEnableDriver still counts.
const DRVFN kOemHookTable[kHookCount] = {
    {INDEX_DrvRealizeBrush, AsPfn(&OemRealizeBrush)},
    {INDEX_DrvDitherColor, AsPfn(&OemDitherColor)},
    {INDEX_DrvCopyBits, AsPfn(&OemCopyBits)},
    {INDEX_DrvBitBlt, AsPfn(&OemBitBlt)},
    {INDEX_DrvStretchBlt, AsPfn(&OemStretchBlt)},
    {INDEX_DrvStretchBltROP, AsPfn(&OemStretchBltROP)},
    {INDEX_DrvPlgBlt, AsPfn(&OemPlgBlt)},
    {INDEX_DrvTransparentBlt, AsPfn(&OemTransparentBlt)},
    {INDEX_DrvAlphaBlend, AsPfn(&OemAlphaBlend)},
    {INDEX_DrvGradientFill, AsPfn(&OemGradientFill)},
    {INDEX_DrvTextOut, AsPfn(&OemTextOut)},
    {INDEX_DrvStrokePath, AsPfn(&OemStrokePath)},
    {INDEX_DrvFillPath, AsPfn(&OemFillPath)},
    {INDEX_DrvStrokeAndFillPath, AsPfn(&OemStrokeAndFillPath)},
    {INDEX_DrvPaint, AsPfn(&OemPaint)},
    {INDEX_DrvLineTo, AsPfn(&OemLineTo)},
    {INDEX_DrvStartPage, AsPfn(&OemStartPage)},
    {INDEX_DrvSendPage, AsPfn(&OemSendPage)},
    {INDEX_DrvEscape, AsPfn(&OemEscape)},
    {INDEX_DrvStartDoc, AsPfn(&OemStartDoc)},
    {INDEX_DrvEndDoc, AsPfn(&OemEndDoc)},
    {INDEX_DrvNextBand, AsPfn(&OemNextBand)},
    {INDEX_DrvStartBanding, AsPfn(&OemStartBanding)},
};

bool OemEnableDriver(DWORD version, DWORD size, DRVENABLEDATA* data) {
  if (version != 0x10000 || size < 12 || !data) return false;
  data->iDriverVersion = 0x10000;
  data->c = kHookCount;
  // The driver gets a pointer to the table itself, not a copy, so the table must outlive the
  // driver's use of it. The cast just satisfies the field's type; the entries are constant and
  // must not be written.
  data->pdrvfn = const_cast<DRVFN*>(kOemHookTable);
  return true;
}

namespace {

// Answers questions about printer-description options by feature name. It keeps no answers, so a
// repeated question reads the option again. An absent feature is Missing and fails both Is and
// Installed; an option with some other text, such as "AUTO", is neither Installed nor Missing.
class Features {
 public:
  explicit Features(PDEVOBJ device) : fDevice(device) {}
  std::optional<std::u16string> Option(std::u16string_view feature) const {
    return ReadGpdOption(fDevice, feature);
  }
  bool Is(std::u16string_view feature, std::u16string_view option) const {
    return Option(feature) == option;
  }
  bool Installed(std::u16string_view feature) const {
    auto option = Option(feature);
    return option && (*option == u"INSTALLED" || *option == u"TRUE");
  }
  // Absent, "NOTINSTALLED" or "FALSE".
  bool Missing(std::u16string_view feature) const {
    auto option = Option(feature);
    return !option || *option == u"NOTINSTALLED" || *option == u"FALSE";
  }
  std::optional<uint32_t> Index(std::u16string_view feature, GpdOptionTable table) const {
    return ReadGpdOptionIndex(fDevice, feature, table);
  }

 private:
  PDEVOBJ fDevice;
};

// Changes ASCII letters alone, so comparisons with the fixed names do not depend on the locale.
std::u16string Upper(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return text;
}

// Whether the printer information could be read.
bool CheckPrintProcessor(PDEVOBJ device, OemPrivateDevmode& dm) {
  PRINTER_INFO_2W* info = nullptr;
  if (!device->hPrinter || !OemHelper().GetPrinterInfo2(device->hPrinter, nullptr, nullptr, &info))
    return false;
  std::u16string processor = info->pPrintProcessor ? info->pPrintProcessor : u"";
  // The spooler's name comes without an extension: "winprint" becomes "WINPRINT.DLL" and gives 2.
  // A name that matches neither file, or no name, gives 3, which also forces path level 1 below.
  std::u16string file = Upper(processor + u".dll");
  dm.printProcessor = file == u"KVPRINTPROC.DLL" ? 1 : file == u"WINPRINT.DLL" ? 2 : 3;
  // The first call passes no buffer and just asks for the size; the second fills the buffer and
  // sets count.
  DWORD needed = 0, count = 0;
  EnumPrintProcessorDatatypesW(nullptr, processor.data(), 1, nullptr, 0, &needed, &count);
  // Elements of eight bytes keep the records' pointers aligned, and the extra one gives a valid
  // buffer even when needed is 0. For 20 bytes this makes 4 elements, 32 bytes.
  std::vector<uint64_t> buffer((needed + 7) / 8 + 1);
  EnumPrintProcessorDatatypesW(nullptr, processor.data(), 1, reinterpret_cast<BYTE*>(buffer.data()),
                               needed, &needed, &count);
  std::u16string port = Upper(info->pPortName ? info->pPortName : u"");
  // One of these conditions is enough for level 1, whatever the processor: KVPRINTPROC.DLL on a
  // "FILE:" port gives 1, not 3. Without them that processor gives 3 and WINPRINT.DLL gives 2.
  bool direct = port.find(u"FILE:") != std::u16string::npos || (info->Attributes & 0x2) ||
                (info->Attributes & 0x1000) || dm.printProcessor == 3 || count == 1;
  dm.printPathLevel = direct ? 1 : dm.printProcessor == 1 ? 3 : 2;
  // The record belongs to this function once it was read. Its names and attributes have been used
  // or copied by now; nothing may point into it afterwards.
  LocalFree(info);
  return true;
}

// Completes the private device mode from the printer description. It must run before code that
// looks at colorMode, since that word may get its value here.
void ReadDeviceOptions(PDEVOBJ device, const Features& gpd, OemPrivateDevmode& dm) {
  // A word the device mode already sets wins; 0 counts as unset. If the description has no listed
  // option either, the word stays 0.
  auto fill = [&](DWORD& word, std::u16string_view feature, GpdOptionTable table) {
    if (word == 0)
      if (auto index = gpd.Index(feature, table)) word = *index;
  };
  fill(dm.printerCode, u"KVPrinterCode", kPrinterCodeOptions);
  fill(dm.colorMode, u"KVColorMode", kColorModeOptions);
  fill(dm.pdlType, u"KVPDLType", kPdlOptions);
  fill(dm.maxResolution, u"KVMaxResolution", kMaxResolutionOptions);
  dm.jobRetentionAvailable = gpd.Installed(u"JobRetention") ? 1 : 0;
  // Without the feature the mode from the device mode stays; an option other than "TTModeBitmap"
  // gives 2.
  if (auto tt = gpd.Option(u"TTAsBitmapsSetting")) dm.trueTypeMode = *tt == u"TTModeBitmap" ? 1 : 2;
  // If the printer information cannot be read, printProcessor and printPathLevel keep the values
  // they came with.
  CheckPrintProcessor(device, dm);
  // Clearing the availability also keeps the escapes from forcing manual duplex later, because
  // CheckForcedManualDuplex requires it to be 1.
  if (gpd.Missing(u"ManualDuplex")) dm.manualDuplex = dm.manualDuplexAvailable = 0;
}

// Has to run before PrepareColor, which makes a palette depending on vectorOutput.
void ReadRenderingOptions(const Features& gpd, OemPdev& pdev) {
  pdev.textAsBlack = gpd.Is(u"TextAsBlack", u"TRUE");
  pdev.jobAccounting = gpd.Index(u"KVJobAccounting", kJobAccountingOptions).value_or(0);
  pdev.pjlEncoding = gpd.Index(u"KVPJLEncoding", kPjlEncodingOptions).value_or(0);
  pdev.vectorOutput = gpd.Is(u"GraphicsMode", u"KVGL2MODE");
  if (auto poster = gpd.Option(u"KVPosterPrinting")) {
    pdev.posterPrinting = *poster == u"TRUE";
    if (pdev.posterPrinting)
      pdev.posterOption = gpd.Index(u"KVPosterPrintingOption", kPosterOptions).value_or(0);
  }
  if (gpd.Missing(u"ManualDuplex")) pdev.forcedManualDuplex = 0;
}

// Remembers the driver's own function for each hook, so that a hook can hand a call on, as
// OemEscape does. Slots follow kHookDdiIndex, not the order of either table. If the driver lists
// an index twice the last entry wins; without an entry the slot keeps its initial value.
void ChainHooks(OemPdev& pdev, const DRVENABLEDATA* driverData) {
  if (!driverData || !driverData->pdrvfn) return;
  for (int i = 0; i < kHookCount; ++i)
    for (ULONG k = 0; k < driverData->c; ++k)
      if (driverData->pdrvfn[k].iFunc == kHookDdiIndex[i])
        pdev.savedHooks[i] = driverData->pdrvfn[k].pfn;
}

// Puts the colour state at its starting values and tells the driver about them through DEVINFO,
// when there is one. It runs for colour jobs alone.
void PrepareColor(OemPdev& pdev, DEVINFO* devInfo) {
  pdev.lastRop = pdev.currentPalette = pdev.currentColor = -1;
  pdev.inGlContext = 0;
  pdev.paletteKind = 255;
  std::fill(std::begin(pdev.rasterColor.mustProgram), std::end(pdev.rasterColor.mustProgram), 1u);
  std::fill(std::begin(pdev.rasterColor.entryColor), std::end(pdev.rasterColor.entryColor),
            0xFFFFFFFFu);
  pdev.sourceTransparency = pdev.patternTransparency = 1;
  if (devInfo) {
    // Replaces the driver's capability bits outright instead of adding to them.
    devInfo->flGraphicsCaps = 0xE00001FF;
    devInfo->cxDither = devInfo->cyDither = 0;
    devInfo->iDitherFormat = BMF_24BPP;
  }
  if (pdev.vectorOutput) {
    // The state owns this palette and Discard deletes it; DEVINFO merely gets the handle.
    pdev.palette = EngCreatePalette(PAL_RGB, 0, nullptr, 0, 0, 0);
    if (devInfo) devInfo->hpalDefault = pdev.palette;
    pdev.colorFormat = 4;
  }
  // Empties the maps before LoadColorMaps, which the caller runs next.
  pdev.hasColorMaps = 0;
  std::fill(std::begin(pdev.lastColorMapObject), std::end(pdev.lastColorMapObject), u'\0');
  pdev.colorMaps.clear();
}

// The helper file's offsets, when the description names a file (a bare
// name in the driver's folder) and the file gives them.
std::optional<POINTL> HelperFileOffsets(const Features& gpd, OemPdev& pdev, const DEVMODEW& pub,
                                        const GDIINFO& gdi) {
  // The environment finds the driver's folder, so it must exist before margins are applied. A
  // missing name, folder path or readable document all end in no offsets, and the caller then uses
  // 0, 0.
  const auto name = gpd.Option(u"KVXMLFileUsed");
  if (!name || name->empty() || name->find_first_of(u"\\/") != std::u16string::npos ||
      !pdev.environment)
    return std::nullopt;
  const auto path = pdev.environment->DriverFolderFile(*name);
  XmlDomDocument doc;
  if (!path || !doc.Load(*path)) return std::nullopt;
  // An offset counts on both sides of the sheet, so the test below doubles it: x = 2600 on a sheet
  // 5100 wide is refused, as 5200 exceeds it. The 64-bit product keeps a large offset from
  // overflowing.
  auto offsets = XmlMarginOffsets(doc, pub, gdi.ulLogPixelsX, gdi.ulLogPixelsY);
  // Offsets that leave no page are no offsets.
  if (offsets && (int64_t{offsets->x} * 2 > gdi.szlPhysSize.cx ||
                  int64_t{offsets->y} * 2 > gdi.szlPhysSize.cy))
    return std::nullopt;
  return offsets;
}

// Splits the page in two views. The state keeps the real printable area, made symmetric, while
// GDIINFO describes a larger page to applications: the full sheet, or the sheet less the helper
// file's offsets. Without emulation the two flags are set and the geometry stays as it was.
void ApplyMargins(const Features& gpd, OemPdev& pdev, const DEVMODEW& pub, GDIINFO& gdi) {
  pdev.emulateMargins = gpd.Is(u"KVEmulateTarnelMargins", u"TRUE");
  pdev.symmetricMargins = gpd.Is(u"KVSymmetricMargins", u"TRUE");
  if (!pdev.emulateMargins) return;
  // GDIINFO has no right or bottom margin, so they are worked out from the rest. With a sheet 5100
  // wide, offset 100 and 4850 printable, the right margin is 150; the larger side wins, offsetX
  // becomes 150 and printableWidth 4800.
  LONG right = LONG(gdi.szlPhysSize.cx - gdi.ptlPhysOffset.x - LONG(gdi.ulHorzRes));
  LONG bottom = LONG(gdi.szlPhysSize.cy - gdi.ptlPhysOffset.y - LONG(gdi.ulVertRes));
  gdi.ptlPhysOffset.x = pdev.offsetX = std::max(gdi.ptlPhysOffset.x, right);
  gdi.ptlPhysOffset.y = pdev.offsetY = std::max(gdi.ptlPhysOffset.y, bottom);
  pdev.printableWidth = gdi.szlPhysSize.cx - 2 * pdev.offsetX;
  pdev.printableHeight = gdi.szlPhysSize.cy - 2 * pdev.offsetY;
  // This must follow the lines above, which still need the driver's offsets. With no helper
  // offsets the example's ulHorzRes becomes 5100.
  gdi.ptlPhysOffset = HelperFileOffsets(gpd, pdev, pub, gdi).value_or(POINTL{0, 0});
  gdi.ulHorzRes = ULONG(gdi.szlPhysSize.cx - 2 * gdi.ptlPhysOffset.x);
  gdi.ulVertRes = ULONG(gdi.szlPhysSize.cy - 2 * gdi.ptlPhysOffset.y);
}

void ReadOptionWords(const Features& gpd, OemPdev& pdev, const DEVMODEW& pub) {
  // The option reads as width, underscore, height: "8500_14000" gives 8500 and 14000. Without an
  // underscore both sizes keep their values.
  if (auto range = gpd.Option(u"ActualCustomRange")) {
    size_t split = range->find(u'_');
    // Stops at the first character that is not a digit, so an empty part gives 0 and "12a" gives
    // 12. The value is capped at INT32_MAX after each digit, which keeps the 64-bit product in
    // range.
    auto number = [](std::u16string_view t) {
      int32_t v = 0;
      for (char16_t c : t) {
        if (c < u'0' || c > u'9') break;
        v = int32_t(std::min<int64_t>(int64_t(v) * 10 + (c - u'0'), INT32_MAX));
      }
      return v;
    };
    if (split != std::u16string::npos) {
      pdev.actualWidth = number(std::u16string_view(*range).substr(0, split));
      pdev.actualHeight = number(std::u16string_view(*range).substr(split + 1));
    }
  }
  pdev.manualDuplexAllowed = 1;
  pdev.mapManualFeedToTray1 = gpd.Is(u"KVMapManualFeedToTray1", u"TRUE");
  pdev.manualDuplexModal = gpd.Is(u"KVManualDuplexDialogModel", u"Modal");
  // An absent feature counts like an option other than "OddPagesFirst" and gives 1.
  pdev.manualDuplexPageOrder = gpd.Is(u"KVManualDuplexPageOrder", u"OddPagesFirst") ? 0 : 1;
  // When the rotate feature is absent, the mere presence of KVOrientRotate180, whatever its
  // option, turns userRotate off.
  if (auto rotate = gpd.Option(u"KVManualDuplexPageRotate"))
    pdev.userRotate = *rotate == u"UserRotate";
  else
    pdev.userRotate = !gpd.Option(u"KVOrientRotate180");
  pdev.duplexOrientation = pub.dmOrientation;
  // A new state starts with neither forced manual duplex nor a shown dialog; OemResetPDEV brings
  // both back when a job goes on.
  pdev.forcedManualDuplex = pdev.jobStorageDialogShown = 0;
  pdev.deviceIsReplicon = gpd.Installed(u"DeviceIsReplicon");
}

void AdjustForHostApplication(const OemPrivateDevmode& dm, GDIINFO& gdi) {
  // The name may fill the whole field without a terminator, hence the bounded length.
  std::string host(reinterpret_cast<const char*>(dm.hostApp),
                   strnlen(reinterpret_cast<const char*>(dm.hostApp), kOemHostAppBytes));
  for (char& c : host)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  if (host.find("PHOTOSHP") != std::string::npos && (dm.colorMode == 1 || dm.printAsGray == 1)) {
    gdi.flHTFlags |= 4;
    gdi.cBitsPixel = 8;
  }
  if (host.find("POWERPNT") != std::string::npos) {
    gdi.ulNumColors = std::max<ULONG>(gdi.ulNumColors, 256);
    // Read as a 16-bit number, a count such as 65536 would be 0; it becomes 65535. A count of 16
    // was already raised to 256 above.
    if ((gdi.ulNumColors & 0xFFFF) == 0) gdi.ulNumColors -= 1;
  }
}

// Frees a device state and forgets it in its device object.
void Discard(PDEVOBJ device, OemPdev* pdev) {
  // The device object may hold another state by now, and that pointer must stay.
  if (device->pdevOEM == pdev) device->pdevOEM = nullptr;
  if (pdev->palette) EngDeletePalette(pdev->palette);
  // Gives back the reference taken in OemEnablePDEV. It is null when the failure came before the
  // AddRef.
  if (pdev->driverServices) pdev->driverServices->Release();
  delete pdev;
}

}  // namespace

// Sets *state on success alone. A failure after the options were read still leaves their values in
// the private device mode.
HRESULT OemEnablePDEV(PDEVOBJ device, IPrintOemDriverUni* services, GDIINFO* gdiInfo,
                      DEVINFO* devInfo, const DRVENABLEDATA* driverData, PVOID* state) {
  if (!device || !state) {
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  auto* pdev = new (std::nothrow) OemPdev();
  if (!pdev) return E_OUTOFMEMORY;
  // Attached before it is filled, because LoadColorMaps is given just the device object and has to
  // find the state through it.
  device->pdevOEM = pdev;
  auto* dm = static_cast<OemPrivateDevmode*>(device->pOEMDM);
  // A failing step frees the new state: nothing is left for the driver to hold.
  if (!dm || !services) {
    Discard(device, pdev);
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  // The state keeps its own reference, taken after the null check so that Discard releases exactly
  // what was added.
  services->AddRef();
  pdev->driverServices = services;
  pdev->environment = MakeDeviceEnvironment(device);
  Features gpd(device);
  ReadDeviceOptions(device, gpd, *dm);
  ReadRenderingOptions(gpd, *pdev);
  ChainHooks(*pdev, driverData);
  // The default must be set first: PrepareColor changes it to 4 for vector output.
  pdev->colorFormat = 1;
  if (dm->colorMode == kColorModeColor) {
    PrepareColor(*pdev, devInfo);
    LoadColorMaps(device);
  }
  pdev->outputOrderReverse = gpd.Is(u"KVOutputOrderReverse", u"TRUE");
  const DEVMODEW* pub = device->pPublicDM;
  if (!pub || !gdiInfo) {
    Discard(device, pdev);
    SetLastError(ERROR_INVALID_DATA);
    return E_FAIL;
  }
  // The driver's own area is the starting point; ApplyMargins replaces it when emulation is on.
  pdev->lastOrientation = pub->dmOrientation;
  pdev->offsetX = gdiInfo->ptlPhysOffset.x;
  pdev->offsetY = gdiInfo->ptlPhysOffset.y;
  pdev->printableWidth = LONG(gdiInfo->ulHorzRes);
  pdev->printableHeight = LONG(gdiInfo->ulVertRes);
  // One-sided jobs go through margin emulation. Other jobs keep the driver's area and take a
  // scaling word instead: 1 for "TRUE", 2 for another option, unchanged when the feature is
  // absent.
  if (pub->dmDuplex == 1) {
    ApplyMargins(gpd, *pdev, *pub, *gdiInfo);
  } else if (auto scaling = gpd.Option(u"KVAutoDuplexScaling")) {
    pdev->autoDuplexScaling = *scaling == u"TRUE" ? 1 : 2;
  }
  ReadOptionWords(gpd, *pdev, *pub);
  // Needs the colour mode completed by ReadDeviceOptions, and changes GDIINFO after the margins
  // are done.
  AdjustForHostApplication(*dm, *gdiInfo);
  pdev->smartDuplexSinglePage = gpd.Is(u"KVSmartDuplexSinglePageJob", u"TRUE");
  pdev->smartDuplexOddPage = gpd.Is(u"KVSmartDuplexOddPageJob", u"TRUE");
  pdev->shiftMarginsForRotate180 = gpd.Is(u"KVShiftMarginsForOrientRotate180", u"TRUE");
  *state = pdev;
  return S_OK;
}

// Overwrites what the new state read from the description with the running job's values. Palette,
// services reference, environment, saved hooks and printable area are left out: they belong to the
// new device, and a copied palette or reference would be freed twice.
void OemResetPDEV(PDEVOBJ oldDevice, PDEVOBJ newDevice) {
  OemPdev* from = DeviceState(oldDevice);
  OemPdev* to = DeviceState(newDevice);
  if (!from || !to) return;
  to->lastOrientation = from->lastOrientation;
  to->vectorOutput = from->vectorOutput;
  to->textAsBlack = from->textAsBlack;
  to->jobAccounting = from->jobAccounting;
  to->jobDataType = from->jobDataType;
  to->jobId = from->jobId;
  std::copy(std::begin(from->documentName), std::end(from->documentName), to->documentName);
  to->pageCount = from->pageCount;
  to->watermarkFontLoaded = from->watermarkFontLoaded;
  to->hasColorMaps = from->hasColorMaps;
  std::copy(std::begin(from->lastColorMapObject), std::end(from->lastColorMapObject),
            to->lastColorMapObject);
  // Stops at the shorter list: with three old maps and two new ones the first two are copied, and
  // the new list keeps its length.
  for (size_t i = 0; i < std::min(from->colorMaps.size(), to->colorMaps.size()); ++i)
    to->colorMaps[i] = from->colorMaps[i];
  to->pageWatermark = from->pageWatermark;
  to->fontCache = from->fontCache;
  to->fontCached = from->fontCached;
  to->fontCacheSlot = from->fontCacheSlot;
  to->autoDuplexScaling = from->autoDuplexScaling;
  to->emulateMargins = from->emulateMargins;
  to->symmetricMargins = from->symmetricMargins;
  to->outputOrderReverse = from->outputOrderReverse;
  to->actualWidth = from->actualWidth;
  to->actualHeight = from->actualHeight;
  to->manualDuplexAllowed = from->manualDuplexAllowed;
  to->mapManualFeedToTray1 = from->mapManualFeedToTray1;
  to->manualDuplexModal = from->manualDuplexModal;
  to->manualDuplexPageOrder = from->manualDuplexPageOrder;
  to->duplexOrientation = from->duplexOrientation;
  // ReadOptionWords clears this flag and jobStorageDialogShown in a new state. Without these
  // copies a reset in mid-job would lose the forced duplex and could show the storage dialog
  // again.
  to->forcedManualDuplex = from->forcedManualDuplex;
  to->deviceIsReplicon = from->deviceIsReplicon;
  to->userRotate = from->userRotate;
  to->jobStorageDialogShown = from->jobStorageDialogShown;
  to->smartDuplexSinglePage = from->smartDuplexSinglePage;
  to->smartDuplexOddPage = from->smartDuplexOddPage;
  to->shiftMarginsForRotate180 = from->shiftMarginsForRotate180;
  std::copy(std::begin(from->userName), std::end(from->userName), to->userName);
  std::copy(std::begin(from->jobName), std::end(from->jobName), to->jobName);
}

void OemDisablePDEV(PDEVOBJ device) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return;
  Discard(device, pdev);
}
