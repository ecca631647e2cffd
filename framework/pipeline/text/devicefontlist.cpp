// Device font descriptions, lists and their composite (stored forms in
// devicefontlist.h).
#include "framework/pipeline/text/devicefontlist.h"

#include <algorithm>
#include <cstring>

#include "framework/object/paper/paperio.h"
#include "framework/object/persist/composite.h"
#include "framework/object/persist/countptr.h"
#include "framework/object/persist/registry.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/chain/persistablenumber.h"

using kvpaper::Get;
using kvpaper::Put;

// Keeps descriptions of device fonts in lists, and the lists under their keys in a composite, and
// moves all three between memory and their stored forms. A list owns its descriptions and two
// lookup tables; the composite delegates its child handling to one inner composite. Streams and
// files share a single save and a single restore template per class, so both forms have the same
// layout. Each restore reads a version first and then the parts in the order in which they were
// saved, so the two templates and the size calculation must change together.
KV_DEFINE_PERSISTENT(GDeviceFontDescription)
KV_DEFINE_ISKINDOF(GDeviceFontDescription, MPersistentObject)
KV_DEFINE_PERSISTENT(GDeviceFontList)
KV_DEFINE_ISKINDOF(GDeviceFontList, MPersistentObject)
KV_DEFINE_PERSISTENT(GDeviceFontListComposite)
KV_DEFINE_ISKINDOF(GDeviceFontListComposite, MPersistentObject)

void RegisterDeviceFontClasses() {
  // A stored reference is restored by making an object from its class id, so this registration has
  // to run before stored lists or composites are read.
  KV_REGISTER_CLASS(GDeviceFontDescription);
  KV_REGISTER_CLASS(GDeviceFontList);
  KV_REGISTER_CLASS(GDeviceFontListComposite);
}

namespace {

// A stored symbol-set count beyond this is a damaged part, not a font.
constexpr uint32_t kMaxSymbolSets = 0x10000;
// The same kind of bound for a list's font count; a count of exactly 0x10000 still passes.
constexpr uint32_t kMaxFonts = 0x10000;

// The paired overloads give streams and files one call shape, so that the SaveOwn and RestoreOwn
// templates compile for both.
void PutBlock(RWvostream& s, const char* data, size_t n) { s.put(data, n); }
void PutBlock(RWFile& f, const char* data, size_t n) { f.Write(data, n); }
// A stream reports a short read only through its fail state, so that state is turned into the
// result the file overload gives directly.
bool GetBlock(RWvistream& s, char* data, size_t n) {
  s.get(data, n);
  return !s.fail();
}
bool GetBlock(RWFile& f, char* data, size_t n) { return f.Read(data, n); }

MAssociationList* CopyTable(const MAssociationList* table) {
  return table ? new MAssociationList(*table) : nullptr;
}

}  // namespace

// --- Font sources

namespace {
// The list keys do not follow the kinds: kind 2 has key 420 but kind 4 has 418, and the keys jump
// from 423 to 428 between kinds 7 and 8. A key therefore has to be looked up here, not calculated
// from the kind.
constexpr GFontSource kFontSources[] = {
    {0, "ROMAddOnFonts1", 416, 1}, {1, "ROMAddOnFonts2", 417, 1}, {2, "DiskFonts1", 420, 2},
    {3, "DiskFonts2", 421, 2},     {4, "FlashFonts1", 418, 3},    {5, "FlashFonts2", 419, 3},
    {6, "DIMMFonts1", 422, 4},     {7, "DIMMFonts2", 423, 4},     {8, "DIMMFonts3", 428, 4},
    {9, "DIMMFonts4", 429, 4},
};
}  // namespace

// The answer points into the constant table, so it stays valid and must not be freed. A kind
// outside 0 to 9 gives null.
const GFontSource* FindFontSourceByKind(int32_t kind) {
  for (const GFontSource& source : kFontSources) {
    if (source.kind == kind) return &source;
  }
  return nullptr;
}

// The reverse search: key 428 finds kind 8, while 424, which no entry has, gives null.
const GFontSource* FindFontSourceByKey(uint32_t listKey) {
  for (const GFontSource& source : kFontSources) {
    if (source.listKey == listKey) return &source;
  }
  return nullptr;
}

