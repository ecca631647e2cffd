// Whole-stream compression with zlib.
#include "framework/object/codec/gzlibcodec.h"

#include <zlib.h>

#include <istream>
#include <ostream>
#include <vector>

namespace {

// All of the input from its start; false when it cannot be measured or read.
bool ReadAll(std::istream& in, std::vector<Bytef>& data) {
  // The size is the offset of the end, so the input must be seekable, and whatever position the
  // caller left it at is ignored.
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0) return false;
  in.seekg(0, std::ios::beg);
  data.resize(static_cast<size_t>(size));
  if (size > 0) in.read(reinterpret_cast<char*>(data.data()), size);
  // With size 0 no read takes place and gcount() still tells of an earlier one, so the empty case
  // needs its own test.
  return in.gcount() == size || size == 0;
}

}  // namespace

int GZlibCodec::Compress(std::istream& input, std::ostream& output) {
  std::vector<Bytef> data;
  if (!ReadAll(input, data)) return 0;
  // Sized for input that does not compress.
  uLongf packedSize = compressBound(static_cast<uLong>(data.size()));
  std::vector<Bytef> packed(packedSize);
  int rc = compress(packed.data(), &packedSize, data.data(), static_cast<uLong>(data.size()));
  output.seekp(0, std::ios::end);
  std::streamoff room = output.tellp();
  if (rc != Z_OK || room < 0 || static_cast<std::streamoff>(packedSize) > room) {
    // The error state goes first, because seekp does nothing on a failed stream.
    output.clear();
    output.seekp(0, std::ios::beg);
    return 0;
  }
  output.seekp(0, std::ios::beg);
  output.write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packedSize));
  output.flush();
  return output ? 1 : 0;
}

int GZlibCodec::Expand(std::istream& input, std::ostream& output) {
  std::vector<Bytef> data;
  if (!ReadAll(input, data)) return 0;
  std::vector<Bytef> plain(kExpandBufferSize);
  // Goes in as the room available and comes back as the number of bytes expanded. Data longer than
  // 16,000 bytes makes uncompress fail.
  uLongf plainSize = kExpandBufferSize;
  // The output is touched only after the whole input has expanded, so damaged data leaves nothing
  // half written.
  if (uncompress(plain.data(), &plainSize, data.data(), static_cast<uLong>(data.size())) != Z_OK)
    return 0;
  output.write(reinterpret_cast<const char*>(plain.data()),
               static_cast<std::streamsize>(plainSize));
  output.flush();
  return output ? 1 : 0;
}
