// The page-device dictionary, the page matrix and the colour-rendering block.
//
//   page-device := "[{" CR LF "<<" (key value CR LF)* ">> setpagedevice" CR LF
//                  "} stopped cleartomark" CR LF
#include <cstdio>
#include <string>
#include <utility>

#include "framework/pdl/postscript/pslib.h"
#include "framework/pdl/postscript/psoperators.h"

namespace {

const char* TrueFalse(bool v) { return v ? "true" : "false"; }

// The duplex text by duplex value, for landscape (90 or 270 degrees) pages
// and the others, with and without the flip-tumble flag.
struct DuplexTexts {
  int16_t duplex;
  const char* landscape[2];  // [flip tumble clear, set]
  const char* other[2];
};

// Where a text holds "known ... ifelse", the printer itself decides: if userdict has the named
// dictionary the first procedure runs, otherwise the second, with the opposite /Tumble.
constexpr DuplexTexts kDuplexTexts[] = {
    {1,
     {"userdict /FieryXJdict known {/Duplex true /Tumble false}{/Duplex true /Tumble true} "
      "ifelse",
      "userdict /FieryXJdict known {/Duplex true /Tumble false}{/Duplex true /Tumble true} "
      "ifelse"},
     {"/Duplex true /Tumble true", "/Duplex true /Tumble false"}},
    {2,
     {"userdict /FieryXJdict known {/Duplex true /Tumble true}{/Duplex true /Tumble false} "
      "ifelse",
      "/Duplex true /Tumble false"},
     {"/Duplex true /Tumble false", "/Duplex true /Tumble false"}},
};

constexpr const char* kNoDuplex = "/Duplex false";

}  // namespace

// Drops the pending marks only: the stored values stay, and fLevelCheckPending and
// fColorRenderingArmed are left as they are.
void GPSLib::ClearPageDevice() {
  fPageDeviceChanged = false;
  fDeferredMediaPending = false;
  fResolutionPending = false;
  fPreRenderingPending = false;
  fPageSizePending = false;
  fMediaTypePending = false;
  fManualFeedPending = false;
  fMediaPositionPending = false;
  fMediaPairPending = false;
  fCopiesPending = false;
  fCollatePending = false;
  fDuplexPending = false;
  fPostRenderingPending = false;
  fEconoModePending = false;
  fExtendedAreaPending = false;
}

// Sets the flag of one key and, in fPageDeviceChanged, the one for the whole block. Apart from
// SetOrientation and SetPageSize, the setters that call this mark an unchanged value too, so it is
// sent again.
void GPSLib::Mark(bool& pending) {
  pending = true;
  fPageDeviceChanged = true;
}

void GPSLib::SetDeferredMediaSelection(int32_t value) {
  fDeferredMedia = value;
  Mark(fDeferredMediaPending);
}

void GPSLib::SetManualFeed(int32_t value) {
  fManualFeed = value;
  Mark(fManualFeedPending);
}

void GPSLib::SetCollate(int32_t value) {
  fCollate = value;
  Mark(fCollatePending);
}

void GPSLib::SetExtendedPrintArea(int32_t value) {
  fExtendedArea = value;
  Mark(fExtendedAreaPending);
}

void GPSLib::SetPreRenderingEnhance(int16_t value) {
  fPreRendering = value;
  Mark(fPreRenderingPending);
}

void GPSLib::SetDuplex(int16_t value) {
  fDuplex = value;
  Mark(fDuplexPending);
}

void GPSLib::SetPostRenderingEnhance(int16_t value) {
  fPostRendering = value;
  Mark(fPostRenderingPending);
}

void GPSLib::SetEconoMode(int16_t value) {
  fEconoMode = value;
  Mark(fEconoModePending);
}

void GPSLib::SetNumCopies(int16_t value) {
  // A count of zero or less is ignored, so an earlier pending count survives.
  if (value <= 0) return;
  fCopies = value;
  Mark(fCopiesPending);
}

void GPSLib::SetMediaPosition(int16_t value) {
  // 254 and 255 mean "no particular position": they leave the key (and the
  // position it would send) alone, so a pending position is never replaced.
  if (value == 254 || value == 255) return;
  fMediaPosition = value;
  Mark(fMediaPositionPending);
}

