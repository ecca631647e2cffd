/*
 * Answers the escape calls that applications and other parts of the driver send. OemEscape
 * collects the device, its state and its modes in an Escape, handles the private codes here and
 * hands the rest to the driver's own escape saved at enable time. Query codes write records with
 * fixed byte offsets; set codes leave words in the device state. The orientation and the
 * forced-duplex flag must be up to date before a manual-duplex block is filled. In colour vector
 * output the printer is returned to PCL before a call is handed on.
 */
#include "oem/render/escapes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "oem/render/glcontext.h"
#include "oem/render/glemitter.h"
#include "oem/render/gpdoptions.h"
#include "oem/render/hooks.h"
#include "oem/render/jobenvironment.h"
#include "oem/render/passhooks.h"
#include "oem/render/pjlheader.h"
#include "oem/shared/oemdevmode.h"
#include "support/lebytes.h"

namespace {

constexpr size_t kJobTextChars = 16;
constexpr short kPortrait = 1, kLandscape = 2;
constexpr uint32_t kDrawBlack = 0, kDrawWhite = 1, kDrawShaded = 2;

// The pointers may be null. ColourVector and Env use dm and pdev unchecked, so they may be called
// only after OemEscape's test of both; pub can still be null after it.
struct Escape {
  explicit Escape(SURFOBJ* surface)
      : device(DeviceOfSurface(surface)),
        pdev(DeviceState(device)),
        dm(device ? static_cast<OemPrivateDevmode*>(device->pOEMDM) : nullptr),
        pub(device ? device->pPublicDM : nullptr) {}
  bool ColourVector() const { return dm->colorMode == kColorModeColor && pdev->vectorOutput; }
  JobEnvironment* Env() const { return pdev->environment.get(); }
  // Must stay the first member: members are initialised in the order of declaration, and the
  // others are derived from it.
  PDEVOBJ device;
  OemPdev* pdev;
  OemPrivateDevmode* dm;
  const DEVMODEW* pub;
};

const uint8_t* DevmodeBytes(const OemPrivateDevmode* dm) {
  return reinterpret_cast<const uint8_t*>(dm);
}

bool HostIsExcel(const OemPrivateDevmode& dm) {
  std::string host(reinterpret_cast<const char*>(dm.hostApp),
                   strnlen(reinterpret_cast<const char*>(dm.hostApp), kOemHostAppBytes));
  for (char& c : host)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return host.find("EXCEL") != std::string::npos;
}

// A text of at most 16 characters and its terminator, 34 bytes.
void StoreJobText(uint8_t* at, const std::u16string& text) {
  // Clearing the field first pads short texts and leaves the terminator in place. Of a text of 20
  // characters the first 16 are kept.
  std::memset(at, 0, 2 * (kJobTextChars + 1));
  for (size_t i = 0; i < std::min(text.size(), kJobTextChars); ++i)
    StoreU16(at + 2 * i, uint16_t(text[i]));
}

// Rounds by way of text, so that a paper size matches limits written with two decimals: 2100
// tenths of a millimetre are 8.2677 inches and become 8.27, which a maximum of 8.27 then admits.
double TwoDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%2.2f", value);
  return std::strtod(text, nullptr);
}

// Whether the paper lies outside one of the custom ranges:
// "minWxminL_maxWxmaxL^..." in inches.
bool OutsideACustomRange(const std::u16string& text, uint32_t count, double width, double length) {
  // For "3.0x5.0_8.5x14.0" the numbers are 3.0, 5.0, 8.5 and 14.0, so a paper of 11 by 17 lies
  // outside. The last range needs no '^': its end is the end of the text.
  size_t at = 0;
  for (uint32_t range = 0; range < count && at <= text.size(); ++range) {
    size_t end = std::min(text.find(u'^', at), text.size());
    std::string numbers;
    // Turning 'x' into a blank separates the numbers and also stops strtod from reading a text
    // like "0x5" as hexadecimal. Non-ASCII characters become '?', which ends the parsing of that
    // range.
    for (size_t i = at; i < end; ++i)
      numbers += (text[i] == u'x' || text[i] == u'_') ? ' ' : char(text[i] < 0x80 ? text[i] : '?');
    double v[4];
    int found = 0;
    const char* p = numbers.c_str();
    while (found < 4) {
      char* next = nullptr;
      const double d = std::strtod(p, &next);
      if (next == p) break;
      v[found++] = d;
      p = next;
    }
    // A range of fewer than four numbers holds every paper.
    if (found == 4 && (width < v[0] || length < v[1] || width > v[2] || length > v[3])) return true;
    at = end + 1;
  }
  return false;
}

