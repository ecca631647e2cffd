// The PCL 5 device's raster: the page's colour mode and its nine palettes,
// the palette of each image and pattern, raster graphics through the row
// filter chain with the chosen compression and scaling, and user-defined
// patterns made from raster paints.
#include <algorithm>
#include <memory>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/compressedbitmap.h"
#include "framework/pdl/pcl5/pcl5commands.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "framework/pipeline/raster/rowencoders.h"
#include "framework/pipeline/raster/rowfilterchain.h"

namespace {

// Add sends the pending block before a row would bring it to this many bytes. WriteImagePart uses
// the same limit to refuse a pattern and to decide when an image is cut into strips.
constexpr uint32_t kBlockLimit = 32512;
// The limit plus 16 bytes, the size of the row prefix buffer in Add, so ordinary blocks fill
// without reallocating.
constexpr uint32_t kBlockSize = 32528;
// Compared with the unencoded source row in whole bytes: rows of this size or more do not use
// method 5.
constexpr uint32_t kAdaptiveRowLimit = 10837;
constexpr uint32_t kClipKey = 177;
constexpr RWClassID kRectangleListClip = 501;
constexpr uint32_t kRefreshForRaster =
    kPclPendingSourceTransparency | kPclPendingPatternTransparency | kPclPendingRop;

GRasterRect RasterOf(const ShortRect& r) { return GRasterRect{r.left, r.top, r.right, r.bottom}; }
bool Empty(const ShortRect& r) { return r.left >= r.right || r.top >= r.bottom; }
// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast to 16 bits would turn it
// negative and put a far edge on the wrong side.
int16_t Clamp16(double v) {
  int32_t n = PclTruncate(v);
  return static_cast<int16_t>(std::clamp<int32_t>(n, INT16_MIN, INT16_MAX));
}

// The treatment value of a colour-option choice: the configuration's list
// maps a value attribute holding the choice to it; 0 when either is missing.
int16_t LookUpChoiceValue(GConfiguration* configuration, uint32_t listKey, uint8_t choice) {
  // A missing entry and one of another class both end as null here, so both give 0.
  auto* list = dynamic_cast<MAssociationList*>(kvsettings::Find(configuration, listKey));
  if (!list) return 0;
  uint32_t zero = 0;
  GValueAttribute key(static_cast<int16_t>(choice), &zero);
  auto* value = dynamic_cast<GValueAttribute*>(list->FindValue(&key));
  return value ? value->GetValue() : 0;
}

// Palettes 1 to 9: the object position whose treatment each takes, and its
// configure-image-data form.
struct PaletteDefinition {
  // First index into the value table that SetUpPageColour fills; also the position number in the
  // separate treatment commands.
  int32_t position;
  const char* plain;
  const char* treated;
};
// Entry i defines palette i + 1, and SelectImagePalette relies on this order. Palettes 2 and 3 are
// the direct ones for patterns and images; 4 to 6 hold 1, 4 and 8 bit images, and 7 to 9 the same
// depths for patterns. Moving an entry means changing the ids chosen there.
constexpr PaletteDefinition kPalettes[9] = {
    {0, kPclPaletteDirect, kPclPaletteDirectTreated},
    {1, kPclPaletteDirect, kPclPaletteDirectTreated},
    {2, kPclPaletteDirect, kPclPaletteDirectTreated},
    {2, kPclPaletteIndexed1, kPclPaletteIndexed1Treated},
    {2, kPclPaletteIndexed4, kPclPaletteIndexed4Treated},
    {2, kPclPaletteIndexed8, kPclPaletteIndexed8Treated},
    {1, kPclPaletteIndexed1, kPclPaletteIndexed1Treated},
    {1, kPclPaletteIndexed4, kPclPaletteIndexed4Treated},
    {1, kPclPaletteIndexed8, kPclPaletteIndexed8Treated},
};

// Rows gathered into blocks below the limit. Images of methods 2 and 3 send
// one transfer per row inside the block; method 5 one transfer per block;
// a pattern's rows are its data, without transfers.
class PclRasterBlocks {
 public:
  // The adaptive encoder is borrowed and is null for the other methods. The row filter chain owns
  // it, so the chain must outlive this object.
  PclRasterBlocks(GPcl5e& device, int32_t method, GAdaptiveRowEncoder* adaptive)
      : fDevice(device), fMethod(method), fAdaptive(adaptive) {
    fBlock.reserve(kBlockSize);
  }

