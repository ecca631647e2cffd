// The kernel OS factory's printer data: values through the engine, chunked
// values, and the kernel build of the printer key.
//
// ChunkedPrinterValue: a REG_DWORD count under the value name, and chunks
// "<name>:<i>" (i decimal from 0) of REG_BINARY holding 248 bytes each, the
// last one shorter (empty when the length is a multiple of 248). The count
// is written after the chunks.
#include <cstring>
#include <string>
#include <vector>

#include "driverui/os/prtkey.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "render/kernel/kosfactry.h"
#include "support/lebytes.h"

namespace {

constexpr uint32_t kChunk = 248;
// Printer-data texts longer than this are not believed.
constexpr DWORD kMaxText = 1u << 20;

std::u16string ChunkName(const char16_t* name, uint32_t index) {
  std::u16string text = KvWide(name);
  text += u':';
  std::string digits = std::to_string(index);
  text.append(digits.begin(), digits.end());
  return text;
}

}  // namespace

int32_t GKernelOSFactory::WritePrinterDword(GSettingsStore* store, const char16_t* name,
                                            uint32_t value) {
  void* printer = PrinterHandleOf(store);
  if (!printer || !name) return 0;
  BYTE data[4];
  StoreU32(data, value);
  return EngSetPrinterData(printer, const_cast<WCHAR*>(name), REG_DWORD, data, 4) == ERROR_SUCCESS
             ? 1
             : 0;
}

int32_t GKernelOSFactory::WritePrinterString(GSettingsStore* store, const char16_t* name,
                                             const char16_t* text) {
  void* printer = PrinterHandleOf(store);
  if (!printer || !name) return 0;
  std::vector<BYTE> data;
  for (const char16_t* p = text; p && *p; ++p) {
    data.push_back(static_cast<BYTE>(*p));
    data.push_back(static_cast<BYTE>(*p >> 8));
  }
  // The text's characters only: no terminating null is stored.
  return EngSetPrinterData(printer, const_cast<WCHAR*>(name), REG_SZ, data.data(),
                           static_cast<DWORD>(data.size())) == ERROR_SUCCESS
             ? 1
             : 0;
}

uint32_t GKernelOSFactory::ReadPrinterDword(GSettingsStore* store, const char16_t* name,
                                            uint32_t fallback) {
  void* printer = PrinterHandleOf(store);
  if (!printer || !name) return fallback;
  BYTE data[4] = {};
  DWORD type = 0, needed = 0;
  if (EngGetPrinterData(printer, const_cast<WCHAR*>(name), &type, data, 4, &needed) !=
          ERROR_SUCCESS ||
      type != REG_DWORD || needed != 4)
    return fallback;
  return LoadU32(data);
}

RWWString GKernelOSFactory::ReadPrinterString(GSettingsStore* store, const char16_t* name,
                                              const RWWString& fallback) {
  void* printer = PrinterHandleOf(store);
  if (!printer || !name) return fallback;
  DWORD type = 0, size = 0;
  DWORD result = EngGetPrinterData(printer, const_cast<WCHAR*>(name), &type, nullptr, 0, &size);
  if ((result != ERROR_SUCCESS && result != ERROR_MORE_DATA) || type != REG_SZ || size == 0 ||
      size > kMaxText)
    return fallback;
  std::vector<BYTE> data(size + 4, 0);
  DWORD read = 0;
  if (EngGetPrinterData(printer, const_cast<WCHAR*>(name), &type, data.data(), size, &read) !=
          ERROR_SUCCESS ||
      type != REG_SZ || read == 0)
    return fallback;
  std::u16string text;
  for (DWORD i = 0; i + 1 < std::min(read, size); i += 2) {
    char16_t c = static_cast<char16_t>(LoadU16(&data[i]));
    if (c == 0) break;
    text += c;
  }
  return RWWString(text);
}

int32_t GKernelOSFactory::WriteChunkedValue(GSettingsStore* store, const char16_t* name,
                                            const void* bytes, uint32_t length) {
  void* printer = PrinterHandleOf(store);
  if (!printer || !name || (!bytes && length)) return 0;
  uint32_t count = length / kChunk + 1;
  const auto* at = static_cast<const BYTE*>(bytes);
  uint32_t left = length;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t part = std::min(left, kChunk);
    std::u16string chunk = ChunkName(name, i);
    if (EngSetPrinterData(printer, chunk.data(), REG_BINARY, const_cast<BYTE*>(at), part) !=
        ERROR_SUCCESS)
      return 0;
    at += part;
    left -= part;
  }
  // The count goes last, as the user-mode writer does: a reader never finds
  // a count whose chunks are not all there. Chunks at or above the count,
  // left by a longer value, stay (the engine cannot delete printer data).
  return WritePrinterDword(store, name, count);
}

int32_t GKernelOSFactory::ReadChunkedValue(GSettingsStore* store, const char16_t* name,
                                           void* buffer, uint32_t size, uint32_t* length) {
  uint32_t count = ReadPrinterDword(store, name, 0);
  if (count == 0) return 0;
  uint64_t need = uint64_t{count} * kChunk;
  if (need > 0xFFFFFFFFu) return 0;  // a count no value can have
  void* printer = PrinterHandleOf(store);
  // As in the user-mode reader, a count is believed only when its last chunk
  // is there: a damaged count must not make the caller allocate for chunks
  // that were never written.
  std::u16string last = ChunkName(name, count - 1);
  DWORD lastType = 0, lastSize = 0;
  DWORD found = EngGetPrinterData(printer, last.data(), &lastType, nullptr, 0, &lastSize);
  if ((found != ERROR_SUCCESS && found != ERROR_MORE_DATA) || lastType != REG_BINARY) return 0;
  if (!buffer || size == 0) {
    if (length) *length = static_cast<uint32_t>(need);
    return 1;
  }
  if (size < need) {
    if (length) *length = static_cast<uint32_t>(need);
    return 0;
  }
  auto* at = static_cast<BYTE*>(buffer);
  uint32_t left = size;
  uint32_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    std::u16string chunk = ChunkName(name, i);
    DWORD type = 0, read = 0;
    if (EngGetPrinterData(printer, chunk.data(), &type, at, left, &read) != ERROR_SUCCESS ||
        type != REG_BINARY || read > left)
      return 0;
    at += read;
    left -= read;
    total += read;
  }
  if (length) *length = total;
  return 1;
}

GPrinterKey MakeKernelPrinterKey(void* handle, const RWWString& printer, uint32_t flags) {
  RWWString name = printer, driver, port;
  DWORD needed = 0;
  if (handle &&
      (EngGetPrinter(handle, 2, nullptr, 0, &needed) ||
       EngGetLastError() == ERROR_INSUFFICIENT_BUFFER) &&
      needed >= sizeof(PRINTER_INFO_2W) && needed <= kMaxText) {
    std::vector<BYTE> buffer(needed);
    if (EngGetPrinter(handle, 2, buffer.data(), needed, &needed)) {
      PRINTER_INFO_2W info;
      std::memcpy(&info, buffer.data(), sizeof info);
      name = RWWString(KvWide(info.pPrinterName));
      driver = RWWString(KvWide(info.pDriverName));
      port = RWWString(KvWide(info.pPortName));
    }
  }
  return GPrinterKey(handle, name, driver, port, flags);
}
