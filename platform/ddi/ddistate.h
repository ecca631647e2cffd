// Controls of the stand-in engine for hosts and tests: devices behind the
// driver's HDEVs, injected failures, the captured job bytes, the clock and
// the code pages. Nothing here is part of the engine's own interface.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ddi/winddi.h"

namespace kvddi {

// Back to a fresh engine: injected failures, captures, abort marks, the
// clock, the code pages and the debug lines are cleared. Live pool blocks
// stay live (their owners still hold them).
void ResetEngine();

// --- Pool -------------------------------------------------------------
// Bytes and blocks currently allocated under a tag.
uint64_t LiveBytes(ULONG tag);
uint64_t LiveBlocks(ULONG tag);
// Number of EngAllocMem calls since the last reset.
uint64_t AllocationCalls();
// The nth EngAllocMem call from now fails (1 = the next one); with `all`,
// that call and every later one. 0 clears.
void FailAllocation(uint64_t nth, bool all = false);

// --- Devices ----------------------------------------------------------
// An engine device (what a printer DC's HDEV stands for) on a printer
// handle of the spooler; the handle stays the caller's.
HDEV CreateDevice(HANDLE printer);
void DeleteDevice(HDEV device);
HANDLE PrinterOf(HDEV device);
// Marks the device's job cancelled: EngCheckAbort answers TRUE.
void SetAbort(HDEV device, bool aborted);

// --- Job output -------------------------------------------------------
// Every byte EngWritePrinter accepted for the printer handle while no
// spooled document was open on it, in order (a document's bytes go to its
// spool job, see platform/spool/spooljobs.h).
std::vector<uint8_t> WrittenBytes(HANDLE printer);
void ClearWrittenBytes(HANDLE printer);
// The nth EngWritePrinter call from now fails (written 0, last error 29);
// with `shortBy` > 0 it instead writes that many bytes fewer than asked
// and answers TRUE. 0 clears.
void FailWrite(uint64_t nth, uint32_t shortBy = 0);
uint64_t WriteCalls();

// --- Clock, code pages, debugger --------------------------------------
// A fixed local time for EngQueryLocalTime; without one the host's clock.
void SetLocalTime(const ENG_TIME_FIELDS& time);
void ClearLocalTime();
// What EngGetCurrentCodePage answers (default OEM 437, ANSI 1252).
void SetCurrentCodePages(USHORT oem, USHORT ansi);
// Lines printed with EngDebugPrint since the last reset (prefix and text).
std::vector<std::string> DebugLines();

// --- Name space -------------------------------------------------------
// The host path of a kernel path: "\SystemRoot\rest" is rest below the
// folder SystemRoot of the simulated machine's folder (of a per-user
// temporary folder when the machine lives in memory); "\??\" and
// "\DosDevices\" are dropped; every backslash becomes a slash.
std::string HostPath(std::u16string_view kernelPath);
// The host folder that "\SystemRoot" stands for.
std::string SystemRootFolder();

// --- Native calls -----------------------------------------------------
// The arguments of the last ZwCreateFile of the native table.
struct CreateFileCall {
  std::u16string path;
  ULONG access = 0;
  ULONG attributes = 0;
  ULONG share = 0;
  ULONG disposition = 0;
  ULONG options = 0;
  ULONG objectAttributes = 0;
};
CreateFileCall LastCreateFile();
// Leaves a native call out of the table ("ntdll.dll" then lacks it), or
// puts every call back (empty name).
void HideNativeCall(const std::string& name);

}  // namespace kvddi

namespace kvddi {
// --- Surfaces ---------------------------------------------------------
// A new uniqueness number for a surface whose pixels the engine changed.
void MarkSurfaceChanged(SURFOBJ* surface);
bool IsBandingSurface(HSURF surface);
// The size of the tallest bitmap associated with the device (the band a
// banding driver draws into), or 0 x 0.
SIZEL AssociatedBitmapSize(HDEV device);
FLONG SurfaceHooks(HSURF surface);
size_t LiveSurfaces();
}  // namespace kvddi

namespace kvddi {
// --- Modules and images -------------------------------------------------
uint64_t LiveModules();
// The path EngGetFilePath answers for an image or driver module handle
// that a host registered (the driver's own module).
void SetImagePath(HANDLE image, std::u16string path);
std::u16string ImagePathOf(HANDLE image);
// Files the native calls hold open.
uint64_t OpenNativeFiles();
}  // namespace kvddi