void GPSLib::SetMediaType(std::string_view name) {
  // Copies the characters, so the caller's text need not outlive the call.
  fMediaType.assign(name);
  Mark(fMediaTypePending);
}

void GPSLib::SetResolution(int16_t x, int16_t y) {
  fXResolution = x;
  fYResolution = y;
  Mark(fResolutionPending);
}

void GPSLib::SetMediaPair(int16_t a, int16_t b) {
  fMediaPair[0] = a;
  fMediaPair[1] = b;
  Mark(fMediaPairPending);
}

// Marks the page size but does not swap the stored width and height: that takes a later
// SetPageSize.
void GPSLib::SetOrientation(uint8_t code) {
  if (code == fOrientation) return;
  fOrientation = code;
  Mark(fPageSizePending);
}

// Sorts the sides first, so the caller's order does not matter, then arranges them by the
// orientation and rotate flag in force at the call. Both must therefore be set before: at
// orientation 1, 612 by 792 is stored as 792 by 612 without rotation and as 612 by 792 with it.
void GPSLib::SetPageSize(int16_t width, int16_t height) {
  int16_t shortSide = width < height ? width : height;
  int16_t longSide = width < height ? height : width;
  bool landscape = (fOrientation == 1 || fOrientation == 3) && !fRotateLandscape;
  int16_t w = landscape ? longSide : shortSide;
  int16_t h = landscape ? shortSide : longSide;
  if (w == fPageWidth && h == fPageHeight) return;
  fPageWidth = w;
  fPageHeight = h;
  Mark(fPageSizePending);
}

void GPSLib::SetErrorHandler(bool on) {
  fErrorHandler = on;
  fLevelCheckPending = true;
  fPageDeviceChanged = true;
}

void GPSLib::SetColorRendering(int32_t value) {
  fColorRendering = value;
  fColorRenderingArmed = true;
}

// Builds the block in one string, in a fixed key order, and clears each mark on the way, so a
// second call writes an empty block. The opening [ is the mark that cleartomark clears to:
// together with stopped it lets the job go on when the printer rejects a key, with no operands
// left behind.
uint16_t GPSLib::WritePageDevice() {
  fPageDeviceChanged = false;
  std::string b = "[{\r\n<<";
  char num[48];
  // Takes the member's own flag by reference and clears it once the key is added. The value is
  // copied at the call, which lets num be reused for the next key.
  auto key = [&b](bool& pending, const char* text, const std::string& value) {
    if (!pending) return;
    pending = false;
    b.append(text).append(value).append("\r\n");
  };
  key(fDeferredMediaPending, "/DeferredMediaSelection ", TrueFalse(fDeferredMedia != 0));
  std::snprintf(num, sizeof num, "%d %d]", fXResolution, fYResolution);
  key(fResolutionPending, "/HWResolution [", num);
  key(fPreRenderingPending, "/PreRenderingEnhance ", TrueFalse(fPreRendering >= 2));
  std::snprintf(num, sizeof num, "%d %d] /ImagingBBox null", fPageWidth, fPageHeight);
  key(fPageSizePending, "/PageSize [", num);
  if (fMediaTypePending) {
    // The name comes from the settings: it goes out as an escaped string.
    fMediaTypePending = false;
    b += "/MediaType ";
    if (fMediaType.empty()) {
      b += "null";
    } else {
      PSAppendString(b, fMediaType);
    }
    b += "\r\n";
  }
  // Only 1 counts as true here, so 2 gives false; PostRenderingEnhance further down takes anything
  // but 0 as true.
  key(fManualFeedPending, "/ManualFeed ", TrueFalse(fManualFeed == 1));
  std::snprintf(num, sizeof num, "%d", fMediaPosition);
  key(fMediaPositionPending, "/MediaPosition ", num);
  fMediaPairPending = false;  // kept, never sent
  std::snprintf(num, sizeof num, "%d", fCopies);
  key(fCopiesPending, "/NumCopies ", num);
  key(fCollatePending, "/Collate ", TrueFalse(fCollate == 1));
  if (fDuplexPending) {
    fDuplexPending = false;
    const char* text = kNoDuplex;
    // Goes by the orientation alone, not by fRotateLandscape. Duplex 2 at orientation 1 with flip
    // tumble set picks landscape[1] of the second row, plain /Tumble false.
    bool landscape = fOrientation == 1 || fOrientation == 3;
    for (const DuplexTexts& row : kDuplexTexts) {
      if (row.duplex != fDuplex) continue;
      text = landscape ? row.landscape[fFlipTumble] : row.other[fFlipTumble];
    }
    b.append(text).append("\r\n");
  }
  key(fPostRenderingPending, "/PostRenderingEnhance ", TrueFalse(fPostRendering != 0));
  key(fEconoModePending, "/EconoMode ", TrueFalse(fEconoMode == 1));
  key(fExtendedAreaPending, "/ExtendedPrintArea ", TrueFalse(fExtendedArea == 1));
  b += ">> setpagedevice\r\n} stopped cleartomark\r\n";
  return WriteText(b);
}

