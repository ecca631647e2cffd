/*
 * Carries a document's device mode, escapes and watermark between the application's device context
 * and the driver. A PRE event copies the device mode into the DocumentContext and hands out the
 * copy's address; the matching POST event accepts that address only and empties the context.
 * Drawing a watermark works out angle, font height and position, then brackets the painter's call
 * with two state escapes. Sender, painter and notice dialog are process-wide pointers that can be
 * exchanged, and they are read without a lock.
 */
#include "driverui/ui/docevents.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "driverui/ui/jobnotice.h"
#include "platform/win32/system/uuid.h"

namespace {

constexpr size_t kUserNameLength = 16;
constexpr size_t kMinimumCopy = 264, kShortDevMode = 262;
constexpr size_t kFlagsOffset = 256, kBiasOffset = 260;

// Written byte by byte, so the record is little-endian on any host and needs no alignment.
void Put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

EscapeRecord12 Record(uint32_t a, uint32_t b, uint32_t c) {
  EscapeRecord12 record{};
  Put32(record.bytes, a);
  Put32(record.bytes + 4, b);
  Put32(record.bytes + 8, c);
  return record;
}

// The default rule's stop: a character outside 32..126 or a double quote.
bool EndsName(char16_t c) { return c < 32 || c > 126 || c == u'"'; }

std::u16string UpperCut(const std::u16string& name) {
  std::u16string clean;
  for (char16_t c : name) {
    if (EndsName(c) || clean.size() == kUserNameLength) break;
    clean += (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
  }
  return clean;
}

}  // namespace

EscapeRecord12 WatermarkStateRecord(uint32_t before, uint32_t colour) {
  return Record(kWatermarkStateTag, before, colour);
}

EscapeRecord12 ManualDuplexMarkRecord(uint32_t mode) { return Record(kManualDuplexTag, mode, 0); }

std::vector<uint8_t> CopyEventDevMode(const DEVMODEW& dm, bool stamp, uint32_t appFlags,
                                      int16_t bias) {
  const size_t size = size_t{dm.dmSize} + dm.dmDriverExtra;
  // 262 is the end of the bias field, so both stamps fit in any buffer: a size of 220 gives 264
  // bytes with a zeroed tail, a size of 262 or more is kept exactly.
  std::vector<uint8_t> copy(size < kShortDevMode ? kMinimumCopy : size, 0);
  std::memcpy(copy.data(), &dm, size);
  if (stamp && copy.size() >= kBiasOffset + 2) {
    Put32(copy.data() + kFlagsOffset, appFlags);
    const auto word = static_cast<uint16_t>(bias);
    copy[kBiasOffset] = static_cast<uint8_t>(word);
    copy[kBiasOffset + 1] = static_cast<uint8_t>(word >> 8);
  }
  return copy;
}

std::u16string CleanUserName(const std::u16string& name, const std::u16string& untitled,
                             const std::u16string& fallback) {
  std::u16string clean = UpperCut(name);
  if (!clean.empty()) return clean;
  // Unlike the name, which is cut at a stopping character, an untitled text holding one anywhere
  // is dropped whole for the fallback.
  if (std::any_of(untitled.begin(), untitled.end(), EndsName) || untitled.empty())
    return fallback.substr(0, kUserNameLength);
  return UpperCut(untitled);
}

bool IsCharacterAllowed(const std::u16string& table, char16_t c) {
  // Binary search over the ranges, each two characters.
  size_t low = 0, high = table.size() / 2;
  // The open ranges are [low, high). With "09AZaz" and 'z', mid is 1 and 'z' lies above 'Z', so
  // low becomes 2 and the range 'a' to 'z' matches.
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (c < table[2 * mid]) {
      high = mid;
    } else if (c > table[2 * mid + 1]) {
      low = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

std::u16string FilterUserName(const std::u16string& name, const std::u16string& table,
                              const std::u16string& untitled, const std::u16string& fallback) {
  if (name.empty()) return untitled.substr(0, kUserNameLength);
  std::u16string filtered;
  bool anyAllowed = false;
  for (char16_t c : name) {
    const bool allowed = IsCharacterAllowed(table, c);
    anyAllowed = anyAllowed || allowed;
    filtered += allowed ? c : u'~';
  }
  // A name of disallowed characters only would be a row of "~"; the fallback replaces it and is
  // cut but not filtered.
  if (!anyAllowed) filtered = fallback;
  return filtered.substr(0, kUserNameLength);
}

uint32_t WatermarkColour(uint32_t shade, uint32_t red, uint32_t green, uint32_t blue, bool grey) {
  // A shade of 255 would make every result plain white, so 232 stands in for it.
  const uint32_t s = (shade == 255 ? 232 : shade) & 0xFF;
  auto rgb = [](uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); };
  if (grey) return rgb(s, s, s);
  // Only zero or non-zero counts for a component. All three lit (7) falls to the default with none
  // lit: a grey of the shade.
  const unsigned lit = (red ? 1u : 0u) | (green ? 2u : 0u) | (blue ? 4u : 0u);
  switch (lit) {
    case 1:
      return rgb(255, s, s);
    case 3:
      return rgb(255, 255, s);
    case 2:
      return rgb(s, 255, s);
    case 6:
      return rgb(s, 255, 255);
    case 4:
      return rgb(s, s, 255);
    case 5:
      return rgb(255, s, 255);
    default:
      return rgb(s, s, s);
  }
}

double WatermarkAngle(uint32_t mode, int32_t custom, int32_t horzres, int32_t vertres) {
  // A page 4800 wide and 6400 high gives atan(4/3), about 53.13 degrees; a zero width is caught
  // before the division.
  const double diagonal =
      horzres == 0 ? 90.0
                   : std::atan(static_cast<double>(vertres) / horzres) * 180.0 / std::numbers::pi;
  switch (mode) {
    case 0:
      return 0;
    case 1:
      return diagonal;
    case 2:
      return 90;
    case 3:
      // The mirrored diagonal is brought into the positive range: 53.13 becomes 306.87.
      return -diagonal < 0 ? 360 - diagonal : -diagonal;
    case 4:
      return custom;
    default:
      return 0;
  }
}

WatermarkPoint WatermarkPosition(double degrees, int32_t width, int32_t height, int32_t horzres,
                                 int32_t vertres) {
  // Steps back from the page's centre by half the text's extent, turned by the angle. For 90
  // degrees, a 1000 x 200 text on 4800 x 6400 starts at x = 2400 - 100 = 2300, y = 3200 + 500 =
  // 3700.
  const double a = degrees * std::numbers::pi / 180.0;
  const double cx = horzres / 2, cy = vertres / 2;
  const double x = cx - std::sin(a) * height / 2.0 - std::cos(a) * width / 2.0;
  const double y = std::sin(a) * width / 2.0 - std::cos(a) * height / 2.0 + cy;
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

bool ManualDuplexByCount(uint32_t pages, uint32_t copies) {
  const uint32_t k = copies == 0 ? 1 : copies;
  if (pages == 1) return false;
  const uint32_t perCopy = pages / k;
  // 3 pages in 2 copies give 1 with a remainder, so true; 2 pages in 2 copies are one page each,
  // so false.
  return perCopy > 1 || (perCopy == 1 && pages % k != 0);
}

int32_t DocumentEventPre(DocumentContext& context, int event, ULONG inSize, const void* in,
                         ULONG outSize, void* out, uint32_t appFlags, int16_t bias) {
  const bool reset = event == kDocEventResetDCPre;
  const ULONG need = reset ? sizeof(ResetDCEventInput) : sizeof(CreateDCEventInput);
  if (!in || inSize < need || !out || outSize < sizeof(DEVMODEW*)) return -1;
  DEVMODEW* dm = nullptr;
  bool stamp = true;
  if (reset) {
    dm = static_cast<const ResetDCEventInput*>(in)->devMode;
  } else {
    const auto* create = static_cast<const CreateDCEventInput*>(in);
    dm = create->devMode;
    // An information context gets an unstamped copy; the reset record has no such field, so a
    // reset is stamped.
    stamp = create->informationContext == 0;
  }
  context.devModeCopy.clear();
  DEVMODEW* handed = nullptr;
  if (dm && dm->dmSize != 0) {
    context.devModeCopy = CopyEventDevMode(*dm, stamp, appFlags, bias);
    // The address points into the context's vector, so the vector must stay untouched until the
    // POST event.
    handed = reinterpret_cast<DEVMODEW*>(context.devModeCopy.data());
  }
  std::memcpy(out, &handed, sizeof handed);
  return 1;
}

int32_t DocumentEventPost(DocumentContext& context, ULONG inSize, const void* in,
                          const std::function<int32_t(const uint8_t*, size_t)>& select) {
  // The input holds the address the PRE event handed out; only that copy
  // is taken.
  DEVMODEW* given = nullptr;
  if (in && inSize >= sizeof given) std::memcpy(&given, in, sizeof given);
  // Moving the vector keeps its buffer's address, so the comparison below still holds, and the
  // context is already empty when `select` runs.
  std::vector<uint8_t> copy = std::move(context.devModeCopy);
  context.devModeCopy.clear();
  const bool ours = given && !copy.empty() && given == reinterpret_cast<DEVMODEW*>(copy.data());
  if (!ours) return select(nullptr, 0);
  return select(copy.data(), copy.size());
}

namespace {

UiEscapeSender sSender = nullptr;

}  // namespace

void SetUiEscapeSender(UiEscapeSender sender) { sSender = sender; }

int UiSendEscape(HDC dc, uint32_t escape, const void* in, size_t inSize, void* out,
                 size_t outSize) {
  return (sSender ? sSender : UiGdiSendEscape)(dc, escape, in, inSize, out, outSize);
}

int UiSendText(HDC dc, uint32_t escape, const std::string& text) {
  return UiSendEscape(dc, escape, text.c_str(), text.size() + 1, nullptr, 0);
}

std::string OsInfoText(uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build) {
  std::string text = "OS Info: ";
  if (platformId == 2 && major <= 4) text += "WinNT Kernel;";
  // The mask drops the high word: 0x040A08AE prints as 2222.
  return text + std::to_string(major) + "." + std::to_string(minor) + ";" +
         std::to_string(build & 0xFFFF) + ";";
}

std::string NewUuidText() {
  UUID uuid{};
  unsigned char* text = nullptr;
  if (UuidCreate(&uuid) != RPC_S_OK || UuidToStringA(&uuid, &text) != RPC_S_OK) return {};
  std::string result(reinterpret_cast<const char*>(text));
  RpcStringFreeA(&text);
  return result;
}

namespace {
UiWatermarkPainter* sPainter = nullptr;
}  // namespace

void SetUiWatermarkPainter(UiWatermarkPainter* painter) { sPainter = painter; }
UiWatermarkPainter* UiPainter() { return sPainter ? sPainter : &UiGdiPainter(); }

int32_t DrawWatermarkText(HDC dc, const WatermarkDraw& draw) {
  UiWatermarkPainter* painter = UiPainter();
  int32_t horzres = 0, vertres = 0, dpiY = 0;
  if (!painter || !painter->PageSize(dc, &horzres, &vertres, &dpiY)) return 0;
  const double angle = WatermarkAngle(draw.angleMode, draw.customAngle, horzres, vertres);
  const auto tenths = static_cast<int32_t>(angle * 10);
  // Points to pixels, rounded by the added 36: 72 points at 600 dpi give 600. The negative sign
  // asks GDI for the character height, and 64 bits keep the product from overflowing.
  const int32_t height = -static_cast<int32_t>((int64_t{draw.points} * dpiY + 36) / 72);
  int32_t width = 0, textHeight = 0;
  if (!painter->Prepare(dc, draw, height, tenths, &width, &textHeight)) return 0;
  const WatermarkPoint at = WatermarkPosition(angle, width, textHeight, horzres, vertres);
  const EscapeRecord12 before = WatermarkStateRecord(1, draw.colour);
  UiSendEscape(dc, kEscWatermarkState, before.bytes, sizeof before.bytes, nullptr, 0);
  painter->Draw(dc, draw, at.x, at.y);
  // Sent even when Draw fails, so the renderer's state does not stay on.
  const EscapeRecord12 after = WatermarkStateRecord(0, draw.colour);
  UiSendEscape(dc, kEscWatermarkState, after.bytes, sizeof after.bytes, nullptr, 0);
  return 1;
}

namespace {
UiNoticeDialog* sNotice = &UiJobNotice();
}  // namespace

// Null is stored as it is: UiNotice() then answers null, with no return to the library's dialog.
void SetUiNoticeDialog(UiNoticeDialog* dialog) { sNotice = dialog; }
UiNoticeDialog* UiNotice() { return sNotice; }
