// Printer contexts of the stand-in GDI: document events, escapes and the
// saved context state.
#include "platform/win32/gdi/printerdc.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ddi/gdi/printdc.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdiobjects.h"
#include "platform/win32/gdi/screen.h"

namespace kvwin {

namespace {

// What the create events hand the user-interface library: driver, device,
// the device mode and whether the context only answers questions.
struct CreateDCInput {
  const char16_t* driver;
  const char16_t* device;
  DEVMODEW* devMode;
  BOOL informationContext;
};

// The state SaveDC keeps beside what the context object holds.
struct ContextState {
  // These defaults double as the state of a context nobody has touched: WithState creates an entry
  // from them on first use, and ContextMapping answers from them when there is no entry.
  COLORREF textColour = 0;
  int mapMode = MM_TEXT;
  int graphicsMode = GM_COMPATIBLE;
  POINT viewport{0, 0};
  POINT window{0, 0};
  int extra = 0;
  // Tells "no clip" apart from an empty one; clip counts only while this is true, so a zero-area
  // rectangle still means that nothing is drawn.
  bool clipped = false;
  RECT clip{0, 0, 0, 0};
};

// One level of the SaveDC stack. Font, alignment and background mode are captured separately
// because they are kept outside ContextState and have to be put back through the ordinary GDI
// calls.
struct Saved {
  ContextState state;
  HGDIOBJ font;
  UINT align;
  int bkMode;
};

struct Contexts {
  // Guards all three maps. It is not recursive, so code holding it must not call WithState or any
  // other function here that locks.
  std::mutex fMutex;
  std::map<HDC, ContextState> fStates;
  std::map<HDC, std::vector<Saved>> fSaved;
  // Keyed by the object, not the handle, so an entry has to be erased before its object dies;
  // otherwise a later object at the same address would inherit the mode.
  std::map<const DcObject*, std::vector<uint8_t>> fModes;  // what each driver was enabled with
};

// What the reset events hand the user-interface library: the new device
// mode, then the old.
struct ResetDCInput {
  DEVMODEW* devMode;
  DEVMODEW* oldDevMode;
};

// Copies the public part and the driver's private tail, with the length taken from the structure
// itself: dmSize 220 and dmDriverExtra 1000 give 1220 bytes. Null gives an empty vector, which
// stands for "no mode" throughout.
std::vector<uint8_t> Bytes(const DEVMODEW* dm) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(dm);
  return dm ? std::vector<uint8_t>(bytes, bytes + dm->dmSize + dm->dmDriverExtra)
            : std::vector<uint8_t>();
}

Contexts& All() {
  // Allocated once and never freed, so the maps stay usable by code that still runs during static
  // destruction at exit.
  static Contexts* contexts = new Contexts();
  return *contexts;
}

// Reads or changes a context's state under the lock.
template <class F>
auto WithState(HDC dc, F&& f) {
  // The callback runs with the lock held, so it should only touch the state it is given. The plain
  // auto return type yields a copy, so no reference into the map outlives the lock.
  std::lock_guard<std::mutex> lock(All().fMutex);
  return f(All().fStates[dc]);
}

// Hands the driver the clip of the state: the rectangle, or the page.
void ApplyClip(DcObject& dc, const ContextState& state) {
  if (dc.fKind != DcKind::kDriver || !dc.fDriverDc) return;
  if (!state.clipped) {
    // An empty list lifts the clip, which is why an empty clip must reach the driver as a
    // zero-area rectangle instead.
    dc.fDriverDc->SetClipRegion({});
    return;
  }
  dc.fDriverDc->SetClipRegion(
      {RECTL{state.clip.left, state.clip.top, state.clip.right, state.clip.bottom}});
}

// The page of a context in device pixels.
RECT PageOf(DcObject& dc) {
  if (dc.fKind == DcKind::kDriver && dc.fDriverDc)
    return RECT{0, 0, static_cast<LONG>(dc.fDriverDc->Info().ulHorzRes),
                static_cast<LONG>(dc.fDriverDc->Info().ulVertRes)};
  if (dc.fKind == DcKind::kRecording) return RECT{0, 0, dc.fCaps.horzRes, dc.fCaps.vertRes};
  // Without a known page size the limit is practically unbounded to the right and below, but it
  // still starts at 0, so negative left and top edges are cut off by IntersectClipRect.
  return RECT{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};
}

}  // namespace

