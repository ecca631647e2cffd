// Reading a SettingsTreeStream (grammar in setcodec.h): every composite is
// merged, child by child, with its counterpart in the codec's default tree.
#include <memory>
#include <string>
#include <unordered_map>

#include "driverui/codec/classfilter.h"
#include "driverui/codec/setcodec.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/displaystring.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "support/lebytes.h"

namespace {

using namespace settingscodec;

// Rebuilds a tree of settings objects from the codec's byte stream. ReadTree checks the preamble,
// then hands the root to ReadRootList or to ReadGeneric, which calls itself for nested composites
// and ReadLeaf for the other children. They share one GLEReader, whose state gives a null result
// its meaning: with the reader still good the item is merely unusable and reading can go on, with
// the reader failed the position is lost and the whole read is given up. What comes back is new
// and belongs to the caller.
void Destroy(MPersistentObject* object) {
  if (object && object->ReferenceCount() < 0) delete object;
}

// A codec string: n:u32, then the counted string n:u32 bytes[n].
bool GetString(GLEReader& in, std::string& out) {
  // The first count is read only to move past it; the second one governs.
  in.U32();
  // Checked against the bytes left before they are touched: a count of 10 with 6 bytes left fails
  // the reader and leaves out as it was.
  uint32_t n = in.U32();
  if (!in.Ok() || n > in.Remaining()) {
    in.Fail();
    return false;
  }
  out.assign(reinterpret_cast<const char*>(in.Here()), n);
  in.Skip(n);
  return true;
}

// The order of the choice table is the byte order of the stream, one byte for each entry, so
// reordering a table changes what is read.
template <class T, size_t N>
MPersistentObject* ReadChoices(GLEReader& in, uint32_t key, const ChoiceAt (&choices)[N]) {
  auto leaf = std::make_unique<T>(&key);
  // The bytes are not checked one by one; the Ok() test afterwards drops the whole leaf if one of
  // them was missing.
  for (const ChoiceAt& at : choices) SetStreamChoice(leaf.get(), at, in.U8());
  return in.Ok() ? leaf.release() : nullptr;
}

// One child of the default counterpart: the class a stream child of the same key must have, and
// whether the stream supplied it. What stays unseen is filled in from the defaults.
struct TableEntry {
  RWClassID classId;
  bool seen;
};

}  // namespace

MPersistentObject* GSettingsCodec::ReadTree(GLEReader& in, GSettingsStore* source, int mode) {
  if (mode != 0 && mode != 1) return nullptr;
  // The flag is the inverse of mode (mode 0 gives 1) and must be set before the tree is read,
  // because ReadGeneric filters the children of composite 360 by it.
  fMode16 = mode == 0 ? 1 : 0;
  GAttributeComposite* defaults = GetDefaultTree(source);
  for (size_t i = 0; i < kSettingsPreambleSize; ++i)
    if (in.U8() != kSettingsPreambleByte || !in.Ok()) return nullptr;
  uint8_t kind = in.U8();
  if (!in.Ok()) return nullptr;
  MPersistentObject* tree = nullptr;
  // These three kinds are lists that stand alone, so they are read without the default tree.
  if (kind == 12 || kind == 15 || kind == 16)
    tree = ReadRootList(in, kind);
  else
    tree = ReadGeneric(in, kind, defaults);
  if (tree && !in.Ok()) {
    // The stream ended inside the tree (a length that points past the end,
    // a truncated leaf): nothing of it is trusted.
    Destroy(tree);
    return nullptr;
  }
  return tree;
}

