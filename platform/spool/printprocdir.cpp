// The folder of the print processors of an environment on the machine.
#include "platform/spool/printprocdir.h"

#include <string>

#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"

// Checks run in a fixed order (server, level, needed, environment), and a failure in one of them
// leaves *needed unwritten. The size is stored before the buffer is examined, so a first call with
// a null buffer learns how much to allocate.
BOOL GetPrintProcessorDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer,
                                 DWORD capacity, LPDWORD needed) {
  auto fail = [](DWORD code) {
    SetLastError(code);
    return FALSE;
  };
  if (server && *server) return fail(ERROR_INVALID_NAME);
  if (level != 1) return fail(ERROR_INVALID_LEVEL);
  if (!needed) return fail(ERROR_INVALID_PARAMETER);
  const std::u16string env = KvWide(environment);
  std::u16string folder = KvSystemDirectory() + u"\\spool\\prtprocs\\";
  if (env.empty() || KvNameEquals(env, u"Windows NT x86"))
    folder += u"w32x86";
  else if (KvNameEquals(env, u"Windows 4.0"))
    folder += u"win40";
  else
    return fail(ERROR_INVALID_ENVIRONMENT);
  // Counts bytes with the terminator: a folder of 40 characters gives (40 + 1) * 2 = 82.
  const DWORD bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR));
  *needed = bytes;
  if (!buffer || capacity < bytes) return fail(ERROR_INSUFFICIENT_BUFFER);
  KvCopyWide(folder, reinterpret_cast<LPWSTR>(buffer), capacity / sizeof(WCHAR));
  return TRUE;
}
