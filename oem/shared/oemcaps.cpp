// The shared OEM layer: the DeviceCapabilities lists, each in a new array
// of one entry more than the count.
#include <cstring>

#include "oem/shared/oemhelper.h"
#include "platform/spool/winddiui.h"
#include "platform/win32/base/localheap.h"

namespace {

// A count of -1 fails every list: an array sized from it would be too
// small for the answer.
template <class Entry>
BOOL List(LPCWSTR printer, LPCWSTR port, WORD capability, size_t entryBytes, const DEVMODEW* dm,
          Entry** out, DWORD* count) {
  // Both outputs are cleared before the first query, so each later failure leaves a null array and
  // a zero count.
  if (!out || !count) return FALSE;
  *out = nullptr;
  *count = 0;
  // A null output buffer asks for the number of entries only.
  const int n = DeviceCapabilitiesW(printer, port, capability, nullptr, dm);
  if (n < 0) return FALSE;
  // LPTR zero-fills the block, so the extra entry is a zero one after the list, and a count of 0
  // still gets a real array. On success the array passes to the caller, to be released with
  // LocalFree.
  void* buffer = LocalAlloc(LPTR, (static_cast<size_t>(n) + 1) * entryBytes);
  if (!buffer) return FALSE;
  const int got = DeviceCapabilitiesW(printer, port, capability, static_cast<LPWSTR>(buffer), dm);
  // The list can change between the two queries. A failure here frees the array; otherwise the
  // smaller count is reported, so 5 entries and then 4 give 4.
  if (got == -1) {
    LocalFree(buffer);
    return FALSE;
  }
  *out = static_cast<Entry*>(buffer);
  *count = static_cast<DWORD>(std::min(n, got));
  return TRUE;
}

}  // namespace

BOOL OemHelper::GetPaperNames(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, LPWSTR* out,
                              DWORD* count) const {
  // Names lie in fixed slots of 64 characters, so name i starts at i * 64; one that fills its slot
  // has no terminator.
  return List(printer, port, DC_PAPERNAMES, 64 * sizeof(WCHAR), dm, out, count);
}

BOOL OemHelper::GetPaperSizes(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, OemPoint** out,
                              DWORD* count) const {
  return List(printer, port, DC_PAPERSIZE, sizeof(OemPoint), dm, out, count);
}

BOOL OemHelper::GetPaperIds(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, WORD** out,
                            DWORD* count) const {
  return List(printer, port, DC_PAPERS, sizeof(WORD), dm, out, count);
}

BOOL OemHelper::GetBinNames(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, LPWSTR* out,
                            DWORD* count) const {
  // The slot width serves both the allocation and the stepping below, so the two must stay equal.
  constexpr size_t kChars = 24;
  if (!List(printer, port, DC_BINNAMES, kChars * sizeof(WCHAR), dm, out, count)) return FALSE;
  for (DWORD i = 0; i < *count; ++i) {
    WCHAR* name = *out + i * kChars;
    // Just one leading blank is dropped: " Tray 1" becomes "Tray 1", while a second blank would
    // stay.
    if (name[0] != u' ') continue;
    // Source and target overlap, hence memmove. Only the 23 characters left in this slot move, so
    // the next name is untouched, and the freed last place becomes a terminator.
    std::memmove(name, name + 1, (kChars - 1) * sizeof(WCHAR));
    name[kChars - 1] = 0;
  }
  return TRUE;
}

BOOL OemHelper::GetBinIds(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, WORD** out,
                          DWORD* count) const {
  return List(printer, port, DC_BINS, sizeof(WORD), dm, out, count);
}

BOOL OemHelper::GetMediaTypeNames(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, LPWSTR* out,
                                  DWORD* count) const {
  return List(printer, port, DC_MEDIATYPENAMES, 64 * sizeof(WCHAR), dm, out, count);
}

BOOL OemHelper::GetMediaTypeIds(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, DWORD** out,
                                DWORD* count) const {
  // These identifiers are DWORDs, unlike the WORDs of papers and bins; the entry size must match
  // what the capability writes.
  return List(printer, port, DC_MEDIATYPES, sizeof(DWORD), dm, out, count);
}
