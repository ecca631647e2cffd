// The settings-tree codec: writing, and the default tree that reading
// completes trees from. Reading is in setcodecread.cpp.
#include "driverui/codec/setcodec.h"

#include <memory>
#include <vector>

#include "framework/object/os/gfileinstream.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/displaystring.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/rw/collect.h"
#include "platform/rw/vstream.h"
#include "support/lebytes.h"

using namespace kvkeys;

namespace {

using namespace settingscodec;

// Writes a settings tree as the compact stream and builds the default tree that reading falls back
// on. WriteTree sets the id width, writes the preamble and passes the root to WriteComposite,
// which sends its children through WriteChild: a composite class recurses, and WriteLeaf writes
// the rest as single records. PutW, EncodeId and DecodeId share fMode16, so it must be set before
// an id is written or read. A 0 from a child passes up through every level, while each open
// composite still gets its length and end mark. GetDefaultTree calls BuildCodecDefaultTree when
// the codec holds no tree and keeps the result.
constexpr size_t kMaxCompositeLength = 0xFFFF;  // what the length word holds

// Gives the kind byte of a composite class. The 0 for other classes has two uses: WriteTree
// refuses such a root, and WriteChild sends such a child to WriteLeaf.
uint8_t CompositeKind(RWClassID id) {
  switch (id) {
    case kGAttributeCompositeID:
      return 1;
    case kGStateID:
      return 2;
    case kGEnumAttributeID:
      return 9;
    case kGDeviceFontListCompositeID:
      return 12;
    case kMAssociationListID:
      return 15;
    case kGResourceMappingListID:
      return 16;
    default:
      return 0;
  }
}

void PutString(GLEWriter& out, const RWCString& text) {
  // Both counts are the same byte length and no end byte follows: "Arial" goes out as 5, 5 and its
  // five characters.
  out.U32(static_cast<uint32_t>(text.length()));
  out.U32(static_cast<uint32_t>(text.length()));
  out.Bytes(text.data(), text.length());
}

// An object in the generic persistence (binary kind), appended to out.
int PutObject(GLEWriter& out, const MPersistentObject* object) {
  std::vector<uint8_t> buffer(4096);
  GFileOutStream stream(buffer.data(), static_cast<uint32_t>(buffer.size()), 1);
  if (!stream.GetStream() || !stream.IsGood()) return 0;
  RWWriteObject(*stream.GetStream(), object);
  // Flush comes before the state and the position are looked at, so both speak of the whole
  // object. Until then nothing has gone to out, and a failed object adds no bytes of its own.
  stream.Flush();
  if (!stream.IsGood()) return 0;
  out.Bytes(buffer.data(), stream.GetPosition());
  return out.Ok() ? 1 : 0;
}

// N is deduced from the table, so the byte count follows it: 6, 8 or 10. The first place the leaf
// does not have ends the loop with 0.
template <size_t N>
int PutChoices(GLEWriter& out, const MPersistentObject* attribute, const ChoiceAt (&choices)[N]) {
  for (const ChoiceAt& at : choices) {
    uint8_t value = 0;
    if (!GetStreamChoice(attribute, at, value)) return 0;
    out.U8(value);
  }
  return 1;
}

}  // namespace

// The enhanced classes keep the plain tables A and B, which their streams
// leave out: their stream places name the extended tables.
int settingscodec::GetStreamChoice(const MPersistentObject* leaf, const ChoiceAt& at,
                                   uint8_t& out) {
  if (auto* e = dynamic_cast<const GTintwiseEnhancedAttribute*>(leaf))
    return e->GetExtendedChoice(at.position, at.table, out);
  if (auto* v2 = dynamic_cast<const GTintwiseEnhancedAttributeVer2*>(leaf))
    return v2->GetExtendedChoice(at.position, at.table, out);
  // The plain class is tried last, so an enhanced leaf that also casts to it still answers from
  // its extended tables. The setter below keeps the same order, so both address the same place.
  if (auto* t = dynamic_cast<const GTintwiseAttribute*>(leaf))
    return t->GetChoice(at.position, at.table, out);
  // Reached for a leaf of another class and for null, since a dynamic_cast of null gives null.
  return 0;
}

