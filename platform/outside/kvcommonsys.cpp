// The common library's system names, programs, paths, memory and texts.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/system/ansiinfo.h"

// Supplies memory blocks, system names, program starts, path joins and texts in the C library's
// manner, with null arguments caught before they reach it. The two name calls read into a local
// buffer and then cut the result to the caller's. CSPathBuild joins through CSPathCat, and several
// of the i-forms simply hand on to their plain counterparts. The free functions share one piece of
// state, the token position, which each thread has for itself.
int CSMemBlock::Allocate(size_t size) {
  Free();
  // A size of 0 still takes one byte, so Lock gives a non-null pointer while Size reports 0. The
  // trailing parentheses zero the bytes, and nothrow turns a lack of memory into a null, answered
  // as 1.
  fBytes.reset(new (std::nothrow) uint8_t[size == 0 ? 1 : size]());
  if (!fBytes) return 1;
  fSize = size;
  return 0;
}

int CSGetComputerName(char* buffer, size_t size) {
  if (!buffer || size == 0) return 1;
  char name[256] = {};
  DWORD chars = sizeof name;
  // A failed query gives an empty name and still answers 0; 1 is kept for an unusable buffer.
  if (!GetComputerNameA(name, &chars)) name[0] = 0;
  KvCopyAnsi(name, buffer, static_cast<DWORD>(size));
  return 0;
}

int CSGetDefaultUserName(char* buffer, size_t size) {
  if (!buffer || size == 0) return 1;
  WCHAR name[256] = {};
  DWORD chars = 256;
  std::string text;
  if (GetUserNameW(name, &chars)) text = KvWideToAnsi(std::u16string_view(name));
  KvCopyAnsi(text, buffer, static_cast<DWORD>(size));
  return 0;
}

void CSGenerateJobID(char* out, const char* computer, size_t computerLength, const char* user,
                     size_t userLength) {
  if (!out) return;
  out[0] = 0;
  if (!computer || !user) return;
  char stamp[9];
  std::snprintf(stamp, sizeof stamp, "%08X", static_cast<unsigned>(std::time(nullptr)));
  std::string text = stamp;
  // strnlen stops at the given length, so a name need not be terminated within it.
  text.append(computer, strnlen(computer, computerLength));
  text += '_';
  text.append(user, strnlen(user, userLength));
  // 41 characters and the NUL fill the 42 bytes of `out`. With long names the end is lost first:
  // the user name, then the underscore, then the computer name; the stamp stays whole.
  text.resize(std::min<size_t>(text.size(), 41));
  std::memcpy(out, text.c_str(), text.size() + 1);
}

int CSCreateProcessEx(const char* commandLine, uint16_t show, uint32_t waitMs, int) {
  if (!commandLine || !*commandLine) return 1;
  // CreateProcessA takes a writable command line, so it gets a copy and not the caller's constant
  // text.
  std::string line = commandLine;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Without this flag the show command in wShowWindow is ignored.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  PROCESS_INFORMATION information{};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &information))
    return 1;
  // The result is not looked at: a program that is not ready in time, or has no window, still
  // counts as started.
  if (waitMs != 0) WaitForInputIdle(information.hProcess, waitMs);
  // Closing the handles does not end the program; it only gives up this process's hold on it.
  CloseHandle(information.hThread);
  CloseHandle(information.hProcess);
  return 0;
}

int CSPathCat(char* path, size_t capacity, const char* part) {
  if (!path || !part) return 1;
  const size_t length = strnlen(path, capacity);
  // No terminator within the capacity means there is no text to append to.
  if (length == capacity) return 1;
  while (*part == '\\') ++part;
  const bool slash = length > 0 && path[length - 1] == '\\';
  // For C:\Toolbox and kvhelp.exe that is 10 + 1 + 10 + 1 = 22 bytes. The separator's byte falls
  // away when the path is empty or already ends in a backslash. The sum is checked before the
  // first write, so a refusal leaves the path as it was.
  const size_t need = length + (slash || length == 0 ? 0 : 1) + std::strlen(part) + 1;
  if (need > capacity) return 1;
  // The separator overwrites the old terminator, so a new one must follow for strcat to find the
  // end.
  if (!slash && length > 0) path[length] = '\\', path[length + 1] = 0;
  std::strcat(path, part);
  return 0;
}

int CSPathBuild(char* out, size_t capacity, const char* path, const char* part) {
  if (!out || capacity == 0 || !path) return 1;
  const size_t length = std::strlen(path);
  if (length >= capacity) return 1;
  // The path is copied over `out` before the join is tried, so the earlier text is kept to be put
  // back if the join is refused.
  std::string saved(out, strnlen(out, capacity));
  std::memcpy(out, path, length + 1);
  if (CSPathCat(out, capacity, part) != 0) {
    std::memcpy(out, saved.c_str(), saved.size() + 1);
    return 1;
  }
  return 0;
}

