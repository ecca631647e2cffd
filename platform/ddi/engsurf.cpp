// Engine surfaces (device surfaces and bitmaps of every format) and palettes.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/ddi/winddi.h"

namespace {

// A surface and the SURFOBJ that drivers see. The object is held by pointer in the table, so &so
// stays put when the table grows and is valid until EngDeleteSurface.
struct Surface {
  SURFOBJ so{};
  std::unique_ptr<uint8_t[]> owned;  // null for device surfaces and user memory
  FLONG hooks = 0;
  bool banding = false;
};

struct Palette {
  ULONG mode = 0;
  std::vector<ULONG> colours;
  FLONG masks[3] = {0, 0, 0};
};

std::mutex& TableMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}
// This table and the palettes' share TableMutex, which must be held for lookups and changes.
std::unordered_map<void*, std::unique_ptr<Surface>>& Surfaces() {
  static auto* table = new std::unordered_map<void*, std::unique_ptr<Surface>>;
  return *table;
}
std::unordered_map<void*, std::unique_ptr<Palette>>& Palettes() {
  static auto* table = new std::unordered_map<void*, std::unique_ptr<Palette>>;
  return *table;
}
// Values start at 1 and are drawn without the table lock, as the counter is atomic. A new value in
// iUniq marks changed contents.
ULONG NextUniq() {
  static std::atomic<ULONG> uniq{0};
  return ++uniq;
}

// The caller must hold TableMutex.
Surface* Find(HSURF handle) {
  auto it = Surfaces().find(handle);
  return it == Surfaces().end() ? nullptr : it->second.get();
}

// Bits per pixel of the uncompressed formats; 0 for the rest.
ULONG BitsPerPixel(ULONG format) {
  static constexpr ULONG kBits[] = {0, 1, 4, 8, 16, 24, 32};
  return format < std::size(kBits) ? kBits[format] : 0;
}

// Fills in the handle and iUniq before taking the lock, which is fine as no other thread can see
// the surface yet. The surface's address becomes its handle.
HSURF Enter(std::unique_ptr<Surface> surface) {
  void* handle = surface.get();
  surface->so.hsurf = static_cast<HSURF>(handle);
  surface->so.iUniq = NextUniq();
  std::lock_guard lock(TableMutex());
  Surfaces().emplace(handle, std::move(surface));
  return static_cast<HSURF>(handle);
}

}  // namespace

// Has no pixel memory, so pvScan0 stays null and EngEraseSurface refuses it. An empty size is
// allowed, a negative one is not.
HSURF EngCreateDeviceSurface(DHSURF driverSurface, SIZEL size, ULONG format) {
  if (size.cx < 0 || size.cy < 0) return nullptr;
  auto surface = std::make_unique<Surface>();
  surface->so.dhsurf = driverSurface;
  surface->so.sizlBitmap = size;
  surface->so.iBitmapFormat = format;
  surface->so.iType = STYPE_DEVICE;
  return Enter(std::move(surface));
}

