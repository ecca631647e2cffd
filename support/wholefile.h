// Reads a whole file into memory without exceptions: a name that is a
// folder, a device or missing is refused rather than read (the standard
// streams throw on a folder opened for reading).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace kvsupport {

// The bytes of the regular file at `path`, appended to *out; false when the
// path names no regular file or a read fails.
template <typename Bytes>
bool ReadWholeFile(const std::filesystem::path& path, Bytes* out) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0)
    out->insert(out->end(), block, block + in.gcount());
  return !in.bad();
}

}  // namespace kvsupport
