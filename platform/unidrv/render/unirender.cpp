// The universal driver's rendering module: the engine-facing function
// table, the device state that carries the plug-in, the services the
// plug-in calls back, and the driver's own pages.
#include "platform/unidrv/render/unirender.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/com/objbase.h"
#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engdraw.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/printoem.h"
#include "platform/unidrv/render/unitext.h"
#include "platform/unidrv/renderoem.h"
#include "platform/unidrv/unidrvdm.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"

namespace {

// The class the plug-in's configuration names for its rendering object.
constexpr CLSID kPluginClass = {
    0x6D6ABF26, 0x9F38, 0x11D1, {0x88, 0x2A, 0x00, 0xC0, 0x4F, 0xB9, 0x61, 0xEC}};
constexpr ULONG kTableSize = INDEX_DrvStartBanding + 8;
// Band height in rows: a 600-dpi Letter page in 13 bands of 24-bit rows.
constexpr LONG kBandRows = 512;
// The job set-up and page set-up command points of the description; the
// media type goes with each page.
constexpr DWORD kJobSetupIds[] = {1, 3, 4, 5, 8, 10};
constexpr DWORD kPageSetupIds[] = {2, 9, 11};
// Public device-mode values: the print-quality and colour fields, papers,
// orientation, monochrome.
constexpr DWORD kFieldPrintQuality = 0x00000400, kFieldColor = 0x00000800;
constexpr short kPaperLegal = 5, kPaperA4 = 9, kLandscape = 2, kMonochrome = 1;

class Services;

// One device context. The device object comes first: the plug-in reaches
// it through the surface's PDEV.
struct UniPdev {
  DEVOBJ device{};
  DRVPROCS procs{};
  HANDLE printer = nullptr;
  HDEV hdev = nullptr;
  DEVMODEW publicDm{};
  std::vector<uint8_t> oemDm;
  HMODULE plugin = nullptr;
  IPrintOemUni* oem = nullptr;
  std::unique_ptr<Services> services;
  PFN route[kTableSize] = {};  // what the engine's call reaches: a hook or the driver's own
  std::map<std::string, std::string> features;
  std::string customData;
  GDIINFO gdi{};
  HSURF surface = nullptr;
  HSURF band = nullptr;
  SURFOBJ* bandObject = nullptr;
  LONG bandTop = 0;
  LONG cursorX = 0, cursorY = 0;
  bool jobStarted = false;
  // A colour raster page is too large to hold whole: the driver bands it,
  // and the engine ends it with the last band. A monochrome page, or one
  // the plug-in draws in vectors, is held whole and goes out at SendPage.
  bool banding = true;
  bool pageBanded = false;  // the page ended with its last band
  // With vector graphics the plug-in draws between the bands: each band is
  // a raster image of its own, in a palette of its own.
  bool bandImages = false;
  bool failed = false;  // a spool write fell short
};

UniPdev* PdevOf(PDEVOBJ device) { return reinterpret_cast<UniPdev*>(device); }
UniPdev* PdevOf(SURFOBJ* surface) {
  return surface ? reinterpret_cast<UniPdev*>(surface->dhpdev) : nullptr;
}

// --- Services to the plug-in -------------------------------------------------

DWORD WriteSpool(PDEVOBJ device, const void* bytes, DWORD size) {
  UniPdev* pdev = PdevOf(device);
  DWORD written = 0;
  if (!pdev || !EngWritePrinter(pdev->printer, const_cast<void*>(bytes), size, &written) ||
      written != size)
    if (pdev) pdev->failed = true;
  return written;
}

void Write(UniPdev* pdev, const std::string& bytes) {
  WriteSpool(&pdev->device, bytes.data(), DWORD(bytes.size()));
}

// Moves the cursor in device units and sends the move unless only the
// position is updated; the device's units are its pixels, so no residue.
INT MoveTo(PDEVOBJ device, INT to, DWORD flags, bool vertical) {
  UniPdev* pdev = PdevOf(device);
  if (!pdev) return 0;
  LONG& at = vertical ? pdev->cursorY : pdev->cursorX;
  at = (flags & MV_RELATIVE) ? at + to : to;
  const DWORD send = vertical ? MV_SENDYMOVECMD : MV_SENDXMOVECMD;
  if (!(flags & MV_UPDATE) || (flags & send))
    Write(pdev, "\x1b*p" + std::to_string(at) + (vertical ? "Y" : "X"));
  return 0;
}
INT MoveX(PDEVOBJ device, INT x, DWORD flags) { return MoveTo(device, x, flags, false); }
INT MoveY(PDEVOBJ device, INT y, DWORD flags) { return MoveTo(device, y, flags, true); }

BOOL GetDriverSetting(PVOID driver, const char* feature, PVOID output, DWORD size, DWORD* needed,
                      DWORD* optionsReturned) {
  UniPdev* pdev = static_cast<UniPdev*>(driver);
  if (!pdev || !feature || !needed) return FALSE;
  auto it = pdev->features.find(feature);
  if (it == pdev->features.end()) return FALSE;
  *needed = DWORD(it->second.size() + 1);
  if (optionsReturned) *optionsReturned = 1;
  if (!output || size < *needed) return FALSE;
  std::memcpy(output, it->second.c_str(), *needed);
  return TRUE;
}

// The cursor origin (38, 39) is the page's corner.
BOOL GetStandardVariable(PDEVOBJ, DWORD index, PVOID buffer, DWORD size, DWORD* needed) {
  if (index != 38 && index != 39) return FALSE;
  if (needed) *needed = sizeof(DWORD);
  if (!buffer || size < sizeof(DWORD)) return FALSE;
  const DWORD zero = 0;
  std::memcpy(buffer, &zero, sizeof zero);
  return TRUE;
}

HRESULT DeviceText(SURFOBJ* surface, STROBJ* text, FONTOBJ* font) {
  UniPdev* pdev = PdevOf(surface);
  if (!pdev || !pdev->oem) return E_INVALIDARG;
  return UniTextOut(&pdev->device, text, font, pdev->gdi.ulLogPixelsY,
                    [pdev](PUNIFONTOBJ ufo, const FINVOCATION* command) {
                      return pdev->oem->SendFontCmd(&pdev->device, ufo, command);
                    });
}

BOOL UnidriverTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ*, RECTL*, RECTL*,
                      BRUSHOBJ*, BRUSHOBJ*, POINTL*, ULONG) {
  return SUCCEEDED(DeviceText(surface, text, font));
}