int settingscodec::SetStreamChoice(MPersistentObject* leaf, const ChoiceAt& at, uint8_t value) {
  if (auto* e = dynamic_cast<GTintwiseEnhancedAttribute*>(leaf))
    return e->SetExtendedChoice(at.position, at.table, value);
  if (auto* v2 = dynamic_cast<GTintwiseEnhancedAttributeVer2*>(leaf))
    return v2->SetExtendedChoice(at.position, at.table, value);
  if (auto* t = dynamic_cast<GTintwiseAttribute*>(leaf))
    return t->SetChoice(at.position, at.table, value);
  return 0;
}

// Constructor and destructor are defined here because the header only declares
// GAttributeComposite, and the unique_ptr needs the full class to delete it.
GSettingsCodec::GSettingsCodec() = default;
GSettingsCodec::~GSettingsCodec() { ReleaseTree(); }

void GSettingsCodec::ReleaseTree() { fDefaultTree.reset(); }

// Deletes the tree held before, so pointers that GetDefaultTree gave out earlier must no longer be
// used. Passing null makes the next GetDefaultTree build a new one.
void GSettingsCodec::SetDefaultTree(GAttributeComposite* tree) { fDefaultTree.reset(tree); }

// The source counts only in the call that builds the tree; while one is held, a different source
// changes nothing. The codec keeps ownership of the answer.
GAttributeComposite* GSettingsCodec::GetDefaultTree(GSettingsStore* source) {
  if (!fDefaultTree) fDefaultTree.reset(BuildCodecDefaultTree(source));
  return fDefaultTree.get();
}

// Must run with the flag the stream was written under. The 16-bit form has lost the upper half:
// 0x40000018 comes back as 0x0018.
uint32_t GSettingsCodec::DecodeId(GLEReader& in) const { return fMode16 ? in.U16() : in.U32(); }

void GSettingsCodec::PutW(GLEWriter& out, uint32_t v) const {
  if (fMode16)
    out.U16(static_cast<uint16_t>(v));
  else
    out.U32(v);
}

int GSettingsCodec::WriteTree(MPersistentObject* tree, GLEWriter& out, int mode) {
  if (mode != 0 && mode != 1) return 0;
  // The flag is the reverse of the mode: mode 0 sets it to 1. A bad mode has returned by now,
  // leaving flag and output untouched.
  fMode16 = mode == 0 ? 1 : 0;
  // The preamble goes out before the tree is checked, so a null tree or a leaf as root answers 0
  // with these 20 bytes written.
  for (size_t i = 0; i < kSettingsPreambleSize; ++i) out.U8(kSettingsPreambleByte);
  if (!tree) return 0;
  uint8_t kind = CompositeKind(tree->IsA());
  if (kind == 0) return 0;
  return WriteComposite(tree, kind, out) && out.Ok() ? 1 : 0;
}

int GSettingsCodec::WriteComposite(MPersistentObject* node, uint8_t kind, GLEWriter& out) {
  out.U8(kind);
  PutW(out, EncodeVersion(1));
  PutW(out, EncodeId(node->GetKey()));
  // The length is known only after the children, so p keeps its place and a 0 holds the room until
  // then.
  size_t p = out.Position();
  out.U16(0);
  int result = 1;
  std::unique_ptr<GIterator> it = node->CreateIterator();
  while (result && out.Ok() && it->Next()) {
    // Remembered so that a child that makes the composite too long can be removed whole, with
    // everything nested in it.
    size_t start = out.Position();
    result = WriteChild(it->Current(), out);
    // The length word cannot count past 65,535: a child that would take it
    // there is taken back, and the tree is refused.
    if (out.Ok() && out.Position() - p + 2 > kMaxCompositeLength) {
      out.Truncate(start);
      result = 0;
    }
  }
  // Every open composite is closed, so a failed write leaves a stream that
  // reads back as far as it got.
  size_t e = out.Position();
  out.Seek(p);
  // The count starts at the length field and adds 2, so it is the children's bytes plus 4: an
  // empty composite has length 4, and the children can take at most 65,531 bytes. The end mark is
  // not counted.
  out.U16(static_cast<uint16_t>(e - p + 2));
  // Back to the end first: after the length word the position is p + 2, where the end mark would
  // overwrite the first child.
  out.Seek(e);
  out.U8(0);
  return result && out.Ok();
}

