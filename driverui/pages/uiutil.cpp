// Utilities of the property pages.
#include "driverui/pages/uiutil.h"

#include <algorithm>
#include <array>
#include <memory>

#include "driverui/pages/fileversioninfo.h"
#include "driverui/pages/uicontext.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"

namespace {

// One set per loaded library, as the system keeps a DLL's globals.
HMODULE gOwnModule = nullptr;
// Only LoadResourceModule and FreeResourceModule change this handle; the string, bitmap and
// message box helpers below read it directly.
HMODULE gResourceModule = nullptr;
uint16_t gResourceLoads = 0;

}  // namespace

// The first non-null handle wins and later calls change nothing. It has to be set before the first
// LoadResourceModule, because with a null handle GetModuleFileNameW reports the path of the
// process's executable, and the resource library would be looked for beside that instead.
void SetUIOwnModule(HMODULE module) {
  if (!gOwnModule) gOwnModule = module;
}

HMODULE UIOwnModule() { return gOwnModule; }

// Accepts a bare file name only. Separators, a drive colon, "." and ".." give an empty path, so
// the result cannot name a file outside the folder of the module. LoadResourceModule treats empty
// as failure.
std::u16string ResourceModulePath(const std::u16string& name) {
  if (name.empty() || name == u"." || name == u".." ||
      name.find_first_of(u"\\/:") != std::u16string::npos)
    return {};
  WCHAR own[261] = {0};
  const DWORD n = GetModuleFileNameW(gOwnModule, own, 261);
  // On truncation GetModuleFileNameW returns the full buffer size, 261, so the length is capped at
  // 260 to leave out the terminator.
  const std::u16string path(own, std::min<DWORD>(n, 260));
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? name : path.substr(0, cut + 1) + name;
}

// Counted loading: while a library is held, a further call only raises the count and returns the
// held handle, whatever name it passes. Each successful call needs its own FreeResourceModule; a
// failed one returns null, leaves the count alone and needs none.
HMODULE LoadResourceModule(const std::u16string& name) {
  if (gResourceLoads == 0 || !gResourceModule) {
    const std::u16string path = ResourceModulePath(name);
    if (path.empty()) return nullptr;
    // As a data file the library is mapped without running its entry point or resolving its
    // imports, so the handle serves for reading resources but not for calling functions.
    gResourceModule = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!gResourceModule) return nullptr;
    gResourceLoads = 0;
  }
  ++gResourceLoads;
  return gResourceModule;
}

// Surplus calls at a count of zero are ignored. The last balanced call unloads the library and
// clears the handle, after which handles got from UIResourceModule are stale.
void FreeResourceModule() {
  if (gResourceLoads == 0) return;
  if (--gResourceLoads == 0 && gResourceModule) {
    FreeLibrary(gResourceModule);
    gResourceModule = nullptr;
  }
}

HMODULE UIResourceModule() { return gResourceModule; }

int UIResourceModuleLoads() { return gResourceLoads; }

// Returns the length copied, or 0 with an empty string when no library is loaded or the id is
// missing. The buffer holds 255 characters and the terminator, so a longer resource is cut there.
int LoadUIString(uint32_t id, std::u16string* out) {
  out->clear();
  WCHAR buffer[256] = {0};
  const int n = gResourceModule ? LoadStringW(gResourceModule, id, buffer, 256) : 0;
  if (n > 0) out->assign(buffer, static_cast<size_t>(n));
  return std::max(n, 0);
}

int UIMessageBox(HWND owner, const std::u16string& text, const std::u16string& caption,
                 UINT style) {
  // The reading direction follows the language of the resource library, not that of the system.
  // The code page is the high half of the translation value: 0x04E7040D shifted right by 16 is
  // 0x04E7, or 1255, the Hebrew page; 1256 is the Arabic one.
  const GFileVersionInfo version(gResourceModule);
  const uint16_t codePage = static_cast<uint16_t>(version.Translation() >> 16);
  if (codePage == 1255 || codePage == 1256) style |= MB_RIGHT | MB_RTLREADING;
  return MessageBoxW(owner, text.c_str(), caption.c_str(), style);
}

// --- Bitmaps --------------------------------------------------------------