int SendDocumentEvent(DcObject& dc, HDC handle, int event, ULONG inSize, const void* in,
                      ULONG outSize, void* out) {
  // The 0 is neither a failure nor positive, so callers that test the answer go on with the mode
  // they already had.
  if (dc.fKind != DcKind::kDriver || !dc.fPrinterHandle) return 0;
  return ::DocumentEvent(dc.fPrinterHandle, handle, event, inSize, const_cast<void*>(in), outSize,
                         out);
}

bool OpenDriverContext(DcObject& dc, HDC handle, const kvgdi::PrinterDriver& driver,
                       const std::vector<uint8_t>& devMode, bool information) {
  // Set before the first event, since SendDocumentEvent ignores contexts of another kind.
  dc.fKind = DcKind::kDriver;
  dc.fInformation = information;
  std::vector<uint8_t> given = devMode;
  CreateDCInput input{u"", dc.fPrinter.c_str(),
                      given.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(given.data()),
                      information ? TRUE : FALSE};
  DEVMODEW* copy = nullptr;
  // On success the library may point copy at a device mode of its own. A failure ends the opening
  // here, with neither the CREATEDCPOST nor the DELETEDC event sent.
  const int pre = SendDocumentEvent(dc, handle, DOCUMENTEVENT_CREATEDCPRE, sizeof input, &input,
                                    sizeof copy, &copy);
  if (pre == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // The engine enables the device with the library's copy of the mode.
  const std::vector<uint8_t> used = pre > 0 && copy ? Bytes(copy) : given;
  ULONG error = 0;
  dc.fDriverDc = kvgdi::PrinterDC::Create(driver, dc.fPrinterHandle, dc.fPrinter, used, &error);
  if (dc.fDriverDc) {
    // Kept so that ResetDCW can later show the library the old mode beside the new one.
    std::lock_guard<std::mutex> lock(All().fMutex);
    All().fModes[&dc] = used;
  }
  // The closing event is sent whether or not the driver's context was made; a null mode tells the
  // library that it was not.
  DEVMODEW* created = dc.fDriverDc ? copy : nullptr;
  SendDocumentEvent(dc, handle, DOCUMENTEVENT_CREATEDCPOST, sizeof created, &created);
  if (!dc.fDriverDc) {
    // The library has already accepted CREATEDCPRE, so it is also told that the context is going
    // away before the failure is reported.
    SendDocumentEvent(dc, handle, DOCUMENTEVENT_DELETEDC, 0, nullptr);
    SetLastError(error ? error : ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

bool ContextClip(HDC dc, RECT* clip) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  // Looks up with find, so that asking does not create an entry; clip is left unwritten when the
  // answer is false.
  auto it = All().fStates.find(dc);
  if (it == All().fStates.end() || !it->second.clipped) return false;
  *clip = it->second.clip;
  return true;
}

void SetContextClip(HDC handle, const RECT* clip) {
  std::shared_ptr<DcObject> dc = FindDc(handle);
  if (!dc) return;
  // Changes the state under the lock but takes a copy out, so the driver is called only after the
  // lock is released. The new rectangle replaces the old clip, where IntersectClipRect narrows it.
  const ContextState state = WithState(handle, [&](ContextState& s) {
    s.clipped = clip != nullptr;
    s.clip = clip ? *clip : RECT{0, 0, 0, 0};
    return s;
  });
  ApplyClip(*dc, state);
}

void ContextMapping(HDC dc, int* mode, POINT* viewport, POINT* window) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  auto it = All().fStates.find(dc);
  const ContextState state = it == All().fStates.end() ? ContextState() : it->second;
  *mode = state.mapMode;
  *viewport = state.viewport;
  *window = state.window;
}

void ForgetContextState(HDC dc) {
  // The handle must still resolve at this point, because the device mode entry can only be found
  // through the object.
  std::shared_ptr<DcObject> object = FindDc(dc);
  std::lock_guard<std::mutex> lock(All().fMutex);
  All().fStates.erase(dc);
  All().fSaved.erase(dc);
  if (object) All().fModes.erase(object.get());
}

namespace {

HDC OpenPrinterContext(const kvgdi::PrinterDriver& driver, const std::u16string& printer,
                       const DEVMODEW* devMode, bool information) {
  auto dc = std::make_shared<DcObject>();
  // OpenPrinterW takes a writable string, so it gets a copy of the name.
  std::u16string name = printer;
  if (name.empty() || !OpenPrinterW(name.data(), &dc->fPrinterHandle, nullptr)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  dc->fPrinter = printer;
  std::vector<uint8_t> dm;
  if (devMode) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(devMode);
    dm.assign(bytes, bytes + devMode->dmSize + devMode->dmDriverExtra);
  } else {
    DWORD needed = 0;
    // The first call only asks for the size; the second fills a buffer of that size.
    GetPrinterW(dc->fPrinterHandle, 2, nullptr, 0, &needed);
    std::vector<uint8_t> buffer(needed);
    if (needed && GetPrinterW(dc->fPrinterHandle, 2, buffer.data(), needed, &needed)) {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      // The spooler's own spelling of the name replaces the caller's, but only on this path, where
      // no device mode was given.
      if (info->pPrinterName) dc->fPrinter = KvWide(info->pPrinterName);
      if (const DEVMODEW* mode = info->pDevMode) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(mode);
        // The mode lies inside the returned buffer, so it is taken only if its stated length ends
        // within it: in a 1000-byte buffer, a mode at offset 400 may be at most 600 bytes long.
        // Otherwise dm stays empty and the driver is opened without a mode.
        if (bytes + mode->dmSize + mode->dmDriverExtra <= buffer.data() + buffer.size())
          dm.assign(bytes, bytes + mode->dmSize + mode->dmDriverExtra);
      }
    }
  }
  // The document events carry the handle, so it has to exist before the driver's context is
  // opened; it is withdrawn if that fails.
  HDC handle = static_cast<HDC>(KvAddHandle(dc));
  if (!OpenDriverContext(*dc, handle, driver, dm, information)) {
    KvRemoveHandle(handle);
    return nullptr;
  }
  return handle;
}

}  // namespace

HDC CreatePrinterDC(const kvgdi::PrinterDriver& driver, const std::u16string& printer,
                    const DEVMODEW* devMode) {
  return OpenPrinterContext(driver, printer, devMode, false);
}

HDC CreatePrinterIC(const kvgdi::PrinterDriver& driver, const std::u16string& printer,
                    const DEVMODEW* devMode) {
  return OpenPrinterContext(driver, printer, devMode, true);
}

// The pointer is borrowed from the context. ResetDCW replaces the object behind it, so fetch it
// again after a reset instead of keeping it.
kvgdi::PrinterDC* DriverContext(HDC handle) {
  std::shared_ptr<DcObject> dc = FindDc(handle);
  return dc && dc->fKind == DcKind::kDriver ? dc->fDriverDc.get() : nullptr;
}

}  // namespace kvwin

