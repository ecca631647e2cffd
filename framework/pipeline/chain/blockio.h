// Byte blocks in the two stored forms: a block is written as its bytes; a
// block of a stored length is read in pieces, so that a hostile length
// costs no more memory than the data actually present.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/pipeline/chain/pipeio.h"

namespace kvpipe {

inline void PutBlock(RWvostream& s, const uint8_t* data, uint32_t n) {
  if (n) s.put(reinterpret_cast<const char*>(data), n);
}
inline void PutBlock(RWFile& f, const uint8_t* data, uint32_t n) {
  if (n) f.Write(reinterpret_cast<const char*>(data), n);
}
inline bool GetRaw(RWvistream& s, char* out, size_t n) {
  s.get(out, n);
  return !s.fail();
}
inline bool GetRaw(RWFile& f, char* out, size_t n) { return f.Read(out, n); }

// Reads n bytes into new storage (none when n is 0); false when the input
// ends first.
template <class In>
bool GetBlock(In& in, uint32_t n, std::unique_ptr<uint8_t[]>& out) {
  out.reset();
  if (n == 0) return true;
  constexpr uint32_t kPiece = 64 * 1024;
  std::vector<uint8_t> bytes;
  for (uint32_t done = 0; done < n;) {
    const uint32_t piece = n - done < kPiece ? n - done : kPiece;
    bytes.resize(done + piece);
    if (!GetRaw(in, reinterpret_cast<char*>(bytes.data() + done), piece)) return false;
    done += piece;
  }
  out.reset(new uint8_t[n]);
  std::memcpy(out.get(), bytes.data(), n);
  return true;
}

}  // namespace kvpipe
