// The watermark filter and the watermark pattern.
#include "framework/pipeline/filters/watermarkfilter.h"

#include <algorithm>
#include <cstring>

#include "framework/object/os/unicode.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/filterstate.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/bitmap.h"

using namespace kvkeys;

namespace {
// The ordered-dither thresholds of the watermark pattern, row by row.
constexpr uint8_t kThresholds[16][16] = {
    {205, 255, 228, 171, 54, 4, 28, 82, 203, 255, 226, 169, 52, 3, 25, 81},
    {153, 220, 212, 126, 96, 37, 45, 118, 151, 218, 210, 124, 94, 34, 43, 116},
    {97, 62, 70, 104, 136, 181, 173, 127, 99, 65, 72, 106, 139, 185, 176, 131},
    {55, 5, 11, 83, 190, 240, 229, 154, 58, 7, 14, 86, 193, 244, 233, 158},
    {46, 1, 20, 77, 198, 252, 221, 163, 50, 2, 23, 79, 201, 255, 224, 167},
    {90, 29, 38, 111, 145, 213, 206, 119, 92, 32, 41, 114, 148, 216, 209, 122},
    {140, 186, 177, 132, 100, 66, 73, 107, 143, 188, 179, 134, 102, 68, 75, 109},
    {194, 246, 234, 159, 59, 8, 15, 87, 196, 249, 237, 161, 61, 10, 18, 88},
    {202, 255, 225, 168, 51, 2, 24, 80, 204, 255, 227, 170, 53, 3, 26, 82},
    {150, 217, 210, 123, 93, 33, 42, 115, 152, 219, 211, 125, 95, 36, 44, 117},
    {98, 64, 71, 106, 138, 184, 175, 129, 98, 63, 71, 105, 137, 183, 174, 128},
    {57, 6, 13, 85, 192, 242, 232, 157, 56, 5, 12, 84, 191, 241, 231, 155},
    {49, 1, 22, 78, 200, 255, 223, 166, 48, 1, 21, 77, 199, 254, 222, 165},
    {92, 31, 40, 113, 147, 215, 208, 121, 91, 30, 39, 112, 146, 214, 207, 120},
    {144, 189, 180, 135, 103, 69, 76, 110, 142, 187, 178, 133, 101, 67, 74, 108},
    {197, 251, 238, 162, 62, 11, 19, 89, 195, 247, 235, 160, 60, 9, 17, 87},
};

// Settings are read as 16-bit values and widened. A missing one gives the fallback.
int32_t ValueOr(MPersistentObject* node, uint32_t key, int32_t fallback) {
  int16_t v = 0;
  return kvsettings::Value(node, key, v) ? v : fallback;
}

// A missing text gives an empty string.
RWWString WideText(MPersistentObject* node, uint32_t key) {
  RWCString narrow;
  RWWString wide;
  if (kvsettings::Text(node, key, narrow)) ToWideString(narrow, wide);
  return wide;
}
}  // namespace

KV_DEFINE_PERSISTENT(GWatermarkFilter)

GWatermarkFilter::GWatermarkFilter(const RWWString& name, GState* state,
                                   GConfiguration* configuration, const uint32_t* key)
    : GPeripheral(name, state, configuration, key, nullptr, 6, 2) {}

// Copies the peripheral part only. The pending command, the font and the page media stay with the
// original, so two filters do not give back the same font.
GWatermarkFilter::GWatermarkFilter(const GWatermarkFilter& other) : GPeripheral(other) {}

GWatermarkFilter::~GWatermarkFilter() { EndWatermarks(); }

bool GWatermarkFilter::IsKindOf(RWClassID id) const {
  return id == kGWatermarkFilterID || GPeripheral::IsKindOf(id);
}
RWspace GWatermarkFilter::BinaryStoreSize() const { return GPeripheral::BinaryStoreSize() + 4; }
// Only the version is stored, since the settings are read again at each document start.
void GWatermarkFilter::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  s << kVersion;
}
void GWatermarkFilter::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
}
// A matching version puts the per-document state back to its start, with no watermark active.
// Another version leaves the object as it was.
void GWatermarkFilter::Restored(uint32_t version) {
  if (version != kVersion) return;
  fPageCount = 0;
  fMode = kNoWatermark;
  fActive = 0;
  fPending.Release();
  fFont = nullptr;
}
void GWatermarkFilter::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  uint32_t version = 0;
  kvfilters::PartIn(s) >> version;
  Restored(version);
}
void GWatermarkFilter::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  uint32_t version = 0;
  kvfilters::PartIn(f) >> version;
  Restored(version);
}

