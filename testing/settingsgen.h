// Seeded settings trees for round-trip property tests: composites of the
// three kinds the settings-tree stream reads generically (attribute
// composite, state, enumeration), holding leaves of every kind it has a
// form for, with asymmetric, distinct values and keys unique in the tree.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/displaystring.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/gstate/tintwiseattribute.h"

namespace settingsgen {

// A small deterministic generator (xorshift32).
class Random {
 public:
  explicit Random(uint32_t seed) : fState(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    fState ^= fState << 13;
    fState ^= fState >> 17;
    fState ^= fState << 5;
    return fState;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
  std::string Text(size_t most) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ 0123456789.,-_/";
    std::string text(Below(static_cast<uint32_t>(most) + 1), ' ');
    for (char& c : text) c = kLetters[Below(sizeof kLetters - 1)];
    return text;
  }

 private:
  uint32_t fState;
};

// Keys in 16 bits from 2000 on, clear of every key the stream's reader
// treats apart (63, 283, 365-368, 380, 701, 1101).
class Keys {
 public:
  uint32_t Next() { return fNext++; }

 private:
  uint32_t fNext = 2000;
};

// Tint-wise leaves with every stored entry set through the classes' own
// operations: tables A and B of the plain one; C, D (and G) at positions
// 0-2 and the values E (and F) of the enhanced ones.
inline MPersistentObject* PlainTint(Random& r, const uint32_t* key) {
  auto* t = new GTintwiseAttribute(key);
  for (int p = 0; p < 3; ++p)
    for (int table = 0; table < 2; ++table)
      t->SetChoice(p, table, static_cast<uint8_t>(r.Below(7)));
  return t;
}

template <class Tintwise>
MPersistentObject* ExtendedTint(Random& r, const uint32_t* key, std::initializer_list<int> kinds) {
  auto* t = new Tintwise(key);
  for (int p = 0; p < 3; ++p)
    for (int kind : kinds) t->SetExtendedChoice(p, kind, static_cast<uint8_t>(r.Below(7)));
  t->SetExtendedChoice(0, 2, static_cast<uint8_t>(r.Below(7)));  // E
  return t;
}

// One leaf of a kind the generic composite reader takes (kind 0 to 10).
inline MPersistentObject* Leaf(Random& r, Keys& keys, uint32_t kind) {
  const uint32_t key = keys.Next();
  switch (kind % 11) {
    case 0:  // a small value, written as its kind alone
      return new GValueAttribute(static_cast<int16_t>(r.Below(21)), &key);
    case 1:  // a value outside 0..20
      return new GValueAttribute(
          static_cast<int16_t>(r.Below(2) ? -1 - int(r.Below(30000)) : 21 + int(r.Below(30000))),
          &key);
    case 2:
      return PlainTint(r, &key);
    case 3: {
      auto* t = static_cast<GTintwiseEnhancedAttribute*>(
          ExtendedTint<GTintwiseEnhancedAttribute>(r, &key, {0, 1}));
      t->SetExtendedChoice(0, 3, static_cast<uint8_t>(r.Below(7)));  // F
      return t;
    }
    case 4:
      return ExtendedTint<GTintwiseEnhancedAttributeVer2>(r, &key, {0, 1, 3});
    case 5: {
      const int16_t low = static_cast<int16_t>(r.Below(100));
      const int16_t high = static_cast<int16_t>(low + 1 + r.Below(900));
      return new GRangeAttribute(low, high, static_cast<int16_t>(low + r.Below(high - low)),
                                 static_cast<int16_t>(low + r.Below(high - low)), &key);
    }
    case 6:
      return new GDisplayStringAttribute(&key, static_cast<uint16_t>(r.Next()), r.Text(12).c_str(),
                                         r.Text(9).c_str());
    case 7:
      return new GStringAttribute(r.Text(40).c_str(), &key);
    case 8: {
      auto* db = new GFormToTrayDatabase(&key);
      for (uint32_t i = 0, n = r.Below(4); i < n; ++i)
        db->Assign(static_cast<int16_t>(1 + i * 3), static_cast<int16_t>(1 + r.Below(200)),
                   static_cast<int16_t>(11913 + r.Below(20)));
      return db;
    }
    case 9:
      return new GCustomMediaSize(static_cast<int16_t>(0x4000 + r.Below(64)), r.Text(16).c_str(),
                                  static_cast<int32_t>(r.Below(3)), 100 + r.Below(9000),
                                  100 + r.Below(12000), &key);
    default:
      return new GValueAttribute(static_cast<int16_t>(r.Below(21)), &key);
  }
}

// A composite of one of the three generic kinds, `depth` levels deep at
// most, with up to `width` children each.
inline GAttributeComposite* Composite(Random& r, Keys& keys, int depth, uint32_t width,
                                      uint32_t key) {
  GAttributeComposite* node = nullptr;
  switch (r.Below(3)) {
    case 0:
      node = new GAttributeComposite(&key);
      break;
    case 1:
      node = new GState(&key);
      break;
    default:
      node = new GEnumAttribute(&key);
      break;
  }
  for (uint32_t i = 0, n = r.Below(width + 1); i < n; ++i) {
    if (depth > 0 && r.Below(4) == 0)
      node->AddChild(Composite(r, keys, depth - 1, width, keys.Next()));
    else
      node->AddChild(Leaf(r, keys, r.Below(11)));
  }
  return node;
}

// A tree of every leaf kind: the root (an attribute composite of the given
// key) holds one leaf of each kind, then a generated subtree.
inline GAttributeComposite* Tree(uint32_t seed, uint32_t rootKey = 361) {
  Random r(seed);
  Keys keys;
  auto* root = new GAttributeComposite(&rootKey);
  for (uint32_t kind = 0; kind < 10; ++kind) root->AddChild(Leaf(r, keys, kind));
  root->AddChild(Composite(r, keys, 3, 6, keys.Next()));
  return root;
}

}  // namespace settingsgen