namespace {

// Stands for "transparent" when no mask is given. Pixels of exactly this colour inside a bitmap
// become transparent too, so artwork drawn without a mask must not use it.
inline constexpr COLORREF kKeyColour = RGB(128, 128, 0);

// A memory context holding a fresh bitmap, released with it.
class MemoryBitmap {
 public:
  MemoryBitmap(HDC like, int width, int height, bool mono)
      : fDc(CreateCompatibleDC(like)),
        fBitmap(mono ? CreateBitmap(width, height, 1, 1, nullptr)
                     : CreateCompatibleBitmap(like, width, height)) {
    // fOld stays null unless both the context and the bitmap exist, which is why Ok() tests it and
    // the destructor restores only when it is set.
    if (fDc && fBitmap) fOld = SelectObject(fDc, fBitmap);
  }
  ~MemoryBitmap() {
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // in first.
    if (fOld) SelectObject(fDc, fOld);
    if (fBitmap) DeleteObject(fBitmap);
    if (fDc) DeleteDC(fDc);
  }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;
  HDC Dc() const { return fDc; }
  bool Ok() const { return fDc && fBitmap && fOld; }

 private:
  HDC fDc;
  HBITMAP fBitmap;
  HGDIOBJ fOld = nullptr;
};

// A loaded bitmap of the resource module in a memory context of its own.
class LoadedBitmap {
 public:
  explicit LoadedBitmap(uint16_t id) : fBitmap(LoadBitmapW(gResourceModule, MAKEINTRESOURCEW(id))) {
    BITMAP info{};
    // The size remains 0 by 0 if the bitmap did not load; callers check Ok() before using it.
    if (fBitmap && GetObjectA(fBitmap, sizeof info, &info)) fSize = {info.bmWidth, info.bmHeight};
    fDc = CreateCompatibleDC(nullptr);
    if (fBitmap) fOld = SelectObject(fDc, fBitmap);
  }
  ~LoadedBitmap() {
    if (fOld) SelectObject(fDc, fOld);
    if (fBitmap) DeleteObject(fBitmap);
    DeleteDC(fDc);
  }
  LoadedBitmap(const LoadedBitmap&) = delete;
  LoadedBitmap& operator=(const LoadedBitmap&) = delete;
  bool Ok() const { return fBitmap && fOld; }
  HDC Dc() const { return fDc; }
  SIZE Size() const { return fSize; }

 private:
  HBITMAP fBitmap;
  HDC fDc = nullptr;
  HGDIOBJ fOld = nullptr;
  SIZE fSize{0, 0};
};

// Recolours the area connected to the top-left pixel that shares its colour. Patches of the same
// colour enclosed by other pixels are not reached and keep their colour.
void FillBackground(HDC dc, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(dc, brush);
  ExtFloodFill(dc, 0, 0, GetPixel(dc, 0, 0), FLOODFILLSURFACE);
  SelectObject(dc, old);
  DeleteObject(brush);
}

// The bitmap at (x, y) with the mask rules: the given mask, or the
// top-left colour keyed out.
void DrawTransparent(HDC target, int x, int y, const LoadedBitmap& bitmap, uint16_t maskId) {
  const SIZE size = bitmap.Size();
  MemoryBitmap mask(target, size.cx, size.cy, true);
  if (mask.Ok()) {
    if (maskId) {
      LoadedBitmap given(maskId);
      if (given.Ok()) {
        // When a colour bitmap is copied to a monochrome one, pixels equal to the source's
        // background colour become white and all others black. White in the given mask therefore
        // marks the transparent part.
        SetBkColor(given.Dc(), RGB(255, 255, 255));
        BitBlt(mask.Dc(), 0, 0, size.cx, size.cy, given.Dc(), 0, 0, SRCCOPY);
      }
    } else {
      // The top-left colour keyed out: white in the mask where it was.
      MemoryBitmap keyed(target, size.cx, size.cy, false);
      // The flood fill works on a copy, since the untouched bitmap is still needed for the two
      // inverting copies below.
      BitBlt(keyed.Dc(), 0, 0, size.cx, size.cy, bitmap.Dc(), 0, 0, SRCCOPY);
      FillBackground(keyed.Dc(), kKeyColour);
      SetBkColor(keyed.Dc(), kKeyColour);
      BitBlt(mask.Dc(), 0, 0, size.cx, size.cy, keyed.Dc(), 0, 0, SRCCOPY);
    }
    // Invert, AND, invert: the screen keeps its pixels where the mask is
    // white and takes the bitmap's elsewhere.
    SetBkColor(target, RGB(255, 255, 255));
    // Copying monochrome to colour paints black bits in the text colour and white bits in the
    // background colour. Black and white make the AND clear or keep the screen pixel exactly. Both
    // colours stay set on the caller's context afterwards.
    SetTextColor(target, RGB(0, 0, 0));
    BitBlt(target, x, y, size.cx, size.cy, bitmap.Dc(), 0, 0, SRCINVERT);
    BitBlt(target, x, y, size.cx, size.cy, mask.Dc(), 0, 0, SRCAND);
    BitBlt(target, x, y, size.cx, size.cy, bitmap.Dc(), 0, 0, SRCINVERT);
  }
}

}  // namespace