class Services final : public IPrintOemDriverUni {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPrintOemDriverUni)) {
      *ppv = static_cast<IPrintOemDriverUni*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Owned by the device context, which outlives the plug-in's references.
  ULONG AddRef() override { return ++fRefs; }
  ULONG Release() override { return --fRefs; }
  HRESULT DrvGetDriverSetting(PVOID driver, const char* feature, PVOID output, DWORD size,
                              DWORD* needed, DWORD* options) override {
    return GetDriverSetting(driver, feature, output, size, needed, options) ? S_OK : E_FAIL;
  }
  HRESULT DrvWriteSpoolBuf(PDEVOBJ device, const void* buffer, DWORD size,
                           DWORD* written) override {
    const DWORD n = WriteSpool(device, buffer, size);
    if (written) *written = n;
    return n == size ? S_OK : E_FAIL;
  }
  HRESULT DrvXMoveTo(PDEVOBJ device, INT x, DWORD flags, INT* residue) override {
    const INT r = MoveX(device, x, flags);
    if (residue) *residue = r;
    return S_OK;
  }
  HRESULT DrvYMoveTo(PDEVOBJ device, INT y, DWORD flags, INT* residue) override {
    const INT r = MoveY(device, y, flags);
    if (residue) *residue = r;
    return S_OK;
  }
  HRESULT DrvGetStandardVariable(PDEVOBJ device, DWORD index, PVOID buffer, DWORD size,
                                 DWORD* needed) override {
    return GetStandardVariable(device, index, buffer, size, needed) ? S_OK : E_FAIL;
  }
  HRESULT DrvGetGPDData(PDEVOBJ device, DWORD type, PVOID, PVOID buffer, DWORD size,
                        DWORD* needed) override {
    UniPdev* pdev = PdevOf(device);
    if (!pdev || type != GPD_OEMCUSTOMDATA || pdev->customData.empty() || !needed) return E_FAIL;
    *needed = DWORD(pdev->customData.size());
    if (!buffer || size < *needed) return E_FAIL;
    std::memcpy(buffer, pdev->customData.data(), *needed);
    return S_OK;
  }
  // The string in the driver's device font, which the plug-in selects.
  HRESULT DrvUniTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ*, RECTL*, RECTL*,
                        BRUSHOBJ*, BRUSHOBJ*, POINTL*, ULONG) override {
    return DeviceText(surface, text, font);
  }

 private:
  ULONG fRefs = 1;
};

// --- The printer's description ------------------------------------------------

std::vector<uint8_t> PrinterValue(HANDLE printer, const char16_t* name) {
  std::u16string key = name;
  DWORD type = 0, needed = 0;
  EngGetPrinterData(printer, key.data(), &type, nullptr, 0, &needed);
  std::vector<uint8_t> value(needed);
  if (needed == 0 ||
      EngGetPrinterData(printer, key.data(), &type, value.data(), needed, &needed) != 0)
    return {};
  value.resize(needed);
  return value;
}

std::string NarrowValue(const std::vector<uint8_t>& value) {
  std::u16string wide(value.size() / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), value.data(), wide.size() * 2);
  while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
  return KvToUtf8(wide);
}

