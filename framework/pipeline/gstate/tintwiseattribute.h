// The Tintwise colour-matching attributes: per-object-type choice tables
// (position 0 text, 1 graphics, 2 photos) in three generations, and the
// getters through which the Tintwise filter reads them from a settings
// tree (key 295).
//
// Stored parts, after the GAttribute part (the derived classes skip the
// basic attribute's part); every entry is a u16 whose low byte is the
// entry; a version other than 1 ends the part after the version word:
//   GTintwiseAttribute              version:u32 (1) A0 B0 A1 B1 A2 B2
//   GTintwiseEnhancedAttribute      version:u32 (1) C0 D0 C1 D1 C2 D2 E F
//   GTintwiseEnhancedAttributeVer2  version:u32 (1) C0 D0 G0 C1 D1 G1 C2 D2 G2 E
// Only the first three entries of tables C, D and G are stored, copied and
// compared; the fourth is reached only through the extended accessors.
#pragma once

#include <cstdint>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"

inline constexpr uint32_t kTintwiseKey = kvkeys::kTintwise;
inline constexpr uint32_t kTintwiseDefaultsKey =
    kvkeys::kTintwiseDefaults;  // gives table A its own defaults

class GTintwiseAttribute : public GAttribute {
  KV_DECLARE_PERSISTENT(GTintwiseAttribute)

 public:
  GTintwiseAttribute();  // for restoring: every entry 0
  explicit GTintwiseAttribute(const uint32_t* key);
  GTintwiseAttribute(const uint32_t* key, uint8_t a0, uint8_t b0, uint8_t a1, uint8_t b1,
                     uint8_t a2, uint8_t b2);
  GTintwiseAttribute(const GTintwiseAttribute& other);
  GTintwiseAttribute& operator=(const GTintwiseAttribute& other);
  ~GTintwiseAttribute() override;

  RWspace BinaryStoreSize() const override;  // + 16
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 792, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // read, not dispatched: 0

  // Table 0 is A, 1 is B; table 2 answers 1 and leaves the output. A
  // position outside 0 to 2 or a table outside 0 to 2 answers 0.
  virtual int GetChoice(int32_t position, int32_t table, uint8_t& out) const;
  virtual int SetChoice(int32_t position, int32_t table, uint8_t value);

  bool SameChoices(const GTintwiseAttribute* other) const;
  void AssignChoices(const GTintwiseAttribute* other);

 protected:
  uint8_t fA[3] = {};
  uint8_t fB[3] = {};
};

class GTintwiseEnhancedAttribute : public GTintwiseAttribute {
  KV_DECLARE_PERSISTENT(GTintwiseEnhancedAttribute)

 public:
  GTintwiseEnhancedAttribute();
  explicit GTintwiseEnhancedAttribute(const uint32_t* key);
  GTintwiseEnhancedAttribute(const uint32_t* key, uint8_t c0, uint8_t d0, uint8_t c1, uint8_t d1,
                             uint8_t c2, uint8_t d2, uint8_t e, uint8_t f);
  GTintwiseEnhancedAttribute(const GTintwiseEnhancedAttribute& other);
  GTintwiseEnhancedAttribute& operator=(const GTintwiseEnhancedAttribute& other);
  ~GTintwiseEnhancedAttribute() override;

  RWspace BinaryStoreSize() const override;  // GAttribute + 20
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 797, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // C, D, E, F; not A and B

  // Kind 0 is C at the position, 1 D, 2 E, 3 F; kind 4 answers 1 and leaves
  // the output. A position outside 0 to 3 or a kind outside 0 to 4 answers 0.
  int GetExtendedChoice(int32_t position, int32_t kind, uint8_t& out) const;
  int SetExtendedChoice(int32_t position, int32_t kind, uint8_t value);

  bool SameChoices(const GTintwiseEnhancedAttribute* other) const;
  void AssignChoices(const GTintwiseEnhancedAttribute* other);

 private:
  uint8_t fC[4] = {};
  uint8_t fD[4] = {};
  uint8_t fE = 0;
  uint8_t fF = 0;
};

class GTintwiseEnhancedAttributeVer2 : public GTintwiseAttribute {
  KV_DECLARE_PERSISTENT(GTintwiseEnhancedAttributeVer2)

 public:
  GTintwiseEnhancedAttributeVer2();
  explicit GTintwiseEnhancedAttributeVer2(const uint32_t* key);
  GTintwiseEnhancedAttributeVer2(const uint32_t* key, uint8_t c0, uint8_t d0, uint8_t g0,
                                 uint8_t c1, uint8_t d1, uint8_t g1, uint8_t c2, uint8_t d2,
                                 uint8_t g2, uint8_t e);
  GTintwiseEnhancedAttributeVer2(const GTintwiseEnhancedAttributeVer2& other);
  GTintwiseEnhancedAttributeVer2& operator=(const GTintwiseEnhancedAttributeVer2& other);
  ~GTintwiseEnhancedAttributeVer2() override;

  RWspace BinaryStoreSize() const override;  // GAttribute + 24
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 1201, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // C, D, G, E

  // Kind 0 is C at the position, 1 D, 2 E, 3 G at the position; kind 4
  // answers 1 and leaves the output; otherwise as the enhanced attribute.
  int GetExtendedChoice(int32_t position, int32_t kind, uint8_t& out) const;
  int SetExtendedChoice(int32_t position, int32_t kind, uint8_t value);

  bool SameChoices(const GTintwiseEnhancedAttributeVer2* other) const;
  void AssignChoices(const GTintwiseEnhancedAttributeVer2* other);

 private:
  uint8_t fC[4] = {};
  uint8_t fD[4] = {};
  uint8_t fG[4] = {};
  uint8_t fE = 0;
};

// The entry of the attribute under key 295 below the object, or 0xFFFF
// when there is none (or it is of another class) or the read is refused.
uint16_t ReadTintwiseChoice(MPersistentObject* object, int32_t position, int32_t table);
uint16_t ReadEnhancedChoice(MPersistentObject* object, int32_t position, int32_t kind);
uint16_t ReadVer2Choice(MPersistentObject* object, int32_t position, int32_t kind);

// Option set 1 reads the basic attribute, 3 the enhanced one and 4 the
// second version; C, D and E read the enhanced one for option set 3 and
// the second version otherwise.
uint16_t TintwiseA0(MPersistentObject* object);
uint16_t TintwiseA1(MPersistentObject* object);
uint16_t TintwiseA2(MPersistentObject* object);
uint16_t TintwiseB0(MPersistentObject* object);
uint16_t TintwiseB1(MPersistentObject* object);
uint16_t TintwiseB2(MPersistentObject* object);
uint16_t TintwiseC0(MPersistentObject* object, int32_t optionSet);
uint16_t TintwiseC1(MPersistentObject* object, int32_t optionSet);
uint16_t TintwiseC2(MPersistentObject* object, int32_t optionSet);
uint16_t TintwiseD0(MPersistentObject* object, int32_t optionSet);
uint16_t TintwiseD1(MPersistentObject* object, int32_t optionSet);
uint16_t TintwiseD2(MPersistentObject* object, int32_t optionSet);
uint16_t TintwiseE(MPersistentObject* object, int32_t optionSet);
uint16_t TintwiseF(MPersistentObject* object);
uint16_t TintwiseG0(MPersistentObject* object);
uint16_t TintwiseG1(MPersistentObject* object);
uint16_t TintwiseG2(MPersistentObject* object);