void DrawBitmapAt(HDC dc, int x, int y, uint16_t bitmapId, uint16_t maskId) {
  LoadedBitmap bitmap(bitmapId);
  if (bitmap.Ok()) DrawTransparent(dc, x, y, bitmap, maskId);
}

SIZE GetBitmapSize(uint16_t bitmapId) {
  LoadedBitmap bitmap(bitmapId);
  return bitmap.Ok() ? bitmap.Size() : SIZE{0, 0};
}

// Placement 0 centres both ways, 1 only vertically, 2 only horizontally, and other values use the
// top-left corner. A 100-pixel-wide bitmap in a 300-pixel client area starts at 100; one wider
// than the area gets a negative start and is cropped on both sides. Mode 1 replaces the background
// with the button face, 2 draws transparently, others copy as is. Only mode 2 uses maskId.
void DrawBitmap(HWND window, uint16_t bitmapId, uint16_t maskId, int placement, int mode) {
  LoadedBitmap bitmap(bitmapId);
  if (!bitmap.Ok()) return;
  const SIZE size = bitmap.Size();
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  LONG x = 0, y = 0;
  if (placement == 0 || placement == 2) x = (client.right - size.cx) / 2;
  if (placement == 0 || placement == 1) y = (client.bottom - size.cy) / 2;
  HDC target = GetDC(window);
  if (!target) return;
  if (mode == 1) {
    // Double-buffered: the background becomes the button face first.
    MemoryBitmap buffer(target, size.cx, size.cy, false);
    if (buffer.Ok()) {
      BitBlt(buffer.Dc(), 0, 0, size.cx, size.cy, bitmap.Dc(), 0, 0, SRCCOPY);
      FillBackground(buffer.Dc(), GetSysColor(COLOR_BTNFACE));
      BitBlt(target, x, y, size.cx, size.cy, buffer.Dc(), 0, 0, SRCCOPY);
    }
  } else if (mode == 2) {
    DrawTransparent(target, x, y, bitmap, maskId);
  } else {
    BitBlt(target, x, y, size.cx, size.cy, bitmap.Dc(), 0, 0, SRCCOPY);
  }
  ReleaseDC(window, target);
}