// A colour with one or two non-zero components keeps its hue: those become 255 and the others take
// the level, so (200, 0, 0) at shade 128 gives (255, 128, 128). With none or all three non-zero,
// or when text is printed as black, the result is a grey of that level.
void GWatermarkFilter::ShadeColor(int16_t shade, uint8_t* red, uint8_t* green, uint8_t* blue) {
  // The level comes from a device mode that an application wrote.
  const int16_t clamped = std::clamp<int16_t>(shade, 0, 255);
  // A level of 255 would make a grey mark pure white, so 232 is used instead. 254 passes
  // unchanged.
  const uint8_t level = clamped == 255 ? 232 : static_cast<uint8_t>(clamped);
  const bool black = fJobState && fJobState->GetResolvedSettings().textAsBlack;
  uint8_t* c[3] = {red, green, blue};
  // Counted before the loop, because the loop overwrites the components through the same pointers.
  const int lit = (*red != 0) + (*green != 0) + (*blue != 0);
  for (uint8_t* component : c) {
    if (black || lit == 0 || lit == 3)
      *component = level;
    else
      *component = *component != 0 ? 255 : level;
  }
}

// The old mode, active flag and pending command are dropped first, so that an early return cannot
// leave the previous document's watermark in force.
void GWatermarkFilter::ReadSettings(MPersistentObject* watermark) {
  fMode = kNoWatermark;
  fActive = 0;
  fPending.Release();
  if (!fJobState) return;
  int16_t pages = 0;
  // 0 marks every page and 1 the first page. A missing or different value means no watermark.
  if (kvsettings::Value(watermark, kWatermarkPages, pages))
    fMode = pages == 0 ? kEveryPage : pages == 1 ? kFirstPageOnly : kNoWatermark;
  if (fMode == kNoWatermark) return;
  int16_t off = 0;
  // The source must be present and 0. The mode is reset as well, because StartDocument decides by
  // the mode whether to disable the filter.
  if (!kvsettings::Value(watermark, kWatermarkSource, off) || off != 0) {
    fMode = kNoWatermark;
    return;
  }
  fActive = 1;
  ReadDetails(watermark);
}

// The font height is not set here: it depends on the page's resolution, which is known only when
// BuildWatermark runs.
void GWatermarkFilter::ReadDetails(MPersistentObject* watermark) {
  GWatermarkFontDescription d;
  fText = WideText(watermark, kWatermarkText);
  d.face = WideText(watermark, kWatermarkFace);
  d.size = ValueOr(watermark, kWatermarkSize, 1);
  const int32_t style = ValueOr(watermark, kWatermarkStyle, 0);
  // Each style bit is tested on its own, so a style of 5 gives weight 700 with underline, and
  // neither italic nor strikeout.
  d.weight = style & 1 ? 700 : 400;
  d.italic = style & 2 ? 1 : 0;
  d.underline = style & 4 ? 1 : 0;
  d.strikeout = style & 8 ? 1 : 0;
  d.value392 = ValueOr(watermark, kWatermarkFontValue, 0);
  fPointSize = static_cast<int16_t>(ValueOr(watermark, kWatermarkPointSize, 0));
  d.escapement = ValueOr(watermark, kWatermarkEscapement, 0);
  d.angle = ValueOr(watermark, kWatermarkAngle, 0);
  d.value396 = ValueOr(watermark, kWatermarkValue396, 0);
  d.value397 = ValueOr(watermark, kWatermarkValue397, 0);
  auto red = static_cast<uint8_t>(ValueOr(watermark, kWatermarkRed, 0));
  auto green = static_cast<uint8_t>(ValueOr(watermark, kWatermarkGreen, 0));
  auto blue = static_cast<uint8_t>(ValueOr(watermark, kWatermarkBlue, 0));
  fShade = static_cast<int16_t>(ValueOr(watermark, kWatermarkShade, 0));
  fDescription = d;
  // Comes after all three components are read, since the shading depends on how many of them are
  // non-zero.
  ShadeColor(fShade, &red, &green, &blue);
  fColor = GRGBColor(red, green, blue, 255);
}

// Leaves its result in fPending, which stays empty if the watermark is inactive, no page medium is
// known or no font could be made. Handle tests fPending afterwards.
void GWatermarkFilter::BuildWatermark() {
  fPending.Release();
  if (!fActive || !fJobState || !fPageMedium) return;
  if (!fFont) {
    // Converts points, 72 to the inch, to device units with a negative sign: 600 dots per inch and
    // 48 points give 28800 / -72 = -400. The cast makes the multiplication 32 bits wide.
    fDescription.height = static_cast<int32_t>(fPageMedium->GetXResolution()) * fPointSize / -72;
    GSize16 paper = fPageMedium->GetPaperSize();
    fFont = fJobState->CreateWatermarkFont(&fDescription, &paper, &fFontExtra);
  }
  if (!fFont) return;
  fPending = fJobState->CreateWatermarkCommand(fText, fFont, fFontExtra, fColor, &*fPageMedium,
                                               static_cast<uint32_t>(fDescription.size));
  // The font is needed only while the command is created. Clearing the pointer makes the next
  // build ask for a new one, with the height worked out for that page's medium.
  fJobState->ReleaseWatermarkFont(fFont);
  fFont = nullptr;
}

void GWatermarkFilter::ReleaseWatermark() {
  fPending.Release();
  if (fActive && fFont && fJobState) fJobState->ReleaseWatermarkFont(fFont);
  fFont = nullptr;
}