void CSZeroMemory(void* destination, size_t length) {
  if (destination && length) std::memset(destination, 0, length);
}

void CSSetMemory(void* destination, int value, size_t length) {
  if (destination && length) std::memset(destination, value, length);
}

int CSCompareMemory(const void* a, const void* b, size_t length) {
  // Empty ranges are equal whatever the pointers; past this point a null sorts before a non-null
  // one.
  if (length == 0) return 0;
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return std::memcmp(a, b, length);
}

namespace {

const char* Text(const char* text) { return text ? text : ""; }

// Shared by CSStrtok and CSiStrtok, so a thread can take only one text apart at a time: starting a
// second one loses the place in the first.
thread_local char* tTokens = nullptr;

int Lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

// As in the C library, the room in `destination` is the caller's concern; no size is checked.
char* CSStrcpy(char* destination, const char* source) {
  return destination ? std::strcpy(destination, Text(source)) : nullptr;
}

// When the source has `count` characters or more, no terminator is written; a shorter one is
// padded with NULs up to `count`.
char* CSStrncpy(char* destination, const char* source, size_t count) {
  return destination ? std::strncpy(destination, Text(source), count) : nullptr;
}

char* CSStrcat(char* destination, const char* source) {
  return destination ? std::strcat(destination, Text(source)) : nullptr;
}

const char* CSStrchr(const char* text, int character) {
  return text ? std::strchr(text, character) : nullptr;
}

// A null part counts as empty and is therefore found at the start of the text.
const char* CSStrstr(const char* text, const char* part) {
  return text ? std::strstr(text, Text(part)) : nullptr;
}

// The separators found are overwritten with NULs, so the text must be writable, and it must live
// until its last token has been used.
char* CSStrtok(char* text, const char* separators) {
  return strtok_r(text, Text(separators), &tTokens);
}

size_t CSStrlen(const char* text) { return std::strlen(Text(text)); }

// Answers the length the whole text would have had, so a result of `capacity` or more means it was
// cut; -1 stands for unusable arguments.
int CSSprintf(char* out, size_t capacity, const char* format, ...) {
  if (!out || capacity == 0 || !format) return -1;
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(out, capacity, format, arguments);
  va_end(arguments);
  return n;
}

// A number beyond the range of long comes back as the nearest limit.
long CSTexttoint(const char* text) { return std::strtol(Text(text), nullptr, 10); }

char* CSiStrcpy(char* destination, const char* source) { return CSStrcpy(destination, source); }
char* CSiStrncpy(char* destination, const char* source, size_t count) {
  return CSStrncpy(destination, source, count);
}
char* CSiStrcat(char* destination, const char* source) { return CSStrcat(destination, source); }
const char* CSiStrrchr(const char* text, int character) {
  return text ? std::strrchr(text, character) : nullptr;
}
char* CSiStrtok(char* text, const char* separators) { return CSStrtok(text, separators); }
size_t CSiStrlen(const char* text) { return CSStrlen(text); }
int CSiStrcmp(const char* a, const char* b) { return std::strcmp(Text(a), Text(b)); }
int CSiStrncmp(const char* a, const char* b, size_t count) {
  return std::strncmp(Text(a), Text(b), count);
}

int CSiStrncmpi(const char* a, const char* b, size_t count) {
  a = Text(a);
  b = Text(b);
  for (size_t i = 0; i < count; ++i) {
    const int x = Lower(static_cast<unsigned char>(a[i])),
              y = Lower(static_cast<unsigned char>(b[i]));
    // The first difference or a common end stops the loop, so neither text is read past its
    // terminator even when `count` is larger.
    if (x != y || !x) return x - y;
  }
  return 0;
}

// Repeats the body of CSSprintf because a variadic function cannot hand its open arguments on to
// another one.
int CSiSprintf(char* out, size_t capacity, const char* format, ...) {
  if (!out || capacity == 0 || !format) return -1;
  va_list arguments;
  va_start(arguments, format);
  const int n = std::vsnprintf(out, capacity, format, arguments);
  va_end(arguments);
  return n;
}

char* CSChar2iChar(char* destination, const char* source) { return CSStrcpy(destination, source); }
char* CSiChar2Char(char* destination, const char* source) { return CSStrcpy(destination, source); }

int CSIsStringPresent(const CISStringList* list, const char* text) {
  // A null text is never present, not even where the list holds an empty entry.
  if (!list || !text) return 0;
  for (unsigned char i = 1; i <= list->Count(); ++i)
    if (CSiStrcmpi(list->Find(i), text) == 0) return 1;
  return 0;
}
