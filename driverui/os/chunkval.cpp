// The chunked printer-data value: a binary value of any length under a
// value name N, in the printer's data or under a registry value path.
//
//   N          REG_DWORD   chunk count C = length / 248 + 1
//   N:0..N:C-1 REG_BINARY  consecutive pieces, 248 bytes each but the
//                          last, which holds the rest (0 to 247 bytes)
// Chunk names are formed with "%s:%lu". The chunks are written before the
// count, so that an interrupted write never leaves a count that promises
// chunks that are not there.
#include <cstdio>
#include <vector>

#include "driverui/os/osfactry.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

constexpr uint32_t kChunk = 248;
constexpr uint32_t kMaxCount = 0xFFFFFFFFu / kChunk;  // the needed size must fit 32 bits

RWWString ChunkName(const RWWString& name, uint32_t index) {
  char digits[16];
  std::snprintf(digits, sizeof digits, ":%lu", static_cast<unsigned long>(index));
  std::u16string text = name.str();
  for (const char* p = digits; *p; ++p) text += static_cast<char16_t>(*p);
  return RWWString(text);
}

// A chunk must be full unless it is the last, which must be short.
bool ChunkSizeFits(uint32_t index, uint32_t count, DWORD size) {
  return index + 1 < count ? size == kChunk : size < kChunk;
}

}  // namespace

int32_t GNTServices::WriteChunkedValue(GSettingsStore* store, const char16_t* name,
                                       const void* bytes, uint32_t length) {
  if (!name || (!bytes && length)) return 0;
  const BYTE* data = static_cast<const BYTE*>(bytes);
  uint32_t count = length / kChunk + 1;
  if (IsRegistryValuePath(name)) {
    void* opened = nullptr;
    RWWString value;
    if (!OpenRegistryValuePath(name, &opened, &value)) return 0;
    HKEY key = static_cast<HKEY>(opened);
    uint32_t old = 0;
    BYTE raw[4];
    DWORD type = 0, size = 4;
    if (RegQueryValueExW(key, value.data(), nullptr, &type, raw, &size) == ERROR_SUCCESS &&
        (type == REG_DWORD || size == 4))
      old = LoadU32(raw);
    int32_t result = 1;
    for (uint32_t k = 0; k < count && result; ++k) {
      uint32_t piece = std::min(length - k * kChunk, kChunk);
      if (RegSetValueExW(key, ChunkName(value, k).data(), 0, REG_BINARY, data + k * kChunk,
                         piece) != ERROR_SUCCESS)
        result = 0;
    }
    if (result) {
      BYTE c[4];
      StoreU32(c, count);
      if (RegSetValueExW(key, value.data(), 0, REG_DWORD, c, 4) != ERROR_SUCCESS) result = 0;
    }
    // Stale chunks are consecutive: the first one missing ends them, so a
    // damaged old count cannot keep the writer busy.
    if (result)
      for (uint32_t k = count; k < old; ++k)
        if (RegDeleteValueW(key, ChunkName(value, k).data()) != ERROR_SUCCESS) break;
    RegCloseKey(key);
    return result;
  }
  bool opened;
  void* printer = PrinterFor(store, true, &opened);
  if (!printer) return 0;
  uint32_t old = ReadPrinterDword(store, name, 0);
  int32_t result = 1;
  RWWString n(name);
  for (uint32_t k = 0; k < count && result; ++k) {
    uint32_t piece = std::min(length - k * kChunk, kChunk);
    if (SetPrinterDataW(printer, const_cast<LPWSTR>(ChunkName(n, k).data()), REG_BINARY,
                        const_cast<BYTE*>(data + k * kChunk), piece) != ERROR_SUCCESS)
      result = 0;
  }
  if (result) {
    BYTE c[4];
    StoreU32(c, count);
    result = SetPrinterDataW(printer, const_cast<LPWSTR>(name), REG_DWORD, c, 4) == ERROR_SUCCESS
                 ? 1
                 : 0;
  }
  if (result && count < old)
    for (uint32_t k = count; k < old; ++k)
      if (!DeletePrinterDataValue(store, ChunkName(n, k).data())) break;
  if (opened) ClosePrinter(printer);
  return result;
}

int32_t GNTServices::ReadChunkedValue(GSettingsStore* store, const char16_t* name, void* buffer,
                                      uint32_t size, uint32_t* length) {
  if (!name) return 0;
  BYTE* out = static_cast<BYTE*>(buffer);
  if (IsRegistryValuePath(name)) {
    void* opened = nullptr;
    RWWString value;
    if (!OpenRegistryValuePath(name, &opened, &value)) return 0;
    HKEY key = static_cast<HKEY>(opened);
    BYTE raw[4];
    DWORD type = 0, got = 4;
    LSTATUS rc = RegQueryValueExW(key, value.data(), nullptr, &type, raw, &got);
    if (rc == ERROR_MORE_DATA) {
      got = 4;
      rc = RegQueryValueExW(key, value.data(), nullptr, &type, raw, &got);
    }
    uint32_t count = 0;
    if (rc == ERROR_SUCCESS && type == REG_DWORD && got == 4) count = LoadU32(raw);
    int32_t result = 0;
    // A count is believed only when its last chunk is there: a damaged count
    // must not make the caller allocate for chunks that were never written.
    DWORD lastType = 0, lastSize = 0;
    if (count == 0 || count > kMaxCount ||
        RegQueryValueExW(key, ChunkName(value, count - 1).data(), nullptr, &lastType, nullptr,
                         &lastSize) != ERROR_SUCCESS ||
        lastType != REG_BINARY) {
      result = 0;
    } else if (!out || size == 0 || size < count * kChunk) {
      if (length) *length = count * kChunk;
      result = (!out || size == 0) ? 1 : 0;
    } else {
      uint32_t used = 0;
      result = 1;
      for (uint32_t k = 0; k < count && result; ++k) {
        DWORD room = size - used;
        if (RegQueryValueExW(key, ChunkName(value, k).data(), nullptr, &type, out + used, &room) !=
                ERROR_SUCCESS ||
            type != REG_BINARY || !ChunkSizeFits(k, count, room))
          result = 0;
        else
          used += room;
      }
      if (result && length) *length = used;
    }
    RegCloseKey(key);
    return result;
  }
  uint32_t count = ReadPrinterDword(store, name, 0);
  if (count == 0 || count > kMaxCount) return 0;
  bool opened;
  void* printer = PrinterFor(store, true, &opened);
  if (!printer) return 0;
  RWWString n(name);
  if (!out || size == 0 || size < count * kChunk) {
    // As above: the count is believed only when its last chunk is there.
    DWORD type = 0, got = 0;
    DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(ChunkName(n, count - 1).data()), &type,
                               nullptr, 0, &got);
    bool present = (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA) && type == REG_BINARY;
    if (opened) ClosePrinter(printer);
    if (!present) return 0;
    if (length) *length = count * kChunk;
    return (!out || size == 0) ? 1 : 0;
  }
  uint32_t used = 0;
  int32_t result = 1;
  for (uint32_t k = 0; k < count && result; ++k) {
    DWORD type = 0, got = 0;
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(ChunkName(n, k).data()), &type, out + used,
                        size - used, &got) != ERROR_SUCCESS ||
        type != REG_BINARY || !ChunkSizeFits(k, count, got))
      result = 0;
    else
      used += got;
  }
  if (opened) ClosePrinter(printer);
  if (result && length) *length = used;
  return result;
}
