// The program registered for a file's kind.
#include "platform/win32/window/shellfind.h"

#include <cstring>
#include <string>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/registry/registry.h"

namespace {

// Finds a file's program with two registry reads: the extension's default value names a class, and
// the default value of that class's open command is the command line the program is cut from.
// Failures come back as small numbers cast to a handle, with an empty result text.
constexpr size_t kMaxPath = 260;

// The default value of a key under HKEY_CLASSES_ROOT, as text.
bool DefaultText(const std::string& key, std::string& out) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  char text[kMaxPath] = {};
  // One zeroed byte is held back, so the text ends even if the stored value has no terminator.
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  const bool read = RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text),
                                     &size) == ERROR_SUCCESS &&
                    (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(handle);
  if (read) out.assign(text, strnlen(text, sizeof text));
  return read && !out.empty();
}

HINSTANCE Answer(uintptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

HINSTANCE FindExecutableA(LPCSTR file, LPCSTR, LPSTR result) {
  if (result) result[0] = 0;
  if (!file || !result || GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES)
    return Answer(SE_ERR_FNF);
  const char* dot = std::strrchr(file, '.');
  const char* slash = std::strrchr(file, '\\');
  std::string kind;
  std::string command;
  // A dot before the last backslash belongs to a folder: C:\a.b\readme has no extension.
  if (!dot || (slash && dot < slash) || !DefaultText(dot, kind) ||
      !DefaultText(kind + "\\shell\\open\\command", command))
    return Answer(SE_ERR_NOASSOC);
  std::string program;
  if (command[0] == '"') {
    // "C:\My App\x.exe" %1 gives C:\My App\x.exe; without a closing quote the whole rest is taken.
    const size_t end = command.find('"', 1);
    program = command.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  } else {
    program = command.substr(0, command.find(' '));
  }
  if (program.empty() || program.size() >= kMaxPath) return Answer(SE_ERR_NOASSOC);
  std::memcpy(result, program.c_str(), program.size() + 1);
  return Answer(42);
}