// Forgetting both media keeps a later document from building its watermark for this one's paper
// and resolution.
void GWatermarkFilter::EndWatermarks() {
  ReleaseWatermark();
  fPageMedium.reset();
  fNextPageMedium.reset();
}

uint16_t GWatermarkFilter::StartDocument(GDocumentStart* command) {
  GPeripheral::StartDocument(command);
  fPageCount = 0;
  // Set before ReadSettings, which without a job state finds no watermark.
  fJobState = command->GetJobState();
  GState* state = command->PeekState();
  ReadSettings(kvsettings::Child(state, kWatermarkSelection));
  if (fMode == kNoWatermark) SetEnabled(false);
  return 0;
}

uint16_t GWatermarkFilter::EndDocument(GDocumentEnd* command) {
  GPeripheral::EndDocument(command);
  EndWatermarks();
  return 0;
}

// The page count and media carry on across the mark, so a first-page watermark is not repeated
// just because the second half begins.
uint16_t GWatermarkFilter::ManualDuplexFirstHalf(GManualDuplexFirstHalf*) { return 0; }

uint16_t GWatermarkFilter::AbortJob(GJobAbort* command) {
  GPeripheral::AbortJob(command);
  EndWatermarks();
  return 0;
}

// The count rises at the page start, so it is 1 from the first page start until the second, and
// the start and end of a page get the same answer.
bool GWatermarkFilter::MarksThisPage() const {
  return fMode == kEveryPage || (fMode == kFirstPageOnly && fPageCount == 1);
}

GCountedPtr GWatermarkFilter::Handle(const GCountedPtr& command) {
  auto* cmd = dynamic_cast<GCommand*>(command.Get());
  if (!cmd) return command;
  switch (cmd->IsA()) {
    case kGDocumentStartID:
    case kGDocumentEndID:
    case kGManualDuplexFirstHalfID:
    case kGJobAbortID:
      if (uint16_t code = cmd->Accept(this))
        return GCountedPtr(new GErrorCommand(code, cmd, nullptr));
      return command;
    case kGPageStartID:
      ++fPageCount;
      if (MarksThisPage()) {
        // A page start without a medium leaves the one remembered from an earlier marked page in
        // use.
        if (GMedia* medium = kvfilters::MediumAt(cmd->PeekState(), kMedium)) {
          fNextPageMedium = *medium;
          if (!fPageMedium) fPageMedium = *medium;
        }
      }
      return command;
    case kGPageEndID: {
      if (!MarksThisPage()) return command;
      // The medium noted at the page start takes over here, just before the watermark is built, so
      // the size and resolution are those of the page being ended.
      if (fNextPageMedium) fPageMedium = fNextPageMedium;
      if (!fPending) BuildWatermark();
      // If no watermark could be built, the page end goes on alone and the page is printed
      // unmarked.
      if (!fPending) return command;
      auto* composite = new GCommandComposite();
      GCountedPtr result(composite);
      // The watermark must come before the page end to belong to this page. It follows the page's
      // own drawing, which has already passed through.
      composite->AddChild(fPending.Get());
      composite->AddChild(cmd);
      // The composite now holds the command. Emptying fPending makes the next marked page build
      // its own.
      fPending.Release();
      return result;
    }
    default:
      return command;
  }
}

// The smallest component m sets the ink coverage through t = 255 - m, and each pixel whose
// threshold is at most t gets ink. White gives t = 0, below the lowest threshold of 1, so no pixel
// is inked; black gives 255 and inks all 256.
void GWatermarkFilter::MakePatternBrush(GBitmap& out, const GRGBColor& colour) {
  const uint8_t m = std::min({colour.GetRed(), colour.GetGreen(), colour.GetBlue()});
  const int t = 255 - m;
  auto* bits = new uint8_t[32];
  // A set bit stands for white, so the pattern starts blank and the loop clears the bits that get
  // ink.
  std::memset(bits, 0xFF, 32);
  // Each row takes two bytes with the leftmost pixel in the top bit: column 10 is in byte 2 * r +
  // 1 under the mask 0x20.
  for (int r = 0; r < 16; ++r)
    for (int c = 0; c < 16; ++c)
      if (t >= kThresholds[r][c]) bits[2 * r + c / 8] &= static_cast<uint8_t>(~(0x80 >> (c % 8)));
  // Only components at exactly 255 stay in the ink, and the dither supplies the lightness. (255,
  // 128, 128) becomes pure red ink with t = 127, and a grey of 128 becomes black ink with the same
  // coverage.
  auto full = [](uint8_t v) -> uint8_t { return v == 255 ? 255 : 0; };
  GRGBColor ink(full(colour.GetRed()), full(colour.GetGreen()), full(colour.GetBlue()), 255);
  GRGBColor white(255, 255, 255, 255);
  GBitmapDescription d;
  d.ownsData = 1;
  d.data = bits;
  d.dataSize = 32;
  d.right = 16;
  d.bottom = 16;
  d.bitsPerComponent = 1;
  // The order matters: entry 0 is the ink and entry 1 white, matching the cleared and set bits.
  d.palette = new GPaletteTable(std::vector<const GColor*>{&ink, &white});
  out = GBitmap(d);
}
