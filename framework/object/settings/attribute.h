// Setting attributes: the abstract attribute base and the value attributes
// (16-bit, 32-bit, text, range). An attribute is keyed by its setting's id
// and carries a changed flag that marks it as still to be offered to a
// peripheral.
//
// Stored parts, each after its base's part (binary stream, file alike):
//   GAttribute        version:u32 (1) changed:i32
//   GValueAttribute   version:u32 (1) value:i16
//   GValue32Attribute version:u32 (1) value:i32
//   GStringAttribute  version:u32 (1) text
//   GRangeAttribute   version:u32 (1) minimum:i16 maximum:i16 step:i16 value:i16
// A version other than 1 ends the class's own part; its fields keep their
// values. Restored ranges are taken as stored, without clamping.
#pragma once

#include <cstdint>

#include "framework/object/persist/persist.h"
#include "platform/rw/cstring.h"

class GPeripheral;

class GAttribute : public MPersistentObject {
 public:
  GAttribute();
  explicit GAttribute(const uint32_t* key);
  GAttribute(const GAttribute& other);  // key, instance number and changed flag
  GAttribute& operator=(const GAttribute& other);
  ~GAttribute() override;

  RWspace BinaryStoreSize() const override;  // root + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 753 or 751

  // Added after DeepCopy, in this order.
  // When not equal: takes the other's key, instance number and changed flag.
  virtual void Assign(const GAttribute* other);
  // Offers the attribute to the peripheral's handler for its kind; answers
  // the handler's result (the low 16 bits are the 16-bit result code).
  virtual uint32_t Accept(GPeripheral* peripheral) = 0;

  int32_t GetChanged() const { return fChanged; }
  bool IsChanged() const { return fChanged != 0; }
  void SetChanged(int32_t changed) { fChanged = changed; }

  // Reads one object reference (any persistent object, or null).
  static void ReadFromStream(RWvistream& s, MPersistentObject*& out) {
    MPersistentObject::ReadFromStream(s, out);
  }
  static void ReadFromFile(RWFile& f, MPersistentObject*& out) {
    MPersistentObject::ReadFromFile(f, out);
  }

 private:
  int32_t fChanged = 1;
};

class GValueAttribute : public GAttribute {
  KV_DECLARE_PERSISTENT(GValueAttribute)

 public:
  GValueAttribute();  // value 0, key 0
  GValueAttribute(int16_t value, const uint32_t* key);
  GValueAttribute(const GValueAttribute& other);
  GValueAttribute& operator=(const GValueAttribute& other);

  RWspace BinaryStoreSize() const override;  // + 6
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;  // class, key, value
  RWClassID TypeId() const override;                              // 763
  uint32_t Accept(GPeripheral* peripheral) override;              // SetValueAttribute

  int16_t GetValue() const { return fValue; }
  int16_t SetValue(int16_t value) { return fValue = value; }
  void SetFlag(bool on) { fValue = on ? 1 : 0; }
  bool IsSet() const { return fValue != 0; }
  bool IsClear() const { return fValue == 0; }

 private:
  int16_t fValue = 0;
};

class GValue32Attribute : public GAttribute {
  KV_DECLARE_PERSISTENT(GValue32Attribute)

 public:
  GValue32Attribute();  // value 0, key 0
  GValue32Attribute(int32_t value, const uint32_t* key);
  GValue32Attribute(const GValue32Attribute& other);
  GValue32Attribute& operator=(const GValue32Attribute& other);

  RWspace BinaryStoreSize() const override;  // + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWClassID TypeId() const override;                  // 789
  uint32_t Accept(GPeripheral* peripheral) override;  // no handler: 0

  int32_t GetValue() const { return fValue; }
  int32_t SetValue(int32_t value) { return fValue = value; }

 private:
  int32_t fValue = 0;
};

class GStringAttribute : public GAttribute {
  KV_DECLARE_PERSISTENT(GStringAttribute)

 public:
  GStringAttribute();
  GStringAttribute(const char* text, const uint32_t* key);  // null: empty text
  GStringAttribute(const RWCString& text, const uint32_t* key);
  GStringAttribute(const GStringAttribute& other);
  GStringAttribute& operator=(const GStringAttribute& other);

  RWspace BinaryStoreSize() const override;  // + 8 + length
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;  // class, key, text
  uint32_t Accept(GPeripheral* peripheral) override;              // SetStringAttribute

  const RWCString& GetString() const { return fText; }
  void SetString(const RWCString& text) { fText = text; }
  void SetText(const char* text) { fText = RWCString(text); }  // null: empty

 private:
  RWCString fText;
};

// A bounded 16-bit setting: minimum <= value <= maximum and step != 0 after
// construction; the setters keep the value in range but do not re-clamp it
// when they narrow the range.
class GRangeAttribute : public GAttribute {
  KV_DECLARE_PERSISTENT(GRangeAttribute)

 public:
  GRangeAttribute();  // [0, 0], step 1, value 0
  GRangeAttribute(int16_t minimum, int16_t maximum, int16_t step, int16_t value,
                  const uint32_t* key);
  GRangeAttribute(const GRangeAttribute& other);
  GRangeAttribute& operator=(const GRangeAttribute& other);

  RWspace BinaryStoreSize() const override;  // + 12
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;  // class, key, four numbers
  RWClassID TypeId() const override;                              // 762
  uint32_t Accept(GPeripheral* peripheral) override;              // SetRangeAttribute

  int16_t GetMinimum() const { return fMinimum; }
  int16_t GetMaximum() const { return fMaximum; }
  int16_t GetStep() const { return fStep; }
  int16_t GetValue() const { return fValue; }
  void SetMinimum(int16_t minimum);  // no higher than the maximum
  void SetMaximum(int16_t maximum);  // no lower than the minimum
  void SetStep(int16_t step) { fStep = step; }
  void SetValue(int16_t value);  // clamped to the range
  void Increment();              // value + step, clamped
  void Decrement();              // value - step, clamped
  bool Contains(int16_t value) const { return fMinimum <= value && value <= fMaximum; }

 private:
  int16_t Clamp(int32_t value) const;

  int16_t fMinimum = 0;
  int16_t fMaximum = 0;
  int16_t fStep = 1;
  int16_t fValue = 0;
};