void FillButtonFace(HDC dc, const RECT& rect) {
  POINT corners[2] = {{rect.left, rect.top}, {rect.right, rect.bottom}};
  // The rectangle arrives in device units while FillRect takes logical ones, so the corners are
  // converted under the context's current mapping mode.
  DPtoLP(dc, corners, 2);
  const RECT logical{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  FillRect(dc, &logical, GetSysColorBrush(COLOR_BTNFACE));
}

void SetItemTextIfChanged(HWND dialog, int id, const std::u16string& text) {
  HWND item = GetDlgItem(dialog, id);
  // Setting equal text would still repaint the control and make an edit control send a change
  // notification, so it is skipped. A missing item is ignored.
  if (!item || kvwin::WindowText(item) == text) return;
  SetWindowTextW(item, text.c_str());
}

// --- Fixed paper names ----------------------------------------------------

namespace {

// Serves both directions: a name looks through every row, an id only those with fBack. "B5 (ISO)"
// and "B5 ISO" both give 56, but 56 gives back "B5 (ISO)", so an id should have one fBack row at
// most. Comparison is exact, and the trailing blanks in some names count.
struct FixedName {
  const char16_t* fName;
  int16_t fId;
  bool fBack;  // FromFixedPaperId goes back to a custom size of this name
};

// In the order of comparison; the first equal name wins.
constexpr FixedName kFixedNames[] = {
    {u"Double Post Card", 41, true},
    {u"Executive (JIS)", 42, true},
    {u"16K", 43, true},
    {u"8K", 44, true},
    {u"Index Card (3x5)", 47, false},
    {u"Index Card (4x6)", 48, false},
    {u"Index Card (5x8)", 49, false},
    {u"Envelope A2 ", 50, false},
    {u"A6 Card", 51, false},
    {u"Envelope C6 ", 52, false},
    {u"B5 (ISO)", 56, true},
    {u"B5 ISO", 56, false},
    {u"A6 ", 57, false},
    {u"8.5x13 (Custom)", 58, false},
    {u"8.5x13", 58, true},
    {u"Envelope Japan #3 ", 59, false},
    {u"Japanese Envelope Chou #3", 59, false},
    {u"Japanese Envelope Chou #4", 60, false},
    {u"Hagaki Card", 61, false},
    {u"Super B", 62, true},
    {u"4.25x6", 63, false},
    {u"A3+", 65, true},
    {u"A3 Nobi", 66, true},
    {u"12x18 (Custom)", 68, true},
    {u"Japanese Postcard ", 69, true},
    {u"Double Japan Postcard Rotated ", 70, true},
    {u"Double Postcard (JIS)", 71, true},
    {u"Ofuku Hagaki", 72, false},
    {u"KV Greeting Card Envelope", 73, false},
};

inline constexpr int16_t kFirstCustomId = 0x4000;

// Calls fn for each stored custom size until it returns true. Entries of other types are skipped,
// and a null context or absent list means no calls.
template <class Fn>
void ForEachCustomSize(GUIContext* context, Fn fn) {
  MPersistentObject* list =
      context ? context->Settings().FindComposite(kvkeys::kCustomMediaSizes) : nullptr;
  if (!list) return;
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();)
    if (auto* size = dynamic_cast<GCustomMediaSize*>(it->Current()))
      if (fn(*size)) return;
}

// Stored names are bytes in the system's ANSI code page and need converting before they can be
// compared with the UTF-16 table.
std::u16string NameOf(const GCustomMediaSize& size) {
  return KvFromCodePage(CP_ACP, std::string_view(size.GetName().data(), size.GetName().length()));
}

}  // namespace

std::optional<std::u16string> FixedPaperName(int16_t id) {
  // The names a fixed id goes back to; 51 takes "A6" without the blank.
  if (id == 51) return std::u16string(u"A6");
  for (const FixedName& f : kFixedNames)
    if (f.fId == id && f.fBack) return std::u16string(f.fName);
  return std::nullopt;
}

std::optional<int16_t> FixedPaperIdOfName(const std::u16string& name) {
  for (const FixedName& f : kFixedNames)
    if (name == f.fName) return f.fId;
  return std::nullopt;
}

// The first entry with the id wins; without a match *name is left as it was.
bool FindStoredCustomSize(GUIContext* context, int16_t id, std::u16string* name) {
  bool found = false;
  ForEachCustomSize(context, [&](const GCustomMediaSize& size) {
    if (size.GetId() != id) return false;
    *name = NameOf(size);
    // The assignment is intended: it records the hit and returns true, which ends the walk.
    return found = true;
  });
  return found;
}

bool FindStoredCustomSizeByName(GUIContext* context, const std::u16string& name, int16_t* id) {
  bool found = false;
  ForEachCustomSize(context, [&](const GCustomMediaSize& size) {
    if (NameOf(size) != name) return false;
    *id = size.GetId();
    return found = true;
  });
  return found;
}

// Replaces a custom id by a fixed one through its stored name: if 0x4001 is stored as "16K", it
// becomes 43. The id stays unchanged when it is below the custom range, not stored, or stored
// under a name the table lacks.
void ToFixedPaperId(GUIContext* context, int16_t* id) {
  // The cast makes negative ids count as large ones: -1 is 65535 and thus in the custom range.
  if (static_cast<uint16_t>(*id) < kFirstCustomId) return;
  std::u16string name;
  if (!FindStoredCustomSize(context, *id, &name)) return;
  if (std::optional<int16_t> fixed = FixedPaperIdOfName(name)) *id = *fixed;
}

// The reverse of ToFixedPaperId, but it always overwrites: 43 becomes the id of the stored size
// named "16K", and 0 if there is none. Ids without a way back, such as 47 or one already custom,
// also become 0.
void FromFixedPaperId(GUIContext* context, int16_t* id) {
  const std::optional<std::u16string> name = FixedPaperName(*id);
  int16_t custom = 0;
  if (!name || !FindStoredCustomSizeByName(context, *name, &custom)) custom = 0;
  *id = custom;
}

