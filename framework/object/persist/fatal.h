// The fatal-report hook. Framework code that meets a fatal condition (a lock
// that cannot be taken or given back) reports it here; the driver server
// routes the hook to its error report. Without a hook nothing happens.
#pragma once

using GFatalHook = void (*)(int severity, unsigned code, const char* file, int line);

// Installs the hook (null removes it); answers the previous one.
GFatalHook SetFatalHook(GFatalHook hook);
void ReportFatal(int severity, unsigned code, const char* file, int line);

inline constexpr unsigned kFatalLockAcquire = 301;
inline constexpr unsigned kFatalLockRelease = 302;