// Jobs that the printer cannot print on both sides by itself turn to
// manual duplex: a listed paper size or a custom size outside its range.
void CheckForcedManualDuplex(const Escape& e) {
  OemPrivateDevmode& dm = *e.dm;
  // Once force has run, manualDuplex is 1 and this test returns at once, so both query escapes may
  // call the check in either order.
  if (dm.manualDuplexAvailable != 1 || dm.manualDuplex != 0 || dm.duplex == 1 ||
      dm.fitToOtherSize != 0 || !e.pub || !e.Env())
    return;
  auto force = [&] {
    dm.manualDuplex = 1;
    e.pdev->forcedManualDuplex = 1;
  };
  JobEnvironment& env = *e.Env();
  const auto count = env.PrinterData(u"KVFormCount");
  const auto ids = env.PrinterData(u"KVFORMINFOREGDATA");
  if (count && count->size() >= 4 && ids) {
    // Only the ids the value holds, whatever the count says.
    const size_t n = std::min<size_t>(LoadU32(count->data()), ids->size() / 4);
    // The size is a signed short; going through uint16_t avoids sign extension, so -1 is compared
    // as 65535.
    for (size_t i = 0; i < n; ++i)
      if (LoadU32(ids->data() + 4 * i) == uint32_t(uint16_t(e.pub->dmPaperSize))) return force();
  }
  const auto customCount = env.PrinterData(u"KVCustomPaperSizeCount");
  const auto dims = env.PrinterData(u"KVCustomPaperSizeDimensions");
  if (!customCount || customCount->size() < 4 || LoadU32(customCount->data()) == 0 || !dims) return;
  // The value is raw bytes: an odd last byte is dropped, and the text is then cut at its first
  // terminator, if it has one.
  std::u16string text(dims->size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(LoadU16(dims->data() + 2 * i));
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  if (OutsideACustomRange(text, LoadU32(customCount->data()),
                          TwoDecimals(e.pub->dmPaperWidth / 254.0),
                          TwoDecimals(e.pub->dmPaperLength / 254.0)))
    force();
}

// Whether the back of the sheet is turned for the manual-duplex block.
bool Turned(const Escape& e) {
  // r marks the layouts of 2 and 6 pages per sheet. Upright with one page and no flip this gives
  // true, with two pages false; landscape gives the opposite, and flipPagesUp reverses either.
  const int n = PagesPerSheet(e.dm->nupChoice);
  if (n == 2 && e.dm->booklet) return false;
  const bool r = n == 2 || n == 6;
  const bool flip = e.dm->flipPagesUp != 0;
  if (e.pdev->duplexOrientation == kPortrait) return flip ? r : !r;
  if (e.pdev->duplexOrientation == kLandscape) return flip ? !r : r;
  return false;
}

// The last 36 bytes of ManualDuplexInfo, when manual duplex is on.
void FillManualDuplexBlock(const Escape& e, uint8_t* info) {
  // Leaves the block untouched when manual duplex is off, so a caller that needs defined contents
  // clears it first. The last word ends at byte 1060, which the buffer must hold.
  if (e.dm->manualDuplex != 1 && e.pdev->forcedManualDuplex != 1) return;
  const bool turned = e.pdev->userRotate && Turned(e);
  // Picks one of four columns: 2 for a straight path or face-up output, plus 1 for a turned back.
  // Face up and turned gives 3.
  const int k = 2 * ((e.dm->straightPaperPath || e.dm->outputFaceUp) ? 1 : 0) + (turned ? 1 : 0);
  for (int r = 0; r < 3; ++r) {
    StoreU32(info + 1024 + 8 * r, uint32_t(e.dm->duplexItems[r][k][0]));
    StoreU32(info + 1028 + 8 * r, uint32_t(e.dm->duplexItems[r][k][1]));
  }
  StoreU32(info + 1048, 1);
  StoreU32(info + 1052, e.pdev->manualDuplexModal);
  StoreU32(info + 1056, e.pdev->manualDuplexPageOrder);
}

ULONG QueryJobStorage(const Escape& e, uint8_t* out) {
  OemPrivateDevmode& dm = *e.dm;
  // The cleaned name goes back into the device mode, so later readers get the same text as the
  // dialog. The test for an empty name follows the replacement, which covers both an empty field
  // and a name that the replacement emptied.
  std::u16string user = OemFieldText(dm.jobUserName);
  if (!user.empty() && e.Env())
    e.Env()->ReplaceUndisplayableChars(user, PjlEncodingName(e.pdev->pjlEncoding));
  if (user.empty()) user = u"UNTITLED";
  OemSetFieldText(dm.jobUserName, user);
  const auto show = e.Env() ? e.Env()->PerUserValue(u"ShowJobStorageDlg") : std::nullopt;
  // The dialog is asked for once per job: the flag in the state blocks later requests. When it is
  // not wanted, the word at 72 is set to 0 and the texts before it are not written.
  if (dm.jobRetentionAvailable && !e.pdev->jobStorageDialogShown && dm.retentionMode != 0 && show &&
      !show->empty() && (*show)[0] != 0) {
    e.pdev->jobStorageDialogShown = 1;
    StoreJobText(out, user);
    StoreJobText(out + 34, OemFieldText(dm.jobName));
    StoreU32(out + 68, e.pdev->pjlEncoding);
    StoreU32(out + 72, 1);
    StoreU32(out + 76, dm.useCustomJobName);
  } else {
    StoreU32(out + 72, 0);
  }
  // The modal model shows the instructions through escape 3884.
  if (!e.pdev->manualDuplexModal) FillManualDuplexBlock(e, out + kManualDuplexInfoOffset);
  return 1;
}

// Escape 3884: the instructions of the modal dialog model, shown once the
// sender has decided the page's orientation.
ULONG ShowManualDuplexInstructions(const Escape& e, ULONG size, const uint8_t* in) {
  if (size != 12 || !in) return 1;
  // Stored before the block is filled, because Turned chooses the column by this orientation.
  e.pdev->duplexOrientation = int16_t(LoadU16(in));
  if (LoadU32(in + 8) == 0) return 1;
  // Cleared even when no dialog follows, for instance when the model is not modal.
  e.pdev->manualDuplexAllowed = 0;
  if (e.pdev->manualDuplexModal != 1 || !e.Env()) return 1;
  // Starts zeroed, since FillManualDuplexBlock writes just the end of it, or nothing.
  std::vector<uint8_t> block(kManualDuplexInfoSize, 0);
  FillManualDuplexBlock(e, block.data());
  e.Env()->ShowManualDuplexDialog(block);
  return 1;
}

// The settings snapshot: words and texts of the device mode, by offset.
struct SnapshotCopy {
  uint16_t to, from, bytes;
};
// Read an entry as target offset, source offset, length: {36, 172, 512} moves 512 bytes from 172
// in the device mode to 36 in the record. The offsets are tied to the layout of OemPrivateDevmode;
// moving a field there breaks the copy without a compile error.
constexpr SnapshotCopy kSnapshotFromDevmode[] = {
    {0, 1752, 4},      {4, 1756, 4},      {8, 1760, 4},     {12, 1764, 4},
    {16, 1748, 4},     {20, 1768, 4},     {36, 172, 512},   {548, 684, 512},
    {1060, 1196, 512}, {1572, 1708, 32},  {1604, 20, 4},    {1608, 1776, 16},
    {1652, 1796, 28},  {1720, 4632, 100}, {1820, 2964, 16}, {1836, 2992, 16},
};

void WriteSettingsSnapshot(const Escape& e, uint8_t* out) {
  const uint8_t* dm = DevmodeBytes(e.dm);
  for (const SnapshotCopy& c : kSnapshotFromDevmode) std::memcpy(out + c.to, dm + c.from, c.bytes);
  const OemPdev& p = *e.pdev;
  const std::pair<uint16_t, uint32_t> words[] = {
      {28, uint32_t(p.actualWidth)}, {32, uint32_t(p.actualHeight)},
      {1624, p.autoDuplexScaling},   {1628, p.emulateMargins},
      {1632, p.symmetricMargins},    {1680, p.manualDuplexPageOrder},
      {1684, p.manualDuplexModal},   {1688, p.mapManualFeedToTray1},
      {1692, p.userRotate},          {1696, p.smartDuplexSinglePage},
      {1700, p.smartDuplexOddPage},  {1708, p.shiftMarginsForRotate180},
      {1712, p.posterPrinting},      {1716, p.posterOption},
      {1852, p.outputOrderReverse},  {1856, p.deviceIsReplicon},
  };
  // Bytes 1636 to 1651 are written neither here nor by the table; kEscQueryPrintableArea fills
  // them.
  for (const auto& [at, value] : words) StoreU32(out + at, value);
}

void ReadPageWatermark(OemPdev& pdev, const uint8_t* in) {
  PageWatermarkWords& w = pdev.pageWatermark;
  // The order is that of the words in the input, not of the structure. The caller has checked the
  // size, so nothing is tested here.
  int32_t* nine[] = {&w.wmPage,  &w.wmArea[0], &w.wmArea[1],   &w.wmArea[2],   &w.wmArea[3],
                     &w.wmWord5, &w.wmWord6,   &w.wmPageWidth, &w.wmPageHeight};
  for (size_t i = 0; i < std::size(nine); ++i) *nine[i] = int32_t(LoadU32(in + 4 * i));
  w.wmOrientation = int16_t(LoadU16(in + 36));
  w.wmWord10 = int32_t(LoadU32(in + 40));
  w.wmWord14 = int32_t(LoadU32(in + 56));
}

ULONG DrawPatternRect(const Escape& e, ULONG size, const uint8_t* in) {
  // Three sizes select the layout: 12 bytes hold 16-bit coordinates, 20 bytes hold 32-bit ones,
  // and 24 bytes add a transform handle.
  if (!in || (size != 12 && size != 20 && size != 24)) return 1;
  int32_t x, y, w, h;
  uint32_t style, pattern;
  if (size == 12) {
    // The int16_t cast keeps the sign: 0xFFF6 is -10, not 65526.
    x = int16_t(LoadU16(in)), y = int16_t(LoadU16(in + 2));
    w = int16_t(LoadU16(in + 4)), h = int16_t(LoadU16(in + 6));
    style = LoadU16(in + 8), pattern = LoadU16(in + 10);
  } else {
    x = int32_t(LoadU32(in)), y = int32_t(LoadU32(in + 4));
    w = int32_t(LoadU32(in + 8)), h = int32_t(LoadU32(in + 12));
    style = LoadU16(in + 16), pattern = LoadU16(in + 18);
    // An application's transform handle cannot be told from any other
    // number: only a rectangle without one is drawn.
    if (size == 24 && LoadU32(in + 20) != 0) return 0;
  }
  if (!RunPendingSetup(e.device)) return 0;
  // Adding in 64 bits avoids signed overflow when a large width meets a large x.
  RECTL rect{x, y, LONG(int64_t{x} + w), LONG(int64_t{y} + h)};
  ResetInputWindow(e.device, false);
  SetPenWidth(e.device, 0, false);
  VectorPaint paint;
  bool made = false;
  if (style == kDrawBlack)
    made = MakeSolidFillPaint(e.device, &paint, 0);
  else if (style == kDrawWhite)
    made = MakeSolidFillPaint(e.device, &paint, 0xFFFFFF);
  else if (style == kDrawShaded)
    made = MakeShadedFillPaint(e.device, &paint, 0, int32_t(pattern));
  else
    return 1;
  // The answer is 1 even if the paint could not be made or applied; nothing is drawn then.
  if (made && ApplyFillPaint(e.device, paint)) FillRectangle(e.device, &rect);
  return 1;
}

}  // namespace

