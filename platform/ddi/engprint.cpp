// Engine printer services over the stand-in spooler: the printer, its
// printer data and data file, forms, and the job's output.
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/engstate.h"
#include "platform/ddi/winddi.h"
#include "platform/spool/spooljobs.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"

namespace {

// The engine's record for an HDEV, whose value is this object's address. It refers to the
// spooler's printer handle and does not close it.
struct Device {
  HANDLE printer = nullptr;
  bool aborted = false;
  std::u16string dataFile;  // kept so that the answered pointer stays valid
  std::u16string driverFile;
};

// Everything in this unit that is shared between threads, under one mutex. Captured bytes are
// keyed by printer handle, not by device, so they outlast DeleteDevice.
struct PrintState {
  std::mutex mutex;
  std::unordered_map<void*, std::unique_ptr<Device>> devices;
  std::map<HANDLE, std::vector<uint8_t>> written;
  uint64_t writeCalls = 0;
  uint64_t failWriteAt = 0;
  uint32_t shortBy = 0;
};

PrintState& State() {
  static PrintState* state = new PrintState;
  return *state;
}

// The caller must hold the state mutex. The handle is only compared as a key, so a stale or null
// one gives null and is not dereferenced.
Device* FindDevice(HDEV handle) {
  auto it = State().devices.find(handle);
  return it == State().devices.end() ? nullptr : it->second.get();
}

// One of the spooler's driver files for the device's printer.
LPWSTR DriverFile(HDEV handle, bool dataFile) {
  // PrinterOf takes the state mutex itself and releases it. That mutex is not recursive, so this
  // function may lock only after the call.
  HANDLE printer = kvddi::PrinterOf(handle);
  if (!printer) return nullptr;
  DWORD needed = 0;
  // The first call, with no buffer, is there to learn the size; a needed count still at 0 means
  // there is no answer to fetch.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  std::vector<uint8_t> buffer(needed);
  if (!GetPrinterDriverW(printer, nullptr, 2, buffer.data(), needed, &needed)) return nullptr;
  const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
  // The structure's strings lie in the local buffer, so the name is copied before the buffer goes
  // away.
  std::u16string file = KvWide(dataFile ? info->pDataFile : info->pDriverPath);
  std::lock_guard lock(State().mutex);
  // Looked up again because the device may have been deleted while the lock was not held.
  Device* device = FindDevice(handle);
  if (!device) return nullptr;
  std::u16string& kept = dataFile ? device->dataFile : device->driverFile;
  kept = file;
  // The pointer is into the Device: it holds until the same name is asked for again on this device
  // or DeleteDevice runs.
  return kept.data();
}

}  // namespace

BOOL EngGetPrinter(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
  return GetPrinterW(printer, level, buffer, size, needed);
}

// The spooler returns its error code directly; it is also stored as the last error, success
// included, so both ways of checking agree.
DWORD EngGetPrinterData(HANDLE printer, LPWSTR name, DWORD* type, BYTE* buffer, DWORD size,
                        DWORD* needed) {
  DWORD result = GetPrinterDataW(printer, name, type, buffer, size, needed);
  EngSetLastError(result);
  return result;
}

DWORD EngSetPrinterData(HANDLE printer, LPWSTR name, DWORD type, BYTE* data, DWORD size) {
  DWORD result = SetPrinterDataW(printer, name, type, data, size);
  EngSetLastError(result);
  return result;
}

LPWSTR EngGetPrinterDataFileName(HDEV device) { return DriverFile(device, true); }
LPWSTR EngGetDriverName(HDEV device) { return DriverFile(device, false); }

BOOL EngGetForm(HANDLE printer, LPWSTR name, DWORD level, BYTE* buffer, DWORD size, DWORD* needed) {
  return GetFormW(printer, name, level, buffer, size, needed);
}

BOOL EngEnumForms(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed,
                  DWORD* returned) {
  return EnumFormsW(printer, level, buffer, size, needed, returned);
}

