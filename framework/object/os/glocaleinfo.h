// The user's regional settings as a persistent record, with built-in
// defaults for every value.
//
// Stored part (after the root's): version:u32 (1), the eleven numbers as
// i32 in field order, then the twelve narrow strings in field order in the
// class library's string form.
#pragma once

#include "framework/object/persist/persist.h"
#include "platform/rw/cstring.h"

// Holds the settings in two arrays, one of numbers and one of narrow strings, indexed by the enums
// below. The named setters are shorthands for SetNumber and SetText with a fixed index. Saving
// walks both arrays in index order, so the enum order is also the layout of the stored record.
class GLocaleInfo : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GLocaleInfo)

 public:
  GLocaleInfo();
  // Passes the key to the root class; the key takes part in IsEqualTo, so two objects with equal
  // settings but different keys differ.
  explicit GLocaleInfo(const uint32_t* key);
  GLocaleInfo(const GLocaleInfo& other) = default;
  GLocaleInfo& operator=(const GLocaleInfo& other) = default;

  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWspace BinaryStoreSize() const override;
  void SaveToStream(RWvostream& s) const override;
  void RestoreFromStream(RWvistream& s) override;
  void SaveToFile(RWFile& f) const override;
  void RestoreFromFile(RWFile& f) override;

  // Must equal the number of Number enumerators. It also sizes the name and default tables and
  // sets how many values are read back, so changing it changes the stored format.
  static constexpr int kNumberCount = 11;
  // The same rule holds for Text; the loops over fTexts run to this count.
  static constexpr int kStringCount = 12;
  // Counts up from 0, so kLocale is 10, the last valid index. Reordering the enumerators would
  // give stored values a different meaning under the same version number.
  enum Number {
    kICountry,
    kICurrDigits,
    kICurrency,
    kIDate,
    kIDigits,
    kILZero,
    kIMeasure,
    kINegCurr,
    kITime,
    kITLZero,
    kLocale
  };
  // Runs from 0 to kSTime, which is 11.
  enum Text {
    kS1159,
    kS2359,
    kSCountry,
    kSCurrency,
    kSDate,
    kSDecimal,
    kSLanguage,
    kSList,
    kSLongDate,
    kSShortDate,
    kSThousand,
    kSTime
  };

  // The setters store what they are given, with no range check.
  void SetICountry(int32_t v) { fNumbers[kICountry] = v; }
  void SetICurrDigits(int32_t v) { fNumbers[kICurrDigits] = v; }
  void SetICurrency(int32_t v) { fNumbers[kICurrency] = v; }
  void SetIDate(int32_t v) { fNumbers[kIDate] = v; }
  void SetIDigits(int32_t v) { fNumbers[kIDigits] = v; }
  void SetILZero(int32_t v) { fNumbers[kILZero] = v; }
  void SetIMeasure(int32_t v) { fNumbers[kIMeasure] = v; }
  void SetINegCurr(int32_t v) { fNumbers[kINegCurr] = v; }
  void SetITime(int32_t v) { fNumbers[kITime] = v; }
  void SetITLZero(int32_t v) { fNumbers[kITLZero] = v; }
  void SetLocale(int32_t v) { fNumbers[kLocale] = v; }
  void SetS1159(const char* s) { fTexts[kS1159] = s; }
  void SetS2359(const char* s) { fTexts[kS2359] = s; }
  void SetSCountry(const char* s) { fTexts[kSCountry] = s; }
  void SetSCurrency(const char* s) { fTexts[kSCurrency] = s; }
  void SetSDate(const char* s) { fTexts[kSDate] = s; }
  void SetSDecimal(const char* s) { fTexts[kSDecimal] = s; }
  void SetSLanguage(const char* s) { fTexts[kSLanguage] = s; }
  void SetSList(const char* s) { fTexts[kSList] = s; }
  void SetSLongDate(const char* s) { fTexts[kSLongDate] = s; }
  void SetSShortDate(const char* s) { fTexts[kSShortDate] = s; }
  void SetSThousand(const char* s) { fTexts[kSThousand] = s; }
  void SetSTime(const char* s) { fTexts[kSTime] = s; }

  // The index is not checked, so it must be one of the enumerators.
  int32_t GetNumber(Number n) const { return fNumbers[n]; }
  // Returns a reference into this object: it lasts as long as the object does and shows later
  // changes to the text.
  const RWCString& GetText(Text t) const { return fTexts[t]; }
  void SetNumber(Number n, int32_t v) { fNumbers[n] = v; }
  void SetText(Text t, const char* s) { fTexts[t] = s; }

  // The registry value names and defaults, in field order.
  static const char16_t* const kNumberNames[kNumberCount];
  static const int32_t kNumberDefaults[kNumberCount];
  static const char16_t* const kTextNames[kStringCount];
  static const char* const kTextDefaults[kStringCount];

 private:
  void SetDefaults();
  int32_t fNumbers[kNumberCount];
  RWCString fTexts[kStringCount];
};

// Enters this family's classes (GLocaleInfo, GPMLDescriptor) in the factory.
void RegisterPlatformInfoClasses();
