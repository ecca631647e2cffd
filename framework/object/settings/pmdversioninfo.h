// The version record that travels with the stored configuration.
//
// Stored part, after the root part (binary stream, file alike):
//   version:u32 (1) second-version:u32 first-version:u32 number:i16
//   first-value:i32 second-value:i32 count:u32 text{count}
// A version other than 1 leaves the fields as they were; a restore that
// fails part-way (a count beyond the input) leaves them as they were too.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/persist/persist.h"
#include "platform/rw/cstring.h"

class GPMDVersionInfo : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GPMDVersionInfo)

 public:
  static constexpr size_t kTextGrowth = 64;

  GPMDVersionInfo();
  GPMDVersionInfo(uint32_t firstVersion, uint32_t secondVersion, int16_t number,
                  const uint32_t* key);
  GPMDVersionInfo(const GPMDVersionInfo& other);
  GPMDVersionInfo& operator=(const GPMDVersionInfo& other);
  ~GPMDVersionInfo() override;

  RWspace BinaryStoreSize() const override;  // root + 26 + (length + 4) per text
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1051 or 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  uint32_t GetFirstVersion() const { return fFirstVersion; }
  uint32_t GetSecondVersion() const { return fSecondVersion; }
  int16_t GetNumber() const { return fNumber; }
  int32_t GetFirstValue() const { return fFirstValue; }
  int32_t GetSecondValue() const { return fSecondValue; }
  const std::vector<RWCString>& GetTexts() const { return fTexts; }
  void SetFirstValue(int32_t value) { fFirstValue = value; }
  void SetSecondValue(int32_t value) { fSecondValue = value; }
  void AddText(const RWCString& text);
  void ClearTexts() { fTexts.clear(); }

  // Raise the minor (low) or major (high) half of a version word unless it
  // is 0xFFFF; a major step zeroes the minor half. Each answers the old half.
  uint16_t IncrementFirstMinor();
  uint16_t IncrementSecondMinor();
  uint16_t IncrementFirstMajor();
  uint16_t IncrementSecondMajor();

 private:
  struct Stored;  // the fields of a restore, taken over once all were read
  void Take(Stored& stored);

  uint32_t fFirstVersion = 0;
  uint32_t fSecondVersion = 0;
  int16_t fNumber = 1;
  int32_t fFirstValue = 0;
  int32_t fSecondValue = 0;
  std::vector<RWCString> fTexts;
};