std::map<std::string, std::string> ReadFeatures(HANDLE printer) {
  // The description's own choices for a colour printer; the printer's
  // options replace them.
  std::map<std::string, std::string> features = {{"KVColorMode", "COLOR_MODE"}};
  const std::string lines = NarrowValue(PrinterValue(printer, kUniFeaturesValue));
  for (size_t at = 0; at < lines.size();) {
    const size_t end = std::min(lines.find('\n', at), lines.size());
    const std::string line = lines.substr(at, end - at);
    const size_t equals = line.find('=');
    if (equals != std::string::npos && equals > 0)
      features[line.substr(0, equals)] = line.substr(equals + 1);
    at = end + 1;
  }
  return features;
}

// The folder of this module's own file.
std::filesystem::path ModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ModuleFolder), &info) || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

// --- The driver's own functions -------------------------------------------------

BOOL OwnStartDoc(SURFOBJ* surface, LPWSTR, DWORD) { return PdevOf(surface) != nullptr; }

void CommandPoint(UniPdev* pdev, const DWORD* ids, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    INT result = 0;
    pdev->oem->CommandCallback(&pdev->device, ids[i], 0, nullptr, &result);
  }
}

void EraseBand(UniPdev* pdev) {
  SURFOBJ* band = pdev->bandObject;
  if (band && band->pvBits) std::memset(band->pvBits, 0xFF, band->cjBits);
}

BOOL OwnStartPage(SURFOBJ* surface) {
  UniPdev* pdev = PdevOf(surface);
  if (!pdev) return FALSE;
  if (!pdev->jobStarted) {
    pdev->jobStarted = true;
    Write(pdev, "\x1b%-12345X");
    CommandPoint(pdev, kJobSetupIds, std::size(kJobSetupIds));
    Write(pdev,
          "@PJL ENTER LANGUAGE=PCL\n\x1b"
          "E");
  }
  CommandPoint(pdev, kPageSetupIds, std::size(kPageSetupIds));
  if (!pdev->banding) EraseBand(pdev);
  return !pdev->failed;
}

BOOL OwnEndDoc(SURFOBJ* surface, FLONG) {
  UniPdev* pdev = PdevOf(surface);
  if (!pdev) return FALSE;
  if (pdev->jobStarted)
    Write(pdev,
          "\x1b"
          "E\x1b%-12345X");
  pdev->jobStarted = false;
  return !pdev->failed;
}

LONG PageWidth(const UniPdev& pdev) { return LONG(pdev.gdi.ulHorzRes); }
LONG PageHeight(const UniPdev& pdev) { return LONG(pdev.gdi.ulVertRes); }

// The page's raster: 24-bit RGB rows, method 1 (byte runs) per row.
void StartRaster(UniPdev* pdev) {
  const std::string resolution = std::to_string(pdev->gdi.ulLogPixelsX);
  if (pdev->bandImages)
    Write(pdev, "\x1b*t" + resolution + "R");
  else
    Write(pdev, "\x1b*t" + resolution + "R\x1b*v6W" + std::string("\0\3\0\x08\x08\x08", 6) +
                    "\x1b*r" + std::to_string(PageWidth(*pdev)) + "S\x1b*r" +
                    std::to_string(PageHeight(*pdev)) + "T\x1b*p0x0Y\x1b*r1A\x1b*b1M");
  pdev->bandTop = 0;
}

BOOL OwnStartBanding(SURFOBJ* surface, POINTL* origin) {
  UniPdev* pdev = PdevOf(surface);
  if (!pdev || !origin) return FALSE;
  StartRaster(pdev);
  *origin = POINTL{0, 0};
  EraseBand(pdev);
  return !pdev->failed;
}

std::string RunLengthRow(const uint8_t* row, size_t size) {
  std::string out;
  for (size_t i = 0; i < size;) {
    size_t run = 1;
    while (i + run < size && run < 256 && row[i + run] == row[i]) ++run;
    out.push_back(char(run - 1));
    out.push_back(char(row[i]));
    i += run;
  }
  return out;
}

// Sends the band's rows; true when they were the page's last.
bool SendBandRows(UniPdev* pdev) {
  SURFOBJ* band = pdev->bandObject;
  const LONG rows = std::min<LONG>(band->sizlBitmap.cy, PageHeight(*pdev) - pdev->bandTop);
  if (pdev->bandImages)
    // The plug-in's palette is pushed and comes back after the band.
    Write(pdev, "\x1b*p0P\x1b*v6W" + std::string("\0\3\0\x08\x08\x08", 6) + "\x1b*r" +
                    std::to_string(PageWidth(*pdev)) + "S\x1b*r" + std::to_string(rows) +
                    "T\x1b*p0x" + std::to_string(pdev->bandTop) + "Y\x1b*r1A\x1b*b1M");
  std::vector<uint8_t> rgb(size_t(band->sizlBitmap.cx) * 3);
  for (LONG y = 0; y < rows; ++y) {
    const uint8_t* bgr = static_cast<const uint8_t*>(band->pvScan0) + int64_t{y} * band->lDelta;
    for (size_t x = 0; x < rgb.size(); x += 3) {
      rgb[x] = bgr[x + 2];
      rgb[x + 1] = bgr[x + 1];
      rgb[x + 2] = bgr[x];
    }
    const std::string packed = RunLengthRow(rgb.data(), rgb.size());
    Write(pdev, "\x1b*b" + std::to_string(packed.size()) + "W" + packed);
  }
  pdev->bandTop += rows;
  if (pdev->bandImages) Write(pdev, "\x1b*rC\x1b*p1P");
  if (pdev->bandTop < PageHeight(*pdev)) return false;
  if (!pdev->bandImages) Write(pdev, "\x1b*rC");
  return true;
}

