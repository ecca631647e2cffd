// The document, page and banding hooks: the job's identity for the job
// header, the merge of an n-up sheet's logical pages when the package's own
// print processor plays the job back, the colour caches reset at every page
// and the form feed that ends each sheet.
#include <algorithm>

#include "oem/render/glcontext.h"
#include "oem/render/gpdoptions.h"
#include "oem/render/hooks.h"
#include "oem/render/jobenvironment.h"
#include "oem/render/passhooks.h"
#include "oem/render/pclwriters.h"
#include "oem/render/pjlheader.h"
#include "oem/render/watermark.h"
#include "platform/ddi/gdi/engdraw.h"

namespace {

constexpr uint32_t kOwnPlaybackLevel = 3;
constexpr uint32_t kRawJob = 2;
constexpr uint8_t kGlPageSetupDue = 0x02;
constexpr uint8_t kColorCachesInvalid = 0x0F;
constexpr char kFormFeed = '\x0c';

// A null state and an empty slot both come back as null, so a caller makes a single test before
// handing over. The cast is unchecked: Fn must be the signature that belongs to the position.
template <class Fn>
Fn Saved(const OemPdev* pdev, HookPosition position) {
  return pdev ? reinterpret_cast<Fn>(pdev->savedHooks[position]) : nullptr;
}

// A device context with what the hooks read: its state and device modes.
struct HookContext {
  explicit HookContext(SURFOBJ* surface)
      : device(DeviceOfSurface(surface)), pdev(DeviceState(device)) {
    // haveSettings can only become true when both pdev and its environment exist, so code that has
    // tested it uses either pointer without another check. device is declared before pdev because
    // pdev is initialised from it.
    haveSettings = pdev && pdev->environment && pdev->environment->ReadSettings(settings);
  }
  bool ColorVector() const {
    return haveSettings && settings.colorMode == kColorModeColor && pdev->vectorOutput;
  }
  // Depends on jobDataType, which OemStartDoc fills in; a raw job is excluded even at the own
  // playback level, so its pages are neither merged nor held back.
  bool OwnPlayback() const {
    return haveSettings && settings.printPathLevel == kOwnPlaybackLevel &&
           pdev->jobDataType != kRawJob;
  }
  // The result is used as a divisor by LastPageOfSheet and OemStartPage, so it must not be 0.
  // Manual duplex, chosen or forced, cancels the booklet exception and falls back to the n-up
  // choice.
  int SheetPages() const {
    if (settings.booklet && settings.dmDuplex == 1 && !settings.manualDuplex &&
        !pdev->forcedManualDuplex)
      return 1;
    return PagesPerSheet(settings.nUpChoice);
  }
  // pageCount is already counted from 1 here, because OemStartPage raises it first. With four
  // pages a sheet, page 4 gives 0 and ends the sheet, while page 5 gives 1.
  bool LastPageOfSheet() const { return pdev->pageCount % SheetPages() == 0; }
  void FormFeed() const { WriteSpool(device, &kFormFeed, 1); }

  PDEVOBJ device;
  OemPdev* pdev;
  JobSettings settings;
  bool haveSettings = false;
};

template <size_t N>
void SetText(WCHAR (&field)[N], std::u16string_view text) {
  // Clearing the whole field first leaves no tail of an older, longer text and supplies the
  // terminator, since at most N - 1 characters are copied after it.
  std::fill(field, field + N, u'\0');
  std::copy_n(text.begin(), std::min(text.size(), N - 1), field);
}

std::u16string TextOf(const WCHAR* text, size_t capacity) {
  return std::u16string(text, std::find(text, text + capacity, u'\0'));
}

// Reads the document name back from the device state, so OemStartDoc has to store it before
// calling this. The job name is written only when retention is on and no custom name is set;
// otherwise the field keeps what it had.
void SetJobNames(const HookContext& c) {
  if (!c.haveSettings) {
    SetLastError(ERROR_INVALID_DATA);
    return;
  }
  if (!c.device->hPrinter || !c.pdev->jobId) return;
  JobEnvironment& env = *c.pdev->environment;
  const char* encoding = PjlEncodingName(c.pdev->pjlEncoding);
  std::u16string user = c.settings.userName.substr(0, 16);
  if (!user.empty() && !c.settings.customJobNameSet) env.ReplaceUndisplayableChars(user, encoding);
  // Tested after the replacement step, so the fallback applies to the name as it will be stored.
  if (user.empty()) user = u"UNTITLED";
  SetText(c.pdev->userName, user);
  if (c.settings.retentionMode != kRetentionOff && !c.settings.customJobNameSet) {
    std::u16string document = TextOf(c.pdev->documentName, std::size(c.pdev->documentName));
    SetText(c.pdev->jobName, env.CleanJobTitle(document, encoding));
  }
}

// The length test comes first and makes the three index reads valid. Only a to z are folded, so
// "raw" and "Raw" both match whatever the locale.
bool IsRaw(std::u16string_view type) {
  if (type.size() != 3) return false;
  auto upper = [](char16_t ch) { return ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch; };
  return upper(type[0]) == u'R' && upper(type[1]) == u'A' && upper(type[2]) == u'W';
}

// Steps after the page is handed back under own playback: the watermark,
// its words cleared, and the form feed at the end of a sheet.
void FinishOwnPlaybackPage(const HookContext& c) {
  // With firstPageOnly set, the page's own words decide through wmPage, which is why they are
  // cleared only after this test.
  if (WatermarkDue(c.device) == 1 &&
      (c.settings.firstPageOnly == 0 || c.pdev->pageWatermark.wmPage == 1)) {
    if (WatermarkNeedsBitmapFont(c.device) == 1)
      PrintBitmapWatermark(c.device);
    else
      PrintOutlineWatermark(c.device);
  }
  if (c.settings.watermarkOn == 1) c.pdev->pageWatermark = PageWatermarkWords{};
  // The form feed comes after the watermark, because it ejects the sheet the watermark has to land
  // on.
  if (c.LastPageOfSheet()) c.FormFeed();
}

// The driver reports the end of banding by setting the point to (-1, -1). A null point counts as
// bands remaining, so it never ends a page.
bool NoBandLeft(const POINTL* point) { return point && point->x == -1 && point->y == -1; }

}  // namespace

