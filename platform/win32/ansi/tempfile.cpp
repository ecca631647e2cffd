// Temporary files in the ANSI forms.
#include "platform/win32/ansi/tempfile.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/system/codepage.h"

namespace {

// Finds the temporary folder and makes temporary file names in ANSI. GetTempFileNameA either
// formats a name from the caller's number or tries successive numbers until CreateFileA makes a
// new file. The limit counts the terminating NUL, so the longest accepted path has 259 characters.
constexpr size_t kMaxPath = 260;

std::string NameFor(const std::string& folder, const std::string& prefix, UINT number) {
  char tail[16];
  // The number is not zero-padded. Folder "C:\T", prefix "abcd" and number 0x1002A give
  // "C:\T\abc2A.tmp".
  std::snprintf(tail, sizeof tail, "%X.tmp", number & 0xFFFF);
  std::string path = folder;
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + prefix.substr(0, 3) + tail;
}

}  // namespace

DWORD GetTempPathA(DWORD capacity, LPSTR buffer) {
  WCHAR wide[kMaxPath];
  const DWORD n = GetTempPathW(kMaxPath, wide);
  if (n == 0 || n >= kMaxPath) return 0;
  const std::string text = KvToCodePage(CP_ACP, std::u16string_view(wide, n));
  // Equality is also too short, because the NUL needs a byte: a 10-character path needs capacity
  // 11, which is the value returned.
  if (!buffer || capacity <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  if (!path || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string folder = path, pre = prefix ? prefix : "";
  if (unique) {
    const std::string name = NameFor(folder, pre, unique);
    if (name.size() >= kMaxPath) return 0;
    std::memcpy(out, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  // One counter serves all threads of the process. Mixing ticks with the process id makes it
  // likely that processes start at different numbers.
  static std::atomic<UINT> next{(GetTickCount() ^ GetCurrentProcessId() * 7919u) & 0xFFFF};
  for (int tries = 0; tries < 0x10000; ++tries) {
    const UINT number = next++ & 0xFFFF;
    // Zero is the failure result, so it cannot be used as a file's number.
    if (number == 0) continue;
    const std::string name = NameFor(folder, pre, number);
    if (name.size() >= kMaxPath) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    // CREATE_NEW fails if the file exists, so checking and claiming the name are one step and two
    // callers cannot both get it.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      std::memcpy(out, name.c_str(), name.size() + 1);
      return number;
    }
    // Only a name collision is worth another number; any other error, such as a missing folder,
    // would simply repeat.
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  return 0;
}