// --- GSymbolSetVector

GSymbolSetVector::GSymbolSetVector(const std::vector<uint32_t>& values) : GSymbolSetVector() {
  for (uint32_t v : values) Append(v);
}

// When the buffer is full it is enlarged by one fixed step before the push, so push_back itself
// does not have to reallocate. Duplicates are accepted and the order of insertion is kept.
void GSymbolSetVector::Append(uint32_t value) {
  if (fValues.size() == fValues.capacity()) fValues.reserve(fValues.capacity() + kCapacityStep);
  fValues.push_back(value);
}

// Answers the first position only: in {5, 7, 7} the value 7 gives 1, and 9 gives -1.
int32_t GSymbolSetVector::IndexOf(uint32_t value) const {
  auto it = std::find(fValues.begin(), fValues.end(), value);
  return it == fValues.end() ? -1 : static_cast<int32_t>(it - fValues.begin());
}

uint32_t GSymbolSetVector::Occurrences(uint32_t value) const {
  return static_cast<uint32_t>(std::count(fValues.begin(), fValues.end(), value));
}

// Takes out one occurrence and closes the gap, so {7, 5, 7} without its first 7 becomes {5, 7}.
// The result tells whether there was one.
int32_t GSymbolSetVector::RemoveFirst(uint32_t value) {
  auto it = std::find(fValues.begin(), fValues.end(), value);
  if (it == fValues.end()) return 0;
  fValues.erase(it);
  return 1;
}

// Answers how many entries went, 0 when the value was absent.
uint32_t GSymbolSetVector::RemoveAll(uint32_t value) {
  return static_cast<uint32_t>(std::erase(fValues, value));
}

void GSymbolSetVector::Reset() {
  // Swapping with an empty temporary gives the old buffer back, which clear() would not do; the
  // vector then starts again with room for one step.
  std::vector<uint32_t>().swap(fValues);
  fValues.reserve(kCapacityStep);
}

// --- GDeviceFontDescription

GDeviceFontDescription::GDeviceFontDescription() = default;

GDeviceFontDescription::GDeviceFontDescription(
    const RWCString& typeface, const RWCString& deviceName, int32_t nativeSymbolSet,
    const std::vector<uint32_t>& symbolSets, uint16_t weight, int32_t italic, int32_t classCode,
    int32_t classFlag, int32_t scalable, int16_t pointSize, uint16_t tableCode, int32_t storageKind)
    : fTypeface(typeface),
      fDeviceName(deviceName),
      fNativeSymbolSet(nativeSymbolSet),
      fSymbolSets(symbolSets),
      fWeight(weight),
      fItalic(italic),
      fClassCode(classCode),
      fClassFlag(classFlag),
      fScalable(scalable),
      fPointSize(pointSize),
      fTableCode(tableCode),
      fStorageKind(storageKind) {}

// Copying goes through the assignment, so both share one list of members. A new field must be
// added there as well as to SaveOwn, RestoreOwn, BinaryStoreSize and IsEqualTo.
GDeviceFontDescription::GDeviceFontDescription(const GDeviceFontDescription& other)
    : MPersistentObject(other) {
  *this = other;
}

GDeviceFontDescription& GDeviceFontDescription::operator=(const GDeviceFontDescription& other) {
  // Needed for more than speed: the Reset below would empty the symbol sets of a description
  // assigned to itself before they were copied.
  if (this == &other) return *this;
  MPersistentObject::operator=(other);
  fTypeface = other.fTypeface;
  fDeviceName = other.fDeviceName;
  fNativeSymbolSet = other.fNativeSymbolSet;
  fSymbolSets.Reset();
  for (uint32_t v : other.fSymbolSets.Values()) fSymbolSets.Append(v);
  fWeight = other.fWeight;
  fItalic = other.fItalic;
  fClassCode = other.fClassCode;
  fClassFlag = other.fClassFlag;
  fScalable = other.fScalable;
  fPointSize = other.fPointSize;
  fTableCode = other.fTableCode;
  fStorageKind = other.fStorageKind;
  return *this;
}

GDeviceFontDescription::~GDeviceFontDescription() = default;