// The hook's own bookkeeping is done before the driver's function runs, and the driver's result is
// returned unchanged. Without device modes a named document sets the error code, yet the call is
// still handed over.
BOOL OemStartDoc(SURFOBJ* surface, LPWSTR documentName, DWORD jobId) {
  HookContext c(surface);
  auto unidrv = Saved<PFN_DrvStartDoc>(c.pdev, kHookStartDoc);
  if (c.pdev && c.haveSettings) {
    // A zero id leaves the stored id and document name alone.
    if (jobId != 0) {
      c.pdev->jobId = jobId;
      SetText(c.pdev->documentName,
              documentName ? std::u16string_view(documentName) : std::u16string_view());
    }
    if (documentName) SetJobNames(c);
    // Zero means the type has not been determined yet, so the job record is read at most once per
    // device state. A record that cannot be read counts as not raw and stores 1, which leaves own
    // playback possible.
    if (c.pdev->jobDataType == 0 && c.device->hPrinter) {
      JobRecordFacts job;
      bool read = c.pdev->environment->JobRecord(job);
      c.pdev->jobDataType = read && IsRaw(job.dataType) ? kRawJob : 1;
    }
    if (c.settings.colorMode == kColorModeColor) {
      c.pdev->lastRop = -1;
      c.pdev->modeFlags = 15;
      c.pdev->glyphBlit = c.pdev->glyphBlitColor = 0;
      if (c.pdev->vectorOutput) {
        ScheduleDocumentSetup(c.device);
        // Leaves a request that the next OemStartPage turns into a page setup.
        c.pdev->pageFlags |= kGlPageSetupDue;
      }
    }
  } else if (c.pdev && documentName) {
    SetLastError(ERROR_INVALID_DATA);
  }
  return unidrv ? unidrv(surface, documentName, jobId) : FALSE;
}

BOOL OemStartPage(SURFOBJ* surface) {
  HookContext c(surface);
  auto unidrv = Saved<PFN_DrvStartPage>(c.pdev, kHookStartPage);
  if (c.haveSettings) {
    // Counted before anything else, since the sheet arithmetic here and in OemSendPage needs the
    // number of the current page. At four pages a sheet, page 5 gives 4 % 4 = 0 and reaches the
    // driver; page 6 gives 1 and returns early.
    c.pdev->pageCount += 1;
    if (c.settings.colorMode != kColorModeMonochrome && c.pdev->vectorOutput &&
        (c.pdev->pageFlags & kGlPageSetupDue)) {
      SchedulePageSetup(c.device);
      // Cleared so that the setup is scheduled once per request; OemSendPage raises the flag
      // again. This runs ahead of the early return, so pages that continue a sheet get their setup
      // too.
      c.pdev->pageFlags &= uint8_t(~kGlPageSetupDue);
    }
    // A page that continues the sheet under way starts nothing of its own.
    if (c.OwnPlayback() && c.pdev->pageCount != 1 && (c.pdev->pageCount - 1) % c.SheetPages() != 0)
      return TRUE;
  }
  return unidrv ? unidrv(surface) : FALSE;
}

