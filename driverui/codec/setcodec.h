// The settings-tree codec: a settings tree as the compact SettingsTreeStream
// (the device mode's private part, the object store) and back, completed
// on reading from a default tree built from the printer's own settings.
//
// SettingsTreeStream (little-endian; W is a word in the 16-bit form, a
// dword in the 32-bit form; str := n:u32 n:u32 bytes[n]):
//   stream     := 0x73 x 20, composite
//   composite  := kind:u8 (1 2 9 12 15 16) version:W (1) id:W length:u16
//                 child* 0:u8
//                 length = (position after the last child) - (position of
//                 the length field) + 2, at most 65,535: a composite
//                 that would need more is not written
//   3          := id:W value:i16              a value outside 0..20
//   110+v      := id:W                        a value v in 0..20
//   4          := version:W id:W u8 x 6       (0,0)(0,1)(1,0)(1,1)(2,0)(2,1)
//   19         := version:W id:W u8 x 8       ... (3,2)(3,3)
//   20         := version:W id:W u8 x 10      (0,0)(0,1)(0,3)(1,0)(1,1)(1,3)
//                                             (2,0)(2,1)(2,3)(3,2)
//   5          := version:W id:W max:i16 min:i16 default:i16 value:i16
//   6          := version:W id:W text:str stringId:u16 second:str
//   7          := id:W count:u16 bytes[count] (the text and its 0)
//   8          := version:W id:W type:u16 form:u16 (10 ...)* 0:u8
//   10         := version:W id:W tray:u16 type:u16 form:u16
//   11         := version:W id:W sizeId:u16 name:str unit:u16 w:u32 h:u32
//   14         := version:W (3) object (inside 12; generic persistence)
//   17         := version:W id:W key:u16 type:u16 value (inside 15)
//                 value: 0 str, 1 u16, 2 str, 9 object (generic persistence)
//   18         := version:W id:W system:u16 driver:u16 stringId:u32 (in 16)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class GAttributeComposite;
class GLEReader;
class GLEWriter;
class GSettingsStore;
class MPersistentObject;

inline constexpr size_t kSettingsPreambleSize = 20;
inline constexpr uint8_t kSettingsPreambleByte = 0x73;

namespace settingscodec {

// The order of a tint-wise leaf's choice bytes in the stream, as (position,
// table) pairs: the plain table, the enhanced one and its second version.
struct ChoiceAt {
  int32_t position;
  int32_t table;
};
constexpr ChoiceAt kTintwiseChoices[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}};
constexpr ChoiceAt kEnhancedChoices[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1},
                                         {2, 0}, {2, 1}, {3, 2}, {3, 3}};
constexpr ChoiceAt kVer2Choices[] = {{0, 0}, {0, 1}, {0, 3}, {1, 0}, {1, 1},
                                     {1, 3}, {2, 0}, {2, 1}, {2, 3}, {3, 2}};

// A choice of a tint-wise leaf at its stream place: the plain attribute's
// tables A and B by (position, table); the enhanced ones' tables C, D (and
// G) and values E (and F) by their extended (position, kind), which those
// pairs name. Answer 0 for a place the leaf does not have.
int GetStreamChoice(const MPersistentObject* leaf, const ChoiceAt& at, uint8_t& out);
int SetStreamChoice(MPersistentObject* leaf, const ChoiceAt& at, uint8_t value);

}  // namespace settingscodec

class GSettingsCodec {
 public:
  GSettingsCodec();  // mode flag 1, no default tree
  ~GSettingsCodec();
  GSettingsCodec(const GSettingsCodec&) = delete;
  GSettingsCodec& operator=(const GSettingsCodec&) = delete;

  // Mode 0 the 16-bit form, 1 the 32-bit form, any other 0 at once. 1 when
  // the whole tree was written; on 0 the bytes written stay well formed as
  // far as the writer had room (or the length words could count).
  int WriteTree(MPersistentObject* tree, GLEWriter& out, int mode);
  // A new tree the caller owns, or null. The source supplies the default
  // tree on the first read of this codec object.
  MPersistentObject* ReadTree(GLEReader& in, GSettingsStore* source, int mode);
  // Forgets the default tree.
  void ReleaseTree();

  uint32_t EncodeId(uint32_t id) const { return fMode16 ? (id & 0xFFFF) : id; }
  uint32_t EncodeVersion(uint32_t v) const { return EncodeId(v); }
  uint32_t DecodeId(GLEReader& in) const;
  uint32_t DecodeVersion(GLEReader& in) const { return DecodeId(in); }

  // The default tree (built from the source on first need); for owners
  // that already hold one, and for tests.
  GAttributeComposite* GetDefaultTree(GSettingsStore* source);
  void SetDefaultTree(GAttributeComposite* tree);  // takes ownership

 private:
  void PutW(GLEWriter& out, uint32_t v) const;
  int WriteComposite(MPersistentObject* node, uint8_t kind, GLEWriter& out);
  int WriteChild(MPersistentObject* child, GLEWriter& out);
  int WriteLeaf(MPersistentObject* leaf, GLEWriter& out);
  MPersistentObject* ReadGeneric(GLEReader& in, uint8_t kind, MPersistentObject* defaults);
  MPersistentObject* ReadLeaf(GLEReader& in, uint8_t kind);
  MPersistentObject* ReadRootList(GLEReader& in, uint8_t kind);
  class MPersistentAssociation* ReadAssociation(GLEReader& in);

  int32_t fMode16 = 1;
  std::unique_ptr<GAttributeComposite> fDefaultTree;
};

// Builds the default tree of a codec from the printer's settings store.
GAttributeComposite* BuildCodecDefaultTree(GSettingsStore* source);
