// The display string (a string-table id with two texts) and the attribute
// that carries one.
//
// Stored parts (binary stream, file alike):
//   GDisplayString           root part, version:u32 (1) second-text text id:u16
//   GDisplayStringAttribute  GAttribute part, version:u32 (1) display-string-reference
// The second text comes before the first. The display string is written as
// a framed object of its own (class 786), entered in the save's object table.
#pragma once

#include <cstdint>

#include "framework/object/persist/countptr.h"
#include "framework/object/settings/attribute.h"

class GDisplayString : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GDisplayString)

 public:
  GDisplayString();                                                             // id 0, empty texts
  GDisplayString(uint16_t stringId, const char* text, const char* secondText);  // null: empty
  GDisplayString(const GDisplayString& other);
  GDisplayString& operator=(const GDisplayString& other);

  RWspace BinaryStoreSize() const override;  // root + 14 + both lengths
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 786 or 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  uint16_t GetStringId() const { return fStringId; }
  void SetStringId(uint16_t id) { fStringId = id; }
  const RWCString& GetText() const { return fText; }
  void SetText(const RWCString& text) { fText = text; }
  const RWCString& GetSecondText() const { return fSecondText; }
  void SetSecondText(const RWCString& text) { fSecondText = text; }

 private:
  uint16_t fStringId = 0;
  RWCString fText;
  RWCString fSecondText;
};

class GDisplayStringAttribute : public GAttribute {
  KV_DECLARE_PERSISTENT(GDisplayStringAttribute)

 public:
  GDisplayStringAttribute();
  GDisplayStringAttribute(const uint32_t* key, uint16_t stringId, const char* text,
                          const char* secondText);
  GDisplayStringAttribute(const GDisplayStringAttribute& other);  // copies the display string
  GDisplayStringAttribute& operator=(const GDisplayStringAttribute& other);
  ~GDisplayStringAttribute() override;

  RWspace BinaryStoreSize() const override;  // + 4 + the display string's size
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // no handler: 0

  GDisplayString& GetDisplayString();
  const GDisplayString& GetDisplayString() const;
  void SetDisplayString(const GDisplayString& display);  // assigns the member

 private:
  // Always a GDisplayString. Held by a counted handle because a restore
  // enters it in the stream's object table, where later references may
  // share it.
  GCountedPtr fDisplay;
};
