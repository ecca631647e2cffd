// The printer-information file's place, its writing and reading, and the
// text edits of the forms that embed it.
#include "toolbox/app/printerinfofile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/findfile.h"
#include "platform/win32/registry/registry.h"

namespace {

// "ugt.xml" in the user's temporary folder. The toolbox changes its current
// directory, so a bare name would land wherever it happened to stand.
void DefaultPath(char* path) {
  char folder[kPrinterInfoPathSize];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  const size_t name = std::strlen(kPrinterInfoFileName);
  // On success n is the length without the NUL; a larger n is the size that would have been
  // needed. The name has 7 characters, so a folder of up to 248 fits: 248 + 7 + 1 = 256. Otherwise
  // the bare name is used.
  if (n == 0 || n >= sizeof folder || n + name >= kPrinterInfoPathSize) {
    std::memcpy(path, kPrinterInfoFileName, name + 1);
    return;
  }
  std::memcpy(path, folder, n);
  // No separator is put in between, so the folder text has to end in one. The extra byte copies
  // the name's NUL.
  std::memcpy(path + n, kPrinterInfoFileName, name + 1);
}

// The value "XMLFilename" as a non-empty text that fits the buffer.
bool ReadXmlFilename(HKEY key, char* path) {
  // On failure the buffer may already hold part of a value, so the caller must overwrite it, as
  // GetPrinterInfoFilePath does with DefaultPath.
  DWORD type = 0;
  DWORD size = kPrinterInfoPathSize;
  if (RegQueryValueExA(key, "XMLFilename", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) !=
      ERROR_SUCCESS)
    return false;
  // REG_EXPAND_SZ is accepted too, but its text is used as stored, with no variables expanded.
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || size > kPrinterInfoPathSize)
    return false;
  // A stored value need not end in its NUL.
  if (path[size - 1] != '\0') {
    // 256 bytes without a NUL leave no room to add one; 255 bytes get theirs at index 255.
    if (size == kPrinterInfoPathSize) return false;
    path[size] = '\0';
  }
  return path[0] != '\0';
}

}  // namespace

// The path is filled in on every route, so false means only that nothing was found there and the
// path is still usable for writing.
bool GetPrinterInfoFilePath(char* path) {
  HKEY key = nullptr;
  const LSTATUS opened = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsageKey, 0, KEY_QUERY_VALUE, &key);
  if (opened == ERROR_SUCCESS) {
    if (!ReadXmlFilename(key, path)) DefaultPath(path);
    RegCloseKey(key);
  } else {
    // Only a missing key is created; another failure, such as denied access, leaves the registry
    // alone. The result of the creation does not affect the path.
    if (opened == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) {
      HKEY created = nullptr;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, KvAnsiToWide(kUsageKey).c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_CREATE_SUB_KEY, nullptr, &created,
                          nullptr) == ERROR_SUCCESS)
        RegCloseKey(created);
    }
    DefaultPath(path);
  }
  WIN32_FIND_DATAA found;
  // The search serves only as an existence test, and its handle must go back through FindClose,
  // not CloseHandle.
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

void WriteTextFile(const char* path, const std::string& text) {
  if (!path || !*path) return;
  const std::string host = KvHostPath(KvAnsiToWide(path));
  // Never through a link: the default place is a shared temporary folder.
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  // With O_NOFOLLOW, a link as the last part of the path makes the open fail, so the call ends
  // here without writing.
  if (fd < 0) return;
  struct stat st {};
  // A file left by an earlier version may be readable by others.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return;
  }
  // A single write may take fewer bytes than asked, so the loop goes on from what is done. An
  // interrupted call is repeated; another error ends the loop and leaves the file with the part
  // written so far.
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

// The length is cleared first, so it is 0 after each kind of failure. On success it leaves out the
// added NUL, and callers need it when the file itself holds NUL bytes.
std::unique_ptr<char[]> ReadTextFile(const char* path, size_t* length) {
  if (length) *length = 0;
  HANDLE file =
      CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const DWORD size = GetFileSize(file, nullptr);
  std::unique_ptr<char[]> buffer;
  // The nothrow form turns a failed allocation into a null buffer, which then takes the same
  // failure path as a bad read, after the handle is closed.
  if (size != INVALID_FILE_SIZE) buffer.reset(new (std::nothrow) char[size_t{size} + 1]);
  DWORD read = 0;
  const bool ok = buffer && ReadFile(file, buffer.get(), size, &read, nullptr) && read == size;
  CloseHandle(file);
  if (!ok) return nullptr;
  buffer[read] = '\0';
  if (length) *length = read;
  return buffer;
}

// The key is looked at before the tag. A missing key leaves the text alone, while a key without a
// readable "Enabled" still marks it "disabled".
void MarkAutosend(std::string& text) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsageKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return;
  // Room for three digits and a NUL. A longer value makes the query fail, so enabled stays 0.
  char value[4] = {};
  DWORD size = sizeof value;
  long enabled = 0;
  if (RegQueryValueExA(key, "Enabled", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size) ==
          ERROR_SUCCESS &&
      size > 0) {
    // One byte longer than the value, so strtol meets a NUL even when all four bytes are digits.
    char number[sizeof value + 1] = {};
    std::memcpy(number, value, size < sizeof value ? size : sizeof value);
    enabled = std::strtol(number, nullptr, 10);
  }
  RegCloseKey(key);
  static constexpr const char kTag[] = "<Autosend>";
  const size_t at = text.find(kTag);
  if (at == std::string::npos) return;
  // sizeof counts the NUL, so 11 - 1 = 10 characters are skipped and the word lands directly
  // behind the tag.
  text.insert(at + sizeof kTag - 1, enabled != 0 ? "enabled" : "disabled");
}

void RemoveAmpersands(char* text) {
  if (!text) return;
  // Compacts in place: out does not get ahead of in, so no character is overwritten before it is
  // read.
  char* out = text;
  for (const char* in = text; *in; ++in)
    if (*in != '&') *out++ = *in;
  *out = '\0';
}

void BackslashesToSlashes(char* text) {
  if (!text) return;
  for (; *text; ++text)
    if (*text == '\\') *text = '/';
}