  void Add(const uint8_t* row, uint32_t length) {
    // Method 5 rows are stored bare, because Send puts one transfer command, counting the whole
    // block, in front of them.
    if (fMethod == 5) {
      if (!fBlock.empty() && fBlock.size() + length >= kBlockLimit) Send();
      fBlock.insert(fBlock.end(), row, row + length);
      return;
    }
    uint8_t head[16];
    GPclTemplateExpander& x = fDevice.Expander();
    x.A = static_cast<int32_t>(length);
    x.templateText = kPclRasterRow;
    const uint32_t n = x.ExpandToBuffer(head, sizeof head);
    // The prefix counts towards the limit too: with 32000 bytes pending, a 5 byte prefix and a 600
    // byte row would make 32605, so the 32000 go out first and the row opens a new block.
    if (!fBlock.empty() && fBlock.size() + n + length >= kBlockLimit) Send();
    fBlock.insert(fBlock.end(), head, head + std::min<uint32_t>(n, sizeof head));
    fBlock.insert(fBlock.end(), row, row + length);
    // A row too long for any block goes out as its own transfer.
    if (fBlock.size() >= kBlockLimit) Send();
  }

  void Send() {
    // Makes the final call after the last row harmless when Add has just emptied the block.
    if (fBlock.empty()) return;
    XLStream& stream = fDevice.Stream();
    if (fMethod == 5) {
      PclExpand(fDevice.Expander(), kPclRasterRow, {.a = static_cast<int32_t>(fBlock.size())});
      // The next block starts from a row the printer can decode alone.
      if (fAdaptive) fAdaptive->ResetSeedRow();
    }
    XLWriteRawBytes(stream, fBlock.data(), fBlock.size());
    fBlock.clear();
  }

 private:
  GPcl5e& fDevice;
  int32_t fMethod;
  GAdaptiveRowEncoder* fAdaptive;
  std::vector<uint8_t> fBlock;
};

}  // namespace

// --- Page colour -------------------------------------------------------------

