// The spooler's router library "spoolss.dll" as the stand-in offers it to
// print monitors: printer open and close, job control (recorded), port
// status (kept per port; can be made to fail) and the allocators of the
// bidirectional containers. Hosts and tests register the module once with
// KvRegisterSpoolerRouter; a monitor finds the functions by name in it.
#pragma once

#include <string>
#include <vector>

#include "platform/spool/bidi.h"
#include "platform/win32/base/windef.h"

// Job control: needs an open printer handle (ERROR_INVALID_HANDLE).
BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE job, DWORD command);
// Level 3 only (PORT_INFO_3W; ERROR_INVALID_LEVEL otherwise); a name other
// than none or the local machine fails with ERROR_INVALID_NAME.
BOOL SetPortW(LPWSTR serverName, LPWSTR portName, DWORD level, LPBYTE portInfo);

// Zero-filled; a container always has room for at least one response.
BIDI_RESPONSE_CONTAINER* RouterAllocBidiResponseContainer(DWORD count);
LPVOID RouterAllocBidiMem(size_t bytes);
DWORD RouterFreeBidiMem(LPVOID memory);
// Frees the container with every schema path and text, enumeration and
// string value its first Count responses hold.
DWORD RouterFreeBidiResponseContainer(BIDI_RESPONSE_CONTAINER* container);

struct KvRouterOptions {
  bool fAllocators = true;  // offer the two allocators (and the frees)
  bool fPortStatus = true;  // offer SetPortW
};
// Registers "spoolss.dll" with the functions above (replacing an earlier
// registration) and clears the records below.
void KvRegisterSpoolerRouter(const KvRouterOptions& options = {});
void KvUnregisterSpoolerRouter();

struct KvJobControl {
  std::u16string fPrinter;
  DWORD fJobId;
  DWORD fLevel;
  DWORD fCommand;
};
struct KvPortStatus {
  std::u16string fPort;
  DWORD fStatus = 0;
  std::u16string fText;
  DWORD fSeverity = 0;
};
// Every successful SetJobW and SetPortW, in order; taking clears them.
std::vector<KvJobControl> KvTakeJobControls();
std::vector<KvPortStatus> KvTakePortStatusCalls();
// The status a port was last set to (all zero when never set).
KvPortStatus KvSpoolerPortStatus(std::u16string_view port);
// The next `count` SetPortW calls fail with `error`.
void KvFailSetPort(int count, DWORD error);
// Allocations fail after `allowed` more succeed (-1: never).
void KvFailBidiAllocations(int allowed);
// Router allocations not yet freed.
size_t KvOutstandingBidiAllocations();
