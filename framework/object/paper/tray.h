// Input trays and output bins: the members of a paper-handling device's
// variants.
//
// Stored parts, after the GAttribute part (binary stream and file alike):
//   GTray  version:u32 (2) name tray-id:i16 first:i32 second:i32
//          capacity:i32 level:i32 medium-present:i32 medium-reference?
//          display-string-reference
//   GBin   version:u32 (2) name bin-id:i16 first:i32 second:i32
//          capacity:i32 level:i32 stacking:i32 further:i32
//          display-string-reference
// The medium reference is there only when medium-present is 1. Version 1
// has no display string (the object keeps its own); a version above 2 ends
// the part after the version word.
#pragma once

#include <cstdint>

#include "framework/object/persist/countptr.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/displaystring.h"

class GMedia;

// The level rule shared by trays and bins: without the percentage flag the
// level must be below the capacity; with it the capacity must be positive
// and the percentage 0 to 100. Answers 1 and stores the level, or 0.
int SetPaperLevel(int32_t& level, int32_t capacity, int32_t value, int32_t percentage);

class GTray : public GAttribute {
  KV_DECLARE_PERSISTENT(GTray)

 public:
  static constexpr int32_t kNoValue = -1;
  static uint32_t ClassVersion() { return 2; }

  GTray();
  GTray(const char* name, int16_t trayId, const uint32_t* key);
  // The medium (or null) is taken over.
  GTray(const char* name, int16_t trayId, int32_t first, int32_t second, int32_t capacity,
        int32_t level, GMedia* medium, const uint32_t* key);
  GTray(uint16_t stringId, const char* text, const char* secondText, const char* name,
        int16_t trayId, int32_t first, int32_t second, int32_t capacity, int32_t level,
        GMedia* medium, const uint32_t* key);
  GTray(const GTray& other);  // duplicates the medium and the display string
  GTray& operator=(const GTray& other);
  ~GTray() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1001, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // SetTray

  RWCString GetName() const { return fName; }
  int16_t GetTrayId() const { return fTrayId; }
  int32_t GetFirstValue() const { return fFirst; }
  void SetFirstValue(int32_t v) { fFirst = v; }
  int32_t GetSecondValue() const { return fSecond; }
  void SetSecondValue(int32_t v) { fSecond = v; }
  int32_t GetCapacity() const { return fCapacity; }
  void SetCapacity(int32_t capacity) { fCapacity = capacity; }
  int32_t GetLevel() const { return fLevel; }
  int SetLevel(int32_t level, int32_t percentage) {
    return SetPaperLevel(fLevel, fCapacity, level, percentage);
  }
  GMedia* GetMedium() const;       // stays the tray's; null when none
  void SetMedium(GMedia* medium);  // the old medium goes; the new one is taken over
  GMedia* TakeMedium();            // the caller owns the answer; the tray has none after
  GDisplayString& GetDisplayString();
  const GDisplayString& GetDisplayString() const;
  void SetDisplayString(const GDisplayString& display);

 private:
  template <class In>
  void RestoreOwn(In& in);
  template <class Out>
  void SaveOwn(Out& out) const;

  RWCString fName;
  int16_t fTrayId = 0;
  int32_t fFirst = 0;
  int32_t fSecond = 0;
  int32_t fCapacity = kNoValue;
  int32_t fLevel = kNoValue;
  // The loaded medium and the display string are counted because a restore
  // enters them in the stream's object table; the tray is their only
  // holder otherwise.
  GCountedPtr fMedium;
  GCountedPtr fDisplay;
};

class GBin : public GAttribute {
  KV_DECLARE_PERSISTENT(GBin)

 public:
  static constexpr int32_t kNoValue = -1;
  static uint32_t ClassVersion() { return 2; }

  GBin();
  GBin(const char* name, int16_t binId, const uint32_t* key);
  GBin(const char* name, int16_t binId, int32_t first, int32_t second, int32_t capacity,
       int32_t level, int32_t stacking, int32_t further, const uint32_t* key);
  GBin(uint16_t stringId, const char* text, const char* secondText, const char* name, int16_t binId,
       int32_t first, int32_t second, int32_t capacity, int32_t level, int32_t stacking,
       int32_t further, const uint32_t* key);
  GBin(const GBin& other);
  GBin& operator=(const GBin& other);
  ~GBin() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1009, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // no handler: 1

  RWCString GetName() const { return fName; }
  void SetName(const RWCString& name) { fName = name; }
  int16_t GetBinId() const { return fBinId; }
  int32_t GetFirstValue() const { return fFirst; }
  void SetFirstValue(int32_t v) { fFirst = v; }
  int32_t GetSecondValue() const { return fSecond; }
  void SetSecondValue(int32_t v) { fSecond = v; }
  int32_t GetCapacity() const { return fCapacity; }
  void SetCapacity(int32_t capacity) { fCapacity = capacity; }
  int32_t GetLevel() const { return fLevel; }
  int SetLevel(int32_t level, int32_t percentage) {
    return SetPaperLevel(fLevel, fCapacity, level, percentage);
  }
  int32_t GetStacking() const { return fStacking; }
  void SetStacking(int32_t stacking) { fStacking = stacking; }
  int32_t GetFurtherValue() const { return fFurther; }
  void SetFurtherValue(int32_t v) { fFurther = v; }
  GDisplayString& GetDisplayString();
  const GDisplayString& GetDisplayString() const;
  void SetDisplayString(const GDisplayString& display);

 private:
  template <class In>
  void RestoreOwn(In& in);
  template <class Out>
  void SaveOwn(Out& out) const;

  RWCString fName;
  int16_t fBinId = 0;
  int32_t fFirst = 0;
  int32_t fSecond = 0;
  int32_t fCapacity = kNoValue;
  int32_t fLevel = kNoValue;
  int32_t fStacking = 0;
  int32_t fFurther = 0;
  GCountedPtr fDisplay;  // always a GDisplayString
};