void GPcl5e::SetUpPageColour() {
  // Settles the colour mode first, then finds the colour option, turns its choices into treatment
  // values and defines the nine palettes with them. It ends with palette 1 selected and no palette
  // download remembered. Drawing code reads colorMode, palette1Only and currentPalette from the
  // state, so this has to run before anything on the page is painted.
  fState.colorOptionKind = 0;
  GSettingsStore* store = fJobState;
  GValueAttribute* option =
      store ? kvsettings::FoundValue(store->GetConfiguration(), 339) : nullptr;
  fState.colorModeOption = option ? option->GetValue() : 0;
  GState* doc = FindAttributeGroup(kDocumentGroupKey);
  int16_t v = 0;
  // Setting 296 at 0 gives colour (mode 1), and 3 gives monochrome (mode 2). At 1 the result
  // depends on setting 339: 0 or 1 gives gray (mode 0), anything else monochrome. If the setting
  // is absent or has another value, colorMode stays as it was.
  if (doc && kvsettings::Value(doc, 296, v)) {
    if (v == 0) {
      fState.colorMode = 1;
    } else if (v == 1) {
      if (fState.colorModeOption == 0 || fState.colorModeOption == 1) {
        fState.colorMode = 0;
        if (fState.colorModeOption == 1) PclSend(fExpander, kPclMonochromeGray);
      } else {
        fState.colorMode = 2;
      }
    } else if (v == 3) {
      fState.colorMode = 2;
    }
  }
  // Monochrome pages define no palettes, and palette1Only keeps its earlier value.
  if (fState.colorMode == 2) return;

  // The colour option attribute: the first of the three classes found.
  GTintwiseAttribute* attribute = nullptr;
  // Index of the class that matched, which decides how choices are read and how treatments are
  // sent. If no class matches it reaches 3 and is brought back to 2 below, with attribute left
  // null.
  int32_t kind = 0;
  for (RWClassID id : {RWClassID{792}, RWClassID{797}, RWClassID{1201}}) {
    RWClassID c = id;
    attribute = doc ? dynamic_cast<GTintwiseAttribute*>(doc->FindByClass(&c)) : nullptr;
    if (attribute) break;
    ++kind;
  }
  int16_t side = 0;
  // Setting 304 at 9 takes effect while sideCounter is above 0, and at 10 while it is 0 or less.
  // Child 208 then replaces the attribute found above; if there is no such child, the page is set
  // up as one without a colour option.
  if (doc && kvsettings::Value(doc, 304, side) &&
      ((side == 9 && fState.sideCounter > 0) || (side == 10 && fState.sideCounter <= 0))) {
    attribute = dynamic_cast<GTintwiseAttribute*>(kvsettings::Child(doc, 208));
    kind = std::min(kind, 2);
  }
  kind = std::min(kind, 2);
  fState.colorOptionKind = kind;

  // Treatment values by (position, table).
  int16_t value[4][4] = {};
  GConfiguration* configuration = GetConfiguration();
  auto treat = [&](int32_t position, int32_t table) {
    uint8_t choice = 0;
    int found = 0;
    if (kind == 0)
      found = attribute->GetChoice(position, table, choice);
    else if (auto* enhanced = dynamic_cast<GTintwiseEnhancedAttribute*>(attribute);
             kind == 1 && enhanced)
      found = enhanced->GetExtendedChoice(position, table, choice);
    else if (auto* second = dynamic_cast<GTintwiseEnhancedAttributeVer2*>(attribute);
             kind == 2 && second)
      found = second->GetExtendedChoice(position, table, choice);
    // A choice that was not found is still looked up, as 0, so the configuration's list can supply
    // a treatment for it.
    if (!found) choice = 0;
    // Indexed by table, except that kind 0 reads table 0 from list 537 instead of 543. For kind 0,
    // tables 0 and 1 therefore come from lists 537 and 533.
    static constexpr uint32_t kLists[4] = {543, 533, 545, 552};
    const uint32_t list = kind == 0 && table == 0 ? 537 : kLists[table];
    value[position][table] = LookUpChoiceValue(configuration, list, choice);
  };
  if (attribute) {
    if (kind == 0) {
      for (int32_t p = 0; p < 3; ++p) {
        treat(p, 0);
        treat(p, 1);
      }
    } else {
      for (auto [p, t] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 2}})
        treat(p, t);
      if (kind == 1) treat(3, 3);
      if (kind == 2) {
        treat(0, 3);
        treat(1, 3);
        treat(2, 3);
      }
    }
    // Palette 1 can stand in for palette 2 when positions 0 and 1 have the same pair of
    // treatments. With 11 and 21 for position 0 but 12 and 22 for position 1 the pairs differ, and
    // the result is 0.
    fState.palette1Only = value[0][0] == value[1][0] && value[0][1] == value[1][1] ? 1 : 0;
  } else {
    fState.palette1Only = 1;
  }

  // Kind 0 carries its treatments inside the palette definitions. Kinds 1 and 2 use the plain
  // definitions and send the treatments as separate commands after the loop.
  const bool treatEach = attribute && kind == 0;
  for (int32_t i = 0; i < 9; ++i) {
    const PaletteDefinition& p = kPalettes[i];
    PclExpand(fExpander, treatEach ? p.treated : p.plain,
              {.a = i + 1, .b = 2, .c = value[p.position][0], .d = value[p.position][1]});
  }
  if (attribute && kind != 0) {
    // Here d is the position and c says which treatment follows: 4 for table 0, 0 for table 1, 1
    // for table 3, 3 for table 2, and 2 for an on or off flag derived from table 2.
    auto send = [this](int32_t c, int32_t d, int32_t e) {
      PclExpand(fExpander, kPclColorTreatment, {.c = c, .d = d, .e = e});
    };
    send(4, 0, value[0][0]);
    if (kind == 2) send(1, 0, value[0][3]);
    send(0, 0, value[0][1]);
    send(4, 1, value[1][0]);
    if (kind == 2) send(1, 1, value[1][3]);
    send(0, 1, value[1][1]);
    send(4, 2, value[2][0]);
    if (kind == 2) send(1, 2, value[2][3]);
    send(0, 2, value[2][1]);
    // Position 3 sends its table 2 value twice, first as a flag and then as itself: a value of 7
    // goes out as 1 and then 7, and 0 as 0 and 0.
    send(2, 3, value[3][2] != 0 ? 1 : 0);
    send(3, 3, value[3][2]);
    if (kind == 1) send(1, 3, value[3][3]);
  }
  // 10 lies outside the ids 1 to 9, so the state does not claim that palette 1 is already current
  // when it is selected next.
  fState.currentPalette = 10;
  SelectPalette(1);
  // The palettes have just been configured anew, so colours sent earlier no longer count. Without
  // this reset, DownloadPalette could skip entries the printer needs.
  fPaletteColours.clear();
  fPaletteDownloaded = false;
}