BOOL OwnNextBand(SURFOBJ* surface, POINTL* origin) {
  UniPdev* pdev = PdevOf(surface);
  if (!pdev || !origin || !pdev->bandObject) return FALSE;
  if (SendBandRows(pdev)) {
    *origin = POINTL{-1, -1};
    pdev->pageBanded = true;
  } else {
    *origin = POINTL{0, pdev->bandTop};
    EraseBand(pdev);
  }
  return !pdev->failed;
}

// The driver answers no escape of its own; the plug-in's hook answers its
// private ones (the print processor's page record among them).
ULONG OwnEscape(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) { return 0; }

// A page held whole goes out in one piece.
BOOL OwnSendPage(SURFOBJ* surface) {
  UniPdev* pdev = PdevOf(surface);
  if (!pdev) return FALSE;
  if (!pdev->banding && pdev->bandObject) {
    StartRaster(pdev);
    SendBandRows(pdev);
  }
  return !pdev->failed;
}

// Drawing goes into the band's bitmap; the engine has moved the call to it.
SURFOBJ* Target(SURFOBJ* surface) {
  UniPdev* pdev = PdevOf(surface);
  return pdev && pdev->bandObject && surface && surface->iType != STYPE_BITMAP ? pdev->bandObject
                                                                               : surface;
}

BOOL OwnFillPath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL* origin, MIX mix,
                 FLONG options) {
  return EngFillPath(Target(s), path, clip, brush, origin, mix, options);
}
BOOL OwnStrokePath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                   POINTL* origin, LINEATTRS* line, MIX mix) {
  return EngStrokePath(Target(s), path, clip, transform, brush, origin, line, mix);
}
BOOL OwnStrokeAndFillPath(SURFOBJ* s, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform,
                          BRUSHOBJ* stroke, LINEATTRS* line, BRUSHOBJ* fill, POINTL* origin,
                          MIX mix, FLONG options) {
  return EngStrokeAndFillPath(Target(s), path, clip, transform, stroke, line, fill, origin, mix,
                              options);
}
BOOL OwnBitBlt(SURFOBJ* s, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
               RECTL* target, POINTL* from, POINTL* maskFrom, BRUSHOBJ* brush, POINTL* origin,
               ROP4 rop) {
  return EngBitBlt(Target(s), source, mask, clip, translation, target, from, maskFrom, brush,
                   origin, rop);
}
BOOL OwnStretchBlt(SURFOBJ* s, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* translation,
                   COLORADJUSTMENT* adjust, POINTL* halftone, RECTL* target, RECTL* from,
                   POINTL* maskFrom, ULONG mode) {
  return EngStretchBlt(Target(s), source, mask, clip, translation, adjust, halftone, target, from,
                       maskFrom, mode);
}
BOOL OwnCopyBits(SURFOBJ* s, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation, RECTL* target,
                 POINTL* from) {
  return EngCopyBits(Target(s), source, clip, translation, target, from);
}
BOOL OwnTextOut(SURFOBJ* s, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                BRUSHOBJ* fore, BRUSHOBJ* back, POINTL* origin, MIX mix) {
  return EngTextOut(Target(s), text, font, clip, extra, opaque, fore, back, origin, mix);
}
template <class F>
PFN AsPfn(F f) {
  return reinterpret_cast<PFN>(f);
}

// What the driver does itself for the calls it routes; the plug-in's
// EnablePDEV gets these to chain to.
DRVFN kOwn[] = {
    {INDEX_DrvStartDoc, AsPfn(&OwnStartDoc)},
    {INDEX_DrvEndDoc, AsPfn(&OwnEndDoc)},
    {INDEX_DrvStartPage, AsPfn(&OwnStartPage)},
    {INDEX_DrvSendPage, AsPfn(&OwnSendPage)},
    {INDEX_DrvStartBanding, AsPfn(&OwnStartBanding)},
    {INDEX_DrvNextBand, AsPfn(&OwnNextBand)},
    {INDEX_DrvFillPath, AsPfn(&OwnFillPath)},
    {INDEX_DrvStrokePath, AsPfn(&OwnStrokePath)},
    {INDEX_DrvStrokeAndFillPath, AsPfn(&OwnStrokeAndFillPath)},
    {INDEX_DrvBitBlt, AsPfn(&OwnBitBlt)},
    {INDEX_DrvStretchBlt, AsPfn(&OwnStretchBlt)},
    {INDEX_DrvCopyBits, AsPfn(&OwnCopyBits)},
    {INDEX_DrvTextOut, AsPfn(&OwnTextOut)},
    {INDEX_DrvEscape, AsPfn(&OwnEscape)},
};