// Lists the counterpart's children, takes the stream's children that fit, then adds copies of the
// defaults the stream did not supply. For a nested composite, defaults is the parent's
// counterpart, so the search narrows with each level.
MPersistentObject* GSettingsCodec::ReadGeneric(GLEReader& in, uint8_t kind,
                                               MPersistentObject* defaults) {
  DecodeVersion(in);  // not checked
  uint32_t id = DecodeId(in);
  // Taken before the length is read, because the length counts from its own first byte.
  size_t p = in.Position();
  uint16_t length = in.U16();
  if (!in.Ok() || !defaults) return nullptr;
  MPersistentObject* counterpart = defaults->FindByKey(&id);
  // The reader is still good here, so a calling ReadGeneric skips the rest of its own composite
  // instead of failing.
  if (!counterpart) return nullptr;

  std::unordered_map<uint32_t, TableEntry> table;
  table.reserve(64);
  {
    std::unique_ptr<GIterator> it = counterpart->CreateIterator();
    while (it->Next()) {
      MPersistentObject* child = it->Current();
      if (!child) continue;
      uint32_t key = child->GetKey();
      // A device mode's tree never carries the parts the printer object
      // stores apart.
      if (id == 360 && fMode16 && (key == 365 || key == 366 || key == 368 || key == 283)) continue;
      // A key left out of the table is neither accepted from the stream by its class nor filled in
      // from the defaults below. For a repeated key the first child's class stays.
      table.emplace(key, TableEntry{child->IsA(), false});
    }
  }

  std::unique_ptr<GAttributeComposite> result;
  switch (kind) {
    case 1:
      result = std::make_unique<GAttributeComposite>(&id);
      break;
    case 2:
      result = std::make_unique<GState>(&id);
      break;
    case 9:
      result = std::make_unique<GEnumAttribute>(&id);
      break;
    default:
      return nullptr;
  }

  for (;;) {
    uint8_t childKind = in.U8();
    if (!in.Ok()) return nullptr;
    if (childKind == 0) break;
    MPersistentObject* child = nullptr;
    if (childKind == 1 || childKind == 2 || childKind == 9)
      child = ReadGeneric(in, childKind, counterpart);
    else
      child = ReadLeaf(in, childKind);
    // A failed reader ends every level up to ReadTree; no defaults are filled in for a broken
    // stream.
    if (!in.Ok()) {
      Destroy(child);
      return nullptr;
    }
    // A child that cannot be used has no known end, so its later siblings are skipped with it and
    // come from the defaults.
    if (!child) {
      // Skip to just past this composite's end mark, never past the end of
      // the stream: a length that points beyond it fails the read.
      size_t end = p + length;
      // With the length field at 40 and a length of 30, reading resumes at 69. The zero test keeps
      // the subtraction from wrapping.
      if (end == 0) break;
      end -= 1;
      if (end > in.Size()) {
        in.Skip(in.Remaining() + 1);
        return nullptr;
      }
      // Moves forward only: a target already passed leaves the position alone.
      if (end > in.Position()) in.Skip(end - in.Position());
      break;
    }
    uint32_t key = child->GetKey();
    auto entry = table.find(key);
    // Normally key and class must both match the counterpart. Exempt are key 0x40000018 anywhere,
    // string attributes inside 701, and 1101 both as a parent and as a child.
    bool accepted = (entry != table.end() && entry->second.classId == child->IsA()) ||
                    key == 0x40000018 || (id == 701 && child->IsA() == kGStringAttributeID) ||
                    id == 1101 || key == 1101;
    // Composite 63 takes nothing from the stream, but its children are still read so that the
    // position stays right.
    if (accepted && id != 63) {
      result->AddChild(child);
      if (entry != table.end()) entry->second.seen = true;
    } else {
      Destroy(child);
    }
  }

  std::unique_ptr<GIterator> it = counterpart->CreateIterator();
  while (it->Next()) {
    MPersistentObject* child = it->Current();
    if (!child) continue;
    uint32_t key = child->GetKey();
    // These two are never added from the defaults.
    if (key == 380 || key == 0x40000019) continue;
    auto entry = table.find(key);
    if (entry == table.end() || entry->second.seen) continue;
    // Copied, because the original stays in the default tree.
    result->AddChild(child->DeepCopy());
  }
  return result.release();
}

