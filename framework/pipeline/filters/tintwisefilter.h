// The Tintwise filter: applies the branded colour-matching options. With
// the basic option set every text, vector and raster graphic gets the
// halftone and colour map chosen for its kind of object; with the enhanced
// option sets every page start gets the enhanced option attribute.
//
// Stored part, after the GPeripheral part (file and virtual stream alike):
//   version:u32 (3) option-set:i16
// Another version ends the part after the version word; an option set other
// than 0, 1, 3 or 4 reads as 0.
#pragma once

#include <cstdint>

#include "framework/pipeline/chain/peripheral.h"

class GJobState;

class GTintwiseFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GTintwiseFilter)

 public:
  static constexpr uint32_t kVersion = 3;
  enum : int32_t { kNone = 0, kBasic = 1, kEnhanced = 3, kEnhancedVersion2 = 4 };

  GTintwiseFilter() = default;
  GTintwiseFilter(const RWWString& name, GState* state, GConfiguration* configuration,
                  const uint32_t* key, int32_t optionSet);
  GTintwiseFilter(const GTintwiseFilter& other) = default;

  RWspace BinaryStoreSize() const override;  // + 6
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1107, 760, 753, 751
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  uint32_t GetProcessingFlags() override { return 0; }
  uint16_t StartDocument(GDocumentStart* command) override;
  uint16_t EndDocument(GDocumentEnd* command) override;
  uint16_t ManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
  uint16_t AbortJob(GJobAbort* command) override;

  // The filter's own operations, in slot order.
  // Reads the document's choices once; 0.
  virtual uint16_t ReadChoices(GState* state);
  virtual uint16_t ForgetChoices();  // 0

  // Unknown option sets are 0.
  static int32_t ValidOptionSet(int32_t optionSet);
  void SetOptionSet(int32_t optionSet) { fOptionSet = ValidOptionSet(optionSet); }
  int32_t GetOptionSet() const { return fOptionSet; }
  int32_t HasRead() const { return fRead; }
  const uint32_t* GetBasicChoices() const { return fBasic; }

 private:
  template <class In>
  void RestoreOwn(In& in);
  void AddObjectOptions(GState* state, int kind) const;
  void AddPageOptions(GState* state) const;

  GJobState* fJobState = nullptr;  // not owned
  int32_t fOptionSet = kNone;
  int32_t fRead = 0;
  // Halftones then colour maps, each for text, graphics and photos.
  uint32_t fBasic[6] = {};
  // The same six of the enhanced attribute, then its (3, 2) choice.
  uint32_t fEnhanced[7] = {};
  uint32_t fEnhancedExtra = 0;       // option set 3: (3, 3)
  uint32_t fVersion2Extras[3] = {};  // option set 4: (0..2, 3)
};