// The 46 bytes are 38 for the version, the set count and the numeric fields, plus a 4-byte length
// for each of the two strings. A typeface of 10 characters, a device name of 5 and 3 symbol sets
// add 46 + 10 + 5 + 12 = 73 bytes to the base part.
RWspace GDeviceFontDescription::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 46 + static_cast<RWspace>(fTypeface.length()) +
         static_cast<RWspace>(fDeviceName.length()) + 4 * static_cast<RWspace>(fSymbolSets.Count());
}

template <class Out>
void GDeviceFontDescription::SaveOwn(Out& out) const {
  Put(out, ClassVersion());
  Put(out, fTypeface);
  Put(out, fDeviceName);
  Put(out, fNativeSymbolSet);
  Put(out, fSymbolSets.Count());
  const std::vector<uint32_t>& sets = fSymbolSets.Values();
  std::vector<char> block(4 * sets.size());
  // Each value is written lowest byte first whatever the machine's byte order: 0x0115 becomes 15
  // 01 00 00. RestoreOwn puts the bytes together by the same rule.
  for (size_t i = 0; i < sets.size(); ++i)
    for (size_t b = 0; b < 4; ++b) block[4 * i + b] = static_cast<char>(sets[i] >> (8 * b));
  PutBlock(out, block.data(), block.size());
  Put(out, fWeight);
  Put(out, fItalic);
  Put(out, fClassCode);
  Put(out, fClassFlag);
  Put(out, fScalable);
  Put(out, fPointSize);
  Put(out, fTableCode);
  Put(out, fStorageKind);
}

template <class In>
void GDeviceFontDescription::RestoreOwn(In& in) {
  uint32_t version = 0;
  // A failed read or version 0 ends the restore before any field of this class has been touched.
  if (!Get(in, version) || version == 0) return;
  uint32_t count = 0;
  if (!(Get(in, fTypeface) && Get(in, fDeviceName) && Get(in, fNativeSymbolSet) && Get(in, count)))
    return;
  fSymbolSets.Reset();
  // The count comes from the input, so it is checked before it sizes the buffer; the largest
  // accepted count needs 4 * 0x10000 = 262144 bytes.
  if (count > kMaxSymbolSets) {
    RWRejectObject(in);
    return;
  }
  std::vector<char> block(4 * static_cast<size_t>(count));
  if (!GetBlock(in, block.data(), block.size())) return;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t v = 0;
    // The step through uint8_t stops sign extension where char is signed: a byte 0x80 would
    // otherwise widen to 0xFFFFFF80 and spoil the higher bytes.
    for (size_t b = 0; b < 4; ++b)
      v |= static_cast<uint32_t>(static_cast<uint8_t>(block[4 * i + b])) << (8 * b);
    fSymbolSets.Append(v);
  }
  if (!(Get(in, fWeight) && Get(in, fItalic) && Get(in, fClassCode) && Get(in, fClassFlag) &&
        Get(in, fScalable) && Get(in, fPointSize)))
    return;
  // Version 1 ends before these two fields. Zeroing them first keeps an object that is restored
  // again from holding on to its earlier values.
  fTableCode = 0;
  fStorageKind = 0;
  if (version >= 2) {
    Get(in, fTableCode);
    Get(in, fStorageKind);
  }
}

void GDeviceFontDescription::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  SaveOwn(s);
}
void GDeviceFontDescription::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  SaveOwn(f);
}
void GDeviceFontDescription::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  RestoreOwn(s);
}
void GDeviceFontDescription::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  RestoreOwn(f);
}

// The class ids are compared before the cast, which is what makes the static_cast valid. Symbol
// sets are compared as sequences, so {1, 2} and {2, 1} differ.
bool GDeviceFontDescription::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = static_cast<const GDeviceFontDescription*>(other);
  return fTypeface == o->fTypeface && fDeviceName == o->fDeviceName &&
         fNativeSymbolSet == o->fNativeSymbolSet && fWeight == o->fWeight &&
         fItalic == o->fItalic && fClassCode == o->fClassCode && fClassFlag == o->fClassFlag &&
         fScalable == o->fScalable && fPointSize == o->fPointSize && fTableCode == o->fTableCode &&
         fStorageKind == o->fStorageKind && fSymbolSets.Values() == o->fSymbolSets.Values();
}

// --- GDeviceFontList

