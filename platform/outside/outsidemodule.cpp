// The outside libraries' stand-in modules on the machine.
#include "platform/outside/outsidemodule.h"

#include <filesystem>
#include <fstream>

#include "platform/win32/base/wstr.h"

// Creates an empty file at the module's path and registers its entries under that same path. The
// returned path is the key KvTakeModuleAway needs to undo both steps.
std::u16string KvPlaceModule(std::u16string_view folder, std::string_view fileName,
                             const std::map<std::string, FARPROC>& entries) {
  std::u16string path(folder);
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (char c : fileName) path.push_back(static_cast<unsigned char>(c));
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(KvHostPath(path)).parent_path(), ec);
  std::ofstream(KvHostPath(path), std::ios::binary) << "";
  KvRegisterModule(path, entries);
  return path;
}

void KvTakeModuleAway(const std::u16string& path) {
  if (path.empty()) return;
  KvUnregisterModule(path);
  std::error_code ec;
  std::filesystem::remove(KvHostPath(path), ec);
}
