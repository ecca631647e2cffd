// The device's text call and face queries over the text path (nttext.h).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "framework/pipeline/commands/downloadface.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/textgraphic.h"
#include "render/device/ntdevice.h"
#include "render/device/nttext.h"
#include "render/fonts/ntfntcache.h"
#include "render/graphics/rendergraphics.h"

namespace {

// Puts the edges in order, so a rectangle given from 50 to 10 comes out as 10 to 50.
ShortRect OrderedRect(const RECTL& r) {
  const auto l = static_cast<int16_t>(r.left), t = static_cast<int16_t>(r.top),
             rr = static_cast<int16_t>(r.right), b = static_cast<int16_t>(r.bottom);
  return ShortRect{std::min(l, rr), std::min(t, b), std::max(l, rr), std::max(t, b)};
}

}  // namespace

// Returns 1 when the text was submitted or there was nothing to do, 0 when a step before
// submission failed, and -1 when Submit reported an error.
BOOL GNTDevice::TextOut(STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                        BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL*, MIX mix) {
  // A call that comes in the wrong state, or while output is being ignored, is dropped but
  // reported as done.
  if (Validate(kDrawing) != 0 || fIgnoreOutput) return 1;
  const int32_t kind = nttext::ClassifyEngineFont(font);
  if (kind < 0 || !string) return 0;
  if (string->cGlyphs == 0) return 1;  // nothing to draw
  FontConsumerRecord* record = nttext::ConsumerRecordOf(font, kind);
  if (!record) return 0;
  const int32_t bitmapWish = kind == 1 ? GetResolvedSettings().ttAsBitmap : 0;

  // The shift leaves the low five bits of the key clear; the slot goes to the cache as a separate
  // argument.
  const uint32_t key = static_cast<uint32_t>(font->iUniq) << 5;
  const uint32_t slot = nttext::SelectCharsetSlot(*this, font, string, record);
  std::unique_ptr<GFont> textFont;
  GFontCache* cache = GetFontCache();
  // A font whose iUniq is 0 has no identity to look it up by, so it is made afresh for each call,
  // as it is when there is no cache.
  if (font->iUniq != 0 && cache) {
    textFont.reset(cache->FindEngineFont(key, slot));
    if (!textFont) {
      GFont* made = nttext::CreateTextFont(*this, font, record, slot, bitmapWish);
      if (!made) return 0;
      // The new font is handed to the cache and then looked up again, so the text uses what the
      // cache gives out, just as it does on a hit.
      cache->PutEngineFont(key, made, slot);
      textFont.reset(cache->FindEngineFont(key, slot));
    }
  } else {
    textFont.reset(nttext::CreateTextFont(*this, font, record, slot, bitmapWish));
  }
  if (!textFont) return 0;
  // Set on every call, because a font found in the cache may have been made for an earlier
  // FONTOBJ.
  textFont->SetCreatorFont(font);

  // The text's bundle: the clip and the foreground brush, with the call's
  // foreground mix over background code 9.
  GAttribute* clipAttribute = MakeClipAttribute(clip);
  // Without its clip the text would draw over areas it must not touch, so the call fails instead.
  if (!clipAttribute) {
    RecordError(3);
    return 0;
  }
  GCountedPtr textBundle(new GGraphicBundle());
  auto* bundle = static_cast<GGraphicBundle*>(textBundle.Get());
  bundle->StoreClip(clipAttribute);
  bundle->StoreBrush(MakeTextBrushAttribute(foreground));
  // Only the foreground half of the mix is used: 0x0D0D becomes 0x090D. An open watermark bracket
  // replaces the operation altogether.
  bundle->StoreRasterOperation(new GRasterOperation(
      fWatermarkBracket ? WatermarkRasterOperation() : RasterOperationFromMix((mix & 0xFF) | 0x900),
      1, nullptr));

  GTextStringGraphic* text = nttext::BuildTextGraphic(*this, string, std::move(textFont), bundle);
  if (!text) return 0;
  std::unique_ptr<GTextStringGraphic> holdText(text);

  // Builds a filled rectangle with the call's clip and its own brush. The mix given to the bundle
  // does not matter, as the operation is replaced straight away. Null means no bundle could be
  // made, and the callers then leave that rectangle out and carry on with the text.
  auto rectangle = [&](const RECTL& r, BRUSHOBJ* brush, uint16_t rop) -> GRectangleGraphic* {
    GCountedPtr held(BuildGraphicBundle(clip, brush, nullptr, 0xFFFF, nullptr, nullptr, false));
    if (!held) return nullptr;
    auto* b = static_cast<GGraphicBundle*>(held.Get());
    b->StoreRasterOperation(new GRasterOperation(rop, 1, nullptr));
    return new GRectangleGraphic(OrderedRect(r), b, nullptr);
  };
  auto* composite = new (std::nothrow) GTextGraphic(nullptr, nullptr);
  if (!composite) {
    RecordError(3);
    return 0;
  }
  // The opaque rectangle is added before the text, so that it lies behind the glyphs.
  if (opaque && opaqueBrush)
    if (GRectangleGraphic* r = rectangle(*opaque, opaqueBrush, 0xF0)) composite->AddChild(r);
  composite->AddChild(holdText.release());
  if (extra) {
    // The list has no count; a rectangle with all four edges zero ends it.
    for (const RECTL* r = extra; r->left || r->top || r->right || r->bottom; ++r)
      if (GRectangleGraphic* g = rectangle(*r, foreground, 0xFC)) composite->AddChild(g);
  }
  // The composite is given up to Submit and is not touched afterwards, whether or not an error
  // code comes back.
  const uint16_t code = Submit(composite);
  if (code != 0) {
    EnterError(code);
    return -1;
  }
  return 1;
}

// Returns 1 even when no name is written. In that case the buffer is left as it was.
ULONG GNTDevice::GetFaceName(FONTOBJ* font, ULONG outSize, PVOID out) {
  int32_t raster = 0;
  const GDeviceFontDescription* resident = nullptr;
  std::unique_ptr<GFont> face(nttext::FindOrCreateFaceFont(*this, font, &raster, &resident));
  if (!face || !out || outSize == 0) return 1;
  char name[160];
  if (resident)
    std::snprintf(name, sizeof name, "%s", resident->GetDeviceName().data());
  else
    std::snprintf(name, sizeof name, "F%03d000", static_cast<int>(face->GetDeviceValue1()));
  // One byte is kept for the terminator, so a buffer of 5 bytes receives F007 and a zero.
  const size_t length = std::min<size_t>(std::strlen(name), outSize - 1);
  std::memcpy(out, name, length);
  static_cast<char*>(out)[length] = 0;
  return 1;
}

ULONG GNTDevice::DownloadFace(FONTOBJ* font, ULONG, PVOID) {
  int32_t raster = 0;
  const GDeviceFontDescription* resident = nullptr;
  std::unique_ptr<GFont> face(nttext::FindOrCreateFaceFont(*this, font, &raster, &resident));
  // A resident font is already in the device and needs no download.
  if (!face || resident) return 1;
  // A nonzero second device value marks a face as already sent. It is set before the command is
  // built, so the face carries the mark when it is moved into the command.
  if (face->GetDeviceValue2() != 0) return 1;
  face->SetDeviceValue2(1);
  // The number and encoding are read now because the face is moved into the command below and can
  // no longer be used here.
  const int16_t number = face->GetDeviceValue1();
  const int32_t symbolSet = face->GetEncoding();
  auto* command = new (std::nothrow) GDownloadFace(std::move(face), symbolSet);
  if (!command) return 1;
  command->SetDeviceValue(number);
  Submit(command);
  return 1;
}