GDeviceFontList::GDeviceFontList() = default;
GDeviceFontList::GDeviceFontList(const uint32_t* key) : MPersistentObject(key) {}
GDeviceFontList::GDeviceFontList(const GDeviceFontList& other) : MPersistentObject(other) {
  CopyContents(other);
}

GDeviceFontList& GDeviceFontList::operator=(const GDeviceFontList& other) {
  if (this == &other) return *this;
  MPersistentObject::operator=(other);
  CopyContents(other);
  return *this;
}

GDeviceFontList::~GDeviceFontList() = default;

// Every font is copied into a new description, so the two lists share none. The fonts of this list
// are cleared before the other's are read, so a list must not be passed to itself; the assignment
// operator checks for that.
void GDeviceFontList::CopyContents(const GDeviceFontList& other) {
  fCodeTable.reset(CopyTable(other.fCodeTable.get()));
  fValueTable.reset(CopyTable(other.fValueTable.get()));
  fFonts.clear();
  for (const auto& font : other.fFonts)
    fFonts.push_back(std::make_unique<GDeviceFontDescription>(*font));
  fStamp = other.fStamp;
}

// The list stores its own copy; the caller keeps the description passed in.
void GDeviceFontList::AddFont(const GDeviceFontDescription& description) {
  fFonts.push_back(std::make_unique<GDeviceFontDescription>(description));
}

// Copies the font out, so later changes to the list do not reach the caller. An index at or past
// the end answers 0 and leaves the description untouched.
int GDeviceFontList::GetFontAt(uint32_t index, GDeviceFontDescription& description) const {
  if (index >= fFonts.size()) return 0;
  description = *fFonts[index];
  return 1;
}

// Answers the first font in list order that the predicate accepts; a null predicate accepts none.
// The pointer handed out still belongs to the list: adding fonts leaves it valid, but clearing,
// assigning or restoring the list ends it. On a miss *found is not written, so the caller should
// go by the result.
int GDeviceFontList::FindFontIf(Predicate predicate, void* user,
                                const GDeviceFontDescription** found) const {
  for (const auto& font : fFonts)
    if (predicate && predicate(*font, user)) {
      if (found) *found = font.get();
      return 1;
    }
  return 0;
}

namespace {

// Wraps the number in a key object because the table searches by object. A missing table, a
// missing entry and a value that is not a string attribute all give null. The text returned
// belongs to the table's attribute, so it must not be used after the table is replaced or cleared.
const char* Lookup(MAssociationList* table, uint32_t value) {
  if (!table) return nullptr;
  GPersistableULong key(value);
  MPersistentAssociation* a = table->Find(&key);
  auto* text = a ? dynamic_cast<GStringAttribute*>(a->GetValue()) : nullptr;
  return text ? text->GetString().data() : nullptr;
}

}  // namespace

// Only the low 16 bits select the entry, so 0x1000A finds the same text as 0x000A; LookupByValue
// searches with all 32 bits.
const char* GDeviceFontList::LookupByCode(uint32_t code) const {
  return Lookup(fCodeTable.get(), code & 0xFFFF);
}
const char* GDeviceFontList::LookupByValue(uint32_t value) const {
  return Lookup(fValueTable.get(), value);
}

// Both setters take ownership and delete the table held before, so the argument must be a heap
// object that nothing else will delete. Null just removes the table.
void GDeviceFontList::SetCodeTable(MAssociationList* table) { fCodeTable.reset(table); }
void GDeviceFontList::SetValueTable(MAssociationList* table) { fValueTable.reset(table); }

// Empties the contents only; the list's key stays, so it can be filled again under the same key.
void GDeviceFontList::Clear() {
  fFonts.clear();
  fStamp = 0;
  fCodeTable.reset();
  fValueTable.reset();
}

// The 8 bytes are the version and the font count, the 4 are the stamp. Both tables are counted
// even when null, because SaveOwn writes a reference for each in either case.
RWspace GDeviceFontList::BinaryStoreSize() const {
  RWspace size = MPersistentObject::BinaryStoreSize() + 8 + 4;
  for (const auto& font : fFonts) size += RWReferenceStoreSize(font.get());
  return size + RWReferenceStoreSize(fCodeTable.get()) + RWReferenceStoreSize(fValueTable.get());
}

