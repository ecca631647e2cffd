// Two small list attributes of the paper model: the paper ids a tray
// accepts (GOptMediaComposite) and the booklet layout codes allowed with a
// paper size (GBookletComposite).
//
// Stored part of both, after the GAttribute part (binary stream and file
// alike):
//   version:u32 (2) key:i16 spare:i16 count:u32 value:i16{count}
// Key and spare are read at every version; a version above 2 then ends
// the part and the old list stays.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/object/settings/attribute.h"

// The list and its stored form, shared by both classes.
class GShortValueList {
 public:
  static uint32_t ClassVersion() { return 2; }

  int16_t GetKey() const { return fKey; }
  uint32_t Count() const { return static_cast<uint32_t>(fValues.size()); }
  int16_t GetAt(int32_t index) const;  // -1 outside the list
  void Add(int16_t value) { fValues.push_back(value); }
  bool operator==(const GShortValueList& o) const { return fKey == o.fKey && fValues == o.fValues; }

  RWspace StoreSize() const { return 12 + 2 * Count(); }
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  int16_t fKey = 0;
  int16_t fSpare = 0;
  std::vector<int16_t> fValues;
};

class GOptMediaComposite : public GAttribute {
  KV_DECLARE_PERSISTENT(GOptMediaComposite)

 public:
  GOptMediaComposite();
  GOptMediaComposite(int16_t key, int16_t spare);
  GOptMediaComposite(const GOptMediaComposite& other);
  GOptMediaComposite& operator=(const GOptMediaComposite& other);
  ~GOptMediaComposite() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 796, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // spare ignored
  std::unique_ptr<GIterator> CreateIterator() override;           // null: no attribute children
  uint32_t Accept(GPeripheral* peripheral) override;              // no handler: 1

  // The tray id the list belongs to (not the attribute's key).
  int16_t GetKey() const { return fList.GetKey(); }
  uint32_t Count() const override { return fList.Count(); }
  int16_t GetAt(int32_t index) const { return fList.GetAt(index); }
  void Add(int16_t paperId) { fList.Add(paperId); }

 private:
  GShortValueList fList;
};

class GBookletComposite : public GAttribute {
  KV_DECLARE_PERSISTENT(GBookletComposite)

 public:
  GBookletComposite();
  GBookletComposite(int16_t key, int16_t spare);
  GBookletComposite(const GBookletComposite& other);
  GBookletComposite& operator=(const GBookletComposite& other);
  ~GBookletComposite() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 794, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // spare ignored
  std::unique_ptr<GIterator> CreateIterator() override;           // null: no attribute children
  uint32_t Accept(GPeripheral* peripheral) override;              // no handler: 1

  // The paper id the list belongs to (not the attribute's key).
  int16_t GetKey() const { return fList.GetKey(); }
  uint32_t Count() const override { return fList.Count(); }
  int16_t GetAt(int32_t index) const { return fList.GetAt(index); }
  void AddPair(int16_t first, int16_t second) {
    fList.Add(first);
    fList.Add(second);
  }

 private:
  GShortValueList fList;
};
