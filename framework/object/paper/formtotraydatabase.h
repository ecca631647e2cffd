// The form-to-tray database: which form (paper id) and paper type the user
// has loaded in each input tray, one association per tray.
//
// Stored parts, after the GAttribute part (binary stream and file alike):
//   GFormToTrayDatabase     version:u32 (1) association-composite-part
//   GFormToTrayAssociation  version:u32 (1) form-reference tray-reference
//                           type-reference name (wide)
// The composite part is the member composite's own save (its attribute
// part, count and children), not an object reference. The three values are
// GValueAttribute references. A version other than 1 ends the part after
// the version word and the object keeps its values.
#pragma once

#include <cstdint>

#include "framework/object/persist/countptr.h"
#include "framework/object/settings/attributecomposite.h"
#include "platform/rw/tvordvec.h"
#include "platform/rw/wstring.h"

// Paper type "Unspecified" (its display string's resource id).
inline constexpr int16_t kUnspecifiedPaperType = 11913;

class GFormToTrayAssociation : public GAttribute {
  KV_DECLARE_PERSISTENT(GFormToTrayAssociation)

 public:
  GFormToTrayAssociation();  // values 0, empty name
  GFormToTrayAssociation(int16_t tray, int16_t form, int16_t type);
  GFormToTrayAssociation(int16_t tray, int16_t form, int16_t type, const RWWString& name);
  GFormToTrayAssociation(const GFormToTrayAssociation& other);  // copies the values and the name
  GFormToTrayAssociation& operator=(const GFormToTrayAssociation& other);
  ~GFormToTrayAssociation() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1013, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // no handler: 1

  int16_t GetTray() const;
  int16_t GetForm() const;
  int16_t GetType() const;
  const RWWString& GetName() const { return fName; }

 private:
  template <class In>
  void RestoreOwn(In& in);
  template <class Out>
  void SaveOwn(Out& out) const;

  // Each always a GValueAttribute with key 0; counted because a restore
  // enters them in the stream's object table.
  GCountedPtr fForm;
  GCountedPtr fTray;
  GCountedPtr fType;
  RWWString fName;
};

using GTrayIdList = RWTValOrderedVector<int16_t>;

class GFormToTrayDatabase : public GAttribute {
  KV_DECLARE_PERSISTENT(GFormToTrayDatabase)

 public:
  GFormToTrayDatabase();
  explicit GFormToTrayDatabase(const uint32_t* key);
  GFormToTrayDatabase(const GFormToTrayDatabase& other);  // shares the associations
  GFormToTrayDatabase& operator=(const GFormToTrayDatabase& other);
  ~GFormToTrayDatabase() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 1012, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // the defaults are not compared
  uint32_t Accept(GPeripheral* peripheral) override;              // no handler: 1

  int16_t GetDefaultType() const { return fDefaultType; }
  int16_t GetDefaultForm() const { return fDefaultForm; }
  GAttributeComposite& GetAssociations() { return fAssociations; }
  const GAttributeComposite& GetAssociations() const { return fAssociations; }

  using GAttribute::Assign;
  // Each first drops the tray's association, then appends the new one.
  void Assign(int16_t tray, int16_t form, int16_t type);
  void AssignNamed(int16_t tray, int16_t form, int16_t type, const char* name);
  void ResetTray(int16_t tray);  // the default form and type
  int Unassign(int16_t tray);    // non-zero when the tray had an association
  void Clear();
  void CollectTrays(GTrayIdList& trays) const;  // appends, in order

  // The first association in order that matches decides.
  int16_t GetFormForTray(int16_t tray) const;
  int16_t GetTypeForTray(int16_t tray) const;
  int16_t GetTypeForForm(int16_t form) const;
  int16_t GetFormForType(int16_t type) const;
  int16_t FirstAssignedForm() const;
  int16_t FirstAssignedType() const;
  // Some association holds a form or a type other than the defaults.
  bool HasAssignments() const;
  bool HasTray(int16_t tray) const;
  bool HasForm(int16_t form) const;
  bool HasType(int16_t type) const;
  bool HasFormAndType(int16_t form, int16_t type) const;
  bool HasFormNamed(int16_t form, const RWWString& name) const;

 private:
  template <class Pred>
  const GFormToTrayAssociation* FindFirst(Pred pred) const;
  void Append(GFormToTrayAssociation* association);
  bool RemoveTray(int16_t tray);

  int16_t fDefaultType = kUnspecifiedPaperType;
  int16_t fDefaultForm = 0;
  GAttributeComposite fAssociations;
};