template <class Out>
void GDeviceFontList::SaveOwn(Out& out) const {
  Put(out, ClassVersion());
  Put(out, static_cast<uint32_t>(fFonts.size()));
  for (const auto& font : fFonts) RWWriteObject(out, font.get());
  Put(out, fStamp);
  // The tables are written unconditionally, null or not, since the restore of version 3 expects
  // exactly two references here.
  RWWriteObject(out, fCodeTable.get());
  RWWriteObject(out, fValueTable.get());
}

template <class In>
void GDeviceFontList::RestoreOwn(In& in) {
  uint32_t version = 0;
  if (!Get(in, version) || version == 0) return;
  // The old fonts go once a usable version has been read, so a restore that fails later leaves the
  // fonts read so far, not the earlier ones.
  fFonts.clear();
  uint32_t count = 0;
  if (!Get(in, count)) return;
  if (count > kMaxFonts) {
    RWRejectObject(in);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    // The handle keeps the object read only for this pass, and AddFont stores a copy of it. A null
    // reference is skipped, so the list can end up with fewer fonts than the stored count.
    GCountedPtr held = kvpaper::ReadHeld<GDeviceFontDescription>(in);
    if (kvpaper::Failed(in)) return;
    if (auto* font = dynamic_cast<GDeviceFontDescription*>(held.Get())) AddFont(*font);
  }
  // The form grew by version: 1 has the fonts only, 2 adds the stamp, 3 adds the two tables. Stamp
  // and tables are reset first, so a shorter form does not leave values from before the restore.
  fStamp = 0;
  if (version >= 2) Get(in, fStamp);
  fCodeTable.reset();
  fValueTable.reset();
  if (version >= 3) {
    // Only association lists are taken as tables; anything else is refused.
    for (std::unique_ptr<MAssociationList>* table : {&fCodeTable, &fValueTable}) {
      GCountedPtr held = kvpaper::ReadHeld<MAssociationList>(in);
      if (kvpaper::Failed(in)) return;
      // The table is moved out of the handle into the list's ownership. The cast is unchecked and
      // relies on ReadHeld having admitted only an association list.
      if (held.Get()) table->reset(static_cast<MAssociationList*>(kvpaper::TakeFromHandle(held)));
    }
  }
}

void GDeviceFontList::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  SaveOwn(s);
}
void GDeviceFontList::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  SaveOwn(f);
}
void GDeviceFontList::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  RestoreOwn(s);
}
void GDeviceFontList::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  RestoreOwn(f);
}

// Fonts are compared pairwise by position, so the same fonts in another order make the lists
// unequal. Two absent tables are equal; an absent one and a present one are not, even if the
// latter is empty.
bool GDeviceFontList::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = static_cast<const GDeviceFontList*>(other);
  auto sameTable = [](const MAssociationList* a, const MAssociationList* b) {
    return a == b || (a && b && a->IsEqualTo(b));
  };
  if (!sameTable(fCodeTable.get(), o->fCodeTable.get()) ||
      !sameTable(fValueTable.get(), o->fValueTable.get()) || fFonts.size() != o->fFonts.size())
    return false;
  for (size_t i = 0; i < fFonts.size(); ++i)
    if (!fFonts[i]->IsEqualTo(o->fFonts[i].get())) return false;
  return true;
}

// --- GDeviceFontListComposite

GDeviceFontListComposite::GDeviceFontListComposite()
    : fMember(std::make_unique<MPersistentComposite>()) {
  // The constructors make the inner composite, and afterwards only its children change, so the
  // other methods use fMember without a null check.
  SetKey(kDefaultKey);
}

GDeviceFontListComposite::GDeviceFontListComposite(const GDeviceFontListComposite& other)
    : MPersistentObject(), fMember(std::make_unique<MPersistentComposite>()) {
  *fMember = *other.fMember;
}

GDeviceFontListComposite& GDeviceFontListComposite::operator=(
    const GDeviceFontListComposite& other) {
  if (this == &other) return *this;
  // The present lists are removed first, so the result holds the other's lists and not a mixture
  // of both.
  fMember->RemoveAllChildren();
  *fMember = *other.fMember;
  return *this;
}

GDeviceFontListComposite::~GDeviceFontListComposite() = default;