// --- Palettes ----------------------------------------------------------------

int32_t GPcl5e::SelectImagePalette(const GPaletteTable* palette, uint32_t bitsPerPixel,
                                   int32_t pattern) {
  // Returns 1 when the pixels are indexed through a palette and 0 when they carry their colours
  // directly. In monochrome mode nothing is selected or sent, and just the answer is given.
  const bool colour = fState.colorMode == 0 || fState.colorMode == 1;
  // Declared out here so that the gray ramp made below is still alive when DownloadPalette reads
  // it through the palette pointer.
  GPaletteHolder grays;
  // Eight bit pixels without a palette are gray levels, so they get a ramp in which entry 128 is
  // 128, 128, 128.
  if (bitsPerPixel == 8 && !palette) {
    uint8_t rgb[256 * 3];
    for (uint32_t i = 0; i < 256; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = uint8_t(i);
    grays = MakePalette(rgb, 256);
    palette = grays.get();
  }
  if (palette && (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8)) {
    if (colour) {
      LeaveVectorMode(0, false);
      // First of three consecutive ids for 1, 4 and 8 bits: a 4 bit pattern takes 7 + 1 = 8, an 8
      // bit image 4 + 2 = 6.
      const uint8_t base = pattern ? 7 : 4;
      DownloadPalette(bitsPerPixel,
                      bitsPerPixel == 1   ? base
                      : bitsPerPixel == 4 ? base + 1
                                          : base + 2,
                      *palette);
    }
    return 1;
  }
  if (colour) {
    LeaveVectorMode(0, false);
    // Also reached by 1 and 4 bit pixels that come without a palette.
    SelectPalette(pattern ? 2 : 3);
  }
  return 0;
}

void GPcl5e::DownloadPalette(uint32_t bitsPerPixel, uint8_t id, const GPaletteTable& palette) {
  // Must come before the comparison below, which tests currentPalette. It also leaves the right
  // palette selected when the download is then skipped.
  SelectPalette(id);
  const uint32_t entries = 1u << std::min<uint32_t>(bitsPerPixel, 8);
  // A palette shorter than its depth allows is filled up with black: 10 colours at 4 bits still
  // send 16 entries, the last 6 as 0, 0, 0.
  std::vector<uint8_t> colours(entries * 3, 0);
  const uint32_t count = std::min(PaletteCount(palette), entries);
  GGrayConverter gray = GrayConverter();
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t rgb[3];
    PaletteColour(palette, i, rgb);
    // Converted before the comparison, so that the remembered colours are the ones really sent.
    if (fState.colorMode == 0) rgb[0] = rgb[1] = rgb[2] = gray(rgb[0], rgb[1], rgb[2]);
    std::copy(rgb, rgb + 3, colours.begin() + 3 * i);
  }
  // Just the last download is remembered. Sending the same colours to palette 6, then 9, then 6
  // again transmits them three times.
  if (fPaletteDownloaded && colours == fPaletteColours &&
      fState.currentPalette == fState.downloadedPalette)
    return;
  fState.downloadedPalette = fState.currentPalette;
  LeaveVectorMode(0, false);
  fPaletteColours = colours;
  fPaletteDownloaded = true;
  for (uint32_t i = 0; i < entries; ++i)
    PclExpand(fExpander, kPclPaletteEntry,
              {.a = colours[3 * i],
               .b = colours[3 * i + 1],
               .c = colours[3 * i + 2],
               .d = static_cast<int32_t>(i)});
}

// --- Raster graphics -------------------------------------------------------

