// The font directory files of the printer's mass-storage devices (ROM
// add-on cartridges, disks, flash memories, memory modules): one reader per
// device and operation, which turns the directory into a device-font list or
// hands each font to a callback.
//
// Directory file, little-endian:
//   header  [0] u32 unused  [4] u32 header-length  [8] u32 revision
//           [12] 16 bytes unused  [28] u32 count  [32] u32 record-offset{count}
//   record  [0] u32 unused  [4] u16 name-length  [6] u32 name-offset
//           [10] u16 data-length  [12] u32 data-offset  (both from the record)
//           [16] u16 weight  [18] u16 italic  [20] u8 pitch (bit 0 fixed,
//           bits 4-7 spacing class)  [21] u8 type (bit 7 hidden, bits 0-6
//           font type)  [22] u16 value  [24] u16 n  [26] u16 code{n} (the
//           first inside the 28 bytes, the other n - 1 after them)
// The header must lie within the file and hold its offsets; every record,
// its codes, its name and its data must lie within the file, and the walk
// ends at the first record that does not, keeping the fonts before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rw/wstring.h"

class GDeviceFontList;
class GFileInStream;
class GSettingsStore;

// The header fields that the walk uses.
struct GMassStorageDirectory {
  uint32_t headerLength = 0;
  uint32_t revision = 0;
  std::vector<uint32_t> offsets;
};

// One record as read, before the font is described.
struct GMassStorageFontRecord {
  uint32_t offset = 0;  // in the file
  uint16_t nameLength = 0;
  uint32_t nameOffset = 0;
  uint16_t dataLength = 0;
  uint32_t dataOffset = 0;
  uint16_t weight = 0;
  uint16_t italic = 0;
  uint8_t pitch = 0;
  uint8_t type = 0;
  uint16_t value = 0;
  std::vector<uint16_t> codes;  // the n symbol-set codes
};

// The number a directory's symbol-set code stands for; 0 for a code the map
// does not hold.
uint32_t MassStorageSymbolSet(uint16_t code);

// Answers a number that EnumerateFonts adds to its total.
using GMassStorageFontCallback = int32_t (*)(const char* name, const char* data,
                                             const GMassStorageFontRecord& record, void* user);

class GMassStorageFontFile {
 public:
  static constexpr uint32_t kRecordSize = 28;
  static constexpr uint32_t kHeaderFixedSize = 32;
  static constexpr uint64_t kSmallestFile = 36;

  // The device's file as the printer's data names it.
  GMassStorageFontFile(int32_t device, GSettingsStore* store);
  virtual ~GMassStorageFontFile();
  GMassStorageFontFile(const GMassStorageFontFile&) = delete;
  GMassStorageFontFile& operator=(const GMassStorageFontFile&) = delete;

  // Writes the device's font-list key (0 for an unknown device), closes a
  // file still open and opens the path; the open file, or null.
  virtual GFileInStream* Open(uint32_t* key);
  // The header, with the key written; null (key 0) without an open file,
  // for a file of 35 bytes or fewer, a header that does not fit the file or
  // a failed read.
  virtual const GMassStorageDirectory* ReadDirectory(uint32_t* key);
  virtual void Close();
  virtual uint32_t GetRevision() const;  // 0 without a header

  int32_t GetDevice() const { return fDevice; }
  const RWWString& GetPath() const { return fPath; }

 protected:
  // Exactly n bytes at the offset, all within the file.
  bool ReadAt(uint64_t offset, void* buffer, size_t n);
  uint64_t FileSize() const { return fSize; }
  uint32_t ListKey() const;

  int32_t fDevice;
  GSettingsStore* fStore;
  RWWString fPath;
  std::unique_ptr<GFileInStream> fFile;
  uint64_t fSize = 0;
  std::unique_ptr<GMassStorageDirectory> fHeader;
};

class GMassStorageFontReader : public GMassStorageFontFile {
 public:
  using GMassStorageFontFile::GMassStorageFontFile;

  // A new list under the device's key, one description per record that is
  // not hidden, taking the header's revision; null without a header.
  virtual GDeviceFontList* BuildFontList();
  // Each record's decorated name (" -Bd" for weight 700 and above, then
  // " -It" for italic) and data to the callback; the sum of its answers, 0
  // without an open file.
  virtual int32_t EnumerateFonts(GMassStorageFontCallback callback, void* user);

 private:
  // Calls visit(record, name, data) for each usable record, in order.
  template <class Visit>
  void Walk(bool skipHidden, Visit visit);

  GMassStorageFontCallback fCallback = nullptr;
  void* fUser = nullptr;
  int32_t fTotal = 0;
};