std::unique_ptr<GIterator> GDeviceFontListComposite::CreateIterator() {
  return fMember->CreateIterator();
}
void GDeviceFontListComposite::AddChild(MPersistentObject* list) { fMember->AddChild(list); }
void GDeviceFontListComposite::InsertChildFirst(MPersistentObject* list) {
  fMember->InsertChildFirst(list);
}
MPersistentObject* GDeviceFontListComposite::RemoveChild(const uint32_t* key) {
  return fMember->RemoveDescendantByKey(key);
}
int GDeviceFontListComposite::ReplaceChild(const uint32_t* key, const MPersistentObject* list) {
  return fMember->ReplaceDescendantByKey(key, list);
}
MPersistentObject* GDeviceFontListComposite::FindChild(const uint32_t* key) {
  return fMember->FindByKey(key);
}
uint32_t GDeviceFontListComposite::ListCount() const { return fMember->Count(); }
void GDeviceFontListComposite::RemoveAll() { fMember->RemoveAllChildren(); }

// Adds a deep copy of each list without looking for its key here; MergeFonts is the one that
// replaces lists with equal keys.
void GDeviceFontListComposite::AddAll(GDeviceFontListComposite& other) {
  std::unique_ptr<GIterator> it = other.CreateIterator();
  while (it->Next())
    if (MPersistentObject* list = it->Current()) AddChild(list->DeepCopy());
}

void GDeviceFontListComposite::MergeFonts(GDeviceFontListComposite& other) {
  std::unique_ptr<GIterator> it = other.CreateIterator();
  while (it->Next()) {
    MPersistentObject* list = it->Current();
    if (!list) continue;
    uint32_t key = list->GetKey();
    // A list with a known key is replaced where it stands, and a new one goes to the front as a
    // copy. Merging {420, 422} into {418, 420} gives {422, 418, 420} with the other's 420. Several
    // new lists end up in reverse order, since each goes before the last.
    if (!ReplaceChild(&key, list)) InsertChildFirst(list->DeepCopy());
  }
}

// The lists that came with the plain copy are removed and deep copies put in their place, so
// changing a list in the result does not change this composite. The caller owns the result.
GDeviceFontListComposite* GDeviceFontListComposite::DeepCopyLists() const {
  auto* copy = Copy();
  copy->fMember->RemoveAllChildren();
  std::unique_ptr<GIterator> it = fMember->CreateIterator();
  while (it->Next())
    if (MPersistentObject* list = it->Current()) copy->fMember->AddChild(list->DeepCopy());
  return copy;
}

// The 4 bytes are the version word; the inner composite follows as one reference.
RWspace GDeviceFontListComposite::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 4 + RWReferenceStoreSize(fMember.get());
}

template <class Out>
void GDeviceFontListComposite::SaveOwn(Out& out) const {
  Put(out, uint32_t{1});
  RWWriteObject(out, fMember.get());
}

template <class In>
void GDeviceFontListComposite::RestoreOwn(In& in) {
  uint32_t version = 0;
  if (!Get(in, version) || version != 1) return;
  // The old lists are dropped before the member is read, so a read that yields no object leaves
  // the composite empty. A version other than 1 returns earlier and leaves the lists as they were.
  fMember->RemoveAllChildren();
  GCountedPtr held = kvpaper::ReadHeld<MPersistentComposite>(in);
  MPersistentObject* read = held.Get();
  if (!read) return;
  // Only font lists are kept from the member read.
  std::unique_ptr<GIterator> it = read->CreateIterator();
  // Copies are added because the composite just read, and its children with it, belong to the
  // handle, which lets go of them at the end of this method.
  while (it->Next())
    if (auto* list = dynamic_cast<GDeviceFontList*>(it->Current()))
      fMember->AddChild(list->DeepCopy());
}

void GDeviceFontListComposite::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  SaveOwn(s);
}
void GDeviceFontListComposite::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  SaveOwn(f);
}
void GDeviceFontListComposite::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  RestoreOwn(s);
}
void GDeviceFontListComposite::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  RestoreOwn(f);
}

// After the class and base checks the comparison is left to the two inner composites, whose
// negative answer is turned round here.
bool GDeviceFontListComposite::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  return !fMember->IsNotEqualTo(static_cast<const GDeviceFontListComposite*>(other)->fMember.get());
}
