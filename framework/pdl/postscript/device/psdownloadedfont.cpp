// PostScript download records and the PostScript downloaded-font list.
#include "framework/pdl/postscript/device/psdownloadedfont.h"

#include <algorithm>

#include "framework/pipeline/text/font.h"

namespace {
constexpr uint32_t kBitmapFont = 1;  // font kind bits
constexpr uint32_t kOutlineFont = 2;
constexpr size_t kFontNumberSpan = 31;

// An outline record's match as its stored request value 2 asks.
bool OutlineMatches(const GFontRequest& r, const GFont& font) {
  GAngle second;
  font.GetSecondAngle(&second);
  bool styled = r.requestedItalic == font.GetRequestedItalic() &&
                r.requestedWeight == font.GetRequestedWeight();
  switch (r.requestValue2) {
    case 2:
      return styled && r.secondAngle.GetDegrees() == second.GetDegrees();
    case 4:
      return styled;
    default:
      return true;
  }
}
}  // namespace

int16_t PSParseFontNumber(const RWWString& name) {
  size_t n = std::min<size_t>(name.length(), kFontNumberSpan);
  size_t i = 0;
  bool negative = false;
  if (i < n && name[i] == u'-') {
    negative = true;
    ++i;
  }
  int32_t value = 0;
  for (; i < n && name[i] >= u'0' && name[i] <= u'9'; ++i) {
    value = value * 10 + (name[i] - u'0');
    if (value > 32767) value = 32767;  // a slot number, never more
  }
  return static_cast<int16_t>(negative ? -value : value);
}

GPSDownloadedFont::~GPSDownloadedFont() = default;

GPSFontDevice* GPSDownloadedFont::FontDevice() const {
  return dynamic_cast<GPSFontDevice*>(GetDevice());
}

void GPSDownloadedFont::Release() {
  if (GetBytes() == 0) return;
  if (GetDevice() && IsPermanent() != kResident) {
    // The printer's fonts are named by the slot of the record's name; the
    // id only numbers the record.
    if (GPSFontDevice* device = FontDevice())
      device->WriteFontRemoval(PSParseFontNumber(*GetName()), IsPermanent());
    fFontId = 0;
  }
  // The base gives the bytes back, clears both counts and the glyph set.
  GDownloadedFont::Release();
}

uint32_t GPSDownloadedFont::GetFontId() {
  if (fFontId == 0) {
    GPSFontDevice* device = FontDevice();
    fFontId = device ? device->NextFontId() : ++fOwnIdCounter;
  }
  return fFontId;
}

int32_t GPSDownloadedFont::ResetFontIds() {
  if (GPSFontDevice* device = FontDevice()) device->ResetFontIds();
  fOwnIdCounter = 0;
  return 1;
}

GPSDownloadedFontRef::GPSDownloadedFontRef(GDownloadedFontDevice* device)
    : GDownloadedFontRef(new GPSDownloadedFont(device)) {}
GPSDownloadedFontRef::GPSDownloadedFontRef(GPSDownloadedFont* record)
    : GDownloadedFontRef(record) {}
GPSDownloadedFontRef::~GPSDownloadedFontRef() = default;

GPSDownloadedFontRef* GPSDownloadedFontRef::Copy() const {
  return new GPSDownloadedFontRef(Record());
}

GPSDownloadedFontList::~GPSDownloadedFontList() = default;

GDownloadedFontRef* GPSDownloadedFontList::Find(GFont& font) {
  const uint32_t kind = font.GetFontKind();
  const int32_t wanted = WantedKind(font);
  for (const auto& node : Nodes()) {
    const GFontDescription& d = node->description;
    if (!SameFace(d, font)) continue;
    // An outline font's record may be Type 1, Type 42, or the bitmaps that
    // a font without usable tables went as.
    const int32_t held = node->record->IsPermanent();
    if (held != wanted && !(wanted == GDownloadedFont::kOutline &&
                            (held == GDownloadedFont::kType42 || held == GDownloadedFont::kBitmap)))
      continue;
    bool found = false;
    switch (wanted) {
      case GDownloadedFont::kResident:
        found = SameRealisation(d, node->request, font);
        break;
      case GDownloadedFont::kOutline:
        found = (kind & kOutlineFont) && d.vertical == font.IsVertical() &&
                OutlineMatches(node->request, font);
        break;
      default:
        found = (kind & kBitmapFont) && SameRealisation(d, node->request, font);
        break;
    }
    if (found) return Attach(font, *node);
  }
  return nullptr;
}

bool GPSDownloadedFontList::IsEvictable(int32_t kind) const {
  return GDownloadedFontList::IsEvictable(kind) || kind == GDownloadedFont::kType42;
}

void GPSDownloadedFontList::ReleaseAll() {
  GDownloadedFontList::ReleaseAll();
  fNumbers.Clear();
  fPosition = 0;
}