uint16_t GPcl5e::DrawRaster(GRasterGraphic* graphic) {
  if (!graphic) return TakeError();
  RWClassID clipId = kGClipID;
  GState* graphics = FindAttributeGroup(kGraphicsGroupKey);
  auto* clip = graphics ? dynamic_cast<GClip*>(graphics->FindKindOf(&clipId)) : nullptr;
  auto* list =
      clip && clip->IsA() == kRectangleListClip ? dynamic_cast<GClipToRectangle*>(clip) : nullptr;
  // Several rectangles cannot be handed on as one, so the whole graphic is drawn again for each,
  // cut to that rectangle. The first error code ends the loop, leaving the remaining rectangles
  // undrawn. A list of one goes straight through below.
  if (list && list->GetCount() > 1) {
    for (uint32_t i = 0; i < list->GetCount(); ++i) {
      uint32_t key = kClipKey;
      GClipToSingleRectangle one(list->GetRectangle(i), list->GetClipRegion(), list->GetFillRule(),
                                 &key);
      if (uint16_t code = DrawRasterClipped(graphic, &one); code != 0) return code;
    }
    return TakeError();
  }
  return DrawRasterClipped(graphic, clip);
}

uint16_t GPcl5e::DrawRasterClipped(GRasterGraphic* graphic, GClip* clip) {
  LeaveVectorMode(kRefreshForRaster, false);
  SelectPaintForRaster(fState.brushPaintKind, 2);
  GFloatPair scale;
  GShortPair offset;
  int16_t angle = 0;
  GetTransform(&scale, &offset, &angle);
  const int32_t tx = offset.x, ty = offset.y;
  // A page without a medium is bounded by the 16-bit range only.
  int32_t ox = 0, oy = 0, w = 32767, h = 32767;
  if (fCurrentMedium) {
    ox = fCurrentMedium->GetImageableOrigin().x;
    oy = fCurrentMedium->GetImageableOrigin().y;
    w = fCurrentMedium->GetImageableSize().cx;
    h = fCurrentMedium->GetImageableSize().cy;
  }
  const bool prescaled = graphic->IsPreScaled() != 0;
  ShortRect r{Clamp16(ox - tx), Clamp16(oy - ty), 0, 0};
  if (prescaled) {
    r.right = Clamp16(ox - tx + w);
    r.bottom = Clamp16(oy - ty + h);
  } else {
    r.right = Clamp16(w / static_cast<double>(scale.x) - tx + ox);
    r.bottom = Clamp16(h / static_cast<double>(scale.y) - ty + oy);
  }
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);

  ShortRect k = r;
  // Nothing of the graphic can show, which is not a failure: the caller gets whatever error was
  // already pending, if there is one.
  if (!NarrowToClip(clip, &k)) return TakeError();
  uint32_t key = kClipKey;
  // Region 0: the rectangle clips (the default region clips nothing).
  GClipToSingleRectangle single(k, 0, 1, &key);
  // A clip through the middle of source pixels gives the pixels that cover
  // it and where they land whole; the clip then cuts them on the host.
  ShortRect source = graphic->GetSourceRect(), destination = graphic->GetDestinationRect();
  graphic->ClipRects(&single, &source, &destination);
  if (Empty(source) || Empty(destination)) return TakeError();

  // Takes graphic coordinates to device dots. With an offset of 50 and a scale of 2, 100 becomes
  // 250; a prescaled graphic gets the offset alone and gives 150. The source rectangle is not
  // converted, since it counts bitmap pixels.
  auto toDots = [&](ShortRect v) {
    if (prescaled)
      return ShortRect{Clamp16(v.left + tx), Clamp16(v.top + ty), Clamp16(v.right + tx),
                       Clamp16(v.bottom + ty)};
    auto x = [&](int16_t c) { return Clamp16(tx + c * static_cast<double>(scale.x)); };
    auto y = [&](int16_t c) { return Clamp16(ty + c * static_cast<double>(scale.y)); };
    return ShortRect{x(v.left), y(v.top), x(v.right), y(v.bottom)};
  };
  destination = toDots(destination);
  k = toDots(k);
  if (Empty(k)) return TakeError();
  // The same clip object now changes from graphic units to dots. ClipRects above needed the former
  // and the row filter chain needs the latter, so this cannot move up.
  single.SetRectangle(k);
  WriteImage(graphic->PeekBitmap(), RasterOf(source), RasterOf(destination), &single, 0, 0,
             nullptr);
  return TakeError();
}