// The engine's call for an index goes where the device's route says: the
// plug-in's hook when it hooks the index, else the driver's own function.
template <ULONG Index, class Signature>
struct Route;
template <ULONG Index, class R, class... A>
struct Route<Index, R(A...)> {
  static R Call(A... args) {
    UniPdev* pdev = PdevOf(std::get<0>(std::tie(args...)));
    auto f = pdev ? reinterpret_cast<R (*)(A...)>(pdev->route[Index]) : nullptr;
    return f ? f(args...) : R{};
  }
};

// A brush is realised for the surface the engine draws on, its second
// argument; the driver itself realises none.
BOOL RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask,
                  XLATEOBJ* translation, ULONG hatch) {
  UniPdev* pdev = PdevOf(target);
  auto f =
      pdev ? reinterpret_cast<BOOL (*)(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG)>(
                 pdev->route[INDEX_DrvRealizeBrush])
           : nullptr;
  return f ? f(brush, target, pattern, mask, translation, hatch) : FALSE;
}

// A banded page ends at its last band, and the plug-in's hooks end it
// there; the engine here sends it as well, which the driver takes without
// sending it again.
BOOL SendPage(SURFOBJ* surface) {
  UniPdev* pdev = PdevOf(surface);
  if (!pdev) return FALSE;
  if (pdev->pageBanded) {
    pdev->pageBanded = false;
    return !pdev->failed;
  }
  return Route<INDEX_DrvSendPage, BOOL(SURFOBJ*)>::Call(surface);
}

// --- Device contexts ---------------------------------------------------------------

void Unload(UniPdev* pdev) {
  if (pdev->oem) {
    pdev->oem->Release();
    pdev->oem = nullptr;
  }
  if (pdev->plugin) FreeLibrary(pdev->plugin);
  pdev->plugin = nullptr;
}

// Loads the plug-in and makes its object; false with nothing held.
bool LoadPlugin(UniPdev* pdev) {
  std::string file = NarrowValue(PrinterValue(pdev->printer, kUniPluginValue));
  if (file.empty()) file = "kvoemrender";
  // A plug-in is named by its file alone and found beside the driver.
  if (file.find('/') != std::string::npos || file.find('\\') != std::string::npos) return false;
  const std::u16string path = KvFromUtf8((ModuleFolder() / ("lib" + file + ".so")).string());
  pdev->plugin = LoadLibraryW(path.c_str());
  auto getClass = pdev->plugin ? reinterpret_cast<DllGetClassObjectProc>(
                                     GetProcAddress(pdev->plugin, "DllGetClassObject"))
                               : nullptr;
  void* ppv = nullptr;
  if (!getClass || FAILED(getClass(kPluginClass, IID_IClassFactory, &ppv)) || !ppv) {
    Unload(pdev);
    return false;
  }
  auto* factory = static_cast<IClassFactory*>(ppv);
  ppv = nullptr;
  const HRESULT made = factory->CreateInstance(nullptr, IID_IPrintOemUni, &ppv);
  factory->Release();
  if (FAILED(made) || !ppv) {
    Unload(pdev);
    return false;
  }
  pdev->oem = static_cast<IPrintOemUni*>(ppv);
  return true;
}

// The device-mode call's parameters for the device's printer and public
// part.
OEMDMPARAM DevmodeParam(UniPdev* pdev) {
  OEMDMPARAM param{};
  param.cbSize = sizeof param;
  param.pdriverobj = pdev;
  param.hPrinter = pdev->printer;
  param.hModule = pdev->plugin;
  param.pPublicDMIn = &pdev->publicDm;
  return param;
}

// The plug-in's private device mode: its default for the public part.
bool DefaultOemDevmode(UniPdev* pdev) {
  OEMDMPARAM param = DevmodeParam(pdev);
  if (FAILED(pdev->oem->DevMode(OEMDM_SIZE, &param)) || param.cbBufSize == 0) return false;
  pdev->oemDm.assign(param.cbBufSize, 0);
  param.pOEMDMOut = pdev->oemDm.data();
  return SUCCEEDED(pdev->oem->DevMode(OEMDM_DEFAULT, &param));
}

