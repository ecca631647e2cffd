// The printer's resident fonts as the driver knows them: one description
// per font, one list per font source, and the composite of all lists kept
// under key 414 of the printer's configuration.
//
// Stored parts, after the root part (file and virtual stream alike):
//   GDeviceFontDescription  version:u32 (2) typeface device-name
//                           native-set:i32 n:u32 sets:(n x u32 as one byte
//                           block) weight:u16 italic:i32 class:i32
//                           class-flag:i32 scalable:i32 point-size:i16
//                           [v2: table-code:u16 storage:i32]
//   GDeviceFontList         version:u32 (3) n:u32 description-reference{n}
//                           [v2: stamp:u32] [v3: code-table-reference
//                           value-table-reference]
//   GDeviceFontListComposite version:u32 (1) member-composite-reference
// A version word 0 (any other than 1 for the composite) ends the part and
// keeps the object as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/object/persist/persist.h"
#include "platform/rw/cstring.h"

class MAssociationList;
class MPersistentComposite;

// The symbol sets of a device font, in order. Capacity starts at 64 values
// and grows by 64.
class GSymbolSetVector {
 public:
  static constexpr size_t kCapacityStep = 64;

  GSymbolSetVector() { fValues.reserve(kCapacityStep); }
  explicit GSymbolSetVector(const std::vector<uint32_t>& values);

  void Append(uint32_t value);
  // The first position of the value, or -1.
  int32_t IndexOf(uint32_t value) const;
  uint32_t Occurrences(uint32_t value) const;
  // Whether a value was removed.
  int32_t RemoveFirst(uint32_t value);
  // The number of values removed.
  uint32_t RemoveAll(uint32_t value);
  // Empty, with the starting capacity.
  void Reset();
  uint32_t Count() const { return static_cast<uint32_t>(fValues.size()); }
  size_t Capacity() const { return fValues.capacity(); }
  const std::vector<uint32_t>& Values() const { return fValues; }

 private:
  std::vector<uint32_t> fValues;
};

// The printer's font sources: where each kind's list is kept and what
// storage its fonts have.
struct GFontSource {
  int32_t kind;
  const char* name;
  uint32_t listKey;
  int32_t storageKind;
};
// The source of a kind (0 to 9), or of a list key; null for another.
const GFontSource* FindFontSourceByKind(int32_t kind);
const GFontSource* FindFontSourceByKey(uint32_t listKey);

class GDeviceFontDescription : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GDeviceFontDescription)

 public:
  static uint32_t ClassVersion() { return 2; }

  GDeviceFontDescription();
  GDeviceFontDescription(const RWCString& typeface, const RWCString& deviceName,
                         int32_t nativeSymbolSet, const std::vector<uint32_t>& symbolSets,
                         uint16_t weight, int32_t italic, int32_t classCode, int32_t classFlag,
                         int32_t scalable, int16_t pointSize, uint16_t tableCode,
                         int32_t storageKind);
  GDeviceFontDescription(const GDeviceFontDescription& other);
  GDeviceFontDescription& operator=(const GDeviceFontDescription& other);
  ~GDeviceFontDescription() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 855, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  const RWCString& GetTypeface() const { return fTypeface; }
  const RWCString& GetDeviceName() const { return fDeviceName; }
  int32_t GetNativeSymbolSet() const { return fNativeSymbolSet; }
  const std::vector<uint32_t>& GetSymbolSets() const { return fSymbolSets.Values(); }
  const GSymbolSetVector& GetSymbolSetVector() const { return fSymbolSets; }
  uint16_t GetWeight() const { return fWeight; }
  int32_t IsItalic() const { return fItalic; }
  int32_t GetClassCode() const { return fClassCode; }
  int32_t GetClassFlag() const { return fClassFlag; }
  int32_t IsScalable() const { return fScalable; }
  int16_t GetPointSize() const { return fPointSize; }
  uint16_t GetTableCode() const { return fTableCode; }
  int32_t GetStorageKind() const { return fStorageKind; }

 private:
  template <class Out>
  void SaveOwn(Out& out) const;
  template <class In>
  void RestoreOwn(In& in);

  RWCString fTypeface;
  RWCString fDeviceName;
  int32_t fNativeSymbolSet = 0;
  GSymbolSetVector fSymbolSets;
  uint16_t fWeight = 0;
  int32_t fItalic = 0;
  int32_t fClassCode = 0;
  int32_t fClassFlag = 0;
  int32_t fScalable = 0;
  int16_t fPointSize = 0;
  uint16_t fTableCode = 0;
  int32_t fStorageKind = 0;
};