using kvwin::DcKind;
using kvwin::DcObject;

namespace {

// "Escape <code in hex> "<input>"": printable bytes as they are, others
// (and the quote and backslash) as \xNN.
std::string EscapeLine(const char* kind, int escape, const char* in, int inSize) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string line = kind;
  line += ' ';
  // Goes from the top four bits down, giving eight digits with leading zeros. The unsigned cast
  // keeps the sign of a negative code out of the shift.
  for (int shift = 28; shift >= 0; shift -= 4)
    line += kHex[(static_cast<uint32_t>(escape) >> shift) & 15];
  line += " \"";
  for (int i = 0; i < inSize; ++i) {
    // Unsigned, so that bytes from 128 up give a valid index into the digit table.
    const auto b = static_cast<unsigned char>(in[i]);
    if (b >= 32 && b < 127 && b != '"' && b != '\\') {
      line += static_cast<char>(b);
    } else {
      line += "\\x";
      line += kHex[b >> 4];
      line += kHex[b & 15];
    }
  }
  return line + "\"";
}

}  // namespace

// Builds the new driver context completely before letting go of the old one, so each failure path
// leaves the old context and its recorded mode in place.
HDC ResetDCW(HDC handle, const DEVMODEW* devMode) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc || !devMode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dc->fKind != DcKind::kDriver) return handle;
  if (dc->fInDoc || dc->fInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<uint8_t> given = kvwin::Bytes(devMode), old;
  {
    std::lock_guard<std::mutex> lock(kvwin::All().fMutex);
    old = kvwin::All().fModes[dc.get()];
  }
  // Both pointers refer to local copies, so the caller's const device mode is never handed to the
  // library.
  kvwin::ResetDCInput input{reinterpret_cast<DEVMODEW*>(given.data()),
                            old.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(old.data())};
  DEVMODEW* copy = nullptr;
  const int pre = kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_RESETDCPRE, sizeof input,
                                           &input, sizeof copy, &copy);
  if (pre == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::vector<uint8_t> used = pre > 0 && copy ? kvwin::Bytes(copy) : given;
  ULONG error = 0;
  std::unique_ptr<kvgdi::PrinterDC> fresh = kvgdi::PrinterDC::Create(
      dc->fDriverDc->Driver(), dc->fPrinterHandle, dc->fPrinter, used, &error);
  DEVMODEW* reset = fresh ? copy : nullptr;
  kvwin::SendDocumentEvent(*dc, handle, DOCUMENTEVENT_RESETDCPOST, sizeof reset, &reset);
  if (!fresh) {
    SetLastError(error ? error : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  dc->fText.reset();  // its fonts were realised on the driver's old context
  dc->fDriverDc = std::move(fresh);
  // The fresh driver context knows nothing of the clip set earlier, so it is applied again from
  // the saved state. WithState takes the lock itself and therefore has to finish before the lock
  // below.
  kvwin::ContextState state = kvwin::WithState(handle, [](kvwin::ContextState& s) { return s; });
  kvwin::ApplyClip(*dc, state);
  std::lock_guard<std::mutex> lock(kvwin::All().fMutex);
  kvwin::All().fModes[dc.get()] = used;
  return handle;
}

int ExtEscape(HDC handle, int escape, int inSize, LPCSTR in, int outSize, LPSTR out) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  kvgdi::PrinterDC* driver = kvwin::DriverContext(handle);
  // A null buffer is accepted only together with size 0.
  if (!driver || inSize < 0 || outSize < 0 || (inSize > 0 && !in) || (outSize > 0 && !out))
    return 0;
  // Recorded before the driver is asked, so the line is there even when the driver turns the
  // escape down.
  kvwin::Record(*dc, EscapeLine("Escape", escape, in, inSize));
  return static_cast<int>(driver->Escape(static_cast<ULONG>(escape), in, static_cast<ULONG>(inSize),
                                         out, static_cast<ULONG>(outSize)));
}

int DrawEscape(HDC handle, int escape, int inSize, LPCSTR in) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  kvgdi::PrinterDC* driver = kvwin::DriverContext(handle);
  if (!driver || inSize < 0 || (inSize > 0 && !in)) return 0;
  kvwin::Record(*dc, EscapeLine("DrawEscape", escape, in, inSize));
  return static_cast<int>(
      driver->DrawEscape(static_cast<ULONG>(escape), in, static_cast<ULONG>(inSize)));
}