int GSettingsCodec::WriteChild(MPersistentObject* child, GLEWriter& out) {
  // A null child fails the whole write instead of being passed over.
  if (!child) return 0;
  if (uint8_t kind = CompositeKind(child->IsA())) return WriteComposite(child, kind, out);
  return WriteLeaf(child, out);
}

int GSettingsCodec::WriteLeaf(MPersistentObject* leaf, GLEWriter& out) {
  uint32_t id = EncodeId(leaf->GetKey());
  switch (leaf->IsA()) {
    case kGValueAttributeID: {
      int16_t v = static_cast<GValueAttribute*>(leaf)->GetValue();
      // A small value rides in the kind byte and saves its own word: 20 becomes kind 130 and takes
      // 3 bytes in the 16-bit form, while 21 needs kind 3 and 5 bytes.
      if (v >= 0 && v <= 20) {
        out.U8(static_cast<uint8_t>(110 + v));
        PutW(out, id);
      } else {
        out.U8(3);
        PutW(out, id);
        // Negative values keep their bit pattern: -1 is written as 0xFFFF.
        out.U16(static_cast<uint16_t>(v));
      }
      return 1;
    }
    case kGTintwiseAttributeID:
    case kGTintwiseEnhancedAttributeID:
    case kGTintwiseEnhancedAttributeVer2ID: {
      RWClassID cls = leaf->IsA();
      // The record carries no count of its choices, so the kind byte chosen here and the table
      // chosen below must belong together.
      out.U8(cls == kGTintwiseAttributeID ? 4 : cls == kGTintwiseEnhancedAttributeID ? 19 : 20);
      PutW(out, EncodeVersion(1));
      PutW(out, id);
      if (cls == kGTintwiseAttributeID) return PutChoices(out, leaf, kTintwiseChoices);
      if (cls == kGTintwiseEnhancedAttributeID) return PutChoices(out, leaf, kEnhancedChoices);
      return PutChoices(out, leaf, kVer2Choices);
    }
    case kGRangeAttributeID: {
      auto* r = static_cast<GRangeAttribute*>(leaf);
      out.U8(5);
      PutW(out, EncodeVersion(1));
      PutW(out, id);
      // The maximum goes before the minimum: a range of 25 to 400 is written as 400, then 25.
      out.U16(static_cast<uint16_t>(r->GetMaximum()));
      out.U16(static_cast<uint16_t>(r->GetMinimum()));
      out.U16(static_cast<uint16_t>(r->GetStep()));
      out.U16(static_cast<uint16_t>(r->GetValue()));
      return 1;
    }
    case kGDisplayStringAttributeID: {
      const GDisplayString& d = static_cast<GDisplayStringAttribute*>(leaf)->GetDisplayString();
      out.U8(6);
      PutW(out, EncodeVersion(1));
      PutW(out, id);
      PutString(out, d.GetText());
      out.U16(d.GetStringId());
      PutString(out, d.GetSecondText());
      return 1;
    }
    case kGStringAttributeID: {
      const RWCString& text = static_cast<GStringAttribute*>(leaf)->GetString();
      // The count includes the ending 0, so the longest text is 65,534 bytes. The check stands
      // before the kind byte, so a refused text leaves no part of a record.
      if (text.length() + 1 > 0xFFFF) return 0;  // the count word cannot hold it
      out.U8(7);
      PutW(out, id);
      out.U16(static_cast<uint16_t>(text.length() + 1));
      out.Bytes(text.data(), text.length());
      out.U8(0);
      return 1;
    }
    case kGFormToTrayDatabaseID: {
      auto* db = static_cast<GFormToTrayDatabase*>(leaf);
      out.U8(8);
      PutW(out, EncodeVersion(1));
      PutW(out, id);
      out.U16(static_cast<uint16_t>(db->GetDefaultType()));
      out.U16(static_cast<uint16_t>(db->GetDefaultForm()));
      std::unique_ptr<GIterator> it = db->GetAssociations().CreateIterator();
      while (it->Next()) {
        auto* a = dynamic_cast<GFormToTrayAssociation*>(it->Current());
        // Entries of another class are left out without failing the write.
        if (!a) continue;
        out.U8(10);
        PutW(out, EncodeVersion(1));
        PutW(out, EncodeId(a->GetKey()));
        out.U16(static_cast<uint16_t>(a->GetTray()));
        out.U16(static_cast<uint16_t>(a->GetType()));
        out.U16(static_cast<uint16_t>(a->GetForm()));
      }
      // The associations have no count: each starts with kind 10, and this 0 ends them.
      out.U8(0);
      return 1;
    }
    case kGCustomMediaSizeID: {
      auto* c = static_cast<GCustomMediaSize*>(leaf);
      out.U8(11);
      PutW(out, EncodeVersion(1));
      PutW(out, id);
      out.U16(static_cast<uint16_t>(c->GetId()));
      PutString(out, c->GetName());
      out.U16(static_cast<uint16_t>(c->GetUnit()));
      out.U32(c->GetSize().cx);
      out.U32(c->GetSize().cy);
      return 1;
    }
    case kGDeviceFontListID:
      out.U8(14);
      // This record has version 3 and no id word; the object follows at once.
      PutW(out, EncodeVersion(3));
      return PutObject(out, leaf);
    case kMPersistentAssociationID: {
      auto* a = static_cast<MPersistentAssociation*>(leaf);
      auto* key = dynamic_cast<GValueAttribute*>(a->GetKey());
      MPersistentObject* value = a->GetValue();
      // Checked before the first byte, so an association without a value attribute as key, or
      // without a value, writes nothing.
      if (!key || !value) return 0;
      out.U8(17);
      PutW(out, EncodeVersion(1));
      PutW(out, id);
      out.U16(static_cast<uint16_t>(key->GetValue()));
      // The type word tells how to read what follows. Types 0 and 2 have the same string form and
      // differ only in the class they stand for; classes without a type of their own go as 9 with
      // the generic persistence.
      switch (value->IsA()) {
        case kGStringAttributeID:
          out.U16(0);
          PutString(out, static_cast<GStringAttribute*>(value)->GetString());
          return 1;
        case kGValueAttributeID:
          out.U16(1);
          out.U16(static_cast<uint16_t>(static_cast<GValueAttribute*>(value)->GetValue()));
          return 1;
        case kGSelectionStringID:
          out.U16(2);
          PutString(out, static_cast<GSelectionString*>(value)->GetText());
          return 1;
        default:
          out.U16(9);
          return PutObject(out, value);
      }
    }
    case kGResourceMappingID: {
      auto* m = static_cast<GResourceMapping*>(leaf);
      out.U8(18);
      PutW(out, EncodeVersion(1));
      PutW(out, id);
      out.U16(m->GetSystemId());
      out.U16(m->GetDriverId());
      out.U32(m->GetStringId());
      return 1;
    }
    default:
      return 0;  // a class the stream has no form for (a medium, a peripheral...)
  }
}