// The ids 50, 52, 59, 60 and 73 are those kFixedNames gives to its envelope names; a new envelope
// row there must be listed here as well to belong to the set.
bool IsInPaperSet(int16_t id) {
  return (id >= 8 && id <= 16) || id == 50 || id == 52 || id == 59 || id == 60 || id == 73;
}

// Values 0 to 8 run on from 11032, so 8 is 11040. Values 9 to 14 index kLater, whose ids are not
// in ascending order: 11 gives 13625 and 13 gives 13623.
uint16_t BookletItemStringId(int16_t value) {
  static constexpr std::array<uint16_t, 6> kLater = {13524, 13525, 13625, 13626, 13623, 13624};
  if (value >= 0 && value <= 8) return static_cast<uint16_t>(11032 + value);
  if (value >= 9 && value <= 14) return kLater[static_cast<size_t>(value - 9)];
  return kNoStringId;
}

uint16_t PageOrderStringId(int16_t value) {
  return value >= 0 && value <= 3 ? static_cast<uint16_t>(11047 + value) : kNoStringId;
}

// The first mapping with this driver id wins. The paper id is compared as unsigned, so a negative
// one matches its 16-bit pattern.
uint16_t MappedPaperNameStringId(GUIContext* context, int16_t paperId) {
  MPersistentObject* list = context ? context->GetStoreMappings() : nullptr;
  if (!list) return kNoStringId;
  for (std::unique_ptr<GIterator> it = list->CreateIterator(); it->Next();)
    if (auto* m = dynamic_cast<GResourceMapping*>(it->Current());
        m && m->GetDriverId() == static_cast<uint16_t>(paperId))
      return static_cast<uint16_t>(m->GetStringId());
  return kNoStringId;
}

// --- Character coverage ---------------------------------------------------

// The table from segCountX2 on (big-endian words):
//   segCountX2 searchRange entrySelector rangeShift endCode[n] pad startCode[n]
bool IsCharCovered(uint16_t character, const uint8_t* table, size_t size) {
  if (!table || size < 8) return false;
  auto word = [&](size_t offset) {
    return static_cast<uint16_t>(table[offset] << 8 | table[offset + 1]);
  };
  const size_t segments = word(0) / 2;
  // The end codes follow the four header words, and one padding word separates them from the start
  // codes. Ten segments put the ends at 8 and the starts at 30, so the table needs at least 50
  // bytes.
  const size_t ends = 8, starts = ends + 2 * segments + 2;
  // A segment count beyond the table's bytes names segments it does not hold.
  if (segments == 0 || starts + 2 * segments > size) return false;
  size_t first = 0;
  const size_t searchRange = word(2);  // 2 × the largest power of two <= n
  // Below eight segments the plain scan does the work. The bounds on searchRange keep the first
  // probe inside the end codes.
  if (2 * segments > 15 && searchRange >= 2 && searchRange <= 2 * segments) {
    // Narrow with the binary-search fields: halve the window until it
    // holds the first end code not below the character.
    const size_t rangeShift = word(6);
    // With ten segments searchRange is 16 and rangeShift 4, so the probe reads end code 7. A
    // character above it moves the window's start to 2, leaving the last eight segments.
    if (rangeShift < 2 * segments && character > word(ends + searchRange - 2))
      first = rangeShift / 2;
    // For a character that only end code 9 reaches, steps 4, 2 and 1 move the start from 2 to 6, 8
    // and 9. The walk back afterwards covers header fields that led too far.
    for (size_t step = searchRange / 4; step >= 1; step /= 2)
      if (first + step - 1 < segments && character > word(ends + 2 * (first + step - 1)))
        first += step;
    while (first > 0 && word(ends + 2 * (first - 1)) >= character) --first;
  }
  // Segments are sorted by end code, so the first one ending at or after the character decides.
  // With 0x20-0x7E and 0xA0-0xFF, 0x85 stops at the second, lies below its start and is not
  // covered.
  for (size_t i = first; i < segments; ++i) {
    if (word(ends + 2 * i) < character) continue;
    return character >= word(starts + 2 * i);
  }
  return false;
}

// Collects the children as plain pointers that the vector does not own; they must not be used once
// the node's children are gone. A null node or iterator gives an empty list.
std::vector<MPersistentObject*> ChildNodes(MPersistentObject* node) {
  std::vector<MPersistentObject*> out;
  if (!node) return out;
  for (std::unique_ptr<GIterator> it = node->CreateIterator(); it && it->Next();)
    out.push_back(it->Current());
  return out;
}