// The job's own plug-in block, when its device mode is this driver's and
// carries one of the plug-in's size and signature: merged by the plug-in
// over its default, as the sheet that made it left it. Any other device
// mode leaves the default.
void MergeJobOemDevmode(UniPdev* pdev, const DEVMODEW* devmode) {
  if (devmode->dmDriverExtra < kUniDrvPrivHeader + sizeof(OEM_DMEXTRAHEADER) ||
      pdev->oemDm.size() < sizeof(OEM_DMEXTRAHEADER))
    return;
  const BYTE* priv = reinterpret_cast<const BYTE*>(devmode) + devmode->dmSize;
  UNIDRV_PRIVATE_HEADER header;
  std::memcpy(&header, priv, sizeof header);
  OEM_DMEXTRAHEADER own, given;
  std::memcpy(&own, pdev->oemDm.data(), sizeof own);
  std::memcpy(&given, priv + kUniDrvPrivHeader, sizeof given);
  if (header.dwSignature != kUniDrvPrivSignature || given.dwSize != pdev->oemDm.size() ||
      given.dwSignature != own.dwSignature ||
      devmode->dmDriverExtra < kUniDrvPrivHeader + given.dwSize)
    return;
  std::vector<uint8_t> in(priv + kUniDrvPrivHeader, priv + kUniDrvPrivHeader + given.dwSize);
  std::vector<uint8_t> merged = pdev->oemDm;
  OEMDMPARAM param = DevmodeParam(pdev);
  param.pOEMDMIn = in.data();
  param.pOEMDMOut = merged.data();
  param.cbBufSize = DWORD(merged.size());
  if (SUCCEEDED(pdev->oem->DevMode(OEMDM_MERGE, &param))) pdev->oemDm = std::move(merged);
}

// The device's capabilities from the public device mode: the paper's size
// at the chosen resolution, a sixth of an inch unprintable at each edge.
void DescribeDevice(UniPdev* pdev, GDIINFO* gdi, DEVINFO* info) {
  const DEVMODEW& dm = pdev->publicDm;
  const LONG dpi = (dm.dmFields & kFieldPrintQuality) && dm.dmPrintQuality == 300 ? 300 : 600;
  LONG width = 2159, height = 2794;  // tenths of a millimetre: Letter
  if (dm.dmPaperSize == kPaperLegal) height = 3556;
  if (dm.dmPaperSize == kPaperA4) width = 2100, height = 2970;
  if (dm.dmPaperSize == 0 && dm.dmPaperWidth > 0 && dm.dmPaperLength > 0)
    width = dm.dmPaperWidth, height = dm.dmPaperLength;
  if (dm.dmOrientation == kLandscape) std::swap(width, height);
  *gdi = GDIINFO{};
  gdi->ulVersion = 0x5000;
  gdi->ulTechnology = DT_RASPRINTER;
  gdi->ulHorzSize = ULONG(width / 10);
  gdi->ulVertSize = ULONG(height / 10);
  gdi->szlPhysSize = {LONG(int64_t{width} * dpi / 254), LONG(int64_t{height} * dpi / 254)};
  gdi->ptlPhysOffset = {dpi / 6, dpi / 6};
  gdi->ulHorzRes = ULONG(gdi->szlPhysSize.cx - 2 * gdi->ptlPhysOffset.x);
  gdi->ulVertRes = ULONG(gdi->szlPhysSize.cy - 2 * gdi->ptlPhysOffset.y);
  gdi->cBitsPixel = 24;
  gdi->cPlanes = 1;
  gdi->ulNumColors = ULONG(-1);
  gdi->ulLogPixelsX = gdi->ulLogPixelsY = ULONG(dpi);
  gdi->ulDevicePelsDPI = ULONG(dpi);
  gdi->ulAspectX = gdi->ulAspectY = ULONG(dpi);
  gdi->ulAspectXY = ULONG(dpi * 1414 / 1000);
  gdi->xStyleStep = gdi->yStyleStep = 1;
  gdi->denStyleStep = dpi / 50;
  *info = DEVINFO{};
  info->iDitherFormat = BMF_24BPP;
}

void FreePdev(UniPdev* pdev) {
  Unload(pdev);
  delete pdev;
}

