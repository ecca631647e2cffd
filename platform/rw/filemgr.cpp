// The file manager (layout and commit rules in filemgr.h).
#include "platform/rw/filemgr.h"

#include <unistd.h>
#include <zlib.h>

#include <limits>
#include <mutex>
#include <random>

#include "platform/rw/rwfile.h"

namespace {

// Hands out blocks of one file, from freed regions or from its end, and reads them back only when
// their lengths and CRC agree. The constructor looks the name up in the process-wide table and
// then either reopens the file, loading its free list, or creates it. Write passes through
// BeginChange, which marks the header on disk uncommitted before the first block changes; Commit
// marks it committed again. fFree and fBySize hold the same regions under two keys and must change
// together, while fFresh knows the sizes of blocks handed out in this session. An error sticks and
// stops later work.
constexpr uint32_t kMagic = 0x4652564B;
constexpr uint32_t kVersion = 1;
constexpr uint32_t kSplitMinimum = 32;  // a smaller rest stays with the block

// The files this process made: name -> file id. Never destroyed, so that
// composites that outlive static destruction still find it.
struct OwnFiles {
  std::mutex lock;
  std::map<std::string, uint64_t> ids;
};
OwnFiles& Own() {
  static OwnFiles* own = new OwnFiles();
  return *own;
}

uint64_t NewFileId() {
  std::random_device device;
  // Two 32-bit draws form the halves; a zero result is drawn again, so no file gets id 0.
  uint64_t id = 0;
  while (id == 0) id = (uint64_t{device()} << 32) ^ device();
  return id;
}

uint32_t Crc(const char* data, size_t n) {
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n)));
}

void Put32(std::string& out, uint32_t v) {
  // Shifting puts the low byte first on any host: 300 becomes 2C 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

uint32_t Get32(const char* p) {
  uint32_t v = 0;
  // Without the unsigned char cast a byte of 0x80 or more could sign-extend and overwrite the
  // higher bytes.
  for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<unsigned char>(p[i])} << (8 * i);
  return v;
}

}  // namespace

RWFileManager::RWFileManager(const char* name, bool create) : fName(name ? name : "") {
  if (fName.empty()) return;
  uint64_t id = 0;
  bool own = false;
  {
    // Holds the lock for the lookup alone, because Create takes the same non-recursive mutex.
    std::lock_guard<std::mutex> hold(Own().lock);
    auto found = Own().ids.find(fName);
    if (found != Own().ids.end()) {
      own = true;
      id = found->second;
    }
  }
  // A remembered name is only ever reopened: if its file has disappeared, the manager becomes
  // invalid instead of creating a new one.
  bool ok = own ? OpenOwn(id) : (create && Create());
  if (!ok) fFile.reset();
}

RWFileManager::~RWFileManager() = default;

bool RWFileManager::Error() const { return fError || !fFile || fFile->Error(); }

bool RWFileManager::Create() {
  fFile = RWFile::CreateExclusive(fName.c_str());
  if (!fFile) return false;
  fId = NewFileId();
  // A file that was never committed opens as damaged.
  if (!WriteHeader(0, 0)) {
    fFile.reset();
    unlink(fName.c_str());
    return false;
  }
  // The header just written already says uncommitted, so BeginChange has nothing left to write.
  fChanging = true;
  std::lock_guard<std::mutex> hold(Own().lock);
  Own().ids[fName] = fId;
  return true;
}

// False means that the file could not be opened. Damage answers true with fError set, so the
// caller sees IsValid and Error both true.
bool RWFileManager::OpenOwn(uint64_t id) {
  fFile = RWFile::OpenExisting(fName.c_str());
  if (!fFile) return false;
  fReopened = true;
  fId = id;
  int64_t size = fFile->Size();
  char h[kHeaderSize];
  // Offsets are 32 bits wide, so a file they cannot span is refused, as is one shorter than its
  // header.
  if (size < kHeaderSize || size > std::numeric_limits<uint32_t>::max() || !fFile->SeekTo(0) ||
      !fFile->Read(h, sizeof h)) {
    fError = true;
    return true;
  }
  // Must be set before LoadFreeList, whose reads are checked against the end.
  fEnd = static_cast<uint64_t>(size);
  uint64_t fileId = uint64_t{Get32(h + 12)} | uint64_t{Get32(h + 16)} << 32;
  uint32_t root = Get32(h + 20);
  uint32_t freeList = Get32(h + 24);
  // The free list comes last so that its offset is followed only after the header's CRC and id
  // have matched.
  if (Get32(h) != kMagic || Get32(h + 4) != kVersion || Get32(h + 8) != 1 || fileId != id ||
      Get32(h + 28) != Crc(h, 28) || (root != 0 && root < kHeaderSize) || root >= fEnd ||
      !LoadFreeList(freeList)) {
    fError = true;
    return true;
  }
  fRoot = root;
  return true;
}