ULONG OemEscape(SURFOBJ* surface, ULONG code, ULONG inputSize, PVOID input, ULONG outputSize,
                PVOID output) {
  Escape e(surface);
  // Filled by ChainHooks. Without a state or a saved function, handing over answers 0.
  auto unidrv = e.pdev ? reinterpret_cast<EscapeFn*>(e.pdev->savedHooks[kHookEscape]) : nullptr;
  auto handOver = [&] {
    return unidrv ? unidrv(surface, code, inputSize, input, outputSize, output) : 0;
  };
  if (!e.dm || !e.pdev) return handOver();
  const auto* in = static_cast<const uint8_t*>(input);
  auto* out = static_cast<uint8_t*>(output);
  switch (code) {
    case kEscQueryEscSupport:
      // Excel is told that the pattern rectangle is unsupported; other hosts and other codes get
      // the driver's answer.
      if (HostIsExcel(*e.dm) && in && inputSize >= 4 && LoadU32(in) == kEscDrawPatternRect)
        return 0;
      break;
    case kEscShowManualDuplex:
      return ShowManualDuplexInstructions(e, inputSize, in);
    case kEscQueryPrintableArea:
      // An output smaller than the record counts as none.
      if (!out || outputSize < kSettingsSnapshotSize) return 1;
      StoreU32(out + 1636, uint32_t(e.pdev->printableWidth));
      StoreU32(out + 1640, uint32_t(e.pdev->printableHeight));
      StoreU32(out + 1644, uint32_t(e.pdev->offsetX));
      StoreU32(out + 1648, uint32_t(e.pdev->offsetY));
      return 1;
    case kEscQuerySettings:
      if (!out || outputSize < kSettingsSnapshotSize) return 1;
      CheckForcedManualDuplex(e);
      WriteSettingsSnapshot(e, out);
      return 1;
    case kEscSetPageWatermark:
      if (in && inputSize == kEscape3888InputSize) ReadPageWatermark(*e.pdev, in);
      return 1;
    case kEscQueryJobStorage:
      if (!out || outputSize < kJobStorageRecordSize) return 1;
      CheckForcedManualDuplex(e);
      // Runs before QueryJobStorage, whose manual-duplex block depends on the orientation, and
      // after the check above, whose flag can switch that block on.
      if (e.pub) e.pdev->duplexOrientation = e.pub->dmOrientation;
      return QueryJobStorage(e, out);
    default:
      break;
  }
  // Outside colour vector output the pattern rectangle, too, goes to the driver. The return to PCL
  // has to come before the hand-over, as the driver may send output of its own.
  if (e.ColourVector()) {
    if (code == kEscDrawPatternRect) return DrawPatternRect(e, inputSize, in);
    ReturnToPcl(e.device);
  }
  return handOver();
}