bool GPcl5e::WriteImage(const GBitmap& stored, const GRasterRect& source,
                        const GRasterRect& destination, GClip* clip, int32_t pattern,
                        uint16_t patternId, const GPaletteTable* paletteOverride) {
  // False from here means that no image was written; DrawRasterClipped ignores that, while
  // DownloadPattern reports it. Decompression happens at this level because WriteImagePart calls
  // itself for strips, and each strip would otherwise expand the bitmap again.
  if (stored.IsNull() || source.IsEmpty() || destination.IsEmpty()) return false;
  GBitmap bitmap = stored;
  if (bitmap.IsCompressed()) {
    // Compressed bytes drawn as pixels would be noise: a broken stream
    // leaves the image out.
    bitmap = ExpandCompressedBitmap(stored);
    if (bitmap.IsNull()) return false;
  }
  return WriteImagePart(bitmap, source, destination, clip, pattern, patternId, paletteOverride);
}

bool GPcl5e::WriteImagePart(const GBitmap& bitmap, const GRasterRect& source,
                            const GRasterRect& destination, GClip* clip, int32_t pattern,
                            uint16_t patternId, const GPaletteTable* paletteOverride) {
  const int32_t mode = fState.colorMode;
  const bool colour = mode == 0 || mode == 1;
  const int32_t sourceMode = mode == 0 ? 0 : mode == 1 ? 3 : 1;
  // Halftoning on the host is for monochrome output, and it is turned off when the device has no
  // matrix.
  int32_t halftone = colour ? 0 : 1;
  GDitherMatrix* matrix = halftone ? fDitherMatrix : nullptr;
  if (!matrix) halftone = 0;
  // With 1 the rows are made at their final size on the host; with 0 the printer is told the
  // placed size and does the scaling. Patterns and monochrome output take 1, and so does a colour
  // image whose clip has a nonzero region or cuts into the destination, such as a clip ending at
  // 500 under an image ending at 600.
  int32_t force = pattern || !colour ? 1 : 0;
  ShortRect box;
  if (colour && clip &&
      (clip->GetClipRegion() != 0 ||
       (clip->GetBounds(&box) && (box.left > destination.x0 || box.top > destination.y0 ||
                                  box.right < destination.x1 || box.bottom < destination.y1))))
    force = 1;

  int32_t method = 2;
  std::unique_ptr<GRowEncoder> encoder;
  GAdaptiveRowEncoder* adaptive = nullptr;
  const uint32_t bits = bitmap.GetBitsPerPixel();
  // Computed in 64 bits from the stored bitmap, not from the scaled output. At 24 bits, 3000
  // pixels make 9000 bytes and may use method 5, while 4000 pixels make 12000 and fall to method
  // 3.
  const uint64_t rowBytes = uint64_t(std::max(bitmap.GetBounds().Width(), 0)) * bits / 8;
  // A job printed in the mixed or raster print mode keeps to the plain row
  // methods.
  const bool adaptiveAllowed =
      rowBytes < kAdaptiveRowLimit && !(fJobState && fJobState->TestPrintMode(0));
  if (pattern) {
    method = 0;
    encoder = std::make_unique<GPlainRowEncoder>(1, 0);
  } else if (!colour || (!adaptiveAllowed && bits == 1)) {
    // Method stays at its initial 2 here, which matches the run-length encoder.
    encoder = std::make_unique<GRunLengthRowEncoder>(1, 0);
  } else if (adaptiveAllowed) {
    method = 5;
    auto a = std::make_unique<GAdaptiveRowEncoder>(1, 0);
    // Taken before the pointer is moved away. The chain owns the encoder from then on, so this is
    // valid just as long as the chain is.
    adaptive = a.get();
    encoder = std::move(a);
  } else {
    method = 3;
    encoder = std::make_unique<GDeltaRowEncoder>(1, 0, 0);
  }
  // A copy for the chain builder to work on: the cursor position comes from it, while the strip
  // code below still needs the destination as requested.
  GRasterRect placed = destination;
  std::unique_ptr<GRowFilterChain> chain =
      BuildRowFilterChain(source, &placed, clip, bitmap, sourceMode, halftone, matrix,
                          std::move(encoder), force, GrayConverter());
  if (!chain) return false;
  const GRasterRect out = chain->GetBounds();
  const uint32_t width = static_cast<uint32_t>(std::max(out.Width(), 0));
  const uint32_t height = static_cast<uint32_t>(std::max(out.Height(), 0));
  if (width == 0 || height == 0) return false;
  const uint32_t b = chain->GetBitsPerPixel();

  // Rows that no transfer holds: the image goes in side-by-side strips, cut
  // between source columns, and a single column stretched wide in halves of
  // its destination.
  if (!pattern && chain->GetMaxRowBytes() + 16 >= kBlockLimit &&
      (source.Width() > 1 || destination.Width() > 1)) {
    // The strips build chains of their own, so this one is released before the recursion.
    chain.reset();
    GRasterRect ls = source, rs = source, ld = destination, rd = destination;
    if (source.Width() > 1) {
      // Cuts source and destination in the same proportion. Source columns 0 to 5 over dots 0 to
      // 100 split at column 2 and dot 100 x 2 / 5 = 40. Both halves share that edge, so no dot is
      // lost or drawn twice. Each level narrows the source, and then the destination, until the
      // rows fit or both are one wide.
      const auto mid = static_cast<int16_t>(source.x0 + source.Width() / 2);
      ls.x1 = rs.x0 = mid;
      ld.x1 = rd.x0 = static_cast<int16_t>(destination.x0 + int64_t{destination.Width()} *
                                                                (mid - source.x0) / source.Width());
    } else {
      ld.x1 = rd.x0 = static_cast<int16_t>(destination.x0 + destination.Width() / 2);
    }
    bool any = false;
    // A half can end up without dots when the image is shrunk: 3 columns over 1 dot split at dot
    // 0, and the right half gets it all.
    if (!ld.IsEmpty()) any |= WriteImagePart(bitmap, ls, ld, clip, 0, 0, paletteOverride);
    if (!rd.IsEmpty()) any |= WriteImagePart(bitmap, rs, rd, clip, 0, 0, paletteOverride);
    return any;
  }

  // Rounded up to whole bytes: 10 pixels of 1 bit take 2.
  const uint32_t patternRow = (b * width + 7) / 8;
  // Refused before anything is sent. At 24 bits and 100 pixels wide a row is 300 bytes, so 108
  // rows (32400) pass and 109 (32700) do not.
  if (pattern && uint64_t(patternRow) * height >= kBlockLimit) return false;
  if (adaptive) adaptive->ResetSeedRow();
  // Uses the depth the chain puts out, which can differ from the bitmap's, and runs before the
  // header so that the palette is in place when the pixels arrive.
  if (colour)
    SelectImagePalette(paletteOverride ? paletteOverride : chain->GetPalette(), b, pattern);

  if (pattern) {
    // Needed here because monochrome patterns skip SelectImagePalette, and a pattern may be
    // downloaded while the page is in vector mode.
    LeaveVectorMode(0, false);
    if (!colour)
      PclExpand(fExpander, kPclOneBitPattern,
                {.a = patternId,
                 .b = static_cast<int32_t>(width),
                 .c = static_cast<int32_t>(height),
                 .d = fState.xResolution});
    else
      PclExpand(fExpander, kPclPatternHeader,
                {.a = patternId,
                 .b = static_cast<int32_t>(width),
                 .c = static_cast<int32_t>(height),
                 .e = static_cast<int32_t>(b)});
  } else {
    // Unless the template sets the logical page, x is counted from the imageable origin: dot 150
    // with an origin of 100 moves to 50. The y value is used as it is.
    MoveCursor(fState.logicalPageByTemplate ? placed.x0
                                            : static_cast<int16_t>(placed.x0 - ImageableOriginX()),
               placed.y0, true, true);
    // Sent when the recorded value is not 0, then recorded as 0, so later images do not repeat it.
    if (fState.rasterPresentation != 0) {
      PclSend(fExpander, kPclRasterPresentation);
      fState.rasterPresentation = 0;
    }
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    if (!colour)
      PclExpand(fExpander, kPclRasterStartMonochrome, {.b = w});
    else if (force)
      PclExpand(fExpander, kPclRasterStartHost, {.b = w, .c = h});
    else
      PclExpand(
          fExpander, kPclRasterStartScaled,
          {.a = fState.xResolution, .b = w, .c = h, .d = placed.Width(), .e = placed.Height()});
    PclSend(fExpander, method == 3   ? kPclCompressionDeltaRow
                       : method == 5 ? kPclCompressionAdaptive
                                     : kPclCompressionRunLength);
  }

  // At least one byte, so that the chain has a real buffer even if it reports no row size.
  std::vector<uint8_t> row(std::max<uint32_t>(chain->GetMaxRowBytes(), 1));
  std::vector<uint8_t> patternData;
  PclRasterBlocks blocks(*this, method, adaptive);
  uint32_t done = 0;
  uint16_t rowNumber = 0;
  uint32_t length = 0;
  uint8_t repeat = 1, rows = 1;
  while (done < height) {
    const int32_t rc = chain->ReadRow(row.data(), rowNumber, length, repeat, rows);
    if (rc == kRowTooLong) {
      const uint32_t grown = chain->GetMaxRowBytes();
      // The row is tried again in a larger buffer. If the chain asks for no more than it already
      // had, a retry could loop forever, so reading stops.
      if (grown <= row.size()) break;
      row.resize(grown);
      continue;
    }
    if (rc != 0) break;
    length = std::min<uint32_t>(length, static_cast<uint32_t>(row.size()));
    // Repeat and row counts of 0 are taken as 1, so every successful read moves forward and the
    // loop ends. The height is checked for each copy: with 9 of 10 rows done, a repeat of 3 adds
    // one.
    for (uint32_t i = 0; i < std::max<uint8_t>(repeat, 1) && done < height; ++i) {
      if (pattern) {
        // Exactly one row of the pattern's width, whatever the chain gave.
        const size_t at = patternData.size();
        patternData.resize(at + patternRow, 0);
        std::copy_n(row.data(), std::min(length, patternRow), patternData.begin() + at);
      } else {
        blocks.Add(row.data(), length);
      }
      done += std::max<uint8_t>(rows, 1);
    }
  }
  if (pattern) {
    // The header announced every row: missing ones are blank.
    patternData.resize(size_t{patternRow} * height, 0);
    XLWriteRawBytes(*fStream, patternData.data(), patternData.size());
    return true;
  }
  blocks.Send();
  PclSend(fExpander, kPclRasterEnd);
  // The printer's cursor has moved with the raster, so the recorded position can no longer be
  // relied on for either axis. Patterns return earlier and leave the cursor state alone.
  fState.cursorStaleX = fState.cursorStaleY = 1;
  return true;
}

