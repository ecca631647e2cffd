// Bytes as a record file of this process: the composite opens it, iterates,
// reads and takes by class and key, counts, unloads and reopens it. A
// damaged file must give the error state and no object, never a crash, an
// overrun or a leak.
//
// The harness makes the file itself (so that the process owns its name and
// id), then puts the input in its place with the file id of the one made
// and the header and block checksums recomputed, so that the input reaches
// the index, the B-tree nodes and the stored objects behind the checks.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/object/persist/ondisk.h"
#include "platform/rw/filemgr.h"

namespace {

uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(b[at + i])} << (8 * i);
  return v;
}

void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t Crc(const std::string& b, size_t at, size_t n) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(b.data() + at), static_cast<uInt>(n)));
}

// The input with the made file's id and every checksum that a walk over
// the blocks reaches made right.
std::string Repaired(std::string bytes, const std::string& made) {
  constexpr size_t kHeader = RWFileManager::kHeaderSize;
  if (bytes.size() < kHeader || made.size() < kHeader) return bytes;
  bytes.replace(12, 8, made, 12, 8);
  Put32(bytes, 28, Crc(bytes, 0, 28));
  size_t at = kHeader;
  while (at + RWFileManager::kBlockHeader <= bytes.size()) {
    uint32_t size = Get32(bytes, at);
    uint32_t length = Get32(bytes, at + 4);
    if (size < RWFileManager::kBlockHeader || size > bytes.size() - at ||
        length > size - RWFileManager::kBlockHeader)
      break;
    Put32(bytes, at + 8, Crc(bytes, at + RWFileManager::kBlockHeader, length));
    at += size;
  }
  return bytes;
}

std::string Folder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvrecordfuzz" +
                    std::to_string(static_cast<long>(getpid()));
  ::mkdir(dir.c_str(), 0700);
  static std::string made = dir;
  std::atexit([] { ::rmdir(made.c_str()); });
  return dir;
}

void Exercise(MPersistentCompositeOnDisk& disk) {
  disk.HasError();
  disk.Count();
  {
    std::unique_ptr<GIterator> it = disk.CreateIterator();
    for (int i = 0; i < 64 && it->Next(); ++i) {
      GCountedPtr part = it->CurrentCounted();
      if (part) part->NodeCount();
    }
  }
  for (RWClassID id : {RWClassID(kGPageStartID), RWClassID(kGRectangleGraphicID),
                       RWClassID(kMPersistentCompositeID), RWClassID(kGCommandCompositeID),
                       RWClassID(kGCommandCompositeOnDiskID), RWClassID(kGStateID)}) {
    disk.MatchClassCounted(&id);
    disk.FindCountedByClass(&id);
  }
  for (uint32_t key : {0u, 1u, 406u}) {
    disk.MatchKeyCounted(&key);
    disk.FindCountedByKey(&key);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = Folder();
  static unsigned serial = 0;
  const RWCString name(folder + "/f" + std::to_string(serial++) + ".rec");
  { MPersistentCompositeOnDisk made(name, 0, nullptr); }  // made, committed, empty
  std::string madeBytes;
  {
    std::ifstream in(name.data(), std::ios::binary);
    madeBytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  {
    std::ofstream out(name.data(), std::ios::binary | std::ios::trunc);
    out << Repaired(std::string(reinterpret_cast<const char*>(data), size), madeBytes);
  }
  {
    MPersistentCompositeOnDisk disk(name, 0, nullptr);
    Exercise(disk);
    disk.Unload();
    disk.Count();
    Exercise(disk);
  }
  RWFileManager::Remove(name.data());
  return 0;
}