MPersistentObject* GSettingsCodec::ReadLeaf(GLEReader& in, uint8_t kind) {
  // The value is part of the kind itself: kind 113 is the value 3, and only the key follows.
  if (kind >= 110 && kind <= 130) {
    uint32_t key = DecodeId(in);
    return in.Ok() ? new GValueAttribute(static_cast<int16_t>(kind - 110), &key) : nullptr;
  }
  if (kind == 3 || kind == 7) {
    uint32_t key = DecodeId(in);
    if (kind == 3) {
      int16_t value = static_cast<int16_t>(in.U16());
      return in.Ok() ? new GValueAttribute(value, &key) : nullptr;
    }
    uint16_t count = in.U16();
    if (!in.Ok() || count > in.Remaining()) {
      in.Fail();
      return nullptr;
    }
    // The count includes a last byte that is not text: 6 gives 5 characters. Zero is handled
    // apart, since count - 1 would turn into a huge length.
    std::string text(reinterpret_cast<const char*>(in.Here()), count > 0 ? count - 1 : 0);
    in.Skip(count);
    return new GStringAttribute(text.c_str(), &key);
  }
  uint32_t version = DecodeVersion(in);
  uint32_t key = DecodeId(in);
  // The key is consumed before the version is judged. Another version leaves the reader good, and
  // ReadGeneric then skips to the end of the composite.
  if (!in.Ok() || version != 1) return nullptr;
  switch (kind) {
    case 4:
      return ReadChoices<GTintwiseAttribute>(in, key, kTintwiseChoices);
    case 19:
      return ReadChoices<GTintwiseEnhancedAttribute>(in, key, kEnhancedChoices);
    case 20:
      return ReadChoices<GTintwiseEnhancedAttributeVer2>(in, key, kVer2Choices);
    case 5: {
      // The stream has the maximum first, while the constructor wants the minimum first.
      int16_t maximum = static_cast<int16_t>(in.U16());
      int16_t minimum = static_cast<int16_t>(in.U16());
      int16_t step = static_cast<int16_t>(in.U16());
      int16_t value = static_cast<int16_t>(in.U16());
      return in.Ok() ? new GRangeAttribute(minimum, maximum, step, value, &key) : nullptr;
    }
    case 6: {
      std::string text, second;
      if (!GetString(in, text)) return nullptr;
      // Not checked here: if this read fails, the next GetString reports it.
      uint16_t stringId = in.U16();
      if (!GetString(in, second)) return nullptr;
      return new GDisplayStringAttribute(&key, stringId, text.c_str(), second.c_str());
    }
    case 8: {
      auto db = std::make_unique<GFormToTrayDatabase>(&key);
      in.U16();  // the stored defaults are not taken: the constructor's stay
      in.U16();
      for (;;) {
        uint8_t entry = in.U8();
        if (!in.Ok()) return nullptr;
        if (entry == 0) break;
        if (DecodeVersion(in) != 1) return nullptr;
        DecodeId(in);
        // Stored as tray, type, form, but Assign takes the form before the type.
        int16_t tray = static_cast<int16_t>(in.U16());
        int16_t type = static_cast<int16_t>(in.U16());
        int16_t form = static_cast<int16_t>(in.U16());
        if (!in.Ok()) return nullptr;
        db->Assign(tray, form, type);
      }
      return db.release();
    }
    case 11: {
      int16_t sizeId = static_cast<int16_t>(in.U16());
      std::string name;
      if (!GetString(in, name)) return nullptr;
      // Widened from an unsigned word, so 0xFFFF becomes 65535 and not -1.
      int32_t unit = in.U16();
      uint32_t width = in.U32();
      uint32_t height = in.U32();
      if (!in.Ok()) return nullptr;
      auto* size = new GCustomMediaSize(sizeId, name.c_str(), unit, 0, 0, &key);
      size->SetSize(width, height);
      size->SetKey(key);
      return size;
    }
    default:
      return nullptr;
  }
}