DHPDEV EnablePDEV(DEVMODEW* devmode, LPWSTR, ULONG patternCount, HSURF* patterns, ULONG gdiSize,
                  ULONG* gdiInfo, ULONG devInfoSize, DEVINFO* devInfo, HDEV hdev,
                  LPWSTR printerName, HANDLE printer) {
  if (!devmode || devmode->dmSize < offsetof(DEVMODEW, dmFields) || gdiSize < sizeof(GDIINFO) ||
      !gdiInfo || devInfoSize < sizeof(DEVINFO) || !devInfo) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto pdev = std::make_unique<UniPdev>();
  pdev->printer = printer;
  pdev->hdev = hdev;
  std::memcpy(&pdev->publicDm, devmode, std::min<size_t>(devmode->dmSize, sizeof(DEVMODEW)));
  pdev->publicDm.dmSize = sizeof(DEVMODEW);
  pdev->features = ReadFeatures(printer);
  {
    auto mode = pdev->features.find("GraphicsMode");
    pdev->bandImages = mode != pdev->features.end() && mode->second == "KVGL2MODE";
    auto colour = pdev->features.find("KVColorMode");
    const bool monochrome =
        (colour != pdev->features.end() && colour->second == "MONOCHROME_MODE") ||
        ((pdev->publicDm.dmFields & kFieldColor) && pdev->publicDm.dmColor == kMonochrome);
    pdev->banding = !pdev->bandImages && !monochrome;
  }
  const std::vector<uint8_t> custom = PrinterValue(printer, kUniCustomDataValue);
  pdev->customData.assign(custom.begin(), custom.end());
  if (!LoadPlugin(pdev.get()) || !DefaultOemDevmode(pdev.get())) {
    FreePdev(pdev.release());
    EngSetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  MergeJobOemDevmode(pdev.get(), devmode);
  pdev->procs.DrvWriteSpoolBuf = &WriteSpool;
  pdev->procs.DrvXMoveTo = &MoveX;
  pdev->procs.DrvYMoveTo = &MoveY;
  pdev->procs.DrvGetDriverSetting = &GetDriverSetting;
  pdev->procs.DrvGetStandardVariable = &GetStandardVariable;
  pdev->procs.DrvUnidriverTextOut = &UnidriverTextOut;
  DEVOBJ& device = pdev->device;
  device.dwSize = sizeof(DEVOBJ);
  device.hEngine = hdev;
  device.hPrinter = printer;
  device.hOEM = pdev->plugin;
  device.pPublicDM = &pdev->publicDm;
  device.pOEMDM = pdev->oemDm.data();
  device.pDrvProcs = &pdev->procs;
  pdev->services = std::make_unique<Services>();
  auto* gdi = reinterpret_cast<GDIINFO*>(gdiInfo);
  DescribeDevice(pdev.get(), gdi, devInfo);
  for (const DRVFN& own : kOwn) pdev->route[own.iFunc] = own.pfn;
  DRVENABLEDATA hooks{};
  DRVENABLEDATA own{0x10000, ULONG(std::size(kOwn)), kOwn};
  PVOID state = nullptr;
  if (FAILED(pdev->oem->PublishDriverInterface(pdev->services.get())) ||
      FAILED(pdev->oem->EnableDriver(0x10000, sizeof hooks, &hooks)) ||
      FAILED(pdev->oem->EnablePDEV(&device, printerName, patternCount, patterns, gdiSize, gdi,
                                   devInfoSize, devInfo, &own, &state))) {
    FreePdev(pdev.release());
    EngSetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  device.pdevOEM = state;
  // The plug-in's hooks stand in front of the driver's own calls.
  // Brushes are realised only by the plug-in.
  for (ULONG i = 0; i < hooks.c; ++i) {
    const ULONG index = hooks.pdrvfn[i].iFunc;
    for (const DRVFN& mine : kOwn)
      if (index == mine.iFunc) pdev->route[index] = hooks.pdrvfn[i].pfn;
    if (index == INDEX_DrvRealizeBrush) pdev->route[index] = hooks.pdrvfn[i].pfn;
  }
  pdev->gdi = *gdi;
  return reinterpret_cast<DHPDEV>(pdev.release());
}

void CompletePDEV(DHPDEV, HDEV) {}

// ResetDC: the new context takes over the job under way and the plug-in
// carries its own state over.
BOOL ResetPDEV(DHPDEV oldHandle, DHPDEV newHandle) {
  auto* from = reinterpret_cast<UniPdev*>(oldHandle);
  auto* to = reinterpret_cast<UniPdev*>(newHandle);
  if (!from || !to) return FALSE;
  to->jobStarted = from->jobStarted;
  to->cursorX = from->cursorX;
  to->cursorY = from->cursorY;
  return SUCCEEDED(to->oem->ResetPDEV(&from->device, &to->device));
}

void DisablePDEV(DHPDEV handle) {
  auto* pdev = reinterpret_cast<UniPdev*>(handle);
  if (!pdev) return;
  pdev->oem->DisablePDEV(&pdev->device);
  pdev->oem->DisableDriver();
  FreePdev(pdev);
}

HSURF EnableSurface(DHPDEV handle) {
  auto* pdev = reinterpret_cast<UniPdev*>(handle);
  const SIZEL page{PageWidth(*pdev), PageHeight(*pdev)};
  pdev->surface = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(pdev), page, BMF_24BPP);
  const LONG stride = LONG(((int64_t{page.cx} * 24 + 31) / 32) * 4);
  // The plug-in writes its vectors in the page's coordinates: a page it
  // draws on is one band, so that nothing is drawn twice or shifted by a
  // band's origin.
  const LONG rows = pdev->banding ? std::min(kBandRows, page.cy) : page.cy;
  pdev->band = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{page.cx, rows}, stride, BMF_24BPP, BMF_TOPDOWN, nullptr));
  constexpr FLONG kHooks = HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH |
                           HOOK_FILLPATH | HOOK_STROKEANDFILLPATH | HOOK_COPYBITS;
  if (!pdev->surface || !pdev->band || !EngAssociateSurface(pdev->surface, pdev->hdev, kHooks) ||
      !EngAssociateSurface(pdev->band, pdev->hdev, 0) ||
      (pdev->banding && !EngMarkBandingSurface(pdev->surface)) ||
      !(pdev->bandObject = EngLockSurface(pdev->band))) {
    if (pdev->band) EngDeleteSurface(pdev->band);
    if (pdev->surface) EngDeleteSurface(pdev->surface);
    pdev->band = pdev->surface = nullptr;
    EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return pdev->surface;
}

