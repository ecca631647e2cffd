// Optional-media and booklet lists (stored form in optmediacomposite.h).
#include "framework/object/paper/optmediacomposite.h"

#include <new>

#include "framework/object/paper/paperio.h"
#include "framework/object/persist/composite.h"

using kvpaper::Get;
using kvpaper::Put;

// Keeps a list of 16-bit values with a key and a spare word, and gives two attribute classes one
// stored form for it. Both classes let GAttribute handle its part first and then call Save() or
// Restore() on their own fList. One template body serves stream and file, with the Put and Get
// overloads choosing the form. GetAt() answers -1 outside the list.
int16_t GShortValueList::GetAt(int32_t index) const {
  // With three values, index 2 is the last and 3 gives -1. A stored -1 looks the same to the
  // caller, so compare the index with Count() to tell them apart.
  if (index < 0 || static_cast<size_t>(index) >= fValues.size()) return -1;
  return fValues[static_cast<size_t>(index)];
}

// The callers that instantiate this template are the macro bodies below, in the same unit. A call
// from another unit would not find the body.
template <class Out>
void GShortValueList::Save(Out& out) const {
  // Restore() reads in exactly this order. Three values take 4 + 2 + 2 + 4 + 3 * 2 = 18 bytes,
  // which StoreSize() must match with 12 + 2 * 3.
  Put(out, ClassVersion());
  Put(out, fKey);
  Put(out, fSpare);
  Put(out, Count());
  for (int16_t v : fValues) Put(out, v);
}

// The count is outside data: values are appended as they are read, so the
// list never grows beyond the input.
template <class In>
void GShortValueList::Restore(In& in) {
  uint32_t version = 0;
  // The && chain keeps the reads in stored order and stops at the first failure; the version is
  // tested only after key and spare are taken.
  if (!(Get(in, version) && Get(in, fKey) && Get(in, fSpare)) || version > ClassVersion()) return;
  // From here the old values are gone. Input that ends inside the count leaves an empty list; a
  // count of 5 with two values behind it leaves those two.
  fValues.clear();
  uint32_t count = 0;
  if (!Get(in, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    int16_t v = 0;
    if (!Get(in, v)) return;
    fValues.push_back(v);
  }
}

// Both classes are the same list under their own class id.
#define KV_SHORT_LIST_CLASS(X)                                                                     \
  KV_DEFINE_PERSISTENT(X)                                                                          \
  KV_DEFINE_ISKINDOF(X, GAttribute)                                                                \
  X::X() = default;                                                                                \
  X::X(int16_t key, int16_t spare) {                                                               \
    fList.fKey = key;                                                                              \
    fList.fSpare = spare;                                                                          \
  }                                                                                                \
  X::X(const X& other) = default;                                                                  \
  X& X::operator=(const X& other) = default;                                                       \
  X::~X() = default;                                                                               \
  RWspace X::BinaryStoreSize() const { return GAttribute::BinaryStoreSize() + fList.StoreSize(); } \
  void X::RestoreFromStream(RWvistream& s) {                                                       \
    GAttribute::RestoreFromStream(s);                                                              \
    fList.Restore(s);                                                                              \
  }                                                                                                \
  void X::RestoreFromFile(RWFile& f) {                                                             \
    GAttribute::RestoreFromFile(f);                                                                \
    fList.Restore(f);                                                                              \
  }                                                                                                \
  void X::SaveToStream(RWvostream& s) const {                                                      \
    GAttribute::SaveToStream(s);                                                                   \
    fList.Save(s);                                                                                 \
  }                                                                                                \
  void X::SaveToFile(RWFile& f) const {                                                            \
    GAttribute::SaveToFile(f);                                                                     \
    fList.Save(f);                                                                                 \
  }                                                                                                \
  std::unique_ptr<GIterator> X::CreateIterator() { return nullptr; }                               \
  uint32_t X::Accept(GPeripheral*) { return 1; }                                                   \
  bool X::IsEqualTo(const MPersistentObject* other) const {                                        \
    if (other == this) return true;                                                                \
    auto* o = dynamic_cast<const X*>(other);                                                       \
    return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && o->fList == fList;                \
  }

// Equality needs the same class as well as the same list. The key passed to the constructor goes
// to fList, not to the GAttribute base.
KV_SHORT_LIST_CLASS(GOptMediaComposite)
KV_SHORT_LIST_CLASS(GBookletComposite)