int SaveDC(HDC handle) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc) return 0;
  // Read before the lock is taken, which keeps calls to other GDI functions outside the mutex.
  const int bk = GetBkMode(handle);
  std::lock_guard<std::mutex> lock(kvwin::All().fMutex);
  auto& saved = kvwin::All().fSaved[handle];
  saved.push_back({kvwin::All().fStates[handle], dc->fFont, dc->fAlign, bk});
  // The level is the stack depth after the push, so the first save answers 1 and 0 remains free to
  // mean failure.
  return static_cast<int>(saved.size());
}

BOOL RestoreDC(HDC handle, int level) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc || level == 0) return FALSE;
  kvwin::Saved back;
  {
    std::lock_guard<std::mutex> lock(kvwin::All().fMutex);
    auto& saved = kvwin::All().fSaved[handle];
    const int depth = static_cast<int>(saved.size());
    // With three levels saved, -1 gives 3 + (-1) + 1 = 3, the newest, and -3 gives 1, the oldest;
    // -4 gives 0 and is refused with nothing changed.
    const int to = level < 0 ? depth + level + 1 : level;  // the level to return to
    if (to < 1 || to > depth) return FALSE;
    back = saved[static_cast<size_t>(to - 1)];
    // The restored level is dropped along with those above it: going back to level 2 of 3 leaves a
    // depth of 1.
    saved.resize(static_cast<size_t>(to - 1));
    kvwin::All().fStates[handle] = back.state;
  }
  // The calls from here on run after the inner block has released the lock. A null font means none
  // was recorded, so the current selection stays.
  if (back.font) SelectObject(handle, back.font);
  SetTextAlign(handle, back.align);
  SetBkMode(handle, back.bkMode);
  kvwin::ApplyClip(*dc, back.state);
  return TRUE;
}

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc) return RGN_ERROR;
  const RECT page = kvwin::PageOf(*dc);
  kvwin::ContextState state = kvwin::WithState(handle, [&](kvwin::ContextState& s) {
    // Without a clip the page is the starting rectangle, so the first call already limits the
    // result to the page.
    const RECT now = s.clipped ? s.clip : page;
    s.clip = RECT{std::max<LONG>(now.left, left), std::max<LONG>(now.top, top),
                  std::min<LONG>(now.right, right), std::min<LONG>(now.bottom, bottom)};
    // Disjoint rectangles would come out inverted: a clip from 0 to 100 cut with 150 to 200 gives
    // left 150 and right 100. Right is raised to 150, leaving a zero width that later
    // intersections cannot widen.
    if (s.clip.right < s.clip.left) s.clip.right = s.clip.left;
    if (s.clip.bottom < s.clip.top) s.clip.bottom = s.clip.top;
    s.clipped = true;
    return s;
  });
  kvwin::ApplyClip(*dc, state);
  const bool empty = state.clip.right <= state.clip.left || state.clip.bottom <= state.clip.top;
  return empty ? NULLREGION : SIMPLEREGION;
}