// Sends bytes to the printer's spool job, or keeps them when there is no job. The mutex is held
// throughout, so concurrent writes do not interleave and the call count matches their order.
BOOL EngWritePrinter(HANDLE printer, PVOID data, DWORD size, DWORD* written) {
  PrintState& state = State();
  std::lock_guard lock(state.mutex);
  // Set to 0 up front so that each failing return reports nothing written.
  if (written) *written = 0;
  if (!printer || (!data && size)) {
    EngSetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Counted after the argument check, so rejected calls do not use up the count that FailWrite
  // relies on.
  ++state.writeCalls;
  DWORD accepted = size;
  if (state.failWriteAt != 0 && state.writeCalls == state.failWriteAt) {
    if (state.shortBy == 0) {
      EngSetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    }
    // A short write still returns TRUE: with size 100 and shortBy 30, 70 bytes are passed on and
    // reported. A shortBy of 100 or more leaves 0.
    accepted = size > state.shortBy ? size - state.shortBy : 0;
  }
  auto* bytes = static_cast<const uint8_t*>(data);
  switch (kvspool::WriteSpoolJob(printer, bytes, accepted)) {
    case kvspool::SpoolWrite::kWritten:
      break;
    case kvspool::SpoolWrite::kFailed:
      EngSetLastError(ERROR_WRITE_FAULT);
      return FALSE;
    case kvspool::SpoolWrite::kNoJob: {
      // A driver driven without a spooled document (a test of the driver
      // alone): the bytes are kept for the caller to read.
      std::vector<uint8_t>& sink = state.written[printer];
      sink.insert(sink.end(), bytes, bytes + accepted);
      break;
    }
  }
  if (written) *written = accepted;
  return TRUE;
}

// Reaches the device through the surface's hdev, so a surface not yet associated with a device
// reads as not aborted.
BOOL EngCheckAbort(SURFOBJ* surface) {
  if (!surface) return FALSE;
  std::lock_guard lock(State().mutex);
  Device* device = FindDevice(surface->hdev);
  return device && device->aborted ? TRUE : FALSE;
}

namespace kvddi {

// The returned handle is the new entry's address; DeleteDevice must be called to free it.
HDEV CreateDevice(HANDLE printer) {
  auto device = std::make_unique<Device>();
  device->printer = printer;
  void* handle = device.get();
  std::lock_guard lock(State().mutex);
  State().devices.emplace(handle, std::move(device));
  return static_cast<HDEV>(handle);
}

void DeleteDevice(HDEV device) {
  std::lock_guard lock(State().mutex);
  State().devices.erase(device);
}

HANDLE PrinterOf(HDEV handle) {
  std::lock_guard lock(State().mutex);
  Device* device = FindDevice(handle);
  return device ? device->printer : nullptr;
}

void SetAbort(HDEV handle, bool aborted) {
  std::lock_guard lock(State().mutex);
  if (Device* device = FindDevice(handle)) device->aborted = aborted;
}

// Returns a copy, so later writes do not change what the caller holds. Only bytes written while
// the printer had no job are here.
std::vector<uint8_t> WrittenBytes(HANDLE printer) {
  std::lock_guard lock(State().mutex);
  auto it = State().written.find(printer);
  return it == State().written.end() ? std::vector<uint8_t>{} : it->second;
}

void ClearWrittenBytes(HANDLE printer) {
  std::lock_guard lock(State().mutex);
  State().written.erase(printer);
}

// Arms a failure on the nth valid write from now: after 5 calls, nth 2 targets call 7. It hits
// once, since the count only grows until ResetPrint. A shortBy of 0 makes the write fail outright,
// and nth 0 disarms it.
void FailWrite(uint64_t nth, uint32_t shortBy) {
  std::lock_guard lock(State().mutex);
  State().failWriteAt = nth == 0 ? 0 : State().writeCalls + nth;
  State().shortBy = shortBy;
}

uint64_t WriteCalls() {
  std::lock_guard lock(State().mutex);
  return State().writeCalls;
}

// Devices stay registered, since their handles may still be in use; only their abort flags are
// cleared.
void ResetPrint() {
  std::lock_guard lock(State().mutex);
  State().written.clear();
  State().writeCalls = 0;
  State().failWriteAt = 0;
  State().shortBy = 0;
  for (auto& [handle, device] : State().devices) device->aborted = false;
}

}  // namespace kvddi