bool RWFileManager::LoadFreeList(uint32_t offset) {
  std::string payload;
  uint32_t own = 0;
  // Read verifies the payload; the region size is fetched separately because rounding can make the
  // block larger than its payload.
  if (!Read(offset, payload) || !ReadRegionSize(offset, own)) return false;
  if (payload.size() < 4) return false;
  uint32_t count = Get32(payload.data());
  // Two regions make 4 + 16 = 20 bytes: 16 / 8 = 2 with no remainder. Dividing the size, not
  // multiplying the count, keeps a huge count from wrapping.
  if ((payload.size() - 4) / 8 != count || (payload.size() - 4) % 8 != 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = Get32(payload.data() + 4 + 8 * i);
    uint32_t size = Get32(payload.data() + 8 + 8 * i);
    if (at < kHeaderSize || size < kBlockHeader || uint64_t{at} + size > fEnd) return false;
    AddFree(at, size);
    if (fError) return false;
  }
  // The list's own block is garbage once the next session begins.
  AddFree(offset, own);
  return !fError;
}

bool RWFileManager::WriteHeader(uint32_t committed, uint32_t freeList) {
  std::string h;
  Put32(h, kMagic);
  Put32(h, kVersion);
  Put32(h, committed);
  Put32(h, static_cast<uint32_t>(fId));
  Put32(h, static_cast<uint32_t>(fId >> 32));
  Put32(h, fRoot);
  Put32(h, freeList);
  // The CRC is computed before its own four bytes are appended, so it covers the seven words, 28
  // bytes, above.
  Put32(h, Crc(h.data(), h.size()));
  if (!fFile->SeekTo(0) || !fFile->Write(h.data(), h.size()) || !fFile->Flush()) fError = true;
  return !fError;
}

bool RWFileManager::BeginChange() {
  if (Error()) return false;
  if (fChanging) return true;
  // This must reach the disk before any block does; otherwise a crash could leave changed blocks
  // under a header that still says committed.
  if (!WriteHeader(0, 0)) return false;
  fChanging = true;
  return true;
}

bool RWFileManager::ReadRegionSize(uint32_t offset, uint32_t& size) {
  // A block that was allocated but not yet written has no valid header on disk, so its size has to
  // come from memory.
  auto fresh = fFresh.find(offset);
  if (fresh != fFresh.end()) {
    size = fresh->second;
    return true;
  }
  char h[kBlockHeader];
  if (Error() || offset < kHeaderSize || uint64_t{offset} + kBlockHeader > fEnd ||
      !fFile->SeekTo(offset) || !fFile->Read(h, sizeof h)) {
    fError = true;
    return false;
  }
  size = Get32(h);
  uint32_t length = Get32(h + 4);
  // The first test keeps the subtraction in the second from wrapping.
  if (size < kBlockHeader || size - kBlockHeader < length || uint64_t{offset} + size > fEnd) {
    fError = true;
    return false;
  }
  return true;
}

void RWFileManager::AddFree(uint32_t offset, uint32_t size) {
  uint64_t end = uint64_t{offset} + size;
  // Regions in fFree never overlap each other, so only the neighbours on either side need
  // checking.
  auto next = fFree.lower_bound(offset);
  if (next != fFree.end() && next->first < end) {
    fError = true;  // overlaps a free region: freed twice or damaged
    return;
  }
  if (next != fFree.begin()) {
    auto prev = std::prev(next);
    if (uint64_t{prev->first} + prev->second > offset) {
      fError = true;
      return;
    }
  }
  // Several regions can share one size, so the entry is found by size and offset together.
  auto eraseBySize = [this](uint32_t at, uint32_t sz) {
    auto range = fBySize.equal_range(sz);
    for (auto it = range.first; it != range.second; ++it)
      if (it->second == at) {
        fBySize.erase(it);
        return;
      }
  };
  // Neighbouring free regions become one.
  if (next != fFree.end() && next->first == end) {
    end += next->second;
    eraseBySize(next->first, next->second);
    next = fFree.erase(next);
  }
  if (next != fFree.begin()) {
    auto prev = std::prev(next);
    if (uint64_t{prev->first} + prev->second == offset) {
      offset = prev->first;
      eraseBySize(prev->first, prev->second);
      fFree.erase(prev);
    }
  }
  uint32_t merged = static_cast<uint32_t>(end - offset);
  fFree.emplace(offset, merged);
  fBySize.emplace(merged, offset);
}

uint32_t RWFileManager::Allocate(uint32_t n) {
  // The limit leaves room for the block header and the rounding below without overflow.
  if (Error() || n > std::numeric_limits<uint32_t>::max() - kBlockHeader - 3) {
    fError = true;
    return 0;
  }
  // Rounds up to a multiple of four: 11 payload bytes need 12 + 11 = 23, so 24.
  uint32_t need = (kBlockHeader + n + 3) & ~uint32_t{3};
  // Best fit: the smallest free region that is large enough.
  auto best = fBySize.lower_bound(need);
  if (best != fBySize.end()) {
    uint32_t offset = best->second;
    uint32_t size = best->first;
    fBySize.erase(best);
    fFree.erase(offset);
    // A region of 112 with a need of 52 splits off 60 bytes. A rest under 32 is kept, and the
    // larger size is what fFresh records.
    if (size - need >= kSplitMinimum) {
      fFree.emplace(offset + need, size - need);
      fBySize.emplace(size - need, offset + need);
      size = need;
    }
    fFresh[offset] = size;
    return offset;
  }
  if (fEnd + need > std::numeric_limits<uint32_t>::max()) {
    fError = true;
    return 0;
  }
  auto offset = static_cast<uint32_t>(fEnd);
  fEnd += need;
  fFresh[offset] = need;
  return offset;
}