uint16_t GPSLib::WriteColorRendering() {
  // Value 0 writes nothing; any other is written once, until SetColorRendering arms it again.
  if (!fColorRenderingArmed || fColorRendering == 0) return kPSOk;
  fColorRenderingArmed = false;
  std::string b =
      "[{\r\n"
      "<</PostRenderingEnhance false\r\n"
      "/Install\r\n"
      "{\r\n"
      "/DefaultColorRendering600 /ColorRendering findresource setcolorrendering\r\n"
      "/DefaultHalftone600 /Halftone findresource sethalftone\r\n"
      "{} settransfer false setstrokeadjust\r\n"
      "}\r\n"
      ">> setpagedevice\r\n"
      "} stopped cleartomark\r\n";
  char screen[48];
  // Both numbers are kept in tenths: 853 prints as 85.3 and 7 as 0.7.
  std::snprintf(screen, sizeof screen, "%u.%u %u.%u ", fScreenFrequency / 10u,
                fScreenFrequency % 10u, fScreenAngle / 10u, fScreenAngle % 10u);
  // currentscreen pushes frequency, angle and spot procedure; the two "exch pop" pairs drop the
  // old angle and frequency, so setscreen gets the new numbers with the old procedure.
  b.append(screen).append("currentscreen exch pop exch pop setscreen\r\n");
  return WriteText(b);
}

// Starts from the initial matrix, so repeated calls do not add up. The order of the steps matters,
// as each operator works in the space left by those before it: the translation is in points only
// because it precedes the scale. The first failing write ends the sequence and gives the result.
uint16_t GPSLib::SetupPageMatrix() {
  uint16_t rc = WriteOp(kPSOpInitMatrix);
  if (rc == kPSOk && fMirror) {
    char line[48];
    // Maps x to fPageWidth - x: on a page 612 wide, 0 lands on 612.
    std::snprintf(line, sizeof line, "[-1 0 0 1 %d 0] concat", fPageWidth);
    rc = PutLine(line);
  }
  if (rc != kPSOk) return rc;
  double sx = fXResolution > 0 ? 72.0 / fXResolution : 0.0;
  // Negative, so that y grows down the page: at 600 dpi on a page 792 high, row 0 lies at 792 and
  // row 600 at 792 - 600 * 0.12 = 720.
  double sy = fYResolution > 0 ? -72.0 / fYResolution : 0.0;
  // Translation and angle by orientation, with rotate landscape on and off.
  struct Placement {
    bool translateX, translateY;
    int16_t angle;
  };
  // A quarter turn the other way round needs the page's far corner as its
  // origin, or every mark lands at negative coordinates, off the paper.
  constexpr Placement kRotated[4] = {
      {false, true, 0}, {false, false, 90}, {true, false, 180}, {true, true, 270}};
  // Orientations 1 and 3 are placed like 0 and 2, because without rotation SetPageSize has already
  // swapped the sides.
  constexpr Placement kUnrotated[4] = {
      {false, true, 0}, {false, true, 0}, {true, false, 180}, {true, false, 180}};
  const Placement& p = (fRotateLandscape ? kRotated : kUnrotated)[fOrientation & 3];
  int16_t tx = p.translateX ? fPageWidth : 0;
  int16_t ty = p.translateY ? fPageHeight : 0;
  if (tx != 0 || ty != 0) rc = Translate(tx, ty);
  if (rc == kPSOk && p.angle != 0) rc = Rotate(p.angle);
  if (rc == kPSOk && (sx != 0.0 || sy != 0.0)) rc = Scale(sx, sy);
  return rc;
}