int32_t GPcl5e::DownloadPattern(GPaint* paint, uint16_t id, uint8_t* palette) {
  // Returns 1 once the pattern has been sent under the given id. For a paint without a usable
  // bitmap, or one that WriteImage refuses, it returns 0 and leaves *palette untouched.
  auto* source = dynamic_cast<GRasterPaintSource*>(paint);
  const GBitmap* bitmap = source ? source->GetPatternBitmap() : nullptr;
  if (!bitmap || bitmap->IsNull()) return 0;
  const GRasterRect bounds = bitmap->GetBounds();
  if (bounds.Width() <= 0 || bounds.Height() <= 0) return 0;
  uint16_t s = 1;
  // Enlarges from a base of 150 dots per inch in monochrome and 300 in the other modes: at 600
  // that is 4 or 2, making an 8 x 8 pattern 32 or 16 dots wide.
  if (source->GetFirstValue() != 0 || (fState.patternScaling && source->GetSecondValue() == 0))
    s = static_cast<uint16_t>(fState.yResolution / (fState.colorMode == 2 ? 150 : 300));
  // Below the base resolution the pattern keeps its own size.
  if (s == 0) s = 1;
  // The shorter scaled side serves for both directions, capped so that the 16 bit casts below
  // hold.
  const int32_t n = std::min(std::min(bounds.Height() * s, bounds.Width() * s), 32767);
  const GRasterRect destination{0, 0, static_cast<int16_t>(n), static_cast<int16_t>(n)};
  // A colour pattern goes out indexed when its colours allow.
  GBitmap pixels = bitmap->IsCompressed() ? ExpandCompressedBitmap(*bitmap) : *bitmap;
  if (pixels.IsNull()) return 0;
  if (fState.colorMode == 1 && pixels.GetBitsPerPixel() > 7) pixels = pixels.Reduce();
  if (!WriteImage(pixels, bounds, destination, nullptr, 1, id, nullptr)) return 0;
  // In the colour modes WriteImage has just selected the pattern's palette (2, or 7 to 9), so the
  // current one is what the caller must keep with this id.
  if (palette) *palette = fState.currentPalette;
  return 1;
}