// Reads one of three lists, each a run of entries ended by a zero byte; kind 16 is what remains
// after the two tests.
MPersistentObject* GSettingsCodec::ReadRootList(GLEReader& in, uint8_t kind) {
  uint32_t version = DecodeVersion(in);
  uint32_t id = DecodeId(in);
  in.U16();  // the length is not needed: the list ends at its end mark
  if (!in.Ok() || version != 1) return nullptr;
  if (kind == 12) {
    auto fonts = std::make_unique<GDeviceFontListComposite>();
    for (;;) {
      uint8_t child = in.U8();
      if (!in.Ok()) return nullptr;
      if (child == 0) break;
      // Every child is a font list (kind 14) in the generic persistence.
      uint32_t v = DecodeVersion(in);
      size_t used = 0;
      MPersistentObject* object =
          in.Ok() ? ReadSettingsObject(in.Here(), in.Remaining(), 1, &used) : nullptr;
      if (!object) {
        in.Fail();  // the rest of the stream cannot be found again
        return nullptr;
      }
      // Moves on before the object is judged, so that an unwanted one can be dropped and the next
      // child still be found.
      in.Skip(used);
      if (v == 3 && object->IsA() == kGDeviceFontListID)
        fonts->AddChild(object);
      else
        Destroy(object);
    }
    return fonts.release();
  }
  if (kind == 15) {
    auto list = std::make_unique<MAssociationList>(&id);
    for (;;) {
      uint8_t child = in.U8();
      if (!in.Ok()) return nullptr;
      if (child == 0) break;
      // An association refused with the reader still good is left out, and the list goes on.
      if (MPersistentAssociation* a = ReadAssociation(in))
        list->Insert(a);
      else if (!in.Ok())
        return nullptr;
    }
    return list.release();
  }
  auto list = std::make_unique<GResourceMappingList>(&id);
  for (;;) {
    uint8_t child = in.U8();
    if (!in.Ok()) return nullptr;
    if (child == 0) break;
    uint32_t v = DecodeVersion(in);
    uint32_t key = DecodeId(in);
    uint16_t system = in.U16();
    uint16_t driver = in.U16();
    uint32_t stringId = in.U32();
    if (!in.Ok()) return nullptr;
    // All fields are consumed first, so an entry of another version is passed over exactly.
    if (v != 1) continue;
    auto* mapping = new GResourceMapping(stringId, system, driver, &key);
    // A refused mapping still belongs to this code.
    if (!list->Add(mapping)) delete mapping;
  }
  return list.release();
}

// Reads the value in full even for an unsupported version, so that the caller can go on with the
// next association.
MPersistentAssociation* GSettingsCodec::ReadAssociation(GLEReader& in) {
  uint32_t version = DecodeVersion(in);
  DecodeId(in);  // the association's own id is not used
  int16_t keyValue = static_cast<int16_t>(in.U16());
  uint16_t type = in.U16();
  if (!in.Ok()) return nullptr;
  uint32_t zero = 0;
  std::unique_ptr<MPersistentObject> value;
  switch (type) {
    case 0:
    case 2: {
      std::string text;
      if (!GetString(in, text)) return nullptr;
      if (type == 0)
        value = std::make_unique<GStringAttribute>(text.c_str(), &zero);
      else
        value = std::make_unique<GSelectionString>(text.c_str(), keyValue, &zero);
      break;
    }
    case 1:
      value = std::make_unique<GValueAttribute>(static_cast<int16_t>(in.U16()), &zero);
      break;
    case 9: {
      size_t used = 0;
      MPersistentObject* object = ReadSettingsObject(in.Here(), in.Remaining(), 1, &used);
      if (!object) {
        in.Fail();  // the rest of the stream cannot be found again
        return nullptr;
      }
      in.Skip(used);
      // Gives the object the key 0, as the other value types get on construction.
      object->SetKey(0);
      value.reset(object);
      break;
    }
    default:
      // Without a known type the value's size is unknown, so reading cannot continue.
      in.Fail();
      return nullptr;
  }
  // Also catches a failed read of the plain value in case 1.
  if (!in.Ok() || version != 1) return nullptr;
  auto* key = new GValueAttribute(keyValue, &zero);
  return new MPersistentAssociation(key, value.release(), &zero);
}