GAttributeComposite* BuildCodecDefaultTree(GSettingsStore* source) {
  // Held by a unique_ptr while it is filled; release() at the end passes it to the caller. With a
  // null source the tree has only the parts made here.
  auto root = std::make_unique<GAttributeComposite>();
  if (source)
    if (MPersistentObject* defaults = source->CreateDefaultSettings()) root->AddChild(defaults);
  uint32_t k1101 = kPresetList;
  root->AddChild(new GAttributeComposite(&k1101));

  uint32_t kPool = 0x4000005C;
  auto* pool = new GAttributeComposite(&kPool);
  uint32_t k375 = kQuickSetTemplate;
  MPersistentObject* configuration = source ? source->GetConfiguration() : nullptr;
  if (MPersistentObject* preset = configuration ? configuration->FindByKey(&k375) : nullptr) {
    // The preset belongs to the store's configuration, so the new key and the two added children
    // go to a deep copy.
    MPersistentObject* copy = preset->DeepCopy();
    copy->SetKey(0);
    uint32_t k376 = kQuickSetName, k1124 = kQuickSetModified;
    copy->AddChild(new GStringAttribute("", &k376));
    copy->AddChild(new GValueAttribute(0, &k1124));
    pool->AddChild(copy);
  }
  // The pool is added even when no preset was found, and is then empty.
  root->AddChild(pool);

  uint32_t k378 = kWatermarks;
  if (MPersistentObject* watermarks = root->FindByKey(&k378)) {
    uint32_t k380 = kWatermark;
    // One prototype record for stored ones to be read against. Reading normally drops a child
    // whose key the defaults lack, so a key missing from these two lists would be lost from a
    // restored record.
    auto* record = new GAttributeComposite(&k380);
    const struct {
      uint32_t key;
      const char* text;
    } texts[] = {{384, ""}, {385, ""}, {386, "Arial"}};
    for (const auto& t : texts) record->AddChild(new GStringAttribute(t.text, &t.key));
    const struct {
      uint32_t key;
      int16_t value;
    } values[] = {{387, 0}, {388, 0}, {389, 0}, {390, 20}, {392, 0}, {393, 0}, {394, 0},
                  {396, 0}, {397, 0}, {403, 0}, {398, 0},  {399, 0}, {400, 0}, {1112, 0}};
    for (const auto& v : values) record->AddChild(new GValueAttribute(v.value, &v.key));
    watermarks->AddChild(record);
  }
  uint32_t k276 = kCustomMediaSizes;
  if (MPersistentObject* sizes = root->FindByKey(&k276)) {
    uint32_t kPattern = 0x40000019;
    sizes->AddChild(new GCustomMediaSize(0, "", 0, 0, 0, &kPattern));
  }
  // The registered extensions' records (368 / 987) and stored settings
  // (367 / 997): lists whose entries come and go, read against one
  // prototype entry each, which is the lists' placeholder (index 100).
  uint32_t k360 = 360;
  MPersistentObject* settings = root->FindByKey(&k360);
  // Without a node 360 the two lists go directly under the root.
  if (!settings) settings = root.get();
  for (auto [nodeKey, listKey] : {std::pair<uint32_t, uint32_t>{368, 987}, {367, 997}}) {
    MPersistentObject* node = settings->FindByKey(&nodeKey);
    // A missing node, and below it a missing list, is made first, so the prototype has a place
    // even when the store supplied neither.
    if (!node) {
      settings->AddChild(new GAttributeComposite(&nodeKey));
      node = settings->FindByKey(&nodeKey);
    }
    MPersistentObject* list = node ? node->FindByKey(&listKey) : nullptr;
    if (node && !list) {
      node->AddChild(new GAttributeComposite(&listKey));
      list = node->FindByKey(&listKey);
    }
    uint32_t entryKey = 0;
    // A list that already has an entry with key 0 is left as it is, so no second prototype is
    // added.
    if (!list || list->FindByKey(&entryKey)) continue;
    auto* entry = new GAttributeComposite(&entryKey);
    const uint32_t texts368[] = {988, 989, 990, 991, 992, 993, 994}, texts367[] = {998};
    const uint32_t values368[] = {995, 996}, values367[] = {995};
    const bool records = nodeKey == 368;
    // The arrays differ in length, 7 and 1, and both arms of the choice must have one type, hence
    // the vectors.
    for (uint32_t key : records ? std::vector<uint32_t>(std::begin(texts368), std::end(texts368))
                                : std::vector<uint32_t>(std::begin(texts367), std::end(texts367)))
      entry->AddChild(new GStringAttribute("", &key));
    // Key 995 gets 100 in both lists; 996, which only the 368 records have, gets 0.
    for (uint32_t key : records ? std::vector<uint32_t>(std::begin(values368), std::end(values368))
                                : std::vector<uint32_t>(std::begin(values367), std::end(values367)))
      entry->AddChild(new GValueAttribute(key == 995 ? 100 : 0, &key));  // the placeholder index
    list->AddChild(entry);
  }
  return root.release();
}