// Makes a bitmap over the caller's bits, or over memory of its own when bits is null. For
// uncompressed formats width is the stride in bytes; a value of 0 or less selects the default.
HBITMAP EngCreateBitmap(SIZEL size, LONG width, ULONG format, FLONG flags, PVOID bits) {
  if ((format == BMF_4RLE || format == BMF_8RLE) && bits && width > 0 && size.cx > 0 &&
      size.cy > 0) {
    // Run-length bitmaps live in the caller's memory; `width` is the size
    // of their codes.
    auto surface = std::make_unique<Surface>();
    SURFOBJ& so = surface->so;
    so.sizlBitmap = size;
    // pvScan0 and lDelta stay unset, because run-length rows have no fixed stride to step by.
    so.cjBits = static_cast<ULONG>(width);
    so.pvBits = bits;
    so.iBitmapFormat = format;
    so.iType = STYPE_BITMAP;
    so.fjBitmap = static_cast<USHORT>((flags & BMF_TOPDOWN) | BMF_USERMEM);
    return reinterpret_cast<HBITMAP>(Enter(std::move(surface)));
  }
  ULONG bpp = BitsPerPixel(format);
  // A run-length request that missed the branch above, for example one without bits, also ends
  // here, as those formats have no fixed depth.
  if (bpp == 0 || size.cx <= 0 || size.cy <= 0) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A stride of 0 asks for the engine's own: rows padded to 4 bytes.
  uint64_t minimum = (uint64_t{static_cast<ULONG>(size.cx)} * bpp + 7) / 8;
  // For 10 pixels at 24 bits the minimum is 30 bytes and the default stride 32. A stride given by
  // the caller is used as it is, without rounding.
  uint64_t stride = width > 0 ? static_cast<uint64_t>(width) : (minimum + 3) & ~uint64_t{3};
  uint64_t total = stride * static_cast<ULONG>(size.cy);
  // The sums are in 64 bits, so they cannot wrap before this test. The limit also keeps the stride
  // within a LONG, so lDelta can be negated below.
  if (stride < minimum || total > 0x7FFFFFFFu) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto surface = std::make_unique<Surface>();
  uint8_t* base = static_cast<uint8_t*>(bits);
  if (!base) {
    // Only memory allocated here goes into owned; the caller's bits stay the caller's and must
    // outlive the surface.
    surface->owned.reset(new (std::nothrow) uint8_t[total]);
    if (!surface->owned) {
      EngSetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (!(flags & BMF_NOZEROINIT)) std::memset(surface->owned.get(), 0, total);
    base = surface->owned.get();
  }
  SURFOBJ& so = surface->so;
  so.sizlBitmap = size;
  so.cjBits = static_cast<ULONG>(total);
  so.pvBits = base;
  // Bottom-up unless asked otherwise: the first scan is the last in memory.
  bool topDown = flags & BMF_TOPDOWN;
  // With 10 rows of 32 bytes, a bottom-up bitmap starts its first scan at base + 288 and steps by
  // -32, so row 9 lies at base.
  so.pvScan0 = topDown ? base : base + total - stride;
  so.lDelta = topDown ? static_cast<LONG>(stride) : -static_cast<LONG>(stride);
  so.iBitmapFormat = format;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(flags & (BMF_TOPDOWN | BMF_USERMEM | BMF_DONTCACHE));
  if (bits) so.fjBitmap |= BMF_USERMEM;
  return reinterpret_cast<HBITMAP>(Enter(std::move(surface)));
}

// Frees the surface with any memory it owns, so SURFOBJ pointers from EngLockSurface end here. A
// bitmap over the caller's bits leaves them alone.
BOOL EngDeleteSurface(HSURF handle) {
  std::lock_guard lock(TableMutex());
  return Surfaces().erase(handle) ? TRUE : FALSE;
}

BOOL EngAssociateSurface(HSURF handle, HDEV device, FLONG hooks) {
  std::lock_guard lock(TableMutex());
  Surface* surface = Find(handle);
  if (!surface || !device) return FALSE;
  surface->so.hdev = device;
  surface->hooks = hooks;
  return TRUE;
}

// Keeps no count and excludes no one: it only turns the handle into the object's address, which is
// why EngUnlockSurface has nothing to do.
SURFOBJ* EngLockSurface(HSURF handle) {
  std::lock_guard lock(TableMutex());
  Surface* surface = Find(handle);
  return surface ? &surface->so : nullptr;
}

void EngUnlockSurface(SURFOBJ*) {}

BOOL EngMarkBandingSurface(HSURF handle) {
  std::lock_guard lock(TableMutex());
  Surface* surface = Find(handle);
  if (!surface) return FALSE;
  surface->banding = true;
  return TRUE;
}

// Fills the rectangle, clipped to the surface, with one colour value. Rows are reached through
// pvScan0 and lDelta, so both row orders work.
BOOL EngEraseSurface(SURFOBJ* so, RECTL* rectangle, ULONG colour) {
  if (!so || !rectangle || !so->pvScan0) return FALSE;
  ULONG bpp = BitsPerPixel(so->iBitmapFormat);
  if (bpp == 0) return FALSE;
  // Done before clipping, so even a rectangle that turns out empty gives the surface a new iUniq.
  so->iUniq = NextUniq();
  LONG left = std::max<LONG>(rectangle->left, 0);
  LONG top = std::max<LONG>(rectangle->top, 0);
  LONG right = std::min<LONG>(rectangle->right, so->sizlBitmap.cx);
  LONG bottom = std::min<LONG>(rectangle->bottom, so->sizlBitmap.cy);
  // A colour of one repeated byte over whole bytes of a row is a fill.
  const ULONG mask = bpp >= 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
  const ULONG value = colour & mask;
  // At 16 bits 0x5A5A is uniform, as 0x5A repeated and masked gives the same value, while 0x5A5B
  // is not. Below 8 bits only all zeros or all ones count; other colours take the pixel loop.
  const bool uniform = (bpp >= 8 && (bpp == 8 || value == ((value & 0xFF) * 0x01010101u & mask))) ||
                       (bpp < 8 && (value == 0 || value == mask));
  const uint8_t fill = bpp >= 8 ? static_cast<uint8_t>(value) : value ? 0xFF : 0x00;
  const uint64_t firstBit = uint64_t(std::max<LONG>(left, 0)) * bpp;
  // A rectangle wholly left of the surface has a negative right edge, which would become a huge
  // unsigned number without the clamp.
  const uint64_t endBit = uint64_t(std::max<LONG>(right, 0)) * bpp;
  // Both edges must fall on byte boundaries: at 4 bits, pixels 2 to 6 cover bits 8 to 24, or bytes
  // 1 and 2, but a left edge of 1 would cut a byte in half.
  if (uniform && left < right && firstBit % 8 == 0 && endBit % 8 == 0) {
    for (LONG y = top; y < bottom; ++y) {
      uint8_t* row = static_cast<uint8_t*>(so->pvScan0) + int64_t{y} * so->lDelta;
      std::memset(row + firstBit / 8, fill, size_t((endBit - firstBit) / 8));
    }
    return TRUE;
  }
  for (LONG y = top; y < bottom; ++y) {
    uint8_t* row = static_cast<uint8_t*>(so->pvScan0) + int64_t{y} * so->lDelta;
    for (LONG x = left; x < right; ++x) {
      if (bpp < 8) {
        ULONG bit = static_cast<ULONG>(x) * bpp;
        // The leftmost pixel sits in the high bits. At 4 bits, x = 3 starts at bit 12, so the
        // shift is 8 - 4 - 4 = 0: the low half of byte 1. The other pixels in the byte are kept.
        uint8_t shift = static_cast<uint8_t>(8 - bpp - bit % 8);
        uint8_t mask = static_cast<uint8_t>(((1u << bpp) - 1) << shift);
        row[bit / 8] = static_cast<uint8_t>((row[bit / 8] & ~mask) | ((colour << shift) & mask));
      } else {
        // Stores the lowest byte first whatever the host's byte order: 0x112233 at 24 bits becomes
        // 33 22 11.
        for (ULONG b = 0; b < bpp / 8; ++b)
          row[static_cast<size_t>(x) * (bpp / 8) + b] = static_cast<uint8_t>(colour >> (8 * b));
      }
    }
  }
  return TRUE;
}

// An indexed palette copies its 1 to 65536 colours, so the caller's array may go afterwards. Other
// modes ignore count and colours and hold an empty table.
HPALETTE EngCreatePalette(ULONG mode, ULONG count, ULONG* colours, FLONG red, FLONG green,
                          FLONG blue) {
  if (mode == PAL_INDEXED && (count == 0 || count > 65536 || !colours)) return nullptr;
  auto palette = std::make_unique<Palette>();
  palette->mode = mode;
  if (mode == PAL_INDEXED) palette->colours.assign(colours, colours + count);
  palette->masks[0] = red;
  palette->masks[1] = green;
  palette->masks[2] = blue;
  void* handle = palette.get();
  std::lock_guard lock(TableMutex());
  Palettes().emplace(handle, std::move(palette));
  return static_cast<HPALETTE>(handle);
}

BOOL EngDeletePalette(HPALETTE handle) {
  std::lock_guard lock(TableMutex());
  return Palettes().erase(handle) ? TRUE : FALSE;
}

// With a null colours it returns the full count, for sizing a buffer; otherwise it copies at most
// count entries and returns how many. 0 means an unknown handle, a palette without colours or a
// count of 0.
ULONG EngQueryPalette(HPALETTE handle, ULONG* mode, ULONG count, ULONG* colours) {
  std::lock_guard lock(TableMutex());
  auto it = Palettes().find(handle);
  if (it == Palettes().end()) return 0;
  const Palette& palette = *it->second;
  if (mode) *mode = palette.mode;
  if (!colours) return static_cast<ULONG>(palette.colours.size());
  ULONG n = std::min<ULONG>(count, static_cast<ULONG>(palette.colours.size()));
  std::copy_n(palette.colours.begin(), n, colours);
  return n;
}

namespace kvddi {
// For code that alters pixels without going through EngEraseSurface, so that the change still
// shows in iUniq.
void MarkSurfaceChanged(SURFOBJ* so) {
  if (so) so->iUniq = NextUniq();
}
bool IsBandingSurface(HSURF handle) {
  std::lock_guard lock(TableMutex());
  Surface* surface = Find(handle);
  return surface && surface->banding;
}
FLONG SurfaceHooks(HSURF handle) {
  std::lock_guard lock(TableMutex());
  Surface* surface = Find(handle);
  return surface ? surface->hooks : 0;
}
// Picks the tallest bitmap associated with the device, or 0 by 0 if there is none.
SIZEL AssociatedBitmapSize(HDEV device) {
  std::lock_guard lock(TableMutex());
  SIZEL size{0, 0};
  for (const auto& [handle, surface] : Surfaces()) {
    const SURFOBJ& so = surface->so;
    // The test for a null device matters: bitmaps not yet associated have a null hdev and would
    // otherwise match it.
    if (so.iType == STYPE_BITMAP && so.hdev == device && device && so.sizlBitmap.cy > size.cy)
      size = so.sizlBitmap;
  }
  return size;
}
size_t LiveSurfaces() {
  std::lock_guard lock(TableMutex());
  return Surfaces().size();
}
}  // namespace kvddi