class GDeviceFontList : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GDeviceFontList)

 public:
  static uint32_t ClassVersion() { return 3; }
  using Predicate = int (*)(const GDeviceFontDescription& description, void* user);

  GDeviceFontList();
  explicit GDeviceFontList(const uint32_t* key);
  GDeviceFontList(const GDeviceFontList& other);  // the tables' associations are shared
  GDeviceFontList& operator=(const GDeviceFontList& other);
  ~GDeviceFontList() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 856, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // the stamp is not compared

  void AddFont(const GDeviceFontDescription& description);  // appends a copy
  uint32_t GetCount() const { return static_cast<uint32_t>(fFonts.size()); }
  // Assigns the description at the index; 0 (and nothing changed) past the end.
  int GetFontAt(uint32_t index, GDeviceFontDescription& description) const;
  // The first description the predicate accepts, left in *found; 0 when none.
  virtual int FindFontIf(Predicate predicate, void* user,
                         const GDeviceFontDescription** found) const;
  // The selection text of the code's low 16 bits (or the whole value), or null.
  const char* LookupByCode(uint32_t code) const;
  const char* LookupByValue(uint32_t value) const;
  uint32_t GetStamp() const { return fStamp; }
  void SetStamp(uint32_t stamp) { fStamp = stamp; }
  void SetCodeTable(MAssociationList* table);  // taken over; null allowed
  void SetValueTable(MAssociationList* table);
  void Clear();

 private:
  void CopyContents(const GDeviceFontList& other);
  template <class Out>
  void SaveOwn(Out& out) const;
  template <class In>
  void RestoreOwn(In& in);

  std::vector<std::unique_ptr<GDeviceFontDescription>> fFonts;
  uint32_t fStamp = 0;
  std::unique_ptr<MAssociationList> fCodeTable;
  std::unique_ptr<MAssociationList> fValueTable;
};

class GDeviceFontListComposite : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GDeviceFontListComposite)

 public:
  static constexpr uint32_t kDefaultKey = 414;

  GDeviceFontListComposite();                                       // key 414
  GDeviceFontListComposite(const GDeviceFontListComposite& other);  // key 0, the lists shared
  GDeviceFontListComposite& operator=(const GDeviceFontListComposite& other);
  ~GDeviceFontListComposite() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 873, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  // Over the lists; the composite's own search and child operations stay the
  // root's, so a search of the configuration stops at the composite.
  std::unique_ptr<GIterator> CreateIterator() override;

  void AddChild(MPersistentObject* list) override;
  void InsertChildFirst(MPersistentObject* list) override;
  MPersistentObject* RemoveChild(const uint32_t* key);  // the caller owns the answer
  int ReplaceChild(const uint32_t* key, const MPersistentObject* list);
  MPersistentObject* FindChild(const uint32_t* key);
  uint32_t ListCount() const;
  void RemoveAll();
  // Appends a deep copy of each of the other's lists.
  void AddAll(GDeviceFontListComposite& other);
  // Each of the other's lists replaces the list with its key, or goes first
  // (a deep copy) when there is none; lists only this one has stay.
  void MergeFonts(GDeviceFontListComposite& other);
  // A copy whose lists are deep copies (the caller owns it).
  GDeviceFontListComposite* DeepCopyLists() const;

 private:
  template <class Out>
  void SaveOwn(Out& out) const;
  template <class In>
  void RestoreOwn(In& in);

  std::unique_ptr<MPersistentComposite> fMember;
};

// Enters the three classes in the class factory.
void RegisterDeviceFontClasses();