void DisableSurface(DHPDEV handle) {
  auto* pdev = reinterpret_cast<UniPdev*>(handle);
  if (pdev->bandObject) EngUnlockSurface(pdev->bandObject);
  if (pdev->band) EngDeleteSurface(pdev->band);
  if (pdev->surface) EngDeleteSurface(pdev->surface);
  pdev->bandObject = nullptr;
  pdev->band = pdev->surface = nullptr;
}

using FillPathSig = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG);
using StrokePathSig = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                           MIX);
using StrokeAndFillPathSig = BOOL(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*,
                                  BRUSHOBJ*, POINTL*, MIX, FLONG);
using BitBltSig = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*,
                       BRUSHOBJ*, POINTL*, ROP4);
using StretchBltSig = BOOL(SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                           POINTL*, RECTL*, RECTL*, POINTL*, ULONG);
using CopyBitsSig = BOOL(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*);
using TextOutSig = BOOL(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*,
                        POINTL*, MIX);
using EscapeSig = ULONG(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);

DRVFN kEngineTable[] = {
    {INDEX_DrvEnablePDEV, AsPfn(&EnablePDEV)},
    {INDEX_DrvCompletePDEV, AsPfn(&CompletePDEV)},
    {INDEX_DrvResetPDEV, AsPfn(&ResetPDEV)},
    {INDEX_DrvDisablePDEV, AsPfn(&DisablePDEV)},
    {INDEX_DrvEnableSurface, AsPfn(&EnableSurface)},
    {INDEX_DrvDisableSurface, AsPfn(&DisableSurface)},
    {INDEX_DrvStartDoc, AsPfn(&Route<INDEX_DrvStartDoc, BOOL(SURFOBJ*, LPWSTR, DWORD)>::Call)},
    {INDEX_DrvEndDoc, AsPfn(&Route<INDEX_DrvEndDoc, BOOL(SURFOBJ*, FLONG)>::Call)},
    {INDEX_DrvStartPage, AsPfn(&Route<INDEX_DrvStartPage, BOOL(SURFOBJ*)>::Call)},
    {INDEX_DrvSendPage, AsPfn(&SendPage)},
    {INDEX_DrvStartBanding, AsPfn(&Route<INDEX_DrvStartBanding, BOOL(SURFOBJ*, POINTL*)>::Call)},
    {INDEX_DrvNextBand, AsPfn(&Route<INDEX_DrvNextBand, BOOL(SURFOBJ*, POINTL*)>::Call)},
    {INDEX_DrvFillPath, AsPfn(&Route<INDEX_DrvFillPath, FillPathSig>::Call)},
    {INDEX_DrvStrokePath, AsPfn(&Route<INDEX_DrvStrokePath, StrokePathSig>::Call)},
    {INDEX_DrvStrokeAndFillPath,
     AsPfn(&Route<INDEX_DrvStrokeAndFillPath, StrokeAndFillPathSig>::Call)},
    {INDEX_DrvBitBlt, AsPfn(&Route<INDEX_DrvBitBlt, BitBltSig>::Call)},
    {INDEX_DrvStretchBlt, AsPfn(&Route<INDEX_DrvStretchBlt, StretchBltSig>::Call)},
    {INDEX_DrvCopyBits, AsPfn(&Route<INDEX_DrvCopyBits, CopyBitsSig>::Call)},
    {INDEX_DrvTextOut, AsPfn(&Route<INDEX_DrvTextOut, TextOutSig>::Call)},
    {INDEX_DrvEscape, AsPfn(&Route<INDEX_DrvEscape, EscapeSig>::Call)},
    {INDEX_DrvRealizeBrush, AsPfn(&RealizeBrush)},
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL DrvEnableDriver(ULONG engineVersion, ULONG size,
                                                            DRVENABLEDATA* data) {
  if (engineVersion < 0x00030100 || size < sizeof(DRVENABLEDATA) || !data) return FALSE;
  data->iDriverVersion = 0x00030100;
  data->c = ULONG(std::size(kEngineTable));
  data->pdrvfn = kEngineTable;
  return TRUE;
}

__attribute__((visibility("default"))) void DrvDisableDriver() {}

}  // extern "C"
