// The file manager: a record file whose space is handed out in blocks at
// 32-bit offsets, with a commit that a crash cannot leave half done.
//
// Layout (integers little-endian):
//   file    := header block*
//   header  := magic:u32 (0x4652564B "KVRF") version:u32 (1) committed:u32
//              file-id:u64 root:u32 free-list:u32 crc:u32        (32 bytes)
//   block   := size:u32 length:u32 crc:u32 payload{length}
//              (size: the bytes the block occupies, 12 + length or more;
//               crc: CRC-32 of the payload)
//   free-list payload := count:u32 (offset:u32 size:u32){count}
// root is the caller's (the B-tree's root node, 0 none); free-list names the
// block holding the free regions of the committed state. The header's crc
// covers its first 28 bytes.
//
// Crash safety: the first change of a session rewrites the header with
// committed 0 and flushes it, so that a crash at any later point leaves a
// file that opens as damaged; Commit writes the free list and then the
// header with committed 1. A file opens only when its header is committed,
// its id is the one this process gave it, and every structure read passes
// its length and CRC checks.
//
// Only files this process made are opened: a name is created exclusively
// (never through a link, mode 0600) and remembered with its random id until
// Remove; a name that exists without being remembered is refused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class RWFile;

class RWFileManager {
 public:
  // Opens the file this process made under the name, or creates it when
  // create is set and the name is new. IsValid tells whether that worked.
  explicit RWFileManager(const char* name, bool create = true);
  ~RWFileManager();  // closes without committing
  RWFileManager(const RWFileManager&) = delete;
  RWFileManager& operator=(const RWFileManager&) = delete;

  bool IsValid() const { return fFile != nullptr; }
  // An existing file was opened (not created).
  bool Reopened() const { return fReopened; }
  // The file's error: a failed read or write, a damaged structure. Sticky.
  bool Error() const;
  void SetError() { fError = true; }
  const std::string& Name() const { return fName; }
  // The root the last Commit recorded (0 none).
  uint32_t Root() const { return fRoot; }

  // A block that holds n payload bytes (freed space first); 0 on failure.
  uint32_t Allocate(uint32_t n);
  // Writes the payload into a block allocated for at least its size.
  bool Write(uint32_t offset, const std::string& payload);
  // Allocate and Write; the block's offset or 0.
  uint32_t Store(const std::string& payload);
  // Reads a block's payload, checking its length and CRC.
  bool Read(uint32_t offset, std::string& payload);
  // Gives the block's space back for reuse.
  bool Free(uint32_t offset);
  // Records the root, writes the free list and the committed header.
  bool Commit(uint32_t root);

  // Removes a file this process made (and forgets it); false otherwise.
  static bool Remove(const char* name);
  // True when this process made the file under that name.
  static bool IsOwn(const char* name);

  static constexpr uint32_t kHeaderSize = 32;
  static constexpr uint32_t kBlockHeader = 12;

 private:
  bool OpenOwn(uint64_t id);
  bool Create();
  bool BeginChange();
  bool WriteHeader(uint32_t committed, uint32_t freeList);
  bool ReadRegionSize(uint32_t offset, uint32_t& size);
  void AddFree(uint32_t offset, uint32_t size);
  bool LoadFreeList(uint32_t offset);

  std::string fName;
  std::unique_ptr<RWFile> fFile;
  uint64_t fId = 0;
  bool fReopened = false;
  bool fError = false;
  bool fChanging = false;  // the header on disk says uncommitted
  uint32_t fRoot = 0;
  uint64_t fEnd = kHeaderSize;                // end of the last region
  std::map<uint32_t, uint32_t> fFree;         // offset -> size
  std::multimap<uint32_t, uint32_t> fBySize;  // size -> offset
  std::map<uint32_t, uint32_t> fFresh;        // this session's blocks: offset -> size
};
