// The manual-duplex mark: sent between the two halves of a document printed
// two-sided by hand, when the first half is to leave for the printer.
//
// Stored part, after the GDocumentEvent part: version:u32 (1, read and not
// tested).
#pragma once

#include "framework/pipeline/commands/command.h"

class GManualDuplexFirstHalf : public GDocumentEvent {
  KV_DECLARE_PERSISTENT(GManualDuplexFirstHalf)

 public:
  static constexpr uint32_t kVersion = 1;

  explicit GManualDuplexFirstHalf(const uint32_t* key = nullptr) : GDocumentEvent(key) {}
  GManualDuplexFirstHalf(const RWWString& documentName, const RWWString& portName,
                         const uint32_t* key)
      : GDocumentEvent(documentName, portName, key) {}
  GManualDuplexFirstHalf(const RWWString& documentName, const RWWString& portName, GState* bundle,
                         const uint32_t* key)
      : GDocumentEvent(documentName, portName, bundle, key) {}
  GManualDuplexFirstHalf(const GManualDuplexFirstHalf& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 718, 704, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t Accept(GPeripheral* peripheral) override;  // ManualDuplexFirstHalf
};