COLORREF SetTextColor(HDC handle, COLORREF colour) {
  if (!kvwin::FindDc(handle)) return CLR_INVALID;
  return kvwin::WithState(handle, [&](kvwin::ContextState& s) {
    // Keeping only the low 24 bits turns 0x02FF8040 into 0xFF8040, and means that a stored colour
    // can never be mistaken for CLR_INVALID.
    return std::exchange(s.textColour, colour & 0xFFFFFF);
  });
}

COLORREF GetTextColor(HDC handle) {
  if (!kvwin::FindDc(handle)) return CLR_INVALID;
  return kvwin::WithState(handle, [](kvwin::ContextState& s) { return s.textColour; });
}

int SetMapMode(HDC handle, int mode) {
  // Valid modes run from 1 to 8, which leaves 0 free as the failure answer.
  if (!kvwin::FindDc(handle) || mode < 1 || mode > 8) return 0;
  return kvwin::WithState(handle,
                          [&](kvwin::ContextState& s) { return std::exchange(s.mapMode, mode); });
}

int GetMapMode(HDC handle) {
  if (!kvwin::FindDc(handle)) return 0;
  return kvwin::WithState(handle, [](kvwin::ContextState& s) { return s.mapMode; });
}

int SetGraphicsMode(HDC handle, int mode) {
  if (!kvwin::FindDc(handle) || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  return kvwin::WithState(
      handle, [&](kvwin::ContextState& s) { return std::exchange(s.graphicsMode, mode); });
}

int GetGraphicsMode(HDC handle) {
  if (!kvwin::FindDc(handle)) return 0;
  return kvwin::WithState(handle, [](kvwin::ContextState& s) { return s.graphicsMode; });
}

BOOL SetViewportOrgEx(HDC handle, int x, int y, POINT* previous) {
  if (!kvwin::FindDc(handle)) return FALSE;
  const POINT before = kvwin::WithState(handle, [&](kvwin::ContextState& s) {
    return std::exchange(s.viewport, POINT{x, y});
  });
  // The old origin is optional for the caller and is written only after the lock is released.
  if (previous) *previous = before;
  return TRUE;
}

BOOL SetWindowOrgEx(HDC handle, int x, int y, POINT* previous) {
  if (!kvwin::FindDc(handle)) return FALSE;
  const POINT before = kvwin::WithState(handle, [&](kvwin::ContextState& s) {
    return std::exchange(s.window, POINT{x, y});
  });
  if (previous) *previous = before;
  return TRUE;
}

int SetTextCharacterExtra(HDC handle, int extra) {
  // Zero and small negative values are ordinary spacings, so failure is reported as the lowest int
  // instead.
  if (!kvwin::FindDc(handle)) return static_cast<int>(0x80000000u);
  return kvwin::WithState(handle,
                          [&](kvwin::ContextState& s) { return std::exchange(s.extra, extra); });
}

int GetTextCharacterExtra(HDC handle) {
  if (!kvwin::FindDc(handle)) return static_cast<int>(0x80000000u);
  return kvwin::WithState(handle, [](kvwin::ContextState& s) { return s.extra; });
}

BOOL ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT*) {
  // TextOutW takes its count as an int, so larger values are refused before the cast.
  if (count > 0x7FFFFFFF) return FALSE;
  if (!(options & ETO_CLIPPED) || !rect)
    return TextOutW(handle, x, y, text, static_cast<int>(count));
  // The clip is narrowed only for this one drawing. Restoring exactly this level also removes it
  // from the stack, so levels the caller saved earlier keep their numbers, and the result of
  // TextOutW is returned after the old clip is back.
  const int level = SaveDC(handle);
  if (level == 0) return FALSE;
  IntersectClipRect(handle, rect->left, rect->top, rect->right, rect->bottom);
  const BOOL drawn = TextOutW(handle, x, y, text, static_cast<int>(count));
  RestoreDC(handle, level);
  return drawn;
}
