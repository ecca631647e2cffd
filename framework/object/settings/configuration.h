// The configuration composite, the capability bit set, and the lookups of a
// mapped number or text in a configuration.
//
// Stored parts (binary stream, file alike):
//   GConfiguration  the composite part, then version:u32 (1, not checked)
//   GCapabilities   root part, version:u32 (1) length:u32 byte{(length+7)/8}
// Bit n of a capability set lives in byte n/8 under the mask 1 << (n % 8).
// A capability version other than 1, or a stored length of 0, leaves the
// bits as they were; a length whose bytes are not all in the input fails the
// restore and leaves the bits as they were.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/persist/composite.h"
#include "platform/rw/cstring.h"

class GConfiguration : public MVersionWordComposite {
  KV_DECLARE_PERSISTENT(GConfiguration)

 public:
  GConfiguration();
  explicit GConfiguration(const uint32_t* key);
  GConfiguration(const GConfiguration& other);  // shares the children
  ~GConfiguration() override;

  bool IsKindOf(RWClassID id) const override;  // 759, 752, 751
  // Null ignored. A child (not itself a configuration) equal to one already
  // held is destroyed and not added; the caller must not use it afterwards.
  void AddChild(MPersistentObject* child) override;
};

class GCapabilities : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GCapabilities)

 public:
  GCapabilities();
  explicit GCapabilities(const uint32_t* key);
  GCapabilities(const uint32_t* key, uint32_t size);                // size bits, all clear
  GCapabilities(const uint32_t* key, uint32_t size, uint32_t bit);  // then Set(bit)
  GCapabilities(const uint32_t* key, uint32_t size, const uint32_t* bits,
                uint16_t count);  // then SetBits
  GCapabilities(const GCapabilities& other);
  GCapabilities& operator=(const GCapabilities& other);
  ~GCapabilities() override;

  RWspace BinaryStoreSize() const override;  // root + 8 + bytes
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1003 or 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  void Set(uint32_t bit);  // grows to bit + 1 when needed
  void SetBits(const uint32_t* bits, uint16_t count);
  void Clear(uint32_t bit);  // a bit beyond the length is ignored
  void ClearBits(const uint32_t* bits, uint16_t count);
  uint32_t Size() const { return fLength; }
  uint32_t CountSet() const;
  bool Test(uint32_t bit) const;
  bool TestAll(const uint32_t* bits, uint16_t count) const;  // true for none
  bool TestAny(const uint32_t* bits, uint16_t count) const;  // false for none
  bool AllInRange(const uint32_t* bits, uint16_t count) const;

  const std::vector<uint8_t>& Bytes() const { return fBits; }

 private:
  void Grow(uint32_t length);

  uint32_t fLength = 0;
  std::vector<uint8_t> fBits;  // (fLength + 7) / 8 bytes
};

// The 16-bit value that the association list under listKey maps the value
// to (a GValueAttribute key object to a GValueAttribute value); 0 when the
// list or the association is missing.
int16_t LookupMappedValue(const uint32_t* listKey, const GCountedPtr& configuration, int16_t value);
// The same for a list that maps to GStringAttribute texts; the text is
// empty when none is found.
void LookupStringValue(RWCString& out, const uint32_t* listKey, const GCountedPtr& configuration,
                       int16_t value);