BOOL OemSendPage(SURFOBJ* surface) {
  HookContext c(surface);
  auto unidrv = Saved<PFN_DrvSendPage>(c.pdev, kHookSendPage);
  if (!c.haveSettings) return unidrv ? unidrv(surface) : FALSE;
  OemPdev& pdev = *c.pdev;
  if (c.settings.colorMode == kColorModeColor) {
    // OR keeps the other mode bits, whereas OemStartDoc assigns 15 and so drops them.
    pdev.modeFlags |= kColorCachesInvalid;
    pdev.lastRop = pdev.currentColor = pdev.currentPalette = -1;
    pdev.paletteKind = 255;
    pdev.sourceTransparency = pdev.patternTransparency = 1;
    if (pdev.vectorOutput) {
      // Has to precede the driver's call and the form feed below, so that their bytes are not
      // written while the vector language is still active.
      ReturnToPcl(c.device);
      pdev.pageFlags |= kGlPageSetupDue;
    }
  }
  if (!c.OwnPlayback()) {
    // The driver sends its page first and the form feed follows whatever it returned; the result
    // is kept for the caller.
    BOOL result = unidrv ? unidrv(surface) : FALSE;
    c.FormFeed();
    return result;
  }
  BOOL result = TRUE;
  bool monochromeRaster = c.settings.colorMode == kColorModeMonochrome && !pdev.vectorOutput;
  // Monochrome raster output is handed over once per sheet: with four pages a sheet, pages 1 to 3
  // report TRUE without a driver call and page 4 sends. Other modes send each page, and the
  // watermark step below runs for each page in either case.
  if (!monochromeRaster || c.LastPageOfSheet()) result = unidrv ? unidrv(surface) : FALSE;
  FinishOwnPlaybackPage(c);
  return result;
}

BOOL OemNextBand(SURFOBJ* surface, POINTL* point) {
  HookContext c(surface);
  auto unidrv = Saved<PFN_DrvNextBand>(c.pdev, kHookNextBand);
  if (c.ColorVector()) ReturnToPcl(c.device);
  // The driver must run before NoBandLeft is asked, because it writes the next band's position
  // into the point.
  BOOL result = unidrv ? unidrv(surface, point) : FALSE;
  if (!c.haveSettings) return result;
  if (c.OwnPlayback()) {
    // Under own playback only colour raster pages are finished here; monochrome and vector pages
    // are finished in OemSendPage.
    if (c.settings.colorMode == kColorModeColor && !c.pdev->vectorOutput && NoBandLeft(point))
      FinishOwnPlaybackPage(c);
  } else if (NoBandLeft(point)) {
    c.FormFeed();
  }
  return result;
}

BOOL OemEndDoc(SURFOBJ* surface, FLONG flags) {
  HookContext c(surface);
  // Goes before the driver's function, so that its closing bytes are read as PCL.
  if (c.ColorVector()) ReturnToPcl(c.device);
  auto unidrv = Saved<PFN_DrvEndDoc>(c.pdev, kHookEndDoc);
  return unidrv ? unidrv(surface, flags) : FALSE;
}

BOOL OemStartBanding(SURFOBJ* surface, POINTL* point) {
  HookContext c(surface);
  if (c.ColorVector()) ReturnToPcl(c.device);
  auto unidrv = Saved<PFN_DrvStartBanding>(c.pdev, kHookStartBanding);
  return unidrv ? unidrv(surface, point) : FALSE;
}

ULONG OemDitherColor(DHPDEV dhpdev, ULONG mode, ULONG color, ULONG* dither) {
  auto* device = static_cast<PDEVOBJ>(dhpdev);
  // This hook receives no surface, so an otherwise empty one carrying the device handle is built
  // for HookContext. It lives only for this call.
  SURFOBJ surface{};
  surface.dhpdev = dhpdev;
  HookContext c(&surface);
  if (c.ColorVector()) ReturnToPcl(device);
  auto unidrv = Saved<PFN_DrvDitherColor>(c.pdev, kHookDitherColor);
  return unidrv ? unidrv(dhpdev, mode, color, dither) : 0;
}

BOOL OemPlgBlt(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip,
               XLATEOBJ* translation, COLORADJUSTMENT* adjustment, POINTL* brushOrigin,
               POINTFIX* points, RECTL* sourceRect, POINTL* maskPoint, ULONG mode) {
  HookContext c(target);
  // Vector output has no raster of the driver's to hand the turn to: the
  // engine maps the bitmap itself, halftoned.
  if (c.ColorVector())
    return EngPlgBlt(target, source, mask, clip, translation, adjustment, brushOrigin, points,
                     sourceRect, maskPoint, HALFTONE);
  // Outside colour vector mode the caller's mode is passed on as given; the engine branch above
  // replaces it with HALFTONE.
  auto unidrv = Saved<PlgBltFn*>(c.pdev, kHookPlgBlt);
  return unidrv ? unidrv(target, source, mask, clip, translation, adjustment, brushOrigin, points,
                         sourceRect, maskPoint, mode)
                : FALSE;
}

BOOL OemTransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* translation,
                       RECTL* targetRect, RECTL* sourceRect, ULONG transparentColour,
                       ULONG reserved) {
  HookContext c(target);
  // The engine draws into the target surface here, so in colour vector mode the driver's saved
  // function is not called even when there is one.
  if (c.ColorVector())
    return EngTransparentBlt(target, source, clip, translation, targetRect, sourceRect,
                             transparentColour, reserved);
  auto unidrv = Saved<TransparentBltFn*>(c.pdev, kHookTransparentBlt);
  return unidrv ? unidrv(target, source, clip, translation, targetRect, sourceRect,
                         transparentColour, reserved)
                : FALSE;
}
