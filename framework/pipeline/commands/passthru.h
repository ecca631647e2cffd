// Raw device bytes and header download requests.
//
// Stored parts, after the GCommand part:
//   GPassThroughCommand     version:u32 (1) length:u16 target:u16 byte{length}
//   GDownloadHeaderCommand  version:u32 (1) header:u32
// Another version stops the part. A restored pass-through command owns its
// bytes; a length the input cannot supply fails the read and leaves the
// command without bytes.
#pragma once

#include <memory>

#include "framework/pipeline/commands/command.h"

class GPassThroughCommand : public GCommand {
  KV_DECLARE_PERSISTENT(GPassThroughCommand)

 public:
  GPassThroughCommand();
  // The bytes stay the caller's (borrowed) until MakeOwnCopy.
  GPassThroughCommand(const uint8_t* data, uint16_t length, uint16_t targetDevice,
                      const uint32_t* key);
  // A copy of owned bytes owns a copy of them; borrowed bytes stay borrowed.
  GPassThroughCommand(const GPassThroughCommand& other);
  GPassThroughCommand& operator=(const GPassThroughCommand& other);
  ~GPassThroughCommand() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  // 1 when the command owns its bytes afterwards, 0 when memory ran out.
  int32_t MakeOwnCopy() override;
  uint16_t Accept(GPeripheral* peripheral) override;  // PassThrough

  const uint8_t* GetData() const { return fData; }
  uint16_t GetLength() const { return fLength; }
  uint16_t GetTargetDevice() const { return fTarget; }
  int32_t OwnsData() const { return fOwnedData != nullptr; }

 private:
  void FreeData();
  void CopyFrom(const GPassThroughCommand& other);
  template <class ReadBytes>
  void RestoreBytes(uint16_t length, ReadBytes read);  // owned on success

  const uint8_t* fData = nullptr;
  uint16_t fLength = 0;
  uint16_t fTarget = 0;
  std::unique_ptr<uint8_t[]> fOwnedData;  // fData when the command owns its bytes
};

class GDownloadHeaderCommand : public GCommand {
  KV_DECLARE_PERSISTENT(GDownloadHeaderCommand)

 public:
  GDownloadHeaderCommand() = default;
  GDownloadHeaderCommand(uint32_t header, const uint32_t* key) : GCommand(key), fHeader(header) {}
  GDownloadHeaderCommand(const GDownloadHeaderCommand& other) = default;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // DownloadHeader

  uint32_t GetHeader() const { return fHeader; }

 private:
  uint32_t fHeader = 0;
};