bool RWFileManager::Write(uint32_t offset, const std::string& payload) {
  uint32_t size = 0;
  if (!ReadRegionSize(offset, size) || size - kBlockHeader < payload.size()) {
    fError = true;
    return false;
  }
  if (!BeginChange()) return false;
  std::string block;
  block.reserve(kBlockHeader + payload.size());
  // Records the region's size, not the payload's, so that a later session can free the whole
  // region.
  Put32(block, size);
  Put32(block, static_cast<uint32_t>(payload.size()));
  Put32(block, Crc(payload.data(), payload.size()));
  block += payload;
  if (!fFile->SeekTo(offset) || !fFile->Write(block.data(), block.size())) fError = true;
  return !fError;
}

uint32_t RWFileManager::Store(const std::string& payload) {
  if (payload.size() > std::numeric_limits<uint32_t>::max()) {
    fError = true;
    return 0;
  }
  uint32_t offset = Allocate(static_cast<uint32_t>(payload.size()));
  // 0 can stand for failure because no block starts inside the 32-byte header.
  if (!offset) return 0;
  if (!Write(offset, payload)) return 0;
  return offset;
}

bool RWFileManager::Read(uint32_t offset, std::string& payload) {
  payload.clear();
  char h[kBlockHeader];
  if (Error() || offset < kHeaderSize || uint64_t{offset} + kBlockHeader > fEnd ||
      !fFile->SeekTo(offset) || !fFile->Read(h, sizeof h)) {
    fError = true;
    return false;
  }
  uint32_t size = Get32(h);
  uint32_t length = Get32(h + 4);
  if (size < kBlockHeader || size - kBlockHeader < length || uint64_t{offset} + size > fEnd) {
    fError = true;
    return false;
  }
  // The checks above bound length by the file's size, so a corrupt length cannot ask for more
  // memory than that.
  payload.resize(length);
  if ((length && !fFile->Read(payload.data(), length)) ||
      Crc(payload.data(), length) != Get32(h + 8)) {
    payload.clear();
    fError = true;
    return false;
  }
  return true;
}

bool RWFileManager::Free(uint32_t offset) {
  uint32_t size = 0;
  if (!ReadRegionSize(offset, size)) return false;
  // Forgetting the block makes a second Free take the size from disk and then meet the region in
  // AddFree, which reports the overlap. Nothing is written here: without a Commit the file keeps
  // its old free list.
  fFresh.erase(offset);
  AddFree(offset, size);
  return !fError;
}

bool RWFileManager::Commit(uint32_t root) {
  if (!BeginChange()) return false;
  fRoot = root;
  // The free list goes past every region, so that writing it changes
  // nothing it lists.
  std::string list;
  // The list does not name its own block; LoadFreeList adds that after a reopen, and the end of
  // this method does so for the running session.
  Put32(list, static_cast<uint32_t>(fFree.size()));
  for (const auto& [at, size] : fFree) {
    Put32(list, at);
    Put32(list, size);
  }
  uint32_t need = (kBlockHeader + static_cast<uint32_t>(list.size()) + 3) & ~uint32_t{3};
  if (fEnd + need > std::numeric_limits<uint32_t>::max()) {
    fError = true;
    return false;
  }
  auto listAt = static_cast<uint32_t>(fEnd);
  fEnd += need;
  // Write finds the block's size through this entry, as no header exists on disk yet.
  fFresh[listAt] = need;
  // The blocks and the list are flushed before the header calls them committed; the reverse order
  // could commit data that never arrived.
  if (!Write(listAt, list) || !fFile->Flush()) {
    fError = true;
    return false;
  }
  if (!WriteHeader(1, listAt)) return false;
  // The next change must mark the header uncommitted anew.
  fChanging = false;
  fFresh.erase(listAt);
  AddFree(listAt, need);
  return !fError;
}

bool RWFileManager::Remove(const char* name) {
  if (!name) return false;
  std::lock_guard<std::mutex> hold(Own().lock);
  auto found = Own().ids.find(name);
  if (found == Own().ids.end()) return false;
  // Once forgotten, the name counts as new, and a later constructor goes through Create.
  Own().ids.erase(found);
  return unlink(name) == 0;
}

bool RWFileManager::IsOwn(const char* name) {
  if (!name) return false;
  std::lock_guard<std::mutex> hold(Own().lock);
  return Own().ids.count(name) != 0;
}
